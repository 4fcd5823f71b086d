// Colour models, the Lab cubes and their interpolation, highlight roll-off and table lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "imaging/colorspaces.h"

namespace {

TEST(ColourSpaces, RgbToHsl) {
  struct Row {
    const char* name;
    float r, g, b, hue, saturation, lightness;
  } rows[] = {
      {"black", 0, 0, 0, 0, 0, 0},
      {"grey", 0.4f, 0.4f, 0.4f, 0, 0, 0.4f},
      {"red is hue 1.0", 1, 0, 0, 1.0f, 1, 0.5f},
      {"r > g = b is hue 1.0", 0.8f, 0.2f, 0.2f, 1.0f, 0.6f, 0.5f},
      {"orange", 1, 0.5f, 0, 1.0f / 12, 1, 0.5f},
      {"yellow", 1, 1, 0, 1.0f / 6, 1, 0.5f},
      {"blue", 0, 0, 1, 0.6666667f, 1, 0.5f},
      {"light magenta", 1, 0.5f, 1, 5.0f / 6, 1, 0.75f},
  };
  for (const Row& row : rows) {
    // The outputs start at -1 so that an output the call never writes fails its check instead of
    // passing as a zero.
    float h = -1, s = -1, l = -1;
    rgbToHsl(row.r, row.g, row.b, &h, &s, &l);
    EXPECT_NEAR(h, row.hue, 1e-7f) << row.name;
    EXPECT_NEAR(s, row.saturation, 1e-7f) << row.name;
    EXPECT_NEAR(l, row.lightness, 1e-7f) << row.name;
  }
}

// Hue wraps, so 0 and 1.0 both give red. A hue that is NaN, infinite or too large for any integer
// is also expected to come out as hue 0, that is, red.
TEST(ColourSpaces, HslToRgb) {
  struct Row {
    const char* name;
    float hue, saturation, lightness, r, g, b;
  } rows[] = {
      {"hue 1.0 is red", 1.0f, 1, 0.5f, 1, 0, 0},
      {"hue 0 is red", 0.0f, 1, 0.5f, 1, 0, 0},
      {"lightness 0 is black", 0.3f, 1, 0, 0, 0, 0},
      {"cyan", 0.5f, 1, 0.5f, 0, 1, 1},
      {"orange", 1.0f / 12, 1, 0.5f, 1, 0.5f, 0},
      {"pale red", 1.0f, 0.5f, 0.75f, 0.875f, 0.625f, 0.625f},
      {"grey", 0.7f, 0, 0.3f, 0.3f, 0.3f, 0.3f},
      // Non-finite colour maths: taken as hue 0, never converted to an integer.
      {"hue not a number", std::numeric_limits<float>::quiet_NaN(), 1, 0.5f, 1, 0, 0},
      {"infinite hue", std::numeric_limits<float>::infinity(), 1, 0.5f, 1, 0, 0},
      {"hue beyond any integer", 1e30f, 1, 0.5f, 1, 0, 0},
  };
  for (const Row& row : rows) {
    float r = -1, g = -1, b = -1;
    hslToRgb(row.hue, row.saturation, row.lightness, &r, &g, &b);
    EXPECT_NEAR(r, row.r, 1e-6f) << row.name;
    EXPECT_NEAR(g, row.g, 1e-6f) << row.name;
    EXPECT_NEAR(b, row.b, 1e-6f) << row.name;
  }
  // Hue 1.0 must give pure red exactly, with no rounding residue, so these checks compare for
  // equality instead of using a tolerance.
  float r, g, b;
  hslToRgb(1.0f, 1, 0.5f, &r, &g, &b);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(b, 0.0f);
}

// Runs every colour on a 5 x 5 x 5 grid of levels, greys and black included, through both model
// pairs and back. The hue-saturation-luma pair gets a slightly looser tolerance.
TEST(ColourSpaces, HslAndLumaRoundTrips) {
  const float levels[] = {0.0f, 0.2f, 0.5f, 0.8f, 1.0f};
  for (float r : levels)
    for (float g : levels)
      for (float b : levels) {
        const float rgb[3] = {r, g, b};
        float hsl[3], back[3];
        rgbVecToHsl(rgb, hsl);
        hslVecToRgb(hsl, back);
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(back[c], rgb[c], 1e-6f) << r << " " << g << " " << b;
        }

        float h, s, y, lr, lg, lb;
        rgbToHueSatLuma(r, g, b, &h, &s, &y);
        hueSatLumaToRgb(h, s, y, &lr, &lg, &lb);
        EXPECT_NEAR(lr, r, 2e-6f) << r << " " << g << " " << b;
        EXPECT_NEAR(lg, g, 2e-6f) << r << " " << g << " " << b;
        EXPECT_NEAR(lb, b, 2e-6f) << r << " " << g << " " << b;
      }
}

