// The host stand-ins and render helpers of the Merrowin unit tests.
#include "merrowin_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/pixelaccess.h"
#include "parameters.h"
#include "noisetables.h"
#include "ripplemap.h"

namespace merrowin_test {

namespace {

PIReadDescriptorState* const kReader = reinterpret_cast<PIReadDescriptorState*>(0x1);
PIWriteDescriptorState* const kWriter = reinterpret_cast<PIWriteDescriptorState*>(0x2);

const ScriptValue* current() {
  DescriptorStore& s = descriptorStore();
  return s.next > 0 && s.next <= s.played.size() ? &s.played[s.next - 1] : nullptr;
}

PIReadDescriptor QM_CDECL openRead(Handle, uint32_t* keys) {
  DescriptorStore& s = descriptorStore();
  s.requestedKeys.clear();
  for (uint32_t* k = keys; k && *k; ++k) s.requestedKeys.push_back(*k);
  s.next = 0;
  return kReader;
}
OSErr QM_CDECL closeRead(PIReadDescriptor) { return 0; }
Boolean QM_CDECL getKey(PIReadDescriptor, uint32_t* key, uint32_t* type, int32_t* flags) {
  DescriptorStore& s = descriptorStore();
  if (s.next >= s.played.size()) return 0;
  const ScriptValue& v = s.played[s.next++];
  *key = v.key;
  *type = v.type;
  *flags = 0;
  return 1;
}
OSErr QM_CDECL getInteger(PIReadDescriptor, int32_t* value) {
  const ScriptValue* v = current();
  if (!v || v->type != fourCharCode("long")) return -1;
  *value = v->integer;
  return 0;
}
OSErr QM_CDECL getFloat(PIReadDescriptor, double* value) {
  const ScriptValue* v = current();
  if (!v || v->type != fourCharCode("doub")) return -1;
  *value = v->real;
  return 0;
}
OSErr QM_CDECL getBoolean(PIReadDescriptor, Boolean* value) {
  const ScriptValue* v = current();
  if (!v || v->type != fourCharCode("bool")) return -1;
  *value = static_cast<Boolean>(v->integer);
  return 0;
}
OSErr QM_CDECL getEnumerated(PIReadDescriptor, uint32_t* value) {
  const ScriptValue* v = current();
  if (!v || v->type != fourCharCode("enum")) return -1;
  *value = v->enumValue;
  return 0;
}
OSErr QM_CDECL getString(PIReadDescriptor, Str255* text) {
  (*text)[0] = 0;
  return 0;
}
PIWriteDescriptor QM_CDECL openWrite() {
  descriptorStore().recorded.clear();
  return kWriter;
}
OSErr QM_CDECL closeWrite(PIWriteDescriptor, Handle* fresh) {
  *fresh = &descriptorStore().descriptorData;
  return 0;
}
void recordValue(const ScriptValue& v) { descriptorStore().recorded.push_back(v); }
OSErr QM_CDECL putInteger(PIWriteDescriptor, uint32_t key, int32_t value) {
  ScriptValue v;
  v.key = key;
  v.type = fourCharCode("long");
  v.integer = value;
  recordValue(v);
  return 0;
}
OSErr QM_CDECL putFloat(PIWriteDescriptor, uint32_t key, const double* value) {
  ScriptValue v;
  v.key = key;
  v.type = fourCharCode("doub");
  v.real = *value;
  recordValue(v);
  return 0;
}
OSErr QM_CDECL putBoolean(PIWriteDescriptor, uint32_t key, Boolean value) {
  ScriptValue v;
  v.key = key;
  v.type = fourCharCode("bool");
  v.integer = value;
  recordValue(v);
  return 0;
}
OSErr QM_CDECL putEnumerated(PIWriteDescriptor, uint32_t key, uint32_t type, uint32_t value) {
  ScriptValue v;
  v.key = key;
  v.type = fourCharCode("enum");
  v.enumType = type;
  v.enumValue = value;
  recordValue(v);
  return 0;
}
OSErr QM_CDECL putString(PIWriteDescriptor, uint32_t, const Str255*) { return 0; }
void QM_CDECL disposeHandle(Handle) {}

// The pattern at unit position (u, v): smooth gradients with a few stripes.
void patternAt(double u, double v, int32_t out[4]) {
  out[0] = static_cast<int32_t>(255 * u);
  out[1] = static_cast<int32_t>(255 * v);
  out[2] = static_cast<int32_t>(127.5 + 127.5 * std::sin(20.0 * u + 13.0 * v));
  out[3] = 255;
}

}  // namespace

ScriptValue scriptInt(const char (&key)[5], int32_t v) {
  ScriptValue s;
  s.key = fourCharCode(key);
  s.type = fourCharCode("long");
  s.integer = v;
  return s;
}
ScriptValue scriptFloat(const char (&key)[5], double v) {
  ScriptValue s;
  s.key = fourCharCode(key);
  s.type = fourCharCode("doub");
  s.real = v;
  return s;
}
ScriptValue scriptEnum(const char (&key)[5], const char (&type)[5], const char (&value)[5]) {
  ScriptValue s;
  s.key = fourCharCode(key);
  s.type = fourCharCode("enum");
  s.enumType = fourCharCode(type);
  s.enumValue = fourCharCode(value);
  return s;
}

DescriptorStore& descriptorStore() {
  static DescriptorStore store;
  return store;
}

MerrowinBlocks::MerrowinBlocks()
    : record(new FilterRecord()), parameters(new PluginParameters()), data(new PluginData()) {
  std::memset(record.get(), 0, sizeof *record);
  std::memset(parameters.get(), 0, sizeof *parameters);
  std::memset(data.get(), 0, sizeof *data);
  record->hostSig = fourCharCode("8BIM");
  handleProcs.disposeProc = disposeHandle;
  record->handleProcs = &handleProcs;
  parameters->zoom = 1;
  saved = gModule;
  gModule.record = record.get();
  gModule.parameters = parameters.get();
  gModule.data = data.get();
  descriptorStore() = DescriptorStore();
}

MerrowinBlocks::~MerrowinBlocks() { gModule = saved; }

void MerrowinBlocks::offerDescriptor(const std::vector<ScriptValue>& values) {
  readProcs.numReadDescriptorProcs = 18;
  readProcs.openReadDescriptorProc = openRead;
  readProcs.closeReadDescriptorProc = closeRead;
  readProcs.getKeyProc = getKey;
  readProcs.getIntegerProc = getInteger;
  readProcs.getFloatProc = getFloat;
  readProcs.getBooleanProc = getBoolean;
  readProcs.getEnumeratedProc = getEnumerated;
  readProcs.getStringProc = getString;
  writeProcs.numWriteDescriptorProcs = 16;
  writeProcs.openWriteDescriptorProc = openWrite;
  writeProcs.closeWriteDescriptorProc = closeWrite;
  writeProcs.putIntegerProc = putInteger;
  writeProcs.putFloatProc = putFloat;
  writeProcs.putBooleanProc = putBoolean;
  writeProcs.putEnumeratedProc = putEnumerated;
  writeProcs.putStringProc = putString;
  descriptorParameters.readDescriptorProcs = &readProcs;
  descriptorParameters.writeDescriptorProcs = &writeProcs;
  descriptorParameters.playInfo = plugInDialogSilent;
  descriptorParameters.descriptor = &descriptorStore().descriptorData;
  record->descriptorParameters = &descriptorParameters;
  descriptorStore().played = values;
}

MerrowinParameters defaultMerrowin() {
  std::unique_ptr<PluginParameters> p(new PluginParameters());
  std::memset(p.get(), 0, sizeof *p);
  applyMerrowinDefaults(p.get());
  return p->filterFirst.merrowin;
}

std::unique_ptr<WaveNoiseTables> makeTables(int32_t seed) {
  std::unique_ptr<WaveNoiseTables> t(new WaveNoiseTables());
  buildWaveNoiseTables(t.get(), seed);
  buildNoiseGradients(t.get(), seed);
  return t;
}

SourceImage::SourceImage(int32_t width, int32_t height, int32_t format) {
  std::memset(&image, 0, sizeof image);
  initPyramidImage(&image, nullptr);
  createImage(&image, width, height, format, kEdgeClamp);
  for (int32_t level = 0; level <= image.topLevel; ++level) {
    const int32_t w = image.levelWidth[level], h = image.levelHeight[level];
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        int32_t c[4];
        patternAt((x + 0.5) / w, (y + 0.5) / h, c);
        if (format == kFormatRgbaFloat)
          writePixelRgbaFloat(x, y, &image, level, c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f);
        else
          writePixelRgba8(x, y, &image, level, c[0], c[1], c[2], c[3]);
      }
  }
}

