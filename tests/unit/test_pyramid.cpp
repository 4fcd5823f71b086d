// PyramidImage geometry, tiles, creation and release, and pixel access.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/pixelaccess.h"
#include "imaging/pyramidimage.h"
#include "test_pyramid_util.h"

namespace {

// Each row lists the expected size of every level, and the rows show the rule: a side is halved
// with the fraction rounded up, and a result above 1 that is odd is raised to even. For example,
// 1000 wide goes 500, 250, then 125 becomes 126 and 63 becomes 64; for 5 x 3, 5 goes to 3 and then
// to 4.
TEST(PyramidGeometry, LevelSizesHalveUpwardAndRaiseOddSidesToEven) {
  struct Row {
    const char* name;
    int32_t width, height;
    std::vector<std::pair<int32_t, int32_t>> levels;
  } rows[] = {
      {"1000 x 1",
       1000,
       1,
       {{1000, 1}, {500, 1}, {250, 1}, {126, 1}, {64, 1}, {32, 1}, {16, 1}, {8, 1}, {4, 1}, {2, 1},
        {1, 1}}},
      {"5 x 3", 5, 3, {{5, 3}, {4, 2}, {2, 1}, {1, 1}}},
      {"3 x 3", 3, 3, {{3, 3}, {2, 2}, {1, 1}}},
      {"1 x 1", 1, 1, {{1, 1}}},
      {"1 x 7", 1, 7, {{1, 7}, {1, 4}, {1, 2}, {1, 1}}},
  };
  for (const Row& row : rows) {
    // The top level is the first level whose sides are both 1, so its index is one less than the
    // number of listed sizes.
    const int32_t top = static_cast<int32_t>(row.levels.size()) - 1;
    EXPECT_EQ(topLevelIndex(row.width, row.height), top) << row.name;
    for (int32_t l = 0; l <= top; ++l) {
      int32_t w, h;
      levelSize(row.width, row.height, l, &w, &h);
      EXPECT_EQ(w, row.levels[l].first) << row.name << " level " << l;
      EXPECT_EQ(h, row.levels[l].second) << row.name << " level " << l;
    }
    int32_t w, h;
    // One level above the top has no pixels, and levelSize reports it as 0 x 0.
    levelSize(row.width, row.height, top + 1, &w, &h);
    EXPECT_EQ(w, 0) << row.name;
    EXPECT_EQ(h, 0) << row.name;

    // The created record must cache the same per-level geometry that the free functions compute.
    TestImage image(row.width, row.height, kFormatGrey8);
    ASSERT_TRUE(image.created) << row.name;
    EXPECT_EQ(image->topLevel, top) << row.name;
    for (int32_t l = 0; l <= top; ++l) {
      EXPECT_EQ(image->levelWidth[l], row.levels[l].first) << row.name;
      EXPECT_EQ(image->levelHeightCopy[l], row.levels[l].second) << row.name;
      EXPECT_EQ(image->maxX[l], row.levels[l].first - 1) << row.name;
      // maxYf holds the last row index as a float, e.g. 0.0f for a level one row high.
      EXPECT_EQ(image->maxYf[l], static_cast<float>(row.levels[l].second - 1)) << row.name;
    }
    // The rectangle of a level past the top is empty, so its right edge is 0.
    const VRect above = levelRect(image.get(), top + 1);
    EXPECT_EQ(above.right, 0) << row.name;
  }
}

// At level 3, the ideal width is 1000 / 8 = 125 while the stored width is 126. The vertical factor
// 1 / 8 = 0.125 is not limited to one row either.
TEST(PyramidGeometry, RecordFieldsOfA1000PixelWideImage) {
  TestImage image(1000, 1, kFormatRgbaFloat);
  ASSERT_TRUE(image.created);
  // The unit-to-pixel factor is the ideal halving, not the level's (raised) width.
  EXPECT_EQ(image->levelScaleX[3], 125.0f);
  EXPECT_EQ(image->levelWidth[3], 126);
  EXPECT_EQ(image->levelScaleY[3], 0.125f);
  // invWidth[2] is the reciprocal of the 250-pixel width of level 2.
  EXPECT_EQ(image->invWidth[2], 1.0f / 250.0f);
  // halfPixelX is half a pixel of level 0 in unit coordinates: 0.5 / 1000.
  EXPECT_EQ(image->halfPixelX, 0.0005f);
  EXPECT_EQ(image->aspectX, 1000.0f);
  EXPECT_EQ(image->aspectY, 1.0f);
  // totalBytes sums the pixel areas of all eleven levels, times 16 bytes per pixel.
  int64_t area = 1000 + 500 + 250 + 126 + 64 + 32 + 16 + 8 + 4 + 2 + 1;
  EXPECT_EQ(image->totalBytes, area * 16);
  EXPECT_EQ(image->wrapType, 3);
  EXPECT_EQ(image->pyramidState, 0);
  EXPECT_EQ(image->maxValue, 1.0f);
  // A record made by TestImage is not owned, unlike one from newPyramidImage with a null record.
  EXPECT_EQ(image->owned, 0);
}

// Format codes 6 and -1 are absent from the table, so their byte size is 0. maxValue is 255, 32768
// or 1 depending on the format, and invMaxValue is its exact reciprocal.
TEST(PyramidGeometry, FormatTable) {
  struct Row {
    int32_t format, bytes, channels, bytesPerChannel;
    float maxValue;
  } rows[] = {{0, 1, 1, 1, 255}, {1, 2, 1, 2, 32768}, {2, 2, 1, 2, 1},   {3, 4, 4, 1, 255},
              {4, 8, 4, 2, 32768}, {5, 4, 1, 4, 1},   {7, 6, 3, 2, 1},   {9, 16, 4, 4, 1}};
  for (const Row& row : rows) {
    EXPECT_EQ(formatBytesPerPixel(row.format), row.bytes) << row.format;
    EXPECT_EQ(formatChannels(row.format), row.channels) << row.format;
    EXPECT_EQ(formatBytesPerChannel(row.format), row.bytesPerChannel) << row.format;
    TestImage image(4, 4, row.format);
    EXPECT_EQ(image->maxValue, row.maxValue) << row.format;
    EXPECT_EQ(image->invMaxValue, 1.0f / row.maxValue) << row.format;
  }
  EXPECT_EQ(formatBytesPerPixel(6), 0);
  EXPECT_EQ(formatBytesPerPixel(-1), 0);
}

// A width of 513 needs ceil(513 / 512) = 2 tiles per row at level 0. Every higher level fits in
// one tile, because level 1 is already only 258 wide.
TEST(PyramidTiles, A513By512ImageHasTwoLevel0TilesAndOneTilePerHigherLevel) {
  TestImage image(513, 512, kFormatRgba8);
  ASSERT_TRUE(image.created);
  EXPECT_EQ(image->tilesPerRow[0], 2);
  EXPECT_EQ(image->firstTile[0], 0);
  EXPECT_EQ(image->lastTile[0], 1);
  // Tile rectangles keep the full 512 width past the image edge: the second tile spans 512 to 1024
  // although the image ends at 513.
  const VRect right = tileRect(image.get(), 1);
  EXPECT_EQ(right.left, 512);
  EXPECT_EQ(right.right, 1024);
  EXPECT_EQ(right.bottom, 512);
  EXPECT_EQ(tilePixelCount(image.get(), 1), 512 * 512);
  for (int32_t l = 1; l <= image->topLevel; ++l) {
    EXPECT_EQ(image->lastTile[l] - image->firstTile[l], 0) << l;
    // Tile numbers run on without gaps from one level to the next.
    EXPECT_EQ(image->firstTile[l], image->lastTile[l - 1] + 1) << l;
  }
  EXPECT_EQ(image->numTiles, 2 + image->topLevel);
  // An index one past the last tile counts no pixels.
  EXPECT_EQ(tilePixelCount(image.get(), image->numTiles), 0);
  // The bottom tile of a level keeps only its rows.
  TestImage tall(10, 700, kFormatGrey8);
  // The image is 10 wide, so tile 1 is the second row of tiles. It starts at y = 512 and holds 700
  // - 512 = 188 rows.
  EXPECT_EQ(tall->tiles[1].rows, 188);
  EXPECT_EQ(tall->tiles[1].y, 512);
}

TEST(PyramidTiles, SmallHelpers) {
  EXPECT_EQ(ceilDivide(513, 512), 2);
  EXPECT_EQ(ceilDivide(512, 512), 1);
  // Here 3 columns (1025 / 512, rounded up) times 2 rows (513 / 512, rounded up) give 6 tiles.
  EXPECT_EQ(tileCount(1025, 513, 512), 6);
  EXPECT_EQ(tileExtent(0, 1000, 512), 512);
  // The last tile takes what remains: 1000 - 512 = 488. A side shorter than one tile gives the
  // whole side, as the next line shows.
  EXPECT_EQ(tileExtent(1, 1000, 512), 488);
  EXPECT_EQ(tileExtent(0, 100, 512), 100);
}

TEST(PyramidLifecycle, CreationReleaseAndOwnership) {
  // Passing a null record makes the call allocate the record itself and mark it owned. Deleting it
  // then resets the caller's pointer to null.
  PyramidImage* owned = newPyramidImage(nullptr, 600, 40, kFormatRgba16, 0, false);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned->owned, 1);
  deletePyramidImage(&owned);
  EXPECT_EQ(owned, nullptr);

