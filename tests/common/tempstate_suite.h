// Temporary-folder state of one filter through its own hooks: the file names, undo, and the
// refresh of a preset folder. Included after settings_frame_suite.h by each filter's tests,
// which define kDot7Name, kMapName, kCachedName and kUndo1Name, and
// setValuesBetweenControlSteps(p): settings the main dialog's controls cannot hold exactly.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dialog/dialogs.h"
#include "dialog/filefilters.h"
#include "dialog/maindialog.h"
#include "files/tempstate.h"
#include "host/renderpass.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/htmlexport.h"
#include "tests/common/nowait.h"
#endif

#ifndef _WIN32
extern "C" void qmQueueHeadlessFileAnswer(const char* path);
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

// Two runs end at the same moment, one having stored dot 5 and the other dot 7: however their
// reads and writes of the map interleave, it keeps both.
TEST(TemporaryState, RunsEndingTogetherKeepEachOthersDots) {
  FileSpec map;
  const std::string name = "qm map race " + std::to_string(systemFileTime());
  ASSERT_EQ(tempFolderSpec(&map, name.c_str()), kFileOk);
  struct Run {
    int32_t flags[kMemoryDotCount];
    int32_t asRead[kMemoryDotCount];
  };
  int lost = 0;
  const int rounds = 100;
  for (int round = 0; round < rounds; ++round) {
    const int32_t none[kMemoryDotCount] = {};
    ASSERT_EQ(writeMemdotMapFile(&map, none), kFileOk);
    Run runs[2] = {};
    runs[0].flags[5] = 1;
    runs[1].flags[7] = 1;
    std::atomic<int> ready{0};
    auto end = [&](Run* run) {
      ++ready;
      while (ready.load() < 2) {
      }
      writeMemdotMapChanges(&map, run->flags, run->asRead);
    };
    std::thread a(end, &runs[0]), b(end, &runs[1]);
    a.join();
    b.join();
    int32_t stored[kMemoryDotCount] = {};
    readMemdotMapFile(&map, stored);
    if (stored[5] != 1 || stored[7] != 1) ++lost;
  }
  EXPECT_TRUE(deleteFileAtPath(map.path));
  EXPECT_EQ(lost, 0) << "of " << rounds << " rounds";
}

#ifndef _WIN32

// A private temporary folder for the scope, with the user's folder of state in it.
struct PrivateTempFolder {
  PrivateTempFolder() {
    const char* old = std::getenv("TMPDIR");
    if (old) saved = old;
    hadOld = old != nullptr;
    char pattern[] = "/tmp/qm_state_XXXXXX";
    folder = mkdtemp(pattern);
    setenv("TMPDIR", folder.c_str(), 1);
    char own[kFileSpecPathCapacity];
    EXPECT_TRUE(userStateFolderPath(own, sizeof own));
    state = own;
  }
  ~PrivateTempFolder() {
    if (hadOld) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
    std::system(("rm -rf '" + folder + "'").c_str());
  }
  std::string path(const std::string& name) const { return folder + "/" + name; }
  std::string statePath(const std::string& name) const { return state + name; }
  std::string folder, saved;
  std::string state;  // ends in a separator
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
  const Bytes map = readFileBytesAt(temp.statePath(kMapName));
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
    ASSERT_TRUE(writeBytesAt(temp.statePath(name + "~"), Bytes{'o', 'l', 'd'}));
    ASSERT_TRUE(writeBytesAt(temp.statePath(name), Bytes{'x'}));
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
    EXPECT_NE(readFileBytesAt(temp.statePath(name)), Bytes{'x'}) << "written";
    EXPECT_EQ(readFileBytesAt(temp.statePath(name + "~")), (Bytes{'o', 'l', 'd'}));
  }
  std::set<std::string> present;
  listFolder(temp.state.c_str(), [](const FolderEntry& e, void* c) {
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
    ASSERT_TRUE(writeBytesAt(temp.statePath(kCachedName), Bytes(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(size))));
    for (bool fromDefaults : {true, false}) {
      if (fromDefaults) setDefaultParameters(blocks.data.get()); else randomizeParameters(blocks.data.get());
      const Bytes before = settingsFingerprint();
      readCachedSettings(blocks.data.get());
      EXPECT_EQ(settingsFingerprint(), before) << (fromDefaults ? "from the defaults" : "from random settings");
    }
  }
}

