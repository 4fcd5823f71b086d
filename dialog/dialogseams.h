// Where the main dialog meets the preview display and memory dots, the settings files and the
// secondary dialogs. Each does the plain, safe thing until its own work lands: the file commands
// answer as a cancelled file dialog, the memory dots hold nothing, the zoom stays at the whole
// image.
#pragma once
#include <cstdint>

#include "host/blocks.h"

struct MainDialog;

// Settings and export files; true when a file was written or loaded.
bool saveSettingsWithDialog(PluginData* data, const char* defaultName);
bool loadSettingsWithDialog(PluginData* data);
void exportPresetsPage(PluginData* data);

// Memory dots: the dialog's set-up, a dot's state (0 empty, 1 filled, 2 current), the dot and
// thumbnail commands (true when they changed the settings), hovering, and the rule that a
// change of settings makes the current dot a plain filled one.
void clearDots(MainDialog* d);
void markStoredDots(MainDialog* d);
void storeOpeningSettings(MainDialog* d);
int32_t memoryDotState(int32_t id);
bool dotThumbnailShown();
bool handleMemoryDotCommand(MainDialog* d, int32_t id);
void hoverDot(MainDialog* d, int32_t id);
void clearCurrentDot(MainDialog* d);

// Zoom and panning of the preview.
bool handleZoomCommand(MainDialog* d, int32_t id);
void updateZoomButtons(MainDialog* d);
void panPreview(MainDialog* d, int32_t x, int32_t y);
