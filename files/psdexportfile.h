// Choosing the PSD file: the save dialog and the export that follows it.
#pragma once
#include <cstdint>

#include "files/filespec.h"

struct PluginData;

// The save dialog for a PSD file in the export folder with the proposed name; kFileCancelled
// when cancelled; else the export runs inside the progress dialog, and an export that failed
// (the old file, if any, is left as it was) is told to the user.
// Returns the export's status.
FileStatus savePsdWithDialog(PluginData* data, const char* defaultName, void* window);
// The export into the chosen file inside the progress dialog, as the save dialog's answer starts
// it: an export that failed, not one the user cancelled, is told with showPsdExportFailure.
// Returns the export's status.
FileStatus exportPsdTellingFailure(PluginData* data, const FileSpec* spec);
// The message dialog that tells the user the export into the file failed and the file is
// unchanged.
void showPsdExportFailure(const FileSpec* spec);
constexpr const char* kPsdExportFailedMessage = "SORRY3";
// The export at the size chosen in the size dialog: export kind 6, then the save dialog with
// "<product> result.psd".
FileStatus askPsdExportFile(PluginData* data, void* window);
// The PSD command of the main dialog: the size dialog first where the build asks for a size,
// else the save dialog at the filter's size.
void runPsdExportCommand(PluginData* data, void* window);
