// The settings-file frame of one filter, tested through the filter's own hooks: the picture
// blocks at their places, both read modes, stored counts that cannot be right, and the file
// replaced whole. Included once by each filter's tests, which define
// kWordsBetweenPictureBlocks (the words between the raw and the JPEG picture block) and
// kVersionWithoutPictures (a version older than both blocks; 0 when every version has one).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialog/dialogs.h"
#include "files/filestream.h"
#include "files/settingsfile.h"
#include "files/thumbnail.h"
#include "filterconfig.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "imaging/pixelaccess.h"
#include "imaging/pyramidimage.h"
#include "imaging/reduction.h"
#include "platform/files.h"
#include "platform/platform.h"

#if defined(_WIN32)
#include <windows.h>
#else
// The headless file dialogs' next answer (dialog/headless).
extern "C" void qmQueueHeadlessFileAnswer(const char* path);
#endif

namespace settings_frame {

typedef std::vector<uint8_t> Bytes;

// The blocks of a run with its 128 x 128 thumbnail image, installed in gModule for the scope.
struct FrameBlocks {
  FrameBlocks()
      : record(new FilterRecord()), parameters(new PluginParameters()), data(new PluginData()),
        work(new WorkRecord()) {
    std::memset(record.get(), 0, sizeof *record);
    std::memset(parameters.get(), 0, sizeof *parameters);
    std::memset(data.get(), 0, sizeof *data);
    std::memset(work.get(), 0, sizeof *work);
    record->hostSig = fourCharCode("8BIM");
    record->depth = 8;
    record->planes = 3;
    record->imageMode = 3;
    parameters->zoom = 1;
    parameters->glueMode = 1;
    data->workRecord = work.get();
    saved = gModule;
    gModule.record = record.get();
    gModule.parameters = parameters.get();
    gModule.data = data.get();
    gModule.result = &result;
    initPyramidImage(&data->thumbnailImage, data.get());
    createImage(&data->thumbnailImage, 128, 128, kFormatRgba8, 0);
    setDefaultParameters(data.get());
  }
  ~FrameBlocks() {
    freePyramidImage(&data->thumbnailImage);
    gModule = saved;
  }
  std::unique_ptr<FilterRecord> record;
  std::unique_ptr<PluginParameters> parameters;
  std::unique_ptr<PluginData> data;
  std::unique_ptr<WorkRecord> work;
  int16_t result = 0;
  ModuleState saved{};
};

inline void fillThumbnail(PluginData* data, int r, int g, int b) {
  PyramidImage* t = &data->thumbnailImage;
  for (int32_t y = 0; y < t->height; ++y)
    for (int32_t x = 0; x < t->width; ++x) writePixelRgba8(x, y, t, 0, (r + x) & 255, (g + y) & 255, b, 255);
  rebuildPyramid(t);
}

inline void thumbnailPixel(PluginData* data, int32_t x, int32_t y, int32_t c[4]) {
  readPixelRgba8(x, y, &data->thumbnailImage, 0, c);
}

inline Bytes saveToBytes(bool withThumbnail) {
  MemoryFile memory;
  FileStream file;
  openMemoryFile(&file, &memory, kFileForWriting);
  writeSettings(gModule.data, &file, 1, nullptr, withThumbnail ? 1 : 0);
  setFileEnd(&file);
  EXPECT_EQ(closeFileStream(&file), kFileOk);
  return memory.bytes;
}

inline FileStatus readFromBytes(const Bytes& bytes, int mode) {
  MemoryFile memory;
  memory.bytes = bytes;
  FileStream file;
  openMemoryFile(&file, &memory, kFileForReading);
  gModule.data->pictureRead = 0;
  return readSettingsFile(gModule.data, &file, mode);
}

inline void putWord(Bytes* bytes, size_t at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  (*bytes)[at] = static_cast<uint8_t>(u >> 24);
  (*bytes)[at + 1] = static_cast<uint8_t>(u >> 16);
  (*bytes)[at + 2] = static_cast<uint8_t>(u >> 8);
  (*bytes)[at + 3] = static_cast<uint8_t>(u);
}
inline int32_t wordAt(const Bytes& bytes, size_t at) {
  return static_cast<int32_t>((static_cast<uint32_t>(bytes[at]) << 24) | (bytes[at + 1] << 16) |
                              (bytes[at + 2] << 8) | bytes[at + 3]);
}

// Where the JPEG picture block starts: the first byte where a file with the picture differs
// from one without.
inline size_t jpegBlockOffset(const Bytes& withPicture, const Bytes& without) {
  size_t at = 0;
  while (at < without.size() && at < withPicture.size() && withPicture[at] == without[at]) ++at;
  return at & ~static_cast<size_t>(3);
}

// A file without picture whose word at `at` is replaced by the given block bytes.
inline Bytes withBlockAt(const Bytes& without, size_t at, const Bytes& block) {
  Bytes out(without.begin(), without.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), without.begin() + static_cast<std::ptrdiff_t>(at + 4), without.end());
  return out;
}

