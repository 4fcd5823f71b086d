// A filter whose engine returns its input: it runs the framework end to end
// before any real filter exists. Test-only, never shipped.
#include <cstring>

#include "files/filestream.h"
#include "host/descriptors.h"
#include "host/engineregion.h"
#include "host/paramtable.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/scheduler.h"
#include "imaging/hostload.h"
#include "imaging/pyramidimage.h"

namespace {
const uint32_t kModeCodes[2] = {fourCharCode("QPm0"), fourCharCode("QPm1")};
const ParamEnum kModeEnum{fourCharCode("QPmd"), kModeCodes, 2};

// Written to the descriptor in this order.
const ParamSpec kParamRows[] = {
    {"amount", fourCharCode("0001"), kParamInt, QM_PARAM_OFFSET(filterFirst.amount), 0, 100, 50, nullptr},
    {"strength", fourCharCode("0002"), kParamDouble, QM_PARAM_OFFSET(filterFirst.strength), 0, 1, 0.5, nullptr},
    {"enabled", fourCharCode("0003"), kParamBool, QM_PARAM_OFFSET(filterFirst.enabled), 0, 1, 1, nullptr},
    {"mode", fourCharCode("0004"), kParamEnum, QM_PARAM_OFFSET(filterFirst.mode), 1, 2, 1, &kModeEnum},
    {"glueMode", fourCharCode("GLUE"), kParamEnum, QM_PARAM_OFFSET(glueMode), 1, 69, 1, &kGlueModeEnum},
};
const ParamTable kParams{kParamRows, sizeof kParamRows / sizeof kParamRows[0]};
const uint32_t kKeyLabel = fourCharCode("0005");

void readScriptKey(PluginData*, PIReadDescriptor reader, uint32_t key, uint32_t) {
  PluginParameters* p = gModule.parameters;
  if (key == kKeyLabel) {
    char text[256];
    getDescriptorString(reader, text);
    std::memcpy(p->filterSecond.label, text, sizeof text);
    return;
  }
  readParamFromDescriptor(kParams, reader, key, p);
}
}  // namespace

void setDefaultParameters(PluginData*) {
  PluginParameters* p = gModule.parameters;
  applyParamDefaults(kParams, p);
  std::memset(p->filterSecond.label, 0, sizeof p->filterSecond.label);
}
void finishParameterReset(PluginData*) {}
void randomizeParameters(PluginData*) {}
void copyParameterRecord(PluginParameters* snapshot, PluginData*, int direction) {
  PluginParameters* live = gModule.parameters;
  if (direction == 0) {
    snapshot->filterFirst = live->filterFirst;
    snapshot->filterSecond = live->filterSecond;
    std::memcpy(snapshot->presetName, live->presetName, sizeof live->presetName);
  } else {
    live->filterFirst = snapshot->filterFirst;
    live->filterSecond = snapshot->filterSecond;
    std::memcpy(live->presetName, snapshot->presetName, sizeof live->presetName);
  }
}

int16_t writeSettings(PluginData*, FileStream*, int target, DescriptorWriter* writer, int) {
  if (target != 0 || !writer) return 0;
  const PluginParameters* p = gModule.parameters;
  writeParamsToDescriptor(kParams, writer, p);
  putDescriptorString(writer, kKeyLabel, p->filterSecond.label);
  return 0;
}
// The hook owns the open file: this module keeps no settings in it, so it only closes it.
int16_t readSettingsFile(PluginData*, FileStream* file, int) {
  closeFileStream(file);
  return 0;
}
int16_t readScriptParams(PluginData* data) {
  uint32_t keys[16];
  int32_t n = paramScriptKeys(kParams, keys, 15);
  keys[n] = kKeyLabel;
  keys[n + 1] = 0;
  return readScriptParamsFrame(data, keys, readScriptKey);
}
void addIptcKeywords(IptcBlock*) {}

bool createImagePyramids(int32_t width, int32_t height, PluginData* data) {
  return createPyramidImage(&data->engineImages[0], width, height, hostPixelFormat(), kEdgeClamp, false);
}
// The engine reads its cells alone: no level of the source above 0 needs building.
void prepareEngine(PluginData*) { declarePassSourceLevel(0); }
void startEngineJob(PluginData*) {
  RenderRegion region;
  initRenderRegion(&region);
  renderRegion(kJobEngine, kSplitTiles, region);
}
int engineWorkerHook(RenderJob*) { return 1; }
void prefetchJobInput(RenderJob* job) { fetchPieceInput(job); }
void engineJobHook(RenderJob* job, int32_t kind) {
  if (kind == 2) renderBand(job);
}
// Mode 2 inverts the colours, so tests can tell written pieces from untouched ones.
void renderBand(RenderJob* job) {
  if (gModule.parameters->filterFirst.mode != 2 || job->bufferCount < 1) return;
  const VRect& p = job->grid.piece;
  for (int32_t y = p.top; y < p.bottom; ++y)
    for (int32_t x = p.left; x < p.right; ++x) {
      float* cell = renderCellAt(x, y, &job->buffers[0]);
      if (!cell) continue;
      for (int c = 0; c < 3; ++c) cell[c] = 1.0f - cell[c];
    }
}
void engineJobDoneHook(RenderJob*) {}

// A colour the test filter shows on its swatch (it has no colour parameter).
const RGBColor kSwatchColour{0x1234, 0x8080, 0xF0F0};

// The test filter's dialog: the amount on a slider with its edit box, the blend combo, the
// next-blend and Undo buttons, OK and Cancel.
ControlInfo controlInfo(int32_t id) {
  ControlInfo info = kDefaultControlInfo;
  switch (id) {
    case 37:
    case 86: return ControlInfo{86, 37, kControlSlider, -1, -1, -1, -1, 0, 0, 100};
    case 2:
    case 3:
    case 6:
    case 29: info.kind = kControlPushButton; break;
    case 73: info.kind = kControlCombo; break;
    case 7: info.kind = kControlSwatch; break;
    case 76: info.kind = kControlLabel; break;
    default: return info;
  }
  info.primaryId = static_cast<int16_t>(id);
  return info;
}
const char* parameterLabel(int32_t) { return "-undef string-"; }
void transferParameterControls(PluginParameters* p, ControlValues* controls, int direction) {
  if (direction == 1) {
    setParamValue(kParamRows[0], p, controls->value[37]);
    setParamValue(kParamRows[4], p, controls->value[73]);
  } else {
    controls->value[37] = p->filterFirst.amount;
    controls->value[73] = p->glueMode;
    controls->swatch[7] = kSwatchColour;
  }
}
void enableDependentControls(int32_t*, bool) {}
const DialogCommandIds& dialogCommandIds() {
  static const DialogCommandIds ids{17, 29, 6, 72, 117, 116, 25, 26, 35, 150, 73, 76, 1, 311, 640,
                                    "Passthrough"};
  return ids;
}
int32_t filterComboItemCount() { return 0; }
FilterComboItem filterComboItem(int32_t) { return FilterComboItem{-1, 0, "*"}; }
bool handleFilterCommand(PluginData*, int32_t) { return false; }
const char* filterToolTip(int32_t) { return nullptr; }
bool choosePreviewPoint(PluginData*, int32_t, int32_t, int32_t, int32_t) { return false; }
bool dialNeedleFor(int32_t, int32_t, int32_t, int32_t*) { return false; }