// A settings file of each of the four filters as its own writer makes it (current version,
// without picture), from the fuzz corpora.
struct FilterPreset {
  const char* product;
  const char* extension;
  Bytes bytes;
};
std::vector<FilterPreset> fourFiltersPresets() {
  const std::string corpus = std::string(QM_TEST_SOURCE_DIR) + "/fuzz/corpus/";
  std::vector<FilterPreset> presets = {
      {"Orvella", ".q9s", readFileBytesAt(corpus + "settings_orvella/version-40")},
      {"Nimbrel", ".sa2", readFileBytesAt(corpus + "settings_nimbrel/version-200")},
      {"Merrowin", ".q8r", readFileBytesAt(corpus + "settings_merrowin/version-45")},
      {"Sombrant", ".q5r", readFileBytesAt(corpus + "settings_sombrant/version-40")},
  };
  for (const FilterPreset& preset : presets) EXPECT_GT(preset.bytes.size(), 40u) << preset.product;
  return presets;
}

// A document to make pictures from: red 220 over the whole image.
struct RedDocument {
  explicit RedDocument(PluginData* data) : data(data), pixels(3 * 40 * 30, 0) {
    for (size_t i = 0; i < 40 * 30; ++i) pixels[i] = 220;  // red plane
    data->imageBuffer = pixels.data();
    data->imageWidth = 40;
    data->imageHeight = 30;
    data->imagePlanes = 3;
    data->imagePlaneSize = 40 * 30;
  }
  ~RedDocument() { data->imageBuffer = nullptr; }
  PluginData* data;
  std::vector<uint8_t> pixels;
};

// A folder mixing the four filters' presets with read-only, unmarked, damaged and foreign files:
// the refresh re-saves this filter's own marked presets with a picture under names its Load
// lists, leaves every other file byte for byte as it was, and comes back to the live settings
// even when dot 25 cannot be written.
TEST(TemporaryState, RefreshPresetFolderTouchesOnlyThisFiltersPresets) {
  PrivateTempFolder temp;
  FrameBlocks blocks;
  const std::string presets = temp.path("presets/");
  ASSERT_EQ(mkdir(presets.c_str(), 0777), 0);
  const std::string ext = kSettingsExtension;
  randomizeParameters(blocks.data.get());
  fillThumbnail(blocks.data.get(), 10, 200, 30);
  const Bytes own = saveToBytes(false);
  const Bytes ownWithPicture = saveToBytes(true);
  const std::vector<std::string> refreshedNames = {"x q9q" + ext, "y Q5Q" + ext, "p q5q" + ext};
  ASSERT_TRUE(writeBytesAt(presets + refreshedNames[0], own));
  ASSERT_TRUE(writeBytesAt(presets + refreshedNames[1], own));
  ASSERT_TRUE(writeBytesAt(presets + refreshedNames[2], ownWithPicture));

  std::map<std::string, Bytes> untouched;  // name -> bytes
  untouched["z other" + ext] = own;
  untouched["r q5q" + ext] = own;  // made read-only below
  untouched["cut q5q" + ext] = Bytes(own.begin(), own.end() - 2);
  untouched["short q5q" + ext] = Bytes(own.begin(), own.end() - 4);
  Bytes longer = own;
  longer.insert(longer.end(), 4, 0);
  untouched["long q5q" + ext] = longer;
  untouched["empty q5q" + ext] = Bytes();
  untouched["w q9q.txt"] = own;
  for (const FilterPreset& other : fourFiltersPresets()) {
    if (other.extension == ext) continue;
    const std::string product = other.product;
    untouched[product + " q5q" + other.extension] = other.bytes;
    untouched[product + " q9q" + other.extension] = other.bytes;
  }
  for (const auto& file : untouched) ASSERT_TRUE(writeBytesAt(presets + file.first, file.second)) << file.first;
  ASSERT_EQ(chmod((presets + "r q5q" + ext).c_str(), 0444), 0);

  // A dot 25 that cannot be written (a folder holds its name).
  FileSpec dot25;
  memoryDotFileName(&dot25, kScratchDot);
  ASSERT_EQ(mkdir(dot25.path, 0777), 0);
  randomizeParameters(blocks.data.get());
  setPresetName("live");
  const Bytes live = settingsFingerprint();

  {
    RedDocument document(blocks.data.get());
    EXPECT_GT(refreshPresetFolderAt(presets.c_str(), nullptr), 3);
  }
  EXPECT_EQ(settingsFingerprint(), live);
  EXPECT_STREQ(blocks.parameters->presetName, "live");

  for (const auto& file : untouched) {
    SCOPED_TRACE(file.first);
    ASSERT_TRUE(fileExists(presets + file.first));
    EXPECT_EQ(readFileBytesAt(presets + file.first), file.second);
  }
  // Nothing was renamed away from the names the Load command lists.
  EXPECT_FALSE(fileExists(presets + "x q9q.q5q"));
  const FileFilter load = fileDialogFilter(kPresetFilesDialog, false);
  const Bytes expected = saveToBytesOf(own);
  for (const std::string& name : refreshedNames) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fileFilterMatches(load, name.c_str()));
    const Bytes refreshed = readFileBytesAt(presets + name);
    EXPECT_GT(refreshed.size(), own.size() + 100) << "now with a picture";
    // The Load command (its dialog answered with the file) brings back its settings and the
    // document's picture.
    qmQueueHeadlessFileAnswer((presets + name).c_str());
    setDefaultParameters(blocks.data.get());
    resetThumbnailImage();
    ASSERT_TRUE(loadSettingsWithDialog(nullptr));
    EXPECT_EQ(settingsFingerprint(), expected) << "the settings are the file's own";
    int32_t c[4];
    thumbnailPixel(blocks.data.get(), 64, 64, c);
    EXPECT_NEAR(c[0], 220, 8);
    EXPECT_NEAR(c[1], 0, 8);
  }
}