TEST(ColourSpaces, HueSatLuma) {
  float h, s, y, r, g, b;
  rgbToHueSatLuma(1, 0, 0, &h, &s, &y);
  // Green's luma at 0.52 is the companion figure to red's 0.28.
  EXPECT_NEAR(y, 0.28f, 1e-7f);  // red's own weight at full saturation and mid lightness
  rgbToHueSatLuma(0, 1, 0, &h, &s, &y);
  EXPECT_NEAR(y, 0.52f, 1e-7f);
  // A luma above 1 comes back as white, and a luma of 0 comes back as black, whatever the hue and
  // saturation.
  hueSatLumaToRgb(0.3f, 0.8f, 1.2f, &r, &g, &b);
  EXPECT_NEAR(r, 1.0f, 1e-6f);
  EXPECT_NEAR(g, 1.0f, 1e-6f);
  EXPECT_NEAR(b, 1.0f, 1e-6f);
  hueSatLumaToRgb(0.3f, 0.8f, 0.0f, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0.0f);
}

// Channels above 1 are capped at 1, and the excess lifts the other channels toward white. How much
// they are lifted depends on which channel overflowed: a blue excess of 1 lifts red and green only
// to 0.22. Negative channels become 0.
TEST(ColourSpaces, RollOffHighlights) {
  struct Row {
    const char* name;
    float in[3], out[3];
  } rows[] = {
      {"red excess pulls toward white", {2, 1, 0}, {1, 0.8f, 0.6f}},
      {"in range, negative to 0", {0.5f, 1, -0.2f}, {0.5f, 1, 0}},
      {"far above white is white", {3, 3, 3}, {1, 1, 1}},
      {"blue excess weighs little", {0, 0, 2}, {0.22f, 0.22f, 1}},
  };
  for (const Row& row : rows) {
    float c[3] = {row.in[0], row.in[1], row.in[2]};
    rollOffHighlights(c);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], row.out[i], 1e-6f) << row.name;
  }
}

// The input is in 1.15 steps, 128 per table entry, and the result is scaled by 128. For example,
// 127 gives 1 x entry 0 + 127 x entry 1 = 1000 + 127 x 1001. A value of 32767 blends entry 255
// with itself, and 32768 or more is held at the last entry.
TEST(ColourSpaces, InterpolateTable256) {
  int32_t table[256];
  // Neighbouring entries differ by exactly 1, which makes each blend weight readable in the
  // expected sums.
  for (int i = 0; i < 256; ++i) table[i] = 1000 + i;
  struct Row {
    const char* name;
    int32_t value, expected;
  } rows[] = {
      {"127: one part of entry 0", 127, 1000 + 127 * 1001},
      {"128: entry 1 alone", 128, 128 * 1001},
      {"32768: the last entry", 32768, 128 * 1255},
      {"negative counts as 0", -5, 128 * 1000},
      {"last cell pairs the last entry with itself", 32767, 128 * 1255},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(interpolateTable256(table, row.value), row.expected) << row.name;
  }
  // With every entry at -7, the blend would be -896, so this check shows that the result is held
  // at 0.
  for (int i = 0; i < 256; ++i) table[i] = -7;
  EXPECT_EQ(interpolateTable256(table, 500), 0);
}

// Returns the address of node (i, j, k) in a 16 x 16 x 16 cube of three-byte nodes. i steps 3
// bytes, j steps 48 (16 x 3) and k steps 768 (16 x 48).
const uint8_t* node(const ColorCube& cube, int i, int j, int k) {
  return &cube.bytes[3 * i + 48 * j + 768 * k];
}

TEST(ColourCubes, GreyRampAndTellingNodes) {
  // Along the grey diagonal both chroma bytes sit at 128, and L rises from 0 to 255.
  const int greyL[16] = {0, 17, 48, 72, 93, 112, 130, 147, 163, 177, 191, 204, 218, 230, 243, 255};
  for (int i = 0; i < 16; ++i) {
    const uint8_t* n = node(rgbToLabCube, i, i, i);
    EXPECT_EQ(n[0], greyL[i]) << i;
    EXPECT_EQ(n[1], 128) << i;
    EXPECT_EQ(n[2], 128) << i;
  }
  struct Row {
    const char* name;
    const ColorCube& cube;
    int i, j, k;
    int bytes[3];
  } rows[] = {
      {"black", rgbToLabCube, 0, 0, 0, {0, 128, 128}},
      {"white", rgbToLabCube, 15, 15, 15, {255, 128, 128}},
      {"red", rgbToLabCube, 15, 0, 0, {144, 208, 208}},
      {"green", rgbToLabCube, 0, 15, 0, {214, 51, 207}},
      {"blue", rgbToLabCube, 0, 0, 15, {104, 158, 33}},
      {"yellow", rgbToLabCube, 15, 15, 0, {243, 119, 222}},
      {"cyan", rgbToLabCube, 0, 15, 15, {228, 75, 111}},
      {"magenta", rgbToLabCube, 15, 0, 15, {170, 204, 77}},
      {"Lab (0,8,8)", labToRgbCube, 0, 8, 8, {15, 0, 1}},
      {"Lab (8,8,8)", labToRgbCube, 8, 8, 8, {125, 104, 95}},
      {"Lab (15,8,8)", labToRgbCube, 15, 8, 8, {255, 249, 237}},
      {"Lab (15,0,8)", labToRgbCube, 15, 0, 8, {0, 255, 228}},
      {"Lab (15,15,8)", labToRgbCube, 15, 15, 8, {255, 0, 249}},
      {"Lab (15,8,0)", labToRgbCube, 15, 8, 0, {191, 226, 255}},
      {"Lab (15,8,15)", labToRgbCube, 15, 8, 15, {255, 255, 0}},
      {"Lab (0,0,0)", labToRgbCube, 0, 0, 0, {0, 0, 181}},
      {"Lab (15,15,15)", labToRgbCube, 15, 15, 15, {255, 7, 7}},
  };
  for (const Row& row : rows) {
    const uint8_t* n = node(row.cube, row.i, row.j, row.k);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(n[c], row.bytes[c]) << row.name;
    // In 8-bit steps a node's bytes come back unchanged.
    int32_t out[3];
    // Multiplying by 17 turns a node index into an 8-bit value, so the last node, 15, lands
    // exactly on 255.
    interpolateColorCube(17 * row.i, 17 * row.j, 17 * row.k, out, row.cube, kCubeCell8Bit);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[c], row.bytes[c]) << row.name;
  }
}

