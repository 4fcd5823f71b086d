// POSIX stand-in of the file calls, used by the native builds and tests.
#include "platform/files.h"

#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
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

// The user's folder of state (userStateFolderPath), opened once and checked through its
// descriptor. Every file call on a path inside it goes through that descriptor and never by the
// path again: whoever may rename entries of the temporary folder could otherwise swap the
// folder for a link to one of theirs between the check and the use.
struct StateFolder {
  std::string path;  // as userStateFolderPath hands it out, with its trailing separator
  int descriptor;    // -1: the name holds nothing of this user's alone, and no call gets through
  StateFolder(const std::string& path, int descriptor) : path(path), descriptor(descriptor) {}
  ~StateFolder() {
    if (descriptor >= 0) close(descriptor);
  }
};
std::mutex gStateFolderLock;
std::shared_ptr<const StateFolder> gStateFolder;

std::shared_ptr<const StateFolder> currentStateFolder() {
  std::lock_guard<std::mutex> lock(gStateFolderLock);
  return gStateFolder;
}

// A folder of this user's that no one else may write, and that has not been removed.
bool isPrivateFolder(int descriptor) {
  struct stat st;
  return fstat(descriptor, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 022) == 0 && st.st_nlink > 0;
}

// Where the calls on a path go: for a path inside the user's folder of state, that folder's
// descriptor (kept open while the place is) and the rest of the path ("." for the folder
// itself); for any other, the path itself.
struct Place {
  std::shared_ptr<const StateFolder> folder;
  int at = AT_FDCWD;
  const char* name = "";
};

Place placeOf(const char* path) {
  Place place;
  place.name = path ? path : "";
  std::shared_ptr<const StateFolder> folder = currentStateFolder();
  if (!path || !folder) return place;
  const size_t length = folder->path.size() - 1;  // without the separator
  if (std::strncmp(path, folder->path.c_str(), length) != 0 ||
      (path[length] != 0 && path[length] != '/'))
    return place;
  const char* rest = path + length;
  while (*rest == '/') ++rest;
  place.at = folder->descriptor;
  place.name = *rest ? rest : ".";
  place.folder = std::move(folder);
  return place;
}

