// Temporary-folder state of one filter through its own hooks: the file names, undo, and the
// refresh of a preset folder. Included after settings_frame_suite.h by each filter's tests,
// which define kDot7Name, kMapName, kCachedName and kUndo1Name.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "files/tempstate.h"
#include "host/renderpass.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
using namespace settings_frame;

std::string nameOf(const FileSpec& spec) {
  char name[kFileSpecPathCapacity];
  fileNameOfSpec(&spec, name, sizeof name);
  return name;
}

TEST(TemporaryState, FileNames) {
  FileSpec spec;
  ASSERT_EQ(memoryDotFileName(&spec, 7), kFileOk);
  EXPECT_EQ(nameOf(spec), kDot7Name);
  ASSERT_EQ(memdotMapSpec(&spec), kFileOk);
  EXPECT_EQ(nameOf(spec), kMapName);
  ASSERT_EQ(cachedSettingsSpec(&spec), kFileOk);
  EXPECT_EQ(nameOf(spec), kCachedName);
  ASSERT_EQ(undoFileSpec(&spec, 1), kFileOk);
  EXPECT_EQ(nameOf(spec), kUndo1Name);
}

// Each step of the script, then the value that the settings must hold: "A"/"B" set a value,
// "push"/"push file" record an undo state, "undo" pops.
TEST(TemporaryState, UndoScripts) {
  FrameBlocks blocks;
  setDefaultParameters(blocks.data.get());
  const Bytes start = settingsFingerprint();
  randomizeParameters(blocks.data.get());
  const Bytes a = settingsFingerprint();
  randomizeParameters(blocks.data.get());
  const Bytes b = settingsFingerprint();
  ASSERT_NE(a, start);
  ASSERT_NE(b, a);
  struct Row {
    const char* name;
    std::vector<std::string> steps;
    const Bytes* expected;
  } rows[] = {
      {"undo before any change does nothing", {"push file", "undo"}, &start},
      {"change, undo", {"push file", "A", "push", "undo"}, &start},
      {"change, undo, undo brings the change back", {"push file", "A", "push", "undo", "undo"}, &a},
      {"two changes, undo", {"push file", "A", "push", "B", "push file", "undo"}, &a},
      {"undo files restore too", {"push file", "A", "push file", "undo"}, &start},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTemporaryState(blocks.data.get());
    setDefaultParameters(blocks.data.get());
    for (const std::string& step : row.steps) {
      if (step == "push") pushUndo(blocks.data.get(), 0);
      if (step == "push file") pushUndo(blocks.data.get(), 1);
      if (step == "undo") popUndo(blocks.data.get());
      if (step == "A" || step == "B") readFromBytes(step == "A" ? a : b, 0);
    }
    EXPECT_EQ(settingsFingerprint(), *row.expected);
  }
}

#ifndef _WIN32

// A private temporary folder for the scope.
struct PrivateTempFolder {
  PrivateTempFolder() {
    const char* old = std::getenv("TMPDIR");
    if (old) saved = old;
    hadOld = old != nullptr;
    char pattern[] = "/tmp/qm_state_XXXXXX";
    folder = mkdtemp(pattern);
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~PrivateTempFolder() {
    if (hadOld) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
    std::system(("rm -rf '" + folder + "'").c_str());
  }
  std::string path(const std::string& name) const { return folder + "/" + name; }
  std::string folder, saved;
  bool hadOld = false;
};

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(TemporaryState, MapFileAndCachedSettings) {
  PrivateTempFolder temp;
  FrameBlocks blocks;
  int32_t* flags = memoryDotOccupancy();
  for (int i = 0; i < kMemoryDotCount; ++i) flags[i] = i % 3 == 0 ? i + 1 : 0;
  writeMemdotMap(blocks.data.get());
  const Bytes map = readFileBytesAt(temp.path(kMapName));
  ASSERT_EQ(map.size(), 104u);
  EXPECT_EQ(wordAt(map, 0), kSettingsVersion);
  for (int i = 0; i < kMemoryDotCount; ++i) EXPECT_EQ(wordAt(map, 4 + 4 * i), i % 3 == 0 ? i + 1 : 0);
  clearTemporaryState(blocks.data.get());
  EXPECT_EQ(flags[3], 0);
  readMemdotMap(blocks.data.get());
  EXPECT_EQ(flags[3], 4);

  randomizeParameters(blocks.data.get());
  const Bytes live = settingsFingerprint();
  writeCachedSettings(blocks.data.get());
  setDefaultParameters(blocks.data.get());
  readCachedSettings(blocks.data.get());
  EXPECT_EQ(settingsFingerprint(), live);
  EXPECT_EQ(blocks.data->thumbnailSize[0], 0) << "the last-used settings carry no picture";
}

// Every state file is replaced without touching its neighbours: a "name~" backup of each stays,
// and nothing else is left in the folder.
TEST(TemporaryState, StateWritesLeaveNeighboursAlone) {
  PrivateTempFolder temp;
  FrameBlocks blocks;
  const std::vector<std::string> names = {kMapName, kCachedName, kUndo1Name, kDot7Name};
  std::set<std::string> expected;
  for (const std::string& name : names) {
    ASSERT_TRUE(writeBytesAt(temp.path(name + "~"), Bytes{'o', 'l', 'd'}));
    ASSERT_TRUE(writeBytesAt(temp.path(name), Bytes{'x'}));
    expected.insert(name + "~");
    expected.insert(name);
  }
  randomizeParameters(blocks.data.get());
  clearTemporaryState(blocks.data.get());
  writeMemdotMap(blocks.data.get());
  writeCachedSettings(blocks.data.get());
  pushUndo(blocks.data.get(), 1);
  EXPECT_EQ(writeMemoryDot(7), kFileOk);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(readFileBytesAt(temp.path(name)), Bytes{'x'}) << "written";
    EXPECT_EQ(readFileBytesAt(temp.path(name + "~")), (Bytes{'o', 'l', 'd'}));
  }
  std::set<std::string> present;
  listFolder((temp.folder + "/").c_str(), [](const FolderEntry& e, void* c) {
    static_cast<std::set<std::string>*>(c)->insert(e.name);
  }, &present);
  EXPECT_EQ(present, expected);
}

