// Open files: opening and replacing, big-endian readers and writers, the buffered stream, and an
// in-memory file with the same behaviour for tests of file formats.
#pragma once
#include <cstdint>
#include <vector>

#include "files/filespec.h"
#include "platform/files.h"

// A file in memory. Readers see bytes; a stream opened for writing builds a replacement in
// pending that becomes bytes only when it is completed and closed without a failed write.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> pending;
  std::vector<uint32_t> writeSizes;  // size of every successful write call, in order
};

enum FileStreamMode : int32_t { kFileForReading = 0, kFileForWriting = 1 };

// Whose file is opened. A file the person chose may be reached through links, to a plain file,
// and is on the disk before it replaces the old one. A file of the temporary state lies in a
// folder other users may share: a link at its name is neither followed nor replaced, and as a
// cache that every reader takes missing or cut short it is replaced without waiting for the disk.
enum FileKind : int32_t { kChosenFile = 0, kTemporaryStateFile = 1 };

// An open file, on disk or in memory, owned and closed by whoever opened it.
// Writing never touches the named file until the close: the bytes go to a new file of an unused
// name of its own in the same folder (created only where nothing of that name exists), which
// replaces the named file only when setFileEnd marked it complete and every write succeeded, and
// (for a chosen file) only once it is on the disk. So a failed or abandoned write keeps the old
// file, and no other file of the folder is touched but a replacement of the same file that a
// writer which ended mid-write left behind. A named link to a chosen file stays: the file it
// leads to is replaced.
struct FileStream {
  bool isOpen;
  bool forWriting;
  bool temporaryState;  // opened as kTemporaryStateFile
  bool writeFailed;  // sticky: later writes fail at once and the close discards the replacement
  bool completed;    // setFileEnd was called
  FileHandle handle;
  MemoryFile* memory;     // set for an in-memory file, else null
  int64_t position;       // bytes read or written so far
  int64_t size;           // reading: bytes in the file
  int64_t failWritesAt;   // fault injection: a write call reaching past this offset fails (-1: never)
  int64_t failReadsAt;    // the same for read calls
  char targetPath[kFileSpecPathCapacity];
  char tempPath[kFileSpecPathCapacity];  // writing: the replacement's name
};

// mode 1 (kFileForWriting) opens for writing a replacement of the file (created when missing);
// any other mode opens an existing plain file for reading, without waiting for one that is not.
// kind is a FileKind; any other value opens a chosen file. kFileCannotOpen when the file cannot
// be opened or its replacement cannot be created (also for a link that leads nowhere or in a
// circle, a link at a temporary-state name, and a name that holds anything but a plain file);
// kFileWriteFailed, before anything is written, when the file to replace is read-only.
FileStatus openFileSpec(const FileSpec* spec, FileStream* file, int mode, int kind);
// The same over a MemoryFile.
void openMemoryFile(FileStream* file, MemoryFile* memory, int mode);
// Marks a file being written as complete at its current length.
FileStatus setFileEnd(FileStream* file);
// Closes the file. A completed replacement without a failed write takes the place of the old
// file; otherwise it is discarded. kFileWriteFailed when a write, the flush to the disk or the
// rename failed, or the old file has become read-only or no plain file meanwhile.
FileStatus closeFileStream(FileStream* file);

// Readers: kFileReadFailed when the read call fails. Reaching the end of the file is no failure;
// a value that could not be read in full leaves the destination unchanged.
FileStatus readInt32BE(FileStream* file, int32_t* value);
FileStatus readFloatBE(FileStream* file, float* value);
FileStatus readByte(FileStream* file, uint8_t* value);
// count in: bytes wanted; out: bytes read. A count below 0 or beyond the bytes left in the file
// is refused with kFileReadFailed before anything is read.
FileStatus readFileBytes(FileStream* file, void* buffer, int32_t* count);
// Reads and drops count bytes in pieces of at most 256, with the same refusal of bad counts.
FileStatus skipFileBytes(FileStream* file, int32_t count);

// Writers: kFileWriteFailed when this write or an earlier one on the same file failed.
FileStatus writeInt32BE(FileStream* file, int32_t value);
FileStatus writeInt16BE(FileStream* file, int32_t value);  // the low 16 bits
FileStatus writeFloatBE(FileStream* file, float value);
FileStatus writeByte(FileStream* file, uint8_t value);
// count in: bytes to write; out: bytes written.
FileStatus writeFileBytes(FileStream* file, const void* buffer, int32_t* count);
// The characters without the terminator; kFileCannotOpen for a null text.
FileStatus writeCString(FileStream* file, const char* text);
// count zero bytes; nothing for count <= 0.
FileStatus writeZeroBytes(FileStream* file, int32_t count);

// Write-behind buffer for writers that put many single bytes (the PSD planes).
constexpr int kBufferedStreamBytes = 400;
struct BufferedStream {
  uint8_t data[kBufferedStreamBytes];
  int32_t pendingWrite;
  int32_t readAvailable;
  int32_t readPos;
  FileStream* file;
  FileStatus status;  // the first failed write, kept until the flush reports it
};

void initBufferedStream(BufferedStream* stream, FileStream* file);
void streamPutByte(BufferedStream* stream, uint8_t value);
void streamPutInt16(BufferedStream* stream, uint16_t value);  // least significant byte first
void streamPutInt32(BufferedStream* stream, uint32_t value);  // least significant byte first
// Writes the pending bytes; returns the first failure since initBufferedStream, else 0.
FileStatus flushBufferedStream(BufferedStream* stream);
uint16_t swapInt16(uint16_t value);
uint32_t swapInt32(uint32_t value);
