// Box passes, their per-format division, the line transfer and the Gaussian approximation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "imaging/blur.h"
#include "imaging/imageops.h"
#include "test_pyramid_util.h"

namespace {

// Allocates the line buffer for the given image on construction and frees it on destruction, so
// each scope gets a buffer sized for its image.
struct Workspace {
  BlurWorkspace ws{};
  explicit Workspace(const PyramidImage* image) { allocBlurLineBuffer(image, &ws); }
  ~Workspace() { freeBlurLineBuffer(&ws); }
  BlurWorkspace* get() { return &ws; }
};

TEST(BlurBoxes, GaussianRadiusChoosesThreeBoxes) {
  struct Row {
    const char* name;
    float radius;
    int32_t count;
    // Each box is a pair of extents, left then right, around the centre pixel; r 10 gives widths
    // 9, 9 and 8.
    int32_t boxes[3][2];
  } rows[] = {
      {"r 10", 10.0f, 3, {{4, 4}, {4, 4}, {3, 4}}},
      {"r 5", 5.0f, 3, {{2, 2}, {2, 2}, {1, 2}}},
      {"r 2", 2.0f, 3, {{0, 1}, {1, 0}, {0, 1}}},
      {"r 100", 100.0f, 3, {{43, 43}, {43, 43}, {42, 43}}},
      {"r 1 (all zero)", 1.0f, 2, {{0, 0}, {0, 0}, {0, 0}}},
      {"r 0", 0.0f, 0, {}},
      {"negative", -4.0f, 0, {}},
  };
  for (const Row& row : rows) {
    int32_t boxes[3][2] = {};
    ASSERT_EQ(gaussianBoxExtents(row.radius, boxes), row.count) << row.name;
    // Only the first count boxes are compared, so the zero rows leave their box entries unchecked.
    for (int p = 0; p < row.count; ++p) {
      EXPECT_EQ(boxes[p][0], row.boxes[p][0]) << row.name << " box " << p;
      EXPECT_EQ(boxes[p][1], row.boxes[p][1]) << row.name << " box " << p;
    }
  }
}

TEST(BlurBoxes, EightBitTableDividesExactly) {
  BlurWorkspace ws{};
  // -999 matches no box width, so the first division with each width cannot reuse a table from
  // another width.
  ws.cachedWidth = -999;
  for (int32_t n = 1; n <= 600; ++n)
    for (int32_t s = 0; s <= 255 * n; ++s)
      if (divideByBoxWidth8(&ws, s, n) != s / n) {
        ADD_FAILURE() << "n " << n << " S " << s << ": " << divideByBoxWidth8(&ws, s, n);
        return;
      }
}

TEST(BlurBoxes, SixteenBitTableIsFloorOrOneBelow) {
  BlurWorkspace ws{};
  ws.cachedWidth = -999;
  int64_t below = 0;
  for (int32_t n = 1; n <= 600; ++n)
    for (int32_t s = 0; s <= 32768 * n; s += (n < 8 ? 1 : 331)) {
      const int32_t q = divideByBoxWidth16(&ws, s, n);
      if (q != s / n && q != s / n - 1) {
        ADD_FAILURE() << "n " << n << " S " << s << ": " << q;
        return;
      }
      // Counts the quotients that land one below the floor.
      below += q != s / n;
    }
  EXPECT_GT(below, 0);  // the two-level table does not correct its last step
}

// A box filter of one line written out directly, the segment's ends repeating.
template <typename T>
std::vector<double> naiveBox(const std::vector<T>& in, int32_t left, int32_t right) {
  const int32_t n = static_cast<int32_t>(in.size());
  std::vector<double> sums(in.size());
  for (int32_t x = 0; x < n; ++x) {
    double s = 0;
    // Clamping the index repeats the line's first and last values for window taps beyond the ends;
    // the result is a sum, and callers divide by the width.
    for (int32_t k = x - left; k <= x + right; ++k) s += in[std::min(std::max(k, 0), n - 1)];
    sums[x] = s;
  }
  return sums;
}

TEST(BlurBoxes, RowAndColumnPassesMatchANaiveBox) {
  struct Row {
    const char* name;
    int32_t format;
    int32_t extentLeft, extentRight;
  } rows[] = {
      {"grey8 4,4", kFormatGrey8, 4, 4},       {"grey8 0,1", kFormatGrey8, 0, 1},
      {"grey8 300,2", kFormatGrey8, 300, 2},   {"grey16 3,4", kFormatGrey16, 3, 4},
      {"rgba8 43,43", kFormatRgba8, 43, 43},   {"rgba8 1,0", kFormatRgba8, 1, 0},
      {"rgba8 8192 wide", kFormatRgba8, 4000, 4191}, {"rgba8 8193 wide", kFormatRgba8, 4096, 4096},
      {"rgba16 2,5", kFormatRgba16, 2, 5},     {"float 7,7", kFormatGreyFloat, 7, 7},
      {"rgba16 32767 wide", kFormatRgba16, 16000, 16766}, {"rgba16 32768 wide", kFormatRgba16, 16384, 16383},
  };
  // 530 x 525: rows and columns cross tile seams; the segment starts inside the image.
  const int32_t left = 37, right = 528, top = 5, bottom = 524, line = 513;
  for (const Row& r : rows) {
    for (bool column : {false, true}) {
      TestImage image(530, 525, r.format);
      fillRandom(image.get(), 0, 7 + r.format);
      double original[4];
      // Saves the pixel just before the segment, which the pass must not touch.
      getRaw(image.get(), 0, column ? line : left - 1, column ? top - 1 : line, original);
      const int32_t from = column ? top : left, to = column ? bottom : right;
      const int32_t count = to - from;
      // Only the colour channels of RGBA formats are compared with the naive box; alpha is checked
      // separately below.
      const int channels = r.format == kFormatRgba8 || r.format == kFormatRgba16 ? 3 : 1;
      // The segment is copied before the in-place pass, so the expected sums use only the
      // segment's own pixels, its ends repeated.
      std::vector<std::vector<double>> before(channels, std::vector<double>(count));
      std::vector<double> alphaBefore(count);
      for (int32_t i = 0; i < count; ++i) {
        double c[4];
        getRaw(image.get(), 0, column ? line : from + i, column ? from + i : line, c);
        for (int k = 0; k < channels; ++k) before[k][i] = c[k];
      }
      Workspace ws(image.get());
      if (column) boxBlurColumn(image.get(), line, ws.get(), top, bottom, 0, r.extentLeft, r.extentRight);
      else boxBlurRow(image.get(), line, ws.get(), left, right, 0, r.extentLeft, r.extentRight);
      const int32_t n = r.extentLeft + r.extentRight + 1;
      int bad = 0;
      for (int k = 0; k < channels; ++k) {
        const std::vector<double> sums = naiveBox(before[k], r.extentLeft, r.extentRight);
        for (int32_t i = 0; i < count; ++i) {
          double c[4];
          getRaw(image.get(), 0, column ? line : from + i, column ? from + i : line, c);
          bool ok;
          // Float must match the average within 1e-5, 16-bit may also be one below the floor, and
          // 8-bit must be exactly the floor.
          if (r.format == kFormatGreyFloat) ok = std::fabs(c[k] - sums[i] / n) < 1e-5;
          else if (r.format == kFormatRgba16) ok = c[k] == std::floor(sums[i] / n) || c[k] == std::floor(sums[i] / n) - 1;
          else ok = c[k] == std::floor(sums[i] / n);
          // The bad counter caps the report at three failures per row of the table.
          if (!ok && ++bad < 4)
            ADD_FAILURE() << r.name << (column ? " column" : " row") << " at " << i << " channel " << k
                          << ": " << c[k] << " for sum " << sums[i];
          if (channels == 3 && k == 0) {
            // After the pass, alpha must be opaque: 255 for 8-bit and 32768 for 16-bit.
            EXPECT_EQ(c[3], r.format == kFormatRgba8 ? 255 : 32768) << r.name;
          }
        }
      }
      // Pixels outside the segment are untouched.
      double outside[4];
      getRaw(image.get(), 0, column ? line : from - 1, column ? from - 1 : line, outside);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(outside[k], original[k]) << r.name;
    }
  }
}

// Sixteen-bit boxes give exactly the two-level table's quotient of each window sum, whether
// the pass computes the table's entries or reads them: every width up to 300 and a few beyond,
// along rows and down blocks of columns, over values up to 32768, values above it up to 65535
// (where the first index is held at the table's end) and flat runs (sums that are multiples).
TEST(BlurBoxes, SixteenBitBoxesGiveTheTablesQuotients) {
  const int32_t length = 600, lines = 4;
  std::mt19937 rng(99);
  std::vector<int32_t> values(static_cast<size_t>(lines) * length * 3);
  for (int32_t line = 0; line < lines; ++line)
    for (int32_t i = 0; i < length; ++i)
      for (int k = 0; k < 3; ++k) {
        int32_t v;
        switch (line) {
          case 0: v = static_cast<int32_t>(rng() % 32769); break;
          case 1: v = static_cast<int32_t>(rng() % 65536); break;
          case 2: v = (i / 50) % 2 ? 65535 : 32768 - k; break;
          default: v = (i / 37) % 3 == 0 ? 0 : static_cast<int32_t>(rng() % 32769); break;
        }
        values[(static_cast<size_t>(line) * length + i) * 3 + k] = v;
      }
  BlurWorkspace tables{};
  tables.cachedWidth = -999;
  std::vector<int32_t> widths;
  for (int32_t n = 2; n <= 300; ++n) widths.push_back(n);
  for (int32_t n : {511, 1021, 1022, 4000}) widths.push_back(n);
  for (bool column : {false, true}) {
    // Columns use a lines-wide, length-tall image, so each line runs down a column.
    TestImage image(column ? lines : length, column ? length : lines, kFormatRgba16);
    Workspace ws(image.get());
    int bad = 0;
    for (int32_t n : widths) {
      // The extents split each width with the extra tap on the left: width 300 gives 150 and 149.
      const int32_t left = n / 2, right = n - 1 - left;
      for (int32_t line = 0; line < lines; ++line)
        for (int32_t i = 0; i < length; ++i) {
          const int32_t* v = &values[(static_cast<size_t>(line) * length + i) * 3];
          const double c[4] = {double(v[0]), double(v[1]), double(v[2]), 32768};
          // The pass works in place, so the values are written again before each width.
          putRaw(image.get(), 0, column ? line : i, column ? i : line, c);
        }
      // Columns are blurred as one block through boxBlurColumns; rows go one boxBlurRow call at a
      // time.
      if (column) boxBlurColumns(image.get(), 0, lines, ws.get(), 0, length, 0, left, right);
      else
        for (int32_t line = 0; line < lines; ++line) boxBlurRow(image.get(), line, ws.get(), 0, length, 0, left, right);
      for (int32_t line = 0; line < lines; ++line)
        for (int k = 0; k < 3; ++k) {
          std::vector<int32_t> in(length);
          for (int32_t i = 0; i < length; ++i) in[i] = values[(static_cast<size_t>(line) * length + i) * 3 + k];
          const std::vector<double> sums = naiveBox(in, left, right);
          for (int32_t i = 0; i < length; ++i) {
            double c[4];
            getRaw(image.get(), 0, column ? line : i, column ? i : line, c);
            // The reference is the table's own quotient from a separate workspace, so both reading
            // and computing table entries must give it exactly.
            const int32_t expected = divideByBoxWidth16(&tables, static_cast<int32_t>(sums[i]), n);
            if ((c[k] != expected || c[3] != 32768) && ++bad < 4)
              ADD_FAILURE() << (column ? "column " : "row ") << line << ", width " << n << ", at " << i
                            << " channel " << k << ": " << c[k] << " for " << expected;
          }
        }
    }
  }
}

// A flat line's window sums are exact multiples of the box width, where a quotient formed by
// a reciprocal could land just below the integer: every width must give each value back.
TEST(BlurBoxes, FlatEightBitLinesKeepEveryValue) {
  TestImage image(40, 256, kFormatRgba8);
  // Each row is flat, with a value that is the row index in red, its inverse in green and a
  // scrambled value in blue, covering every 8-bit level.
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 40; ++x) writePixelRgba8(x, y, image.get(), 0, y, 255 - y, (y * 7) & 255, 255);
  Workspace ws(image.get());
  int bad = 0;
  // Steps by one up to width 300, then by 97 up to 8200, so most boxes are far wider than the
  // 40-pixel row.
  for (int32_t n = 1; n <= 8200; n += n < 300 ? 1 : 97) {
    // Puts the extra tap on the right, the opposite split to the 16-bit test.
    const int32_t left = (n - 1) / 2, right = n - 1 - left;
    for (int32_t y = 0; y < 256; ++y) {
      boxBlurRow(image.get(), y, ws.get(), 0, 40, 0, left, right);
      int32_t c[4];
      // A flat row must come back unchanged; pixel 17 is checked as a sample.
      readPixelRgba8(17, y, image.get(), 0, c);
      if ((c[0] != y || c[1] != 255 - y || c[2] != ((y * 7) & 255)) && ++bad < 4)
        ADD_FAILURE() << "width " << n << " value " << y << ": " << c[0] << " " << c[1] << " " << c[2];
    }
  }
}

