// Seam: the progress dialog (MONDO_PROGRESS) is not part of the build yet. Until its platform
// code provides runExportProgressDialog, the pending export runs directly on the calling thread,
// with no window. Remove this file when the dialog lands.
#include "files/psdexport.h"

void runExportProgressDialog(PluginData* data) {
  currentExportJob()->cancelled = 0;
  runPendingExportJob(data);
}

void bringExportProgressDialogToFront() {}
