// The presets page and the memory-dots page: choosing the files, writing the pages and their
// pictures, rendering the dots, and opening the finished page in the browser.
#include "files/htmlexport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dialog/controls.h"
#include "dialog/dialogs.h"
#include "dialog/memorydots.h"
#include "files/jpegglue.h"
#include "files/metadata.h"
#include "files/psdexport.h"
#include "files/settingsfile.h"
#include "files/tempstate.h"
#include "files/thumbnail.h"
#include "filterconfig.h"
#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/strings.h"
#include "imaging/imagecoords.h"
#include "imaging/imagecopy.h"
#include "platform/platform.h"

namespace {

// Passed to saveFileDialog as the kind of file that askPageFile asks for.
constexpr int kHtmlFileDialogType = 3;
// Indices into the parameters' folderPaths: pages are saved from the export folder, and preset
// files are listed from the source folder.
constexpr int kExportFolder = 1;
constexpr int kSourceFolder = 2;

// Set for the whole presets command, so that a second command arriving while one runs returns at
// once.
bool gPresetsPageBusy = false;

// listFolder callback: skips folders and any name in which strFind does not find the settings
// extension; context is the vector of names to fill.
void collectPresetFile(const FolderEntry& entry, void* context) {
  if (entry.isFolder || strFind(kSettingsExtension, entry.name, 1) < 0) return;
  static_cast<std::vector<std::string>*>(context)->push_back(entry.name);
}

// The save dialog for an HTML page in the export folder; false when cancelled or the chosen
// name does not fit.
bool askPageFile(const char* defaultName, FileSpec* page) {
  // file holds the default name going into the dialog and serves as the page's path afterwards;
  // snprintf cuts a default name that is too long.
  char file[kFileSpecPathCapacity] = {0};
  std::snprintf(file, sizeof file, "%s", defaultName ? defaultName : "");
  char* folder = gModule.parameters ? gModule.parameters->folderPaths[kExportFolder] : nullptr;
  if (!saveFileDialog(file, nullptr, folder, kHtmlFileDialogType, "Save an HTML page", nullptr))
    return false;
  *page = FileSpec{};
  return setFileSpecPath(page, file, kFileSpecPathCapacity) == kFileOk;
}

// Writes the picture of a cell when its name fits; a picture that cannot be written leaves the
// cell without it.
void writeCellPicture(HtmlPageWriter* w, const char* pictureName, PyramidImage* image) {
  FileSpec spec;
  // A picture name whose path does not fit returns quietly, but the cell written by the caller
  // still names the picture.
  if (!htmlPicturePath(w, pictureName, &spec)) return;
  FileStream file;
  if (openFileSpec(&spec, &file, kFileForWriting, 0) != kFileOk) return;
  writeExportJpeg(image, &file, true);
}

}  // namespace

void presetPictureNames(const FileSpec* settings, char* picture, char* caption, size_t capacity,
                        std::set<std::string>* taken) {
  // The caption loses folder and extension, and the picture name is built from its UTF-8 form.
  fileNameOfSpec(settings, caption, capacity);
  stripExtension(caption);
  if (!webPictureName(fileNameAsUtf8(caption).c_str(), true, picture, capacity) || !picture[0]) {
    std::snprintf(picture, capacity, "preset");
  }
  // With no taken set, names are not made unique.
  if (!taken) return;
  // Names that differ only in case are one file where names ignore case: each preset gets the
  // first of name, name-2, name-3, ... that no other picture of the page has.
  const std::string base = picture;
  // The lower-cased key goes into taken, while picture keeps its case. Example: base "Sunset" with
  // "sunset" taken fails on the first pass, becomes "Sunset-2", and "sunset-2" is then inserted.
  for (int n = 2;; ++n) {
    std::string key = picture;
    for (char& c : key) c = static_cast<char>(toLowerAscii(static_cast<unsigned char>(c)));
    if (taken->insert(key).second) return;
    const std::string suffix = "-" + std::to_string(n);
    // A suffix that would overflow trims the base instead. Example: with capacity 16, a
    // 14-character base and "-2" gives 16, which is not below 16, so keep is 13 and the name is 15
    // characters long.
    const size_t keep = base.size() + suffix.size() < capacity ? base.size() : capacity - 1 - suffix.size();
    std::snprintf(picture, capacity, "%s%s", base.substr(0, keep).c_str(), suffix.c_str());
  }
}

