// Merrowin's parameter set: defaults, copies, the legacy integer twins, the
// upgrade of older versions, random settings and the new-seed command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dialogtables.h"
#include "imaging/random.h"
#include "merrowin_fixture.h"
#include "parameters.h"
#include "randomsettings.h"

namespace {

using namespace merrowin_test;

TEST(Parameters, DefaultsAndWhatTheyLeaveAlone) {
  // Every field set before the reset shows whether setDefaultParameters overwrites it or leaves it
  // alone. glueMode sits in the outer parameter block, yet it is reset too.
  MerrowinBlocks blocks;
  MerrowinParameters& m = blocks.merrowin();
  m.settingsVersion = 17;
  m.heightInt = 5;
  m.horizonInt = 6;
  m.spareBeforeSize = 7;
  m.lastSpare = 8;
  m.spareS[2] = 9;
  m.legacyColourD[1] = 1234;
  blocks.parameters->glueMode = 12;
  setDefaultParameters(blocks.data.get());
  EXPECT_EQ(m.waterColour[0], 11822);
  EXPECT_EQ(m.waterColour[1], 15934);
  EXPECT_EQ(m.waterColour[2], 23130);
  EXPECT_EQ(m.glitterColour[0], 49858);
  EXPECT_EQ(m.seed, 1841);
  EXPECT_FLOAT_EQ(m.centreY, 0.2f);
  EXPECT_FLOAT_EQ(m.auxVectorA[2], 0.2742261f);
  EXPECT_FLOAT_EQ(m.auxVectorB[1], -1.0f);
  EXPECT_FLOAT_EQ(m.light[2], 0.8164966f);
  // The twelve sliders are gathered into one array so that a single loop can check them against
  // the expected values, reporting the index of any mismatch.
  const float sliders[] = {m.horizon, m.offset, m.spin, m.perspective, m.altitude, m.waviness,
                           m.complexity, m.brilliance, m.blur, m.size, m.height, m.undulation};
  const float expected[] = {50, 0, 0, 48, 40, 65, 84, 40, 0, 88, 20, 40};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(sliders[i], expected[i]) << i;
  EXPECT_EQ(m.style, kStyleComplex);
  // glueMode 12 comes back as 1, so the defaults reach past the Merrowin record into the enclosing
  // block.
  EXPECT_EQ(blocks.parameters->glueMode, 1);
  // Reset: the two named spares. Untouched: the version, the integer twins, the other legacy fields.
  EXPECT_EQ(m.spareBeforeSize, 0);
  EXPECT_EQ(m.lastSpare, 0);
  EXPECT_EQ(m.settingsVersion, 17);
  EXPECT_EQ(m.heightInt, 5);
  EXPECT_EQ(m.horizonInt, 6);
  EXPECT_EQ(m.spareS[2], 9);
  EXPECT_EQ(m.legacyColourD[1], 1234);
}

// The centre is copied with the rest, so Undo can take back a press on the preview.
TEST(Parameters, CopyLeavesVersionAndLastSpare) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  std::unique_ptr<PluginParameters> snapshot(new PluginParameters());
  std::memset(snapshot.get(), 0, sizeof *snapshot);
  MerrowinParameters& s = snapshot->filterFirst.merrowin;
  s.settingsVersion = 3;
  s.centreX = 0.9f;
  s.lastSpare = 44;
  // Direction 0 copies the live block into the snapshot. The seed, sliders, centre (0.9 becomes
  // the default 0.5) and glueMode are overwritten, but settingsVersion 3 and lastSpare 44 survive.
  copyParameterRecord(snapshot.get(), blocks.data.get(), 0);
  EXPECT_EQ(s.seed, 1841);
  EXPECT_EQ(s.waviness, 65.0f);
  EXPECT_EQ(snapshot->glueMode, 1);
  EXPECT_EQ(s.settingsVersion, 3);
  EXPECT_EQ(s.centreX, 0.5f);
  EXPECT_EQ(s.lastSpare, 44);
  s.waviness = 12;
  s.centreY = 0.7f;
  // Direction 1 copies the snapshot back into the live block, carrying the edited waviness and
  // centreY with it.
  copyParameterRecord(snapshot.get(), blocks.data.get(), 1);
  EXPECT_EQ(blocks.merrowin().waviness, 12.0f);
  EXPECT_EQ(blocks.merrowin().centreY, 0.7f);
}

TEST(Parameters, LegacyIntegersFollowTheSlidersTruncated) {
  MerrowinParameters m = defaultMerrowin();
  m.height = 20.9f;
  m.blur = 99.99f;
  m.horizon = 77.7f;
  m.horizonInt = 3;
  m.offsetInt = 4;
  // heightInt, blurInt and perspectiveInt are written from their sliders by truncation toward
  // zero. For example, 20.9 becomes 20, 99.99 becomes 99, and the untouched perspective of 48
  // stays 48.
  syncLegacyParameterInts(&m);
  EXPECT_EQ(m.heightInt, 20);
  EXPECT_EQ(m.blurInt, 99);
  EXPECT_EQ(m.perspectiveInt, 48);
  EXPECT_EQ(m.horizonInt, 3);  // horizon and offset keep their integers
  EXPECT_EQ(m.offsetInt, 4);
}