TEST(BlurBoxes, EdgeCases) {
  // A one-pixel-wide segment: every window sample is that pixel.
  TestImage grey(10, 10, kFormatGrey8);
  fillRandom(grey.get(), 0, 1);
  const int32_t value = readPixelGrey8(4, 4, grey.get(), 0);
  {
    Workspace ws(grey.get());
    // The segment is x 4 to 5, one pixel, so every tap repeats it however large the extents.
    boxBlurRow(grey.get(), 4, ws.get(), 4, 5, 0, 5, 9);
  }
  EXPECT_EQ(readPixelGrey8(4, 4, grey.get(), 0), value);

  // 255, 255, 254 averages down to 254.
  writePixelGrey8(0, 0, grey.get(), 0, 255);
  writePixelGrey8(1, 0, grey.get(), 0, 255);
  writePixelGrey8(2, 0, grey.get(), 0, 254);
  {
    Workspace ws(grey.get());
    // The centre window sums 255 + 255 + 254 = 764 and 764 / 3 = 254.67, which floors to 254.
    boxBlurRow(grey.get(), 0, ws.get(), 0, 3, 0, 1, 1);
  }
  EXPECT_EQ(readPixelGrey8(1, 0, grey.get(), 0), 254);

  // Negative or zero extents, float RGBA and lines outside the level change nothing.
  TestImage floats(20, 20, kFormatRgbaFloat);
  fillRandom(floats.get(), 0, 2);
  // The copy is filled with the same seed, so matching bytes show the passes changed nothing.
  TestImage copy(20, 20, kFormatRgbaFloat);
  fillRandom(copy.get(), 0, 2);
  {
    Workspace ws(floats.get());
    // Float RGBA is left unchanged by both passes even with valid extents.
    boxBlurRow(floats.get(), 3, ws.get(), 0, 20, 0, 3, 3);
    boxBlurColumn(floats.get(), 3, ws.get(), 0, 20, 0, 3, 3);
  }
  EXPECT_TRUE(sameLevelBytes(floats.get(), copy.get(), 0));
  TestImage g2(20, 20, kFormatGrey8);
  fillRandom(g2.get(), 0, 4);
  TestImage g2copy(20, 20, kFormatGrey8);
  fillRandom(g2copy.get(), 0, 4);
  {
    Workspace ws(g2.get());
    // Each call here must be a no-op: a negative extent, zero extents, row 20 and column -1
    // outside the 20 by 20 level, and a segment from x 20 to 30 past its right edge.
    boxBlurRow(g2.get(), 3, ws.get(), 0, 20, 0, -1, 3);
    boxBlurRow(g2.get(), 3, ws.get(), 0, 20, 0, 0, 0);
    boxBlurRow(g2.get(), 20, ws.get(), 0, 20, 0, 2, 2);
    boxBlurColumn(g2.get(), -1, ws.get(), 0, 20, 0, 2, 2);
    boxBlurRow(g2.get(), 3, ws.get(), 20, 30, 0, 2, 2);
  }
  EXPECT_TRUE(sameLevelBytes(g2.get(), g2copy.get(), 0));
}

