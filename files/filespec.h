// File names: FileSpec, the status codes of the file layer, and the path and name helpers.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kFileSpecPathCapacity = 260;  // 259 characters and the terminator

struct FileSpec {
  uint8_t reserved[8];  // never read
  char path[kFileSpecPathCapacity];
};

// Results of every file routine; callers decide whether a failure matters.
typedef int16_t FileStatus;
constexpr FileStatus kFileOk = 0;
constexpr FileStatus kFileMissingSpec = 1;        // tempFolderSpec without a FileSpec
constexpr FileStatus kFileReadFailed = -19;       // also: a stored count that cannot be right
constexpr FileStatus kFileWriteFailed = -20;      // the old file, if any, is kept
constexpr FileStatus kFileCannotOpen = 99;        // also: a path that does not fit
constexpr FileStatus kFileCancelled = 199;        // the user cancelled a file dialog
constexpr FileStatus kFileMissingSubfolderArgument = 396;
constexpr FileStatus kFileMissingFolderArgument = 398;

// The separator appended where a folder has none of its own yet. Both '\' and '/' are read as
// separators on every build.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// True for either separator of a path, '\' or '/', on every build.
bool isSeparator(char c);

// The folder of this user's own for temporary state (userStateFolderPath) followed directly by
// name (may be null). Without such a folder, or when the result does not fit, the path is left
// empty and the result is kFileCannotOpen.
FileStatus tempFolderSpec(FileSpec* out, const char* name);
// folder + separator (unless the folder is empty or ends in one) + name. The separator is the
// folder's own last one, else kPathSeparator. A result that does not fit capacity (at most the
// FileSpec's) leaves the path empty and gives kFileCannotOpen; missing arguments change nothing.
// folder may be out->path.
FileStatus joinPath(FileSpec* out, const char* folder, const char* name,
                    int capacity = kFileSpecPathCapacity);
// The folder part of source, up to and including its last separator; "*" when it has none.
// out may be source.
FileStatus folderSpecOf(const FileSpec* source, FileSpec* out);
// The part after the last separator (the whole path when there is none), cut to capacity.
void fileNameOfSpec(const FileSpec* spec, char* out, size_t capacity);
// Copies the characters up to the first NUL within count; kFileCannotOpen (empty path) when they
// do not fit.
FileStatus setFileSpecPath(FileSpec* spec, const char* characters, int count);
// out = the parent folder joined with name, with a trailing separator, and the folder is created
// (an existing one is fine). out may be parent.
FileStatus makeSubfolderSpec(const FileSpec* parent, const char* name, FileSpec* out);

// Cuts the text at the last '.' of its final name and returns the dot's index; -1 without one.
int stripExtension(char* text);
// out = the text from the last '.' of its final name on, dot included; empty when there is
// none or the text is shorter than two characters.
void extensionOf(char* out, size_t capacity, const char* text);
// Appends ".jpg"; false (text unchanged) when it would not fit.
bool appendJpgExtension(char* text, size_t capacity);