  // A zero width fails creation, and so does createImage on a null record.
  EXPECT_EQ(newPyramidImage(nullptr, 0, 10, kFormatRgba8, 0, false), nullptr);
  EXPECT_FALSE(createImage(nullptr, 10, 10, kFormatRgba8, 0));

  TestImage embedded(30, 30, kFormatGrey8);
  PyramidImage* pointer = embedded.get();
  // For a record the caller owns, delete frees only the tiles. The pointer is left as it was, and
  // tilesReleased is set.
  deletePyramidImage(&pointer);
  EXPECT_EQ(pointer, embedded.get());
  EXPECT_EQ(embedded->tiles, nullptr);
  EXPECT_EQ(embedded->numTiles, 0);
  EXPECT_EQ(embedded->tilesReleased, 1);
  // Released records are created again; a record still holding tiles gives them back first.
  EXPECT_TRUE(createImage(embedded.get(), 700, 9, kFormatGrey16, 0));
  EXPECT_TRUE(createImage(embedded.get(), 5, 5, kFormatGrey16, 0));
  EXPECT_EQ(embedded->width, 5);
  // Null records are accepted by both clear and delete.
  clearPyramidImage(nullptr);
  deletePyramidImage(nullptr);
}

// Each pixel holds (x + 7y) & 255.
TEST(PyramidAccess, ReadsClampAndWritesOutsideAreIgnored) {
  TestImage image(100, 100, kFormatGrey8);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 100; ++x) writePixelGrey8(x, y, image.get(), 0, (x + 7 * y) & 255);
  // Reads clamp coordinates into the level: (-5, 10000) reads (0, 99), and (500, -3) reads (99,
  // 0), which holds 99.
  EXPECT_EQ(readPixelGrey8(-5, 10000, image.get(), 0), readPixelGrey8(0, 99, image.get(), 0));
  EXPECT_EQ(readPixelGrey8(500, -3, image.get(), 0), 99);
  // Both writes fall outside the level, and the checks below show that no pixel changed.
  writePixelGrey8(100, 0, image.get(), 0, 1);
  writePixelGrey8(0, -1, image.get(), 0, 1);
  EXPECT_EQ(readPixelGrey8(99, 0, image.get(), 0), 99);
  EXPECT_EQ(readPixelGrey8(0, 0, image.get(), 0), 0);
  writePixelGrey8(3, 3, image.get(), 0, 0x1FF);  // the low bits are stored
  EXPECT_EQ(readPixelGrey8(3, 3, image.get(), 0), 255);

  // Without tiles the grey reads give 0 and the writes are skipped.
  PyramidImage empty{};
  // A zeroed record has no tiles, so the grey reads return 0 and the write does nothing.
  EXPECT_EQ(readPixelGrey8(0, 0, &empty, 0), 0);
  EXPECT_EQ(readPixelGrey16(0, 0, &empty, 0), 0);
  EXPECT_EQ(readPixelGreyFloat(0, 0, &empty, 0), 0.0f);
  writePixelGrey8(0, 0, &empty, 0, 5);
}