TEST(BlurBoxes, TransferImageLineRoundTrip) {
  TestImage image(700, 600, kFormatRgba16);
  fillRandom(image.get(), 0, 9);
  std::vector<uint16_t> line(4 * 700);
  // Reads row 550 from x -10 to 2000; the check shows image x 699 landing at buffer pixel 699, so
  // the buffer is indexed by image x, and the span is held inside the 700-pixel row.
  transferImageLine(image.get(), 0, 550, -10, 2000, line.data(), false, false);
  int32_t c[4];
  readPixelRgba16(699, 550, image.get(), 0, c);
  EXPECT_EQ(line[4 * 699 + 2], c[2]);
  std::vector<uint16_t> column(4 * 600, 7);
  // The final true writes the buffer of 7s into column 513 from y 500 to 599.
  transferImageLine(image.get(), 0, 513, 500, 600, column.data(), true, true);
  readPixelRgba16(513, 599, image.get(), 0, c);
  EXPECT_EQ(c[0], 7);
  readPixelRgba16(513, 499, image.get(), 0, c);
  // Row 499 lies before the written range, so that pixel must not be all 7s.
  EXPECT_NE(c[0] == 7 && c[1] == 7 && c[2] == 7 && c[3] == 7, true);
}

// The six passes of the approximation run directly on one thread, line by line.
void blurDirectly(PyramidImage* image, int32_t level, VRect rect, float radius) {
  int32_t boxes[3][2];
  const int32_t count = gaussianBoxExtents(radius, boxes);
  Workspace ws(image);
  // For each box, all rows of the rect are blurred, then all columns; approxGaussianBlur must
  // reproduce these bytes exactly.
  for (int32_t p = 0; p < count; ++p) {
    for (int32_t y = rect.top; y < rect.bottom; ++y)
      boxBlurRow(image, y, ws.get(), rect.left, rect.right, level, boxes[p][0], boxes[p][1]);
    for (int32_t x = rect.left; x < rect.right; ++x)
      boxBlurColumn(image, x, ws.get(), rect.top, rect.bottom, level, boxes[p][0], boxes[p][1]);
  }
}

