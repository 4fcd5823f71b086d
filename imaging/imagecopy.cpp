// Copies between images with format conversion, and resampling into a rectangle.
#include "imaging/imagecopy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/imagecoords.h"
#include "imaging/pixelaccess.h"
#include "imaging/pixelmath.h"
#include "imaging/reduction.h"
#include "imaging/samplers.h"

namespace {

// copyImageLevel routes on these three tests: a destination in neither the colour nor the grey
// group is not written at all.
bool isColourFormat(int32_t f) {
  return f == kFormatRgba8 || f == kFormatRgba16 || f == kFormatRgbaFloat;
}
bool isGreyFormat(int32_t f) {
  return f == kFormatGrey8 || f == kFormatGrey16 || f == kFormatChannel16 || f == kFormatGreyFloat;
}
bool isFloatFormat(int32_t f) { return f == kFormatGreyFloat || f == kFormatRgbaFloat; }

// Copies pixels x0 .. x0 + count - 1 of row y between a level and a packed buffer, one copy
// per tile; the span must lie inside the level.
void moveRow(const PyramidImage* image, int32_t level, int32_t y, int32_t x0, int32_t count,
             uint8_t* packed, bool write) {
  // Pixels of a row are contiguous only within one tile, so the span is cut where each tile ends.
  const size_t bpp = static_cast<size_t>(image->bytesPerPixel);
  for (int32_t x = x0; x < x0 + count;) {
    // x & kImageTileMask is x's offset inside its tile, so run reaches to that tile's last pixel
    // and is then cut to the pixels still left in the span.
    int32_t run = kImageTileSize - (x & kImageTileMask);
    if (run > x0 + count - x) run = x0 + count - x;
    uint8_t* p = pixelAddress<uint8_t>(image, x, y, level, static_cast<int>(bpp));
    if (write) std::memcpy(p, packed, run * bpp);
    else std::memcpy(packed, p, run * bpp);
    // The packed buffer has no tile gaps, so it advances by exactly the bytes just moved.
    packed += run * bpp;
    x += run;
  }
}

// Unit colours of a packed row of a colour format, as readImagePixel gives them.
void unitColours(const PyramidImage* image, const uint8_t* raw, int32_t count, ColorRGBA* out) {
  // Stored integers times invMaxValue give unit values; the float layout is copied through
  // unchanged, so it is neither scaled nor clamped.
  const float k = image->invMaxValue;
  for (int32_t i = 0; i < count; ++i) {
    switch (image->format) {
      case kFormatRgba8: {
        uint32_t w;
        // memcpy reads the byte buffer without relying on its alignment for wider loads.
        std::memcpy(&w, raw + 4 * static_cast<size_t>(i), 4);
        int32_t c[4];
        // unpackRgba8 undoes the packRgba8 that packColours uses, so channels come back in red,
        // green, blue, alpha order.
        unpackRgba8(w, c);
        out[i] = ColorRGBA{c[0] * k, c[1] * k, c[2] * k, c[3] * k};
        break;
      }
      case kFormatRgba16: {
        uint16_t c[4];
        std::memcpy(c, raw + 8 * static_cast<size_t>(i), 8);
        out[i] = ColorRGBA{c[0] * k, c[1] * k, c[2] * k, c[3] * k};
        break;
      }
      default: std::memcpy(&out[i], raw + 16 * static_cast<size_t>(i), 16); break;
    }
  }
}

// Unit values of a packed row of a grey format, as readImageValue gives them.
void unitValues(const PyramidImage* image, const uint8_t* raw, int32_t count, float* out) {
  for (int32_t i = 0; i < count; ++i) {
    switch (image->format) {
      // One-byte grey maps 255 to 1.0, while both 16-bit grey formats map 32768 to 1.0.
      case kFormatGrey8: out[i] = static_cast<float>(raw[i]) / 255.0f; break;
      case kFormatGrey16:
      case kFormatChannel16: {
        uint16_t v;
        std::memcpy(&v, raw + 2 * static_cast<size_t>(i), 2);
        out[i] = static_cast<float>(v) / 32768.0f;
        break;
      }
      case kFormatGreyFloat: std::memcpy(&out[i], raw + 4 * static_cast<size_t>(i), 4); break;
      // A format outside the grey group reads as 0 for every pixel.
      default: out[i] = 0.0f; break;
    }
  }
}

// Packs unit colours into a colour format as writeImagePixel stores them.
void packColours(const PyramidImage* image, const ColorRGBA* in, int32_t count, uint8_t* raw) {
  // Products are truncated, not rounded, before they are stored.
  const float m = image->maxValue;
  for (int32_t i = 0; i < count; ++i) {
    const ColorRGBA& c = in[i];
    switch (image->format) {
      case kFormatRgba8: {
        const uint32_t w = packRgba8(truncateToInt(c.red * m), truncateToInt(c.green * m),
                                     truncateToInt(c.blue * m), truncateToInt(c.alpha * m));
        std::memcpy(raw + 4 * static_cast<size_t>(i), &w, 4);
        break;
      }
      case kFormatRgba16: {
        const uint16_t v[4] = {static_cast<uint16_t>(truncateToInt(c.red * m)),
                               static_cast<uint16_t>(truncateToInt(c.green * m)),
                               static_cast<uint16_t>(truncateToInt(c.blue * m)),
                               static_cast<uint16_t>(truncateToInt(c.alpha * m))};
        std::memcpy(raw + 8 * static_cast<size_t>(i), v, 8);
        break;
      }
      // Float colours are stored as given; any clamping has to happen before this call.
      default: std::memcpy(raw + 16 * static_cast<size_t>(i), &c, 16); break;
    }
  }
}

// Packs unit values into a grey format as writeImageValue stores them.
void packValues(const PyramidImage* image, const float* in, int32_t count, uint8_t* raw) {
  for (int32_t i = 0; i < count; ++i) {
    switch (image->format) {
      // 255 * 0.5 = 127.5 truncates to 127, and 1.0 stores 255; for the 16-bit formats 1.0 stores
      // 32768.
      case kFormatGrey8: raw[i] = static_cast<uint8_t>(truncateToInt(in[i] * 255.0f)); break;
      case kFormatGrey16:
      case kFormatChannel16: {
        const uint16_t v = static_cast<uint16_t>(truncateToInt(in[i] * 32768.0f));
        std::memcpy(raw + 2 * static_cast<size_t>(i), &v, 2);
        break;
      }
      default: std::memcpy(raw + 4 * static_cast<size_t>(i), &in[i], 4); break;
    }
  }
}

}  // namespace

