// Open files: big-endian writers and readers, refused counts, the buffered stream, and the
// replacement of a file that keeps the old one when a write fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "files/filespec.h"
#include "files/filestream.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tests/common/nowait.h"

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
    FileSpec temp{};
    ASSERT_TRUE(temporaryFolderPath(temp.path, sizeof temp.path));
    std::string name = "qm-files-" + std::to_string(systemFileTime()) + "-" +
                       std::to_string(++serial);
    ASSERT_EQ(makeSubfolderSpec(&temp, name.c_str(), &folder), kFileOk);
  }
  void TearDown() override {
    for (const std::string& path : made) deleteFileAtPath(path.c_str());
    EXPECT_TRUE(removeFolderAtPath(folder.path)) << "a file was left behind in " << folder.path;
  }
  FileSpec fileNamed(const char* name) {
    FileSpec spec;
    EXPECT_EQ(joinPath(&spec, folder.path, name), kFileOk);
    made.push_back(spec.path);
    return spec;
  }
  static FileStatus writeWhole(const FileSpec& spec, const Bytes& bytes, int kind = kChosenFile) {
    FileStream file;
    FileStatus status = openFileSpec(&spec, &file, kFileForWriting, kind);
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
  static std::string nameOf(const char* path) {
    FileSpec spec{};
    std::strcpy(spec.path, path);
    char name[kFileSpecPathCapacity];
    fileNameOfSpec(&spec, name, sizeof name);
    return name;
  }
#ifndef _WIN32
  // Whether a child process of the user reaches the test's folder. TMPDIR may be a folder of
  // this user's alone (as login modules set it), which no other user enters: the test's folder
  // then moves under /tmp, which every user may enter. False when the user reaches neither.
  bool folderReachableBy(uid_t user) {
    auto reaches = [user](const char* path) {
      const pid_t child = fork();
      if (child == 0)
        _exit(setgid(user) == 0 && setuid(user) == 0 && access(path, X_OK) == 0 ? 0 : 1);
      int status = 0;
      return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0;
    };
    if (reaches(folder.path)) return true;
    FileSpec shared{};
    std::strcpy(shared.path, "/tmp/");
    FileSpec moved;
    const std::string name = "qm-files-" + std::to_string(systemFileTime()) + "-shared";
    if (makeSubfolderSpec(&shared, name.c_str(), &moved) != kFileOk ||
        !removeFolderAtPath(folder.path))
      return false;
    folder = moved;
    return reaches(folder.path);
  }
#endif
  std::set<std::string> namesInFolder() const {
    std::set<std::string> names;
    listFolder(folder.path, [](const FolderEntry& e, void* c) {
      static_cast<std::set<std::string>*>(c)->insert(e.name);
    }, &names);
    return names;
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
    EXPECT_EQ(namesInFolder(), std::set<std::string>{"settings.q9s"}) << row.name << ": no replacement left";
  }
}

// The replacement is written under a name of its own: files whose names a backup tool or a
// temporary writer might use stay as they were, whether the write succeeds or fails.
TEST_F(FileStreamOnDisk, NeighboursSurviveEveryWrite) {
  FileSpec spec = fileNamed("preset.q9s");
  const char* neighbours[] = {"preset.q9s~", "preset.q9s.tmp", "~preset.q9s", ".~preset.q9s"};
  std::set<std::string> names{"preset.q9s"};
  for (size_t i = 0; i < sizeof neighbours / sizeof *neighbours; ++i) {
    FileSpec other = fileNamed(neighbours[i]);
    ASSERT_EQ(writeWhole(other, patternBytes(100 + i, static_cast<uint8_t>(i))), kFileOk);
    names.insert(neighbours[i]);
  }
  const Bytes newBytes = patternBytes(2000, 99);
  for (const ReplaceCase& row : kReplaceCases) {
    ASSERT_EQ(writeWhole(spec, patternBytes(3000, 11)), kFileOk) << row.name;
    FileStream file;
    ASSERT_EQ(openFileSpec(&spec, &file, kFileForWriting, 0), kFileOk) << row.name;
    file.failWritesAt = row.failWritesAt;
    writeAll(&file, newBytes, 100);
    if (row.complete) setFileEnd(&file);
    EXPECT_EQ(closeFileStream(&file), row.closeStatus) << row.name;
    EXPECT_EQ(readWhole(spec), row.replaced ? newBytes : patternBytes(3000, 11)) << row.name;
    for (size_t i = 0; i < sizeof neighbours / sizeof *neighbours; ++i) {
      FileSpec other;
      joinPath(&other, folder.path, neighbours[i]);
      EXPECT_EQ(readWhole(other), patternBytes(100 + i, static_cast<uint8_t>(i))) << row.name << ": " << neighbours[i];
    }
    EXPECT_EQ(namesInFolder(), names) << row.name;
  }
}