TEST(BlurGaussian, SameResultWithOneAndEightWorkersAsDirectPasses) {
  struct Row {
    const char* name;
    int32_t format;
    int32_t level;
    // A VRect lists top, left, bottom, right, as blurDirectly's loops read it: {17, 30, 250, 600}
    // is rows 17 to 249 and columns 30 to 599.
    VRect rect;
    float radius;
  } rows[] = {
      {"grey8 whole", kFormatGrey8, 0, {0, 0, 300, 700}, 10.0f},
      {"grey16 inner", kFormatGrey16, 0, {17, 30, 250, 600}, 25.0f},
      {"float level 1", kFormatGreyFloat, 1, {0, 0, 150, 350}, 7.0f},
      {"rgba8 band", kFormatRgba8, 0, {100, 0, 180, 700}, 100.0f},
      {"rgba16 whole", kFormatRgba16, 0, {0, 0, 300, 700}, 2.0f},
  };
  ImageOpHost host;
  for (const Row& row : rows) {
    TestImage direct(700, 300, row.format);
    fillRandom(direct.get(), row.level, 5);
    blurDirectly(direct.get(), row.level, row.rect, row.radius);
    for (int workers : {1, 8})
      for (bool firstRowsDone : {false, true}) {
        host.useProcessors(workers);
        TestImage image(700, 300, row.format);
        fillRandom(image.get(), row.level, 5);
        if (firstRowsDone) {
          // The caller runs the first pass's rows itself.
          int32_t boxes[3][2];
          // The true passed to approxGaussianBlur below tells it these rows are done, so it must
          // not run them a second time.
          ASSERT_GT(gaussianBoxExtents(row.radius, boxes), 0);
          Workspace ws(image.get());
          for (int32_t y = row.rect.top; y < row.rect.bottom; ++y)
            boxBlurRow(image.get(), y, ws.get(), row.rect.left, row.rect.right, row.level, boxes[0][0], boxes[0][1]);
        }
        approxGaussianBlur(image.get(), row.level, row.rect, row.radius, firstRowsDone);
        // The host's result must stay 0, meaning no worker reported an error.
        EXPECT_EQ(host.result, 0) << row.name;
        EXPECT_TRUE(sameLevelBytes(image.get(), direct.get(), row.level))
            << row.name << " with " << workers << " workers" << (firstRowsDone ? ", first rows done" : "");
      }
  }
}

