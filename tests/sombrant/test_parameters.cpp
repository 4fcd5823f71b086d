// Sombrant's parameter set: defaults, scripting in both directions, random settings, copies,
// keywords, the shape combo and the centre set by a click in the preview.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "host/descriptors.h"
#include "imaging/blendmodes.h"
#include "imaging/colorspaces.h"
#include "imaging/random.h"
#include "sombrant_fixture.h"
#include "parameters.h"

namespace {

using namespace sombrant_test;

// Packs four characters into a code with the first character in the top byte. The uint8_t casts
// stop characters above 127 from sign-extending into the higher bytes.
uint32_t codeOf(const char* text) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// The inverse of codeOf: it shifts by 24, 16, 8 and 0 and keeps the low byte each time, so codes
// print as four-letter text in failure messages.
std::string codeText(uint32_t code) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(code >> (24 - 8 * i));
  return s;
}

// Checks every default of both parameter blocks against a single table.
TEST(SombrantDefaults, EveryFieldOfBothTables) {
  SombrantBlocks blocks;
  setDefaultParameters(blocks.data.get());
  const SombrantParameters& s = blocks.parameters->filterFirst;
  const SombrantKeptFields& k = blocks.parameters->filterSecond;
  // Converts each field, of any type, to double so that one table can hold integers, colour
  // components and floats.
  const auto D = [](auto v) { return static_cast<double>(v); };
  const struct {
    const char* name;
    double value, expected;
  } rows[] = {
      {"vignette red", D(s.vignetteColor.red), 0},     {"vignette blue", D(s.vignetteColor.blue), 0},
      {"sepia red", D(s.sepiaColor.red), 32639},       {"sepia green", D(s.sepiaColor.green), 25186},
      {"sepia blue", D(s.sepiaColor.blue), 17476},     {"focus", D(s.focus), 36},
      {"vignette", D(s.vignette), 57},                 {"dampen", D(s.dampen), 40},
      {"highQuality", D(s.highQuality), 0},            {"sepia", D(s.sepia), 0},
      {"colorBlur", D(s.colorBlur), 0},                {"colorBlurWidth", D(s.colorBlurWidth), 40},
      {"saturation", D(s.saturation), 50},             {"uniformSepia", D(s.uniformSepia), 0},
      {"glueMode", D(blocks.parameters->glueMode), 1}, {"centerVignette", D(s.centerVignette), 0},
      {"clearArea", D(s.clearArea), 42},               {"shape", D(s.shape), kShapeRound},
      {"centerX", D(s.centerX), 0.5},                  {"centerY", D(s.centerY), 0.5},
      {"K1", D(k.k1), 33},                             {"K4", D(k.k4), 80},
      {"K7", D(k.k7), 4},                              {"K10", D(k.k10), 25},
      {"K14", D(k.k14), 50},                           {"K16", D(k.k16), 57},
      {"K17", D(k.k17), 100},                          {"K18", D(k.k18), 21},
      {"CA green", D(k.ca.green), 33553},              {"CB blue", D(k.cb.blue), 65535},
      {"CF blue", D(k.cf.blue), 13107},                {"F1", D(k.f1), -0.68f},
      {"F5", D(k.f5), -1},
  };
  // F1 is compared exactly against -0.68f: the float literal widened to double equals a float
  // field holding the same value.
  for (const auto& row : rows) EXPECT_EQ(row.value, row.expected) << row.name;
  // F3 alone is checked against a tolerance of 1e-4 instead of exact equality.
  EXPECT_NEAR(k.f3, 0.2742, 1e-4);
}