inline Bytes wordsBytes(std::initializer_list<int32_t> words) {
  Bytes out(4 * words.size());
  size_t at = 0;
  for (int32_t w : words) putWord(&out, (at++) * 4, w);
  return out;
}

// The settings as they stand, in file form without picture: equal bytes, equal settings.
inline Bytes settingsFingerprint() { return saveToBytes(false); }

// The fingerprint of the settings that a file holds (read in mode 0 over the defaults); the live
// settings are kept.
inline Bytes saveToBytesOf(const Bytes& file) {
  const PluginParameters kept = *gModule.parameters;
  setDefaultParameters(gModule.data);
  readFromBytes(file, 0);
  const Bytes out = settingsFingerprint();
  *gModule.parameters = kept;
  return out;
}

inline Bytes readFileBytesAt(const std::string& path) {
  Bytes bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

inline bool writeBytesAt(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline std::string tempPath(const char* name) {
  char folder[kFileSpecPathCapacity];
  if (!temporaryFolderPath(folder, sizeof folder)) return std::string();
  return std::string(folder) + "qm_frame_" + kProductName + "_" + name;
}

}  // namespace settings_frame

// ---- the tests ----

namespace {
using namespace settings_frame;

TEST(SettingsFrame, RoundTripInBothModes) {
  FrameBlocks blocks;
  randomizeParameters(blocks.data.get());
  fillThumbnail(blocks.data.get(), 200, 40, 90);
  const Bytes expected = settingsFingerprint();
  const Bytes file = saveToBytes(true);
  const Bytes plain = saveToBytes(false);
  EXPECT_EQ(wordAt(file, 0), kSettingsVersion);

  // Mode 0: the fields and the picture.
  setDefaultParameters(blocks.data.get());
  resetThumbnailImage();
  ASSERT_EQ(readFromBytes(file, 0), kFileOk);
  EXPECT_EQ(settingsFingerprint(), expected);
  EXPECT_EQ(blocks.data->pictureRead, 1);
  EXPECT_EQ(blocks.data->thumbnailSize[0], 128);
  EXPECT_EQ(blocks.data->thumbnailSize[1], 128);
  int32_t c[4];
  thumbnailPixel(blocks.data.get(), 10, 20, c);
  EXPECT_NEAR(c[0], 210, 6);
  EXPECT_NEAR(c[1], 60, 6);
  EXPECT_NEAR(c[2], 90, 6);

  // Mode 1: only the picture.
  setDefaultParameters(blocks.data.get());
  const Bytes defaults = settingsFingerprint();
  ASSERT_NE(defaults, expected);
  resetThumbnailImage();
  readFromBytes(file, 1);
  EXPECT_EQ(settingsFingerprint(), defaults);
  EXPECT_EQ(blocks.data->pictureRead, 1);
  thumbnailPixel(blocks.data.get(), 10, 20, c);
  EXPECT_NEAR(c[0], 210, 6);

  // Without the picture, the block is the single word 0 and nothing is read.
  EXPECT_EQ(file.size() - plain.size(), 12 + static_cast<size_t>(wordAt(file, jpegBlockOffset(file, plain) + 12)));
  resetThumbnailImage();
  readFromBytes(plain, 0);
  EXPECT_EQ(blocks.data->pictureRead, 0);
  EXPECT_EQ(blocks.data->thumbnailSize[0], 0);
}

TEST(SettingsFrame, JpegBlockByteCounts) {
  FrameBlocks blocks;
  randomizeParameters(blocks.data.get());
  fillThumbnail(blocks.data.get(), 30, 160, 220);
  const Bytes expected = settingsFingerprint();
  const Bytes withPicture = saveToBytes(true);
  const Bytes without = saveToBytes(false);
  const size_t at = jpegBlockOffset(withPicture, without);
  const int32_t jpegBytes = wordAt(withPicture, at + 12);
  const Bytes jpeg(withPicture.begin() + static_cast<std::ptrdiff_t>(at + 16),
                   withPicture.begin() + static_cast<std::ptrdiff_t>(at + 16 + jpegBytes));
  struct Row {
    int32_t count;
    bool fieldsAfterRead, pictureRead;
  } rows[] = {{-1, false, false}, {0, true, true}, {49152, true, true}, {49153, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    Bytes block = wordsBytes({1, 128, 128, row.count});
    if (row.count > 0) {
      Bytes data = jpeg;
      data.resize(static_cast<size_t>(row.count), 0);
      block.insert(block.end(), data.begin(), data.end());
    }
    const Bytes file = withBlockAt(without, at, block);
    setDefaultParameters(blocks.data.get());
    fillThumbnail(blocks.data.get(), 1, 2, 3);
    readFromBytes(file, 0);
    EXPECT_EQ(blocks.data->pictureRead, row.pictureRead ? 1 : 0);
    int32_t c[4];
    thumbnailPixel(blocks.data.get(), 0, 0, c);
    if (row.count == 49152) {
      EXPECT_NEAR(c[1], 160, 8) << "the picture";
    } else if (row.count == 0) {
      EXPECT_EQ(c[3], 0) << "a picture that cannot be decoded still replaces the thumbnail";
    } else {
      EXPECT_EQ(c[1], 2) << "the thumbnail is left alone";
    }
    // Every field before the block is read; the fields after it too unless the block ended
    // the read.
    if (row.fieldsAfterRead || without.size() == at + 4) {
      EXPECT_EQ(settingsFingerprint(), expected);
    }
  }
  // Width 300 is read as 128; present 2 is skipped by its byte count.
  for (int32_t present : {1, 2}) {
    Bytes block = wordsBytes({present, 300, 128, jpegBytes});
    block.insert(block.end(), jpeg.begin(), jpeg.end());
    setDefaultParameters(blocks.data.get());
    readFromBytes(withBlockAt(without, at, block), 0);
    EXPECT_EQ(blocks.data->thumbnailSize[0], 128);
    EXPECT_EQ(blocks.data->pictureRead, present == 1 ? 1 : 0);
    EXPECT_EQ(settingsFingerprint(), expected);
  }
}

TEST(SettingsFrame, RawPictureSizes) {
  FrameBlocks blocks;
  randomizeParameters(blocks.data.get());
  const Bytes expected = settingsFingerprint();
  const Bytes withPicture = saveToBytes(true);
  const Bytes without = saveToBytes(false);
  const size_t at = jpegBlockOffset(withPicture, without) - 4 * (kWordsBetweenPictureBlocks + 1);
  ASSERT_EQ(wordAt(without, at), 0);
  struct Row {
    int32_t size;
    bool ends, pictureRead;
  } rows[] = {{0, false, false}, {64, false, true}, {200, true, false}, {-3, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    Bytes block = wordsBytes({1, row.size, 0});
    if (row.size > 0 && row.size <= 128) {
      for (int32_t i = 0; i < row.size * row.size; ++i) {
        block.push_back(250);
        block.push_back(100);
        block.push_back(7);
      }
    }
    setDefaultParameters(blocks.data.get());
    fillThumbnail(blocks.data.get(), 1, 2, 3);
    readFromBytes(withBlockAt(without, at, block), 0);
    EXPECT_EQ(blocks.data->pictureRead, row.pictureRead ? 1 : 0);
    int32_t c[4];
    thumbnailPixel(blocks.data.get(), 64, 64, c);
    if (row.pictureRead) {
      EXPECT_EQ(c[0], 250);
      EXPECT_EQ(c[1], 100);
      EXPECT_EQ(c[2], 7);
    } else {
      EXPECT_EQ(c[1], (2 + 64) & 255);
    }
    if (!row.ends) {
      EXPECT_EQ(settingsFingerprint(), expected) << "the fields after the block are in place";
    }
  }
}

TEST(SettingsFrame, OldFilesAndShortFiles) {
  FrameBlocks blocks;
  randomizeParameters(blocks.data.get());
  fillThumbnail(blocks.data.get(), 90, 90, 90);
  const Bytes withPicture = saveToBytes(true);
  if (kVersionWithoutPictures > 0) {
    // A file older than both picture blocks leaves the thumbnail and its stored size alone.
    Bytes old = saveToBytes(false);
    putWord(&old, 0, kVersionWithoutPictures);
    blocks.data->thumbnailSize[0] = blocks.data->thumbnailSize[1] = 77;
    fillThumbnail(blocks.data.get(), 5, 6, 7);
    readFromBytes(old, 0);
    EXPECT_EQ(blocks.data->thumbnailSize[0], 77);
    EXPECT_EQ(blocks.data->pictureRead, 0);
    int32_t c[4];
    thumbnailPixel(blocks.data.get(), 3, 3, c);
    EXPECT_EQ(c[0], 8);
  }
  // The version word's read, failed or not, leaves the file open: the reader it was handed to
  // owns it and closes it.
  for (size_t cut : {0, 3, 4}) {
    SCOPED_TRACE(testing::Message() << cut << " bytes, the version word alone");
    MemoryFile memory;
    memory.bytes.assign(withPicture.begin(), withPicture.begin() + static_cast<std::ptrdiff_t>(cut));
    FileStream file;
    openMemoryFile(&file, &memory, kFileForReading);
    int32_t version = 0;
    EXPECT_EQ(readSettingsVersion(&file, &version), cut == 4 ? kFileOk : kFileReadFailed);
    EXPECT_TRUE(file.isOpen);
    closeFileStream(&file);
  }
  // Cut anywhere, before the version word too, or whole, in both modes: no read past the data,
  // whatever the fields keep, and the reader closes the file it was handed.
  for (size_t cut : {static_cast<size_t>(0), static_cast<size_t>(2), static_cast<size_t>(40),
                     withPicture.size() - 300, withPicture.size() - 1, withPicture.size()}) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << cut << " bytes, mode " << mode);
      setDefaultParameters(blocks.data.get());
      MemoryFile memory;
      memory.bytes.assign(withPicture.begin(), withPicture.begin() + static_cast<std::ptrdiff_t>(cut));
      FileStream file;
      openMemoryFile(&file, &memory, kFileForReading);
      readSettingsFile(blocks.data.get(), &file, mode);
      EXPECT_FALSE(file.isOpen);
    }
  }
}

TEST(SettingsFrame, FilesOnDisk) {
  FrameBlocks blocks;
  const std::string path = tempPath("disk.set");
  ASSERT_FALSE(path.empty());
  FileSpec spec;
  ASSERT_EQ(setFileSpecPath(&spec, path.c_str(), kFileSpecPathCapacity), kFileOk);
  // A longer file is replaced whole by a shorter one.
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string junk(100000, 'x');
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
  }
  // An editor's backup beside the file is no business of ours.
  const Bytes backup = {'m', 'i', 'n', 'e'};
  ASSERT_TRUE(writeBytesAt(path + "~", backup));
  randomizeParameters(blocks.data.get());
  const Bytes expected = settingsFingerprint();
  ASSERT_EQ(saveSettingsFile(&spec, false), kFileOk);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(static_cast<size_t>(std::ftell(f)), expected.size());
  std::fclose(f);
  setDefaultParameters(blocks.data.get());
  uint8_t pictureRead = 9;
  EXPECT_EQ(openSettingsFile(&spec, 0, &pictureRead), kFileOk);
  EXPECT_EQ(pictureRead, 0);
  EXPECT_EQ(settingsFingerprint(), expected);

  // With the picture; then only the picture into an image of its own.
  fillThumbnail(blocks.data.get(), 0, 200, 0);
  ASSERT_EQ(saveSettingsFile(&spec, true), kFileOk);
  PyramidImage image;
  initPyramidImage(&image, blocks.data.get());
  EXPECT_TRUE(loadSettingsThumbnail(&spec, &image, 32));
  EXPECT_EQ(image.width, 32);
  int32_t c[4];
  readPixelRgba8(0, 0, &image, 0, c);
  EXPECT_NEAR(c[1], 200, 12);
  freePyramidImage(&image);
  EXPECT_EQ(readFileBytesAt(path + "~"), backup);
  deleteFileAtPath(path.c_str());
  deleteFileAtPath((path + "~").c_str());

  // A missing file changes nothing.
  randomizeParameters(blocks.data.get());
  const Bytes before = settingsFingerprint();
  EXPECT_EQ(openSettingsFile(&spec, 0, &pictureRead), kFileCannotOpen);
  EXPECT_EQ(settingsFingerprint(), before);
}