// Copies only the overlap of the two levels, top-left aligned, row by row; the levels above are
// not rebuilt here.
void copyImageLevel(PyramidImage* source, PyramidImage* destination, int32_t sourceLevel,
                    int32_t destinationLevel) {
  if (!hasImageTiles(source) || !hasImageTiles(destination)) return;
  if (!writableLevel(source, sourceLevel) || !writableLevel(destination, destinationLevel)) return;
  // A level still waiting to be built holds nothing yet.
  ensurePyramidLevels(source, sourceLevel);
  const int32_t sf = source->format, df = destination->format;
  if (!isColourFormat(df) && !isGreyFormat(df)) return;  // nothing the unit writers store
  // With different level sizes, only the common width and height are copied; a zero overlap copies
  // nothing.
  const int32_t width = std::min(source->levelWidth[sourceLevel], destination->levelWidth[destinationLevel]);
  const int32_t height =
      std::min(source->levelHeight[sourceLevel], destination->levelHeight[destinationLevel]);
  if (width <= 0 || height <= 0) return;

  // One buffer sized for the widest pixel format serves each row twice: it is read from the
  // source, then overwritten with the packed destination row.
  std::vector<uint8_t> raw(static_cast<size_t>(width) * kMaxPixelBytes);
  if (sf == df) {
    // The unit-range round trip gives back every stored value, so equal formats copy raw.
    for (int32_t y = 0; y < height; ++y) {
      moveRow(source, sourceLevel, y, 0, width, raw.data(), false);
      moveRow(destination, destinationLevel, y, 0, width, raw.data(), true);
    }
    return;
  }
  // Values from a float image are brought into 0..1 before an 8- or 16-bit image stores them.
  const bool clampToUnit = isFloatFormat(sf) && !isFloatFormat(df);
  std::vector<ColorRGBA> colours(static_cast<size_t>(width));
  std::vector<float> values(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    moveRow(source, sourceLevel, y, 0, width, raw.data(), false);
    // Every conversion goes through unit values: colours as ColorRGBA, greys as floats.
    if (isColourFormat(sf)) {
      unitColours(source, raw.data(), width, colours.data());
      if (clampToUnit) {
        for (ColorRGBA& c : colours)
          c = ColorRGBA{clampFloat(c.red, 0.0f, 1.0f), clampFloat(c.green, 0.0f, 1.0f),
                        clampFloat(c.blue, 0.0f, 1.0f), clampFloat(c.alpha, 0.0f, 1.0f)};
      }
      if (isColourFormat(df)) {
        packColours(destination, colours.data(), width, raw.data());
      } else {
        for (int32_t i = 0; i < width; ++i) {
          const ColorRGBA& c = colours[i];
          // Colour to grey keeps the luma with weights 0.3, 0.59 and 0.11; alpha is dropped.
          values[i] = 0.3f * c.red + 0.59f * c.green + 0.11f * c.blue;
        }
        packValues(destination, values.data(), width, raw.data());
      }
    } else {
      unitValues(source, raw.data(), width, values.data());
      if (clampToUnit)
        for (float& v : values) v = clampFloat(v, 0.0f, 1.0f);
      if (isColourFormat(df)) {
        for (int32_t i = 0; i < width; ++i)
          colours[i] = ColorRGBA{values[i], values[i], values[i], 1.0f};
        packColours(destination, colours.data(), width, raw.data());
      } else {
        packValues(destination, values.data(), width, raw.data());
      }
    }
    moveRow(destination, destinationLevel, y, 0, width, raw.data(), true);
  }
}

