// POSIX stand-in of the file calls, used by the native builds and tests.
#include "platform/files.h"

#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {
int descriptorOf(FileHandle file) { return static_cast<int>(file); }

#if defined(QM_TEST_HOOKS)
std::atomic<bool> gLockNameMismatch{false};
std::atomic<void (*)(const char*)> gStateFolderChecked{nullptr};
#else
constexpr bool gLockNameMismatch = false;
#endif

// The folder that holds a name: path up to its last separator, "." when it has none.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

ReplacedFileState replacedStateOf(const char* path, mode_t* mode) {
  struct stat st;
  if (!path || !*path) return kNotAPlainFile;
  if (lstat(path, &st) != 0) return errno == ENOENT ? kNoFileThere : kNotAPlainFile;
  if (!S_ISREG(st.st_mode)) return kNotAPlainFile;
  if (mode) *mode = st.st_mode;
  // Whether this user may write it, not the bits alone: another user's file that only its owner
  // may write is read-only here. A file nobody may write stays read-only even for the superuser,
  // as the read-only attribute is on Windows.
  if ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)
    return kReadOnlyFile;
  // In a sticky folder (as /tmp) only the file's owner, the folder's owner or the superuser may
  // rename over it: such a file is refused now, not after a whole document was written.
  const uid_t user = geteuid();
  struct stat folder;
  if (st.st_uid != user && user != 0 && stat(folderOf(path).c_str(), &folder) == 0 &&
      (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != user)
    return kReadOnlyFile;
  return kWritableFile;
}
}  // namespace

ReplacedFileState replacedFileState(const char* path) { return replacedStateOf(path, nullptr); }

bool userStateFolderPath(char* out, size_t capacity) {
  char temporary[4096];
  if (!temporaryFolderPath(temporary, sizeof temporary)) return false;
  const uid_t user = geteuid();
  const std::string folder = std::string(temporary) + "quillmark-" + std::to_string(user);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // The temporary folder is shared: what another user made or linked at this name, or a folder
  // others may write into, would let them plant the state a run reads or read what it keeps.
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user ||
      (st.st_mode & 022) != 0)
    return false;
  if (folder.size() + 2 > capacity) return false;
#if defined(QM_TEST_HOOKS)
  if (void (*checked)(const char*) = gStateFolderChecked.load()) checked(folder.c_str());
#endif
  std::memcpy(out, folder.c_str(), folder.size());
  out[folder.size()] = '/';
  out[folder.size() + 1] = 0;
  return true;
}

FileHandle openFileHandle(const char* path, FileOpenMode mode) {
  if (!path || !*path) return kNoFileHandle;
  int fd;
  if (mode == kCreateEmptyForWriting) {
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } else {
    // A chosen file is read through its links as the kernel's protected links allow (never
    // through one another user planted in a shared sticky folder), and what they lead to is
    // opened as it stands.
    char resolved[4096];
    if (mode == kOpenExistingForReading) {
      if (!resolveFileLinks(path, resolved, sizeof resolved)) return kNoFileHandle;
      path = resolved;
    }
    // Opened without waiting: a pipe of that name would hold the open until a writer came.
    fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    // Windows refuses to open a folder as a file; the stand-in refuses anything but a plain file.
    struct stat info;
    int flags = 0;
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
                    (flags = fcntl(fd, F_GETFL)) < 0 ||
                    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
      close(fd);
      fd = -1;
    }
  }
  return fd < 0 ? kNoFileHandle : static_cast<FileHandle>(fd);
}

namespace {

constexpr int kMostLinksFollowed = 40;  // the kernel's own limit for one path

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether path still names the file open as fd.
bool namesOpenFile(const char* path, int fd) {
  struct stat named, open;
  return lstat(path, &named) == 0 && fstat(fd, &open) == 0 && sameFile(named, open);
}

bool fitsInto(const char* text, size_t length, char* out, size_t capacity) {
  if (length + 1 > capacity) return false;
  std::memcpy(out, text, length);
  out[length] = 0;
  return true;
}

}  // namespace

bool resolveFileLinks(const char* path, char* out, size_t capacity) {
  if (!path || !out || capacity == 0) return false;
  std::string current = path;
  for (int links = 0; links <= kMostLinksFollowed; ++links) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0) {
      // A name that holds nothing is a new file, unless a link led to it.
      return links == 0 && errno == ENOENT &&
             fitsInto(current.c_str(), current.size(), out, capacity);
    }
    if (!S_ISLNK(st.st_mode)) return fitsInto(current.c_str(), current.size(), out, capacity);
    // The kernel's protected links: in a sticky folder anyone may write, a link is followed only
    // when this user or the folder's owner made it, never one another user planted.
    struct stat folder;
    if (stat(folderOf(current).c_str(), &folder) != 0) return false;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && st.st_uid != geteuid() &&
        st.st_uid != folder.st_uid)
      return false;
    char target[4096];
    const ssize_t length = readlink(current.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return false;
    // A relative link is read from the link's own folder.
    std::string next(target, static_cast<size_t>(length));
    if (next[0] != '/') {
      const size_t slash = current.rfind('/');
      next = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
    }
    if (next.size() + 1 > capacity) return false;
    current = next;
  }
  return false;  // the links loop
}

