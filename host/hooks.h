// The seam between the framework and a filter: every filter supplies each of
// these functions (an unneeded hook is an empty function).
#pragma once
#include <cstdint>

#include "host/blocks.h"

struct RenderJob;
struct DescriptorWriter;
struct FileStream;
struct IptcBlock;

// Parameter set.
void setDefaultParameters(PluginData* data);
void finishParameterReset(PluginData* data);
void randomizeParameters(PluginData* data);
// direction 0: live parameters to the snapshot; 1: snapshot to live.
void copyParameterRecord(PluginParameters* snapshot, PluginData* data, int direction);
// target 1: a settings file; 0: the scripting descriptor at Finish.
int16_t writeSettings(PluginData* data, FileStream* file, int target, DescriptorWriter* writer,
                      int extra);
int16_t readSettingsFile(PluginData* data, FileStream* file, int mode);
int16_t readScriptParams(PluginData* data);
void addIptcKeywords(IptcBlock* block);

// Engine, in calling order per render pass.
bool createImagePyramids(int32_t width, int32_t height, PluginData* data);
void prepareEngine(PluginData* data);
void startEngineJob(PluginData* data);
int engineWorkerHook(RenderJob* job);
void prefetchJobInput(RenderJob* job);
void engineJobHook(RenderJob* job, int32_t kind);
void renderBand(RenderJob* job);
void engineJobDoneHook(RenderJob* job);