int statAt(const Place& place, struct stat* st, bool followLinks) {
  return fstatat(place.at, place.name, st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
}

// The folder holding the place's name, followed through links as stat does.
int statFolderOf(const Place& place, struct stat* st) {
  return fstatat(place.at, folderOf(place.name).c_str(), st, 0);
}

int openAt(const Place& place, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = openat(place.at, place.name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ReplacedFileState replacedStateOf(const Place& place, mode_t* mode) {
  struct stat st;
  if (!*place.name) return kNotAPlainFile;
  if (statAt(place, &st, false) != 0) return errno == ENOENT ? kNoFileThere : kNotAPlainFile;
  if (!S_ISREG(st.st_mode)) return kNotAPlainFile;
  if (mode) *mode = st.st_mode;
  // Whether this user may write it, not the bits alone: another user's file that only its owner
  // may write is read-only here. A file nobody may write stays read-only even for the superuser,
  // as the read-only attribute is on Windows.
  if ((st.st_mode & 0222) == 0 || faccessat(place.at, place.name, W_OK, AT_EACCESS) != 0)
    return kReadOnlyFile;
  // In a sticky folder (as /tmp) only the file's owner, the folder's owner or the superuser may
  // rename over it: such a file is refused now, not after a whole document was written.
  const uid_t user = geteuid();
  struct stat folder;
  if (st.st_uid != user && user != 0 && statFolderOf(place, &folder) == 0 &&
      (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != user)
    return kReadOnlyFile;
  return kWritableFile;
}

// Opens the user's folder of state at path inside the temporary folder, made first when
// missing, and checks what was opened: a link at the name is not followed.
std::shared_ptr<const StateFolder> openStateFolder(const char* temporary, const std::string& path) {
#if defined(O_PATH)
  const int parent = open(temporary, O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  const int parent = open(temporary, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
  int descriptor = -1;
  if (parent >= 0) {
    const size_t start = std::strlen(temporary);
    const std::string name = path.substr(start, path.size() - 1 - start);
    mkdirat(parent, name.c_str(), 0700);  // an existing one is checked the same way
    do {
      descriptor = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    close(parent);
  }
  // What another user made at this name, or a folder others may write into, would let them
  // plant the state a run reads or read what it keeps.
  if (descriptor >= 0 && !isPrivateFolder(descriptor)) {
    close(descriptor);
    descriptor = -1;
  }
  return std::make_shared<const StateFolder>(path, descriptor);
}
}  // namespace

ReplacedFileState replacedFileState(const char* path) {
  return path ? replacedStateOf(placeOf(path), nullptr) : kNotAPlainFile;
}

bool userStateFolderPath(char* out, size_t capacity) {
  char temporary[4096];
  if (!temporaryFolderPath(temporary, sizeof temporary)) return false;
  const std::string path =
      std::string(temporary) + "quillmark-" + std::to_string(geteuid()) + "/";
  // The folder once opened is kept while it stays this user's alone, wherever it is moved; it is
  // opened anew only for another temporary folder, or when it was removed or held nothing usable.
  std::shared_ptr<const StateFolder> folder = currentStateFolder();
  if (!folder || folder->path != path || folder->descriptor < 0 ||
      !isPrivateFolder(folder->descriptor)) {
    folder = openStateFolder(temporary, path);
    std::lock_guard<std::mutex> lock(gStateFolderLock);
    gStateFolder = folder;
  }
  if (folder->descriptor < 0 || path.size() + 1 > capacity) return false;
#if defined(QM_TEST_HOOKS)
  if (void (*checked)(const char*) = gStateFolderChecked.load()) checked(path.c_str());
#endif
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

FileHandle openFileHandle(const char* path, FileOpenMode mode) {
  if (!path || !*path) return kNoFileHandle;
  int fd;
  if (mode == kCreateEmptyForWriting) {
    fd = openAt(placeOf(path), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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
    fd = openAt(placeOf(path), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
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

// Whether the place's name still names the file open as fd.
bool namesOpenFile(const Place& place, int fd) {
  struct stat named, open;
  return statAt(place, &named, false) == 0 && fstat(fd, &open) == 0 && sameFile(named, open);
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
    const Place place = placeOf(current.c_str());
    struct stat st;
    if (statAt(place, &st, false) != 0) {
      // A name that holds nothing is a new file, unless a link led to it.
      return links == 0 && errno == ENOENT &&
             fitsInto(current.c_str(), current.size(), out, capacity);
    }
    if (!S_ISLNK(st.st_mode)) return fitsInto(current.c_str(), current.size(), out, capacity);
    // The kernel's protected links: in a sticky folder anyone may write, a link is followed only
    // when this user or the folder's owner made it, never one another user planted.
    struct stat folder;
    if (statFolderOf(place, &folder) != 0) return false;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && st.st_uid != geteuid() &&
        st.st_uid != folder.st_uid)
      return false;
    char target[4096];
    const ssize_t length = readlinkat(place.at, place.name, target, sizeof target);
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
  const mode_t mode =
      ownerOnly || (replacing && statAt(placeOf(replacing), &old, true) == 0) ? 0600 : 0666;
  // O_EXCL fails on any existing name, a symbolic link included (dangling or not).
  const Place place = placeOf(path);
  const int fd = openAt(place, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    if (nameTaken) *nameTaken = errno == EEXIST;
    return kNoFileHandle;
  }
  // The lock tells other writers that the file is being written. One of them may have taken it
  // for an abandoned file between the create and the lock: it is then theirs to remove, and
  // another name is tried. Where the system has no such locks nobody removes anything.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 ? namesOpenFile(place, fd) : errno != EWOULDBLOCK)
    return static_cast<FileHandle>(fd);
  close(fd);
  if (nameTaken) *nameTaken = true;
  return kNoFileHandle;
}

bool removeAbandonedFile(const char* path) {
  if (!path || !*path) return false;
  const Place place = placeOf(path);
  struct stat st;
  if (statAt(place, &st, false) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = openAt(place, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // Only a file no writer holds is taken, and only while the name still holds that file.
  bool removed = false;
  struct stat held;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      namesOpenFile(place, fd)) {
    removed = unlinkat(place.at, place.name, 0) == 0;
  }
  close(fd);
  return removed;
}

bool replaceWithNewFile(FileHandle file, const char* from, const char* to, bool flush) {
  const int fd = descriptorOf(file);
  // On the disk before the rename: a power cut leaves the old file or the new one whole.
  bool ok = fd >= 0 && from && to && (!flush || fsync(fd) == 0);
  const Place source = placeOf(from ? from : "");
  const Place target = placeOf(to ? to : "");
  mode_t old = 0;
  const ReplacedFileState state = ok ? replacedStateOf(target, &old) : kNotAPlainFile;
  // Only a plain file this user may write is replaced, as on Windows only one without the
  // read-only attribute; a link is no such file.
  if (state == kReadOnlyFile || state == kNotAPlainFile) {
    ok = false;
  } else if (state == kWritableFile) {
    // Some file systems keep no permission bits: the replacement goes ahead without them.
    fchmod(fd, old & 0777);
  }
  // Renamed while still held, so that no other writer takes it for an abandoned one.
  if (ok) ok = renameat(source.at, source.name, target.at, target.name) == 0;
  if (!ok && fd >= 0 && *source.name && namesOpenFile(source, fd))
    unlinkat(source.at, source.name, 0);
  if (fd >= 0) close(fd);
  return ok;
}

void discardNewFile(FileHandle file, const char* path) {
  // Removed while still held: the name may be another writer's the moment it is let go.
  if (file == kNoFileHandle) return;
  if (path && *path) {
    const Place place = placeOf(path);
    if (namesOpenFile(place, descriptorOf(file))) unlinkat(place.at, place.name, 0);
  }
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

bool deleteFileAtPath(const char* path) {
  const Place place = placeOf(path);
  return unlinkat(place.at, place.name, 0) == 0;
}

bool createFolderAtPath(const char* path) {
  const Place place = placeOf(path);
  return mkdirat(place.at, place.name, 0777) == 0;
}

bool removeFolderAtPath(const char* path) {
  const Place place = placeOf(path);
  return unlinkat(place.at, place.name, AT_REMOVEDIR) == 0;
}

bool listFolder(const char* folder, FolderEntryVisitor visitor, void* context) {
  const int fd = openAt(placeOf(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(fd, e->d_name, &st, 0) != 0) continue;
    const FolderEntry entry{e->d_name, S_ISDIR(st.st_mode), (st.st_mode & 0222) == 0,
                            e->d_name[0] == '.'};
    visitor(entry, context);
  }
  closedir(dir);
  return true;
}

FileHandle acquireLockFile(const char* path, uint32_t waitMilliseconds) {
  if (!path || !*path) return kNoFileHandle;
  const Place place = placeOf(path);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    const int fd = openAt(place, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return kNoFileHandle;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd);
      return kNoFileHandle;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The holder before removes the file as it lets go: a lock on a removed file is no lock.
      if (!gLockNameMismatch && namesOpenFile(place, fd)) return static_cast<FileHandle>(fd);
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
  if (path && *path) {
    const Place place = placeOf(path);
    unlinkat(place.at, place.name, 0);
  }
  close(descriptorOf(lock));
}

#if defined(QM_TEST_HOOKS)
void setLockFileNameMismatchForTesting(bool mismatch) { gLockNameMismatch = mismatch; }
void setStateFolderCheckedHookForTesting(void (*hook)(const char* folder)) {
  gStateFolderChecked = hook;
}
#endif