TEST(Parameters, UpgradeByVersion) {
  struct Row {
    int32_t version;
    bool slidersFromInts, horizonFromInt;
  } rows[] = {{0, false, false}, {1, true, true}, {40, true, true}, {41, true, false}, {44, true, false}, {45, false, false}};
  for (const Row& r : rows) {
    MerrowinParameters m = defaultMerrowin();
    m.settingsVersion = r.version;
    m.wavinessInt = 11;
    m.undulationInt = 12;
    m.horizonInt = 13;
    m.offsetInt = 14;
    upgradeParameterVersion(&m);
    EXPECT_EQ(m.waviness, r.slidersFromInts ? 11.0f : 65.0f) << r.version;
    EXPECT_EQ(m.undulation, r.slidersFromInts ? 12.0f : 40.0f) << r.version;
    EXPECT_EQ(m.glitterColour[2], r.slidersFromInts ? 65535 : 46260) << r.version;
    EXPECT_EQ(m.horizon, r.horizonFromInt ? 13.0f : 50.0f) << r.version;
    EXPECT_EQ(m.offset, r.horizonFromInt ? 14.0f : 0.0f) << r.version;
  }
}

TEST(Parameters, ClampedWhenReadFromOutside) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  MerrowinParameters& m = blocks.merrowin();
  m.horizon = 500;
  m.spin = -1000;
  m.perspective = NAN;
  m.light[0] = 3;
  m.seed = -1;
  m.style = 9;
  m.centreX = 2;
  blocks.parameters->glueMode = 70;
  // Each field is pulled back into its range. Horizon 500 becomes 100, spin -1000 becomes -90,
  // light 3 becomes 1 and centreX 2 becomes 1. A NaN perspective and style 9 fall back to their
  // defaults, seed -1 ends at 2047 and glueMode 70 becomes 1.
  clampMerrowinParameters(blocks.parameters.get());
  EXPECT_EQ(m.horizon, 100.0f);
  EXPECT_EQ(m.spin, -90.0f);
  EXPECT_EQ(m.perspective, 48.0f);
  EXPECT_EQ(m.light[0], 1.0f);
  EXPECT_EQ(m.seed, 2047);
  EXPECT_EQ(m.style, kStyleComplex);
  EXPECT_EQ(m.centreX, 1.0f);
  EXPECT_EQ(blocks.parameters->glueMode, 1);
}

TEST(RandomSettings, SimpleStyleGivesBlackWaterSixtyTimesInAHundredAndOne) {
  MerrowinBlocks blocks;
  int black = 0;
  const int draws = 3000;
  for (int i = 0; i < draws; ++i) {
    // Every draw starts from the defaults with its own generator seed, so no draw depends on the
    // one before it.
    setDefaultParameters(blocks.data.get());
    blocks.merrowin().style = kStyleSimple;
    seedRandom(1000 + i);
    // The glitter colour is read before randomising, so the check below proves that the Simple
    // style leaves it unchanged.
    const uint16_t glitter = blocks.merrowin().glitterColour[0];
    randomizeParameters(blocks.data.get());
    const MerrowinParameters& m = blocks.merrowin();
    if (m.waterColour[0] == 0 && m.waterColour[1] == 0 && m.waterColour[2] == 0) ++black;
    ASSERT_EQ(m.glitterColour[0], glitter);
    ASSERT_GE(m.waviness, 10);
    ASSERT_LE(m.waviness, 70);
    ASSERT_GE(m.altitude, 1);
    ASSERT_LE(m.altitude, 90);
    ASSERT_LE(m.blur, 49);  // 70 x 70 / 100
    ASSERT_LT(m.seed, 2048);
    ASSERT_EQ(m.style, kStyleSimple);
  }
  // 60/101 is about 0.594. Over 3000 draws the share of black water must fall within 0.04 of it.
  EXPECT_NEAR(black / double(draws), 60.0 / 101.0, 0.04);
}

TEST(RandomSettings, ComplexStyleDrawsColoursAndNarrowerRanges) {
  MerrowinBlocks blocks;
  for (int i = 0; i < 500; ++i) {
    setDefaultParameters(blocks.data.get());
    seedRandom(77 + i);
    randomizeParameters(blocks.data.get());
    const MerrowinParameters& m = blocks.merrowin();
    ASSERT_GE(m.complexity, 10);
    ASSERT_LE(m.complexity, 90);
    ASSERT_LE(m.altitude, 50);
    // The blur bound is 64 x 80 / 100 = 51.2, tighter than the Simple style's 49 only in form.
    // Both bounds are products of two limits over 100.
    ASSERT_LE(m.blur, 64.0f * 80 / 100);
    // Water: a dim blue-green; glitter: a bright warm white.
    ASSERT_LT(m.waterColour[0], 65535 * 0.31);
    ASSERT_GE(m.glitterColour[0], 65535 * 0.49);
    // Red at least as high as blue makes the glitter warm, and red at or above 49% makes it
    // bright.
    ASSERT_GE(m.glitterColour[0], m.glitterColour[2]);
  }
}