// Different sizes are resampled across the full level 0 with bias 0.5, and resampleImage rebuilds
// the levels itself; equal sizes copy level 0 and then rebuild the destination's levels from it.
void copyImage(PyramidImage* source, PyramidImage* destination) {
  if (!source || !destination) return;
  if (!sameImageSize(source, destination)) {
    resampleImage(source, destination, levelRect(source, 0), levelRect(destination, 0), 0.5f);
    return;
  }
  if (hasImageTiles(source) && hasImageTiles(destination))
    copyImageLevel(source, destination, 0, 0);
  rebuildPyramid(destination);
}

// Every destination pixel in destinationRect samples the whole source at unit coordinates,
// blending two pyramid levels chosen from the width ratio.
void resampleImage(PyramidImage* source, PyramidImage* destination, VRect sourceRect,
                   VRect destinationRect, float bias) {
  if (!source || !destination) return;
  const int32_t sourceWidth = sourceRect.right - sourceRect.left;
  const int32_t width = destinationRect.right - destinationRect.left;
  const int32_t height = destinationRect.bottom - destinationRect.top;
  // Only the widths choose the level; an empty rectangle on either side reads level 0.
  double t = 0.0;
  if (sourceWidth > 0 && width > 0) {
    const float ratio = static_cast<float>(sourceWidth) / static_cast<float>(width);
    // Source width 4000 into 1000 with bias 0.5 gives log2(4) - 0.5 = 1.5, so levels 1 and 2 are
    // blended at 0.5.
    t = std::log2(static_cast<double>(ratio)) - bias;
  }
  const double top = static_cast<double>(source->topLevel);
  // Enlarging gives a negative t, which is held at level 0; the negated test also sends a NaN to
  // 0.
  if (!(t > 0.0)) t = 0.0;
  if (t > top) t = top;
  const int32_t n = static_cast<int32_t>(t);
  const float f = static_cast<float>(t - n);
  // The sampler reads levels n and n + 1: any of them still waiting is built first.
  ensurePyramidLevels(source, n + 1);
  const bool floatTarget = isFloatFormat(destination->format);
  // A float destination keeps colours up to 65535, while other formats clamp them to 0..1; alpha
  // is always clamped to 0..1.
  const float colourMax = floatTarget ? 65535.0f : 1.0f;
  // A one-byte grey destination (a selection) is rounded, so that what is whole stays whole.
  const bool grey8 = destination->format == kFormatGrey8;
  for (int32_t i = 0; i < height; ++i) {
    for (int32_t j = 0; j < width; ++j) {
      float u, v;
      // u and v run from just above 0 to just below 1 across the destination rectangle, centred on
      // its pixels.
      pixelToUnitUv(j, i, width, height, &u, &v);
      ColorRGBA c = sampleImageNormalized(source, n, f, u, v);
      if (grey8) {
        // Only the red channel is used, rounded: 1.0 gives 255.5, truncated to 255, and 0.998
        // still reaches 255.
        writePixelGrey8(destinationRect.left + j, destinationRect.top + i, destination, 0,
                        static_cast<int32_t>(clampFloat(c.red, 0.0f, 1.0f) * 255.0f + 0.5f));
        continue;
      }
      c.red = clampFloat(c.red, 0.0f, colourMax);
      c.green = clampFloat(c.green, 0.0f, colourMax);
      c.blue = clampFloat(c.blue, 0.0f, colourMax);
      c.alpha = clampFloat(c.alpha, 0.0f, 1.0f);
      writeImagePixel(destinationRect.left + j, destinationRect.top + i, destination, 0, c);
    }
  }
  // Rebuilt here because pixels were written into level 0 only.
  rebuildPyramid(destination);
}