// The main dialog's window with its controls as maps. An edit box the dialog fills reports its
// change, as the system's does; at each redraw of the whole window it records what the controls
// show, by the preset name of the moment.
struct StandInWindow : DialogWindow {
  std::map<int32_t, std::string> texts;
  std::map<int32_t, bool> checks;
  std::map<int32_t, int32_t> selections;
  std::map<std::string, std::string> shown;  // preset name -> the controls' contents
  MainDialog* dialog = nullptr;
  int32_t renders = 0;

  std::string contents() {
    std::string out;
    for (const auto& t : texts) out += std::to_string(t.first) + "=" + t.second + " ";
    for (const auto& c : checks) out += std::to_string(c.first) + (c.second ? "+ " : "- ");
    for (const auto& c : selections) out += std::to_string(c.first) + "#" + std::to_string(c.second) + " ";
    for (int32_t id = 0; id < kControlIdCount; ++id) {
      const RGBColor& c = dialog->controls.values.swatch[id];
      const float* pad = dialog->controls.values.pad[id];
      if (c.red || c.green || c.blue) out += std::to_string(id) + "@" + std::to_string(c.red) + "," +
                                             std::to_string(c.green) + "," + std::to_string(c.blue) + " ";
      if (pad[0] || pad[1] || pad[2]) out += std::to_string(id) + "^" + std::to_string(pad[0]) + "," +
                                             std::to_string(pad[1]) + "," + std::to_string(pad[2]) + " ";
    }
    return out;
  }
  bool itemRect(int32_t, DialogRect*) override { return false; }
  int32_t clientWidth() override { return 1000; }
  void redrawControl(int32_t) override {}
  void setItemText(int32_t id, const char* text) override {
    texts[id] = text;
    if (dialog) mainDialogCommand(dialog, id, 0x300);
  }
  std::string itemText(int32_t id) override { return texts[id]; }
  bool isChecked(int32_t id) override { return checks[id]; }
  void setChecked(int32_t id, bool c) override { checks[id] = c; }
  int32_t comboSelection(int32_t id) override {
    auto it = selections.find(id);
    return it == selections.end() ? -1 : it->second;
  }
  void selectComboItem(int32_t id, int32_t index) override { selections[id] = index; }
  void addComboText(int32_t, const char*) override {}
  void setItemEnabled(int32_t, bool) override {}
  void setButtonIcon(int32_t, int32_t) override {}
  void startEditTimer() override {}
  void killEditTimer() override {}
  void captureMouse() override {}
  void releaseMouse() override {}
  void setCursorState(int32_t) override {}
  bool ctrlKeyDown() override { return false; }
  void postCommand(int32_t) override {}
  void postMouseMove(int32_t, int32_t) override {}
  void renderPreview() override { ++renders; }
  void paintPreview() override {}
  void redrawAllNow() override { shown[dialog->parameters->presetName] = contents(); }
  void endDialog(int32_t) override {}
  bool chooseColor(RGBColor*, const char*) override { return false; }
  void showAboutBox() override {}
  void showInfoBox() override {}
};

