// Local equalisation against a direct count over each clamped window, through the scheduler's
// bands, for 8-bit, 16-bit and float grey images.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "equalize.h"
#include "host/rects.h"
#include "imaging/pixelaccess.h"
#include "orvella_fixture.h"

namespace {

using namespace orvella_test;

// Clamps v into 0..last, so window positions past an edge repeat the edge index; for example -3
// gives 0 and last + 2 gives last.
int32_t clampTo(int32_t v, int32_t last) { return v < 0 ? 0 : v > last ? last : v; }

// How many window positions of [centre - r, centre + r] clamp onto each index 0..size-1.
std::vector<int32_t> multiplicities(int32_t centre, int32_t r, int32_t size) {
  std::vector<int32_t> m(size, 0);
  // The window always adds 2r + 1 hits in total. For example, centre 1, r 2 and size 5 visit
  // -1..3, which clamp to 0,0,1,2,3, giving {2,1,1,1,0}.
  for (int32_t i = centre - r; i <= centre + r; ++i) ++m[clampTo(i, size - 1)];
  return m;
}

// The number of window values below the centre value, counted over the level's distinct
// pixels with the number of times the clamped window visits each.
int64_t countBelow(const std::vector<int32_t>& values, int32_t w, int32_t h, int32_t x, int32_t y,
                   int32_t r) {
  const int32_t v = values[static_cast<size_t>(y) * w + x];
  // The clamped window is the product of its clamped columns and rows. So each pixel's weight is
  // mx[xx] * my[yy], and all weights sum to (2r + 1)^2.
  const std::vector<int32_t> mx = multiplicities(x, r, w), my = multiplicities(y, r, h);
  int64_t below = 0;
  for (int32_t yy = 0; yy < h; ++yy) {
    // Rows the window never reaches have weight zero and are skipped.
    if (!my[yy]) continue;
    for (int32_t xx = 0; xx < w; ++xx)
      if (mx[xx] && values[static_cast<size_t>(yy) * w + xx] < v) below += int64_t{mx[xx]} * my[yy];
  }
  return below;
}

int32_t expectedValue(int32_t format, int32_t v, int64_t below, int32_t r) {
  // n is the full window size whatever the clamping, for example 25 at radius 2.
  const int32_t n = (2 * r + 1) * (2 * r + 1);
  if (format == kFormatGrey8) {
    // Low values scale the count up from 0 and high values scale the complement down from 255, so
    // truncation rounds toward the nearer end. With n 25 and below 1, a value under 128 gives 255
    // / 25 = 10, while one at or above 128 gives 255 - 24 * 255 / 25 = 11.
    const int32_t out = v < 128 ? static_cast<int32_t>(below * 255 / n)
                                : 255 - static_cast<int32_t>((n - below) * 255 / n);
    return out < 0 ? 0 : out;
  }
  // 16-bit output spans 0..32767 through float arithmetic. For example, below 25 at radius 2 gives
  // 32767.
  return static_cast<int32_t>(static_cast<float>(below) * 32767.0f / static_cast<float>(n));
}

int32_t rawAt(const PyramidImage* image, int32_t x, int32_t y, int32_t level) {
  // Any format other than Grey8 goes through the 16-bit reader, so it serves only the 8- and
  // 16-bit rows.
  return image->format == kFormatGrey8 ? readPixelGrey8(x, y, image, level)
                                       : readPixelGrey16(x, y, image, level);
}

TEST(OrvellaEqualize, MatchesADirectWindowCount) {
  const struct {
    const char* name;
    int32_t format, width, height, radius, level;
    VRect rect;  // at the level; empty: the whole level
  } rows[] = {
      {"8-bit r 2", kFormatGrey8, 150, 200, 2, 0, {0, 0, 0, 0}},
      {"8-bit r 3", kFormatGrey8, 150, 200, 3, 0, {0, 0, 0, 0}},
      {"8-bit r 40", kFormatGrey8, 150, 200, 40, 0, {0, 0, 0, 0}},
      {"8-bit r 200, window past every edge", kFormatGrey8, 90, 140, 200, 0, {0, 0, 0, 0}},
      {"16-bit r 2", kFormatGrey16, 150, 200, 2, 0, {0, 0, 0, 0}},
      {"16-bit r 3", kFormatGrey16, 150, 200, 3, 0, {0, 0, 0, 0}},
      {"16-bit r 40", kFormatGrey16, 150, 200, 40, 0, {0, 0, 0, 0}},
      {"16-bit r 200", kFormatGrey16, 90, 140, 200, 0, {0, 0, 0, 0}},
      {"8-bit inner rectangle reads the columns around it", kFormatGrey8, 160, 220, 40, 0, {30, 20, 170, 110}},
      {"8-bit tall: whole bands, then the tail's", kFormatGrey8, 40, 650, 3, 0, {5, 0, 642, 40}},
      {"16-bit at level 1", kFormatGrey16, 300, 400, 40, 1, {0, 0, 0, 0}},
  };
  // A fixed seed makes every row's image, and any reported mismatch, repeat from run to run.
  std::mt19937 random(1234);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    OrvellaBlocks blocks;
    Image source(r.width, r.height, r.format), destination(r.width, r.height, r.format);
    // w and h are the chosen level's own size, which the reference count and the loops use
    // throughout.
    const int32_t w = source.record.levelWidth[r.level], h = source.record.levelHeight[r.level];
    // The draw below is modulo maxValue + 1, so 16-bit values run 0..32768 inclusive.
    const int32_t maxValue = r.format == kFormatGrey8 ? 255 : 32768;
    std::vector<int32_t> values(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // A flat patch among the noise, and both extremes.
        int32_t v = static_cast<int32_t>(random() % (maxValue + 1));
        // A constant 12 x 12 patch in the top-left corner gives windows full of ties.
        if (x < 12 && y < 12) v = maxValue / 3;
        values[static_cast<size_t>(y) * w + x] = v;
        if (r.format == kFormatGrey8) writePixelGrey8(x, y, &source.record, r.level, v);
        else writePixelGrey16(x, y, &source.record, r.level, v);
      }
    // The destination starts at zero so pixels outside the rectangle can be checked to stay
    // untouched.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        if (r.format == kFormatGrey8) writePixelGrey8(x, y, &destination.record, r.level, 0);
        else writePixelGrey16(x, y, &destination.record, r.level, 0);
      }
    // VRect fields run top, left, bottom, right with exclusive ends. So {30, 20, 170, 110} covers
    // rows 30..169 and columns 20..109.
    const VRect rect = isRectEmpty(r.rect) ? VRect{0, 0, h, w} : r.rect;
    runEqualizeJob(&source.record, &destination.record, r.level, rect, r.radius);
    int mismatches = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool inside = y >= rect.top && y < rect.bottom && x >= rect.left && x < rect.right;
        const int32_t got = rawAt(&destination.record, x, y, r.level);
        const int32_t want =
            inside ? expectedValue(r.format, values[static_cast<size_t>(y) * w + x],
                                   countBelow(values, w, h, x, y, r.radius), r.radius)
                   : 0;
        // Only the first five mismatches are printed, but all are counted.
        if (got != want && ++mismatches <= 5) ADD_FAILURE() << "at " << x << ", " << y << ": " << got << " != " << want;
      }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(OrvellaEqualize, FlatWindowsAndRadiusLimits) {
  OrvellaBlocks blocks;
  // Flat images on both sides of the 128 split are tested. A flat window has below 0, which gives
  // 0 either way: 0 * 255 / n, or 255 - n * 255 / n.
  for (int32_t v : {0, 100, 127, 128, 200, 255}) {
    Image source(40, 30, kFormatGrey8), destination(40, 30, kFormatGrey8);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) writePixelGrey8(x, y, &source.record, 0, v);
    // Filling with 77 makes a written 0 distinguishable from an untouched pixel.
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) writePixelGrey8(x, y, &destination.record, 0, 77);
    runEqualizeJob(&source.record, &destination.record, 0, VRect{0, 0, 30, 40}, 5);
    EXPECT_EQ(readPixelGrey8(17, 11, &destination.record, 0), 0) << "flat " << v;
  }
  // Radius 1 is equalised as radius 2, 500 as 200.
  EXPECT_EQ(equalizedValue8(50, 10, 25), 10 * 255 / 25);
  EqualizeWork work;
  Image image(20, 20, kFormatGrey16);
  // A radius of 1 is raised to 2 and 500 is lowered to 200.
  ASSERT_TRUE(prepareEqualizeWork(&work, &image.record, 0, 1, VRect{0, 0, 20, 20}));
  EXPECT_EQ(work.radius, 2);
  // Each successful prepare is paired with a free before the struct is prepared again.
  freeEqualizeWork(&work);
  ASSERT_TRUE(prepareEqualizeWork(&work, &image.record, 0, 500, VRect{0, 0, 20, 20}));
  EXPECT_EQ(work.radius, 200);
  freeEqualizeWork(&work);
  Image colour(20, 20, kFormatRgba8);
  // A colour format is refused by prepare.
  EXPECT_FALSE(prepareEqualizeWork(&work, &colour.record, 0, 5, VRect{0, 0, 20, 20}));
}

