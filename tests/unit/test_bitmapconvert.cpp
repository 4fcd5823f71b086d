// RGBA8 images as 24-bit bitmap bytes and back, and (on Windows) drawn into a device context.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "files/bitmapconvert.h"
#include "imaging/pixelaccess.h"
#include "imaging/reduction.h"
#include "test_pyramid_util.h"

#if defined(_WIN32)
#include <windows.h>

#include "dialog/bitmapdraw.h"
#endif

namespace {

// Filler put in buffers before a conversion; a byte still holding it was not written.
constexpr uint8_t kUntouched = 0xAB;

// A recognisable colour per pixel, with an alpha that the bitmap must drop.
void paintPattern(PyramidImage* image) {
  // Example: pixel (2,3) gets r 17, g 39, b 17 and a 6.
  for (int32_t y = 0; y < image->levelHeight[0]; ++y)
    for (int32_t x = 0; x < image->levelWidth[0]; ++x)
      writePixelRgba8(x, y, image, 0, (x * 7 + y) & 255, (x * 3 + y * 11) & 255, (x + y * 5) & 255,
                      (x * y) & 255);
}

// Rows are padded so 3 * width reaches a multiple of 4: width 5 has 15 bytes plus 1 fill byte
// (stride 16), and width 3 has 9 bytes plus 3 (stride 12).
TEST(BitmapConvert, RowsOfWidthsOneToFiveEndOnAMultipleOfFour) {
  struct Row {
    int32_t width, fill;
  } rows[] = {{1, 1}, {2, 2}, {3, 3}, {4, 0}, {5, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.width);
    TestImage image(row.width, 3, kFormatRgba8);
    ASSERT_TRUE(image.created);
    paintPattern(image.get());
    DibLayout layout;
    ASSERT_TRUE(describeImageDib(image.get(), 0, &layout));
    EXPECT_EQ(dibRowFill(row.width), row.fill);
    EXPECT_EQ(layout.rowFill, row.fill);
    const size_t stride = 3 * static_cast<size_t>(row.width) + row.fill;
    EXPECT_EQ(stride % 4, 0u);
    EXPECT_EQ(layout.bufferBytes, stride * 3);

    // One guard byte past the end shows the conversion writes exactly the buffer.
    std::vector<uint8_t> bits(layout.bufferBytes + 1, kUntouched);
    imageToDibBits(image.get(), 0, bits.data(), layout.rowFill);
    for (int32_t y = 0; y < 3; ++y) {
      // Row y starts at y * stride, top row first, as the negative header height describes.
      const uint8_t* line = bits.data() + y * stride;
      for (int32_t x = 0; x < row.width; ++x) {
        int32_t c[4];
        readPixelRgba8(x, y, image.get(), 0, c);
        // Bytes are stored blue, green, red; the pixel's alpha has no byte.
        EXPECT_EQ(line[3 * x], c[2]) << x << "," << y;
        EXPECT_EQ(line[3 * x + 1], c[1]) << x << "," << y;
        EXPECT_EQ(line[3 * x + 2], c[0]) << x << "," << y;
      }
      // Fill bytes are written as zero, not left as they were.
      for (int32_t i = 0; i < row.fill; ++i) EXPECT_EQ(line[3 * row.width + i], 0) << y;
    }
    EXPECT_EQ(bits.back(), kUntouched);
  }
}

TEST(BitmapConvert, PixelIsStoredBlueGreenRedWithoutAlpha) {
  TestImage image(1, 1, kFormatRgba8);
  writePixelRgba8(0, 0, image.get(), 0, 10, 20, 30, 0);
  // A one-pixel row takes 3 bytes plus 1 fill byte; the fifth byte is a guard.
  uint8_t bits[5] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
  imageToDibBits(image.get(), 0, bits, dibRowFill(1));
  const uint8_t expected[5] = {30, 20, 10, 0, kUntouched};
  EXPECT_EQ(std::memcmp(bits, expected, 5), 0);
}

TEST(BitmapConvert, HeaderDescribesATopDownTwentyFourBitBitmapOfTheLevel) {
  TestImage image(37, 21, kFormatRgba8);
  DibLayout layout;
  // Describes level 1, so width and height come from that level, not level 0.
  ASSERT_TRUE(describeImageDib(image.get(), 1, &layout));
  const DibHeaderFields& h = layout.header;
  EXPECT_EQ(h.size, 40u);
  EXPECT_EQ(h.width, image->levelWidth[1]);
  // A negative height marks the bitmap as top-down, matching the row order of the conversion.
  EXPECT_EQ(h.height, -image->levelHeight[1]);
  EXPECT_EQ(h.planes, 1);
  EXPECT_EQ(h.bitCount, 24);
  // Compression 0 is BI_RGB, for which sizeImage may be 0.
  EXPECT_EQ(h.compression, 0u);
  EXPECT_EQ(h.sizeImage, 0u);
  EXPECT_EQ(h.xPelsPerMeter, 10);
  EXPECT_EQ(h.yPelsPerMeter, 10);
  EXPECT_EQ(h.clrUsed, 0u);
  EXPECT_EQ(h.clrImportant, 0u);
}

TEST(BitmapConvert, OtherFormatsAndImagesWithoutPixelsAreLeftAlone) {
  TestImage grey(4, 4, kFormatGrey8), rgba16(4, 4, kFormatRgba16), empty(4, 4, kFormatRgba8);
  // Releases the pixels while keeping the image's description.
  freePyramidImage(empty.get());
  const double seven[4] = {7, 0, 0, 0};
  fillLevel(grey.get(), 0, seven);
  struct Row {
    const char* name;
    PyramidImage* image;
  } rows[] = {{"grey8", grey.get()}, {"rgba16", rgba16.get()}, {"no pixels", empty.get()},
              {"null", nullptr}};
  for (const Row& row : rows) {
    DibLayout layout;
    EXPECT_FALSE(describeImageDib(row.image, 0, &layout)) << row.name;
    std::vector<uint8_t> bits(64, kUntouched);
    imageToDibBits(row.image, 0, bits.data(), 0);
    EXPECT_EQ(bits, std::vector<uint8_t>(64, kUntouched)) << row.name;
    // Must leave every image unchanged, and must accept null.
    copyBgrxToImage(bits.data(), row.image);
  }
  // The grey image still holds 7, so copyBgrxToImage did not write the untouched bytes into it.
  EXPECT_EQ(readPixelGrey8(0, 0, grey.get(), 0), 7);
}

TEST(BitmapConvert, BgrxBytesRoundTripThroughAnImage) {
  ImageOpHost host;
  // Wider than a tile, so rows cross from one tile into the next.
  const int32_t width = 515, height = 4;
  TestImage source(width, height, kFormatRgba8);
  paintPattern(source.get());
  DibLayout layout;
  ASSERT_TRUE(describeImageDib(source.get(), 0, &layout));
  std::vector<uint8_t> bits(layout.bufferBytes);
  imageToDibBits(source.get(), 0, bits.data(), layout.rowFill);
  // Four bytes per pixel without row fill; the fourth byte must be ignored.
  const size_t stride = 3 * width + layout.rowFill;
  std::vector<uint8_t> bgrx;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = &bits[y * stride + 3 * x];
      // The fourth byte varies with x, so a stored alpha of 255 everywhere shows it was ignored.
      bgrx.insert(bgrx.end(), {p[0], p[1], p[2], static_cast<uint8_t>(x * 13)});
    }