// The main dialog open over the blocks for the scope.
struct OpenMainDialog {
  explicit OpenMainDialog(FrameBlocks& blocks) {
    window.dialog = dialog.get();
    initMainDialog(dialog.get(), &window, blocks.data.get(), blocks.parameters.get());
    dialog->previewEnabled = true;  // its renders are counted
  }
  ~OpenMainDialog() {
    if (gMainDialog == dialog.get()) gMainDialog = nullptr;  // as the dialog's end does
  }
  StandInWindow window;
  std::unique_ptr<MainDialog> dialog{new MainDialog()};
};

// Presets with values the dialog's controls cannot hold exactly (as scripting sets them) are
// re-saved with the values they held, with the dialog open as without it: every byte but the
// picture's stays. The open dialog shows each preset as it shows it when the preset is loaded.
TEST(TemporaryState, RefreshKeepsThePresetsValues) {
  PrivateTempFolder temp;
  FrameBlocks blocks;
  clearTemporaryState(blocks.data.get());
  const std::string presets = temp.path("presets/");
  ASSERT_EQ(mkdir(presets.c_str(), 0777), 0);
  std::map<std::string, Bytes> written;  // name -> bytes, without picture
  size_t pictureAt = 0;
  for (int i = 0; i < 3; ++i) {
    randomizeParameters(blocks.data.get());
    if (i > 0) setValuesBetweenControlSteps(blocks.parameters.get());
    const std::string name = "preset " + std::to_string(i) + " q5q" + kSettingsExtension;
    written[name] = saveToBytes(false);
    fillThumbnail(blocks.data.get(), 10, 200, 30);
    pictureAt = jpegBlockOffset(saveToBytes(true), written[name]);
  }
  ASSERT_GT(pictureAt, 0u);
  for (bool dialogOpen : {false, true}) {
    SCOPED_TRACE(dialogOpen ? "the dialog open" : "without the dialog");
    for (const auto& file : written) ASSERT_TRUE(writeBytesAt(presets + file.first, file.second));
    std::unique_ptr<OpenMainDialog> open(dialogOpen ? new OpenMainDialog(blocks) : nullptr);
    randomizeParameters(blocks.data.get());
    setPresetName("live");
    const Bytes live = settingsFingerprint();
    {
      RedDocument document(blocks.data.get());
      EXPECT_EQ(refreshPresetFolderAt(presets.c_str(), nullptr), 3);
    }
    EXPECT_EQ(settingsFingerprint(), live);
    for (const auto& file : written) {
      SCOPED_TRACE(file.first);
      const Bytes refreshed = readFileBytesAt(presets + file.first);
      ASSERT_GT(refreshed.size(), file.second.size() + 100) << "now with a picture";
      const Bytes picture(refreshed.begin() + static_cast<std::ptrdiff_t>(pictureAt),
                          refreshed.begin() + static_cast<std::ptrdiff_t>(pictureAt + refreshed.size() -
                                                                          file.second.size() + 4));
      EXPECT_EQ(refreshed, withBlockAt(file.second, pictureAt, picture));
    }
    if (!open) continue;
    EXPECT_EQ(open->window.renders, 3) << "each preset's preview rendered";
    ASSERT_EQ(open->window.shown.size(), 3u);
    for (const auto& file : written) {
      SCOPED_TRACE(file.first);
      setDefaultParameters(blocks.data.get());
      readFromBytes(file.second, 0);
      writeParametersToControls(open->dialog.get());
      EXPECT_EQ(open->window.shown[file.first], open->window.contents());
    }
  }
}

