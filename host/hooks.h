// The seam between the framework and a filter: every filter supplies each of
// these functions (an unneeded hook is an empty function).
#pragma once
#include <cstdint>

#include "dialog/controls.h"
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

// Main dialog.
ControlInfo controlInfo(int32_t id);
const char* parameterLabel(int32_t index);
// direction 1: controls to parameters; 0: parameters to controls.
void transferParameterControls(PluginParameters* p, ControlValues* controls, int direction);
// Marks the controls that do not apply to 32-bit documents disabled (enable flag 0).
void enableDependentControls(int32_t enableFlags[kControlIdCount], bool thirtyTwoBit);
const DialogCommandIds& dialogCommandIds();
// The items of the filter's own combo boxes, added at dialog set-up after the blend modes.
int32_t filterComboItemCount();
FilterComboItem filterComboItem(int32_t index);
// A click command of the filter's own (Orvella's colour draws, Merrowin's new seed); true when
// it drew new settings, which the dialog then shows as random settings.
bool handleFilterCommand(PluginData* data, int32_t id);
// The tooltip (UTF-8) of an icon-only button of the filter's own; null for any other id.
const char* filterToolTip(int32_t id);
// A click in the preview at the point (h, v) of the dialog, whose picture's top-left corner is
// (pictureLeft, pictureTop); true when the filter takes it as a point of the document
// (Sombrant's centre).
bool choosePreviewPoint(PluginData* data, int32_t pointH, int32_t pointV, int32_t pictureLeft,
                        int32_t pictureTop);
// The needle of a dial control at (left, top) showing the angle (degrees, 0 up, clockwise):
// from (needle[0], needle[1]) to (needle[2], needle[3]); false in filters without a dial.
bool dialNeedleFor(int32_t left, int32_t top, int32_t angleDegrees, int32_t needle[4]);