TEST(PyramidAccess, UnitRangeAccessors) {
  TestImage rgba(8, 8, kFormatRgba8);
  writePixelRgba8(1, 1, rgba.get(), 0, 17, 34, 51, 68);
  // Red sits in the top byte of the packed word.
  EXPECT_EQ(readPixelWord(1, 1, rgba.get(), 0) >> 24, 17u);
  ColorRGBA c;
  readImagePixel(1, 1, rgba.get(), 0, &c);
  EXPECT_FLOAT_EQ(c.red, 17 / 255.0f);
  EXPECT_FLOAT_EQ(c.green, 34 / 255.0f);
  EXPECT_FLOAT_EQ(c.blue, 51 / 255.0f);
  EXPECT_FLOAT_EQ(c.alpha, 68 / 255.0f);

  struct Row {
    const char* name;
    float red;
    int32_t stored;
  } rows[] = {{"one", 1.0f, 255}, {"just below one", 0.999f, 254}, {"zero", 0.0f, 0}};
  for (const Row& row : rows) {
    writeImagePixel(2, 2, rgba.get(), 0, ColorRGBA{row.red, 0, 0, 1});
    int32_t v[4];
    readPixelRgba8(2, 2, rgba.get(), 0, v);
    EXPECT_EQ(v[0], row.stored) << row.name;
    EXPECT_EQ(v[3], 255) << row.name;
  }

  TestImage grey(8, 8, kFormatGrey8);
  writePixelGrey8(0, 0, grey.get(), 0, 51);
  readImagePixel(0, 0, grey.get(), 0, &c);
  // Grey reads spread the value, 51 / 255 = 0.2, over red, green and blue, with an opaque alpha.
  EXPECT_FLOAT_EQ(c.red, 0.2f);
  EXPECT_EQ(c.green, c.red);
  EXPECT_EQ(c.alpha, 1.0f);
  EXPECT_EQ(readImageValue(0, 0, grey.get(), 0), 51 / 255.0f);
  writeImagePixel(0, 0, grey.get(), 0, ColorRGBA{1, 1, 1, 1});  // colour writes skip grey images
  EXPECT_EQ(readPixelGrey8(0, 0, grey.get(), 0), 51);
  writeImageValue(0, 0, grey.get(), 0, 0.5f);
  // 0.5 * 255 = 127.5, which is truncated to 127.
  EXPECT_EQ(readPixelGrey8(0, 0, grey.get(), 0), 127);

  TestImage grey16(4, 4, kFormatGrey16);
  writeImageValue(1, 0, grey16.get(), 0, 0.25f);
  // Grey16 scales by 32768, so 0.25 is stored as 8192.
  EXPECT_EQ(readPixelShort(1, 0, grey16.get(), 0), 8192);
  EXPECT_EQ(readImageValue(1, 0, grey16.get(), 0), 0.25f);

  TestImage floats(4, 4, kFormatRgbaFloat);
  writeImagePixel(3, 3, floats.get(), 0, ColorRGBA{1.5f, -0.25f, 2, 0.5f});
  readImagePixel(3, 3, floats.get(), 0, &c);
  // Float pixels keep values outside 0 to 1 unchanged.
  EXPECT_EQ(c.red, 1.5f);
  EXPECT_EQ(c.green, -0.25f);
  int32_t bits[4];
  readPixelChannels(3, 3, floats.get(), 0, bits);
  // For float pixels, readPixelChannels returns the raw bit patterns, not converted integers.
  EXPECT_EQ(bits[0], static_cast<int32_t>(floatBits(1.5f)));

  TestImage rgba16(4, 4, kFormatRgba16);
  writeImagePixel(0, 0, rgba16.get(), 0, ColorRGBA{1, 0.5f, 0.25f, 1});
  int32_t v[4];
  readPixelRgba16(0, 0, rgba16.get(), 0, v);
  // In Rgba16, 1.0 maps to 32768 and halves map to the halved count.
  EXPECT_EQ(v[0], 32768);
  EXPECT_EQ(v[1], 16384);
  EXPECT_EQ(v[2], 8192);

  TestImage greyFloat(4, 4, kFormatGreyFloat);
  writeImageValue(0, 0, greyFloat.get(), 0, 3.5f);
  readImagePixel(0, 0, greyFloat.get(), 0, &c);
  EXPECT_EQ(c.red, 3.5f);
  EXPECT_EQ(c.alpha, 1.0f);
  // Grey float stores 3.5 unclamped, and the raw read gives its bit pattern.
  EXPECT_EQ(readPixelGreyRaw(0, 0, greyFloat.get(), 0), static_cast<int32_t>(floatBits(3.5f)));

  TestImage triple(4, 4, kFormatTriple16);
  writePixelTriple16(1, 2, triple.get(), 0, -5, 7, -32767);
  int32_t t[4] = {0, 0, 0, 99};
  readPixelChannels(1, 2, triple.get(), 0, t);
  // Triple16 channels keep their sign.
  EXPECT_EQ(t[0], -5);
  EXPECT_EQ(t[2], -32767);
  EXPECT_EQ(t[3], 99);  // the fourth output is left as it was
}