  TestImage back(width, height, kFormatRgba8);
  copyBgrxToImage(bgrx.data(), back.get());
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      int32_t a[4], b[4];
      readPixelRgba8(x, y, source.get(), 0, a);
      readPixelRgba8(x, y, back.get(), 0, b);
      ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && b[3] == 255) << x << "," << y;
    }
  // Writing level 0 must also rebuild the reduced levels.
  EXPECT_EQ(back->pyramidState, kPyramidRebuilt);
  // The rebuilt level 1 averages level 0: a flat image stays flat.
  TestImage flat(8, 8, kFormatRgba8);
  // All four bytes are 90, so every colour channel of level 0 is 90.
  std::vector<uint8_t> grey(8 * 8 * 4, 90);
  copyBgrxToImage(grey.data(), flat.get());
  int32_t c[4];
  // Level 1 pixel (1,1) averages a block of 90s, which stays 90 with alpha 255.
  readPixelRgba8(1, 1, flat.get(), 1, c);
  EXPECT_EQ(c[0], 90);
  EXPECT_EQ(c[3], 255);
}

TEST(BitmapConvert, ResamplingIntoTheImagesOwnSizeMatchesLevelZero) {
  ImageOpHost host;
  TestImage source(23, 9, kFormatRgba8), copy(23, 9, kFormatRgba8);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 23; ++x) writePixelRgba8(x, y, source.get(), 0, x * 10, y * 20, 99, 255);
  // Resamples the whole of level 0 into a target of the same size.
  resampleImageRect(source.get(), levelRect(source.get(), 0), copy.get(), levelRect(copy.get(), 0));
  // The sampler's float positions may land a hair off a pixel's centre near the borders.
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 23; ++x) {
      int32_t a[4], b[4];
      readPixelRgba8(x, y, source.get(), 0, a);
      readPixelRgba8(x, y, copy.get(), 0, b);
      for (int k = 0; k < 4; ++k) ASSERT_NEAR(b[k], a[k], 1) << x << "," << y << " channel " << k;
    }
  // The resampled target's pyramid is rebuilt too.
  EXPECT_EQ(copy->pyramidState, kPyramidRebuilt);
}

#if defined(_WIN32)

