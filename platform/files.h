// Operating-system file calls under the file layer: open, read, write, seek, end, close, rename.
// Natively a path inside the user's folder of state (userStateFolderPath) is reached through that
// folder as it was opened and checked, never by the path's own folders.
#pragma once
#include <cstddef>
#include <cstdint>

// A Windows HANDLE or a POSIX descriptor; kNoFileHandle when nothing is open.
typedef intptr_t FileHandle;
constexpr FileHandle kNoFileHandle = -1;

enum FileOpenMode : int {
  kOpenExistingForReading = 0,  // read access, others may read too; the file must exist
  kCreateEmptyForWriting = 1,   // write access, others may read; created or cut to 0 bytes
  kOpenOwnFileForReading = 2,   // as kOpenExistingForReading, but a link at the name is not followed
};

// The reading modes open a plain file only, and never wait for one to become readable (a pipe or
// a device of that name is refused at once).
FileHandle openFileHandle(const char* path, FileOpenMode mode);
// Follows the symbolic links from path to the file they lead to: out receives that file's path,
// or path itself when it is no link or nothing of that name exists yet. False when a link leads
// nowhere, the links loop, or a path on the way does not fit capacity; natively also at a link
// in a sticky folder anyone may write (as /tmp) that neither this user nor the folder's owner
// made, as the kernel's protected links refuse it.
bool resolveFileLinks(const char* path, char* out, size_t capacity);

// What holds a name that a replacement is to take, the name itself and not where a link there
// leads: nothing, a plain file this user may write, one it may not (read-only; natively also
// another user's file in a sticky folder of a third, which only they may replace), or anything
// else (a folder, device, pipe, socket or link), which is never replaced. On Windows only a name
// surrogate (symbolic link, junction) is a link; a file whose data a file-system filter serves
// (a synced folder's placeholder, a deduplicated file) is a plain file.
enum ReplacedFileState : int { kNoFileThere, kWritableFile, kReadOnlyFile, kNotAPlainFile };
ReplacedFileState replacedFileState(const char* path);

// Creates the new file that is to take the place of another (which may be missing yet) through
// replaceWithNewFile, beside it, only when nothing of that name exists: an existing file is never
// opened or cut, and a link of that name is never followed. kNoFileHandle when it cannot;
// nameTaken then tells whether the name was in use, so another may be tried. While it stays open
// the file is held for its writer alone: removeAbandonedFile leaves it be. It is hidden on
// Windows; natively, while an existing file waits to be replaced, only its owner may read it,
// and with ownerOnly also a file that replaces none stays its owner's alone (on Windows the
// folder decides, the user's own for such files).
FileHandle createReplacementFile(const char* path, const char* replacing, bool* nameTaken,
                                 bool ownerOnly);
// Removes a plain file that no writer holds any longer (a replacement whose writer ended without
// closing it). A file being written, a link, a folder or anything else of that name is left as
// it is. True when the file was removed.
bool removeAbandonedFile(const char* path);
// Flushes the new file to the disk when flush is set, gives it the permission bits (natively) or
// attributes (Windows) of the file it replaces, moves it over that file in one step and closes
// it. Only a plain file this user may write is replaced (see replacedFileState). False when a
// step failed: the new file is then removed and the old one stays.
bool replaceWithNewFile(FileHandle file, const char* from, const char* to, bool flush);
// Closes a new file and removes it, as its writer alone may while it holds it.
void discardNewFile(FileHandle file, const char* path);

// One read or write call; done receives the bytes moved. False when the call failed.
bool readFileHandle(FileHandle file, void* data, uint32_t count, uint32_t* done);
bool writeFileHandle(FileHandle file, const void* data, uint32_t count, uint32_t* done);
// origin 0: from the start, 1: from the current position, 2: from the end.
bool seekFileHandle(FileHandle file, int64_t offset, int origin, int64_t* position);
// Ends the file at the current position.
bool setFileHandleEnd(FileHandle file);
bool closeFileHandle(FileHandle file);

bool deleteFileAtPath(const char* path);
// Creates a folder; false also when it exists already.
bool createFolderAtPath(const char* path);
bool removeFolderAtPath(const char* path);

// One entry of a folder listing.
struct FolderEntry {
  const char* name;  // the name within the folder
  bool isFolder;
  bool readOnly;
  bool hidden;  // natively: the name begins with a dot
};
typedef void (*FolderEntryVisitor)(const FolderEntry& entry, void* context);
// Calls the visitor for every entry of the folder (path ending in a separator) but "." and
// "..", in the order the system lists them; false when the listing cannot start.
bool listFolder(const char* folder, FolderEntryVisitor visitor, void* context);

// A lock file held by one holder at a time across threads and processes: acquireLockFile takes
// it (creating the file), waiting at most waitMilliseconds for the holder before; kNoFileHandle
// when it could not be had. releaseLockFile lets go and removes the file. A holder that ends
// without letting go loses the lock with its process.
// Anything but a plain file of that name is no lock file: kNoFileHandle at once.
FileHandle acquireLockFile(const char* path, uint32_t waitMilliseconds);
void releaseLockFile(FileHandle lock, const char* path);
#if !defined(_WIN32) && defined(QM_TEST_HOOKS)
// Tests only: every lock acquireLockFile takes is then taken for one whose name has come to
// name another file, as on a file system whose lstat and fstat disagree.
void setLockFileNameMismatchForTesting(bool mismatch);
// Tests only: hook (null: none) is called with the user's folder of state each time
// userStateFolderPath has checked it, before the path is handed out.
void setStateFolderCheckedHookForTesting(void (*hook)(const char* folder));
#endif
