// The flat images of the Sombrant unit tests.
#include "sombrant_fixture.h"

#include "imaging/pixelaccess.h"

namespace sombrant_test {

// Fills one image record at every pyramid level with a single raw value, for tests that need a
// flat input. The format decides which writer is used: 8-bit and 16-bit formats take the integer
// copies of raw, and any other format takes the float copies.
FlatImage::FlatImage(int32_t width, int32_t height, int32_t format, const double raw[4]) {
  // The record is zeroed before initPyramidImage and createImage, so any field they leave unset
  // starts at zero.
  std::memset(&record, 0, sizeof record);
  initPyramidImage(&record, nullptr);
  createImage(&record, width, height, format, kEdgeClamp);
  // static_cast truncates toward zero, so a raw value of 127.9 is written as 127 in the integer
  // formats.
  const int32_t v[4] = {static_cast<int32_t>(raw[0]), static_cast<int32_t>(raw[1]),
                        static_cast<int32_t>(raw[2]), static_cast<int32_t>(raw[3])};
  const float f[4] = {static_cast<float>(raw[0]), static_cast<float>(raw[1]),
                      static_cast<float>(raw[2]), static_cast<float>(raw[3])};
  // Levels run from 0 up to and including topLevel, and each level uses its own width and height.
  for (int32_t l = 0; l <= record.topLevel; ++l)
    for (int32_t y = 0; y < record.levelHeight[l]; ++y)
      for (int32_t x = 0; x < record.levelWidth[l]; ++x) {
        if (format == kFormatRgba8) writePixelRgba8(x, y, &record, l, v[0], v[1], v[2], v[3]);
        else if (format == kFormatRgba16) writePixelRgba16(x, y, &record, l, v[0], v[1], v[2], v[3]);
        else writePixelRgbaFloat(x, y, &record, l, f[0], f[1], f[2], f[3]);
      }
}

// Releases what createImage allocated when the fixture leaves scope.
FlatImage::~FlatImage() { freePyramidImage(&record); }

}  // namespace sombrant_test
