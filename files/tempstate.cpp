// Files of the temporary folder: last-used settings, memory dots and their map, undo files, and
// the refresh of a folder of preset files.
#include "files/tempstate.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialog/dialogs.h"
#include "dialog/filefilters.h"
#include "files/filestream.h"
#include "files/settingsfile.h"
#include "files/thumbnail.h"
#include "filterconfig.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/session.h"
#include "host/strings.h"
#include "platform/files.h"

namespace {

int32_t gDotOccupancy[kMemoryDotCount];
// The flags as the map held them when this run read it (or last wrote it): a flag that still
// equals its value here was not changed by this run.
int32_t gDotOccupancyAsRead[kMemoryDotCount];

// The map's lock file: its name with this appended. A holder lets go within milliseconds.
constexpr const char* kMapLockSuffix = " lock";
constexpr uint32_t kMapLockWaitMilliseconds = 2000;

FileStatus tempName(FileSpec* out, const char* format, int32_t n, const char* extension) {
  char name[kFileSpecPathCapacity];
  const int length = std::snprintf(name, sizeof name, format, kProductName, static_cast<int>(n), extension);
  if (length < 0 || length >= static_cast<int>(sizeof name)) {
    out->path[0] = 0;
    return kFileCannotOpen;
  }
  return tempFolderSpec(out, name);
}

bool containsRefreshMark(const char* name) {
  return strFind("q9q", name, 1) >= 0 || strFind("q5q", name, 1) >= 0;
}

// Replaces a file of the temporary state with the given bytes, as the settings writer would
// have written them.
FileStatus writeWholeFile(const FileSpec* spec, const uint8_t* bytes, int32_t count) {
  FileStream file;
  const FileStatus opened = openFileSpec(spec, &file, kFileForWriting, kTemporaryStateFile);
  if (opened != kFileOk) return opened;
  int32_t done = count;
  const FileStatus written = writeFileBytes(&file, bytes, &done);
  setFileEnd(&file);
  const FileStatus closed = closeFileStream(&file);
  if (file.writeFailed || written != kFileOk || done != count) return kFileWriteFailed;
  return closed;
}

void collectPresetName(const FolderEntry& entry, void* context) {
  if (entry.isFolder || entry.readOnly || !containsRefreshMark(entry.name)) return;
  static_cast<std::vector<std::string>*>(context)->push_back(entry.name);
}

// Larger than any settings file (both pictures at their largest and every field); a bigger file
// cannot be one, and is not read into memory.
constexpr int64_t kLargestSettingsFile = 1 << 20;

// Reads a preset file in read mode 0 when it is one of this filter's own: its reader takes it
// whole, every word it expects is there and nothing follows. Presets of the other filters carry
// the same name marks and version words that overlap this filter's, so the version alone cannot
// tell. The reader works on a copy followed by a few zero bytes: a reader that wants more than
// the file holds runs into them and ends past the file's size.
bool readWholeOwnPreset(const FileSpec* spec) {
  FileStream file;
  if (openFileSpec(spec, &file, kFileForReading, 0) != kFileOk) return false;
  const int64_t size = file.size;
  MemoryFile copy;
  bool read = size >= 4 && size <= kLargestSettingsFile;
  if (read) {
    copy.bytes.assign(static_cast<size_t>(size) + 4, 0);
    int32_t count = static_cast<int32_t>(size);
    read = readFileBytes(&file, copy.bytes.data(), &count) == kFileOk && count == size;
  }
  closeFileStream(&file);
  if (!read) return false;
  FileStream stream;
  openMemoryFile(&stream, &copy, kFileForReading);
  PluginData* data = gModule.data;
  if (data) data->pictureRead = 0;
  const FileStatus status = readSettingsFile(data, &stream, kReadEverything);  // closes the stream
  return status == kFileOk && stream.position == size;
}

// Re-saves one of this filter's presets, under the name the Load command lists it by, with the
// document's picture and the values the file held. Any other file is left alone.
void refreshPresetFile(const std::string& folder, const std::string& name, void* window) {
  FileSpec spec;
  if (!fileFilterMatches(fileDialogFilter(kPresetFilesDialog, false), name.c_str()) ||
      joinPath(&spec, folder.c_str(), name.c_str()) != kFileOk)
    return;
  PluginData* data = gModule.data;
  resetThumbnailImage();
  setDefaultParameters(data);
  if (!readWholeOwnPreset(&spec)) return;
  setPresetName(name.c_str());
  // The open dialog shows the preset through its controls and reads them back, and a slider
  // holds whole numbers only: the file keeps the values it held.
  PluginParameters read{};
  saveParameterSnapshot(&read, data);
  showPresetInDialog(data, window);
  restoreParameterSnapshot(&read, data);
  makeThumbnailFromSource();
  saveSettingsFile(&spec, true);
}

}  // namespace

