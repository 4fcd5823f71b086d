// Merrowin's settings-file words with their version gates, and the scripting descriptor.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "embeddedfiles.h"
#include "files/filestream.h"
#include "merrowin_fixture.h"
#include "parameters.h"
#include "settingsharness.h"

namespace {

using namespace merrowin_test;

// Reads the buffer as big-endian 32-bit words, so the bytes 00 00 00 2D give 45; a tail of fewer
// than four bytes is dropped.
std::vector<int32_t> wordsOf(const MemoryFile& file) {
  std::vector<int32_t> words;
  // Testing i + 4 <= size rather than i <= size - 4 keeps the unsigned subtraction from wrapping
  // when the buffer holds fewer than four bytes.
  for (size_t i = 0; i + 4 <= file.bytes.size(); i += 4)
    words.push_back(static_cast<int32_t>((uint32_t(file.bytes[i]) << 24) | (uint32_t(file.bytes[i + 1]) << 16) |
                                         (uint32_t(file.bytes[i + 2]) << 8) | file.bytes[i + 3]));
  return words;
}

// Writes the settings through gModule.data, not through a test's own blocks. Each test therefore
// builds MerrowinBlocks before calling it and reads the results back through those blocks.
MemoryFile writeFile() {
  MemoryFile memory;
  FileStream file;
  openMemoryFile(&file, &memory, kFileForWriting);
  EXPECT_EQ(writeSettings(gModule.data, &file, 1, nullptr, 1), 0);
  setFileEnd(&file);
  closeFileStream(&file);
  return memory;
}

// Returns the reader's status: the tests expect 0 for a complete file and kFileReadFailed for a
// cut or broken one. Mode 1 is the one that leaves the parameters alone.
int16_t readFile(MemoryFile* memory, int mode) {
  FileStream file;
  openMemoryFile(&file, memory, kFileForReading);
  return readSettingsFile(gModule.data, &file, mode);
}

// The inverse of wordsOf: each word goes out most significant byte first, so fileOf(wordsOf(x))
// rebuilds x whenever x's length is a multiple of four.
MemoryFile fileOf(const std::vector<int32_t>& words) {
  MemoryFile memory;
  for (int32_t w : words)
    for (int shift = 24; shift >= 0; shift -= 8) memory.bytes.push_back(static_cast<uint8_t>(uint32_t(w) >> shift));
  return memory;
}

// Float fields sit in the file as their raw bit patterns. Copying with memcpy gets the pattern
// without breaking aliasing rules, and floatWord(0) is the word 0.
int32_t floatWord(float f) {
  int32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// From the other tests: word 1 is waterColour[0], 25 wavinessInt, 42 the glue mode, 55 the seed,
// 69 and 70 the ripple centre in 1/65536 steps, 72 and 73 horizon and offset as floats, 75 the
// style, 76 to 78 the light in hundredths, 79 glitterColour[0] and 82 perspective.
TEST(SettingsFile, WordsFromTheDefaults) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  const std::vector<int32_t> w = wordsOf(writeFile());
  // 71 words, the picture block's head, 2 + 2 + 3 + 3 + 9 words of versions 41 to 45.
  ASSERT_EQ(w.size(), 91u);
  struct Row {
    size_t word;
    int32_t value;
  } rows[] = {
      {0, 45},     {1, 11822}, {2, 15934}, {3, 23130}, {10, 20},  {15, 48},  {20, 40},
      {23, 88},    {25, 65},   {26, 0},    {27, 84},   {39, 40},  {42, 1},   {43, 1},
      {47, 40},    {49, -68},  {51, 27},   {53, -100}, {55, 1841}, {57, 1},  {65, 0},
      {69, 32768}, {70, 13107}, {71, 0},   {72, floatWord(50)}, {73, floatWord(0)},
      {75, 2},     {76, -40},  {78, 81},   {79, 49858}, {82, floatWord(48)},
      {90, floatWord(40)},
  };
  // The streamed word index names the failing row, because one loop checks every row.
  for (const Row& r : rows) EXPECT_EQ(w[r.word], r.value) << "word " << r.word;
  EXPECT_EQ(blocks.merrowin().settingsVersion, 45);
}

TEST(SettingsFile, RoundTrip) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  MerrowinParameters& m = blocks.merrowin();
  m.waterColour[1] = 1;
  m.glitterColour[2] = 65535;
  m.horizon = 33.25f;
  m.spin = -12.5f;
  m.undulation = 7.75f;
  m.light[0] = 0.123f;
  m.auxVectorA[0] = -0.6789f;
  m.centreX = 0.25f;
  m.seed = 2000;
  m.style = kStyleSimple;
  m.legacyWords[4] = 777;
  m.spareS[5] = -3;
  blocks.parameters->glueMode = 31;
  MemoryFile file = writeFile();
  // The copy is taken after writing, so it includes anything writeSettings itself changed in the
  // parameters.
  const MerrowinParameters written = m;
  setDefaultParameters(blocks.data.get());
  // Resetting glueMode to 1 makes the later check of 31 prove that the value came from the file
  // and not from memory.
  blocks.parameters->glueMode = 1;
  EXPECT_EQ(readFile(&file, 0), 0);
  EXPECT_EQ(m.waterColour[1], 1);
  EXPECT_EQ(m.glitterColour[2], 65535);
  EXPECT_EQ(m.horizon, 33.25f);
  EXPECT_EQ(m.spin, -12.5f);
  EXPECT_EQ(m.undulation, 7.75f);
  EXPECT_EQ(m.undulationInt, 7);
  // The hundredths are truncated toward zero, not rounded: -0.6789 becomes -67.89 hundredths, kept
  // as -67, so the next check expects -0.67 and not -0.68.
  EXPECT_FLOAT_EQ(m.light[0], 0.12f);      // two decimals
  EXPECT_FLOAT_EQ(m.auxVectorA[0], -0.67f);
  EXPECT_EQ(m.centreX, 0.25f);
  EXPECT_EQ(m.seed, 2000);
  EXPECT_EQ(m.style, kStyleSimple);
  EXPECT_EQ(m.legacyWords[4], 777);
  EXPECT_EQ(m.spareS[5], -3);
  EXPECT_EQ(m.settingsVersion, 45);
  EXPECT_EQ(blocks.parameters->glueMode, 31);
  EXPECT_EQ(std::memcmp(written.legacyColourC, m.legacyColourC, sizeof m.legacyColourC), 0);
}