// In 1.15 mode, inputs outside 0..32768 are held at the cube's edge. In 8-bit mode, grey 8 lies
// 8/17 of the way from node L 0 to node L 17, giving L 8.
TEST(ColourCubes, LabOfWhiteAndBlack) {
  struct Row {
    const char* name;
    int32_t r, g, b;
    bool eightBit;
    int32_t l, a, bb;
  } rows[] = {
      {"8-bit white", 255, 255, 255, true, 255, 128, 128},
      {"1.15 white: weights sum to 2184", 32768, 32768, 32768, false, 32760, 16444, 16444},
      {"1.15 black", 0, 0, 0, false, 0, 16444, 16444},
      {"8-bit between grey nodes", 8, 8, 8, true, 8, 128, 128},
      {"above the cube held at white", 40000, 50000, 32769, false, 32760, 16444, 16444},
      {"below the cube held at black", -10, -1, -32768, false, 0, 16444, 16444},
  };
  for (const Row& row : rows) {
    int32_t l, a, b;
    rgbToLab(row.r, row.g, row.b, &l, &a, &b, row.eightBit);
    EXPECT_EQ(l, row.l) << row.name;
    EXPECT_EQ(a, row.a) << row.name;
    EXPECT_EQ(b, row.bb) << row.name;
  }
  int32_t r, g, b;
  // Reads node (15,15,15) of the Lab-to-RGB cube, matching that row's bytes 255, 7, 7.
  labToRgb(255, 255, 255, &r, &g, &b, true);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 7);
  EXPECT_EQ(b, 7);
}

// Four nodes on the path that steps along the axes in order of decreasing fraction.
TEST(ColourCubes, TetrahedralPathFollowsTheLargestFraction) {
  // The cleared cube holds only four marked bytes, each in its own node and channel, so each
  // output channel shows which nodes carried weight. Weights are in seventeenths of a cell: for
  // example, weight 4 on (1,0,0) gives 4 x 170 / 17 = 40 in channel 0.
  static ColorCube marks;
  std::memset(&marks, 0, sizeof marks);
  // Each offset is 3 x i + 48 x j + 768 x k plus the channel, as in node().
  marks.bytes[3 * 1 + 48 * 0 + 768 * 0 + 0] = 170;  // (1,0,0) in channel 0
  marks.bytes[3 * 0 + 48 * 1 + 768 * 0 + 0] = 85;   // (0,1,0) in channel 0
  marks.bytes[3 * 1 + 48 * 1 + 768 * 0 + 1] = 170;  // (1,1,0) in channel 1
  marks.bytes[3 * 1 + 48 * 1 + 768 * 1 + 2] = 170;  // (1,1,1) in channel 2
  struct Row {
    const char* name;
    int32_t in[3], out[3];
  } rows[] = {
      // fractions 10 > 6 > 3: weights 7, 4, 3, 3 on (0,0,0), (1,0,0), (1,1,0), (1,1,1)
      {"red first", {10, 6, 3}, {40, 30, 30}},
      // 10 on green first: (0,1,0) with weight 4, then (1,1,0) with 3, (1,1,1) with 3
      {"green first", {6, 10, 3}, {20, 30, 30}},
      // equal fractions step straight along the diagonal
      {"diagonal", {5, 5, 5}, {0, 0, 50}},
  };
  for (const Row& row : rows) {
    int32_t out[3];
    interpolateColorCube(row.in[0], row.in[1], row.in[2], out, marks, kCubeCell8Bit);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[c], row.out[c]) << row.name << " channel " << c;
  }
}

}  // namespace