int32_t* memoryDotOccupancy() { return gDotOccupancy; }

FileStatus cachedSettingsSpec(FileSpec* out) { return tempName(out, "%s cached settings D", 0, ""); }

FileStatus memoryDotFileName(FileSpec* out, int32_t n) {
  return tempName(out, "%s A memory dot %d%s", n, kSettingsExtension);
}

FileStatus memdotMapSpec(FileSpec* out) {
  char name[kFileSpecPathCapacity];
  strCopyBounded(name, sizeof name, kProductName);
  if (!strAppendBounded(name, sizeof name, kMemdotMapSuffix)) return kFileCannotOpen;
  return tempFolderSpec(out, name);
}

FileStatus undoFileSpec(FileSpec* out, int32_t slot) { return tempName(out, "%s undo %d", slot, ""); }

void readCachedSettings(PluginData*) {
  FileSpec spec;
  if (cachedSettingsSpec(&spec) == kFileOk)
    openSettingsFile(&spec, kReadEverything, nullptr, kTemporaryStateFile);
}

void writeCachedSettings(PluginData*) {
  FileSpec spec;
  if (cachedSettingsSpec(&spec) == kFileOk) saveSettingsFile(&spec, false, kTemporaryStateFile);
}

FileStatus readMemoryDot(int32_t n) {
  FileSpec spec;
  const FileStatus named = memoryDotFileName(&spec, n);
  if (named != kFileOk) return named;
  openSettingsFile(&spec, kReadEverything, nullptr, kTemporaryStateFile);
  return kFileOk;
}

FileStatus writeMemoryDot(int32_t n) {
  FileSpec spec;
  const FileStatus named = memoryDotFileName(&spec, n);
  if (named != kFileOk) return named;
  return saveSettingsFile(&spec, true, kTemporaryStateFile);
}

void encodeMemdotMap(const int32_t flags[kMemoryDotCount], uint8_t out[kMemdotMapBytes]) {
  auto put = [&](int32_t at, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    out[at] = static_cast<uint8_t>(u >> 24);
    out[at + 1] = static_cast<uint8_t>(u >> 16);
    out[at + 2] = static_cast<uint8_t>(u >> 8);
    out[at + 3] = static_cast<uint8_t>(u);
  };
  put(0, kSettingsVersion);
  for (int32_t i = 0; i < kMemoryDotCount; ++i) put(4 + 4 * i, flags[i]);
}

FileStatus readMemdotMapFile(const FileSpec* spec, int32_t flags[kMemoryDotCount]) {
  FileStream file;
  const FileStatus opened = openFileSpec(spec, &file, kFileForReading, kTemporaryStateFile);
  if (opened != kFileOk) return opened;
  int32_t version = 0;
  FileStatus status = readInt32BE(&file, &version);
  for (int32_t i = 0; i < kMemoryDotCount && status == kFileOk; ++i) {
    const int64_t before = file.position;
    int32_t flag = 0;
    status = readInt32BE(&file, &flag);
    if (status != kFileOk || file.position != before + 4) break;
    flags[i] = flag;
  }
  closeFileStream(&file);
  return status;
}

FileStatus writeMemdotMapFile(const FileSpec* spec, const int32_t flags[kMemoryDotCount]) {
  FileStream file;
  const FileStatus opened = openFileSpec(spec, &file, kFileForWriting, kTemporaryStateFile);
  if (opened != kFileOk) return opened;
  uint8_t bytes[kMemdotMapBytes];
  encodeMemdotMap(flags, bytes);
  int32_t count = kMemdotMapBytes;
  writeFileBytes(&file, bytes, &count);
  setFileEnd(&file);
  return closeFileStream(&file);
}

void readMemdotMap(PluginData*) {
  FileSpec spec;
  if (memdotMapSpec(&spec) == kFileOk) readMemdotMapFile(&spec, gDotOccupancy);
  std::memcpy(gDotOccupancyAsRead, gDotOccupancy, sizeof gDotOccupancy);
}

FileStatus writeMemdotMapChanges(const FileSpec* spec, int32_t flags[kMemoryDotCount],
                                 int32_t asRead[kMemoryDotCount]) {
  // Runs that end together take turns. Without the lock (a name that does not fit, a folder
  // that keeps none, a holder that does not let go in time) the map is merged all the same.
  char lockPath[kFileSpecPathCapacity];
  strCopyBounded(lockPath, sizeof lockPath, spec->path);
  const FileHandle lock = strAppendBounded(lockPath, sizeof lockPath, kMapLockSuffix)
                              ? acquireLockFile(lockPath, kMapLockWaitMilliseconds)
                              : kNoFileHandle;
  int32_t merged[kMemoryDotCount];
  std::memcpy(merged, flags, sizeof merged);
  readMemdotMapFile(spec, merged);
  for (int32_t i = 0; i < kMemoryDotCount; ++i)
    if (flags[i] != asRead[i]) merged[i] = flags[i];
  const FileStatus status = writeMemdotMapFile(spec, merged);
  releaseLockFile(lock, lockPath);
  if (status != kFileOk) return status;
  std::memcpy(flags, merged, sizeof merged);
  std::memcpy(asRead, merged, sizeof merged);
  return kFileOk;
}