TEST(BlurGaussian, RadiusOneChangesNothing) {
  TestImage image(50, 40, kFormatGrey8);
  fillRandom(image.get(), 0, 3);
  TestImage copy(50, 40, kFormatGrey8);
  fillRandom(copy.get(), 0, 3);
  // Radius 1 yields only zero extents, so every pass is an identity and the image must equal the
  // copy made with the same seed.
  approxGaussianBlur(image.get(), 0, levelRect(image.get(), 0), 1.0f);
  EXPECT_TRUE(sameLevelBytes(image.get(), copy.get(), 0));
}

TEST(BlurRecursive, FlatStaysFlatAndAnImpulseSpreadsEvenly) {
  TestImage image(64, 40, kFormatRgba8);
  const double flat[4] = {100, 150, 200, 255};
  fillLevel(image.get(), 0, flat);
  // A single red impulse of 250 on a flat 100 background; its other channels match the background,
  // so only red can spread.
  writePixelRgba8(32, 20, image.get(), 0, 250, 150, 200, 255);
  RenderJob job{};
  job.region.opImage = image.get();
  job.region.opLevel = 0;
  job.region.radius = 6;
  job.grid.rect = VRect{0, 0, 40, 64};
  job.grid.piece = VRect{0, 0, 40, 64};
  // Rows and then columns are blurred through the job entry points, each returning true on
  // success.
  EXPECT_TRUE(runImageOpJob(&job, kJobGaussRows));
  EXPECT_TRUE(runImageOpJob(&job, kJobGaussColumns));
  int32_t c[4], left[4], right[4];
  readPixelRgba8(2, 2, image.get(), 0, c);
  // Pixel (2, 2) is far beyond radius 6 from the impulse, so it must keep the flat values.
  EXPECT_EQ(c[0], 100);
  EXPECT_EQ(c[1], 150);
  EXPECT_EQ(c[3], 255);
  readPixelRgba8(32, 20, image.get(), 0, c);
  EXPECT_GT(c[0], 100);
  EXPECT_LT(c[0], 250);
  readPixelRgba8(30, 20, image.get(), 0, left);
  readPixelRgba8(34, 20, image.get(), 0, right);
  // Pixels two to either side must agree within one step and lie above the background, showing the
  // impulse spread symmetrically.
  EXPECT_NEAR(left[0], right[0], 1);
  EXPECT_GT(left[0], 100);
}

}  // namespace
