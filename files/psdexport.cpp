// The export roads: the PSD export as a job of the progress dialog, and the JPEG export of a
// rendered image.
#include "files/psdexport.h"

#include <cstring>

#include "files/jpegglue.h"
#include "files/metadata.h"
#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "imaging/imagecopy.h"

namespace {

// The one pending export, shared by runExportWithProgress, which fills it, and
// runPendingExportJob, which the progress dialog calls to run it and store its status.
ExportJob gExportJob;

// Adapts the PSD writer's render callback: context is the PluginData, and the layer is rendered
// with the export kind of the document's info.
bool renderExportLayer(void* context, PyramidImage* image, int32_t layer, const PsdExportInfo* info) {
  return renderExportImage(static_cast<PluginData*>(context), image, layer, info->exportKind);
}

// The host's colour profile, locked for the length of an export; null when it has none.
const uint8_t* lockHostIccProfile(int32_t* size) {
  *size = 0;
  Handle handle = hostIccProfileData();
  HandleProcs* procs = hostHandleProcs();
  const int32_t bytes = hostIccProfileSize();
  // No handle, no positive size or no lock procedure gives null with size 0.
  if (!handle || bytes <= 0 || !procs || !procs->lockProc) return nullptr;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(procs->lockProc(handle, 0));
  // The size is reported only when the lock returned data, so the caller never sees a size without
  // bytes.
  if (data) *size = bytes;
  return data;
}

void unlockHostIccProfile() {
  Handle handle = hostIccProfileData();
  HandleProcs* procs = hostHandleProcs();
  // exportPsdFiles calls this only after a lock returned data.
  if (handle && procs && procs->unlockProc) procs->unlockProc(handle);
}

}  // namespace

ExportJob* currentExportJob() { return &gExportJob; }

void fillPsdExportInfo(PluginData* data, PsdExportInfo* info) {
  const PluginParameters* p = gModule.parameters;
  // Zeroing first gives every field not set below a value of 0.
  std::memset(info, 0, sizeof *info);
  info->channels = 4;
  info->layerCount = 1;
  info->exportKind = p->exportFormat;
  // A chosen size comes from the size dialog's request; any other kind takes the export
  // rectangle's size.
  if (info->exportKind == kExportKindChosenSize) {
    info->width = p->exportRequest[kExportRequestWidth];
    info->height = p->exportRequest[kExportRequestHeight];
  } else {
    info->width = data->exportRect.right - data->exportRect.left;
    info->height = data->exportRect.bottom - data->exportRect.top;
  }
  info->firstLayer = 1;
  info->reserved = -1;
  // Depths other than 8, 16 or 32 bits fall back to 1 byte per channel.
  info->bytesPerChannel = isHostImage8Bit() ? 1 : isHostImage16Bit() ? 2 : isHostImage32Bit() ? 4 : 1;
  info->flat = 0;
  info->alreadyRendered = 0;
  info->layerIndex = -1;
}

FileStatus startPsdExport(PluginData* data, const FileSpec* spec, bool* done) {
  if (done) *done = false;
  return runExportWithProgress(data, spec, done, kExportJobPsd);
}

FileStatus runExportWithProgress(PluginData* data, const FileSpec* spec, bool* done, int32_t kind) {
  // A second request while the dialog is up only raises it and reports cancelled; the pending job
  // is untouched.
  if (gExportJob.dialogOpen) {
    bringExportProgressDialogToFront();
    return kFileCancelled;
  }
  if (!spec) return kFileCannotOpen;
  gExportJob.file = *spec;
  gExportJob.kind = kind;
  // Preset to cancelled, so a dialog that closes without running the job reports cancelled.
  gExportJob.status = kFileCancelled;
  gExportJob.dialogOpen = 1;
  // Returns when the dialog closes; the job's status is in gExportJob by then.
  runExportProgressDialog(data);
  gExportJob.dialogOpen = 0;
  if (gExportJob.cancelled) {
    if (done) *done = true;
    return kFileCancelled;
  }
  return gExportJob.status;
}

