// Windows file calls of the file layer (kernel32 only).
#include "platform/files.h"
#include "platform/reparsepoint.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {
HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// What an open handle holds. A link is held as itself only when opened with
// FILE_FLAG_OPEN_REPARSE_POINT; otherwise the file it leads to is.
enum HeldKind { kHeldPlainFile, kHeldLink, kHeldOther };

HeldKind kindOfOpenFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, info) ||
      (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return kHeldOther;
  if (!(info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return kHeldPlainFile;
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
    return kHeldOther;
  switch (reparsePointKind(tag.ReparseTag)) {
    case kReparseDataFile: return kHeldPlainFile;
    case kReparseLink: return kHeldLink;
    default: return kHeldOther;
  }
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Opens a name to look at it, not at its data: whoever else holds it, in whatever way.
HANDLE openToLookAt(const char* path, DWORD access, DWORD flags) {
  return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, flags, nullptr);
}

// The open file's path as the system resolves it ("\\?\C:\..."); its length, 0 when none fits.
DWORD finalPathOf(HANDLE handle, char* out, DWORD capacity) {
  const DWORD length =
      GetFinalPathNameByHandleA(handle, out, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  return length < capacity ? length : 0;
}

// What the name itself holds, a link not followed.
HeldKind kindOfName(const char* path) {
  HANDLE handle = openToLookAt(path, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
  BY_HANDLE_FILE_INFORMATION info;
  const HeldKind kind = kindOfOpenFile(handle, &info);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return kind;
}

HANDLE openForReading(const char* path, DWORD flags) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}
}  // namespace

FileHandle openFileHandle(const char* path, FileOpenMode mode) {
  if (!path || !*path) return kNoFileHandle;
  if (mode == kCreateEmptyForWriting) {
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? kNoFileHandle : reinterpret_cast<FileHandle>(handle);
  }
  // A link at an own file's name is opened as itself, and then refused below.
  const bool own = mode == kOpenOwnFileForReading;
  HANDLE handle = openForReading(path, own ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  BY_HANDLE_FILE_INFORMATION info;
  HeldKind kind = kindOfOpenFile(handle, &info);
  if (own && kind == kHeldPlainFile && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // The filter that serves a placeholder's or a deduplicated file's data stays out of a handle
    // opened as the reparse point: the data is read through an ordinary open, kept only while
    // the name still holds the same file.
    HANDLE served = openForReading(path, 0);
    BY_HANDLE_FILE_INFORMATION servedInfo;
    if (kindOfOpenFile(served, &servedInfo) != kHeldPlainFile || !sameFile(info, servedInfo))
      kind = kHeldOther;
    CloseHandle(handle);
    handle = served;
  }
  // Only a file on a disk is read: no pipe, device, folder or link.
  if (kind != kHeldPlainFile) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return kNoFileHandle;
  }
  return reinterpret_cast<FileHandle>(handle);
}

namespace {

// What a replacement keeps of the attributes of the file it replaces; it is marked for backup
// as every written file is.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool copyPath(const char* path, size_t length, char* out, size_t capacity) {
  if (length + 1 > capacity) return false;
  std::memcpy(out, path, length);
  out[length] = 0;
  return true;
}

const char* nameInPath(const char* path) {
  const char* name = path + std::strlen(path);
  while (name > path && name[-1] != '\\' && name[-1] != '/') --name;
  return name;
}

// Whether the open file is the one the path names, in that path's folder. A link the system does
// not show as one (a POSIX link under Wine) opens the file it leads to, which lies elsewhere or is
// named otherwise. The folder's own final path is compared, so that short names and links on the
// way to the folder count alike on both sides.
bool holdsOwnName(HANDLE handle, const char* path) {
  char held[1024];
  if (finalPathOf(handle, held, sizeof held) == 0) return false;
  const char* name = nameInPath(path);
  const std::string folderPath = name > path ? std::string(path, name) : std::string(".");
  HANDLE folderHandle = openToLookAt(folderPath.c_str(), 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (folderHandle == INVALID_HANDLE_VALUE) return false;
  char folder[1024];
  const DWORD folderLength = finalPathOf(folderHandle, folder, sizeof folder);
  CloseHandle(folderHandle);
  if (folderLength == 0) return false;
  std::string expected(folder, folderLength);
  if (expected.back() != '\\') expected += '\\';  // a drive's root ends in one already
  expected += name;
  return lstrcmpiA(expected.c_str(), held) == 0;
}

bool removeOpenFile(HANDLE handle) {
  FILE_DISPOSITION_INFO gone{};
  gone.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone) != FALSE;
}

// Renames an open file over the file of the given path; the handle keeps the file held
// throughout, so that no other writer can take it for an abandoned replacement meanwhile.
bool renameOpenFile(HANDLE handle, const char* to) {
  const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  const int characters = MultiByteToWideChar(codePage, 0, to, -1, nullptr, 0);
  if (characters <= 1) return false;
  std::vector<WCHAR> path(static_cast<size_t>(characters));
  MultiByteToWideChar(codePage, 0, to, -1, path.data(), characters);
  const DWORD fullLength = GetFullPathNameW(path.data(), 0, nullptr, nullptr);
  if (fullLength == 0) return false;
  std::vector<WCHAR> full(fullLength);
  if (GetFullPathNameW(path.data(), fullLength, full.data(), nullptr) >= fullLength) return false;
  // The rename takes a name of the object namespace: "\??\C:\..." or "\??\UNC\server\...".
  std::wstring name = L"\\??\\";
  const WCHAR* rest = full.data();
  if (std::wcsncmp(rest, L"\\\\?\\", 4) == 0) {
    rest += 4;
  } else if (std::wcsncmp(rest, L"\\\\", 2) == 0) {
    name += L"UNC\\";
    rest += 2;
  }
  name += rest;
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + sizeof(WCHAR) * name.size());
  FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(sizeof(WCHAR) * name.size());
  std::memcpy(info->FileName, name.c_str(), sizeof(WCHAR) * (name.size() + 1));
  return SetFileInformationByHandle(handle, FileRenameInfo, info,
                                    static_cast<DWORD>(buffer.size())) != FALSE;
}

}  // namespace