// A file too short to hold its version word is no settings file: every value stays as it was,
// read from memory or from disk, in either mode; Load of such a preset gives the defaults, as
// Load of a file that cannot be opened does.
TEST(SettingsFrame, AFileWithoutItsVersionChangesNothing) {
  FrameBlocks blocks;
  const Bytes saved = saveToBytes(false);
  const std::string path = tempPath("short.set");
  FileSpec spec;
  ASSERT_EQ(setFileSpecPath(&spec, path.c_str(), kFileSpecPathCapacity), kFileOk);
  for (size_t size : {0, 1, 3}) {
    SCOPED_TRACE(size);
    const Bytes cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(size));
    ASSERT_TRUE(writeBytesAt(path, cut));
    for (bool fromDefaults : {true, false}) {
      SCOPED_TRACE(fromDefaults ? "from the defaults" : "from random settings");
      if (fromDefaults) setDefaultParameters(blocks.data.get()); else randomizeParameters(blocks.data.get());
      const Bytes before = settingsFingerprint();
      for (int mode : {0, 1}) {
        readFromBytes(cut, mode);
        EXPECT_EQ(settingsFingerprint(), before) << "in memory, mode " << mode;
        openSettingsFile(&spec, mode, nullptr);
        EXPECT_EQ(settingsFingerprint(), before) << "from disk, mode " << mode;
      }
    }
#ifndef _WIN32
    setDefaultParameters(blocks.data.get());
    const Bytes defaults = settingsFingerprint();
    randomizeParameters(blocks.data.get());
    qmQueueHeadlessFileAnswer(path.c_str());
    EXPECT_TRUE(loadSettingsWithDialog(nullptr));
    EXPECT_EQ(settingsFingerprint(), defaults) << "Load";
#endif
  }
  deleteFileAtPath(path.c_str());
}

