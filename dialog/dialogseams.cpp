// The plain behaviour of the dialog's seams (see dialogseams.h).
#include "dialog/dialogseams.h"

#include "dialog/maindialog.h"
#include "files/psdexportfile.h"
#include "files/settingsfile.h"

// The file roads; the dialogs are owned by whichever window is active (the main dialog).
bool saveSettingsWithDialog(PluginData*, const char*) {
  return saveSettingsWithDialog(static_cast<void*>(nullptr)) == kFileOk;
}
bool loadSettingsWithDialog(PluginData*) { return loadSettingsWithDialog(static_cast<void*>(nullptr)); }
// The export's own command names the file ("<product> result.psd") after the size dialog.
bool savePsdWithDialog(PluginData* data, const char*) {
  runPsdExportCommand(data, nullptr);
  return true;
}
void exportPresetsPage(PluginData*) {}

void clearDots(MainDialog*) {}
void markStoredDots(MainDialog*) {}
void storeOpeningSettings(MainDialog*) {}
int32_t memoryDotState(int32_t) { return 0; }
bool dotThumbnailShown() { return false; }
bool handleMemoryDotCommand(MainDialog*, int32_t) { return false; }
void hoverDot(MainDialog*, int32_t) {}
void clearCurrentDot(MainDialog*) {}

bool handleZoomCommand(MainDialog*, int32_t) { return false; }

// The preview always shows the whole image: nothing to zoom into or out of.
void updateZoomButtons(MainDialog* d) {
  d->controls.enabled[kZoomInId] = 0;
  d->controls.enabled[kZoomOutId] = 0;
  applyControlEnable(d, kZoomInId);
  applyControlEnable(d, kZoomOutId);
}

void panPreview(MainDialog*, int32_t, int32_t) {}
