// POSIX stand-in of the file calls, used by the native builds and tests.
#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {
int descriptorOf(FileHandle file) { return static_cast<int>(file); }
}  // namespace

FileHandle openFileHandle(const char* path, FileOpenMode mode) {
  if (!path || !*path) return kNoFileHandle;
  int fd;
  if (mode == kCreateEmptyForWriting) {
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } else {
    fd = open(path, O_RDONLY | O_CLOEXEC);
    // Windows refuses to open a folder as a file; so does the stand-in.
    struct stat info;
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
      close(fd);
      fd = -1;
    }
  }
  return fd < 0 ? kNoFileHandle : static_cast<FileHandle>(fd);
}

FileHandle createNewFileHandle(const char* path, bool* nameTaken) {
  if (nameTaken) *nameTaken = false;
  if (!path || !*path) return kNoFileHandle;
  // O_EXCL fails on any existing name, a symbolic link included (dangling or not).
  int fd;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (nameTaken) *nameTaken = errno == EEXIST;
    return kNoFileHandle;
  }
  return static_cast<FileHandle>(fd);
}

uint32_t uniqueNameNumber() {
  static std::atomic<uint32_t> calls{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(now.tv_nsec) ^
               static_cast<uint64_t>(now.tv_sec) << 20 ^
               static_cast<uint64_t>(calls.fetch_add(1)) * 0x9E3779B97F4A7C15ull;
  // splitmix64's finaliser spreads every input bit over the result.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>(x ^ (x >> 31));
}

bool readFileHandle(FileHandle file, void* data, uint32_t count, uint32_t* done) {
  *done = 0;
  if (file == kNoFileHandle) return false;
  ssize_t n;
  do {
    n = read(descriptorOf(file), data, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  *done = static_cast<uint32_t>(n);
  return true;
}

bool writeFileHandle(FileHandle file, const void* data, uint32_t count, uint32_t* done) {
  *done = 0;
  if (file == kNoFileHandle) return false;
  const char* bytes = static_cast<const char*>(data);
  // One call as far as the caller is concerned: a short write is continued, an error ends it.
  while (*done < count) {
    ssize_t n = write(descriptorOf(file), bytes + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    *done += static_cast<uint32_t>(n);
  }
  return true;
}

bool seekFileHandle(FileHandle file, int64_t offset, int origin, int64_t* position) {
  if (file == kNoFileHandle) return false;
  int whence = origin == 2 ? SEEK_END : origin == 1 ? SEEK_CUR : SEEK_SET;
  off_t result = lseek(descriptorOf(file), static_cast<off_t>(offset), whence);
  if (result < 0) return false;
  if (position) *position = static_cast<int64_t>(result);
  return true;
}

bool setFileHandleEnd(FileHandle file) {
  off_t here = lseek(descriptorOf(file), 0, SEEK_CUR);
  return here >= 0 && ftruncate(descriptorOf(file), here) == 0;
}

bool closeFileHandle(FileHandle file) {
  if (file == kNoFileHandle) return false;
  // close reports delayed write errors; it is not retried after EINTR (the descriptor is gone).
  return close(descriptorOf(file)) == 0;
}

bool replaceFileByRename(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool deleteFileAtPath(const char* path) { return unlink(path) == 0; }

bool createFolderAtPath(const char* path) { return mkdir(path, 0777) == 0; }

bool removeFolderAtPath(const char* path) { return rmdir(path) == 0; }

bool moveFileAtPath(const char* from, const char* to) {
  // link fails when the name exists, so an existing file is never replaced.
  if (link(from, to) != 0) return false;
  return unlink(from) == 0;
}

bool listFolder(const char* folder, FolderEntryVisitor visitor, void* context) {
  DIR* dir = opendir(folder);
  if (!dir) return false;
  std::string path;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    path.assign(folder);
    path += e->d_name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    const FolderEntry entry{e->d_name, S_ISDIR(st.st_mode), (st.st_mode & 0222) == 0};
    visitor(entry, context);
  }
  closedir(dir);
  return true;
}