// Writers replace a file while readers open it: every read finds one whole version of the file,
// never a cut or half-written one. (On Windows a replacement may fail while a reader holds the
// file open; the old file then stays, whole.)
TEST_F(FileStreamOnDisk, ConcurrentReadersNeverSeeATornFile) {
  FileSpec spec = fileNamed("shared settings");
  const Bytes versions[] = {patternBytes(3000, 1), patternBytes(5000, 2), patternBytes(700, 3)};
  ASSERT_EQ(writeWhole(spec, versions[0]), kFileOk);
  std::atomic<int> writersLeft{2};
  std::atomic<int> replaced{0};
  auto writer = [&](int first) {
    for (int i = 0; i < 150; ++i)
      if (writeWhole(spec, versions[(first + i) % 3]) == kFileOk) ++replaced;
    --writersLeft;
  };
  std::thread a(writer, 0), b(writer, 1);
  int reads = 0, torn = 0;
  for (int tries = 0; (writersLeft > 0 || reads < 50) && tries < 1000000; ++tries) {
    FileStream file;
    if (openFileSpec(&spec, &file, kFileForReading, 0) != kFileOk) continue;  // not a read
    Bytes seen(static_cast<size_t>(file.size));
    int32_t count = static_cast<int32_t>(seen.size());
    readFileBytes(&file, seen.data(), &count);
    closeFileStream(&file);
    ++reads;
    if (seen != versions[0] && seen != versions[1] && seen != versions[2]) ++torn;
  }
  a.join();
  b.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_GT(replaced.load(), 0);
  const Bytes last = readWhole(spec);
  EXPECT_TRUE(last == versions[0] || last == versions[1] || last == versions[2]);
  EXPECT_EQ(namesInFolder(), std::set<std::string>{"shared settings"});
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
  EXPECT_EQ(openFileSpec(&folder, &file, kFileForReading, 0), kFileCannotOpen);
}

// The replacement's name depends on the folder alone, so the longest path is written too.
TEST_F(FileStreamOnDisk, TheLongestPathIsReplacedToo) {
  const std::string name(kFileSpecPathCapacity - 1 - std::strlen(folder.path), 'n');
  FileSpec longest = fileNamed(name.c_str());
  ASSERT_EQ(std::strlen(longest.path), size_t(kFileSpecPathCapacity - 1));
  ASSERT_EQ(writeWhole(longest, {1, 2, 3}), kFileOk);
  ASSERT_EQ(writeWhole(longest, {4, 5}), kFileOk);
  EXPECT_EQ(readWhole(longest), (Bytes{4, 5}));
  EXPECT_EQ(namesInFolder(), std::set<std::string>{name});
}

// A write whose writer ended without closing it (its process killed) leaves its replacement
// behind; the next write of the same file removes it. A replacement another writer is still
// writing stays, and so does what an ended writer of another file left.
TEST_F(FileStreamOnDisk, ALaterWriteRemovesWhatAnEndedWriterOfTheFileLeft) {
  FileSpec spec = fileNamed("export.psd");
  FileSpec other = fileNamed("other.psd");
  ASSERT_EQ(writeWhole(spec, patternBytes(300, 1)), kFileOk);
  // Ends mid-write as a killed process would: its handle goes, the stream is never closed.
  auto abandon = [&](const FileSpec& target) {
    FileStream file;
    EXPECT_EQ(openFileSpec(&target, &file, kFileForWriting, 0), kFileOk);
    writeAll(&file, patternBytes(5000, 2), 1000);
    made.push_back(file.tempPath);
    closeFileHandle(file.handle);
    return nameOf(file.tempPath);
  };
  const std::string leftOfFile = abandon(spec);
  const std::string leftOfOther = abandon(other);
  ASSERT_EQ(namesInFolder(), (std::set<std::string>{"export.psd", leftOfFile, leftOfOther}));

  FileStream running;
  ASSERT_EQ(openFileSpec(&spec, &running, kFileForWriting, 0), kFileOk);
  made.push_back(running.tempPath);
  const std::string runningName = nameOf(running.tempPath);
  writeAll(&running, patternBytes(700, 3), 100);

  EXPECT_EQ(writeWhole(spec, patternBytes(400, 4)), kFileOk);
  EXPECT_EQ(readWhole(spec), patternBytes(400, 4));
  EXPECT_EQ(namesInFolder(), (std::set<std::string>{"export.psd", runningName, leftOfOther}));

  // The writer that was at work all along finishes its write.
  writeAll(&running, patternBytes(300, 5), 100);
  setFileEnd(&running);
  EXPECT_EQ(closeFileStream(&running), kFileOk);
  Bytes expected = patternBytes(700, 3);
  const Bytes tail = patternBytes(300, 5);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(readWhole(spec), expected);

  EXPECT_EQ(writeWhole(other, patternBytes(10, 6)), kFileOk);
  EXPECT_EQ(namesInFolder(), (std::set<std::string>{"export.psd", "other.psd"}));
}