// Two runs of the filter at once (two hosts, or two windows of one) share the temporary folder.
// Each keeps its own Undo, and the map written at the end of one keeps the dots the other
// stored or freed meanwhile.
TEST(TemporaryState, TwoRunsAtOnceKeepTheirUndoAndEachOthersDots) {
  PrivateTempFolder temp;
  FrameBlocks a;
  FrameBlocks b;  // installed in gModule last
  auto use = [](FrameBlocks& blocks) {
    gModule.record = blocks.record.get();
    gModule.parameters = blocks.parameters.get();
    gModule.data = blocks.data.get();
    gModule.result = &blocks.result;
  };
  use(a);
  clearTemporaryState(a.data.get());
  randomizeParameters(a.data.get());
  const Bytes aOpening = settingsFingerprint();
  pushUndo(a.data.get(), 1);  // as Start does before the dialog
  use(b);
  clearUndoSlots(b.data.get());
  randomizeParameters(b.data.get());
  const Bytes bOpening = settingsFingerprint();
  pushUndo(b.data.get(), 1);
  use(a);
  randomizeParameters(a.data.get());
  const Bytes aChanged = settingsFingerprint();
  pushUndo(a.data.get(), 1);
  use(b);
  randomizeParameters(b.data.get());
  pushUndo(b.data.get(), 1);  // both undo files now hold B's settings
  ASSERT_NE(aOpening, bOpening);

  use(a);
  popUndo(a.data.get());
  EXPECT_EQ(settingsFingerprint(), aOpening) << "A's Undo brings back A's settings";
  popUndo(a.data.get());
  EXPECT_EQ(settingsFingerprint(), aChanged);
  use(b);
  popUndo(b.data.get());
  EXPECT_EQ(settingsFingerprint(), bOpening);

  // The map: A starts with dots 2 and 9; B, running meanwhile, stores dot 5 and frees dot 9
  // and ends first; A stores dot 7 and frees dot 2.
  int32_t* flags = memoryDotOccupancy();
  FileSpec map;
  ASSERT_EQ(memdotMapSpec(&map), kFileOk);
  int32_t stored[kMemoryDotCount] = {};
  stored[2] = stored[9] = 1;
  ASSERT_EQ(writeMemdotMapFile(&map, stored), kFileOk);
  use(a);
  clearTemporaryState(a.data.get());
  readMemdotMap(a.data.get());
  ASSERT_EQ(flags[2], 1);
  int32_t byB[kMemoryDotCount] = {};
  byB[2] = byB[5] = 1;
  ASSERT_EQ(writeMemdotMapFile(&map, byB), kFileOk);  // B's end
  flags[7] = 1;
  flags[2] = 0;
  writeMemdotMap(a.data.get());  // A's end

  clearTemporaryState(a.data.get());  // the next start
  readMemdotMap(a.data.get());
  for (int32_t i = 0; i < kMemoryDotCount; ++i)
    EXPECT_EQ(flags[i], i == 5 || i == 7 ? 1 : 0) << "dot " << i;
}
// A folder removed with everything in it at the end of the scope.
struct FolderOutside {
  FolderOutside() {
    char pattern[] = "/tmp/qm_outside_XXXXXX";
    folder = mkdtemp(pattern);
  }
  ~FolderOutside() { std::system(("rm -rf '" + folder + "'").c_str()); }
  std::string folder;
};

std::string linkTarget(const std::string& path) {
  char to[4096] = {};
  const ssize_t length = readlink(path.c_str(), to, sizeof to - 1);
  return length > 0 ? std::string(to, static_cast<size_t>(length)) : std::string();
}

