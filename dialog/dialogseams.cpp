// The plain behaviour of the dialog's seams (see dialogseams.h).
#include "dialog/dialogseams.h"

#include "dialog/maindialog.h"

bool saveSettingsWithDialog(PluginData*, const char*) { return false; }
bool loadSettingsWithDialog(PluginData*) { return false; }
bool savePsdWithDialog(PluginData*, const char*) { return false; }
void exportPresetsPage(PluginData*) {}

void clearDots(MainDialog*) {}
void markStoredDots(MainDialog*) {}
void storeOpeningSettings(MainDialog*) {}
int32_t memoryDotState(int32_t) { return 0; }
bool dotThumbnailShown() { return false; }
bool handleMemoryDotCommand(MainDialog*, int32_t) { return false; }
void hoverDot(MainDialog*, int32_t) {}
void clearCurrentDot(MainDialog*) {}