TEST(SettingsFrame, FailedWriteKeepsTheOldFile) {
  FrameBlocks blocks;
  MemoryFile memory;
  memory.bytes = Bytes(5000, 0xAB);
  FileStream file;
  openMemoryFile(&file, &memory, kFileForWriting);
  file.failWritesAt = 100;
  writeSettings(blocks.data.get(), &file, 1, nullptr, 1);
  setFileEnd(&file);
  EXPECT_EQ(closeFileStream(&file), kFileWriteFailed);
  EXPECT_EQ(memory.bytes, Bytes(5000, 0xAB));
}

#if defined(_WIN32)
// Presses Cancel in every dialog as it becomes active on this thread.
LRESULT CALLBACK cancelEachDialog(int code, WPARAM wParam, LPARAM lParam) {
  char cls[16] = {};
  if (code == HCBT_ACTIVATE && GetClassNameA(reinterpret_cast<HWND>(wParam), cls, sizeof cls) &&
      std::strcmp(cls, "#32770") == 0)
    PostMessageA(reinterpret_cast<HWND>(wParam), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
#endif

TEST(SettingsFrame, PresetNameAndDialogRoads) {
  FrameBlocks blocks;
  const std::string longName(300, 'n');
  setPresetName(longName.c_str());
  EXPECT_EQ(std::string(blocks.parameters->presetName), longName.substr(0, 259));
  setPresetName("mine.q");
  randomizeParameters(blocks.data.get());
  const Bytes before = settingsFingerprint();
  // The file dialogs answer Cancel (the headless build's always do; on Windows the user's
  // Cancel is pressed as each opens): nothing is loaded or saved.
#if defined(_WIN32)
  HHOOK hook = SetWindowsHookExA(WH_CBT, cancelEachDialog, nullptr, GetCurrentThreadId());
#endif
  EXPECT_FALSE(loadSettingsWithDialog(nullptr));
  EXPECT_EQ(saveSettingsWithDialog(nullptr), kFileCancelled);
#if defined(_WIN32)
  UnhookWindowsHookEx(hook);
#endif
  EXPECT_EQ(settingsFingerprint(), before);
  EXPECT_STREQ(blocks.parameters->presetName, "mine.q");
}

}  // namespace