// A last-used file too short for its version word leaves every value as it was.
TEST(TemporaryState, ALastUsedFileWithoutItsVersion) {
  PrivateTempFolder temp;
  FrameBlocks blocks;
  const Bytes saved = saveToBytes(false);
  for (size_t size : {0, 1, 3}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(writeBytesAt(temp.path(kCachedName), Bytes(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(size))));
    for (bool fromDefaults : {true, false}) {
      if (fromDefaults) setDefaultParameters(blocks.data.get()); else randomizeParameters(blocks.data.get());
      const Bytes before = settingsFingerprint();
      readCachedSettings(blocks.data.get());
      EXPECT_EQ(settingsFingerprint(), before) << (fromDefaults ? "from the defaults" : "from random settings");
    }
  }
}

// The refresh re-saves marked presets with a picture, moves "q9q" files to ".q5q", leaves other
// files alone, and comes back to the live settings even when dot 25 cannot be written.
TEST(TemporaryState, RefreshPresetFolder) {
  PrivateTempFolder temp;
  FrameBlocks blocks;
  const std::string presets = temp.path("presets/");
  ASSERT_EQ(mkdir(presets.c_str(), 0777), 0);
  randomizeParameters(blocks.data.get());
  const Bytes preset = saveToBytes(false);
  const std::string ext = kSettingsExtension;
  for (const std::string& name : {"x q9q" + ext, "y Q5Q" + ext, "z other" + ext})
    ASSERT_TRUE(writeBytesAt(presets + name, preset));
  Bytes foreign = preset;
  putWord(&foreign, 0, kSettingsVersion + 1);
  ASSERT_TRUE(writeBytesAt(presets + "w q9q.txt", foreign));

  // A dot 25 that cannot be written (a folder holds its name).
  FileSpec dot25;
  memoryDotFileName(&dot25, kScratchDot);
  ASSERT_EQ(mkdir(dot25.path, 0777), 0);
  randomizeParameters(blocks.data.get());
  setPresetName("live");
  const Bytes live = settingsFingerprint();

  // A document to make pictures from.
  std::vector<uint8_t> document(3 * 40 * 30, 0);
  for (size_t i = 0; i < 40 * 30; ++i) document[i] = 220;  // red plane
  blocks.data->imageBuffer = document.data();
  blocks.data->imageWidth = 40;
  blocks.data->imageHeight = 30;
  blocks.data->imagePlanes = 3;
  blocks.data->imagePlaneSize = 40 * 30;

  EXPECT_EQ(refreshPresetFolderAt(presets.c_str(), nullptr), 3);
  blocks.data->imageBuffer = nullptr;
  EXPECT_EQ(settingsFingerprint(), live);
  EXPECT_STREQ(blocks.parameters->presetName, "live");
  EXPECT_FALSE(fileExists(presets + "x q9q" + ext));
  EXPECT_TRUE(fileExists(presets + "x q9q.q5q"));
  EXPECT_EQ(readFileBytesAt(presets + "z other" + ext), preset);
  EXPECT_EQ(readFileBytesAt(presets + "w q9q.txt"), foreign) << "not a file of this filter";
  for (const std::string& name : {std::string("x q9q.q5q"), "y Q5Q" + ext}) {
    SCOPED_TRACE(name);
    const Bytes refreshed = readFileBytesAt(presets + name);
    EXPECT_GT(refreshed.size(), preset.size() + 100) << "now with a picture";
    setDefaultParameters(blocks.data.get());
    readFromBytes(refreshed, 0);
    EXPECT_EQ(settingsFingerprint(), saveToBytesOf(preset)) << "the settings are the file's own";
    int32_t c[4];
    thumbnailPixel(blocks.data.get(), 64, 64, c);
    EXPECT_NEAR(c[0], 220, 8);
    EXPECT_NEAR(c[1], 0, 8);
  }
}

#endif

}  // namespace
