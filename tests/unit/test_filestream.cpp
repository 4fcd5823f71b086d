// Open files: big-endian writers and readers, refused counts, the buffered stream, and the
// replacement of a file that keeps the old one when a write fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "files/filespec.h"
#include "files/filestream.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes patternBytes(size_t count, uint8_t seed) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

FileStatus writeAll(FileStream* file, const Bytes& bytes, int32_t piece) {
  FileStatus status = kFileOk;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    int32_t count = static_cast<int32_t>(std::min<size_t>(piece, bytes.size() - at));
    status = writeFileBytes(file, bytes.data() + at, &count);
  }
  return status;
}

TEST(FileStreamWriters, BigEndianBytes) {
  struct Row {
    const char* name;
    FileStatus (*write)(FileStream*);
    Bytes expected;
  } rows[] = {
      {"int16 -2", [](FileStream* f) { return writeInt16BE(f, -2); }, {0xFF, 0xFE}},
      {"int16 65536 keeps the low half", [](FileStream* f) { return writeInt16BE(f, 65536); },
       {0x00, 0x00}},
      {"int16 0x1234", [](FileStream* f) { return writeInt16BE(f, 0x1234); }, {0x12, 0x34}},
      {"int32 -2", [](FileStream* f) { return writeInt32BE(f, -2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"int32 0x01020304", [](FileStream* f) { return writeInt32BE(f, 0x01020304); },
       {0x01, 0x02, 0x03, 0x04}},
      {"float 1.0", [](FileStream* f) { return writeFloatBE(f, 1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
      {"float -0.5", [](FileStream* f) { return writeFloatBE(f, -0.5f); },
       {0xBF, 0x00, 0x00, 0x00}},
      {"byte", [](FileStream* f) { return writeByte(f, 0xAB); }, {0xAB}},
      {"text without terminator", [](FileStream* f) { return writeCString(f, "abc"); },
       {'a', 'b', 'c'}},
      {"three zero bytes", [](FileStream* f) { return writeZeroBytes(f, 3); }, {0, 0, 0}},
      {"negative zero count", [](FileStream* f) { return writeZeroBytes(f, -5); }, {}},
      {"zero count above 16 bits", [](FileStream* f) { return writeZeroBytes(f, 70000); },
       Bytes(70000, 0)},
  };
  for (const Row& row : rows) {
    MemoryFile memory;
    memory.bytes = {9, 9, 9, 9, 9, 9};  // longer than most rows: replaced, not overwritten
    FileStream file;
    openMemoryFile(&file, &memory, kFileForWriting);
    EXPECT_EQ(row.write(&file), kFileOk) << row.name;
    EXPECT_EQ(setFileEnd(&file), kFileOk) << row.name;
    EXPECT_EQ(closeFileStream(&file), kFileOk) << row.name;
    EXPECT_EQ(memory.bytes, row.expected) << row.name;
  }
}

TEST(FileStreamWriters, NullTextAndFileBytesCount) {
  MemoryFile memory;
  FileStream file;
  openMemoryFile(&file, &memory, kFileForWriting);
  EXPECT_EQ(writeCString(&file, nullptr), kFileCannotOpen);
  const uint8_t data[3] = {1, 2, 3};
  int32_t count = 3;
  EXPECT_EQ(writeFileBytes(&file, data, &count), kFileOk);
  EXPECT_EQ(count, 3);
  setFileEnd(&file);
  EXPECT_EQ(closeFileStream(&file), kFileOk);
  EXPECT_EQ(memory.bytes, (Bytes{1, 2, 3}));
}

TEST(FileStreamReaders, ValuesAndTheEndOfTheFile) {
  MemoryFile memory;
  memory.bytes = {0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0xC0, 0x00, 0x00, 0x5A, 0x01, 0x02};
  FileStream file;
  openMemoryFile(&file, &memory, kFileForReading);
  int32_t number = 0;
  float value = 0;
  uint8_t byte = 0;
  EXPECT_EQ(readInt32BE(&file, &number), kFileOk);
  EXPECT_EQ(number, -2);
  EXPECT_EQ(readFloatBE(&file, &value), kFileOk);
  EXPECT_EQ(value, 1.5f);
  EXPECT_EQ(readByte(&file, &byte), kFileOk);
  EXPECT_EQ(byte, 0x5A);
  // Two bytes left: the end of the file is no failure and leaves the destination alone.
  number = 77;
  EXPECT_EQ(readInt32BE(&file, &number), kFileOk);
  EXPECT_EQ(number, 77);
  value = 2.5f;
  EXPECT_EQ(readFloatBE(&file, &value), kFileOk);
  EXPECT_EQ(value, 2.5f);
  EXPECT_EQ(closeFileStream(&file), kFileOk);

  // A failing read call is a read error.
  openMemoryFile(&file, &memory, kFileForReading);
  file.failReadsAt = 2;
  number = 77;
  EXPECT_EQ(readInt32BE(&file, &number), kFileReadFailed);
  EXPECT_EQ(number, 77);
  EXPECT_EQ(readByte(&file, &byte), kFileOk);
  EXPECT_EQ(byte, 0xFF);
  closeFileStream(&file);
}

// Counts read from a file are not trusted: a count that is negative or larger than what is left
// ends with a read error before anything is read.
TEST(FileStreamReaders, ImpossibleCountsAreRefusedBeforeAnyRead) {
  struct Row {
    const char* name;
    int32_t storedCount;
    bool skip;
    FileStatus status;
    int32_t countOut;
    int64_t positionAfter;
  } rows[] = {
      {"read: negative", -16, false, kFileReadFailed, 0, 4},
      {"read: one past the end", 7, false, kFileReadFailed, 0, 4},
      {"read: all that is left", 6, false, kFileOk, 6, 10},
      {"read: nothing", 0, false, kFileOk, 0, 4},
      {"skip: negative", -1, true, kFileReadFailed, 0, 4},
      {"skip: one past the end", 7, true, kFileReadFailed, 0, 4},
      {"skip: all that is left", 6, true, kFileOk, 0, 10},
      {"skip: nothing", 0, true, kFileOk, 0, 4},
  };
  for (const Row& row : rows) {
    MemoryFile memory;
    uint32_t stored = static_cast<uint32_t>(row.storedCount);
    memory.bytes = {static_cast<uint8_t>(stored >> 24), static_cast<uint8_t>(stored >> 16),
                    static_cast<uint8_t>(stored >> 8), static_cast<uint8_t>(stored),
                    10, 11, 12, 13, 14, 15};
    FileStream file;
    openMemoryFile(&file, &memory, kFileForReading);
    int32_t count = 0;
    ASSERT_EQ(readInt32BE(&file, &count), kFileOk) << row.name;
    uint8_t buffer[16] = {};
    FileStatus status;
    if (row.skip) {
      status = skipFileBytes(&file, count);
    } else {
      status = readFileBytes(&file, buffer, &count);
      EXPECT_EQ(count, row.countOut) << row.name;
      if (status != kFileOk) {
        EXPECT_EQ(buffer[0], 0) << row.name;
      }
    }
    EXPECT_EQ(status, row.status) << row.name;
    EXPECT_EQ(file.position, row.positionAfter) << row.name;
    closeFileStream(&file);
  }
}

TEST(FileStreamReaders, SkipGoesInPiecesPastLongRuns) {
  MemoryFile memory;
  memory.bytes = patternBytes(1000, 3);
  FileStream file;
  openMemoryFile(&file, &memory, kFileForReading);
  EXPECT_EQ(skipFileBytes(&file, 999), kFileOk);
  uint8_t byte = 0;
  EXPECT_EQ(readByte(&file, &byte), kFileOk);
  EXPECT_EQ(byte, memory.bytes[999]);
  closeFileStream(&file);
}

TEST(FileStreamBuffered, FourHundredBytesPerWrite) {
  MemoryFile memory;
  FileStream file;
  openMemoryFile(&file, &memory, kFileForWriting);
  BufferedStream stream;
  initBufferedStream(&stream, &file);
  Bytes expected = patternBytes(401, 1);
  for (uint8_t byte : expected) streamPutByte(&stream, byte);
  EXPECT_EQ(memory.writeSizes, (std::vector<uint32_t>{400}));
  EXPECT_EQ(stream.pendingWrite, 1);
  EXPECT_EQ(flushBufferedStream(&stream), kFileOk);
  EXPECT_EQ(memory.writeSizes, (std::vector<uint32_t>{400, 1}));
  EXPECT_EQ(stream.pendingWrite, 0);
  EXPECT_EQ(flushBufferedStream(&stream), kFileOk);  // nothing pending: no write call
  EXPECT_EQ(memory.writeSizes.size(), 2u);
  setFileEnd(&file);
  EXPECT_EQ(closeFileStream(&file), kFileOk);
  EXPECT_EQ(memory.bytes, expected);
}

TEST(FileStreamBuffered, ByteOrderOfPutsAndSwaps) {
  MemoryFile memory;
  FileStream file;
  openMemoryFile(&file, &memory, kFileForWriting);
  BufferedStream stream;
  initBufferedStream(&stream, &file);
  streamPutInt16(&stream, 0x1234);
  streamPutInt32(&stream, 0x01020304);
  // The PSD writer puts swapped values so that they land most significant byte first.
  streamPutInt16(&stream, swapInt16(0x1234));
  streamPutInt32(&stream, swapInt32(0x01020304));
  EXPECT_EQ(flushBufferedStream(&stream), kFileOk);
  setFileEnd(&file);
  closeFileStream(&file);
  EXPECT_EQ(memory.bytes, (Bytes{0x34, 0x12, 0x04, 0x03, 0x02, 0x01, 0x12, 0x34, 0x01, 0x02,
                                 0x03, 0x04}));
  EXPECT_EQ(swapInt16(0xFF00), 0x00FF);
  EXPECT_EQ(swapInt32(0x80000001u), 0x01000080u);
}

TEST(FileStreamBuffered, AFailedWriteInsideAPutIsReportedByTheFlush) {
  MemoryFile memory;
  memory.bytes = {1, 2, 3};
  FileStream file;
  openMemoryFile(&file, &memory, kFileForWriting);
  file.failWritesAt = 300;
  BufferedStream stream;
  initBufferedStream(&stream, &file);
  for (int i = 0; i < 400; ++i) streamPutByte(&stream, 5);  // the 400-byte write fails
  EXPECT_EQ(stream.pendingWrite, 0);
  EXPECT_EQ(flushBufferedStream(&stream), kFileWriteFailed);
  EXPECT_EQ(setFileEnd(&file), kFileWriteFailed);
  EXPECT_EQ(closeFileStream(&file), kFileWriteFailed);
  EXPECT_EQ(memory.bytes, (Bytes{1, 2, 3}));
}

// A replacement becomes the file only when it was completed (setFileEnd) and every write
// succeeded; the in-memory file follows the same rule as a file on disk.
struct ReplaceCase {
  const char* name;
  int64_t failWritesAt;
  bool complete;
  FileStatus closeStatus;
  bool replaced;
};

const ReplaceCase kReplaceCases[] = {
    {"complete and shorter than the old file", -1, true, kFileOk, true},
    {"a write fails in the middle", 1000, true, kFileWriteFailed, false},
    {"a write fails at the very first byte", 0, true, kFileWriteFailed, false},
    {"abandoned without setFileEnd", -1, false, kFileOk, false},
};

TEST(FileStreamReplace, InMemory) {
  const Bytes oldBytes = patternBytes(3000, 11);
  const Bytes newBytes = patternBytes(2000, 99);
  for (const ReplaceCase& row : kReplaceCases) {
    MemoryFile memory;
    memory.bytes = oldBytes;
    FileStream file;
    openMemoryFile(&file, &memory, kFileForWriting);
    file.failWritesAt = row.failWritesAt;
    FileStatus lastWrite = writeAll(&file, newBytes, 100);
    EXPECT_EQ(lastWrite, row.failWritesAt < 0 ? kFileOk : kFileWriteFailed) << row.name;
    EXPECT_EQ(memory.bytes, oldBytes) << row.name << " (while writing)";
    if (row.complete) setFileEnd(&file);
    EXPECT_EQ(closeFileStream(&file), row.closeStatus) << row.name;
    EXPECT_EQ(memory.bytes, row.replaced ? newBytes : oldBytes) << row.name;
  }
}

// Files on disk in a folder of their own under the temporary folder.
struct FileStreamOnDisk : ::testing::Test {
  FileSpec folder{};
  std::vector<std::string> made;

  void SetUp() override {
    static int serial = 0;
    FileSpec temp;
    ASSERT_EQ(tempFolderSpec(&temp, nullptr), kFileOk);
    std::string name = "qm-files-" + std::to_string(systemFileTime()) + "-" +
                       std::to_string(++serial);
    ASSERT_EQ(makeSubfolderSpec(&temp, name.c_str(), &folder), kFileOk);
  }
  void TearDown() override {
    for (const std::string& path : made) {
      deleteFileAtPath(path.c_str());
      deleteFileAtPath((path + "~").c_str());
    }
    EXPECT_TRUE(removeFolderAtPath(folder.path)) << "a file was left behind in " << folder.path;
  }
  FileSpec fileNamed(const char* name) {
    FileSpec spec;
    EXPECT_EQ(joinPath(&spec, folder.path, name), kFileOk);
    made.push_back(spec.path);
    return spec;
  }
  static FileStatus writeWhole(const FileSpec& spec, const Bytes& bytes) {
    FileStream file;
    FileStatus status = openFileSpec(&spec, &file, kFileForWriting, 0);
    if (status != kFileOk) return status;
    writeAll(&file, bytes, 1000);
    setFileEnd(&file);
    return closeFileStream(&file);
  }
  static Bytes readWhole(const FileSpec& spec) {
    FileStream file;
    if (openFileSpec(&spec, &file, kFileForReading, -1) != kFileOk) return Bytes{0xDE, 0xAD};
    Bytes bytes(static_cast<size_t>(file.size));
    int32_t count = static_cast<int32_t>(bytes.size());
    readFileBytes(&file, bytes.data(), &count);
    closeFileStream(&file);
    return bytes;
  }
  static bool exists(const std::string& path) {
    FileSpec spec{};
    std::strcpy(spec.path, path.c_str());
    FileStream file;
    if (openFileSpec(&spec, &file, kFileForReading, 0) != kFileOk) return false;
    closeFileStream(&file);
    return true;
  }
};

TEST_F(FileStreamOnDisk, ReplaceKeepsTheOldFileUnlessEveryWriteSucceeded) {
  const Bytes oldBytes = patternBytes(3000, 11);
  const Bytes newBytes = patternBytes(2000, 99);
  FileSpec spec = fileNamed("settings.q9s");
  for (const ReplaceCase& row : kReplaceCases) {
    ASSERT_EQ(writeWhole(spec, oldBytes), kFileOk) << row.name;
    FileStream file;
    ASSERT_EQ(openFileSpec(&spec, &file, kFileForWriting, 0), kFileOk) << row.name;
    file.failWritesAt = row.failWritesAt;
    writeAll(&file, newBytes, 100);
    EXPECT_EQ(readWhole(spec), oldBytes) << row.name << " (while writing)";
    if (row.complete) setFileEnd(&file);
    EXPECT_EQ(closeFileStream(&file), row.closeStatus) << row.name;
    EXPECT_EQ(readWhole(spec), row.replaced ? newBytes : oldBytes) << row.name;
    EXPECT_FALSE(exists(std::string(spec.path) + "~")) << row.name;
  }
}

TEST_F(FileStreamOnDisk, WritingCreatesAMissingFileAndReadingNeedsOne) {
  FileSpec spec = fileNamed("new file");
  EXPECT_FALSE(exists(spec.path));
  FileStream file;
  EXPECT_EQ(openFileSpec(&spec, &file, kFileForReading, 0), kFileCannotOpen);
  EXPECT_FALSE(file.isOpen);
  EXPECT_EQ(closeFileStream(&file), kFileOk);  // closing what failed to open does nothing
  ASSERT_EQ(writeWhole(spec, {1, 2, 3, 4, 5}), kFileOk);
  EXPECT_EQ(readWhole(spec), (Bytes{1, 2, 3, 4, 5}));

  // The big-endian readers on a real file, and a count beyond its end.
  ASSERT_EQ(openFileSpec(&spec, &file, kFileForReading, 0), kFileOk);
  EXPECT_EQ(file.size, 5);
  int32_t number = 0;
  EXPECT_EQ(readInt32BE(&file, &number), kFileOk);
  EXPECT_EQ(number, 0x01020304);
  uint8_t buffer[4] = {};
  int32_t count = 2;
  EXPECT_EQ(readFileBytes(&file, buffer, &count), kFileReadFailed);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(readByte(&file, &buffer[0]), kFileOk);
  EXPECT_EQ(buffer[0], 5);
  EXPECT_EQ(closeFileStream(&file), kFileOk);
}

TEST_F(FileStreamOnDisk, PathsThatCannotBeOpened) {
  FileStream file;
  FileSpec empty{};
  EXPECT_EQ(openFileSpec(&empty, &file, kFileForWriting, 0), kFileCannotOpen);
  EXPECT_EQ(openFileSpec(nullptr, &file, kFileForReading, 0), kFileCannotOpen);
  FileSpec inMissingFolder;
  ASSERT_EQ(joinPath(&inMissingFolder, folder.path, "missing"), kFileOk);
  ASSERT_EQ(joinPath(&inMissingFolder, inMissingFolder.path, "file"), kFileOk);
  EXPECT_EQ(openFileSpec(&inMissingFolder, &file, kFileForWriting, 0), kFileCannotOpen);
  // The replacement's name needs one more character than the path itself.
  FileSpec longest{};
  std::string name(kFileSpecPathCapacity - 1 - std::strlen(folder.path), 'n');
  ASSERT_EQ(joinPath(&longest, folder.path, name.c_str()), kFileOk);
  EXPECT_EQ(openFileSpec(&longest, &file, kFileForWriting, 0), kFileCannotOpen);
  EXPECT_EQ(openFileSpec(&folder, &file, kFileForReading, 0), kFileCannotOpen);
}

#ifndef _WIN32
// The kernel itself refuses the write here (the file-size limit), not the fault knob.
TEST_F(FileStreamOnDisk, AKernelWriteFailureKeepsTheOldFile) {
  const Bytes oldBytes = patternBytes(3000, 11);
  const Bytes newBytes = patternBytes(2000, 99);
  FileSpec spec = fileNamed("map");
  ASSERT_EQ(writeWhole(spec, oldBytes), kFileOk);

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  FileStream file;
  FileStatus opened = openFileSpec(&spec, &file, kFileForWriting, 0);
  FileStatus lastWrite = writeAll(&file, newBytes, 300);
  FileStatus ended = setFileEnd(&file);
  FileStatus closed = closeFileStream(&file);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);

  EXPECT_EQ(opened, kFileOk);
  EXPECT_EQ(lastWrite, kFileWriteFailed);
  EXPECT_EQ(ended, kFileWriteFailed);
  EXPECT_EQ(closed, kFileWriteFailed);
  EXPECT_EQ(readWhole(spec), oldBytes);
  EXPECT_FALSE(exists(std::string(spec.path) + "~"));
}
#endif

}  // namespace
