// State kept in the user's temporary folder: the last-used settings, the 25 memory dots and
// their map, the two undo files, and the refresh of a folder of preset files. Every file name
// begins with the product name, so no filter reads another's files.
#pragma once
#include <cstdint>

#include "files/filespec.h"
#include "host/blocks.h"
// readCachedSettings, writeCachedSettings, readMemdotMap, writeMemdotMap and pushUndo, which the
// run calls, are declared with the run.
#include "host/session.h"

constexpr int32_t kMemoryDotCount = 25;
constexpr int32_t kScratchDot = 25;  // holds the live settings while a folder is refreshed
constexpr int32_t kMemdotMapBytes = 4 + 4 * kMemoryDotCount;

// The persistent flags of the 25 dots (0 empty, otherwise the dot holds settings), kept while
// the module is loaded and read from and written to the map.
int32_t* memoryDotOccupancy();

// The names in the temporary folder; kFileCannotOpen (empty path) when one does not fit.
FileStatus cachedSettingsSpec(FileSpec* out);
FileStatus memoryDotFileName(FileSpec* out, int32_t n);
FileStatus memdotMapSpec(FileSpec* out);
FileStatus undoFileSpec(FileSpec* out, int32_t slot);

FileStatus readMemoryDot(int32_t n);
FileStatus writeMemoryDot(int32_t n);

// The map as stored: the format version, then the 25 flags, big-endian.
void encodeMemdotMap(const int32_t flags[kMemoryDotCount], uint8_t out[kMemdotMapBytes]);
// Reads the flags of a map file; the flags keep their values when it cannot be opened, and a
// file shorter than a map leaves the flags it does not reach.
FileStatus readMemdotMapFile(const FileSpec* spec, int32_t flags[kMemoryDotCount]);
FileStatus writeMemdotMapFile(const FileSpec* spec, const int32_t flags[kMemoryDotCount]);
// The map written at the end of a run: read again, under a lock file beside it that runs ending
// together take in turn, and only the flags this run changed (flags against asRead, the flags as
// it read them) replace what it holds now. flags and asRead then both take the map's flags.
FileStatus writeMemdotMapChanges(const FileSpec* spec, int32_t flags[kMemoryDotCount],
                                 int32_t asRead[kMemoryDotCount]);

// The start of a run: both undo slots and the current slot index cleared, the dot flags zeroed
// (the map is read after).
void clearUndoSlots(PluginData* data);
void clearTemporaryState(PluginData* data);
// Swaps the live settings with the other undo state; nothing when it holds none.
void popUndo(PluginData* data);

// Re-saves, with a fresh picture, every preset file of a chosen folder whose name contains
// "q9q" or "q5q" and that is this filter's own: a name its Load command lists, and a file its
// reader takes whole. Each keeps its name and the values it held, whatever the open dialog's
// controls could show of them. Files of other filters, read-only files and anything else are
// left as they are. Returns what refreshPresetFolderAt returns, or -1 when no folder was chosen
// or a refresh is already running.
int32_t refreshPresetFolder(void* window);
// The same over a given folder (the part after the folder was chosen). Returns the number of
// names that were candidates, or -1 when the folder cannot be listed.
int32_t refreshPresetFolderAt(const char* folder, void* window);
