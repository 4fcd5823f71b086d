// The blend modes: results per mode, over-range tops, names, scripting codes and compositing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "glty_enum_json.h"
#include "imaging/blendmodes.h"

namespace {

ColorRGBA grey(float v, float alpha = 1.0f) { return {v, v, v, alpha}; }

// Results in 1.15 steps, worked out from each mode's formula. Most rows use the pair
// top (0.25, 0.75, 1.0) over base (0.5, 0.5, 0.25), so one row checks three channel cases.
// Colour-model rows allow one or two steps for single-float rounding. The Lab rows (54-57)
// mix the cube values of the colours, read from the committed cube tables.
TEST(BlendModes, ResultsPerMode) {
  // Most rows pair this top with this base, so one row covers three channel cases; for multiply,
  // red 0.25 * 0.5 = 0.125 gives 4096, green 0.75 * 0.5 = 0.375 gives 12288 and blue 1.0 * 0.25 =
  // 0.25 gives 8192.
  const ColorRGBA top{0.25f, 0.75f, 1.0f, 0.6f};
  const ColorRGBA base{0.5f, 0.5f, 0.25f, 1.0f};
  const ColorRGBA red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white = grey(1),
                  black = grey(0), yellow{1, 1, 0, 1}, cyan{0, 1, 1, 1}, magenta{1, 0, 1, 1};
  // Expected channels are in steps of 1/32768, so 32768 is 1.0 and 0.1 * 32768 = 3276.8 is held as
  // 3276; tolerance is how many steps a result may be off.
  struct Row {
    const char* name;
    int mode;
    ColorRGBA top, base;
    int32_t r, g, b;
    int tolerance;
  } rows[] = {
      {"normal truncates to 1.15", 1, {0.1f, 0.75f, 1.0f, 0.6f}, base, 3276, 24576, 32768, 0},
      {"mode 0 is normal", 0, {0.1f, 0.75f, 1.0f, 0.6f}, base, 3276, 24576, 32768, 0},
      {"mode 70 is normal", 70, {0.1f, 0.75f, 1.0f, 0.6f}, base, 3276, 24576, 32768, 0},
      {"negative mode is normal", -3, top, base, 8192, 24576, 32768, 0},
      {"procedural +", 2, top, base, 12288, 20480, 14336, 0},
      {"procedural -", 3, top, base, 12288, 32768, 32768, 0},
      {"difference", 4, top, base, 16384, 16384, 24576, 0},
      {"difference of halves", 4, grey(0.5f), grey(0.5f), 16384, 16384, 16384, 0},
      {"lighten", 5, top, base, 16384, 24576, 32768, 0},
      {"darken", 6, top, base, 8192, 16384, 8192, 0},
      {"add", 7, top, base, 24576, 32768, 32768, 0},
      {"subtract", 8, top, base, 0, 8192, 24576, 0},
      {"multiply", 9, top, base, 4096, 12288, 8192, 0},
      {"screen", 10, top, base, 20480, 28672, 32768, 0},
      {"hard light", 11, top, base, 8192, 24576, 32768, 0},
      {"overlay", 12, top, base, 8192, 24576, 16384, 0},
      {"superlay", 13, top, base, 13200, 32368, 28672, 0},
      {"exclusion equals difference", 14, top, base, 16384, 16384, 24576, 0},
      {"color: top's hue on base luma", 15, red, grey(0.5f), 32768, 9923, 9923, 1},
      {"luminance: base's hue on top luma", 16, grey(0.5f), red, 32768, 9923, 9923, 1},
      {"linear light", 17, top, base, 0, 32768, 32768, 0},
      {"linear light mid", 17, {0.25f, 0.75f, 0.5f, 1}, {0.75f, 0, 0.5f, 1}, 8192, 16384, 16384, 0},
      {"pin light", 18, top, base, 16384, 16384, 32768, 0},
      {"spin light", 19, top, base, 8192, 24576, 16384, 0},
      {"vivid a", 20, top, base, 385, 32768, 32768, 0},
      {"vivid a at full top", 20, white, {1, 0.5f, 0, 1}, 32768, 32768, 0, 0},
      {"vivid b", 21, top, base, 0, 32768, 32768, 0},
      {"vivid b mid", 21, {0.5f, 0.25f, 0, 1}, {0.25f, 0.75f, 0, 1}, 24576, 0, 0, 0},
      {"saturation from a grey top", 22, grey(0.5f), red, 9175, 9175, 9175, 1},
      {"saturation of red on green", 22, red, green, 0, 32768, 0, 1},
      {"hue of green on red's luma", 23, green, red, 0, 17644, 0, 1},
      {"similarity", 24, top, base, 24576, 24576, 24576, 0},
      {"cross", 25, top, base, 24576, 24576, 8192, 0},
      {"hard diff", 26, top, base, 8192, 8192, 24576, 0},
      {"hard diff of halves", 26, grey(0.5f), grey(0.5f), 0, 0, 0, 0},
      {"soft light", 27, top, base, 12288, 20352, 14464, 0},
      {"soft light 8-bit branch", 27, {1, 1, 0.5f, 1}, {0, 1, 0, 1}, 128, 32768, 0, 0},
      {"bright takes the lighter top", 28, top, base, 8192, 24576, 32768, 0},
      {"bright on equal Y8 takes top", 28, red, {0, 16821.0f / 32768, 0, 1}, 32768, 0, 0, 0},
      {"dim takes the darker base", 29, top, base, 16384, 16384, 8192, 0},
      {"dim on equal Y8 takes top", 29, red, {0, 16821.0f / 32768, 0, 1}, 32768, 0, 0, 0},
      {"dodge", 30, top, base, 21845, 32768, 32768, 0},
      {"dodge with a full top", 30, white, {0, 0.5f, 1, 1}, 32768, 32768, 32768, 0},
      {"burn", 31, top, base, 0, 10924, 8193, 0},
      {"burn with a black top", 31, black, {0.5f, 0.99f, 1, 1}, 0, 0, 32768, 0},
      {"ace", 32, top, base, 14336, 22528, 32768, 0},
      {"king", 33, top, base, 12288, 20480, 14336, 0},
      {"queen", 34, top, base, 10240, 18432, 8192, 0},
      {"jack", 35, top, base, 12288, 20480, 26624, 0},
      {"and", 36, top, base, 0, 16384, 0, 0},
      {"and of 1.0 with 32767", 36, white, grey(32767.0f / 32768), 0, 0, 0, 0},
      {"or", 37, top, base, 24576, 24576, 40960, 0},
      {"xor", 38, top, base, 24576, 8192, 40960, 0},
      {"multibright", 39, top, base, 7680, 19968, 14336, 0},
      {"hot", 40, top, base, 16384, 16384, 0, 0},
      {"cold", 41, top, base, 16384, 16384, 32768, 0},
      {"wet", 42, top, base, 16384, 16384, 0, 0},
      {"dry", 43, top, base, 16384, 16384, 0, 0},
      {"up", 44, top, base, 8192, 24576, 32768, 0},
      {"up, light over dark", 44, grey(0.75f), grey(0.25f), 12288, 12288, 12288, 0},
      {"down", 45, top, base, 8192, 24576, 32768, 0},
      {"down, light over dark", 45, grey(0.75f), grey(0.25f), 20480, 20480, 20480, 0},
      {"wax, half saturated top", 46, {0.75f, 0.25f, 0.25f, 1}, {0.25f, 0.5f, 0.75f, 1}, 16384,
       12288, 16384, 0},
      {"wax, grey top keeps base", 46, grey(0.5f), {0.25f, 0.5f, 0.75f, 1}, 8192, 16384, 24576, 0},
      {"wane, half saturated top", 47, {0.75f, 0.25f, 0.25f, 1}, {0.25f, 0.5f, 0.75f, 1}, 16384,
       12288, 16384, 0},
      {"wane, mid grey top wins", 47, grey(0.5f), {0.25f, 0.5f, 0.75f, 1}, 16384, 16384, 16384, 0},
      {"north", 48, top, base, 14336, 16384, 26624, 0},
      {"south", 49, top, base, 16384, 22528, 14336, 0},
      {"east", 50, top, base, 12288, 22528, 20480, 0},
      {"west", 51, top, base, 10240, 20480, 20480, 0},
      {"hard mix", 52, top, base, 0, 32768, 32768, 0},
      {"hard mix of halves", 52, grey(0.5f), grey(0.5f), 0, 0, 0, 0},
      {"frontal takes a mid base's hue", 53, red, green, 0, 32768, 0, 2},
      {"frontal toward a light grey", 53, red, grey(0.75f), 17408, 15360, 15360, 2},
      {"frontal of greys", 53, grey(0.5f), grey(0.25f), 8192, 8192, 8192, 1},
      {"parietal", 54, red, white, 31524, 1062, 636, 0},
      {"temporal", 55, blue, grey(0.5f), 18505, 14968, 32760, 0},
      {"occipital", 56, green, yellow, 27888, 32760, 814, 0},
      {"limbic", 57, magenta, cyan, 24206, 19273, 32760, 0},
      {"dextrous", 58, top, base, 24576, 10922, 4096, 0},
      {"dextrous on black", 58, black, black, 32768, 32768, 32768, 0},
      {"sinister, black top", 59, black, grey(0.5f), 32768, 32768, 32768, 0},
      {"sinister, white top on black", 59, white, black, 0, 0, 0, 0},
      {"sinister, darker top", 59, grey(0.25f), grey(0.5f), 24543, 24543, 24543, 1},
      {"anterior, bright top", 60, white, grey(0.5f), 32768, 32768, 32768, 1},
      {"anterior of halves", 60, grey(0.5f), grey(0.5f), 14336, 14336, 14336, 1},
      {"posterior, mid base", 61, white, grey(0.5f), 24576, 24576, 24576, 1},
      {"posterior, black base", 61, white, black, 0, 0, 0, 0},
      {"screendim", 62, top, base, 12800, 25088, 32768, 0},
      {"glow", 64, top, base, 4096, 32768, 32768, 0},
      {"glow reads the unquantised top", 64, grey(0.3f), grey(0.5f), 5898, 5898, 5898, 0},
      {"reflect", 65, top, base, 10922, 32768, 32768, 0},
      {"shimmer", 66, top, base, 2048, 18204, 20480, 0},
      {"lustre", 67, top, base, 5461, 16384, 32768, 0},
      {"negation", 68, top, base, 24576, 24576, 24576, 0},
      {"contrast negate", 69, top, base, 24576, 24576, 32768, 0},
  };
  // Records each mode that has a row, so the loop at the end fails for any mode from 1 to
  // kBlendModeCount that no row exercises.
  std::set<int> covered;
  for (const Row& row : rows) {
    // Starts every channel at -1 so a channel that blendColors leaves unwritten cannot pass by
    // matching a zeroed default.
    ColorRGBA out{-1, -1, -1, -1};
    blendColors(row.top, row.base, &out, row.mode);
    EXPECT_NEAR(out.red * 32768.0f, row.r, row.tolerance) << row.name;
    EXPECT_NEAR(out.green * 32768.0f, row.g, row.tolerance) << row.name;
    EXPECT_NEAR(out.blue * 32768.0f, row.b, row.tolerance) << row.name;
    // Every mode, including the out-of-range codes 0, 70 and -3, must hand back the top's alpha
    // unchanged.
    EXPECT_EQ(out.alpha, row.top.alpha) << row.name;
    covered.insert(row.mode);
  }
  // Mode 63 rewrites alpha, so it has no row here and is marked covered because its own test
  // checks it.
  covered.insert(63);  // StarbrightNormalisesTheTop
  for (int mode = 1; mode <= kBlendModeCount; ++mode) EXPECT_TRUE(covered.count(mode)) << mode;
}

// The expected values show the top scaled by its largest channel, with alpha set to that channel:
// 0.5 / 0.5 = 1 and 0.25 / 0.5 = 0.5, alpha 0.5.
TEST(BlendModes, StarbrightNormalisesTheTop) {
  ColorRGBA out{};
  blendColors({0.5f, 0.25f, 0.0f, 0.9f}, grey(0.3f), &out, 63);
  EXPECT_EQ(out.red, 1.0f);
  EXPECT_EQ(out.green, 0.5f);
  EXPECT_EQ(out.blue, 0.0f);
  EXPECT_EQ(out.alpha, 0.5f);
  // An all-black top has a largest channel of zero; the result stays zero with alpha 0 rather than
  // a division by zero.
  blendColors(grey(0.0f, 0.8f), grey(0.3f), &out, 63);
  EXPECT_EQ(out.red, 0.0f);
  EXPECT_EQ(out.alpha, 0.0f);
  // Above 1 the divisor is held at 1: the top comes back as it is, opaque.
  blendColors({2.0f, 0.5f, 0.0f, 0.4f}, grey(0.3f), &out, 63);
  EXPECT_EQ(out.red, 2.0f);
  EXPECT_EQ(out.alpha, 1.0f);
}

// The compositing hands over tops whose channels exceed 1; every mode must stay finite and
// non-negative, and keep the top's alpha.
TEST(BlendModes, OverRangeTopsStayFiniteAndNonNegative) {
  // Tops run up to 4.0 while bases stay within 0 to 1, so only the top is over range.
  const float tops[] = {0.0f, 0.3f, 0.5f, 1.0f, 1.5f, 2.5f, 4.0f};
  const float bases[] = {0.0f, 0.2f, 0.5f, 0.8f, 1.0f};
  // Runs one code past each end of the valid range, so codes 0 and kBlendModeCount + 1 are held to
  // the same limits.
  for (int mode = 0; mode <= kBlendModeCount + 1; ++mode) {
    for (float tr : tops)
      for (float tg : tops)
        for (float tb : tops)
          for (float br : bases)
            for (float bb : bases) {
              // The base's green is 1 - bb, so green and blue move against each other and the base
              // stays within unit range; each mode runs 7 * 7 * 7 * 5 * 5 = 8575 pairs.
              const ColorRGBA top{tr, tg, tb, 0.7f}, base{br, 1.0f - bb, bb, 1.0f};
              ColorRGBA out{};
              blendColors(top, base, &out, mode);
              for (float v : {out.red, out.green, out.blue}) {
                // ASSERT stops at the first bad channel, so one faulty mode reports one message
                // instead of thousands.
                ASSERT_TRUE(std::isfinite(v) && v >= 0.0f)
                    << "mode " << mode << " top " << tr << "," << tg << "," << tb << " base "
                    << br << "," << bb << " -> " << v;
              }
              // Starbright sets alpha from the top's channels, so it is the only mode left out of
              // the alpha check.
              if (mode != 63) {
                ASSERT_EQ(out.alpha, 0.7f) << mode;
              }
            }
  }
}

// Within unit inputs only soft light, or and xor may pass 1; nothing goes below 0.
TEST(BlendModes, UnitInputsGiveUnitResults) {
  const float values[] = {0.0f, 0.1f, 0.25f, 0.5f, 0.6f, 0.9f, 1.0f};
  for (int mode = 1; mode <= kBlendModeCount; ++mode) {
    // Soft light (27), or (37) and xor (38) are the only modes allowed above 1; the "or" row above
    // already expects 40960 for blue.
    const bool mayPassOne = mode == 27 || mode == 37 || mode == 38;
    for (float tr : values)
      for (float tg : values)
        for (float tb : values)
          for (float b : values) {
            // The base's green is 1 - b and its blue b / 2, so one loop index varies all three
            // base channels.
            const ColorRGBA top{tr, tg, tb, 1.0f}, base{b, 1.0f - b, b * 0.5f, 1.0f};
            ColorRGBA out{};
            blendColors(top, base, &out, mode);
            for (float v : {out.red, out.green, out.blue}) {
              ASSERT_GE(v, 0.0f) << mode;
              if (!mayPassOne) {
                ASSERT_LE(v, 1.0f) << mode;
              }
            }
            // Difference and exclusion must agree byte for byte over the whole struct, alpha
            // included, not just within a tolerance.
            if (mode == 4) {
              ColorRGBA exclusion{};
              blendColors(top, base, &exclusion, 14);
              ASSERT_EQ(std::memcmp(&out, &exclusion, sizeof out), 0);
            }
          }
  }
}

TEST(BlendModes, Names) {
  EXPECT_STREQ(blendModeName(1), "normal");
  EXPECT_STREQ(blendModeName(26), "hard diff");
  EXPECT_STREQ(blendModeName(62), "screendim");
  EXPECT_STREQ(blendModeName(69), "contrast negate");
  // Codes outside 1 to 69 name as the empty string rather than failing.
  EXPECT_STREQ(blendModeName(0), "");
  EXPECT_STREQ(blendModeName(70), "");
  EXPECT_STREQ(blendModeName(-1), "");
  // A set of 69 with no empty entry passes only if every mode from 1 to kBlendModeCount has its
  // own non-empty name.
  std::set<std::string> names;
  for (int mode = 1; mode <= kBlendModeCount; ++mode) names.insert(blendModeName(mode));
  EXPECT_EQ(names.size(), 69u);
  EXPECT_EQ(names.count(""), 0u);
}

TEST(BlendModes, ScriptCodes) {
  const uint32_t glty = fourCharCode("GLty");
  struct Row {
    const char* name;
    uint32_t type, value;
    bool accepted;
    BlendMode mode;
  } rows[] = {
      {"GL07", glty, fourCharCode("GL07"), true, 7},
      {"GL01", glty, fourCharCode("GL01"), true, 1},
      {"GL69", glty, fourCharCode("GL69"), true, 69},
      {"GL70", glty, fourCharCode("GL70"), false, 0},
      {"GL00", glty, fourCharCode("GL00"), false, 0},
      {"not digits", glty, fourCharCode("GLx7"), false, 0},
      {"other prefix", glty, fourCharCode("GM07"), false, 0},
      {"wrong type", fourCharCode("IQty"), fourCharCode("GL07"), false, 0},
  };
  for (const Row& row : rows) {
    // Preset to a valid mode so the rejected rows, which expect 0, show that a rejected code
    // overwrites the output rather than leaving it.
    BlendMode mode = 33;
    EXPECT_EQ(blendModeFromScriptCode(row.type, row.value, &mode), row.accepted) << row.name;
    EXPECT_EQ(mode, row.mode) << row.name;
  }

  uint32_t code = 0;
  scriptCodeFromBlendMode(62, glty, &code);
  EXPECT_EQ(code, fourCharCode("GL62"));
  scriptCodeFromBlendMode(7, glty, &code);
  EXPECT_EQ(code, fourCharCode("GL07"));
  // Out-of-range modes and a type other than 'GLty' both give the '<NO>' code.
  for (BlendMode outside : {0, 70, -1}) {
    scriptCodeFromBlendMode(outside, glty, &code);
    EXPECT_EQ(code, fourCharCode("<NO>")) << outside;
  }
  scriptCodeFromBlendMode(7, fourCharCode("IQty"), &code);
  EXPECT_EQ(code, fourCharCode("<NO>"));
  // Every mode must survive the trip to a script code and back.
  for (BlendMode mode = 1; mode <= kBlendModeCount; ++mode) {
    BlendMode back = 0;
    scriptCodeFromBlendMode(mode, glty, &code);
    EXPECT_TRUE(blendModeFromScriptCode(glty, code, &back));
    EXPECT_EQ(back, mode);
  }
}

// The scripting dictionary's 'GLty' list: 59 named modes (26 spelled "harsh diff"), then 62, 63.
TEST(BlendModes, DictionaryEnumerationMatchesTheNames) {
  // The embedded JSON is read as a NUL-terminated C string.
  const std::string json = reinterpret_cast<const char*>(kGltyEnumJson);
  ASSERT_FALSE(json.empty());
  // Captures the two key digits, the name and the description of each entry; an entry whose fields
  // differ in order or layout is not matched, so it counts as missing from the key list.
  const std::regex entry(R"re(\{\s*"key"\s*:\s*"GL(\d\d)"\s*,\s*"name"\s*:\s*"([^"]*)"\s*,)re"
                         R"re(\s*"description"\s*:\s*"([^"]*)"\s*\})re");
  std::vector<int> keys;
  for (auto it = std::sregex_iterator(json.begin(), json.end(), entry);
       it != std::sregex_iterator(); ++it) {
    const int mode = std::stoi((*it)[1]);
    const std::string name = (*it)[2];
    keys.push_back(mode);
    // The dictionary spells mode 26 "harsh diff" while blendModeName gives "hard diff"; every
    // other name must match exactly.
    EXPECT_EQ(name, mode == 26 ? std::string("harsh diff") : std::string(blendModeName(mode)));
    // Each entry's description must repeat its name.
    EXPECT_EQ((*it)[3].str(), name);
  }
  std::vector<int> expected;
  for (int mode = 1; mode <= 59; ++mode) expected.push_back(mode);
  expected.push_back(62);
  expected.push_back(63);
  // Comparing the whole vector checks the order of the entries as well as which modes are present.
  EXPECT_EQ(keys, expected);
}

TEST(BlendModes, CompositeOver) {
  struct Row {
    const char* name;
    ColorRGBA source, destination, expected;
  } rows[] = {
      {"transparent source changes nothing", {1, 1, 1, 0}, {0.2f, 0.4f, 0.6f, 0.5f},
       {0.2f, 0.4f, 0.6f, 0.5f}},
      {"opaque source replaces", {1, 0.5f, 0, 1}, {0.2f, 0.4f, 0.6f, 0.5f}, {1, 0.5f, 0, 1}},
      {"half over opaque", {1, 1, 1, 0.5f}, {0, 0.5f, 1, 1}, {0.5f, 0.75f, 1, 1}},
      {"half over transparent keeps colour", {1, 0.5f, 0, 0.5f}, {0, 0, 1, 0}, {1, 0.5f, 0, 0.5f}},
      {"half over half", {1, 1, 1, 0.5f}, {0, 0, 0, 0.5f},
       {2.0f / 3, 2.0f / 3, 2.0f / 3, 0.75f}},
  };
  for (const Row& row : rows) {
    ColorRGBA d = row.destination;
    compositeOver(row.source, &d);
    EXPECT_NEAR(d.red, row.expected.red, 1e-6f) << row.name;
    EXPECT_NEAR(d.green, row.expected.green, 1e-6f) << row.name;
    EXPECT_NEAR(d.blue, row.expected.blue, 1e-6f) << row.name;
    EXPECT_NEAR(d.alpha, row.expected.alpha, 1e-6f) << row.name;
  }
}

}  // namespace
