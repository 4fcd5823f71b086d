// The export roads: the PSD export of the filtered image run as a job of the progress dialog,
// its description, and the JPEG writer of an already rendered image.
#pragma once
#include <cstdint>

#include "files/filestream.h"
#include "files/psdwriter.h"

struct PluginData;
struct PyramidImage;

// Job kinds of the progress dialog.
constexpr int32_t kExportJobPsd = 2;
constexpr int32_t kExportJobJpeg = 5;

// Export kinds of the parameter block: the filter rectangle's size, or the size chosen in the
// PSD size dialog.
constexpr int32_t kExportKindFilterSize = 3;
constexpr int32_t kExportKindChosenSize = 6;

// The export request of the parameter block: the size dialog's choice and size.
constexpr int kExportRequestChoice = 2;
constexpr int kExportRequestWidth = 3;
constexpr int kExportRequestHeight = 4;

// The pending export, kept while the progress dialog runs it (host thread only).
struct ExportJob {
  FileSpec file;
  int32_t kind;
  uint8_t cancelled;     // set by nothing in the framework; read after the dialog
  uint8_t dialogOpen;    // the progress dialog is showing
  FileStatus status;     // what the job returned; kFileCancelled until it has run
  int32_t layersTotal;   // progress: layers of the document
  int32_t layersWritten;
};
ExportJob* currentExportJob();

void fillPsdExportInfo(PluginData* data, PsdExportInfo* info);
// Clears done and runs the PSD export inside the progress dialog.
FileStatus startPsdExport(PluginData* data, const FileSpec* spec, bool* done);
// kFileCancelled when the progress dialog is open already (it is brought to the front);
// otherwise the job runs inside it: kFileCancelled with done set when it was cancelled, else the
// job's own status (0, or the failure of the export, so a failed export is never taken for a
// written file).
FileStatus runExportWithProgress(PluginData* data, const FileSpec* spec, bool* done, int32_t kind);
// The pending job, as the progress dialog's first timer tick runs it; its status is kept in the
// job for runExportWithProgress.
FileStatus runPendingExportJob(PluginData* data);
// Renders the filter into the export image and writes the PSD document: 0, kFileWriteFailed
// (also for a document beyond the format), kPsdNoExportImage, or the open's status.
FileStatus exportPsdFiles(PluginData* data, const FileSpec* spec);
// Renders the filter into an RGBA8 export image and writes it as a JPEG with its metadata.
FileStatus exportJpegFile(PluginData* data, const FileSpec* spec);
// An already rendered image as a quality-50 JPEG with IPTC and EXIF blocks; with endAndClose
// the file is ended and closed.
FileStatus writeExportJpeg(PyramidImage* image, FileStream* file, bool endAndClose);

// Shows the progress dialog, which runs the pending job on its first timer tick and closes when
// the job returns. The dialog's platform code provides it; see exportprogressseam.cpp.
void runExportProgressDialog(PluginData* data);
void bringExportProgressDialogToFront();
