// Nimbrel's parameter set: defaults, copies, random settings, the settings-file words with
// their version gates, and the scripting keys.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "embeddedfiles.h"
#include "files/filestream.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "imaging/random.h"
#include "parameters.h"
#include "settingsharness.h"

namespace {

class NimbrelParams : public ::testing::Test {
protected:
  void SetUp() override {
    params.reset(new PluginParameters());
    // Zeroing the whole block before the defaults makes every byte that setDefaultParameters
    // leaves alone start at 0, so the later memcmp comparisons of NimbrelParameters see the same
    // bytes each run.
    std::memset(params.get(), 0, sizeof(PluginParameters));
    // The routines below are passed nullptr while the tests read the results from params, so this
    // global must point at the block before setDefaultParameters runs.
    gModule.parameters = params.get();
    setDefaultParameters(nullptr);
  }
  // params is freed with the fixture, so the global is cleared rather than left pointing at freed
  // memory.
  void TearDown() override { gModule.parameters = nullptr; }
  NimbrelParameters& n() { return params->filterFirst.nimbrel; }

  // Writes the current parameters to a memory-backed stream and returns the bytes. EXPECT_EQ is
  // used here because gtest's ASSERT macros cannot be used in a function that returns a value.
  std::vector<uint8_t> writeFile() {
    MemoryFile memory;
    FileStream file;
    openMemoryFile(&file, &memory, kFileForWriting);
    EXPECT_EQ(writeSettings(nullptr, &file, 1, nullptr, 1), 0);
    setFileEnd(&file);
    closeFileStream(&file);
    return memory.bytes;
  }
  // Packs each word most significant byte first, so 200 becomes the bytes 00 00 00 C8. mode is
  // passed through to readSettingsFile; PictureOnlyReadDropsTheFields passes 1.
  int16_t readFile(const std::vector<int32_t>& words, int mode = 0) {
    MemoryFile memory;
    for (int32_t w : words)
      for (int shift = 24; shift >= 0; shift -= 8) memory.bytes.push_back(uint8_t(uint32_t(w) >> shift));
    FileStream file;
    openMemoryFile(&file, &memory, kFileForReading);
    return readSettingsFile(nullptr, &file, mode);
  }