void writePresetCell(const FileSpec* settings, HtmlPageWriter* w, std::set<std::string>* taken) {
  char picture[kFileSpecPathCapacity];
  char caption[kFileSpecPathCapacity];
  presetPictureNames(settings, picture, caption, sizeof picture, taken);
  beginHtmlRowIfNeeded(w);
  // The cell is written even without module data, in which case it names a picture that is not
  // written.
  writeImageCell(picture, fileNameAsUtf8(caption).c_str(), w, kPresetPictureSide, kPresetPictureSide);
  if (gModule.data) writeCellPicture(w, picture, &gModule.data->thumbnailImage);
  advanceHtmlColumn(w);
}

FileStatus writePresetsPage(const FileSpec* page, const FileSpec* sourceFolder) {
  HtmlPageWriter w{};
  // The writer opens the page; on failure nothing is listed and the open status is returned.
  const FileStatus status = openHtmlPage(page, sourceFolder, &w, kHtmlPresetsPage, 5);
  if (status != kFileOk) return status;
  std::vector<std::string> names;
  std::set<std::string> taken;
  // If the folder cannot be listed, the page is closed with no cells.
  if (sourceFolder && listFolder(sourceFolder->path, collectPresetFile, &names)) {
    for (const std::string& name : names) {
      // The busy cursor is set per preset and is cleared by the caller.
      setBusyCursor(true);
      FileSpec settings{};
      if (joinPath(&settings, sourceFolder->path, name.c_str()) != kFileOk) {
        // Its path is longer than any path the module can open: the cell says so.
        std::string caption = name;
        // stripExtension writes its terminator inside the string's buffer, so c_str gives the
        // shortened caption.
        stripExtension(&caption[0]);
        beginHtmlRowIfNeeded(&w);
        writeMessageCell(fileNameAsUtf8(caption.c_str()).c_str(), kPresetPathTooLongMessage, &w);
        advanceHtmlColumn(&w);
        continue;
      }
      // Cleared before each load, so that a preset whose picture is not read does not reuse the
      // previous preset's picture; the load's result is not checked.
      resetThumbnailImage();
      openSettingsFile(&settings, kReadPictureOnly, nullptr);
      // taken is shared across the page, so preset pictures never collide; cells for paths that
      // are too long add no name.
      writePresetCell(&settings, &w, &taken);
    }
  }
  return closeHtmlPage(&w);
}

void exportPresetsPage(void* window) {
  (void)window;
  PluginParameters* p = gModule.parameters;
  if (!p || gPresetsPageBusy) return;
  gPresetsPageBusy = true;
  char* folder = p->folderPaths[kSourceFolder];
  FileSpec page;
  char name[kFileSpecPathCapacity];
  std::snprintf(name, sizeof name, "%s presets.html", kProductName);
  // chooseSourceFolder works on the parameters' folder buffer, which then becomes the source
  // folder's path.
  if (chooseSourceFolder(folder, kPresetFilesDialog) && askPageFile(name, &page)) {
    FileSpec source{};
    if (setFileSpecPath(&source, folder, kFileSpecPathCapacity) == kFileOk &&
        writePresetsPage(&page, &source) == kFileOk) {
      // The browser opens only when the page was written in full.
      shellOpenFile(&page);
    }
    setBusyCursor(false);
  }
  gPresetsPageBusy = false;
}