FileStatus runPendingExportJob(PluginData* data) {
  FileStatus status = kFileOk;
  // A kind other than PSD or JPEG leaves the status at kFileOk.
  if (!data) status = kPsdNoExportImage;
  else if (gExportJob.kind == kExportJobPsd) status = exportPsdFiles(data, &gExportJob.file);
  else if (gExportJob.kind == kExportJobJpeg) status = exportJpegFile(data, &gExportJob.file);
  gExportJob.status = status;
  return status;
}

FileStatus exportPsdFiles(PluginData* data, const FileSpec* spec) {
  if (!data || !data->workRecord) return kPsdNoExportImage;
  RenderState state;
  // The render state is saved before the target is switched to export and restored on every path
  // after this.
  saveRenderState(&state, data);
  gModule.parameters->renderTarget = kTargetExport;
  WorkRecord* work = data->workRecord;

  PsdExportInfo info;
  fillPsdExportInfo(data, &info);
  // Progress totals for the dialog; layersWritten is copied back after the save.
  gExportJob.layersTotal = info.layerCount;
  gExportJob.layersWritten = 0;

  IptcBlock iptc;
  ExifBlock exif;
  setUpPsdMetadata(&iptc, &exif, &info);
  int32_t iccSize = 0;
  // The profile stays locked until the document is written, since parts only point at its bytes.
  const uint8_t* icc = lockHostIccProfile(&iccSize);
  PsdDocumentParts parts{&work->exportImage, renderExportLayer, data, icc, iccSize, &iptc, &exif, 0};
  // Builds the IPTC and EXIF blocks itself from the cleared blocks set up above.
  const FileStatus status = savePsdDocument(spec, &info, &parts);
  gExportJob.layersWritten = parts.layersWritten;
  if (icc) unlockHostIccProfile();
  // Both blocks are freed here whether or not the save built them.
  freeIptcBlock(&iptc, false);
  freeExifBlock(&exif, false);
  restoreRenderState(state, data);
  return status;
}

FileStatus exportJpegFile(PluginData* data, const FileSpec* spec) {
  if (!data || !data->workRecord) return kPsdNoExportImage;
  RenderState state;
  saveRenderState(&state, data);
  gModule.parameters->renderTarget = kTargetExport;
  PsdExportInfo info;
  fillPsdExportInfo(data, &info);
  PyramidImage* image = &data->workRecord->exportImage;
  FileStatus status = kPsdNoExportImage;
  // Sides outside 1..kJpegMaxSide are refused before the file is opened or an image allocated.
  if (info.width >= 1 && info.height >= 1 && info.width <= kJpegMaxSide &&
      info.height <= kJpegMaxSide) {
    // Opened first, as the PSD is: a target that cannot be written is refused before a render.
    FileStream file;
    status = openFileSpec(spec, &file, kFileForWriting, 0);
    if (status == kFileOk) {
      // Only 8-bit RGBA is created here, whatever the host document's depth.
      if (!createImage(image, info.width, info.height, kFormatRgba8, kEdgeClamp)) {
        status = kPsdNoExportImage;
      } else if (!renderExportImage(data, image, 1, info.exportKind)) {
        status = kFileWriteFailed;
      } else {
        status = writeExportJpeg(image, &file, true);
      }
      closeFileStream(&file);  // unless written and closed, the target keeps its old bytes
    }
  }
  // The export image is freed on every path, so no render survives the export.
  freePyramidImage(image);
  restoreRenderState(state, data);
  return status;
}

FileStatus writeExportJpeg(PyramidImage* image, FileStream* file, bool endAndClose) {
  IptcBlock iptc;
  ExifBlock exif;
  // Both blocks start empty and unbuilt when handed to the encoder.
  clearIptcBlock(&iptc);
  initExifBlock(&exif);
  FileStatus status = static_cast<FileStatus>(
      encodeJpegToFile(image, file, false, 50, 0, nullptr, &iptc, &exif));
  freeIptcBlock(&iptc, false);
  freeExifBlock(&exif, false);
  if (endAndClose) {
    // The end is set only after a good encode, and the file is closed even after a failure.
    if (status == kFileOk) status = setFileEnd(file);
    const FileStatus closed = closeFileStream(file);
    // The close's status is reported only when everything before it succeeded, so the first
    // failure wins.
    if (status == kFileOk) status = closed;
  }
  return status;
}