TEST(RandomSettings, SameSeedSameDraw) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  seedRandom(5);
  randomizeParameters(blocks.data.get());
  const MerrowinParameters first = blocks.merrowin();
  setDefaultParameters(blocks.data.get());
  seedRandom(5);
  randomizeParameters(blocks.data.get());
  // The draw depends only on the starting parameters and the generator's state, so two runs from
  // the same pair must agree byte for byte.
  EXPECT_EQ(std::memcmp(&first, &blocks.merrowin(), sizeof first), 0);
}

TEST(RandomSettings, NewSeedCommandChangesOnlyTheSeed) {
  MerrowinBlocks blocks;
  setDefaultParameters(blocks.data.get());
  const MerrowinParameters before = blocks.merrowin();
  seedRandom(3);
  // Command 74 is not the new-seed command. It returns false and must leave every byte of the
  // parameters as it was.
  EXPECT_FALSE(handleNewSeedCommand(74));
  EXPECT_EQ(std::memcmp(&before, &blocks.merrowin(), sizeof before), 0);
  seedRandom(3);
  // Reseeding with 3 before and after reading the expected value makes the command draw the same
  // first number. Masking it with 2047 keeps it in the 0..2047 seed range.
  const int expected = nextRandom() & 2047;
  seedRandom(3);
  EXPECT_TRUE(handleNewSeedCommand(75));
  MerrowinParameters after = blocks.merrowin();
  EXPECT_EQ(after.seed, expected);
  // With the seed put back, any other difference between before and after means the command
  // touched more than the seed.
  after.seed = before.seed;
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST(RandomSettings, HsvSectors) {
  struct Row {
    float h, s, v;
    float rgb[3];
  } rows[] = {
      {0, 1, 1, {1, 0, 0}}, {1.0f / 3, 1, 1, {0, 1, 0}}, {2.0f / 3, 1, 0.5f, {0, 0, 0.5f}},
      {1, 1, 1, {1, 0, 0}},  // sector 6 is sector 0
      {0.5f, 0, 0.8f, {0.8f, 0.8f, 0.8f}},
  };
  for (const Row& r : rows) {
    float rgb[3];
    // The hue in 0..1 falls into six sectors. h = 1 lands in sector 6, which wraps to sector 0 and
    // gives red again, and saturation 0 gives a grey equal to the value.
    hsvToRgb(r.h, r.s, r.v, rgb);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], r.rgb[i], 1e-6) << r.h << " " << i;
  }
}

TEST(DialogTables, ControlsLabelsAndBindings) {
  // Control 152 is a slider running from -90 to 90, and its edit box 153 is recorded as its
  // partner.
  ControlInfo slider = controlInfo(152);
  EXPECT_EQ(slider.kind, 0);
  EXPECT_EQ(slider.editPartner, 153);
  EXPECT_EQ(slider.minimum, -90);
  EXPECT_EQ(slider.maximum, 90);
  // The edit box answers with its slider's record.
  ControlInfo edit = controlInfo(153);
  EXPECT_EQ(edit.primaryId, 152);
  EXPECT_EQ(controlInfo(59).labelIndex, 1);
  EXPECT_EQ(controlInfo(59).skinBitmap, 101);
  EXPECT_EQ(controlInfo(150).secondBitmap, 306);
  EXPECT_EQ(controlInfo(98).icon, 225);
  EXPECT_EQ(controlInfo(47).labelIndex, 345);
  EXPECT_EQ(controlInfo(70).labelIndex, 13);
  // Each swatch's label beside it is the colour chooser's prompt.
  EXPECT_STREQ(parameterLabel(controlInfo(7).labelIndex), "Color");
  EXPECT_STREQ(parameterLabel(controlInfo(120).labelIndex), "Glitter");
  // An unknown control id answers with kind -1, not with a record of zeros.
  EXPECT_EQ(controlInfo(999).kind, -1);
  EXPECT_STREQ(parameterLabel(37), "Spin");
  EXPECT_STREQ(parameterLabel(29), "Merrowin");
  // Label indices 38 and 0 both give the placeholder text rather than an empty string or a null
  // pointer.
  EXPECT_STREQ(parameterLabel(38), "-undef string-");
  EXPECT_STREQ(parameterLabel(0), "-undef string-");
  EXPECT_EQ(parameterOfControl(103)->key, fourCharCode("0030"));
  EXPECT_EQ(parameterOfControl(147)->key, fourCharCode("0022"));
  // Control 2 is bound to no parameter, so the lookup gives a null pointer, which callers must
  // check.
  EXPECT_EQ(parameterOfControl(2), nullptr);
  EXPECT_STREQ(waterStyleItemText(1), "Simple");
  EXPECT_STREQ(waterStyleItemText(2), "Complex");
  // Items 1 and 2 have names. Item 3 gives its own digit, and 9 gives "*".
  EXPECT_STREQ(waterStyleItemText(3), "3");
  EXPECT_STREQ(waterStyleItemText(9), "*");
}

}  // namespace
