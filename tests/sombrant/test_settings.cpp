// Sombrant's settings files: the words of a file, the upgrades of older versions, reading back.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "embeddedfiles.h"
#include "files/filestream.h"
#include "settingsfile.h"
#include "settingsharness.h"
#include "sombrant_fixture.h"
#include "parameters.h"

namespace {

using namespace sombrant_test;

using settings_harness::bytesOf;
using settings_harness::wordsOf;

// The file writeSettings makes of the current parameters.
std::vector<int32_t> writeCurrent(PluginData* data) {
  MemoryFile memory;
  FileStream file{};
  openMemoryFile(&file, &memory, kFileForWriting);
  writeSettings(data, &file, 1, nullptr, 1);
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

TEST(SombrantSettingsFile, DefaultsWordByWord) {
  SombrantBlocks blocks;
  setDefaultParameters(blocks.data.get());
  const std::vector<int32_t> expected = {
      40,                                   // 0 version
      0, 0, 0,                              // 4 vignetteColor
      27632, 33553, 40133,                  // 16 CA
      32639, 25186, 17476,                  // 28 sepiaColor
      33, 50, 80, 80,                       // 40 K1-K4
      36, 57,                               // 56 focus, vignette
      0, 30, 4, 50,                         // 64 K5-K8
      40, 0,                                // 80 dampen, highQuality
      0,                                    // 88 K9
      0, 0, 40,                             // 92 sepia, colorBlur, colorBlurWidth
      25, 50, 50, 4,                        // 104 K10-K13
      65535, 65535, 65535, 65535, 65535, 65535,  // 120 CB twice
      0, 0, 0,                              // 144 CC (never set by the defaults)
      50, 50, 0,                            // 156 saturation, K14, uniformSepia
      1, 1,                                 // 168 blend mode, the integer 1
      0, 57, 0,                             // 176 K15, K16, centerVignette
      42, 1,                                // 188 clearArea, shape
      -68, -68, 27, 0, -100, 0,             // 196 F1-F6 in hundredths
      21,                                   // 220 K18
      100,                                  // 224 K17
      1,                                    // 228 the integer 1
      0,                                    // 232 K19
      58339, 51400, 37265, 57825, 58339, 61423,  // 236 CD, CE
      0,                                    // 260 no raw picture
      28835, 24903, 13107,                  // 264 CF
      32768, 32768,                         // 276 centre in 65536ths
      0,                                    // 284 no JPEG picture
  };
  EXPECT_EQ(writeCurrent(blocks.data.get()), expected);
}

// Files of older versions end where their version's fields end; the reader then brings them up
// to date. Stored values differ from the defaults wherever an upgrade could act.
TEST(SombrantSettingsFile, UpgradesOfOlderVersions) {
  SombrantBlocks blocks;
  setDefaultParameters(blocks.data.get());
  SombrantParameters& s = blocks.parameters->filterFirst;
  SombrantKeptFields& k = blocks.parameters->filterSecond;
  s.vignetteColor = RGBColor{1000, 2000, 3000};
  k.cb = RGBColor{7, 8, 9};
  k.cf = RGBColor{4, 5, 6};
  s.colorBlur = 30;
  s.uniformSepia = 1;
  s.centerVignette = 1;
  s.clearArea = 70;
  s.dampen = 20;
  s.saturation = 80;
  s.vignette = 33;
  s.colorBlurWidth = 60;
  k.k15 = 5;
  k.k1 = 30;
  s.centerX = 0.25f;
  s.centerY = 0.75f;
  const struct {
    int32_t version;
    size_t words;  // the file's length in words, version included
    int32_t storedShape;
    int32_t colorBlur, uniformSepia, centerVignette, shape, clearArea, dampen, saturation;
    int32_t vignette, colorBlurWidth, k15, k1;
    uint16_t cbRed, cfRed;
    float centerX, centerY;
  } rows[] = {
      {6, 49, 98, 70, 1, 0, 2, 100, 50, 50, 57, 0, 0, 100, 1000, 28835, 0.5f, 0.5f},
      // The saturation of a version-22 file stands: only files up to version 20 reset it.
      {22, 66, 2, 30, 1, 0, 2, 70, 20, 80, 33, 60, 0, 100, 7, 28835, 0.5f, 0.5f},
      {24, 69, 2, 30, 1, 0, 2, 70, 20, 80, 33, 60, 5, 30, 7, 4, 0.5f, 0.5f},
      {26, 71, 2, 30, 1, 1, 2, 70, 20, 80, 33, 60, 5, 30, 7, 4, 0.25f, 0.75f},
  };
  for (const auto& row : rows) {
    SombrantBlocks writer;
    *writer.parameters = *blocks.parameters;
    writer.parameters->filterFirst.shape = row.storedShape;
    std::vector<int32_t> words = writeCurrent(writer.data.get());
    words.resize(row.words);
    words[0] = row.version;

    SombrantBlocks reader;
    setDefaultParameters(reader.data.get());
    readWords(reader.data.get(), words);
    const SombrantParameters& r = reader.parameters->filterFirst;
    const SombrantKeptFields& rk = reader.parameters->filterSecond;
    SCOPED_TRACE(row.version);
    EXPECT_EQ(r.colorBlur, row.colorBlur);
    EXPECT_EQ(r.uniformSepia, row.uniformSepia);
    EXPECT_EQ(r.centerVignette, row.centerVignette);
    EXPECT_EQ(r.shape, row.shape);
    EXPECT_EQ(r.clearArea, row.clearArea);
    EXPECT_EQ(r.dampen, row.dampen);
    EXPECT_EQ(r.saturation, row.saturation);
    EXPECT_EQ(r.vignette, row.vignette);
    EXPECT_EQ(r.colorBlurWidth, row.colorBlurWidth);
    EXPECT_EQ(rk.k15, row.k15);
    EXPECT_EQ(rk.k1, row.k1);
    EXPECT_EQ(rk.cb.red, row.cbRed);
    EXPECT_EQ(rk.cf.red, row.cfRed);
    EXPECT_EQ(r.centerX, row.centerX);
    EXPECT_EQ(r.centerY, row.centerY);
    EXPECT_EQ(r.vignetteColor.blue, 3000);
  }
}

TEST(SombrantSettingsFile, ReadingBackAndReadModes) {
  SombrantBlocks blocks;
  setDefaultParameters(blocks.data.get());
  SombrantParameters& s = blocks.parameters->filterFirst;
  s.sepiaColor = RGBColor{100, 200, 300};
  s.focus = 91;
  s.highQuality = 1;
  s.shape = kShapeTall;
  s.centerX = 0.125f;
  blocks.parameters->glueMode = 44;
  blocks.parameters->filterSecond.k19 = 12;
  blocks.parameters->filterSecond.cc = RGBColor{1, 2, 3};
  const std::vector<int32_t> words = writeCurrent(blocks.data.get());

  SombrantBlocks reader;
  setDefaultParameters(reader.data.get());
  readWords(reader.data.get(), words);
  EXPECT_EQ(0, std::memcmp(&reader.parameters->filterFirst, &blocks.parameters->filterFirst,
                           sizeof(SombrantParameters)));
  EXPECT_EQ(reader.parameters->glueMode, 44);
  EXPECT_EQ(reader.parameters->filterSecond.k19, 12);
  EXPECT_EQ(reader.parameters->filterSecond.cc.blue, 3);
  EXPECT_FLOAT_EQ(reader.parameters->filterSecond.f3, 0.27f);  // kept in hundredths

  // Mode 1 reads the picture only: every field stays.
  SombrantBlocks pictureOnly;
  setDefaultParameters(pictureOnly.data.get());
  readWords(pictureOnly.data.get(), words, 1);
  EXPECT_EQ(pictureOnly.parameters->filterFirst.focus, 36);
  EXPECT_EQ(pictureOnly.parameters->glueMode, 1);

  // A file cut short leaves the fields after the cut as they were.
  SombrantBlocks cut;
  setDefaultParameters(cut.data.get());
  std::vector<int32_t> shortWords(words.begin(), words.begin() + 15);  // up to and with focus
  readWords(cut.data.get(), shortWords);
  EXPECT_EQ(cut.parameters->filterFirst.focus, 91);
  EXPECT_EQ(cut.parameters->filterFirst.vignette, 57);
  EXPECT_EQ(cut.parameters->filterFirst.shape, kShapeRound);
}

TEST(SombrantSettingsFile, ValuesOutsideTheirRangesAreClamped) {
  SombrantBlocks blocks;
  setDefaultParameters(blocks.data.get());
  std::vector<int32_t> words = writeCurrent(blocks.data.get());
  const struct {
    size_t word;
    int32_t value;
  } patches[] = {{14, 300}, {39, -500}, {42, 80}, {48, 7}, {69, 3 * 65536}, {2, 70000}};
  for (const auto& p : patches) words[p.word] = p.value;
  readWords(blocks.data.get(), words);
  const SombrantParameters& s = blocks.parameters->filterFirst;
  EXPECT_EQ(s.focus, 100);                 // word 14
  EXPECT_EQ(s.saturation, -100);           // word 39
  EXPECT_EQ(blocks.parameters->glueMode, 1);  // word 42: no blend mode 80
  EXPECT_EQ(s.shape, kShapeRound);         // word 48: no shape 7
  EXPECT_EQ(s.centerX, 1.0f);              // word 69
  EXPECT_EQ(s.vignetteColor.green, 65535); // word 2
}

// The upgrades of older files compute on stored words: whatever a file holds, they saturate
// instead of overflowing (and the sliders are clamped afterwards).
TEST(SombrantSettingsFile, UpgradesOfExtremeWordsSaturate) {
  const struct {
    int32_t stored;  // colorBlur, shape and K1 of a version-6 file
    int32_t colorBlur, shape, k1;
  } rows[] = {
      {INT32_MIN, 100, kShapeRound, INT32_MIN},
      {INT32_MAX, 0, kShapeRound, INT32_MAX},
      {-30, 100, kShapeRound, -100},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stored);
    SombrantBlocks blocks;
    setDefaultParameters(blocks.data.get());
    SombrantParameters& s = blocks.parameters->filterFirst;
    s.colorBlur = s.shape = blocks.parameters->filterSecond.k1 = r.stored;
    std::vector<int32_t> words = writeCurrent(blocks.data.get());
    words.resize(49);
    words[0] = 6;
    setDefaultParameters(blocks.data.get());
    readWords(blocks.data.get(), words);
    EXPECT_EQ(s.colorBlur, r.colorBlur);
    EXPECT_EQ(s.shape, r.shape);
    EXPECT_EQ(blocks.parameters->filterSecond.k1, r.k1);
  }
}

// F1-F6 travel in hundredths, the centre in 1/65536 steps: a file saved, loaded and saved again
// is the same file, whatever the words hold and whatever values were saved.
TEST(SombrantSettingsFile, FloatFieldsSaveAgainUnchanged) {
  constexpr size_t kF1 = 196 / 4, kCenterX = 276 / 4;
  const settings_harness::StoredWordCase fileRows[] = {
      {kF1, 83, 83},       {kF1 + 3, -41, -41},        {kF1 + 5, 57, 57},
      {kF1, 8388607, 8388607}, {kF1 + 1, 2147483647, 2147483600}, {kF1 + 2, INT_MIN, -2147483600},
      {kCenterX, 2147483647, 65536}, {kCenterX + 1, -5, 0}, {kCenterX, 12345, 12345},
  };
  for (const auto& r : fileRows) {
    SombrantBlocks blocks;
    setDefaultParameters(blocks.data.get());
    EXPECT_EQ(settings_harness::resavedWordFault(r), "") << r.stored;
  }
  for (size_t i = 0; i < settings_harness::kHundredthsCaseCount; ++i) {
    const settings_harness::HundredthsCase& c = settings_harness::kHundredthsCases[i];
    SombrantBlocks blocks;
    setDefaultParameters(blocks.data.get());
    SombrantKeptFields& k = blocks.parameters->filterSecond;
    k.f1 = k.f2 = k.f3 = k.f4 = k.f5 = k.f6 = c.value;
    EXPECT_EQ(settings_harness::savedWordFault(kF1 + 5, c.word), "") << c.value;
  }
  SombrantBlocks blocks;
  setDefaultParameters(blocks.data.get());
  blocks.parameters->filterSecond.f6 = NAN;
  EXPECT_EQ(settings_harness::savedWordFault(kF1 + 5, 0), "");
}

// Settings files that once broke the reader (kept from fuzzing) read and save again unchanged.
TEST(SombrantSettingsFile, KeptFuzzFindingsRoundTrip) {
  SombrantBlocks blocks;
  EXPECT_EQ(settings_harness::keptFindingsFault(kEmbeddedFiles, kEmbeddedFileCount), "");
}

}  // namespace