FileStatus renderDotImage(int32_t index, FileStream* file, int32_t side, int32_t size[2]) {
  PluginData* data = gModule.data;
  PluginParameters* p = gModule.parameters;
  size[0] = size[1] = 0;
  if (!data || !p || !data->workRecord) {
    closeFileStream(file);
    return kPsdNoExportImage;
  }
  RenderState state;
  saveRenderState(&state, data);
  p->renderTarget = kTargetExport;
  // The caller's export format is kept here and restored at the end, whatever the outcome.
  const int32_t kind = p->exportFormat;
  p->exportFormat = kExportKindFilterSize;
  PsdExportInfo info;
  fillPsdExportInfo(data, &info);
  int32_t width = info.width, height = info.height;
  // The export size is fitted to the requested long side before the bounds check against the JPEG
  // limit.
  fitSizeToSide(&width, &height, side);
  size[0] = width;
  size[1] = height;

  FileStatus status = kPsdNoExportImage;
  PyramidImage* image = &data->workRecord->exportImage;
  if (width >= 1 && height >= 1 && width <= kJpegMaxSide && height <= kJpegMaxSide &&
      createImage(image, width, height, data->engineImages[0].format, kEdgeClamp)) {
    // The live settings stay whole in memory too, so a dot 25 that could not be written never
    // brings back another dot's settings.
    PluginParameters* live = new PluginParameters(*p);
    // The current settings are saved into the scratch dot, so that what readMemoryDot changes can
    // be read back afterwards.
    const FileStatus kept = writeMemoryDot(kScratchDot);
    if (readMemoryDot(index) == kFileOk) {
      // These are set again because reading the dot replaced the parameters.
      p->renderTarget = kTargetExport;
      p->exportFormat = kExportKindFilterSize;
      if (renderFullImage(data, image)) {
        status = writeExportJpeg(image, file, true);
      } else {
        closeFileStream(file);  // nothing written: any earlier picture stays
        status = kPsdNoExportImage;
      }
    } else {
      closeFileStream(file);
      status = kFileReadFailed;
    }
    // The scratch dot is read back only if saving it succeeded; the heap copy then restores every
    // parameter either way.
    if (kept == kFileOk) readMemoryDot(kScratchDot);
    *p = *live;
    delete live;
  } else {
    closeFileStream(file);
  }
  freePyramidImage(image);
  p->exportFormat = kind;
  restoreRenderState(state, data);
  return status;
}

FileStatus writeMemoryDotsPage(const FileSpec* page, const int32_t* filled) {
  HtmlPageWriter w{};
  const FileStatus status = openHtmlPage(page, nullptr, &w, kHtmlMemoryDotsPage, 4);
  if (status != kFileOk) return status;
  for (int32_t i = 0; i < kMemoryDotCount; ++i) {
    // Dots are numbered 0 to 24 in the flags array and from kFirstMemoryDotId in the dialog.
    const bool isFilled = filled ? filled[i] != 0 : memoryDotState(kFirstMemoryDotId + i) != 0;
    if (!isFilled) continue;
    setBusyCursor(true);
    char name[16];
    std::snprintf(name, sizeof name, "dot %d", i + 1);
    // Preset to the full side, so that a cell whose picture was not made still has a size.
    int32_t size[2] = {kDotPictureSide, kDotPictureSide};
    FileSpec spec;
    FileStream file;
    // Only a picture that could not be rendered stops the page; a failure to get the path, open
    // the file or read the dot still writes the cell.
    if (htmlPicturePath(&w, name, &spec) && openFileSpec(&spec, &file, kFileForWriting, 0) == kFileOk &&
        renderDotImage(i, &file, kDotPictureSide, size) == kPsdNoExportImage) {
      // The picture could not be made: the page stops unwritten, any earlier one stays.
      closeFileStream(&w.file);
      setBusyCursor(false);
      return kFileWriteFailed;
    }
    beginHtmlRowIfNeeded(&w);
    writeImageCell(name, name, &w, size[0], size[1]);
    advanceHtmlColumn(&w);
  }
  const FileStatus closed = closeHtmlPage(&w);
  setBusyCursor(false);
  return closed;
}

FileStatus exportMemoryDotsPageNamed(const char* defaultName, void* window) {
  (void)window;
  FileSpec page;
  if (!askPageFile(defaultName, &page)) return kFileCancelled;
  // filled defaults to null, so the dialog's dot states decide which dots are shown.
  const FileStatus status = writeMemoryDotsPage(&page);
  if (status == kFileOk) shellOpenFile(&page);
  return status;
}

FileStatus exportMemoryDotsPage(void* window) {
  char name[kFileSpecPathCapacity];
  std::snprintf(name, sizeof name, "%s memory dots.html", kProductName);
  return exportMemoryDotsPageNamed(name, window);
}

void shellOpenFile(const FileSpec* spec) {
  // A null spec or an empty path opens nothing.
  if (spec && spec->path[0]) shellOpen(spec->path);
}

void openHomePage() { shellOpen(kMakerHomePage); }