// A 32-bit top-down DIB section selected into a memory device context, filled with a marker.
struct MemoryCanvas {
  static constexpr uint32_t kMarker = 0x00123456;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  uint32_t* pixels = nullptr;
  int width, height;
  MemoryCanvas(int w, int h) : width(w), height(h) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // The negative height makes row 0 the top, so pixels[y * width + x] is pixel (x, y).
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels = static_cast<uint32_t*>(bits);
    // The previous object is kept so the destructor can deselect the bitmap before deleting it.
    if (dc && bitmap) previous = SelectObject(dc, bitmap);
    for (int i = 0; pixels && i < w * h; ++i) pixels[i] = kMarker;
  }
  ~MemoryCanvas() {
    if (previous) SelectObject(dc, previous);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
  bool ready() const { return dc && bitmap && pixels; }
  // 0x00RRGGBB as the 32-bit DIB stores it.
  uint32_t at(int x, int y) {
    // Flushes batched GDI drawing so the DIB memory holds it before it is read.
    GdiFlush();
    // Masks off the top byte, which drawing may leave undefined.
    return pixels[y * width + x] & 0xFFFFFF;
  }
};

uint32_t rgbOf(const PyramidImage* image, int32_t x, int32_t y) {
  int32_t c[4];
  readPixelRgba8(x, y, image, 0, c);
  // Example: r 17, g 39, b 17 packs to 0x112711, the same layout as MemoryCanvas::at.
  return (static_cast<uint32_t>(c[0]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | c[2];
}

// Resampled, not copied: a channel may be one off (positions a hair off a pixel's centre, the
// rounding of the reduced levels).
::testing::AssertionResult nearRgb(uint32_t got, uint32_t expected) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((got >> shift) & 255), b = static_cast<int>((expected >> shift) & 255);
    // Each byte may differ by at most 1: 0xC82801 passes against 0xC82800, but 0xC82802 fails.
    if (a - b > 1 || b - a > 1)
      return ::testing::AssertionFailure() << std::hex << got << " is not near " << expected;
  }
  return ::testing::AssertionSuccess();
}

TEST(BitmapDrawWin32, ImageDrawnAtItsOwnSizeFillsItsRectangleOnly) {
  ImageOpHost host;
  TestImage image(5, 4, kFormatRgba8);  // 5 wide: rows carry a fill byte
  paintPattern(image.get());
  MemoryCanvas canvas(12, 10);
  ASSERT_TRUE(canvas.ready());
  // Top 3, left 2, bottom 7, right 7 makes a 5 by 4 rectangle, the image's own size.
  const VRect rect{3, 2, 3 + 4, 2 + 5};  // top, left, bottom, right
  drawImageResampledToDc(canvas.dc, image.get(), rect);
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
      const uint32_t got = canvas.at(x, y);
      if (!inside) {
        ASSERT_EQ(got, MemoryCanvas::kMarker) << x << "," << y;
        continue;
      }
      // Subtracts the rectangle's corner to turn canvas positions into image pixels.
      ASSERT_TRUE(nearRgb(got, rgbOf(image.get(), x - rect.left, y - rect.top))) << x << "," << y;
    }
}

TEST(BitmapDrawWin32, ImageIsScaledToTheRectangle) {
  ImageOpHost host;
  TestImage image(64, 64, kFormatRgba8);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x)
      writePixelRgba8(x, y, image.get(), 0, x < 32 ? 200 : 0, 40, x < 32 ? 0 : 250, 255);
  rebuildPyramid(image.get());  // a quarter-size drawing reads level 2
  MemoryCanvas canvas(20, 20);
  ASSERT_TRUE(canvas.ready());
  drawImageResampledToDc(canvas.dc, image.get(), VRect{0, 0, 16, 16});
  // Canvas x 1 and 14 map to about source x 4 and 56, far from the edge between the halves.
  EXPECT_TRUE(nearRgb(canvas.at(1, 5), 0xC82800u));   // left half red
  EXPECT_TRUE(nearRgb(canvas.at(14, 5), 0x0028FAu));  // right half blue
  // The drawing covers 0..15 only, so column 16 and row 16 keep the marker.
  EXPECT_EQ(canvas.at(16, 5), MemoryCanvas::kMarker);
  EXPECT_EQ(canvas.at(5, 16), MemoryCanvas::kMarker);
}

TEST(BitmapDrawWin32, BitmapFromImageHoldsItsPixelsAndRefusesOtherFormats) {
  TestImage image(5, 3, kFormatRgba8);
  paintPattern(image.get());
  HBITMAP bitmap = static_cast<HBITMAP>(createBitmapFromImage(image.get()));
  ASSERT_NE(bitmap, nullptr);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 5;
  info.bmiHeader.biHeight = -3;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // 32-bit rows need no padding, so 5 * 3 words hold the whole bitmap.
  uint32_t read[15] = {};
  HDC screen = GetDC(nullptr);
  // The return value is the number of rows copied.
  EXPECT_EQ(GetDIBits(screen, bitmap, 0, 3, read, &info, DIB_RGB_COLORS), 3);
  ReleaseDC(nullptr, screen);
  // The bitmap is freed before the checks, so a failed check does not leak it.
  DeleteObject(bitmap);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(read[y * 5 + x] & 0xFFFFFF, rgbOf(image.get(), x, y)) << x << "," << y;

  TestImage grey(5, 3, kFormatGrey8);
  // Only RGBA8 images are converted; grey images and null give no bitmap.
  EXPECT_EQ(createBitmapFromImage(grey.get()), nullptr);
  EXPECT_EQ(createBitmapFromImage(nullptr), nullptr);
}

#endif

}  // namespace