// The replacement is hidden while it is written (a dot name natively, the attribute on
// Windows); the file it becomes is not.
TEST_F(FileStreamOnDisk, OnlyTheReplacementBeingWrittenIsHidden) {
  FileSpec spec = fileNamed("result.png");
  auto hiddenNames = [&] {
    std::set<std::string> hidden;
    listFolder(folder.path, [](const FolderEntry& e, void* c) {
      if (e.hidden) static_cast<std::set<std::string>*>(c)->insert(e.name);
    }, &hidden);
    return hidden;
  };
  for (const char* round : {"a new file", "a file replaced"}) {
    FileStream file;
    ASSERT_EQ(openFileSpec(&spec, &file, kFileForWriting, 0), kFileOk) << round;
    writeAll(&file, patternBytes(100, 7), 50);
    EXPECT_EQ(hiddenNames().size(), 1u) << round;
    EXPECT_EQ(namesInFolder().size(), std::string(round) == "a new file" ? 1u : 2u) << round;
    setFileEnd(&file);
    EXPECT_EQ(closeFileStream(&file), kFileOk) << round;
    EXPECT_EQ(hiddenNames(), std::set<std::string>{}) << round;
    EXPECT_EQ(namesInFolder(), std::set<std::string>{"result.png"}) << round;
  }
}

// A read-only file is not replaced: the write fails as any failed write does, the old file stays
// as it was, and no replacement is left.
TEST_F(FileStreamOnDisk, AReadOnlyFileIsNotReplaced) {
  FileSpec spec = fileNamed("locked.q9s");
  ASSERT_EQ(writeWhole(spec, patternBytes(300, 1)), kFileOk);
#ifdef _WIN32
  ASSERT_EQ(_chmod(spec.path, _S_IREAD), 0);
#else
  ASSERT_EQ(chmod(spec.path, 0444), 0);
#endif
  EXPECT_EQ(writeWhole(spec, patternBytes(200, 2)), kFileWriteFailed);
  EXPECT_EQ(readWhole(spec), patternBytes(300, 1));
  EXPECT_EQ(namesInFolder(), std::set<std::string>{"locked.q9s"});
#ifdef _WIN32
  ASSERT_EQ(_chmod(spec.path, _S_IREAD | _S_IWRITE), 0);
#else
  struct stat st;
  ASSERT_EQ(stat(spec.path, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
#endif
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
  EXPECT_EQ(namesInFolder(), std::set<std::string>{"map"});
}

// A folder so deep that the replacement's name has room for one hexadecimal digit: sixteen
// possible names, which the test can take beforehand. Whatever holds such a name (a file, a link
// to a file elsewhere, a dangling link, a folder) is neither opened nor followed nor cut; the
// write uses a free name, or fails with the old file whole when none is left.
TEST_F(FileStreamOnDisk, TakenReplacementNamesAreNeverFollowedOrCut) {
  std::string deep = folder.path;
  std::vector<std::string> levels;
  while (deep.size() < kFileSpecPathCapacity - 4) {
    const size_t left = kFileSpecPathCapacity - 4 - deep.size();
    deep += std::string((left > 101 ? 100 : left) - 1, 'd') + "/";
    ASSERT_EQ(mkdir(deep.c_str(), 0777), 0) << deep;
    levels.push_back(deep);
  }
  ASSERT_EQ(deep.size(), size_t(kFileSpecPathCapacity - 4));  // room for ".~" and one digit
  const std::string target = deep + "abc";
  FileSpec spec{};
  std::strcpy(spec.path, target.c_str());
  const std::string victim = std::string(folder.path) + "victim";
  made.push_back(victim);
  FileSpec victimSpec{};
  std::strcpy(victimSpec.path, victim.c_str());
  ASSERT_EQ(writeWhole(victimSpec, patternBytes(500, 5)), kFileOk);
  ASSERT_EQ(writeWhole(spec, patternBytes(300, 3)), kFileOk);

  const std::string digits = "0123456789abcdef";
  auto taken = [&](char digit) { return deep + ".~" + digit; };
  auto plant = [&](char digit) {
    const std::string path = taken(digit);
    switch (digits.find(digit) % 4) {
      case 0: return symlink(victim.c_str(), path.c_str()) == 0;
      case 1: return symlink((deep + "nowhere").c_str(), path.c_str()) == 0;
      case 2: return mkdir(path.c_str(), 0777) == 0;
      default: {
        FILE* f = std::fopen(path.c_str(), "wb");
        return f && std::fwrite("planted", 1, 7, f) == 7 && std::fclose(f) == 0;
      }
    }
  };
  auto plantedIntact = [&](char digit) {
    const std::string path = taken(digit);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    switch (digits.find(digit) % 4) {
      case 0:
      case 1: return S_ISLNK(st.st_mode);
      case 2: return S_ISDIR(st.st_mode);
      default: return S_ISREG(st.st_mode) && st.st_size == 7;
    }
  };
  // Fifteen names taken: the sixteenth is found.
  for (char d : digits.substr(0, 15)) ASSERT_TRUE(plant(d)) << d;
  ASSERT_EQ(writeWhole(spec, patternBytes(400, 4)), kFileOk);
  EXPECT_EQ(readWhole(spec), patternBytes(400, 4));
  // All sixteen taken: the write is refused and the old file stays.
  ASSERT_TRUE(plant('f'));
  FileStream file;
  EXPECT_EQ(openFileSpec(&spec, &file, kFileForWriting, 0), kFileCannotOpen);
  EXPECT_EQ(readWhole(spec), patternBytes(400, 4));
  for (char d : digits) EXPECT_TRUE(plantedIntact(d)) << d;
  EXPECT_EQ(readWhole(victimSpec), patternBytes(500, 5)) << "a link was followed";
  struct stat st;
  EXPECT_NE(lstat((deep + "nowhere").c_str(), &st), 0) << "a dangling link was followed";

  for (char d : digits) {
    if (digits.find(d) % 4 == 2) rmdir(taken(d).c_str()); else unlink(taken(d).c_str());
  }
  unlink(target.c_str());
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) EXPECT_EQ(rmdir(level->c_str()), 0);
}

// Every name in a folder, a link that leads nowhere included (listFolder leaves those out).
std::set<std::string> entriesOf(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.insert(e->d_name);
    closedir(dir);
  }
  return names;
}