// A temporary folder other users share (sticky, as /tmp is), with links at every name of the
// state in the user's folder there, leading to files outside it: the run reads none of them
// and replaces none, and the links stay as they were. A preset the person saves through a link
// of theirs in the shared folder still replaces the file it leads to.
TEST(TemporaryState, LinksAtTheStateNamesOfASharedFolderAreLeftAlone) {
  PrivateTempFolder temp;
  ASSERT_EQ(chmod(temp.folder.c_str(), 01777), 0);
  FolderOutside outside;
  FrameBlocks blocks;
  randomizeParameters(blocks.data.get());
  const Bytes planted = saveToBytes(true);
  FileSpec spec;
  std::vector<std::string> names;
  ASSERT_EQ(cachedSettingsSpec(&spec), kFileOk);
  names.push_back(nameOf(spec));
  ASSERT_EQ(memdotMapSpec(&spec), kFileOk);
  names.push_back(nameOf(spec));
  names.push_back(nameOf(spec) + " lock");
  for (int32_t slot : {0, 1}) {
    ASSERT_EQ(undoFileSpec(&spec, slot), kFileOk);
    names.push_back(nameOf(spec));
  }
  for (int32_t dot : {7, kScratchDot}) {
    ASSERT_EQ(memoryDotFileName(&spec, dot), kFileOk);
    names.push_back(nameOf(spec));
  }
  const int32_t allStored[kMemoryDotCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  uint8_t storedMap[kMemdotMapBytes];
  encodeMemdotMap(allStored, storedMap);
  std::map<std::string, Bytes> victims;  // the file outside -> its bytes
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string victim = outside.folder + "/victim " + std::to_string(i);
    victims[victim] = names[i] == kMapName ? Bytes(storedMap, storedMap + kMemdotMapBytes) : planted;
    ASSERT_TRUE(writeBytesAt(victim, victims[victim]));
    ASSERT_EQ(symlink(victim.c_str(), temp.statePath(names[i]).c_str()), 0) << names[i];
  }

  // A run: its start, the dialog's undo and dots, its end.
  PluginData* data = blocks.data.get();
  randomizeParameters(data);
  const Bytes live = settingsFingerprint();
  readCachedSettings(data);
  clearTemporaryState(data);
  readMemdotMap(data);
  EXPECT_EQ(settingsFingerprint(), live) << "the last-used settings were read through the link";
  EXPECT_EQ(memoryDotOccupancy()[3], 0) << "the map was read through the link";
  pushUndo(data, 1);
  pushUndo(data, 1);
  EXPECT_NE(writeMemoryDot(7), kFileOk);
  readMemoryDot(7);
  EXPECT_EQ(settingsFingerprint(), live) << "a dot was read through the link";
  writeCachedSettings(data);
  memoryDotOccupancy()[3] = 1;
  writeMemdotMap(data);
  EXPECT_EQ(refreshPresetFolderAt(outside.folder.c_str(), nullptr), 0) << "dot 25's round";

  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string victim = outside.folder + "/victim " + std::to_string(i);
    EXPECT_EQ(readFileBytesAt(victim), victims[victim]);
    EXPECT_EQ(linkTarget(temp.statePath(names[i])), victim);
  }
  std::set<std::string> present;
  listFolder(temp.state.c_str(), [](const FolderEntry& e, void* c) {
    static_cast<std::set<std::string>*>(c)->insert(e.name);
  }, &present);
  EXPECT_EQ(present, std::set<std::string>(names.begin(), names.end()));

  const std::string preset = outside.folder + "/chosen" + kSettingsExtension;
  ASSERT_TRUE(writeBytesAt(preset, planted));
  ASSERT_EQ(symlink(preset.c_str(), temp.path("chosen").c_str()), 0);
  FileSpec chosen{};
  ASSERT_EQ(setFileSpecPath(&chosen, temp.path("chosen").c_str(), kFileSpecPathCapacity), kFileOk);
  EXPECT_EQ(saveSettingsFile(&chosen, false), kFileOk);
  EXPECT_EQ(readFileBytesAt(preset), saveToBytes(false));
  EXPECT_EQ(linkTarget(temp.path("chosen")), preset);
}

// A pipe at a name of the state or among a folder's presets never holds a run: the map, the
// last-used settings and a dot read as missing, the end of the run takes no lock at the map's
// lock name and leaves every pipe alone, and the refresh and the presets page go past the pipe.
TEST(TemporaryState, PipesNeverHoldARun) {
  PrivateTempFolder temp;
  FrameBlocks blocks;
  PluginData* data = blocks.data.get();
  const std::string presets = temp.path("presets/");
  ASSERT_EQ(mkdir(presets.c_str(), 0777), 0);
  const std::vector<std::string> pipes = {temp.statePath(kMapName), temp.statePath(std::string(kMapName) + " lock"),
                                          temp.statePath(kCachedName), temp.statePath(kDot7Name),
                                          presets + "p q5q" + kSettingsExtension};
  for (const std::string& pipe : pipes) ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0) << pipe;
  randomizeParameters(data);
  const Bytes live = settingsFingerprint();
  FileSpec page{}, source{};
  ASSERT_EQ(setFileSpecPath(&page, temp.path("page.html").c_str(), kFileSpecPathCapacity), kFileOk);
  ASSERT_EQ(setFileSpecPath(&source, presets.c_str(), kFileSpecPathCapacity), kFileOk);
  EXPECT_TRUE(nowait::returnsByItself(
      [&] {
        readCachedSettings(data);
        clearTemporaryState(data);
        readMemdotMap(data);
        readMemoryDot(7);
        writeCachedSettings(data);
        writeMemdotMap(data);
        refreshPresetFolderAt(presets.c_str(), nullptr);
        writePresetsPage(&page, &source);
      },
      [&] {
        for (const std::string& pipe : pipes) {
          const int fd = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
          if (fd >= 0) close(fd);
        }
      }));
  EXPECT_EQ(settingsFingerprint(), live);
  for (const std::string& pipe : pipes) {
    struct stat st;
    EXPECT_TRUE(lstat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << pipe;
  }
}
#endif

}  // namespace