TEST(OrvellaEqualize, FloatImagesGiveRankFractions) {
  OrvellaBlocks blocks;
  const int32_t w = 70, h = 90, r = 6;
  Image source(w, h, kFormatGreyFloat), destination(w, h, kFormatGreyFloat);
  std::mt19937 random(99);
  std::vector<int32_t> steps(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Mostly 0..1, some bright values above 1 whose order must survive.
      const float v = static_cast<float>(random() % 10000) / (x % 7 == 0 ? 1000.0f : 9999.0f);
      writePixelFloat(x, y, &source.record, 0, v);
      // The reference counts ranks of integer steps, not raw floats, so ordering matches the
      // equaliser's quantised order.
      steps[static_cast<size_t>(y) * w + x] = floatEqualizeStep(v);
    }
  runEqualizeJob(&source.record, &destination.record, 0, VRect{0, 0, h, w}, r);
  // Both sides divide the same counts by the same float n, so exact equality is expected.
  const float n = static_cast<float>((2 * r + 1) * (2 * r + 1));
  // Only every 7th row and 3rd column is checked, because each direct count scans the whole image.
  for (int32_t y = 0; y < h; y += 7)
    for (int32_t x = 0; x < w; x += 3)
      EXPECT_EQ(readPixelGreyFloat(x, y, &destination.record, 0),
                static_cast<float>(countBelow(steps, w, h, x, y, r)) / n)
          << x << ", " << y;
  // Values above 1 must keep their order, stay at or below 32768 however large, and negatives step
  // to 0.
  EXPECT_LT(floatEqualizeStep(1.0f), floatEqualizeStep(1.5f));
  EXPECT_LT(floatEqualizeStep(1.5f), floatEqualizeStep(100.0f));
  EXPECT_LE(floatEqualizeStep(1e30f), 32768);
  EXPECT_EQ(floatEqualizeStep(-2.0f), 0);
}

}  // namespace
