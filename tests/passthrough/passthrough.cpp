// A filter whose engine returns its input: it runs the framework end to end
// before any real filter exists. Test-only, never shipped.
#include <cstring>

#include "host/descriptors.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/scheduler.h"

void setDefaultParameters(PluginData*) {
  PluginParameters* p = gModule.parameters;
  p->filterFirst.amount = 50;
  p->filterFirst.strength = 0.5;
  p->filterFirst.enabled = 1;
  p->filterFirst.mode = 0;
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
namespace {
const uint32_t kKeyAmount = fourCharCode("0001");
const uint32_t kKeyStrength = fourCharCode("0002");
const uint32_t kKeyEnabled = fourCharCode("0003");
const uint32_t kKeyMode = fourCharCode("0004");
const uint32_t kKeyLabel = fourCharCode("0005");
const uint32_t kModeType = fourCharCode("QPmd");
const uint32_t kModeCodes[2] = {fourCharCode("QPm0"), fourCharCode("QPm1")};
const uint32_t kScriptKeys[] = {kKeyAmount, kKeyStrength, kKeyEnabled, kKeyMode, kKeyLabel, 0};

void readScriptKey(PluginData*, PIReadDescriptor reader, uint32_t key, uint32_t) {
  PluginParameters* p = gModule.parameters;
  if (key == kKeyAmount) {
    getDescriptorInteger(reader, &p->filterFirst.amount);
  } else if (key == kKeyStrength) {
    getDescriptorFloat(reader, &p->filterFirst.strength);
  } else if (key == kKeyEnabled) {
    getDescriptorBoolean(reader, &p->filterFirst.enabled);
  } else if (key == kKeyMode) {
    uint32_t code = 0;
    getDescriptorEnum(reader, &code);
    p->filterFirst.mode = code == kModeCodes[1] ? 1 : 0;
  } else if (key == kKeyLabel) {
    char text[256];
    getDescriptorString(reader, text);
    std::memcpy(p->filterSecond.label, text, sizeof text);
  }
}
}  // namespace

int16_t writeSettings(PluginData*, FileStream*, int target, DescriptorWriter* writer, int) {
  if (target != 0 || !writer) return 0;
  const PluginParameters* p = gModule.parameters;
  putDescriptorInteger(writer, kKeyAmount, p->filterFirst.amount);
  putDescriptorFloat(writer, kKeyStrength, p->filterFirst.strength);
  putDescriptorBoolean(writer, kKeyEnabled, p->filterFirst.enabled);
  putDescriptorEnum(writer, kKeyMode, kModeType, kModeCodes[p->filterFirst.mode ? 1 : 0]);
  putDescriptorString(writer, kKeyLabel, p->filterSecond.label);
  return 0;
}
int16_t readSettingsFile(PluginData*, FileStream*, int) { return 0; }
int16_t readScriptParams(PluginData* data) { return readScriptParamsFrame(data, kScriptKeys, readScriptKey); }
void addIptcKeywords(IptcBlock*) {}

bool createImagePyramids(int32_t, int32_t, PluginData*) { return true; }
void prepareEngine(PluginData*) {}
void startEngineJob(PluginData*) {
  RenderRegion region;
  initRenderRegion(&region);
  renderRegion(kJobEngine, kSplitTiles, region);
}
int engineWorkerHook(RenderJob*) { return 1; }
void prefetchJobInput(RenderJob* job) {
  requestHostRect(job->grid.piece);
  callAdvanceState();
  cacheJobInput(job);
}
void engineJobHook(RenderJob* job, int32_t kind) {
  if (kind == 2) renderBand(job);
}
void renderBand(RenderJob*) {}
void engineJobDoneHook(RenderJob*) {}