// Each row plays a set of scripting values and lists the five fields it expects afterwards. The
// rows cover clamping (3.0 becomes 1.0, 500 becomes 100), colour components scaled by 256 (200
// becomes 51200), unknown enum codes, and a value of the wrong type, which is ignored.
TEST(SombrantScripting, KeysAreReadIntoTheirFields) {
  const struct {
    const char* name;
    std::vector<ScriptValue> played;
    int32_t shape;
    float centerX;
    int32_t focus;
    uint16_t vignetteRed;
    uint8_t highQuality;
  } rows[] = {
      {"no keys: the defaults", {}, 1, 0.5f, 36, 0, 0},
      {"'SB03' is the tall shape", {scriptEnum("SBky", "SBty", "SB03")}, 3, 0.5f, 36, 0, 0},
      {"an unknown 'SBty' code keeps the default", {scriptEnum("SBky", "SBty", "SB09")}, 1, 0.5f, 36, 0, 0},
      {"the centre as a float", {scriptFloat("0019", 0.25)}, 1, 0.25f, 36, 0, 0},
      {"a centre beyond the image is clamped", {scriptFloat("0019", 3.0)}, 1, 1.0f, 36, 0, 0},
      {"a slider beyond its range is clamped", {scriptInt("0007", 500)}, 1, 0.5f, 100, 0, 0},
      {"a colour component comes back x 256", {scriptInt("0001", 200)}, 1, 0.5f, 36, 51200, 0},
      {"a check box as a boolean", {scriptBool("0021", true)}, 1, 0.5f, 36, 0, 1},
      {"a value of the wrong type is not read", {scriptInt("0019", 1)}, 1, 0.5f, 36, 0, 0},
  };
  for (const auto& row : rows) {
    SombrantBlocks blocks;
    blocks.offerDescriptor(row.played, 0);
    // Non-default values before the read: the descriptor's missing keys take the defaults.
    blocks.parameters->filterFirst.shape = 2;
    blocks.parameters->filterFirst.focus = 3;
    // Rows that carry no key for shape or focus expect 1 and 36, which shows the read overwrote
    // the 2 and 3 set above.
    readScriptParams(blocks.data.get());
    const SombrantParameters& s = blocks.parameters->filterFirst;
    EXPECT_EQ(s.shape, row.shape) << row.name;
    EXPECT_FLOAT_EQ(s.centerX, row.centerX) << row.name;
    EXPECT_EQ(s.focus, row.focus) << row.name;
    EXPECT_EQ(s.vignetteColor.red, row.vignetteRed) << row.name;
    EXPECT_EQ(s.highQuality, row.highQuality) << row.name;
  }
}

// With plugInDialogDisplay offered, readScriptParams returns 1 and sets showDialog to 1. The key
// list is requested in numeric order, with GLUE in place of 0015 and SBky in place of 0018.
TEST(SombrantScripting, ReaderKeyListAndDialogFlag) {
  SombrantBlocks blocks;
  blocks.offerDescriptor({}, plugInDialogDisplay);
  blocks.data->showDialog = 0;
  EXPECT_EQ(readScriptParams(blocks.data.get()), 1);
  EXPECT_EQ(blocks.data->showDialog, 1);
  std::string keys;
  for (uint32_t k : descriptorStore().requestedKeys) keys += codeText(k) + " ";
  EXPECT_EQ(keys,
            "0001 0002 0003 0004 0005 0006 0007 0008 0009 0010 0011 0012 0013 0014 GLUE 0016 "
            "0017 SBky 0019 0020 0021 ");

  // A 'PSP9' host is not read from at all.
  SombrantBlocks psp;
  // Even with a value offered for 0007, a host signed 'PSP9' makes the read return 0 and leaves
  // focus and showDialog as they were.
  psp.offerDescriptor({scriptInt("0007", 90)}, 0);
  psp.record->hostSig = fourCharCode("PSP9");
  psp.parameters->filterFirst.focus = 12;
  psp.data->showDialog = 1;
  EXPECT_EQ(readScriptParams(psp.data.get()), 0);
  EXPECT_EQ(psp.parameters->filterFirst.focus, 12);
  EXPECT_EQ(psp.data->showDialog, 1);
}

