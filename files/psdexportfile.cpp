// Choosing the PSD file and starting its export.
#include "files/psdexportfile.h"

#include <cstdio>
#include <cstring>

#include "dialog/dialogs.h"
#include "dialog/psdsizedialog.h"
#include "files/psdexport.h"
#include "filterconfig.h"
#include "host/hostrecord.h"

namespace {
// The dialog type and folder slot the PSD save dialog uses.
constexpr int kPsdFileDialogType = 2;
constexpr int kExportFolder = 1;
}  // namespace

FileStatus savePsdWithDialog(PluginData* data, const char* defaultName, void* window) {
  char file[kFileSpecPathCapacity] = {0};
  // The proposed name goes into the buffer the dialog edits; a null name starts it empty.
  std::snprintf(file, sizeof file, "%s", defaultName ? defaultName : "");
  char* folder = gModule.parameters->folderPaths[kExportFolder];
  if (!saveFileDialog(file, nullptr, folder, kPsdFileDialogType, "Save a PSD file", window)) {
    return kFileCancelled;
  }
  FileSpec spec{};
  const FileStatus status = setFileSpecPath(&spec, file, kFileSpecPathCapacity);
  // A path that does not fit the file spec is returned without any export or message.
  if (status != kFileOk) return status;
  return exportPsdTellingFailure(data, &spec);
}

FileStatus exportPsdTellingFailure(PluginData* data, const FileSpec* spec) {
  bool done = false;
  const FileStatus exported = startPsdExport(data, spec, &done);
  // A cancelled export was the user's own choice: only a failure is told.
  if (exported != kFileOk && exported != kFileCancelled) showPsdExportFailure(spec);
  return exported;
}

void showPsdExportFailure(const FileSpec* spec) {
  // Zero-filled, so the buffer is terminated even if the name does not fill it.
  char name[kFileSpecPathCapacity] = {0};
  fileNameOfSpec(spec, name, sizeof name);
  const char* const lines[4] = {"The PSD file could not be written:", name,
                                "The export failed and nothing was saved;",
                                "the file on disk is unchanged."};
  showMessageDialog(kPsdExportFailedMessage, lines, 4);
}

FileStatus askPsdExportFile(PluginData* data, void* window) {
  // The chosen-size kind makes fillPsdExportInfo take the size dialog's width and height.
  gModule.parameters->exportFormat = kExportKindChosenSize;
  char name[kFileSpecPathCapacity];
  std::snprintf(name, sizeof name, "%s result.psd", kProductName);
  return savePsdWithDialog(data, name, window);
}

void runPsdExportCommand(PluginData* data, void* window) {
  if (kAsksPsdExportSize) {
    // Here the size dialog alone handles the command; no save dialog follows from this path.
    runPsdSizeDialog(data);
    return;
  }
  char name[kFileSpecPathCapacity];
  std::snprintf(name, sizeof name, "%s result.psd", kProductName);
  // The export kind is left as it stands; the status is dropped, since exportPsdTellingFailure has
  // already told any failure.
  savePsdWithDialog(data, name, window);
}