bool resolveFileLinks(const char* path, char* out, size_t capacity) {
  if (!path || !out || capacity == 0) return false;
  const size_t length = std::strlen(path);
  const DWORD attributes = GetFileAttributesA(path);
  // A synced folder's placeholder or a deduplicated file is no link: it is the file.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      kindOfName(path) == kHeldPlainFile)
    return copyPath(path, length, out, capacity);
  // Opening follows the links; one that leads nowhere or in a circle does not open.
  HANDLE handle = openToLookAt(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return false;
  char final[1024];
  const DWORD finalLength = finalPathOf(handle, final, sizeof final);
  CloseHandle(handle);
  if (finalLength == 0) return false;
  // "\\?\C:\..." and "\\?\UNC\server\..." back to the paths the file calls take.
  if (std::strncmp(final, "\\\\?\\UNC\\", 8) == 0) {
    final[6] = '\\';
    return copyPath(final + 6, finalLength - 6, out, capacity);
  }
  if (std::strncmp(final, "\\\\?\\", 4) == 0)
    return copyPath(final + 4, finalLength - 4, out, capacity);
  return copyPath(final, finalLength, out, capacity);
}

ReplacedFileState replacedFileState(const char* path) {
  if (!path || !*path) return kNotAPlainFile;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kNoFileThere
                                                                          : kNotAPlainFile;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return kNotAPlainFile;
  // Only a link is no plain file; a synced folder's placeholder or a deduplicated file is one.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && kindOfName(path) != kHeldPlainFile)
    return kNotAPlainFile;
  return attributes & FILE_ATTRIBUTE_READONLY ? kReadOnlyFile : kWritableFile;
}

FileHandle createReplacementFile(const char* path, const char* replacing, bool* nameTaken,
                                 bool ownerOnly) {
  (void)replacing;
  (void)ownerOnly;
  if (nameTaken) *nameTaken = false;
  if (!path || !*path) return kNoFileHandle;
  // CREATE_NEW fails on any existing name, a link included, and never opens what is there. No
  // one else may delete the file or open it for writing while the handle is open.
  HANDLE handle = CreateFileA(path, GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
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

bool removeAbandonedFile(const char* path) {
  if (!path || !*path) return false;
  // Shared with nobody: a writer still holding the file makes the open fail. A link is opened
  // as itself, and a folder does not open at all.
  HANDLE handle = CreateFileA(path, DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool plainFile = kindOfOpenFile(handle, &info) == kHeldPlainFile &&
                         !(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  const bool removed = plainFile && holdsOwnName(handle, path) && removeOpenFile(handle);
  CloseHandle(handle);
  return removed;
}

bool replaceWithNewFile(FileHandle file, const char* from, const char* to, bool flush) {
  (void)from;
  if (file == kNoFileHandle) return false;
  HANDLE handle = handleOf(file);
  // On the disk before the rename: a power cut leaves the old file or the new one whole.
  bool ok = !flush || FlushFileBuffers(handle) != FALSE;
  const ReplacedFileState state = replacedFileState(to);
  if (state == kReadOnlyFile || state == kNotAPlainFile) ok = false;
  const DWORD old = state == kWritableFile ? GetFileAttributesA(to) : INVALID_FILE_ATTRIBUTES;
  if (ok) {
    // No longer hidden, unless the file it replaces was. Zero times are left as they are.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes =
        FILE_ATTRIBUTE_ARCHIVE | (old != INVALID_FILE_ATTRIBUTES ? old & kKeptAttributes : 0);
    SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    ok = renameOpenFile(handle, to);
  }
  if (!ok) removeOpenFile(handle);
  CloseHandle(handle);
  return ok;
}

void discardNewFile(FileHandle file, const char* path) {
  if (file == kNoFileHandle) return;
  // Removed while still held: the name may be another writer's the moment it is let go.
  const bool removed = removeOpenFile(handleOf(file));
  CloseHandle(handleOf(file));
  if (!removed && path && *path) DeleteFileA(path);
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

bool deleteFileAtPath(const char* path) { return DeleteFileA(path) != FALSE; }

bool createFolderAtPath(const char* path) { return CreateDirectoryA(path, nullptr) != FALSE; }

bool removeFolderAtPath(const char* path) { return RemoveDirectoryA(path) != FALSE; }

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
                            (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0,
                            (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0};
    visitor(entry, context);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

FileHandle acquireLockFile(const char* path, uint32_t waitMilliseconds) {
  if (!path || !*path) return kNoFileHandle;
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    // Shared with nobody. A link at the name is opened as itself and never followed.
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
      // Only a plain file of this very name is the lock file; it is marked for deletion now, so
      // that it goes when closed, by the holder or by the end of its process. Anything else is
      // left as it is, unless this open created it (through a link the system does not show as
      // one, a POSIX link under Wine, that led nowhere).
      BY_HANDLE_FILE_INFORMATION info;
      const bool lockFile = kindOfOpenFile(handle, &info) == kHeldPlainFile &&
                            holdsOwnName(handle, path);
      if ((lockFile || created) && removeOpenFile(handle) && lockFile)
        return reinterpret_cast<FileHandle>(handle);
      CloseHandle(handle);
      return kNoFileHandle;
    }
    // Held: its holder shares it with nobody and marks it for deletion as it takes it, after
    // which the system refuses every open with access denied. A folder or a read-only file at
    // the name is refused the same way but for good, with no holder to wait for (a lock file is
    // never either): given up at once.
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return kNoFileHandle;
    if (error == ERROR_ACCESS_DENIED) {
      const DWORD attributes = GetFileAttributesA(path);
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return kNoFileHandle;
    }
    if (GetTickCount64() - start >= waitMilliseconds) return kNoFileHandle;
    Sleep(1);
  }
}

void releaseLockFile(FileHandle lock, const char* path) {
  (void)path;
  if (lock != kNoFileHandle) CloseHandle(handleOf(lock));
}
