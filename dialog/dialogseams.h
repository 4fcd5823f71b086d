// Where the main dialog meets the preview display and memory dots, the settings files and the
// secondary dialogs. Each does the plain, safe thing until its own work lands: the file commands
// answer as a cancelled file dialog and the pages are not written.
#pragma once
#include <cstdint>

#include "host/blocks.h"

struct MainDialog;

// Settings and export files; true when a file was written or loaded.
bool saveSettingsWithDialog(PluginData* data, const char* defaultName);
bool loadSettingsWithDialog(PluginData* data);