TEST(SettingsFile, PictureOnlyModeKeepsTheParameters) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  blocks.merrowin().waviness = 3;
  MemoryFile file = writeFile();
  setDefaultParameters(blocks.data.get());
  blocks.merrowin().settingsVersion = 9;
  // Mode 1 still takes the file's version (9 becomes 45) but keeps the in-memory parameters, so
  // waviness stays at its default of 65 rather than the 3 that was written.
  EXPECT_EQ(readFile(&file, 1), 0);
  EXPECT_EQ(blocks.merrowin().waviness, 65.0f);
  EXPECT_EQ(blocks.merrowin().settingsVersion, 45);
}

// The words of an older version: the current file cut before its later fields.
std::vector<int32_t> olderWords(int32_t version, size_t count) {
  // The integer forms of horizon and offset are set to values other than the defaults. This lets
  // the version-40 case show that the floats are rebuilt from them.
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  MerrowinParameters& m = blocks.merrowin();
  m.horizonInt = 30;
  m.offsetInt = 10;
  std::vector<int32_t> w = wordsOf(writeFile());
  // Cutting to count words drops every field a later version added. Word 0 is then overwritten
  // with the older version number.
  w.resize(count);
  w[0] = version;
  return w;
}

TEST(SettingsFile, VersionGates) {
  // Version 44 stops before the nine floats; 40 before horizon and offset.
  {
    MerrowinBlocks blocks;
    setDefaultParameters(blocks.data.get());
    // The 82 words stop before words 82 to 90. With the floats absent, waviness comes from the
    // wavinessInt of 12 put into word 25, and horizon keeps its default float of 50.
    // glitterColour[0] is expected to be 65535, not the 49858 still stored at word 79.
    std::vector<int32_t> w = olderWords(44, 82);
    w[25] = 12;  // wavinessInt
    MemoryFile file = fileOf(w);
    EXPECT_EQ(readFile(&file, 0), 0);
    const MerrowinParameters& m = blocks.merrowin();
    EXPECT_EQ(m.glitterColour[0], 65535);
    EXPECT_EQ(m.waviness, 12.0f);
    EXPECT_EQ(m.horizon, 50.0f);
  }
  {
    MerrowinBlocks blocks;
    setDefaultParameters(blocks.data.get());
    // With 72 words, the float words from 72 onward are missing. horizon and offset are expected
    // to follow horizonInt 30 and offsetInt 10.
    MemoryFile file = fileOf(olderWords(40, 72));
    EXPECT_EQ(readFile(&file, 0), 0);
    EXPECT_EQ(blocks.merrowin().horizon, 30.0f);
    EXPECT_EQ(blocks.merrowin().offset, 10.0f);
  }
  {
    // Version 14: the offset integer was stored the other way round.
    MerrowinBlocks blocks;
    setDefaultParameters(blocks.data.get());
    // The stored offsetInt of 10 is expected back as 90. The extreme-word test agrees with this: a
    // huge stored value gives 0 and INT32_MIN gives 100. In the height case, 20 / 0.3 = 66.67 and
    // is kept as 66.
    std::vector<int32_t> w = olderWords(14, 57);
    MemoryFile file = fileOf(w);
    EXPECT_EQ(readFile(&file, 0), 0);
    const MerrowinParameters& m = blocks.merrowin();
    EXPECT_EQ(m.offsetInt, 90);
    EXPECT_EQ(m.offset, 90.0f);
    EXPECT_EQ(m.wavinessInt, 0);  // below 20
    EXPECT_EQ(m.perspectiveInt, 57);  // below 19
    EXPECT_EQ(m.heightInt, 66);       // below 24: 20 / 0.3
    EXPECT_EQ(m.seed, 1841);          // 12 and above
  }
  {
    // Below 7: undulation 50, brilliance 100, and the C colour takes the water colour.
    MerrowinBlocks blocks;
    setDefaultParameters(blocks.data.get());
    // Both fields are set to values the defaults do not hold. legacyColourC[0] is expected to take
    // 11822, the water colour in word 1, and the seed of 99 must survive because a version-6 file
    // has no seed word.
    blocks.merrowin().legacyColourC[0] = 5;
    blocks.merrowin().seed = 99;
    std::vector<int32_t> w = olderWords(6, 49);
    MemoryFile file = fileOf(w);
    EXPECT_EQ(readFile(&file, 0), 0);
    const MerrowinParameters& m = blocks.merrowin();
    EXPECT_EQ(m.undulationInt, 50);
    EXPECT_EQ(m.brillianceInt, 100);
    EXPECT_EQ(m.brilliance, 100.0f);
    EXPECT_EQ(m.legacyColourC[0], 11822);
    EXPECT_EQ(m.seed, 99);  // not stored before version 12
  }
}

