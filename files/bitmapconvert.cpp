// Conversions between RGBA8 images and the bytes of 24-bit Windows bitmaps.
#include "files/bitmapconvert.h"

#include <algorithm>
#include <cstring>

#include "imaging/imagecopy.h"
#include "imaging/pixelaccess.h"
#include "imaging/reduction.h"

namespace {

// The bias passed to resampleImage by resampleImageRect.
constexpr float kResampleBias = 0.1f;

bool hasRgba8Pixels(const PyramidImage* image) {
  return hasImageTiles(image) && image->format == kFormatRgba8;
}

}  // namespace

// Example: width 5 makes 15 bytes, 15 % 4 = 3, so the fill is 1 and the row is 16 bytes; width 4
// makes 12 bytes, and the outer % 4 turns the 4 into 0.
int32_t dibRowFill(int32_t width) { return (4 - (3 * width) % 4) % 4; }

bool describeImageDib(const PyramidImage* image, int32_t level, DibLayout* layout) {
  if (!layout || !hasRgba8Pixels(image) || !writableLevel(image, level)) return false;
  const int32_t width = image->levelWidth[level];
  const int32_t height = image->levelHeight[level];
  std::memset(layout, 0, sizeof *layout);
  DibHeaderFields& h = layout->header;
  h.size = 40;
  h.width = width;
  h.height = -height;
  h.planes = 1;
  h.bitCount = 24;
  h.compression = 0;
  h.sizeImage = 0;
  h.xPelsPerMeter = 10;
  h.yPelsPerMeter = 10;
  layout->rowFill = dibRowFill(width);
  // Example: width 5 and height 2 give (15 + 1) x 2 = 32 bytes.
  layout->bufferBytes =
      (3 * static_cast<size_t>(width) + static_cast<size_t>(layout->rowFill)) *
      static_cast<size_t>(height);
  return true;
}

void imageToDibBits(const PyramidImage* image, int32_t level, uint8_t* buffer, int32_t rowFill) {
  if (!buffer || !hasRgba8Pixels(image) || !writableLevel(image, level)) return;
  const int32_t width = image->levelWidth[level];
  const int32_t height = image->levelHeight[level];
  uint8_t* out = buffer;
  for (int32_t y = 0; y < height; ++y) {
    // One tile row at a time: pixels within a tile row lie next to each other.
    for (int32_t x0 = 0; x0 < width; x0 += kImageTileSize) {
      // The last run of a row can be shorter than a tile: width 300 with 256-pixel tiles gives
      // runs of 256 and 44.
      const int32_t run = std::min(kImageTileSize, width - x0);
      const uint32_t* in = pixelAddress<const uint32_t>(image, x0, y, level);
      for (int32_t i = 0; i < run; ++i) {
        const uint32_t word = in[i];
        // The low byte of each 32-bit word is dropped, and the next three bytes go out in order as
        // B, G and R.
        out[0] = static_cast<uint8_t>(word >> 8);
        out[1] = static_cast<uint8_t>(word >> 16);
        out[2] = static_cast<uint8_t>(word >> 24);
        out += 3;
      }
    }
    // Each row ends with its fill bytes, so the buffer matches describeImageDib's bufferBytes when
    // given the same rowFill.
    for (int32_t i = 0; i < rowFill; ++i) *out++ = 0;
  }
}

void copyBgrxToImage(const uint8_t* bytes, PyramidImage* image) {
  if (!bytes || !hasRgba8Pixels(image)) return;
  const int32_t width = image->levelWidth[0];
  const int32_t height = image->levelHeight[0];
  const uint8_t* in = bytes;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x, in += 4)
      writePixelRgba8Direct(x, y, image, 0, in[2], in[1], in[0], 255);
  }
  // The smaller levels are rebuilt from the new level 0, because only that level was written.
  rebuildPyramid(image);
}

void resampleImageRect(PyramidImage* source, VRect sourceRect, PyramidImage* destination,
                       VRect destinationRect) {
  resampleImage(source, destination, sourceRect, destinationRect, kResampleBias);
}
