// Orvella's settings files: the words the defaults give, reading back, the version gates and the
// upgrades of older files, and the clamping of what a file holds.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "embeddedfiles.h"
#include "files/filestream.h"
#include "orvella_fixture.h"
#include "parameters.h"
#include "settingsfile.h"
#include "settingsharness.h"

namespace {

using namespace orvella_test;

using settings_harness::bytesOf;
using settings_harness::wordsOf;

std::vector<int32_t> writeCurrent(PluginData* data) {
  MemoryFile memory;
  FileStream file{};
  openMemoryFile(&file, &memory, kFileForWriting);
  EXPECT_EQ(writeSettings(data, &file, 1, nullptr, 0), 0);
  setFileEnd(&file);
  closeFileStream(&file);
  return wordsOf(memory.bytes);
}

void readWords(PluginData* data, const std::vector<int32_t>& words, int mode = 0) {
  MemoryFile memory;
  memory.bytes = bytesOf(words);
  FileStream file{};
  openMemoryFile(&file, &memory, kFileForReading);
  readSettingsFile(data, &file, mode);
  EXPECT_FALSE(file.isOpen);  // the hook closes the file
}

// How many file words each table entry takes.
int32_t wordCount(const SettingsWord& w) { return w.kind == kWordColor ? 3 : 1; }

// A full version-40 file re-cut as an older version would have written it: only the words that
// version had.
std::vector<int32_t> asVersion(const std::vector<int32_t>& full, int32_t version) {
  std::vector<int32_t> out = {version};
  size_t at = 1;
  for (int32_t i = 0; i < kOrvellaSettingsWordCount; ++i) {
    const SettingsWord& w = kOrvellaSettingsWords[i];
    for (int32_t k = 0; k < wordCount(w); ++k, ++at)
      if (version >= w.firstVersion) out.push_back(full[at]);
  }
  return out;
}

// Parameters unlike the defaults in every field, all within range.
void setDistinctValues(PluginParameters* p) {
  OrvellaParameters& o = p->filterFirst;
  OrvellaKeptFields& k = p->filterSecond;
  o.guideColor = RGBColor{1000, 2000, 3000};
  o.tintColor = RGBColor{4000, 5000, 6000};
  o.detailSize = 11, o.glowSize = 12, o.colorize = 13, o.softGlow = 14, o.colorSaturation = 15;
  o.gamma = 16, o.harshGlow = 17, o.contrast = 18, o.dryMix = 19, o.detailMix = 20;
  o.softGlowMix = 21, o.harshGlowMix = 22;
  p->glueMode = 7;
  k.k1 = 31, k.k2 = 32, k.k3 = 33, k.k4 = 34, k.k5 = 35, k.k6 = 36, k.k7 = 37, k.k8 = 38, k.k9 = 39;
  k.k10 = 40, k.k11 = 41, k.k12 = 42, k.k13 = 43, k.k14 = 44, k.k15 = 45, k.k16 = 46, k.k17 = 47;
  k.k18 = 48;
  k.c2 = RGBColor{7000, 7001, 7002};
  k.c3 = RGBColor{8000, 8001, 8002};
  k.c4 = RGBColor{9000, 9001, 9002};
  k.c5 = RGBColor{9500, 9501, 9502};
  k.f1 = 0.25f, k.f2 = 0.5f, k.f3 = 1.5f, k.f4 = -0.75f, k.f5 = 2.0f, k.f6 = 0.75f;
  k.f7 = 0.25f, k.f8 = 0.75f;
}

TEST(OrvellaSettingsFile, DefaultsWordByWord) {
  OrvellaBlocks blocks;
  const std::vector<int32_t> expected = {
      40,                     // 0 version
      65535, 0, 0,            // 4 guideColor
      0, 0, 0,                // 16 C2: the defaults leave the block's zeros
      30840, 29555, 35980,    // 28 tintColor
      57, 58, 59, 60,         // 40 K1-K4
      20, 35, 100, 45,        // 56 detailSize, glowSize, colorize, softGlow
      66,                     // 72 K5
      40, 70,                 // 76 colorSaturation, gamma
      1, 1,                   // 84 K6, K7
      60,                     // 92 harshGlow
      70,                     // 96 K9
      40, 0, 100,             // 100 contrast, dryMix, detailMix
      76, 77,                 // 112 K12, K13
      30840, 29555, 35980,    // 120 C3, a copy of the default tint
      0, 0, 0,                // 132 C4
      0, 0, 0,                // 144 C5
      56, 53, 1,              // 156 K10, K11, K8
      1,                      // 168 blend mode
      1,                      // 172 the constant 1
      25, 54, 0,              // 176 K14, K15, K17
      30, 50,                 // 188 softGlowMix, harshGlowMix
      0, 0, 0, 0, 0, 0,       // 196 F1-F6 x 100
      21,                     // 220 K18
      55,                     // 224 K16
      1,                      // 228 the constant 1
      32768, 32768,           // 232 F7, F8 x 65536
      0,                      // 240 raw picture block: no picture
      0,                      // 244 JPEG picture block: no picture
  };
  EXPECT_EQ(writeCurrent(blocks.data.get()), expected);
}

TEST(OrvellaSettingsFile, ReadsBackWhatItWrote) {
  OrvellaBlocks blocks;
  setDistinctValues(blocks.parameters.get());
  const std::vector<int32_t> words = writeCurrent(blocks.data.get());
  const PluginParameters written = *blocks.parameters;
  setDefaultParameters(blocks.data.get());
  readWords(blocks.data.get(), words);
  EXPECT_EQ(std::memcmp(&blocks.parameters->filterFirst, &written.filterFirst, sizeof written.filterFirst), 0);
  // The floats travel in hundredths (F1-F6) and 1/65536 steps (F7, F8).
  OrvellaKeptFields got = blocks.parameters->filterSecond;
  const float* f = &got.f1;
  const float* w = &written.filterSecond.f1;
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(f[i], w[i], 1e-6f) << "F" << i + 1;
  got.f1 = got.f2 = got.f3 = got.f4 = got.f5 = got.f6 = got.f7 = got.f8 = 0;
  OrvellaKeptFields want = written.filterSecond;
  want.f1 = want.f2 = want.f3 = want.f4 = want.f5 = want.f6 = want.f7 = want.f8 = 0;
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
  EXPECT_EQ(blocks.parameters->glueMode, 7);
}

TEST(OrvellaSettingsFile, OlderVersionsAndTheirUpgrades) {
  OrvellaBlocks blocks;
  setDistinctValues(blocks.parameters.get());
  const std::vector<int32_t> full = writeCurrent(blocks.data.get());
  // What the file holds (setDistinctValues) and what the block held before the read (defaults).
  const RGBColor fileGuide{1000, 2000, 3000}, fileC4{9000, 9001, 9002}, defaultC4{0, 0, 0};
  const struct {
    int32_t version;
    int32_t k9, k8, harshGlowMix, softGlowMix, gamma, k10, glue, k18;
    RGBColor c4;
  } rows[] = {
      // Version 1 stops after C4; the missing fields keep the defaults, and every upgrade that
      // applies to a version-1 file still runs.
      {1, 100 - 39, 1, 50, 100, 50, 0, 1, 21, fileGuide},
      {6, 100 - 39, 38 + 1, 100 - 22, 100, 50, 0, 7, 21, fileGuide},
      {12, 100 - 39, 38, 100 - 22, 21, 16, 40, 7, 48, fileC4},
      {14, 100 - 39, 38, 22, 21, 16, 40, 7, 48, fileC4},
      {40, 39, 38, 22, 21, 16, 40, 7, 48, fileC4},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.version);
    setDefaultParameters(blocks.data.get());
    blocks.parameters->filterSecond.c4 = defaultC4;
    readWords(blocks.data.get(), asVersion(full, r.version));
    const OrvellaParameters& o = blocks.parameters->filterFirst;
    const OrvellaKeptFields& k = blocks.parameters->filterSecond;
    EXPECT_EQ(k.k9, r.k9);
    EXPECT_EQ(k.k8, r.k8);
    EXPECT_EQ(o.harshGlowMix, r.harshGlowMix);
    EXPECT_EQ(o.softGlowMix, r.softGlowMix);
    EXPECT_EQ(o.gamma, r.gamma);
    EXPECT_EQ(k.k10, r.k10);
    EXPECT_EQ(blocks.parameters->glueMode, r.glue);
    EXPECT_EQ(k.k18, r.k18);
    EXPECT_EQ(k.c4.red, r.c4.red);
    EXPECT_EQ(k.c4.blue, r.c4.blue);
    // Fields every version carries.
    EXPECT_EQ(o.contrast, 18);
    EXPECT_EQ(o.tintColor.green, 5000);
  }
}

