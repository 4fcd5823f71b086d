// Windows file calls of the file layer (kernel32 only).
#include "platform/files.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace {
HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
}  // namespace

FileHandle openFileHandle(const char* path, FileOpenMode mode) {
  if (!path || !*path) return kNoFileHandle;
  bool writing = mode == kCreateEmptyForWriting;
  HANDLE handle = CreateFileA(path, writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                              nullptr, writing ? CREATE_ALWAYS : OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kNoFileHandle;
  return reinterpret_cast<FileHandle>(handle);
}

FileHandle createNewFileHandle(const char* path, bool* nameTaken) {
  if (nameTaken) *nameTaken = false;
  if (!path || !*path) return kNoFileHandle;
  // CREATE_NEW fails on any existing name, a link included, and never opens what is there.
  HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder of that name, or a file still being deleted, reports access denied.
    if (nameTaken)
      *nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                   error == ERROR_ACCESS_DENIED;
    return kNoFileHandle;
  }
  return reinterpret_cast<FileHandle>(handle);
}

uint32_t uniqueNameNumber() {
  static std::atomic<uint32_t> calls{0};
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  uint64_t x = static_cast<uint64_t>(GetCurrentProcessId()) << 32 ^
               static_cast<uint64_t>(counter.QuadPart) ^
               static_cast<uint64_t>(calls.fetch_add(1)) * 0x9E3779B97F4A7C15ull;
  // splitmix64's finaliser spreads every input bit over the result.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>(x ^ (x >> 31));
}

bool readFileHandle(FileHandle file, void* data, uint32_t count, uint32_t* done) {
  DWORD moved = 0;
  BOOL ok = file != kNoFileHandle && ReadFile(handleOf(file), data, count, &moved, nullptr);
  *done = ok ? moved : 0;
  return ok != FALSE;
}

bool writeFileHandle(FileHandle file, const void* data, uint32_t count, uint32_t* done) {
  DWORD moved = 0;
  BOOL ok = file != kNoFileHandle && WriteFile(handleOf(file), data, count, &moved, nullptr);
  *done = ok ? moved : 0;
  return ok != FALSE && moved == count;
}

bool seekFileHandle(FileHandle file, int64_t offset, int origin, int64_t* position) {
  if (file == kNoFileHandle) return false;
  DWORD method = origin == 2 ? FILE_END : origin == 1 ? FILE_CURRENT : FILE_BEGIN;
  LONG high = static_cast<LONG>(offset >> 32);
  // The low half may legitimately equal INVALID_SET_FILE_POINTER; only the error code tells.
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(handleOf(file), static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  if (position) *position = (static_cast<int64_t>(high) << 32) | low;
  return true;
}

bool setFileHandleEnd(FileHandle file) {
  return file != kNoFileHandle && SetEndOfFile(handleOf(file)) != FALSE;
}

bool closeFileHandle(FileHandle file) {
  return file != kNoFileHandle && CloseHandle(handleOf(file)) != FALSE;
}

bool replaceFileByRename(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool deleteFileAtPath(const char* path) { return DeleteFileA(path) != FALSE; }

bool createFolderAtPath(const char* path) { return CreateDirectoryA(path, nullptr) != FALSE; }

bool removeFolderAtPath(const char* path) { return RemoveDirectoryA(path) != FALSE; }

bool moveFileAtPath(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

bool listFolder(const char* folder, FolderEntryVisitor visitor, void* context) {
  char pattern[MAX_PATH];
  const size_t length = std::strlen(folder);
  if (length + 4 > sizeof pattern) return false;
  std::memcpy(pattern, folder, length);
  std::memcpy(pattern + length, "*.*", 4);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
    const FolderEntry entry{found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                            (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0};
    visitor(entry, context);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}
