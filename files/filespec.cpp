// Path and file-name helpers over FileSpec.
#include "files/filespec.h"

#include <cstring>

#include "platform/files.h"
#include "platform/platform.h"

// Kept outside the unnamed namespace because the header declares it for other files.
bool isSeparator(char c) { return c == '\\' || c == '/'; }

namespace {

// Length of a path field that may lack its terminator.
size_t pathLength(const char* path) { return strnlen(path, kFileSpecPathCapacity - 1); }

// Index of the last separator within the first length characters, or -1.
long lastSeparator(const char* text, size_t length) {
  // Scans backward from length. Example: "a/b\c" with length 5 gives 3.
  for (size_t i = length; i > 0; --i) {
    if (isSeparator(text[i - 1])) return static_cast<long>(i - 1);
  }
  return -1;
}

// Index of the last '.' after the last separator, or -1.
long lastDot(const char* text, size_t length) {
  // Stops at the first separator it meets going backward. Example: "dir.x/name" gives -1, and
  // "a.b.c" gives 3.
  for (size_t i = length; i > 0; --i) {
    if (isSeparator(text[i - 1])) return -1;
    if (text[i - 1] == '.') return static_cast<long>(i - 1);
  }
  return -1;
}

char separatorFor(const char* folder, size_t length) {
  long last = lastSeparator(folder, length);
  // The folder's own style is kept: "C:/x" is extended with '/' even on Windows.
  return last >= 0 ? folder[last] : kPathSeparator;
}

// Builds folder [+ separator] + name [+ trailing separator] into out; false when the result and
// its terminator exceed capacity.
bool buildPath(char* out, size_t capacity, const char* folder, const char* name,
               bool trailingSeparator) {
  size_t folderLength = std::strlen(folder);
  size_t nameLength = std::strlen(name);
  char separator = separatorFor(folder, folderLength);
  // An empty folder gets no separator, so "" joined with "a" gives "a".
  bool needsSeparator = folderLength > 0 && !isSeparator(folder[folderLength - 1]);
  size_t total = folderLength + (needsSeparator ? 1 : 0) + nameLength +
                 (trailingSeparator ? 1 : 0);
  // Example: capacity 10, folder "abc" and name "defgh" give 3 + 1 + 5 = 9 characters, and with
  // the terminator that is 10, which fits.
  if (total + 1 > capacity) return false;
  char* end = out;
  std::memcpy(end, folder, folderLength);
  end += folderLength;
  if (needsSeparator) *end++ = separator;
  std::memcpy(end, name, nameLength);
  end += nameLength;
  if (trailingSeparator) *end++ = separator;
  *end = 0;
  return true;
}

}  // namespace

FileStatus tempFolderSpec(FileSpec* out, const char* name) {
  if (!out) return kFileMissingSpec;
  char folder[kFileSpecPathCapacity];
  if (!userStateFolderPath(folder, sizeof folder)) {
#ifdef _WIN32
    std::strcpy(folder, "C:\\Windows\\Temp\\");
#else
    // Kept nowhere rather than where other users could read or plant it.
    out->path[0] = 0;
    return kFileCannotOpen;
#endif
  }
  size_t folderLength = std::strlen(folder);
  size_t nameLength = name ? std::strlen(name) : 0;
  // The folder is used as it is, with no separator added before name.
  if (folderLength + nameLength + 1 > sizeof out->path) {
    out->path[0] = 0;
    return kFileCannotOpen;
  }
  std::memcpy(out->path, folder, folderLength);
  if (nameLength) std::memcpy(out->path + folderLength, name, nameLength);
  out->path[folderLength + nameLength] = 0;
  return kFileOk;
}

FileStatus joinPath(FileSpec* out, const char* folder, const char* name, int capacity) {
  if (!out || !folder || !name || capacity <= 0) return kFileCannotOpen;
  size_t limit = static_cast<size_t>(capacity);
  if (limit > sizeof out->path) limit = sizeof out->path;
  char joined[kFileSpecPathCapacity];
  // The path is built in a local buffer first, so a folder that is out->path itself is read whole
  // before anything is overwritten.
  if (!buildPath(joined, limit, folder, name, false)) {
    out->path[0] = 0;
    return kFileCannotOpen;
  }
  std::memcpy(out->path, joined, std::strlen(joined) + 1);
  return kFileOk;
}