TEST(OrvellaSettingsFile, ValuesOutsideTheRangesAreClamped) {
  OrvellaBlocks blocks;
  std::vector<int32_t> words = writeCurrent(blocks.data.get());
  words[100 / 4] = 150;  // contrast: above 100 the contrast curve would take the log of -0.25
  words[80 / 4] = -13;   // gamma: -13 x 0.008 + 0.1 is negative
  words[168 / 4] = 99;   // blend mode
  words[4 / 4] = 70000;  // guide red: only the low 16 bits fit a component
  readWords(blocks.data.get(), words);
  EXPECT_EQ(blocks.parameters->filterFirst.contrast, 100);
  EXPECT_EQ(blocks.parameters->filterFirst.gamma, 0);
  EXPECT_EQ(blocks.parameters->glueMode, 1);
  EXPECT_EQ(blocks.parameters->filterFirst.guideColor.red, 70000 & 0xFFFF);
}

TEST(OrvellaSettingsFile, PictureOnlyModeAndShortFilesKeepFields) {
  OrvellaBlocks blocks;
  setDistinctValues(blocks.parameters.get());
  const std::vector<int32_t> full = writeCurrent(blocks.data.get());

  setDefaultParameters(blocks.data.get());
  const PluginParameters before = *blocks.parameters;
  readWords(blocks.data.get(), full, 1);
  EXPECT_EQ(std::memcmp(&blocks.parameters->filterFirst, &before.filterFirst, sizeof before.filterFirst), 0);
  EXPECT_EQ(std::memcmp(&blocks.parameters->filterSecond, &before.filterSecond, sizeof before.filterSecond), 0);

  // A version-40 file that ends after the slider block keeps the later fields as they were.
  readWords(blocks.data.get(), std::vector<int32_t>(full.begin(), full.begin() + 112 / 4));
  EXPECT_EQ(blocks.parameters->filterFirst.detailMix, 20);
  EXPECT_EQ(blocks.parameters->filterSecond.k12, 76);
  EXPECT_EQ(blocks.parameters->filterFirst.softGlowMix, 30);
  EXPECT_EQ(blocks.parameters->glueMode, 1);
}

