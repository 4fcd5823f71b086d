// Operating-system file calls under the file layer: open, read, write, seek, end, close, rename.
#pragma once
#include <cstdint>

// A Windows HANDLE or a POSIX descriptor; kNoFileHandle when nothing is open.
typedef intptr_t FileHandle;
constexpr FileHandle kNoFileHandle = -1;

enum FileOpenMode : int {
  kOpenExistingForReading = 0,  // read access, others may read too; the file must exist
  kCreateEmptyForWriting = 1,   // write access, others may read; created or cut to 0 bytes
};

FileHandle openFileHandle(const char* path, FileOpenMode mode);
// Creates a new file for writing (others may read it) only when nothing of that name exists: an
// existing file is never opened or cut, and a link of that name is never followed. kNoFileHandle
// when it cannot; nameTaken then tells whether the name was in use, so another may be tried.
FileHandle createNewFileHandle(const char* path, bool* nameTaken);
// A number for naming temporary files that differs from call to call and between processes.
uint32_t uniqueNameNumber();
// One read or write call; done receives the bytes moved. False when the call failed.
bool readFileHandle(FileHandle file, void* data, uint32_t count, uint32_t* done);
bool writeFileHandle(FileHandle file, const void* data, uint32_t count, uint32_t* done);
// origin 0: from the start, 1: from the current position, 2: from the end.
bool seekFileHandle(FileHandle file, int64_t offset, int origin, int64_t* position);
// Ends the file at the current position.
bool setFileHandleEnd(FileHandle file);
bool closeFileHandle(FileHandle file);

// Moves a file over another one, replacing it in one step.
bool replaceFileByRename(const char* from, const char* to);
bool deleteFileAtPath(const char* path);
// Creates a folder; false also when it exists already.
bool createFolderAtPath(const char* path);
bool removeFolderAtPath(const char* path);

// Moves a file to a new name; false (nothing moved) when a file of that name exists.
bool moveFileAtPath(const char* from, const char* to);

// One entry of a folder listing.
struct FolderEntry {
  const char* name;  // the name within the folder
  bool isFolder;
  bool readOnly;
};
typedef void (*FolderEntryVisitor)(const FolderEntry& entry, void* context);
// Calls the visitor for every entry of the folder (path ending in a separator) but "." and
// "..", in the order the system lists them; false when the listing cannot start.
bool listFolder(const char* folder, FolderEntryVisitor visitor, void* context);