  std::unique_ptr<PluginParameters> params;
};

// Reverses the packing of readFile. The loop needs i + 3 inside the buffer, so a trailing group of
// one to three bytes is dropped.
std::vector<int32_t> bigEndianWords(const std::vector<uint8_t>& bytes) {
  std::vector<int32_t> words;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    words.push_back(int32_t(uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 |
                            uint32_t(bytes[i + 2]) << 8 | bytes[i + 3]));
  return words;
}

TEST_F(NimbrelParams, Defaults) {
  EXPECT_EQ(n().colorize, 100);
  EXPECT_EQ(n().hues, 75);
  EXPECT_EQ(n().blur, 130);
  EXPECT_EQ(n().haze, 75);
  EXPECT_EQ(n().dreaminess, 30);
  EXPECT_EQ(n().kept2, 75);
  EXPECT_EQ(n().kept4, 1);
  EXPECT_EQ(params->glueMode, 1);
}

TEST_F(NimbrelParams, SettingsFileWordsInOrder) {
  // Values that are not the defaults let each word of the output be matched to the field that
  // produced it, for example 11 to K1 and 7 to the blend mode.
  n().kept1 = 11;
  n().kept3 = 33;
  params->glueMode = 7;
  // version, hues, K1, K2, colorize, K3, K4, blend mode, blur, haze, dreaminess, the raw
  // picture block's "no picture", hues again, the JPEG block's "no picture"
  const std::vector<int32_t> expected = {200, 75, 11, 75, 100, 33, 1, 7, 130, 75, 30, 0, 75, 0};
  EXPECT_EQ(bigEndianWords(writeFile()), expected);
}

TEST_F(NimbrelParams, SettingsFileRoundTrip) {
  // The aggregate sets the members in declaration order. The tenth value, 0, lands at or after
  // kept5, which the comparison below does not cover.
  n() = NimbrelParameters{150, 40, 200, 12, 88, 1, 2, 3, 4, 0};
  params->glueMode = 42;
  const NimbrelParameters written = n();
  const std::vector<uint8_t> bytes = writeFile();
  // The defaults are restored before reading, so a reader that left the fields alone would fail
  // the comparison instead of passing on the values already in memory.
  setDefaultParameters(nullptr);
  MemoryFile memory;
  memory.bytes = bytes;
  FileStream file;
  openMemoryFile(&file, &memory, kFileForReading);
  EXPECT_EQ(readSettingsFile(nullptr, &file, 0), 0);
  // Only the bytes before kept5 are compared, so kept5 and anything after it need not survive the
  // file.
  EXPECT_EQ(std::memcmp(&n(), &written, offsetof(NimbrelParameters, kept5)), 0);
  EXPECT_EQ(params->glueMode, 42);
}

// Each file: version, hues, K1, K2, colorize, K3, then the gated words.
TEST_F(NimbrelParams, VersionGates) {
  // Each row is a file of one version with the values expected after it is read on top of the
  // defaults. In the version-185 row the words after K3 are K4 5 and blend mode 9, then the raw
  // picture's 0. Blur therefore reads as 0, while haze and dreaminess keep their defaults of 75
  // and 30.
  const struct {
    const char* name;
    std::vector<int32_t> words;
    int32_t hues, colorize, kept4, glue, blur, haze, dreaminess;
  } rows[] = {
      {"version 180: no K4, blend mode or blur; blur reads as 0",
       {180, 10, 0, 0, 20, 0, /*raw picture*/ 0}, 10, 20, 1, 1, 0, 75, 30},
      {"version 181 adds K4", {181, 10, 0, 0, 20, 0, 5, 0}, 10, 20, 5, 1, 0, 75, 30},
      {"version 185: blur 0, haze and dreaminess keep their values",
       {185, 10, 0, 0, 20, 0, 5, 9, 0}, 10, 20, 5, 9, 0, 75, 30},
      {"version 186 adds blur and haze", {186, 10, 0, 0, 20, 0, 5, 9, 60, 50, 0}, 10, 20, 5, 9, 60, 50, 30},
      {"version 191: the second hues is not read",
       {191, 10, 0, 0, 20, 0, 5, 9, 60, 50, 40, 0, 99}, 10, 20, 5, 9, 60, 50, 40},
      {"version 192: the second hues replaces the first",
       {192, 10, 0, 0, 20, 0, 5, 9, 60, 50, 40, 0, 99}, 99, 20, 5, 9, 60, 50, 40},
      {"version 200 with its JPEG block", {200, 10, 0, 0, 20, 0, 5, 9, 60, 50, 40, 0, 99, 0}, 99, 20, 5, 9, 60,
       50, 40},
  };
  for (const auto& r : rows) {
    // The defaults are restored for every row, so a field that an older version does not carry
    // shows its default and not the previous row's value.
    setDefaultParameters(nullptr);
    EXPECT_EQ(readFile(r.words), 0) << r.name;
    EXPECT_EQ(n().hues, r.hues) << r.name;
    EXPECT_EQ(n().colorize, r.colorize) << r.name;
    EXPECT_EQ(n().kept4, r.kept4) << r.name;
    EXPECT_EQ(params->glueMode, r.glue) << r.name;
    EXPECT_EQ(n().blur, r.blur) << r.name;
    EXPECT_EQ(n().haze, r.haze) << r.name;
    EXPECT_EQ(n().dreaminess, r.dreaminess) << r.name;
  }
}

TEST_F(NimbrelParams, ValuesFromFilesAreClampedToTheirControls) {
  // Expected results: hues 500 clamps to 100 and colorize -7 to 0. The blend mode 70 falls back to
  // 1, blur 999 clamps to 250, haze -1 to 0 and dreaminess 101 to 100. At version 200 the second
  // hues word (500) replaces the first and is also clamped.
  readFile({200, 500, 0, 0, -7, 0, 1, 70, 999, -1, 101, 0, 500, 0});
  EXPECT_EQ(n().hues, 100);
  EXPECT_EQ(n().colorize, 0);
  EXPECT_EQ(params->glueMode, 1) << "a blend mode outside 1..69 takes the default";
  EXPECT_EQ(n().blur, 250);
  EXPECT_EQ(n().haze, 0);
  EXPECT_EQ(n().dreaminess, 100);
}

TEST_F(NimbrelParams, PictureOnlyReadDropsTheFields) {
  n().hues = 33;
  // Mode 1 reads the file but leaves the fields alone: hues keeps the 33 set above and blur keeps
  // its default of 130.
  EXPECT_EQ(readFile({200, 10, 0, 0, 20, 0, 5, 9, 60, 50, 40, 0, 99, 0}, 1), 0);
  EXPECT_EQ(n().hues, 33);
  EXPECT_EQ(n().blur, 130);
}

TEST_F(NimbrelParams, ShortFileKeepsTheMissingFields) {
  n().dreaminess = 44;
  // The file ends after the blur word 60, so haze keeps its default and dreaminess keeps the 44
  // set above. The return value of the short read is not checked.
  readFile({200, 10, 0, 0, 20, 0, 5, 9, 60});
  EXPECT_EQ(n().blur, 60);
  EXPECT_EQ(n().haze, 75);
  EXPECT_EQ(n().dreaminess, 44);
}

// Settings files that once broke the reader (kept from fuzzing) read and save again unchanged.
TEST_F(NimbrelParams, KeptFuzzFindingsRoundTrip) {
  // Any text that keptFindingsFault returns fails the test and appears in the failure message.
  EXPECT_EQ(settings_harness::keptFindingsFault(kEmbeddedFiles, kEmbeddedFileCount), "");
}

TEST_F(NimbrelParams, CopyCarriesEveryFieldBothWays) {
  n() = NimbrelParameters{150, 40, 200, 12, 88, 1, 2, 3, 4, 5};
  params->glueMode = 9;
  std::strcpy(params->presetName, "soft");
  std::unique_ptr<PluginParameters> snapshot(new PluginParameters());
  std::memset(snapshot.get(), 0, sizeof(PluginParameters));
  // Mode 0 copies the live parameters into the snapshot. Mode 1, two lines down, copies the
  // snapshot back.
  copyParameterRecord(snapshot.get(), nullptr, 0);
  setDefaultParameters(nullptr);
  // The defaults and an emptied preset name come between the two copies, so only a real copy back
  // can restore 9, "soft" and the ten fields.
  params->presetName[0] = 0;
  copyParameterRecord(snapshot.get(), nullptr, 1);
  const NimbrelParameters expected{150, 40, 200, 12, 88, 1, 2, 3, 4, 5};
  // Unlike the round-trip test, this compares the full sizeof, so kept5 (5 here) must also survive
  // the copy.
  EXPECT_EQ(std::memcmp(&n(), &expected, sizeof expected), 0);
  EXPECT_EQ(params->glueMode, 9);
  EXPECT_STREQ(params->presetName, "soft");
}

TEST_F(NimbrelParams, RandomSettingsKeepTheLastColorizeDraw) {
  for (uint32_t seed : {1u, 7u, 12345u, 99999u}) {
    // Reseeding with the same seed before the replay makes randomInRange give the same sequence
    // that randomizeParameters consumed.
    seedRandom(seed);
    randomizeParameters(nullptr);
    const NimbrelParameters drawn = n();
    const int32_t glue = params->glueMode;

    // The same draws in their order: three early colourise draws that are overwritten, the
    // blend-mode chance, then the values that stand.
    seedRandom(seed);
    randomInRange(0, 100);
    // The extra draw depends on the one before it, so the replay must take it too, or every later
    // draw would be shifted by one.
    if (randomInRange(0, 100) > 50) randomInRange(0, 40);
    randomInRange(0, 100);
    const bool otherGlue = randomInRange(0, 100) > 90;
    // A chance draw above 90 picks a blend mode from 1 to 69; otherwise the mode is 1 and no draw
    // is spent.
    const int32_t expectedGlue = otherGlue ? randomInRange(1, 69) : 1;
    EXPECT_EQ(drawn.colorize, randomInRange(0, 200)) << seed;
    EXPECT_EQ(glue, expectedGlue) << seed;
    EXPECT_EQ(drawn.hues, randomInRange(20, 100)) << seed;
    EXPECT_EQ(drawn.blur, randomInRange(10, 160)) << seed;
    // Haze's value is drawn before its 40 percent test, so the replay takes both draws in that
    // order. A test draw above 40 sets haze to 0.
    const int32_t haze = randomInRange(0, 75);
    EXPECT_EQ(drawn.haze, randomInRange(0, 100) > 40 ? 0 : haze) << seed;
    EXPECT_EQ(drawn.dreaminess, randomInRange(0, 100)) << seed;
  }
}

TEST_F(NimbrelParams, ScriptingKeysInWritingOrder) {
  uint32_t keys[8];
  // The buffer has room for 8 keys, but exactly 6 must be reported.
  ASSERT_EQ(paramScriptKeys(kNimbrelParams, keys, 8), 6);
  const uint32_t expected[] = {fourCharCode("0001"), fourCharCode("GLUE"), fourCharCode("0003"),
                               fourCharCode("0004"), fourCharCode("0005"), fourCharCode("0006")};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(keys[i], expected[i]) << i;
  // keys is not initialised here, so this 0 must be written by paramScriptKeys after the last key.
  EXPECT_EQ(keys[6], 0u);
}

}  // namespace