TEST(SettingsFile, ShortFileIsNotUpgradedAndStillClamped) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  // Word 14 is horizonInt. A read that fails still clamps it, from 500 to 100. It skips the
  // upgrades, so waviness keeps its default and glitterColour[0] keeps 49858 instead of the 65535
  // a complete version-44 file gives.
  std::vector<int32_t> w = olderWords(44, 30);  // ends inside the integer fields
  w[14] = 500;                                  // horizonInt far out of range
  MemoryFile file = fileOf(w);
  EXPECT_EQ(readFile(&file, 0), kFileReadFailed);
  const MerrowinParameters& m = blocks.merrowin();
  EXPECT_EQ(m.horizonInt, 100);
  EXPECT_EQ(m.waviness, 65.0f) << "no upgrade from a partial read";
  EXPECT_EQ(m.glitterColour[0], 49858);
}

TEST(SettingsFile, OutsideValuesAreClamped) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  std::vector<int32_t> w = wordsOf(writeFile());
  // Every value here lies outside its range. Worked results: horizon 1000 gives 100, NaN and
  // -infinity give 0, style 7 falls back to complex, a glue mode of 0 becomes 1, and the seed
  // keeps its low 11 bits, so 5000 & 2047 = 904.
  w[72] = floatWord(1000);      // horizon
  w[73] = floatWord(NAN);       // offset
  w[75] = 7;                    // style
  w[55] = 5000;                 // seed
  w[42] = 0;                    // glue mode
  w[82] = floatWord(-INFINITY); // perspective
  MemoryFile file = fileOf(w);
  EXPECT_EQ(readFile(&file, 0), 0);
  const MerrowinParameters& m = blocks.merrowin();
  EXPECT_EQ(m.horizon, 100.0f);
  EXPECT_EQ(m.offset, 0.0f);
  EXPECT_EQ(m.style, kStyleComplex);
  EXPECT_EQ(m.seed, 5000 & 2047);
  EXPECT_EQ(blocks.parameters->glueMode, 1);
  EXPECT_EQ(m.perspective, 0.0f);
}