FileHandle createReplacementFile(const char* path, const char* replacing, bool* nameTaken,
                                 bool ownerOnly) {
  if (nameTaken) *nameTaken = false;
  if (!path || !*path) return kNoFileHandle;
  // A file that stays private until it replaces one: it takes that file's bits then.
  struct stat old;
  const mode_t mode = ownerOnly || (replacing && stat(replacing, &old) == 0) ? 0600 : 0666;
  // O_EXCL fails on any existing name, a symbolic link included (dangling or not).
  int fd;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (nameTaken) *nameTaken = errno == EEXIST;
    return kNoFileHandle;
  }
  // The lock tells other writers that the file is being written. One of them may have taken it
  // for an abandoned file between the create and the lock: it is then theirs to remove, and
  // another name is tried. Where the system has no such locks nobody removes anything.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 ? namesOpenFile(path, fd) : errno != EWOULDBLOCK)
    return static_cast<FileHandle>(fd);
  close(fd);
  if (nameTaken) *nameTaken = true;
  return kNoFileHandle;
}

bool removeAbandonedFile(const char* path) {
  if (!path || !*path) return false;
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // Only a file no writer holds is taken, and only while the name still holds that file.
  bool removed = false;
  struct stat held;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      namesOpenFile(path, fd)) {
    removed = unlink(path) == 0;
  }
  close(fd);
  return removed;
}

bool replaceWithNewFile(FileHandle file, const char* from, const char* to, bool flush) {
  const int fd = descriptorOf(file);
  // On the disk before the rename: a power cut leaves the old file or the new one whole.
  bool ok = fd >= 0 && (!flush || fsync(fd) == 0);
  mode_t old = 0;
  const ReplacedFileState state = ok ? replacedStateOf(to, &old) : kNotAPlainFile;
  // Only a plain file this user may write is replaced, as on Windows only one without the
  // read-only attribute; a link is no such file.
  if (state == kReadOnlyFile || state == kNotAPlainFile) {
    ok = false;
  } else if (state == kWritableFile) {
    // Some file systems keep no permission bits: the replacement goes ahead without them.
    fchmod(fd, old & 0777);
  }
  // Renamed while still held, so that no other writer takes it for an abandoned one.
  if (ok) ok = std::rename(from, to) == 0;
  if (!ok && fd >= 0 && namesOpenFile(from, fd)) unlink(from);
  if (fd >= 0) close(fd);
  return ok;
}

void discardNewFile(FileHandle file, const char* path) {
  // Removed while still held: the name may be another writer's the moment it is let go.
  if (file == kNoFileHandle) return;
  if (path && *path && namesOpenFile(path, descriptorOf(file))) unlink(path);
  close(descriptorOf(file));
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

bool deleteFileAtPath(const char* path) { return unlink(path) == 0; }

bool createFolderAtPath(const char* path) { return mkdir(path, 0777) == 0; }

bool removeFolderAtPath(const char* path) { return rmdir(path) == 0; }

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
    const FolderEntry entry{e->d_name, S_ISDIR(st.st_mode), (st.st_mode & 0222) == 0,
                            e->d_name[0] == '.'};
    visitor(entry, context);
  }
  closedir(dir);
  return true;
}

FileHandle acquireLockFile(const char* path, uint32_t waitMilliseconds) {
  if (!path || !*path) return kNoFileHandle;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int fd;
    do {
      fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kNoFileHandle;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd);
      return kNoFileHandle;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The holder before removes the file as it lets go: a lock on a removed file is no lock.
      if (!gLockNameMismatch && namesOpenFile(path, fd)) return static_cast<FileHandle>(fd);
    } else if (errno != EWOULDBLOCK) {
      close(fd);
      return kNoFileHandle;
    }
    close(fd);
    // Held by another, or let go and removed meanwhile: tried again only within the wait.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t waited =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= static_cast<int64_t>(waitMilliseconds)) return kNoFileHandle;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

void releaseLockFile(FileHandle lock, const char* path) {
  if (lock == kNoFileHandle) return;
  if (path && *path) unlink(path);
  close(descriptorOf(lock));
}

#if defined(QM_TEST_HOOKS)
void setLockFileNameMismatchForTesting(bool mismatch) { gLockNameMismatch = mismatch; }
void setStateFolderCheckedHookForTesting(void (*hook)(const char* folder)) {
  gStateFolderChecked = hook;
}
#endif
