// The filter run: selector handlers, block locking and the work memory of a run.
#pragma once
#include <cstdint>

#include "host/blocks.h"

bool lockPluginHandles();
void handleParameters();
void handlePrepare();
void handleStart();
void handleContinue();
void handleFinish();

void setFrameworkDefaults();
void initPluginData();
void clearHostRects();
void beginFilterSession(PluginData* data);
void resetCallState(PluginData* data);
void endFilterSession(PluginData* data);
void freeWorkMemory(PluginData* data);
void resetWorkMemory(PluginData* data);
bool allocWorkMemory(PluginData* data);
void initRenderAreas(PluginData* data);
void initBufferSizes(PluginData* data);
void computeRowBufferSizes(PluginData* data);
void ensureRowBuffer(PluginData* data);
void setRenderArea(PluginData* data, VRect rect, int32_t zoom);

// The viewport: the area a render pass covers; piece and pixel positions are
// relative to its top-left corner.
void setViewportRect(int32_t top, int32_t left, int32_t bottom, int32_t right);
void loadViewportRect(const VRect& rect);
void swapViewportRect(VRect* old, const VRect& replacement);
VRect getViewportRect();

// Temporary-folder state of a run (last-used settings, memory dots, undo).
void readCachedSettings(PluginData* data);
void writeCachedSettings(PluginData* data);
void readMemdotMap(PluginData* data);
void writeMemdotMap(PluginData* data);
// The one-level undo of the dialog: push records the current settings as the newest state,
// pop swaps the current settings with the other state.
void pushUndo(PluginData* data, int withFile);
void popUndo(PluginData* data);
void runFinalRender(PluginData* data);