TEST(SettingsFile, PictureBlocksArePassedOver) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  blocks.merrowin().waviness = 21;
  std::vector<int32_t> w = wordsOf(writeFile());
  // A raw picture of 2 x 2 (12 bytes) at word 65 and a 5-byte JPEG block at word 71.
  std::vector<int32_t> raw = {1, 2, 0, 0x01020304, 0x05060708, 0x090A0B0C};
  // The single word at 65 becomes a six-word picture block. Every later word shifts by five, so
  // the second block replaces the old word 71, now at 76.
  w.erase(w.begin() + 65);
  w.insert(w.begin() + 65, raw.begin(), raw.end());
  const size_t jpeg = 71 + raw.size() - 1;
  w.erase(w.begin() + jpeg);
  std::vector<int32_t> block = {1, 2, 2, 8, 0x11111111, 0x22222222};
  w.insert(w.begin() + jpeg, block.begin(), block.end());
  setDefaultParameters(blocks.data.get());
  MemoryFile file = fileOf(w);
  EXPECT_EQ(readFile(&file, 0), 0);
  EXPECT_EQ(blocks.merrowin().waviness, 21.0f);
  // centreY is stored after the first block, so reading it back right shows the reader came out of
  // that block aligned.
  EXPECT_EQ(blocks.merrowin().centreY, 13107.0f / 65536.0f);
  // A JPEG block whose count cannot be right ends the read there.
  w[jpeg + 3] = -5;
  MemoryFile broken = fileOf(w);
  setDefaultParameters(blocks.data.get());
  EXPECT_EQ(readFile(&broken, 0), kFileReadFailed);
  EXPECT_EQ(blocks.merrowin().waviness, 65.0f);
}

// The upgrades of older files compute on stored words: whatever a file holds, they saturate
// instead of overflowing or converting a float out of range (and are clamped afterwards).
TEST(SettingsFile, UpgradesOfExtremeWordsSaturate) {
  const struct {
    int32_t stored;  // heightInt, offsetInt and the two spares of a version-6 file
    int32_t heightInt, offsetInt, spareBeforeSize, spareAfterBrilliance;
  } rows[] = {
      {INT32_MIN, 0, 100, INT32_MIN + 1, INT32_MAX},
      {INT32_MAX, 100, 0, INT32_MAX, 100 - INT32_MAX},
      {2000000000, 100, 0, 2000000001, -1999999900},  // 2e9 / 0.3 is beyond int32
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stored);
    MerrowinBlocks blocks;
    setDefaultParameters(blocks.data.get());
    std::vector<int32_t> w = olderWords(6, 49);
    // Words 10, 24, 41 and 48 take the stored value. In the INT32_MAX row, heightInt saturates at
    // 100, offsetInt at 0, the spare before size at INT32_MAX (one more would overflow), and the
    // spare after brilliance gets 100 - INT32_MAX.
    w[10] = w[24] = w[41] = w[48] = r.stored;
    MemoryFile file = fileOf(w);
    EXPECT_EQ(readFile(&file, 0), 0);
    const MerrowinParameters& m = blocks.merrowin();
    EXPECT_EQ(m.heightInt, r.heightInt);
    EXPECT_EQ(m.height, static_cast<float>(r.heightInt));
    EXPECT_EQ(m.offsetInt, r.offsetInt);
    EXPECT_EQ(m.spareBeforeSize, r.spareBeforeSize);
    EXPECT_EQ(m.spareAfterBrilliance, r.spareAfterBrilliance);
  }
}

