// The host stand-ins of the Sombrant unit tests.
#include "sombrant_fixture.h"

#include "imaging/pixelaccess.h"

namespace sombrant_test {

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
// A getter of the wrong type answers with an error, as a host does.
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
OSErr QM_CDECL putInteger(PIWriteDescriptor, uint32_t key, int32_t value) {
  ScriptValue v;
  v.key = key;
  v.type = fourCharCode("long");
  v.integer = value;
  descriptorStore().recorded.push_back(v);
  return 0;
}
OSErr QM_CDECL putFloat(PIWriteDescriptor, uint32_t key, const double* value) {
  ScriptValue v;
  v.key = key;
  v.type = fourCharCode("doub");
  v.real = *value;
  descriptorStore().recorded.push_back(v);
  return 0;
}
OSErr QM_CDECL putBoolean(PIWriteDescriptor, uint32_t key, Boolean value) {
  ScriptValue v;
  v.key = key;
  v.type = fourCharCode("bool");
  v.integer = value;
  descriptorStore().recorded.push_back(v);
  return 0;
}
OSErr QM_CDECL putEnumerated(PIWriteDescriptor, uint32_t key, uint32_t type, uint32_t value) {
  ScriptValue v;
  v.key = key;
  v.type = fourCharCode("enum");
  v.enumType = type;
  v.enumValue = value;
  descriptorStore().recorded.push_back(v);
  return 0;
}
OSErr QM_CDECL putString(PIWriteDescriptor, uint32_t, const Str255*) { return 0; }
void QM_CDECL disposeHandle(Handle) {}

}  // namespace

DescriptorStore& descriptorStore() {
  static DescriptorStore store;
  return store;
}

SombrantBlocks::SombrantBlocks()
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

SombrantBlocks::~SombrantBlocks() { gModule = saved; }

void SombrantBlocks::offerDescriptor(const std::vector<ScriptValue>& values, int16_t playInfo) {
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
  descriptorParameters.playInfo = playInfo;
  descriptorParameters.descriptor = &descriptorStore().descriptorData;
  record->descriptorParameters = &descriptorParameters;
  descriptorStore().played = values;
}

FlatImage::FlatImage(int32_t width, int32_t height, int32_t format, const double raw[4]) {
  std::memset(&record, 0, sizeof record);
  initPyramidImage(&record, nullptr);
  createImage(&record, width, height, format, kEdgeClamp);
  const int32_t v[4] = {static_cast<int32_t>(raw[0]), static_cast<int32_t>(raw[1]),
                        static_cast<int32_t>(raw[2]), static_cast<int32_t>(raw[3])};
  const float f[4] = {static_cast<float>(raw[0]), static_cast<float>(raw[1]),
                      static_cast<float>(raw[2]), static_cast<float>(raw[3])};
  for (int32_t l = 0; l <= record.topLevel; ++l)
    for (int32_t y = 0; y < record.levelHeight[l]; ++y)
      for (int32_t x = 0; x < record.levelWidth[l]; ++x) {
        if (format == kFormatRgba8) writePixelRgba8(x, y, &record, l, v[0], v[1], v[2], v[3]);
        else if (format == kFormatRgba16) writePixelRgba16(x, y, &record, l, v[0], v[1], v[2], v[3]);
        else writePixelRgbaFloat(x, y, &record, l, f[0], f[1], f[2], f[3]);
      }
}

FlatImage::~FlatImage() { freePyramidImage(&record); }

}  // namespace sombrant_test
