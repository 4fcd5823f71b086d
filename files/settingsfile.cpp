// Saving and opening settings files, and the Load and Save commands' roads.
#include "files/settingsfile.h"

#include <cstring>

#include "dialog/dialogs.h"
#include "files/filestream.h"
#include "files/thumbnail.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/strings.h"
#include "imaging/imagecopy.h"
#include "imaging/pyramidimage.h"

FileStatus readSettingsVersion(FileStream* file, int32_t* version) {
  const int64_t start = file->position;
  FileStatus status = readInt32BE(file, version);
  if (status == kFileOk && file->position != start + 4) status = kFileReadFailed;
  return status;
}

FileStatus saveSettingsFile(const FileSpec* spec, bool withThumbnail, int kind) {
  FileStream file;
  const FileStatus opened = openFileSpec(spec, &file, kFileForWriting, kind);
  if (opened != kFileOk) return opened;
  const FileStatus written = writeSettings(gModule.data, &file, 1, nullptr, withThumbnail ? 1 : 0);
  setFileEnd(&file);
  const FileStatus closed = closeFileStream(&file);
  if (file.writeFailed || written == kFileWriteFailed) return kFileWriteFailed;
  return closed;
}

// The reader's picture flag is cleared first so that it can only report a picture from this file,
// and is copied out after the reader returns; no close follows because the reader closes the file.
FileStatus openSettingsFile(const FileSpec* spec, int mode, uint8_t* pictureRead, int kind) {
  if (pictureRead) *pictureRead = 0;
  FileStream file;
  const FileStatus opened = openFileSpec(spec, &file, kFileForReading, kind);
  if (opened != kFileOk) return opened;
  PluginData* data = gModule.data;
  if (data) data->pictureRead = 0;
  const FileStatus status = readSettingsFile(data, &file, mode);  // closes the file
  if (pictureRead && data) *pictureRead = data->pictureRead;
  return status;
}

// The thumbnail is reset before reading, so a picture left from an earlier file is never copied.
// The open's status is ignored: only whether a picture arrived decides the result.
bool loadSettingsThumbnail(const FileSpec* spec, PyramidImage* image, int32_t side, int kind) {
  resetThumbnailImage();
  uint8_t pictureRead = 0;
  openSettingsFile(spec, kReadPictureOnly, &pictureRead, kind);
  if (!pictureRead || !image) return false;
  // On success the caller's record holds a fresh RGBA8 image of side x side, which the thumbnail
  // is then copied into.
  if (!createImage(image, side, side, kFormatRgba8, 0)) return false;
  copyThumbnailToImage(image);
  return true;
}

void setPresetName(const char* name) {
  PluginParameters* p = gModule.parameters;
  if (!p) return;
  strCopyBounded(p->presetName, sizeof p->presetName, name ? name : "");
}

bool loadSettingsWithDialog(void* window) {
  PluginParameters* p = gModule.parameters;
  char path[kFileSpecPathCapacity] = "";
  // A bounded copy of the preset name seeds the dialog's path, and the last byte is zeroed so that
  // the path always ends inside the buffer.
  std::memcpy(path, p->presetName, sizeof path);
  path[kFileSpecPathCapacity - 1] = 0;
  if (!openFileDialog(path, p->presetName, p->folderPaths[0], kPresetFilesDialog,
                      "Open a settings file", window))
    return false;
  // The defaults come first, so fields the chosen file lacks keep default values. If the path
  // cannot become a spec, only the defaults are applied, and true is still returned.
  setDefaultParameters(gModule.data);
  FileSpec spec;
  if (setFileSpecPath(&spec, path, kFileSpecPathCapacity) == kFileOk)
    openSettingsFile(&spec, kReadEverything, nullptr);
  return true;
}

FileStatus saveSettingsWithDialog(void* window) {
  PluginParameters* p = gModule.parameters;
  char path[kFileSpecPathCapacity];
  strCopyBounded(path, sizeof path, p->presetName);
  stripExtension(path);
  if (!saveFileDialog(path, nullptr, p->folderPaths[0], kPresetFilesDialog, "Save a settings file",
                      window))
    return kFileCancelled;
  FileSpec spec;
  const FileStatus named = setFileSpecPath(&spec, path, kFileSpecPathCapacity);
  if (named != kFileOk) return named;
  // Saves made through the Save command always carry the picture.
  return saveSettingsFile(&spec, true);
}

// The folder is both the dialog's starting folder and the result. It is overwritten only after the
// chosen file's containing folder is found, and the result says whether that path fit.
bool chooseSourceFolder(char* folder, int type) {
  char path[kFileSpecPathCapacity] = "";
  if (!folder || !openFileDialog(path, nullptr, folder, type, "Choose any file in the source folder", nullptr))
    return false;
  FileSpec chosen;
  if (setFileSpecPath(&chosen, path, kFileSpecPathCapacity) != kFileOk) return false;
  FileSpec containing;
  if (folderSpecOf(&chosen, &containing) != kFileOk) return false;
  return strCopyBounded(folder, kFileSpecPathCapacity, containing.path);
}
