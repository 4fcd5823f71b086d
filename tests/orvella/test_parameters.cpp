// Orvella's parameter set: scripting keys both ways, the random settings and colours, the record
// copy, the enumerations and the metadata keywords.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/descriptors.h"
#include "imaging/colorspaces.h"
#include "imaging/random.h"
#include "orvella_fixture.h"
#include "parameters.h"
#include "randomsettings.h"

namespace {

using namespace orvella_test;

// Packs the four bytes high byte first, so a code made by fourCharCode("GLUE") prints back as
// "GLUE" and the key lists below can be compared as readable strings.
std::string keyText(uint32_t key) {
  return std::string{char(key >> 24), char(key >> 16), char(key >> 8), char(key)};
}

// Only the contrast key is offered. Every other field must fall back to the defaults, not to the
// last-used values set on the live block just before the read.
TEST(OrvellaScripting, MissingKeysTakeTheDefaults) {
  OrvellaBlocks blocks;
  PluginParameters* p = blocks.parameters.get();
  // Last-used values that the descriptor must not keep.
  p->filterFirst.detailSize = 3;
  p->filterFirst.tintColor = RGBColor{1, 2, 3};
  p->glueMode = 9;
  blocks.offerDescriptor({scriptInt("0014", 77)}, plugInDialogSilent);
  readScriptParams(blocks.data.get());

  // A fresh block supplies the defaults. The expected record is those defaults with contrast 77,
  // compared byte for byte over the whole filterFirst.
  OrvellaBlocks reference;
  PluginParameters expected = *reference.parameters;
  expected.filterFirst.contrast = 77;
  EXPECT_EQ(std::memcmp(&p->filterFirst, &expected.filterFirst, sizeof expected.filterFirst), 0);
  // glueMode 9 from before the read returns to the default 1 because the descriptor has no GLUE
  // key.
  EXPECT_EQ(p->glueMode, 1);
  EXPECT_EQ(p->filterFirst.contrast, 77);
  // In plugInDialogSilent mode the read leaves showDialog at 0.
  EXPECT_EQ(blocks.data->showDialog, 0);
}

// Each row offers one key and checks where it lands. Sliders are clamped to their range, so 250
// becomes 100 and -13 becomes 0. A colour integer is scaled by 256 (255 × 256 = 65280), and
// anything above 255 is held at 65535. An unknown blend code falls back to blend mode 1.
TEST(OrvellaScripting, ValuesReadFromTheDescriptor) {
  const struct {
    const char* name;
    ScriptValue value;
    int32_t OrvellaParameters::*field;  // null for the colour and blend rows
    int32_t expected;
  } rows[] = {
      {"slider", scriptInt("0007", 33), &OrvellaParameters::detailSize, 33},
      {"slider above its range", scriptInt("0019", 250), &OrvellaParameters::harshGlowMix, 100},
      {"slider below its range", scriptInt("0012", -13), &OrvellaParameters::gamma, 0},
      {"colour 255 is 65280", scriptInt("0001", 255), nullptr, 65280},
      {"colour above 255 is held at white", scriptInt("0001", 300), nullptr, 65535},
      {"blend code", scriptEnum("GLUE", "GLty", "GL05"), nullptr, 5},
      {"unknown blend code", scriptEnum("GLUE", "GLty", "XX99"), nullptr, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row uses its own fresh block, so no earlier row's value can satisfy a later check.
    OrvellaBlocks blocks;
    blocks.offerDescriptor({r.value}, plugInDialogDisplay);
    EXPECT_EQ(readScriptParams(blocks.data.get()), 1);  // the host asks for the dialog
    const PluginParameters* p = blocks.parameters.get();
    int32_t got;
    // The pointer-to-member reads a slider row. A null field means either the blend row, picked by
    // its GLUE key, or the colour row, whose key "0001" lands in guide red.
    if (r.field) got = p->filterFirst.*r.field;
    else if (r.value.key == fourCharCode("GLUE")) got = p->glueMode;
    else got = p->filterFirst.guideColor.red;
    EXPECT_EQ(got, r.expected);
    EXPECT_EQ(blocks.data->showDialog, 1);
  }
}

TEST(OrvellaScripting, KeyListAndHostsWithoutScripting) {
  OrvellaBlocks blocks;
  blocks.offerDescriptor({scriptInt("0014", 77)}, plugInDialogSilent);
  readScriptParams(blocks.data.get());
  std::vector<std::string> keys;
  // The reader asks for 19 keys in this order. "GLUE" takes the place a "0017" key would have.
  for (uint32_t k : descriptorStore().requestedKeys) keys.push_back(keyText(k));
  const std::vector<std::string> expected = {"0001", "0002", "0003", "0004", "0005", "0006", "0007",
                                             "0008", "0009", "0010", "0011", "0012", "0013", "0014",
                                             "0015", "0016", "GLUE", "0018", "0019"};
  EXPECT_EQ(keys, expected);

  // A 'PSP9' host's descriptor is not read.
  OrvellaBlocks psp;
  // A host signed "PSP9" gets no descriptor read. The call answers 0, and contrast keeps its
  // default of 40.
  psp.record->hostSig = fourCharCode("PSP9");
  psp.offerDescriptor({scriptInt("0014", 77)}, plugInDialogSilent);
  EXPECT_EQ(readScriptParams(psp.data.get()), 0);
  EXPECT_EQ(psp.parameters->filterFirst.contrast, 40);

  // Without descriptor procedures nothing is read and the answer is 1.
  OrvellaBlocks bare;
  // No descriptor is offered here. showDialog is set to 1 first, so the check shows the read
  // leaves it as it was.
  bare.data->showDialog = 1;
  EXPECT_EQ(readScriptParams(bare.data.get()), 1);
  EXPECT_EQ(bare.data->showDialog, 1);
}

TEST(OrvellaScripting, WritesEveryKeyInOrder) {
  OrvellaBlocks blocks;
  blocks.offerDescriptor({}, plugInDialogSilent);
  // Colours are written as their high bytes. This tint writes 65535>>8 = 255, 256>>8 = 1 and
  // 255>>8 = 0, which appear as the fourth to sixth expected values.
  blocks.parameters->filterFirst.tintColor = RGBColor{65535, 256, 255};
  blocks.parameters->glueMode = 12;
  EXPECT_EQ(writeScriptParams(blocks.data.get()), 0);
  std::vector<std::string> keys;
  std::vector<int32_t> values;
  for (const ScriptValue& v : descriptorStore().recorded) {
    keys.push_back(keyText(v.key));
    // Enumeration entries carry no integer, so they are marked -1 to keep one value per key.
    values.push_back(v.type == fourCharCode("enum") ? -1 : v.integer);
  }
  const std::vector<std::string> expectedKeys = {"0001", "0002", "0003", "0004", "0005", "0006",
                                                 "0007", "0008", "0009", "0010", "0011", "0012",
                                                 "0013", "0014", "0015", "0016", "GLUE", "0018",
                                                 "0019"};
  EXPECT_EQ(keys, expectedKeys);
  // Colours as their high bytes; the blend mode as an enumeration.
  const std::vector<int32_t> expectedValues = {255, 0,  0,  255, 1, 0,  20, 35, 100, 45,
                                               40,  70, 60, 40,  0, 100, -1, 30, 50};
  EXPECT_EQ(values, expectedValues);
  // Index 16 is the seventeenth key, GLUE. glueMode 12 is written as type "GLty" with value
  // "GL12".
  const ScriptValue& glue = descriptorStore().recorded[16];
  EXPECT_EQ(glue.enumType, fourCharCode("GLty"));
  EXPECT_EQ(glue.enumValue, fourCharCode("GL12"));
}

TEST(OrvellaRandom, DrawsLandInTheirFieldsInOrder) {
  // Every draw in order: the field it lands in (through get) and its range; colorize is drawn
  // separately below.
  struct Draw {
    const char* name;
    int32_t lo, hi, offset;
    int32_t (*get)(const PluginParameters&);
  };
// LIVE reads a field of filterFirst, and KEPT reads the same-named field of filterSecond. This
// lets one table cover both records.
#define LIVE(f) [](const PluginParameters& p) { return p.filterFirst.f; }
#define KEPT(f) [](const PluginParameters& p) { return p.filterSecond.f; }
  const Draw before[] = {{"K1", 0, 100, 0, KEPT(k1)},
                         {"K2", 0, 100, 0, KEPT(k2)},
                         {"K3", 0, 100, 0, KEPT(k3)},
                         {"K4", 0, 100, 0, KEPT(k4)},
                         {"detailSize", 0, 50, 0, LIVE(detailSize)},
                         {"glowSize", 0, 100, 0, LIVE(glowSize)}};
  // offset is added to the drawn value, so colorSaturation draws 0..50 and lands in 50..100.
  const Draw after[] = {{"colorSaturation", 0, 50, 50, LIVE(colorSaturation)},
                        {"softGlow", 5, 50, 0, LIVE(softGlow)},
                        {"K5", 0, 30, 0, KEPT(k5)},
                        {"gamma", 0, 100, 0, LIVE(gamma)},
                        {"K6", 0, 1, 0, KEPT(k6)},
                        {"K7", 0, 1, 0, KEPT(k7)},
                        {"harshGlow", 0, 100, 0, LIVE(harshGlow)},
                        {"K9", 30, 70, 0, KEPT(k9)},
                        {"contrast", 0, 100, 0, LIVE(contrast)},
                        {"dryMix", 0, 100, 0, LIVE(dryMix)},
                        {"K14", 25, 37, 0, KEPT(k14)},
                        {"K16", 0, 50, 50, KEPT(k16)},
                        {"K17", 0, 1, 0, KEPT(k17)},
                        {"detailMix", 0, 100, 0, LIVE(detailMix)},
                        {"K12", 0, 100, 0, KEPT(k12)},
                        {"K13", 0, 20, 0, KEPT(k13)},
                        {"softGlowMix", 0, 100, 0, LIVE(softGlowMix)},
                        {"harshGlowMix", 20, 80, 0, LIVE(harshGlowMix)},
                        {"K10", 0, 100, 0, KEPT(k10)},
                        {"K11", 0, 50, 0, KEPT(k11)}};
#undef LIVE
#undef KEPT
  // Counts seeds whose colorize roll went above 90. This makes sure the branch that draws a second
  // value is actually exercised.
  int seedsWithSecondColorizeDraw = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    OrvellaBlocks blocks;
    PluginParameters* p = blocks.parameters.get();
    // Blend mode, guide colour and tint are set or captured before randomizing. The checks after
    // the loop show the randomizer leaves them alone.
    p->glueMode = 17;
    p->filterFirst.guideColor = RGBColor{1, 2, 3};
    const RGBColor tint = p->filterFirst.tintColor;
    seedRandom(seed);
    randomizeParameters(blocks.data.get());

    // Reseeding with the same seed replays the randomizer's exact sequence. Each draw below must
    // then match the field it filled, in the same order.
    seedRandom(seed);
    for (const Draw& d : before) EXPECT_EQ(d.get(*p), d.offset + randomInRange(d.lo, d.hi)) << d.name;
    // Colorize takes one roll. Above 90, a second draw becomes the value; otherwise it is 100.
    int32_t colorize = 100;
    if (randomInRange(0, 100) > 90) {
      colorize = randomInRange(0, 100);
      ++seedsWithSecondColorizeDraw;
    }
    EXPECT_EQ(p->filterFirst.colorize, colorize);
    for (const Draw& d : after) {
      // k15 is not drawn. It is checked to be 25 where it sits in the sequence, just before K16.
      if (std::string(d.name) == "K16") {
        EXPECT_EQ(p->filterSecond.k15, 25);
      }
      EXPECT_EQ(d.get(*p), d.offset + randomInRange(d.lo, d.hi)) << d.name;
    }
    EXPECT_EQ(p->glueMode, 17);
    EXPECT_EQ(p->filterFirst.guideColor.blue, 3);
    EXPECT_EQ(p->filterFirst.tintColor.red, tint.red);
    // k8 and k18 are also left out of the draws and hold 1 and 21.
    EXPECT_EQ(p->filterSecond.k8, 1);
    EXPECT_EQ(p->filterSecond.k18, 21);
  }
  EXPECT_GT(seedsWithSecondColorizeDraw, 0);
}

TEST(OrvellaRandom, ColourButtonsDrawHueAndSaturation) {
  for (uint32_t seed : {3u, 77u, 12345u}) {
    SCOPED_TRACE(seed);
    OrvellaBlocks blocks;
    PluginParameters* p = blocks.parameters.get();
    seedRandom(seed);
    // The tint's two draws come first, then the guide colour's two. This order matches
    // randomizeTintColor being called before randomizeGuideColor.
    const int32_t a = randomInRange(0, 255), b = randomInRange(0, 255);
    const int32_t a2 = randomInRange(0, 255), b2 = randomInRange(0, 255);
    seedRandom(seed);
    randomizeTintColor(p);
    randomizeGuideColor(p);
    float r, g, bl;
    // The tint uses hue b/255 and saturation a/255 × 0.14 at lightness 0.5. With a = 255,
    // saturation is 0.14, so the tint is always muted.
    hslToRgb(b / 255.0f, a / 255.0f * 0.14f, 0.5f, &r, &g, &bl);
    // The expected components truncate r × 65535 to uint16_t, as the cast does.
    EXPECT_EQ(p->filterFirst.tintColor.red, static_cast<uint16_t>(r * 65535.0f));
    EXPECT_EQ(p->filterFirst.tintColor.green, static_cast<uint16_t>(g * 65535.0f));
    EXPECT_EQ(p->filterFirst.tintColor.blue, static_cast<uint16_t>(bl * 65535.0f));
    // The guide colour is vivid: saturation 0.8 or more at lightness 0.5.
    float hue, saturation, lightness;
    const RGBColor guide = p->filterFirst.guideColor;
    rgbToHsl(guide.red / 65535.0f, guide.green / 65535.0f, guide.blue / 65535.0f, &hue, &saturation,
             &lightness);
    // Guide saturation is a2/255 × 0.2 + 0.8, so it lies between 0.8 and 1.0.
    EXPECT_NEAR(saturation, a2 / 255.0f * 0.2f + 0.8f, 1e-3);
    EXPECT_NEAR(lightness, 0.5f, 1e-3);
    // Hue is only checked when saturation is above 0.01, since a grey has no defined hue.
    if (saturation > 0.01f) {
      EXPECT_NEAR(hue, b2 / 255.0f, 2e-3);
    }
  }
}

TEST(OrvellaParameterRecord, CopyCarriesAllButF7AndF8) {
  OrvellaBlocks blocks;
  PluginParameters* live = blocks.parameters.get();
  std::strcpy(live->presetName, "live");
  live->glueMode = 5;
  live->filterFirst.gamma = 11;
  live->filterSecond.k13 = 12;
  live->filterSecond.f6 = 0.3f;
  live->filterSecond.f7 = 0.1f;
  PluginParameters snapshot;
  // The snapshot is zeroed so that every carried field shows up, and f7 is given 0.9 to show it is
  // not overwritten.
  std::memset(&snapshot, 0, sizeof snapshot);
  snapshot.filterSecond.f7 = 0.9f;
  // Direction 0 copies the live parameters into the snapshot, and direction 1 copies them back.
  copyParameterRecord(&snapshot, blocks.data.get(), 0);
  EXPECT_STREQ(snapshot.presetName, "live");
  EXPECT_EQ(snapshot.glueMode, 5);
  EXPECT_EQ(snapshot.filterFirst.gamma, 11);
  EXPECT_EQ(snapshot.filterSecond.k13, 12);
  EXPECT_EQ(snapshot.filterSecond.f6, 0.3f);
  EXPECT_EQ(snapshot.filterSecond.f7, 0.9f);

  snapshot.filterFirst.gamma = 22;
  std::strcpy(snapshot.presetName, "back");
  copyParameterRecord(&snapshot, blocks.data.get(), 1);
  EXPECT_EQ(live->filterFirst.gamma, 22);
  EXPECT_STREQ(live->presetName, "back");
  // The copy back does not overwrite f7 either, so live keeps 0.1.
  EXPECT_EQ(live->filterSecond.f7, 0.1f);
}

TEST(OrvellaParameterRecord, EnumerationsAndKeywords) {
  int32_t index = 0;
  // "GL69" is the highest code accepted. "GL70" and a code under the wrong type "SBty" are both
  // rejected.
  EXPECT_TRUE(enumIndexFromScriptCode(fourCharCode("GLty"), fourCharCode("GL69"), &index));
  EXPECT_EQ(index, 69);
  EXPECT_FALSE(enumIndexFromScriptCode(fourCharCode("SBty"), fourCharCode("GL01"), &index));
  EXPECT_FALSE(enumIndexFromScriptCode(fourCharCode("GLty"), fourCharCode("GL70"), &index));
  EXPECT_EQ(scriptCodeFromEnumIndex(fourCharCode("GLty"), 3), fourCharCode("GL03"));
  // An index past the table gives the code "<NO>".
  EXPECT_EQ(scriptCodeFromEnumIndex(fourCharCode("GLty"), 70), fourCharCode("<NO>"));

  OrvellaBlocks blocks;
  // A single slot is enough, since at most one keyword is expected here.
  const char* keywords[1] = {nullptr};
  // The default blend mode 1 yields no keyword, while mode 9 yields "multiply".
  EXPECT_EQ(orvellaIptcKeywords(blocks.parameters.get(), keywords), 0);
  blocks.parameters->glueMode = 9;
  ASSERT_EQ(orvellaIptcKeywords(blocks.parameters.get(), keywords), 1);
  EXPECT_STREQ(keywords[0], "multiply");
}

}  // namespace
