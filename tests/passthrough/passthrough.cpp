// A filter whose engine returns its input: it runs the framework end to end
// before any real filter exists. Test-only, never shipped.
#include <cstring>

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
int16_t writeSettings(PluginData*, FileStream*, int, DescriptorWriter*, int) { return 0; }
int16_t readSettingsFile(PluginData*, FileStream*, int) { return 0; }
int16_t readScriptParams(PluginData*) { return 0; }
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