// The descriptor's write order differs from its read order: 0021 is written right after 0009.
// Enumerations are written as a type code plus a value code built from the index, so glueMode 12
// becomes "GLty GL12" and the wide shape becomes "SBty SB02".
TEST(SombrantScripting, DescriptorWrittenInOrderWithItsTypes) {
  SombrantBlocks blocks;
  blocks.offerDescriptor({}, 0);
  setDefaultParameters(blocks.data.get());
  blocks.parameters->filterFirst.shape = kShapeWide;
  blocks.parameters->filterFirst.centerY = 0.75f;
  blocks.parameters->glueMode = 12;
  writeScriptParams(blocks.data.get());
  const struct {
    const char* key;
    const char* type;
    double value;  // integers, booleans and floats
    const char* code;  // enumerations: "type value"
  } expected[] = {
      {"0001", "long", 0, nullptr},    {"0002", "long", 0, nullptr},
      {"0003", "long", 0, nullptr},    {"0004", "long", 127, nullptr},
      {"0005", "long", 98, nullptr},   {"0006", "long", 68, nullptr},
      {"0007", "long", 36, nullptr},   {"0008", "long", 57, nullptr},
      {"0009", "long", 40, nullptr},   {"0021", "bool", 0, nullptr},
      {"0010", "long", 0, nullptr},    {"0011", "long", 0, nullptr},
      {"0012", "long", 40, nullptr},   {"0013", "long", 50, nullptr},
      {"0014", "bool", 0, nullptr},    {"GLUE", "enum", 0, "GLty GL12"},
      {"0016", "bool", 0, nullptr},    {"0017", "long", 42, nullptr},
      {"SBky", "enum", 0, "SBty SB02"}, {"0019", "doub", 0.5, nullptr},
      {"0020", "doub", 0.75, nullptr},
  };
  const std::vector<ScriptValue>& recorded = descriptorStore().recorded;
  // ASSERT keeps the loop from reading past the end of expected when fewer or more keys were
  // written.
  ASSERT_EQ(recorded.size(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < recorded.size(); ++i) {
    const ScriptValue& r = recorded[i];
    EXPECT_EQ(codeText(r.key), expected[i].key) << i;
    EXPECT_EQ(codeText(r.type), expected[i].type) << expected[i].key;
    if (expected[i].code)
      EXPECT_EQ(codeText(r.enumType) + " " + codeText(r.enumValue), expected[i].code);
    else if (codeText(r.type) == "doub")
      EXPECT_DOUBLE_EQ(r.real, expected[i].value) << expected[i].key;
    else
      EXPECT_EQ(r.integer, expected[i].value) << expected[i].key;
  }
}

// Known codes must convert to an index and back to the same code. SB04, a GL code under the SB
// type, and an unknown type all fail.
TEST(SombrantScripting, EnumerationConverters) {
  const struct {
    const char* type;
    const char* code;
    bool known;
    int32_t index;
  } rows[] = {
      {"SBty", "SB01", true, 1}, {"SBty", "SB03", true, 3}, {"SBty", "SB04", false, 0},
      {"GLty", "GL69", true, 69}, {"GLty", "SB02", false, 0}, {"XXty", "SB01", false, 0},
  };
  for (const auto& row : rows) {
    int32_t index = 0;
    const uint32_t type = codeOf(row.type), code = codeOf(row.code);
    EXPECT_EQ(enumIndexFromScriptCode(type, code, &index), row.known) << row.type << " " << row.code;
    if (row.known) {
      EXPECT_EQ(index, row.index) << row.code;
      EXPECT_EQ(scriptCodeFromEnumIndex(type, index), code) << row.code;
    }
  }
  // Shape indices 0 and 4 fall outside the table, and both convert to the "<NO>" code.
  EXPECT_EQ(codeText(scriptCodeFromEnumIndex(fourCharCode("SBty"), 4)), "<NO>");
  EXPECT_EQ(codeText(scriptCodeFromEnumIndex(fourCharCode("SBty"), 0)), "<NO>");
}

// The draws come in a fixed order; the same seed gives the same settings.
TEST(SombrantRandom, DrawOrderAndUntouchedFields) {
  for (uint32_t seed : {1u, 77u, 123456u}) {
    SombrantBlocks blocks;
    setDefaultParameters(blocks.data.get());
    blocks.parameters->glueMode = 5;
    seedRandom(seed);
    randomizeParameters(blocks.data.get());
    const SombrantParameters& s = blocks.parameters->filterFirst;
    const SombrantKeptFields& k = blocks.parameters->filterSecond;

    // Reseeding replays the same random sequence, so the draws below must follow
    // randomizeParameters' order exactly.
    seedRandom(seed);
    const int32_t colorBlurWidth = randomInRange(0, 70), k11 = randomInRange(0, 60);
    const int32_t clearArea = randomInRange(30, 60);
    const int32_t a = randomInRange(0, 70), b = randomInRange(0, 70);
    const int32_t vignette = randomInRange(20, 80), saturation = randomInRange(1, 90);
    const int32_t sepia = randomInRange(20, 100), k1 = randomInRange(0, 60);
    const int32_t dampen = randomInRange(3, 80);
    EXPECT_EQ(s.colorBlurWidth, colorBlurWidth);
    EXPECT_EQ(k.k11, k11);
    EXPECT_EQ(s.clearArea, clearArea);
    // The two draws are multiplied and then divided by 100 with integer division, so 50 and 70
    // give 35.
    EXPECT_EQ(k.k10, a * b / 100);
    EXPECT_EQ(s.vignette, vignette);
    EXPECT_EQ(s.saturation, saturation);
    EXPECT_EQ(s.sepia, sepia);
    EXPECT_EQ(k.k1, k1);
    EXPECT_EQ(s.dampen, dampen);

    // The vignette colour: a dark blue varied in hue, saturation and lightness, or black.
    float h, sat, l;
    // The base colour for the vignette is a fixed dark blue, converted to HSL so that each
    // component can be varied.
    rgbToHsl(0.04f, 0.05f, 0.21f, &h, &sat, &l);
    const int32_t hueDraw = randomInRange(0, 100), satDraw = randomInRange(0, 100);
    const int32_t lightDraw = randomInRange(0, 100), blackDraw = randomInRange(0, 100);
    // Each hue step is 0.05, so draws from 0 to 100 shift the hue by -2.5 to +2.5 turns, and floor
    // wraps the result into [0, 1): 0.3 shifted by 0.6 becomes 0.9.
    float hue = static_cast<float>(h + (hueDraw - 50) * 0.05);
    hue -= std::floor(hue);
    float r, g, bl;
    // Saturation is scaled by 0 to 1 times and lightness by 0 to 2 times, but a blackDraw above 40
    // forces the lightness to 0, giving black.
    hslToRgb(hue, static_cast<float>(satDraw * 0.01 * sat),
             blackDraw > 40 ? 0.0f : static_cast<float>(lightDraw * 0.02 * l), &r, &g, &bl);
    // Each component is scaled to 0–65535 and truncated, the same way the module stores colours.
    EXPECT_EQ(s.vignetteColor.red, static_cast<int32_t>(r * 65535.0f)) << seed;
    EXPECT_EQ(s.vignetteColor.blue, static_cast<int32_t>(bl * 65535.0f)) << seed;

    // Fields that are not drawn keep their defaults, and glueMode keeps the 5 set before the
    // draws.
    EXPECT_EQ(s.focus, 36);
    EXPECT_EQ(s.colorBlur, 0);
    EXPECT_EQ(s.shape, kShapeRound);
    EXPECT_EQ(s.centerX, 0.5f);
    EXPECT_EQ(s.sepiaColor.red, 32639);
    EXPECT_EQ(s.highQuality, 0);
    EXPECT_EQ(blocks.parameters->glueMode, 5);
  }
}

// Direction 0 copies the live block into the snapshot, including presetName, glueMode and the kept
// fields; direction 1 copies the edited snapshot back into the live block.
TEST(SombrantParameterRecord, CopiesBothWays) {
  SombrantBlocks blocks;
  setDefaultParameters(blocks.data.get());
  std::strcpy(blocks.parameters->presetName, "moody");
  blocks.parameters->glueMode = 9;
  blocks.parameters->filterSecond.k19 = 7;
  PluginParameters snapshot{};
  copyParameterRecord(&snapshot, blocks.data.get(), 0);
  EXPECT_STREQ(snapshot.presetName, "moody");
  EXPECT_EQ(snapshot.glueMode, 9);
  EXPECT_EQ(snapshot.filterFirst.clearArea, 42);
  EXPECT_EQ(snapshot.filterSecond.k19, 7);

  snapshot.filterFirst.shape = kShapeTall;
  snapshot.filterFirst.centerY = 0.125f;
  snapshot.glueMode = 2;
  copyParameterRecord(&snapshot, blocks.data.get(), 1);
  EXPECT_EQ(blocks.parameters->filterFirst.shape, kShapeTall);
  EXPECT_EQ(blocks.parameters->filterFirst.centerY, 0.125f);
  EXPECT_EQ(blocks.parameters->glueMode, 2);
}

TEST(SombrantDialogPieces, ShapeItemsKeywordsAndTheCentreClick) {
  const struct {
    int32_t shape;
    const char* text;
  } items[] = {{1, "round"}, {2, "wide"}, {3, "tall"}, {0, "*"}, {4, "*"}};
  // Shape values 0 and 4 fall outside the combo, and both give "*".
  for (const auto& item : items) EXPECT_STREQ(shapeItemText(item.shape), item.text);

  SombrantBlocks blocks;
  setDefaultParameters(blocks.data.get());
  const char* words[3] = {};
  // At the defaults only the vignette earns a keyword. With vignette 0, sepia 10 and glueMode 9,
  // the words become "sepia" followed by that blend mode's name, which must not be empty.
  ASSERT_EQ(sombrantIptcKeywords(blocks.parameters.get(), words), 1);
  EXPECT_STREQ(words[0], "vignette");
  blocks.parameters->filterFirst.vignette = 0;
  blocks.parameters->filterFirst.sepia = 10;
  blocks.parameters->glueMode = 9;
  ASSERT_EQ(sombrantIptcKeywords(blocks.parameters.get(), words), 2);
  EXPECT_STREQ(words[0], "sepia");
  EXPECT_STREQ(words[1], blendModeName(9));
  EXPECT_STRNE(words[1], "");

  blocks.data->exportRect = VRect{0, 0, 50, 100};
  const struct {
    const char* name;
    int32_t zoom, scrollX, scrollY, h, v;
    float x, y;
  } clicks[] = {
      {"top-left pixel, whole image", 1, 0, 0, 30, 40, 0.0f, 0.0f},
      {"zoomed out and scrolled", 2, 10, 20, 35, 47, 0.2f, 0.68f},
      {"bottom-right corner", 1, 0, 0, 130, 90, 1.0f, 1.0f},
  };
  for (const auto& c : clicks) {
    blocks.parameters->zoom = c.zoom;
    blocks.parameters->scrollX = c.scrollX;
    blocks.parameters->scrollY = c.scrollY;
    // Every click passes 30 and 40 as the last two arguments; the first row shows that a click at
    // exactly that point puts the centre at 0, 0.
    setCenterFromPreviewPoint(blocks.parameters.get(), blocks.data.get(), c.h, c.v, 30, 40);
    EXPECT_FLOAT_EQ(blocks.parameters->filterFirst.centerX, c.x) << c.name;
    EXPECT_FLOAT_EQ(blocks.parameters->filterFirst.centerY, c.y) << c.name;
  }
}

}  // namespace