// The light and auxiliary vectors travel in hundredths, the ripple centre in 1/65536 steps: a
// file saved, loaded and saved again is the same file, whatever the words hold and whatever
// values were saved.
TEST(SettingsFile, FloatFieldsSaveAgainUnchanged) {
  // These are word indices in the current file layout. The aux vectors and the light hold three
  // words each, and the centre holds two.
  constexpr size_t kAuxA = 49, kAuxB = 52, kCentre = 69, kLight = 76;
  // Each row is a word index, the word written there, and the word expected after loading and
  // saving again. The light saturates at 100 hundredths and the centre at 65536. The aux words are
  // expected as multiples of 100: 2147483647 gives 2147483600.
  const settings_harness::StoredWordCase fileRows[] = {
      {kLight, 83, 83},          {kLight + 1, -41, -41},      {kLight + 2, 57, 57},
      {kLight, 2147483647, 100}, {kAuxA, 83, 83},             {kAuxA + 1, -41, -41},
      {kAuxB + 2, 57, 57},       {kAuxB, 8388607, 8388607},   {kAuxA + 2, 2147483647, 2147483600},
      {kAuxB + 1, INT_MIN, -2147483600}, {kCentre, 2147483647, 65536}, {kCentre + 1, 12345, 12345},
  };
  for (const auto& r : fileRows) {
    MerrowinBlocks blocks;
    setDefaultParameters(blocks.data.get());
    // The harness returns an empty string on success and a description of the mismatch otherwise.
    // Comparing with "" prints that description when a row fails.
    EXPECT_EQ(settings_harness::resavedWordFault(r), "") << r.stored;
  }
  for (size_t i = 0; i < settings_harness::kHundredthsCaseCount; ++i) {
    const settings_harness::HundredthsCase& c = settings_harness::kHundredthsCases[i];
    MerrowinBlocks blocks;
    setDefaultParameters(blocks.data.get());
    MerrowinParameters& m = blocks.merrowin();
    // The same value goes into all three components of both aux vectors, but only the word at
    // kAuxB + 2 is compared against the case's expected word.
    for (int k = 0; k < 3; ++k) m.auxVectorA[k] = m.auxVectorB[k] = c.value;
    EXPECT_EQ(settings_harness::savedWordFault(kAuxB + 2, c.word), "") << c.value;
  }
}

// Settings files that once broke the reader (kept from fuzzing) read and save again unchanged.
TEST(SettingsFile, KeptFuzzFindingsRoundTrip) {
  MerrowinBlocks blocks;
  // The blocks are only constructed here. The harness walks every embedded file and reports its
  // first fault as a string.
  EXPECT_EQ(settings_harness::keptFindingsFault(kEmbeddedFiles, kEmbeddedFileCount), "");
}

TEST(ScriptingDescriptor, KeysInOrderWithTheirTypes) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  // No values are offered and the file argument is null, so this write produces only descriptor
  // records. The 38 records are the version key followed by 37 settings keys.
  blocks.offerDescriptor({});
  DescriptorWriter writer{openWriteDescriptor()};
  EXPECT_EQ(writeSettings(blocks.data.get(), nullptr, 0, &writer, 0), 0);
  const std::vector<ScriptValue>& rec = descriptorStore().recorded;
  ASSERT_EQ(rec.size(), 38u);
  EXPECT_EQ(rec[0].key, fourCharCode("Vers"));
  EXPECT_EQ(rec[0].integer, 45);
  const char* keys[] = {"0001", "0002", "0003", "0004", "0005", "0006", "0007", "0008", "0009", "0010",
                        "0011", "0012", "0013", "GLUE", "0015", "0016", "0017", "0018", "0019", "0020",
                        "0021", "0022", "0023", "0024", "0025", "0026", "0027", "0028", "0029", "0030",
                        "0031", "0032", "0033", "0034", "0035", "0036", "0037"};
  for (size_t i = 0; i < 37; ++i) {
    const char* k = keys[i];
    // Packs the four characters big-endian into the key code, as wordsOf does, so "GLUE" has G in
    // the top byte.
    const uint32_t code = (uint32_t(uint8_t(k[0])) << 24) | (uint32_t(uint8_t(k[1])) << 16) |
                          (uint32_t(uint8_t(k[2])) << 8) | uint8_t(k[3]);
    EXPECT_EQ(rec[i + 1].key, code) << k;
  }
  // The colour is recorded as a byte: 11822 >> 8 = 46, since 46 * 256 = 11776 and 11822 - 11776 =
  // 46.
  EXPECT_EQ(rec[1].integer, 46) << "the high byte of 11822";
  EXPECT_EQ(rec[14].type, fourCharCode("enum"));
  EXPECT_EQ(rec[14].enumType, fourCharCode("GLty"));
  EXPECT_EQ(rec[14].enumValue, fourCharCode("GL01"));
  EXPECT_EQ(rec[17].type, fourCharCode("doub"));
  EXPECT_DOUBLE_EQ(rec[18].real, static_cast<float>(0.2));
  EXPECT_EQ(rec[22].type, fourCharCode("long"));
  EXPECT_EQ(rec[22].integer, 2);
  EXPECT_EQ(rec[4].integer, 20) << "heightInt follows the slider";
}