SourceImage::~SourceImage() { freePyramidImage(&image); }

void makeScene(WaterScene* scene, const MerrowinParameters& m, const WaveNoiseTables& tables,
               const PyramidImage& source, int32_t renderTarget) {
  WaterSceneInputs in;
  std::memset(&in, 0, sizeof in);
  in.params = &m;
  in.tables = &tables;
  in.imageWidth = in.filterWidth = static_cast<float>(source.width);
  in.imageHeight = in.filterHeight = static_cast<float>(source.height);
  in.zoom = 1;
  in.renderTarget = renderTarget;
  in.sourceImage = &source;
  setupWaterScene(scene, in);
}

std::vector<float> renderByTiles(const WaterScene& sceneTemplate, int32_t width, int32_t height,
                                 int32_t tileSize, bool reverse) {
  std::vector<float> out(static_cast<size_t>(width) * height * 4, -1.0f);
  std::vector<VRect> pieces;
  for (int32_t top = 0; top < height; top += tileSize)
    for (int32_t left = 0; left < width; left += tileSize)
      pieces.push_back(VRect{top, left, std::min(top + tileSize, height), std::min(left + tileSize, width)});
  if (reverse) std::reverse(pieces.begin(), pieces.end());
  std::unique_ptr<WaterScene> scene(new WaterScene());
  for (const VRect& piece : pieces) {
    *scene = sceneTemplate;
    const int32_t cw = piece.right - piece.left + 2, ch = piece.bottom - piece.top + 2;
    // Cells start as garbage, as a buffer from the host may.
    std::vector<WaterPixel> cells(static_cast<size_t>(cw) * ch);
    std::memset(cells.data(), 0xA5, cells.size() * sizeof(WaterPixel));
    WaterTile tile{piece, cells.data(), cw, ch};
    mapWaterTile(scene.get(), tile);
    for (int32_t y = piece.top; y < piece.bottom; ++y)
      for (int32_t x = piece.left; x < piece.right; ++x) {
        const WaterPixel* cell = waterCellAt(tile, x, y);
        std::memcpy(&out[(static_cast<size_t>(y) * width + x) * 4], cell->result, sizeof cell->result);
      }
  }
  return out;
}

}  // namespace merrowin_test
