// Format dispatch of the raw pixel access and the unit-range accessors.
#include "imaging/pixelaccess.h"

#include "imaging/pixelmath.h"

void readPixelChannels(int32_t x, int32_t y, const PyramidImage* image, int32_t level,
                       int32_t out[4]) {
  switch (image->format) {
    case kFormatRgba8: readPixelRgba8(x, y, image, level, out); return;
    case kFormatRgba16: readPixelRgba16(x, y, image, level, out); return;
    // Float channels travel as their bit patterns in the integer array. writePixelChannels turns
    // them back with bitsFloat, so a read followed by a write keeps them exactly.
    case kFormatRgbaFloat: readPixelRgbaFloatBits(x, y, image, level, out); return;
    case kFormatTriple16: readPixelTriple16(x, y, image, level, out); return;
    default: out[0] = out[1] = out[2] = out[3] = 0; return;
  }
}

void writePixelChannels(int32_t x, int32_t y, PyramidImage* image, int32_t level,
                        const int32_t values[4]) {
  // Triple16 has no case here, so writing through this function leaves such images untouched.
  switch (image->format) {
    case kFormatGrey8: writePixelGrey8(x, y, image, level, values[0]); return;
    case kFormatRgba8:
      writePixelRgba8(x, y, image, level, values[0], values[1], values[2], values[3]);
      return;
    case kFormatRgba16:
      writePixelRgba16(x, y, image, level, values[0], values[1], values[2], values[3]);
      return;
    // Grey float takes values[0] as a float bit pattern, matching what readPixelGreyRaw returns
    // for that format.
    case kFormatGreyFloat: writePixelGreyFloat(x, y, image, level, values[0]); return;
    case kFormatRgbaFloat:
      writePixelRgbaFloat(x, y, image, level, bitsFloat(static_cast<uint32_t>(values[0])),
                          bitsFloat(static_cast<uint32_t>(values[1])),
                          bitsFloat(static_cast<uint32_t>(values[2])),
                          bitsFloat(static_cast<uint32_t>(values[3])));
      return;
    case kFormatGrey16:
    // Both formats share one 16-bit element per pixel, and only the low 16 bits of the value are
    // stored.
    case kFormatChannel16: writePixelGrey16(x, y, image, level, values[0]); return;
    default: return;
  }
}

void writePixelGreyRaw(int32_t x, int32_t y, PyramidImage* image, int32_t level, int32_t value) {
  switch (image->format) {
    case kFormatGrey8: writePixelGrey8(x, y, image, level, value); return;
    case kFormatGreyFloat: writePixelGreyFloat(x, y, image, level, value); return;
    // Every format besides grey 8 and grey float is written as 16 bits, the same split that
    // readPixelGreyRaw reads with.
    default: writePixelGrey16(x, y, image, level, value); return;
  }
}

void readImagePixel(int32_t x, int32_t y, const PyramidImage* image, int32_t level,
                    ColorRGBA* out) {
  switch (image->format) {
    case kFormatRgba8:
    case kFormatRgba16: {
      int32_t c[4];
      readPixelChannels(x, y, image, level, c);
      // Integer channels are scaled by invMaxValue: with 1/255, a stored 128 reads as about 0.502.
      const float k = image->invMaxValue;
      *out = ColorRGBA{static_cast<float>(c[0]) * k, static_cast<float>(c[1]) * k,
                       static_cast<float>(c[2]) * k, static_cast<float>(c[3]) * k};
      return;
    }
    case kFormatRgbaFloat: {
      float c[4];
      readPixelRgbaFloat(x, y, image, level, c);
      *out = ColorRGBA{c[0], c[1], c[2], c[3]};
      return;
    }
    case kFormatGreyFloat: {
      const float v = readPixelGreyFloat(x, y, image, level);
      *out = ColorRGBA{v, v, v, 1.0f};
      return;
    }
    case kFormatGrey8:
    case kFormatGrey16:
    case kFormatChannel16: {
      // Grey integer formats also scale by invMaxValue here, whereas readImageValue divides by the
      // fixed 255 and 32768.
      const float v = static_cast<float>(readPixelGreyRaw(x, y, image, level)) * image->invMaxValue;
      *out = ColorRGBA{v, v, v, 1.0f};
      return;
    }
    // Unknown formats read as transparent black.
    default: *out = ColorRGBA{0.0f, 0.0f, 0.0f, 0.0f}; return;
  }
}

float readImageValue(int32_t x, int32_t y, const PyramidImage* image, int32_t level) {
  switch (image->format) {
    // Colour formats fall to the default and read 0. A grey 16 value of 16384 reads as 0.5.
    case kFormatGrey8: return static_cast<float>(readPixelGrey8(x, y, image, level)) / 255.0f;
    case kFormatGreyFloat: return readPixelGreyFloat(x, y, image, level);
    case kFormatGrey16:
    case kFormatChannel16:
      return static_cast<float>(readPixelGrey16(x, y, image, level)) / 32768.0f;
    default: return 0.0f;
  }
}

void writeImagePixel(int32_t x, int32_t y, PyramidImage* image, int32_t level,
                     const ColorRGBA& colour) {
  switch (image->format) {
    case kFormatRgba8:
    case kFormatRgba16: {
      // Each channel is scaled by maxValue and passed to truncateToInt. The writers keep only the
      // low bits, so values outside 0..1 wrap rather than saturate.
      const float m = image->maxValue;
      const int32_t c[4] = {truncateToInt(colour.red * m), truncateToInt(colour.green * m),
                            truncateToInt(colour.blue * m), truncateToInt(colour.alpha * m)};
      writePixelChannels(x, y, image, level, c);
      return;
    }
    case kFormatRgbaFloat:
      writePixelRgbaFloat(x, y, image, level, colour.red, colour.green, colour.blue, colour.alpha);
      return;
    // Grey formats are ignored here; writeImageValue handles them.
    default: return;
  }
}

void writeImageValue(int32_t x, int32_t y, PyramidImage* image, int32_t level, float value) {
  switch (image->format) {
    // These are the inverse of readImageValue's scales: 0.5 writes 16384 to a 16-bit grey level.
    case kFormatGrey8: writePixelGrey8(x, y, image, level, truncateToInt(value * 255.0f)); return;
    // Grey float stores the value itself, not a bit pattern converted from an integer.
    case kFormatGreyFloat: writePixelFloat(x, y, image, level, value); return;
    case kFormatGrey16:
    case kFormatChannel16:
      writePixelGrey16(x, y, image, level, truncateToInt(value * 32768.0f));
      return;
    default: return;
  }
}