// floatExponent is the binary exponent, e.g. 100 = 1.5625 * 2^6 gives 6. fastLog2 is an
// approximation: 1.5 gives about 0.6, against log2(1.5) of about 0.585.
TEST(PyramidMaths, FloatExponentAndFastLog2) {
  struct Row {
    float x;
    int32_t exponent;
    float log2;
  } rows[] = {{0.5f, -1, 0.0f}, {1.0f, 0, 0.0f}, {1.5f, 0, 0.6f},      {2.0f, 1, 1.0f},
              {3.0f, 1, 1.6f},  {100.0f, 6, 6.6609375f}, {1024.0f, 10, 10.0f}};
  for (const Row& row : rows) {
    EXPECT_EQ(floatExponent(row.x), row.exponent) << row.x;
    EXPECT_NEAR(fastLog2(row.x), row.log2, 2e-5f) << row.x;
  }
  // Inputs below 1 give 0, as 0.5 in the table also does.
  EXPECT_EQ(fastLog2(0.25f), 0.0f);
}

TEST(PyramidTiles, CopyImageTilesNeedsTheSameFormatAndGeometry) {
  TestImage source(600, 30, kFormatRgba8);
  const double c[4] = {1, 2, 3, 4};
  fillAllLevels(source.get(), c);
  source->pyramidState = 2;

  TestImage sameBytes(600, 30, kFormatGreyFloat);  // four bytes per pixel too
  const double zero[4] = {0, 0, 0, 0};
  fillAllLevels(sameBytes.get(), zero);
  // The pixel sizes match but the formats differ, so the copy is refused: the target keeps its
  // zeros and its pyramidState.
  copyImageTiles(source.get(), sameBytes.get());
  EXPECT_EQ(readPixelGreyFloat(5, 5, sameBytes.get(), 0), 0.0f);
  EXPECT_EQ(sameBytes->pyramidState, 0);

  TestImage otherSize(601, 30, kFormatRgba8);
  // A different width is refused in the same way.
  copyImageTiles(source.get(), otherSize.get());
  EXPECT_EQ(otherSize->pyramidState, 0);

  TestImage copy(600, 30, kFormatRgba8);
  copyImageTiles(source.get(), copy.get());
  // A matching copy takes over the source's pyramidState along with the bytes of every level.
  EXPECT_EQ(copy->pyramidState, 2);
  for (int32_t l = 0; l <= copy->topLevel; ++l) EXPECT_TRUE(sameLevelBytes(source.get(), copy.get(), l)) << l;
}