FileStatus folderSpecOf(const FileSpec* source, FileSpec* out) {
  if (!source || !out) return kFileMissingFolderArgument;
  size_t length = pathLength(source->path);
  // An empty path gives an empty folder, not "*".
  if (length == 0) {
    out->path[0] = 0;
    return kFileOk;
  }
  long last = lastSeparator(source->path, length);
  if (last < 0) {
    std::strcpy(out->path, "*");
    return kFileOk;
  }
  // memmove, because out may be the same FileSpec as source.
  std::memmove(out->path, source->path, static_cast<size_t>(last) + 1);
  out->path[last + 1] = 0;
  return kFileOk;
}

void fileNameOfSpec(const FileSpec* spec, char* out, size_t capacity) {
  if (!spec || !out || capacity == 0) return;
  size_t length = pathLength(spec->path);
  // With no separator, lastSeparator's -1 makes start 0, so the whole path is the name.
  size_t start = static_cast<size_t>(lastSeparator(spec->path, length) + 1);
  size_t count = length - start;
  // capacity is at least 1 here, so capacity - 1 cannot wrap around.
  if (count > capacity - 1) count = capacity - 1;
  std::memcpy(out, spec->path + start, count);
  out[count] = 0;
}

FileStatus setFileSpecPath(FileSpec* spec, const char* characters, int count) {
  if (!spec) return kFileCannotOpen;
  // strnlen lets characters lack a terminator within count.
  size_t length = characters && count > 0 ? strnlen(characters, static_cast<size_t>(count)) : 0;
  if (length + 1 > sizeof spec->path) {
    spec->path[0] = 0;
    return kFileCannotOpen;
  }
  if (length) std::memcpy(spec->path, characters, length);
  spec->path[length] = 0;
  return kFileOk;
}

FileStatus makeSubfolderSpec(const FileSpec* parent, const char* name, FileSpec* out) {
  if (!parent || !name || !out) return kFileMissingSubfolderArgument;
  char folder[kFileSpecPathCapacity];
  char parentPath[kFileSpecPathCapacity];
  size_t parentLength = pathLength(parent->path);
  // Copied into a terminated local first, because the field may lack a terminator and out may be
  // parent.
  std::memcpy(parentPath, parent->path, parentLength);
  parentPath[parentLength] = 0;
  if (!buildPath(folder, sizeof folder, parentPath, name, true)) {
    out->path[0] = 0;
    return kFileCannotOpen;
  }
  std::memcpy(out->path, folder, std::strlen(folder) + 1);
  // Its result is ignored, so the function reports kFileOk even when the folder could not be
  // created.
  createFolderAtPath(out->path);  // an existing folder is just as good
  return kFileOk;
}

int stripExtension(char* text) {
  if (!text) return -1;
  // Example: "dir/a.tar.gz" is cut to "dir/a.tar" and 9 is returned.
  long dot = lastDot(text, std::strlen(text));
  if (dot < 0) return -1;
  text[dot] = 0;
  return static_cast<int>(dot);
}

void extensionOf(char* out, size_t capacity, const char* text) {
  if (!out || capacity == 0) return;
  out[0] = 0;
  if (!text) return;
  size_t length = std::strlen(text);
  // One character is either a lone dot or has no dot at all, so it gives an empty result.
  if (length < 2) return;
  long dot = lastDot(text, length);
  if (dot < 0) return;
  size_t count = length - static_cast<size_t>(dot);
  // Example: "photo.jpeg" gives ".jpeg"; with capacity 4 it gives ".jp".
  if (count > capacity - 1) count = capacity - 1;
  std::memcpy(out, text + dot, count);
  out[count] = 0;
}

bool appendJpgExtension(char* text, size_t capacity) {
  if (!text) return false;
  size_t length = strnlen(text, capacity);
  // Four characters and a terminator: "photo" with capacity 10 needs 5 + 5 = 10, which fits.
  if (length + 4 + 1 > capacity) return false;
  std::memcpy(text + length, ".jpg", 5);
  return true;
}