// Another run of the same filter (a second host, or a second window of one) may have stored or
// freed dots since this run read the map.
void writeMemdotMap(PluginData*) {
  FileSpec spec;
  if (memdotMapSpec(&spec) == kFileOk)
    writeMemdotMapChanges(&spec, gDotOccupancy, gDotOccupancyAsRead);
}

void clearUndoSlots(PluginData* data) {
  if (!data) return;
  data->undoSlotIndex = 0;
  if (!data->workRecord) return;
  for (UndoSlot& slot : data->workRecord->undoSlots) {
    slot.used = 0;
    slot.hasUndoFile = 0;
  }
}

void clearTemporaryState(PluginData* data) {
  clearUndoSlots(data);
  std::memset(gDotOccupancy, 0, sizeof gDotOccupancy);
  std::memset(gDotOccupancyAsRead, 0, sizeof gDotOccupancyAsRead);
}

void pushUndo(PluginData* data, int withFile) {
  if (!data || !data->workRecord) return;
  data->undoSlotIndex ^= 1;
  UndoSlot& slot = data->workRecord->undoSlots[data->undoSlotIndex];
  saveParameterSnapshot(&slot.snapshot, data);
  slot.hasUndoFile = 0;
  slot.undoFileBytes = 0;
  if (withFile) {
    // The undo file's content stays with the slot too: another run of the filter writes files of
    // the same names, and Undo must bring back this run's own state.
    MemoryFile memory;
    FileStream stream;
    openMemoryFile(&stream, &memory, kFileForWriting);
    writeSettings(data, &stream, 1, nullptr, 0);
    setFileEnd(&stream);
    const bool kept = closeFileStream(&stream) == kFileOk && !memory.bytes.empty() &&
                      memory.bytes.size() <= sizeof slot.undoFile;
    FileSpec spec;
    if (kept && undoFileSpec(&spec, data->undoSlotIndex) == kFileOk &&
        writeWholeFile(&spec, memory.bytes.data(), static_cast<int32_t>(memory.bytes.size())) == kFileOk) {
      std::memcpy(slot.undoFile, memory.bytes.data(), memory.bytes.size());
      slot.undoFileBytes = static_cast<int32_t>(memory.bytes.size());
      slot.hasUndoFile = 1;
    }
  }
  slot.used = 1;
}

void popUndo(PluginData* data) {
  if (!data || !data->workRecord) return;
  const int32_t other = data->undoSlotIndex ^ 1;
  UndoSlot& slot = data->workRecord->undoSlots[other];
  if (!slot.used) return;
  restoreParameterSnapshot(&slot.snapshot, data);
  // The undo file is read as this run wrote it, from the copy kept with the slot.
  if (slot.hasUndoFile && slot.undoFileBytes > 0 &&
      slot.undoFileBytes <= static_cast<int32_t>(sizeof slot.undoFile)) {
    MemoryFile memory;
    memory.bytes.assign(slot.undoFile, slot.undoFile + slot.undoFileBytes);
    FileStream stream;
    openMemoryFile(&stream, &memory, kFileForReading);
    data->pictureRead = 0;
    readSettingsFile(data, &stream, kReadEverything);  // closes the stream
  }
  data->undoSlotIndex = other;
}

int32_t refreshPresetFolderAt(const char* folder, void* window) {
  PluginParameters* p = gModule.parameters;
  if (!p || !folder) return -1;
  // The live settings go to dot 25 for the picture, and stay whole in memory as well: a dot 25
  // that could not be written must never bring back an older dot's settings.
  PluginParameters* live = new PluginParameters(*p);
  const FileStatus kept = writeMemoryDot(kScratchDot);
  std::vector<std::string> names;
  if (!listFolder(folder, collectPresetName, &names)) {
    delete live;
    setBusyCursor(false);
    return -1;
  }
  for (const std::string& name : names) {
    setBusyCursor(true);
    refreshPresetFile(folder, name, window);
  }
  if (kept == kFileOk) readMemoryDot(kScratchDot);
  *p = *live;
  delete live;
  setBusyCursor(false);
  return static_cast<int32_t>(names.size());
}

int32_t refreshPresetFolder(void* window) {
  PluginParameters* p = gModule.parameters;
  if (!p || p->refreshFlag) return -1;
  p->refreshFlag = 1;
  char* folder = p->folderPaths[2];
  const int32_t refreshed =
      chooseSourceFolder(folder, kPresetFilesDialog) ? refreshPresetFolderAt(folder, window) : -1;
  p->refreshFlag = 0;
  return refreshed;
}
