// Files of the temporary folder: last-used settings, memory dots and their map, undo files, and
// the refresh of a folder of preset files.
#include "files/tempstate.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialog/dialogs.h"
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

void collectPresetName(const FolderEntry& entry, void* context) {
  if (entry.isFolder || entry.readOnly || !containsRefreshMark(entry.name)) return;
  static_cast<std::vector<std::string>*>(context)->push_back(entry.name);
}

// Re-saves one preset file with the document's picture; a "q9q" file then takes ".q5q".
void refreshPresetFile(const std::string& folder, const std::string& name, void* window) {
  FileSpec spec;
  if (joinPath(&spec, folder.c_str(), name.c_str()) != kFileOk) return;
  PluginData* data = gModule.data;
  resetThumbnailImage();
  setDefaultParameters(data);
  openSettingsFile(&spec, kReadEverything, nullptr);
  setPresetName(name.c_str());
  showPresetInDialog(data, window);
  makeThumbnailFromSource();
  if (saveSettingsFile(&spec, true) != kFileOk) return;
  if (strFind("q9q", name.c_str(), 1) < 0) return;
  char moved[kFileSpecPathCapacity];
  strCopyBounded(moved, sizeof moved, spec.path);
  if (stripExtension(moved) < 0) return;
  if (!strAppendBounded(moved, sizeof moved, ".q5q")) return;
  moveFileAtPath(spec.path, moved);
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
  if (cachedSettingsSpec(&spec) == kFileOk) openSettingsFile(&spec, kReadEverything, nullptr);
}

void writeCachedSettings(PluginData*) {
  FileSpec spec;
  if (cachedSettingsSpec(&spec) == kFileOk) saveSettingsFile(&spec, false);
}

FileStatus readMemoryDot(int32_t n) {
  FileSpec spec;
  const FileStatus named = memoryDotFileName(&spec, n);
  if (named != kFileOk) return named;
  openSettingsFile(&spec, kReadEverything, nullptr);
  return kFileOk;
}

FileStatus writeMemoryDot(int32_t n) {
  FileSpec spec;
  const FileStatus named = memoryDotFileName(&spec, n);
  if (named != kFileOk) return named;
  return saveSettingsFile(&spec, true);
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
  const FileStatus opened = openFileSpec(spec, &file, kFileForReading, 0);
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
  const FileStatus opened = openFileSpec(spec, &file, kFileForWriting, 0);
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
}

void writeMemdotMap(PluginData*) {
  FileSpec spec;
  if (memdotMapSpec(&spec) == kFileOk) writeMemdotMapFile(&spec, gDotOccupancy);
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
}

void pushUndo(PluginData* data, int withFile) {
  if (!data || !data->workRecord) return;
  data->undoSlotIndex ^= 1;
  UndoSlot& slot = data->workRecord->undoSlots[data->undoSlotIndex];
  saveParameterSnapshot(&slot.snapshot, data);
  slot.hasUndoFile = 0;
  if (withFile) {
    FileSpec spec;
    if (undoFileSpec(&spec, data->undoSlotIndex) == kFileOk && saveSettingsFile(&spec, false) == kFileOk)
      slot.hasUndoFile = 1;
  }
  slot.used = 1;
}

void popUndo(PluginData* data) {
  if (!data || !data->workRecord) return;
  const int32_t other = data->undoSlotIndex ^ 1;
  UndoSlot& slot = data->workRecord->undoSlots[other];
  if (!slot.used) return;
  restoreParameterSnapshot(&slot.snapshot, data);
  if (slot.hasUndoFile) {
    FileSpec spec;
    if (undoFileSpec(&spec, other) == kFileOk) openSettingsFile(&spec, kReadEverything, nullptr);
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

void refreshPresetFolder(void* window) {
  PluginParameters* p = gModule.parameters;
  if (!p || p->refreshFlag) return;
  p->refreshFlag = 1;
  char* folder = p->folderPaths[2];
  if (chooseSourceFolder(folder, 1)) refreshPresetFolderAt(folder, window);
  p->refreshFlag = 0;
}