// A replacement takes the permission bits of the file it replaces; a new file gets those of any
// newly created file, but one of the temporary state is its owner's alone.
TEST_F(FileStreamOnDisk, TheReplacedFilesPermissionBitsStay) {
  FileSpec spec = fileNamed("private.q9s");
  for (mode_t mode : {0600, 0640, 0755, 0604, 0200}) {
    ASSERT_EQ(writeWhole(spec, patternBytes(300, 1)), kFileOk);
    ASSERT_EQ(chmod(spec.path, mode), 0);
    EXPECT_EQ(writeWhole(spec, patternBytes(200, 2)), kFileOk) << std::oct << mode;
    struct stat st;
    ASSERT_EQ(stat(spec.path, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    chmod(spec.path, 0600);
    EXPECT_EQ(readWhole(spec), patternBytes(200, 2)) << std::oct << mode;
  }
  FileSpec fresh = fileNamed("fresh.q9s");
  FileSpec plain = fileNamed("plain");
  ASSERT_EQ(writeWhole(fresh, {1}), kFileOk);
  FILE* f = std::fopen(plain.path, "wb");
  ASSERT_TRUE(f && std::fclose(f) == 0);
  struct stat written, created;
  ASSERT_EQ(stat(fresh.path, &written), 0);
  ASSERT_EQ(stat(plain.path, &created), 0);
  EXPECT_EQ(written.st_mode & 07777, created.st_mode & 07777);
  FileSpec state = fileNamed("state");
  ASSERT_EQ(writeWhole(state, {1}, kTemporaryStateFile), kFileOk);
  ASSERT_EQ(stat(state.path, &written), 0);
  EXPECT_EQ(written.st_mode & 07777, 0600u);
}

// Writing through a symbolic link replaces the file the link leads to, from that file's own
// folder, and the link stays a link. A link that leads nowhere, links in a circle, or a link
// whose path does not fit cannot be written: nothing is created or changed.
TEST_F(FileStreamOnDisk, LinksAreFollowedToTheFileTheyName) {
  const std::string base = folder.path;
  const std::string real = base + "real/";
  ASSERT_EQ(mkdir(real.c_str(), 0777), 0);
  const std::string target = real + "target";
  made.push_back(target);
  std::string far = "real/";
  while (base.size() + far.size() < size_t(kFileSpecPathCapacity)) far += "../real/";
  far += "target";
  struct Link {
    const char* name;
    std::string to;
  };
  const Link links[] = {{"absolute", target},   {"relative", "real/target"}, {"chain", "absolute"},
                        {"dangling", "real/no"}, {"loopA", "loopB"},          {"loopB", "loopA"},
                        {"self", "self"},        {"far", far}};
  for (const Link& link : links) {
    made.push_back(base + link.name);
    ASSERT_EQ(symlink(link.to.c_str(), (base + link.name).c_str()), 0) << link.name;
  }
  struct Row {
    const char* link;
    FileStatus status;
  } rows[] = {
      {"absolute", kFileOk}, {"relative", kFileOk},       {"chain", kFileOk},
      {"dangling", kFileCannotOpen}, {"loopA", kFileCannotOpen}, {"self", kFileCannotOpen},
      {"far", kFileCannotOpen},
  };
  FileSpec targetSpec{};
  std::strcpy(targetSpec.path, target.c_str());
  std::set<std::string> names{"real"};
  for (const Link& link : links) names.insert(link.name);
  uint8_t seed = 10;
  for (const Row& row : rows) {
    ASSERT_EQ(writeWhole(targetSpec, patternBytes(300, seed)), kFileOk);
    FileSpec spec{};
    std::strcpy(spec.path, (base + row.link).c_str());
    EXPECT_EQ(writeWhole(spec, patternBytes(200, ++seed)), row.status) << row.link;
    const Bytes expected = row.status == kFileOk ? patternBytes(200, seed) : patternBytes(300, seed - 1);
    EXPECT_EQ(readWhole(targetSpec), expected) << row.link;
    for (const Link& link : links) {
      char to[kFileSpecPathCapacity * 2] = {};
      const ssize_t length = readlink((base + link.name).c_str(), to, sizeof to - 1);
      EXPECT_EQ(length, ssize_t(link.to.size())) << row.link;
      EXPECT_EQ(to, link.to) << row.link;
    }
    EXPECT_EQ(entriesOf(base), names) << row.link;
    EXPECT_EQ(entriesOf(real), std::set<std::string>{"target"}) << row.link;
  }
  unlink(target.c_str());
  EXPECT_EQ(rmdir(real.c_str()), 0);
}

// Full-length replacement names are this file's own, yet whatever else holds one (a link to a
// file, a link to nothing, a folder) is neither followed nor removed: the write takes the next
// free name.
TEST_F(FileStreamOnDisk, OtherThingsOfAReplacementsNameAreNeverRemoved) {
  FileSpec spec = fileNamed("kept.q9s");
  FileSpec victim = fileNamed("victim");
  ASSERT_EQ(writeWhole(victim, patternBytes(500, 5)), kFileOk);
  ASSERT_EQ(writeWhole(spec, patternBytes(300, 3)), kFileOk);
  // The first three names the file's writers use, found by holding them.
  FileStream held[3];
  std::vector<std::string> taken;
  for (FileStream& file : held) {
    ASSERT_EQ(openFileSpec(&spec, &file, kFileForWriting, 0), kFileOk);
    taken.push_back(file.tempPath);
  }
  for (FileStream& file : held) EXPECT_EQ(closeFileStream(&file), kFileOk);  // abandoned: removed
  for (const std::string& path : taken) made.push_back(path);
  ASSERT_EQ(symlink(victim.path, taken[0].c_str()), 0);
  ASSERT_EQ(symlink((std::string(folder.path) + "nowhere").c_str(), taken[1].c_str()), 0);
  ASSERT_EQ(mkdir(taken[2].c_str(), 0777), 0);
  const std::set<std::string> before = entriesOf(folder.path);
  ASSERT_EQ(before.size(), 5u);

  EXPECT_EQ(writeWhole(spec, patternBytes(400, 4)), kFileOk);
  EXPECT_EQ(readWhole(spec), patternBytes(400, 4));
  EXPECT_EQ(entriesOf(folder.path), before);
  EXPECT_EQ(readWhole(victim), patternBytes(500, 5));
  struct stat st;
  EXPECT_TRUE(lstat(taken[0].c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  EXPECT_TRUE(lstat(taken[1].c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  EXPECT_TRUE(lstat(taken[2].c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  EXPECT_NE(lstat((std::string(folder.path) + "nowhere").c_str(), &st), 0);
  rmdir(taken[2].c_str());
}
// What a name may hold beside a plain file, and whether a chosen file is reached through it.
struct NameHolder {
  const char* name;
  bool (*make)(const std::string& path, const std::string& folder);
  bool chosenFileThere;  // a link to a plain file: a chosen file is written and read through it
};

bool makePipe(const std::string& path, const std::string&) { return mkfifo(path.c_str(), 0666) == 0; }
bool makeFolder(const std::string& path, const std::string&) { return mkdir(path.c_str(), 0777) == 0; }
bool makeSocket(const std::string& path, const std::string&) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return bound;
}
bool linkTo(const std::string& path, const std::string& target) {
  return symlink(target.c_str(), path.c_str()) == 0;
}
// A null device of the folder's own where the test may make one; the system's otherwise.
bool makeLinkToDevice(const std::string& path, const std::string& folder) {
  const std::string node = folder + "device";
  const bool own = mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  return linkTo(path, own ? node : "/dev/null");
}
bool makeLinkToPipe(const std::string& path, const std::string& folder) {
  return makePipe(folder + "pipe", folder) && linkTo(path, folder + "pipe");
}
bool makeLinkToFolder(const std::string& path, const std::string& folder) {
  return makeFolder(folder + "sub", folder) && linkTo(path, folder + "sub");
}
bool makeLinkToFile(const std::string& path, const std::string& folder) {
  FILE* f = std::fopen((folder + "file").c_str(), "wb");
  return f && std::fwrite("linked", 1, 6, f) == 6 && std::fclose(f) == 0 && linkTo(path, folder + "file");
}

// The kinds of the name and of what it leads to, and every name of the folder.
std::string describe(const std::string& path, const std::string& folder) {
  struct stat named, reached;
  std::string text = lstat(path.c_str(), &named) == 0 ? std::to_string(named.st_mode & S_IFMT) : "none";
  text += stat(path.c_str(), &reached) == 0 ? "/" + std::to_string(reached.st_mode & S_IFMT) : "/none";
  for (const std::string& name : entriesOf(folder)) text += " " + name;
  return text;
}

// Only a plain file is replaced or read: a pipe, folder, socket or device, named or reached
// through a link, is refused as it is, and a read never waits for a pipe's writer. A link at a
// temporary-state name is refused even when it leads to a plain file; a chosen file is reached
// through it.
TEST_F(FileStreamOnDisk, NothingButAPlainFileIsReplacedOrRead) {
  const NameHolder holders[] = {
      {"a pipe", makePipe, false},
      {"a folder", makeFolder, false},
      {"a socket", makeSocket, false},
      {"a link to a device", makeLinkToDevice, false},
      {"a link to a pipe", makeLinkToPipe, false},
      {"a link to a folder", makeLinkToFolder, false},
      {"a link to a plain file", makeLinkToFile, true},
  };
  const std::string base = std::string(folder.path) + "holders/";
  for (const NameHolder& holder : holders) {
    for (int kind : {int(kChosenFile), int(kTemporaryStateFile)}) {
      SCOPED_TRACE(std::string(holder.name) + (kind == kChosenFile ? ", chosen" : ", temporary state"));
      ASSERT_EQ(mkdir(base.c_str(), 0777), 0);
      const std::string path = base + "name";
      ASSERT_TRUE(holder.make(path, base));
      FileSpec spec{};
      std::strcpy(spec.path, path.c_str());
      const std::string before = describe(path, base);
      const bool reached = holder.chosenFileThere && kind == kChosenFile;

      EXPECT_EQ(writeWhole(spec, patternBytes(200, 2), kind), reached ? kFileOk : kFileCannotOpen);
      if (!reached) {
        EXPECT_EQ(describe(path, base), before);
      }
      FileStatus read = kFileOk;
      EXPECT_TRUE(nowait::returnsByItself(
          [&] {
            FileStream file;
            read = openFileSpec(&spec, &file, kFileForReading, kind);
            closeFileStream(&file);
          },
          [&] {
            const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) close(fd);
          }));
      EXPECT_EQ(read, reached ? kFileOk : kFileCannotOpen);
      if (reached) {
        EXPECT_EQ(readWhole(spec), patternBytes(200, 2));
      }
      std::system(("rm -rf '" + base + "'").c_str());
    }
  }
}

// Another user's file in a folder everybody may write is refused like a read-only one: whether
// this user may write it counts, not its bits alone. The superuser may write any file with a
// write bit, so a child process plays the other user there; anyone else meets its own file
// whose bits let everybody write it but its owner.
TEST_F(FileStreamOnDisk, AFileThisUserMayNotWriteIsNotReplaced) {
  const bool superuser = geteuid() == 0;
  if (superuser && !folderReachableBy(65534))
    GTEST_SKIP() << "user 65534 can reach neither the temporary folder nor /tmp";
  FileSpec spec = fileNamed("theirs.q9s");
  ASSERT_EQ(writeWhole(spec, patternBytes(300, 1)), kFileOk);
  ASSERT_EQ(chmod(folder.path, 0777), 0);
  ASSERT_EQ(chmod(spec.path, superuser ? 0644 : 0466), 0);
  struct stat before;
  ASSERT_EQ(stat(spec.path, &before), 0);
  auto writeBothKinds = [&] {
    return writeWhole(spec, patternBytes(200, 2), kChosenFile) == kFileWriteFailed &&
           writeWhole(spec, patternBytes(200, 2), kTemporaryStateFile) == kFileWriteFailed;
  };
  if (superuser) {
    const pid_t child = fork();
    if (child == 0) _exit(setgid(65534) != 0 || setuid(65534) != 0 ? 2 : writeBothKinds() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  } else {
    EXPECT_TRUE(writeBothKinds());
  }
  struct stat after;
  ASSERT_EQ(stat(spec.path, &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(readWhole(spec), patternBytes(300, 1));
  EXPECT_EQ(namesInFolder(), std::set<std::string>{"theirs.q9s"});
}

// A folder's bits and owner, and the owner of a name in it (a file or a link): whether this
// user may replace the file, or follow the link.
struct SharedFolderCase {
  const char* name;
  mode_t folderMode;
  uid_t folderOwner, owner;
  bool allowed;
};

// In a sticky folder (as /tmp) only a file's owner, the folder's owner or the superuser may
// replace the file, whatever its bits: another user's file there is refused as read-only when
// it is opened, before anything is written. A child process at another user plays this user.
TEST_F(FileStreamOnDisk, AnotherUsersFileInAStickyFolderIsRefusedBeforeAWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs the superuser";
  constexpr uid_t kUser = 65534;
  if (!folderReachableBy(kUser))
    GTEST_SKIP() << "user 65534 can reach neither the temporary folder nor /tmp";
  const SharedFolderCase rows[] = {
      {"a third's file in a sticky folder", 01777, 0, 0, false},
      {"in the user's own sticky folder", 01777, kUser, 0, true},
      {"the user's own file in a sticky folder", 01777, 0, kUser, true},
      {"a folder without the sticky bit", 0777, 0, 0, true},
  };
  for (const auto& row : rows) {
    for (int kind : {int(kChosenFile), int(kTemporaryStateFile)}) {
      SCOPED_TRACE(std::string(row.name) + (kind == kChosenFile ? ", chosen" : ", temporary state"));
      const std::string shared = std::string(folder.path) + "shared";
      ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
      FileSpec spec{};
      std::strcpy(spec.path, (shared + "/file").c_str());
      ASSERT_EQ(writeWhole(spec, patternBytes(300, 1)), kFileOk);
      ASSERT_EQ(chown(spec.path, row.owner, row.owner), 0);
      ASSERT_EQ(chmod(spec.path, 0666), 0);
      ASSERT_EQ(chown(shared.c_str(), row.folderOwner, row.folderOwner), 0);
      ASSERT_EQ(chmod(shared.c_str(), row.folderMode), 0);
      const pid_t child = fork();
      if (child == 0) {
        if (setgid(kUser) != 0 || setuid(kUser) != 0) _exit(2);
        FileStream file;
        const FileStatus opened = openFileSpec(&spec, &file, kFileForWriting, kind);
        if (opened == kFileOk) {
          writeAll(&file, patternBytes(200, 2), 1000);
          setFileEnd(&file);
        }
        const FileStatus closed = closeFileStream(&file);
        _exit(row.allowed ? (opened == kFileOk && closed == kFileOk ? 0 : 1) : (opened == kFileWriteFailed ? 0 : 1));
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
      EXPECT_EQ(readWhole(spec), patternBytes(row.allowed ? 200 : 300, row.allowed ? 2 : 1));
      EXPECT_EQ(entriesOf(shared), std::set<std::string>{"file"});
      std::system(("rm -rf '" + shared + "'").c_str());
    }
  }
}

// A chosen file is written through a link only where the system would follow it: in a sticky
// folder that anyone may write, a link that neither this user nor the folder's owner made is
// refused and the file it names kept; elsewhere, and for those two, the file is replaced.
TEST_F(FileStreamOnDisk, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's link needs the superuser";
  constexpr uid_t kOther = 65534;
  const SharedFolderCase rows[] = {
      {"another's link in a sticky folder anyone may write", 01777, 0, kOther, false},
      {"this user's link there", 01777, 0, 0, true},
      {"the folder owner's link there", 01777, kOther, kOther, true},
      {"another's link in a folder without the sticky bit", 0777, 0, kOther, true},
      {"another's link in a sticky folder its group alone may write", 01770, 0, kOther, true},
  };
  FileSpec target = fileNamed("target.q9s");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(writeWhole(target, patternBytes(300, 1)), kFileOk);
    const std::string shared = std::string(folder.path) + "shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    FileSpec link{};
    std::strcpy(link.path, (shared + "/chosen.q9s").c_str());
    ASSERT_EQ(symlink(target.path, link.path), 0);
    ASSERT_EQ(lchown(link.path, row.owner, row.owner), 0);
    ASSERT_EQ(chown(shared.c_str(), row.folderOwner, row.folderOwner), 0);
    ASSERT_EQ(chmod(shared.c_str(), row.folderMode), 0);
    // Read through the link first: a planted link shows nothing of the file it leads to.
    EXPECT_EQ(readWhole(link), row.allowed ? patternBytes(300, 1) : Bytes({0xDE, 0xAD}));
    EXPECT_EQ(writeWhole(link, patternBytes(200, 2)), row.allowed ? kFileOk : kFileCannotOpen);
    EXPECT_EQ(readWhole(target), patternBytes(row.allowed ? 200 : 300, row.allowed ? 2 : 1));
    EXPECT_EQ(entriesOf(shared), std::set<std::string>{"chosen.q9s"});
    std::system(("rm -rf '" + shared + "'").c_str());
  }
}

// A lock whose name has come to name another file is tried again, within the wait as a held one
// is: where that never ends (a file system whose lstat and fstat disagree), the wait still does.
TEST_F(FileStreamOnDisk, TheLockFilesWaitEndsWhateverTheRetry) {
  FileSpec lock = fileNamed("map lock");
  setLockFileNameMismatchForTesting(true);
  FileHandle taken = 0;
  EXPECT_TRUE(nowait::returnsByItself([&] { taken = acquireLockFile(lock.path, 50); },
                                      [] { setLockFileNameMismatchForTesting(false); }));
  setLockFileNameMismatchForTesting(false);
  EXPECT_EQ(taken, kNoFileHandle);
  if (taken != kNoFileHandle) releaseLockFile(taken, lock.path);
}
#endif

// Only a lock file that another holder holds is waited for. A folder at the lock's name, or on
// Windows a read-only file, is no lock file now or later: the lock is given up at once however
// long the wait, and the name is left as it is. A held lock is waited for and taken as its holder
// lets go.
TEST_F(FileStreamOnDisk, OnlyAHeldLockIsWaitedFor) {
  FileSpec lock = fileNamed("map lock");
  const auto kindThere = [&] {
    struct Seen {
      std::string kind = "nothing";
    } seen;
    listFolder(folder.path, [](const FolderEntry& e, void* c) {
      if (std::string(e.name) == "map lock")
        static_cast<Seen*>(c)->kind = e.isFolder ? "a folder" : e.readOnly ? "a read-only file" : "a file";
    }, &seen);
    return seen.kind;
  };
  struct Row {
    const char* name;
    std::function<bool()> make, remove;
  };
  const Row rows[] = {
      {"a folder", [&] { return createFolderAtPath(lock.path); }, [&] { return removeFolderAtPath(lock.path); }},
#ifdef _WIN32
      {"a read-only file",
       [&] { return writeWhole(lock, patternBytes(10, 1)) == kFileOk && _chmod(lock.path, _S_IREAD) == 0; },
       [&] { return _chmod(lock.path, _S_IREAD | _S_IWRITE) == 0 && deleteFileAtPath(lock.path); }},
#endif
  };
  constexpr uint32_t kEndlessWait = 0xFFFFFFFF;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.make());
    FileHandle taken = kNoFileHandle;
    // Were it waited for, the wait ends only when the name is freed.
    EXPECT_TRUE(nowait::returnsByItself([&] { taken = acquireLockFile(lock.path, kEndlessWait); },
                                        [&] { row.remove(); }));
    EXPECT_EQ(taken, kNoFileHandle);
    if (taken != kNoFileHandle) releaseLockFile(taken, lock.path);
    EXPECT_EQ(kindThere(), row.name);
    row.remove();
    ASSERT_EQ(kindThere(), "nothing");
  }

  const FileHandle holder = acquireLockFile(lock.path, 0);
  ASSERT_NE(holder, kNoFileHandle);
  FileHandle taken = kNoFileHandle;
  std::thread waiter([&] { taken = acquireLockFile(lock.path, 60000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the waiter meets the held lock
  releaseLockFile(holder, lock.path);
  waiter.join();
  EXPECT_NE(taken, kNoFileHandle) << "a held lock was given up";
  if (taken != kNoFileHandle) releaseLockFile(taken, lock.path);
  EXPECT_EQ(kindThere(), "nothing");
}

}  // namespace