TEST(ScriptingDescriptor, ReadingResetsDefaultsAndConvertsColours) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  blocks.merrowin().settingsVersion = 45;
  blocks.merrowin().waviness = 3;
  // Only two keys are offered. Waviness was set to 3 beforehand, so reading it back at 65 shows
  // that keys not offered fall back to defaults. The byte 46 comes back as 46 * 256 = 11776, not
  // as the written 11822.
  blocks.offerDescriptor({scriptInt("0001", 46), scriptInt("0016", 77)});
  readScriptParams(blocks.data.get());
  const MerrowinParameters& m = blocks.merrowin();
  EXPECT_EQ(m.waterColour[0], 11776);
  EXPECT_EQ(m.seed, 77);
  EXPECT_EQ(m.waviness, 65.0f);
  EXPECT_EQ(descriptorStore().requestedKeys.size(), 37u);
  EXPECT_EQ(descriptorStore().requestedKeys[13], fourCharCode("GLUE"));
  EXPECT_EQ(descriptorStore().requestedKeys[14], fourCharCode("0015"));
}

// With settingsVersion 42, key 0010 is read as the integer waviness. glitterColour[1] is expected
// to be 65535 without being offered.
TEST(ScriptingDescriptor, OlderSettingsVersionTakesTheIntegerKeys) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  blocks.merrowin().settingsVersion = 42;
  blocks.offerDescriptor({scriptInt("0010", 15), scriptInt("0016", 9)});
  readScriptParams(blocks.data.get());
  const MerrowinParameters& m = blocks.merrowin();
  EXPECT_EQ(m.waviness, 15.0f);
  EXPECT_EQ(m.glitterColour[1], 65535);
  EXPECT_EQ(m.seed, 9);
}

TEST(ScriptingDescriptor, ValuesFromOutsideAreBroughtIntoRange) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  blocks.merrowin().settingsVersion = 45;
  // Every offered value is out of range. The unknown enum XX99 gives glue mode 1, the seed -5
  // keeps its low 11 bits (2043), style 7 becomes complex, horizon 1000 becomes 100, spin -400
  // becomes -90, and a glitter byte of 300 gives 65535.
  blocks.offerDescriptor({scriptEnum("GLUE", "GLty", "XX99"), scriptInt("0016", -5), scriptInt("0022", 7),
                          scriptFloat("0019", 1000), scriptFloat("0021", -400), scriptInt("0026", 300),
                          scriptFloat("0023", NAN)});
  readScriptParams(blocks.data.get());
  const MerrowinParameters& m = blocks.merrowin();
  EXPECT_EQ(blocks.parameters->glueMode, 1);
  EXPECT_EQ(m.seed, -5 & 2047);
  EXPECT_EQ(m.style, kStyleComplex);
  EXPECT_EQ(m.horizon, 100.0f);
  EXPECT_EQ(m.spin, -90.0f);
  EXPECT_EQ(m.glitterColour[0], 65535);
  EXPECT_FLOAT_EQ(m.light[0], -0.4082483f);
}

}  // namespace