// Creating an image again at its size and format keeps its memory and starts it afresh; another
// size gets new memory of its own.
TEST(PyramidCreation, TheSameSizeAgainKeepsItsMemory) {
  TestImage image(700, 600, kFormatRgba16);
  ASSERT_TRUE(image.created);
  const double grey[4] = {100, 200, 300, 32768};
  fillAllLevels(image.get(), grey);
  image->pyramidState = kPyramidRebuilt;
  void* first = image->tiles[0].data;
  void* last = image->tiles[image->numTiles - 1].data;
  // Creating the image again at the same size and format keeps both the first and the last tile
  // buffers, and resets the state to created.
  ASSERT_TRUE(createImage(image.get(), 700, 600, kFormatRgba16, kEdgeClamp));
  EXPECT_EQ(image->tiles[0].data, first);
  EXPECT_EQ(image->tiles[image->numTiles - 1].data, last);
  EXPECT_EQ(image->pyramidState, kPyramidCreated);
  ASSERT_TRUE(createImage(image.get(), 300, 900, kFormatRgba16, kEdgeClamp));
  EXPECT_EQ(image->levelWidth[0], 300);
  fillAllLevels(image.get(), grey);
  double c[4];
  // After resizing to 300 x 900, the fill reaches the new top level, where channel 2 holds 300.
  getRaw(image.get(), image->topLevel, 0, 0, c);
  EXPECT_EQ(c[2], 300);
}

}  // namespace
