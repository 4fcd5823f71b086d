// Open files over the platform's file calls or a MemoryFile: replacement on close, big-endian
// readers and writers, and the 400-byte write-behind stream.
#include "files/filestream.h"

#include <cstring>

namespace {

constexpr uint32_t kSkipPiece = 256;

void resetStream(FileStream* file) {
  std::memset(file, 0, sizeof *file);
  file->handle = kNoFileHandle;
  file->failWritesAt = -1;
  file->failReadsAt = -1;
}

FileStatus failWrite(FileStream* file) {
  if (file) file->writeFailed = true;
  return kFileWriteFailed;
}

// One write call. A failure marks the file, so that its replacement is discarded at the close
// and every later write fails without reaching the disk.
FileStatus putBytes(FileStream* file, const void* data, uint32_t count, uint32_t* done) {
  *done = 0;
  if (!file || !file->isOpen || !file->forWriting || file->writeFailed) return failWrite(file);
  if (count == 0) return kFileOk;
  if (file->failWritesAt >= 0 && file->position + count > file->failWritesAt) {
    return failWrite(file);
  }
  if (file->memory) {
    std::vector<uint8_t>& pending = file->memory->pending;
    size_t end = static_cast<size_t>(file->position) + count;
    if (pending.size() < end) pending.resize(end);
    std::memcpy(pending.data() + file->position, data, count);
    file->memory->writeSizes.push_back(count);
    *done = count;
  } else if (!writeFileHandle(file->handle, data, count, done) || *done != count) {
    file->position += *done;
    return failWrite(file);
  }
  file->position += *done;
  return kFileOk;
}

// One read call; done may fall short of count at the end of the file.
FileStatus getBytes(FileStream* file, void* data, uint32_t count, uint32_t* done) {
  *done = 0;
  if (!file || !file->isOpen || file->forWriting || !data) return kFileReadFailed;
  if (count == 0) return kFileOk;
  if (file->failReadsAt >= 0 && file->position + count > file->failReadsAt) {
    return kFileReadFailed;
  }
  if (file->memory) {
    const std::vector<uint8_t>& bytes = file->memory->bytes;
    size_t position = static_cast<size_t>(file->position);
    size_t available = position < bytes.size() ? bytes.size() - position : 0;
    *done = static_cast<uint32_t>(count < available ? count : available);
    if (*done) std::memcpy(data, bytes.data() + position, *done);
  } else if (!readFileHandle(file->handle, data, count, done)) {
    return kFileReadFailed;
  }
  file->position += *done;
  return kFileOk;
}

// Reads a fixed-size value; a short read leaves out unchanged.
FileStatus readFixed(FileStream* file, uint8_t* out, uint32_t count) {
  uint8_t bytes[4];
  uint32_t done = 0;
  FileStatus status = getBytes(file, bytes, count, &done);
  if (status == kFileOk && done == count) std::memcpy(out, bytes, count);
  return status;
}

int64_t bytesLeft(const FileStream* file) {
  return file->size > file->position ? file->size - file->position : 0;
}

uint32_t bigEndianValue(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

FileStatus writeBigEndian32(FileStream* file, uint32_t value) {
  uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                      static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  uint32_t done;
  return putBytes(file, bytes, 4, &done);
}

// Replacements get names of their own beside the target (".~" and hexadecimal digits, hidden from
// POSIX listings), so that writing never touches a neighbour such as an editor's "name~" backup.
// Each is created new: a name already in use, whatever it is, is left alone and another is tried.
constexpr int kReplacementAttempts = 32;
constexpr size_t kReplacementDigits = 8;

// Every writer of a file tries the same names, counting from a number its name gives (letters
// folded, as Windows names are), so that a later write of the file finds a replacement that a
// writer of it left behind when it ended mid-write.
uint32_t replacementNameStart(const char* name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (; *name; ++name) {
    const char c = *name >= 'A' && *name <= 'Z' ? static_cast<char>(*name - 'A' + 'a') : *name;
    hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  }
  return hash;
}

FileHandle createReplacement(const char* target, size_t length, char* tempPath, bool ownerOnly) {
  size_t folder = length;
  while (folder > 0 && !isSeparator(target[folder - 1])) --folder;
  // Deep folders get fewer digits rather than a shortened name; a name that cannot hold one
  // digit is refused.
  const size_t room = kFileSpecPathCapacity - 1 - folder;
  if (room < 3) return kNoFileHandle;
  const size_t digits = room - 2 < kReplacementDigits ? room - 2 : kReplacementDigits;
  std::memcpy(tempPath, target, folder);
  // Consecutive numbers: with few digits every name gets its turn.
  const uint32_t start = replacementNameStart(target + folder);
  auto nameFor = [&](int attempt) {
    uint32_t number = start + static_cast<uint32_t>(attempt);
    char* end = tempPath + folder;
    *end++ = '.';
    *end++ = '~';
    for (size_t i = 0; i < digits; ++i, number >>= 4) *end++ = "0123456789abcdef"[number & 15];
    *end = 0;
  };
  // What a writer that ended mid-write left goes first; a replacement that another writer holds
  // stays. Only names of all eight digits say whose they are: a shorter one is shared by too many
  // files to be taken for this file's.
  if (digits == kReplacementDigits) {
    for (int attempt = 0; attempt < kReplacementAttempts; ++attempt) {
      nameFor(attempt);
      removeAbandonedFile(tempPath);
    }
  }
  for (int attempt = 0; attempt < kReplacementAttempts; ++attempt) {
    nameFor(attempt);
    bool nameTaken = false;
    const FileHandle handle = createReplacementFile(tempPath, target, &nameTaken, ownerOnly);
    if (handle != kNoFileHandle) return handle;
    if (!nameTaken) break;
  }
  tempPath[0] = 0;
  return kNoFileHandle;
}

void writePending(BufferedStream* stream) {
  int32_t count = stream->pendingWrite;
  FileStatus status = writeFileBytes(stream->file, stream->data, &count);
  if (status != kFileOk && stream->status == kFileOk) stream->status = status;
  stream->pendingWrite = 0;
}

}  // namespace

FileStatus openFileSpec(const FileSpec* spec, FileStream* file, int mode, int kind) {
  if (!file) return kFileCannotOpen;
  resetStream(file);
  if (!spec) return kFileCannotOpen;
  size_t length = strnlen(spec->path, sizeof spec->path);
  if (length == 0 || length >= sizeof spec->path) return kFileCannotOpen;
  std::memcpy(file->targetPath, spec->path, length + 1);
  file->temporaryState = kind == kTemporaryStateFile;
  if (mode == kFileForWriting) {
    // A link to a chosen file stays a link: the file it leads to is replaced, from its own
    // folder. A link that leads nowhere or in a circle, or to a path that does not fit, cannot
    // be written. A temporary-state name is taken as it is, and a link there is refused below.
    if (!file->temporaryState &&
        !resolveFileLinks(spec->path, file->targetPath, sizeof file->targetPath))
      return kFileCannotOpen;
    // Refused before anything is written: a large document is not written only to be dropped.
    const ReplacedFileState target = replacedFileState(file->targetPath);
    if (target == kNotAPlainFile) return kFileCannotOpen;
    if (target == kReadOnlyFile) return kFileWriteFailed;
    length = std::strlen(file->targetPath);
    // The state of runs is the user's alone.
    file->handle =
        createReplacement(file->targetPath, length, file->tempPath, file->temporaryState);
    if (file->handle == kNoFileHandle) return kFileCannotOpen;
    file->forWriting = true;
  } else {
    file->handle = openFileHandle(file->targetPath, file->temporaryState ? kOpenOwnFileForReading
                                                                         : kOpenExistingForReading);
    if (file->handle == kNoFileHandle) return kFileCannotOpen;
    // The size bounds every count read from the file.
    if (!seekFileHandle(file->handle, 0, 2, &file->size) ||
        !seekFileHandle(file->handle, 0, 0, nullptr)) {
      closeFileHandle(file->handle);
      file->handle = kNoFileHandle;
      return kFileCannotOpen;
    }
  }
  file->isOpen = true;
  return kFileOk;
}

void openMemoryFile(FileStream* file, MemoryFile* memory, int mode) {
  resetStream(file);
  file->memory = memory;
  file->forWriting = mode == kFileForWriting;
  if (file->forWriting) {
    memory->pending.clear();
    memory->writeSizes.clear();
  } else {
    file->size = static_cast<int64_t>(memory->bytes.size());
  }
  file->isOpen = true;
}

FileStatus setFileEnd(FileStream* file) {
  if (!file || !file->isOpen || !file->forWriting || file->writeFailed) return failWrite(file);
  if (file->memory) {
    file->memory->pending.resize(static_cast<size_t>(file->position));
  } else if (!setFileHandleEnd(file->handle)) {
    return failWrite(file);
  }
  file->completed = true;
  return kFileOk;
}

FileStatus closeFileStream(FileStream* file) {
  if (!file || !file->isOpen) return kFileOk;
  FileStatus status = kFileOk;
  const bool replace = file->forWriting && file->completed && !file->writeFailed;
  if (file->memory) {
    if (replace) file->memory->bytes.swap(file->memory->pending);
    if (file->forWriting) file->memory->pending.clear();
  } else if (replace) {
    // Delayed write errors surface in the flush before the rename; the temporary state is not
    // worth a wait for the disk at the end of every run.
    if (!replaceWithNewFile(file->handle, file->tempPath, file->targetPath, !file->temporaryState))
      file->writeFailed = true;
  } else if (file->forWriting) {
    // Only the replacement this stream created goes.
    discardNewFile(file->handle, file->tempPath);
  } else {
    closeFileHandle(file->handle);
  }
  if (file->forWriting && file->writeFailed) status = kFileWriteFailed;
  file->isOpen = false;
  file->handle = kNoFileHandle;
  return status;
}

FileStatus readInt32BE(FileStream* file, int32_t* value) {
  if (!value) return kFileReadFailed;
  uint8_t bytes[4];
  std::memset(bytes, 0, sizeof bytes);
  uint32_t done = 0;
  FileStatus status = getBytes(file, bytes, 4, &done);
  if (status == kFileOk && done == 4) *value = static_cast<int32_t>(bigEndianValue(bytes));
  return status;
}

FileStatus readFloatBE(FileStream* file, float* value) {
  if (!value) return kFileReadFailed;
  int32_t bits;
  std::memcpy(&bits, value, sizeof bits);
  FileStatus status = readInt32BE(file, &bits);
  std::memcpy(value, &bits, sizeof bits);
  return status;
}

FileStatus readByte(FileStream* file, uint8_t* value) {
  if (!value) return kFileReadFailed;
  return readFixed(file, value, 1);
}

FileStatus readFileBytes(FileStream* file, void* buffer, int32_t* count) {
  if (!count) return kFileReadFailed;
  int32_t wanted = *count;
  *count = 0;
  if (!file || !file->isOpen || file->forWriting) return kFileReadFailed;
  // A count taken from the file itself is not trusted: nothing is read for an impossible one.
  if (wanted < 0 || wanted > bytesLeft(file)) return kFileReadFailed;
  if (wanted == 0) return kFileOk;
  uint32_t done = 0;
  FileStatus status = getBytes(file, buffer, static_cast<uint32_t>(wanted), &done);
  *count = static_cast<int32_t>(done);
  return status;
}

FileStatus skipFileBytes(FileStream* file, int32_t count) {
  if (count == 0) return kFileOk;
  if (!file || !file->isOpen || file->forWriting) return kFileReadFailed;
  if (count < 0 || count > bytesLeft(file)) return kFileReadFailed;
  uint8_t piece[kSkipPiece];
  uint32_t left = static_cast<uint32_t>(count);
  FileStatus status = kFileOk;
  while (left > 0) {
    uint32_t done = 0;
    status = getBytes(file, piece, left < kSkipPiece ? left : kSkipPiece, &done);
    if (status != kFileOk || done == 0) break;
    left -= done;
  }
  return status;
}

FileStatus writeInt32BE(FileStream* file, int32_t value) {
  return writeBigEndian32(file, static_cast<uint32_t>(value));
}

FileStatus writeInt16BE(FileStream* file, int32_t value) {
  uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  uint32_t done;
  return putBytes(file, bytes, 2, &done);
}

FileStatus writeFloatBE(FileStream* file, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return writeBigEndian32(file, bits);
}

FileStatus writeByte(FileStream* file, uint8_t value) {
  uint32_t done;
  return putBytes(file, &value, 1, &done);
}

FileStatus writeFileBytes(FileStream* file, const void* buffer, int32_t* count) {
  if (!count) return failWrite(file);
  int32_t wanted = *count;
  *count = 0;
  if (wanted < 0 || (wanted > 0 && !buffer)) return failWrite(file);
  uint32_t done = 0;
  FileStatus status = putBytes(file, buffer, static_cast<uint32_t>(wanted), &done);
  *count = static_cast<int32_t>(done);
  return status;
}

FileStatus writeCString(FileStream* file, const char* text) {
  if (!text) return kFileCannotOpen;
  uint32_t done;
  return putBytes(file, text, static_cast<uint32_t>(std::strlen(text)), &done);
}

FileStatus writeZeroBytes(FileStream* file, int32_t count) {
  static const uint8_t zeros[kSkipPiece] = {};
  FileStatus status = kFileOk;
  // Pieces rather than single bytes: the count is 32-bit and the result is the same file.
  for (int32_t left = count; left > 0;) {
    uint32_t piece = left < static_cast<int32_t>(kSkipPiece) ? static_cast<uint32_t>(left)
                                                               : kSkipPiece;
    uint32_t done;
    status = putBytes(file, zeros, piece, &done);
    if (status != kFileOk) break;
    left -= static_cast<int32_t>(piece);
  }
  return status;
}

void initBufferedStream(BufferedStream* stream, FileStream* file) {
  if (!stream) return;
  stream->pendingWrite = 0;
  stream->readAvailable = 0;
  stream->readPos = 0;
  stream->file = file;
  stream->status = kFileOk;
}

void streamPutByte(BufferedStream* stream, uint8_t value) {
  if (!stream) return;
  stream->data[stream->pendingWrite++] = value;
  if (stream->pendingWrite >= kBufferedStreamBytes) writePending(stream);
}

void streamPutInt16(BufferedStream* stream, uint16_t value) {
  streamPutByte(stream, static_cast<uint8_t>(value));
  streamPutByte(stream, static_cast<uint8_t>(value >> 8));
}

void streamPutInt32(BufferedStream* stream, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) streamPutByte(stream, static_cast<uint8_t>(value >> shift));
}

FileStatus flushBufferedStream(BufferedStream* stream) {
  if (!stream) return kFileWriteFailed;
  if (stream->pendingWrite > 0) writePending(stream);
  return stream->status;
}

uint16_t swapInt16(uint16_t value) { return static_cast<uint16_t>(value << 8 | value >> 8); }

uint32_t swapInt32(uint32_t value) {
  return value << 24 | (value & 0xFF00u) << 8 | (value >> 8 & 0xFF00u) | value >> 24;
}