TEST(OrvellaSettingsFile, PictureBlocksOfOtherWritersAreSteppedOver) {
  OrvellaBlocks blocks;
  std::vector<int32_t> words = writeCurrent(blocks.data.get());
  words.pop_back();
  words.pop_back();
  // A raw picture of 2 x 2 pixels (12 bytes), then a JPEG block of 8 bytes.
  for (int32_t w : {1, 2, 0, 0x01020304, 0x05060708, 0x090A0B0C, 1, 128, 128, 8, 0x11111111, 0x22222222})
    words.push_back(w);
  const std::vector<uint8_t> bytes = bytesOf(words);
  MemoryFile memory;
  memory.bytes = bytes;
  FileStream file{};
  openMemoryFile(&file, &memory, kFileForReading);
  EXPECT_EQ(readSettingsFile(blocks.data.get(), &file, 0), 0);
  EXPECT_EQ(file.position, static_cast<int64_t>(bytes.size()));
}

// The upgrades of older files compute on stored words: whatever a file holds, they saturate
// instead of overflowing (and the sliders are clamped afterwards).
TEST(OrvellaSettingsFile, UpgradesOfExtremeWordsSaturate) {
  const struct {
    int32_t stored;  // K9, K8 and harshGlowMix of a version-6 file
    int32_t k9, k8, harshGlowMix;
  } rows[] = {
      {INT32_MIN, INT32_MAX, INT32_MIN + 1, 100},
      {INT32_MAX, 100 - INT32_MAX, INT32_MAX, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stored);
    OrvellaBlocks blocks;
    setDistinctValues(blocks.parameters.get());
    OrvellaKeptFields& k = blocks.parameters->filterSecond;
    k.k9 = k.k8 = blocks.parameters->filterFirst.harshGlowMix = r.stored;
    const std::vector<int32_t> words = asVersion(writeCurrent(blocks.data.get()), 6);
    setDefaultParameters(blocks.data.get());
    readWords(blocks.data.get(), words);
    EXPECT_EQ(k.k9, r.k9);
    EXPECT_EQ(k.k8, r.k8);
    EXPECT_EQ(blocks.parameters->filterFirst.harshGlowMix, r.harshGlowMix);
  }
}

// F1-F6 travel in hundredths, F7 and F8 in 1/65536 steps: a file saved, loaded and saved again
// is the same file, whatever the words hold and whatever values were saved.
TEST(OrvellaSettingsFile, FloatFieldsSaveAgainUnchanged) {
  constexpr size_t kF1 = 196 / 4, kF7 = 232 / 4;
  const settings_harness::StoredWordCase fileRows[] = {
      {kF1, 83, 83},       {kF1 + 3, -41, -41},        {kF1 + 5, 57, 57},
      {kF1, 8388607, 8388607}, {kF1 + 1, 2147483647, 2147483600}, {kF1 + 2, INT_MIN, -2147483600},
      {kF7, 2147483647, 2147483647}, {kF7 + 1, INT_MIN, INT_MIN}, {kF7, -3, -3},
  };
  for (const auto& r : fileRows) {
    OrvellaBlocks blocks;
    EXPECT_EQ(settings_harness::resavedWordFault(r), "") << r.stored;
  }
  for (size_t i = 0; i < settings_harness::kHundredthsCaseCount; ++i) {
    const settings_harness::HundredthsCase& c = settings_harness::kHundredthsCases[i];
    OrvellaBlocks blocks;
    OrvellaKeptFields& k = blocks.parameters->filterSecond;
    k.f1 = k.f2 = k.f3 = k.f4 = k.f5 = k.f6 = k.f7 = k.f8 = c.value;
    EXPECT_EQ(settings_harness::savedWordFault(kF1 + 5, c.word), "") << c.value;
  }
  OrvellaBlocks blocks;
  blocks.parameters->filterSecond.f6 = blocks.parameters->filterSecond.f8 = NAN;
  EXPECT_EQ(settings_harness::savedWordFault(kF1 + 5, 0), "");
}

// Settings files that once broke the reader (kept from fuzzing) read and save again unchanged.
TEST(OrvellaSettingsFile, KeptFuzzFindingsRoundTrip) {
  OrvellaBlocks blocks;
  EXPECT_EQ(settings_harness::keptFindingsFault(kEmbeddedFiles, kEmbeddedFileCount), "");
}

}  // namespace
