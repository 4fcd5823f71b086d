// Per-pixel reads and writes of a PyramidImage: raw per-format access and the unit-range
// accessors. Reads clamp the position into the level; writes outside the level are ignored.
#pragma once
#include <cstdint>
#include <cstring>

#include "imaging/color.h"
#include "imaging/pyramidimage.h"

// ---- addressing ----

inline int32_t clampToRange(int32_t v, int32_t last) { return v < 0 ? 0 : v > last ? last : v; }

// The level a read may use: a level outside the pyramid reads its nearest existing level.
inline int32_t readableLevel(const PyramidImage* image, int32_t level) {
  // With topLevel 4, level 7 reads level 4 and level -1 reads level 0.
  return level < 0 ? 0 : level > image->topLevel ? image->topLevel : level;
}
inline bool writableLevel(const PyramidImage* image, int32_t level) {
  // Writes get no such clamping: a level outside 0..topLevel is refused.
  return level >= 0 && level <= image->topLevel;
}

// The tile holding pixel (x, y) of a level; the position must lie inside the level.
inline const ImageTile& tileOfPixel(const PyramidImage* image, int32_t x, int32_t y,
                                    int32_t level) {
  // Tiles of all levels share one array. A level's tiles start at firstTile[level] and run row by
  // row, tilesPerRow[level] to a row, so the index is the tile row times that count plus the tile
  // column.
  return image->tiles[image->firstTile[level] + (y >> kImageTileShift) * image->tilesPerRow[level] +
                      (x >> kImageTileShift)];
}

// Element index of pixel (x, y) inside its tile.
inline size_t pixelOffsetInTile(int32_t x, int32_t y) {
  // Inside a tile, pixels run row-major in rows of 1 << kImageTileShift elements, and the low bits
  // of x and y select the pixel.
  return (static_cast<size_t>(y & kImageTileMask) << kImageTileShift) + (x & kImageTileMask);
}

// Address of pixel (x, y) of a level made of perPixel elements of T; the position must lie
// inside the level.
template <typename T>
inline T* pixelAddress(const PyramidImage* image, int32_t x, int32_t y, int32_t level,
                       int perPixel = 1) {
  // perPixel scales the element offset for interleaved formats: four uint16 per pixel for RGBA16
  // and three int16 for Triple16.
  return static_cast<T*>(tileOfPixel(image, x, y, level).data) +
         pixelOffsetInTile(x, y) * static_cast<size_t>(perPixel);
}

// The clamped position of a read; false when the image has no tiles.
inline bool clampedReadPosition(const PyramidImage* image, int32_t* x, int32_t* y,
                                int32_t* level) {
  // The level is clamped first because maxX and maxY are indexed by it. Positions then clamp to
  // the edge, so x = -3 reads column 0 and x = maxX + 5 reads column maxX.
  if (!hasImageTiles(image)) return false;
  *level = readableLevel(image, *level);
  *x = clampToRange(*x, image->maxX[*level]);
  *y = clampToRange(*y, image->maxY[*level]);
  return true;
}

inline bool insideLevel(const PyramidImage* image, int32_t x, int32_t y, int32_t level) {
  // The level test comes before maxX[level] and maxY[level] are read, so an out-of-range level is
  // never used as an index.
  return hasImageTiles(image) && writableLevel(image, level) && x >= 0 && y >= 0 &&
         x <= image->maxX[level] && y <= image->maxY[level];
}

inline uint32_t floatBits(float f) {
  uint32_t u;
  // memcpy reinterprets the bits without breaking strict aliasing.
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline float bitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// ---- raw reads ----

inline int32_t readPixelGrey8(int32_t x, int32_t y, const PyramidImage* image, int32_t level) {
  // An image without tiles reads 0. Any position on an image with tiles reads the clamped edge
  // pixel.
  if (!clampedReadPosition(image, &x, &y, &level)) return 0;
  return *pixelAddress<const uint8_t>(image, x, y, level);
}

inline int32_t readPixelGrey16(int32_t x, int32_t y, const PyramidImage* image, int32_t level) {
  if (!clampedReadPosition(image, &x, &y, &level)) return 0;
  // The element is unsigned 16 bits, so results lie in 0..65535.
  return *pixelAddress<const uint16_t>(image, x, y, level);
}
inline int32_t readPixelShort(int32_t x, int32_t y, const PyramidImage* image, int32_t level) {
  return readPixelGrey16(x, y, image, level);
}

inline float readPixelGreyFloat(int32_t x, int32_t y, const PyramidImage* image, int32_t level) {
  if (!clampedReadPosition(image, &x, &y, &level)) return 0.0f;
  return *pixelAddress<const float>(image, x, y, level);
}
inline int32_t readPixelGreyFloatBits(int32_t x, int32_t y, const PyramidImage* image,
                                      int32_t level) {
  if (!clampedReadPosition(image, &x, &y, &level)) return 0;
  // This returns the float's bits as an integer, the form that readPixelGreyRaw and
  // writePixelGreyFloat exchange.
  return static_cast<int32_t>(*pixelAddress<const uint32_t>(image, x, y, level));
}

// The accessors below require an image with tiles (they read 0 from one without).
inline float readPixelFloat(int32_t x, int32_t y, const PyramidImage* image, int32_t level) {
  // One float per pixel, read exactly as readPixelGreyFloat reads it.
  return readPixelGreyFloat(x, y, image, level);
}

inline uint32_t readPixelWord(int32_t x, int32_t y, const PyramidImage* image, int32_t level) {
  if (!clampedReadPosition(image, &x, &y, &level)) return 0;
  // The whole 32-bit pixel, which for RGBA8 holds all four channels.
  return *pixelAddress<const uint32_t>(image, x, y, level);
}

inline int32_t readPixelGreyRaw(int32_t x, int32_t y, const PyramidImage* image, int32_t level) {
  switch (image->format) {
    case kFormatGrey8: return readPixelGrey8(x, y, image, level);
    // Grey float comes back as its bit pattern, not its value, so the result is meaningful only to
    // writePixelGreyRaw.
    case kFormatGreyFloat: return readPixelGreyFloatBits(x, y, image, level);
    default: return readPixelGrey16(x, y, image, level);
  }
}

inline void unpackRgba8(uint32_t word, int32_t out[4]) {
  // Red sits in the top byte: 0x11223344 unpacks to 0x11, 0x22, 0x33 and 0x44. The top shift needs
  // no mask on an unsigned word.
  out[0] = static_cast<int32_t>(word >> 24);
  out[1] = static_cast<int32_t>((word >> 16) & 255);
  out[2] = static_cast<int32_t>((word >> 8) & 255);
  out[3] = static_cast<int32_t>(word & 255);
}

inline void readPixelRgba8(int32_t x, int32_t y, const PyramidImage* image, int32_t level,
                           int32_t out[4]) {
  unpackRgba8(readPixelWord(x, y, image, level), out);
}

inline void readPixelRgba16(int32_t x, int32_t y, const PyramidImage* image, int32_t level,
                            int32_t out[4]) {
  // Without tiles, all four outputs are zeroed rather than left as they were.
  if (!clampedReadPosition(image, &x, &y, &level)) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const uint16_t* p = pixelAddress<const uint16_t>(image, x, y, level, 4);
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
  out[3] = p[3];
}

inline void readPixelRgbaFloat(int32_t x, int32_t y, const PyramidImage* image, int32_t level,
                               float out[4]) {
  if (!clampedReadPosition(image, &x, &y, &level)) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  const float* p = pixelAddress<const float>(image, x, y, level, 4);
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
  out[3] = p[3];
}

inline void readPixelRgbaFloatBits(int32_t x, int32_t y, const PyramidImage* image, int32_t level,
                                   int32_t out[4]) {
  float f[4];
  readPixelRgbaFloat(x, y, image, level, f);
  // Each float's bits are copied, so NaN payloads and negative zero survive the trip through
  // integers.
  for (int c = 0; c < 4; ++c) out[c] = static_cast<int32_t>(floatBits(f[c]));
}

inline void readPixelTriple16(int32_t x, int32_t y, const PyramidImage* image, int32_t level,
                              int32_t out[3]) {
  if (!clampedReadPosition(image, &x, &y, &level)) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  // The elements are signed, so unlike grey 16, negative values come back negative.
  const int16_t* p = pixelAddress<const int16_t>(image, x, y, level, 3);
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
}

// Four channels by format: 9 as bit patterns; 7 leaves the fourth output as it was;
// grey and unknown formats give zeros.
void readPixelChannels(int32_t x, int32_t y, const PyramidImage* image, int32_t level,
                       int32_t out[4]);

// ---- raw writes (the low bits of the given integers, no clamping of values) ----

inline void writePixelGrey8(int32_t x, int32_t y, PyramidImage* image, int32_t level, int32_t v) {
  // Outside the level, or on an image without tiles, the write is dropped silently.
  if (!insideLevel(image, x, y, level)) return;
  *pixelAddress<uint8_t>(image, x, y, level) = static_cast<uint8_t>(v);
}

inline void writePixelGrey16(int32_t x, int32_t y, PyramidImage* image, int32_t level,
                             int32_t v) {
  // Only the low 16 bits are kept: 65536 stores 0 and -1 stores 65535.
  if (!insideLevel(image, x, y, level)) return;
  *pixelAddress<uint16_t>(image, x, y, level) = static_cast<uint16_t>(v);
}

inline void writePixelGreyFloat(int32_t x, int32_t y, PyramidImage* image, int32_t level,
                                int32_t word) {
  // The integer is stored unchanged as the float's bits.
  if (!insideLevel(image, x, y, level)) return;
  *pixelAddress<uint32_t>(image, x, y, level) = static_cast<uint32_t>(word);
}

inline void writePixelFloat(int32_t x, int32_t y, PyramidImage* image, int32_t level, float v) {
  // Stores the float value itself in the same one-element slot that writePixelGreyFloat uses.
  if (!insideLevel(image, x, y, level)) return;
  *pixelAddress<float>(image, x, y, level) = v;
}

inline uint32_t packRgba8(int32_t r, int32_t g, int32_t b, int32_t a) {
  // Red needs no mask because the 24-bit shift drops its high bits: (1, 2, 3, 4) packs to
  // 0x01020304, and r = 256 packs as 0.
  return (static_cast<uint32_t>(r) << 24) | ((static_cast<uint32_t>(g) & 255) << 16) |
         ((static_cast<uint32_t>(b) & 255) << 8) | (static_cast<uint32_t>(a) & 255);
}

// The Direct writers skip insideLevel, so the caller must ensure the image has tiles and that the
// position and level lie inside it.
inline void writePixelRgba8Direct(int32_t x, int32_t y, PyramidImage* image, int32_t level,
                                  int32_t r, int32_t g, int32_t b, int32_t a) {
  *pixelAddress<uint32_t>(image, x, y, level) = packRgba8(r, g, b, a);
}

inline void writePixelRgba8(int32_t x, int32_t y, PyramidImage* image, int32_t level, int32_t r,
                            int32_t g, int32_t b, int32_t a) {
  if (!insideLevel(image, x, y, level)) return;
  writePixelRgba8Direct(x, y, image, level, r, g, b, a);
}

inline void writePixelRgba16Direct(int32_t x, int32_t y, PyramidImage* image, int32_t level,
                                   int32_t r, int32_t g, int32_t b, int32_t a) {
  // Each channel keeps only its low 16 bits.
  uint16_t* p = pixelAddress<uint16_t>(image, x, y, level, 4);
  p[0] = static_cast<uint16_t>(r);
  p[1] = static_cast<uint16_t>(g);
  p[2] = static_cast<uint16_t>(b);
  p[3] = static_cast<uint16_t>(a);
}

inline void writePixelRgba16(int32_t x, int32_t y, PyramidImage* image, int32_t level, int32_t r,
                             int32_t g, int32_t b, int32_t a) {
  if (!insideLevel(image, x, y, level)) return;
  writePixelRgba16Direct(x, y, image, level, r, g, b, a);
}

inline void writePixelRgbaFloat(int32_t x, int32_t y, PyramidImage* image, int32_t level, float r,
                                float g, float b, float a) {
  // Floats are written unchanged, with no clamp to 0..1.
  if (!insideLevel(image, x, y, level)) return;
  float* p = pixelAddress<float>(image, x, y, level, 4);
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = a;
}

inline void writePixelTriple16(int32_t x, int32_t y, PyramidImage* image, int32_t level,
                               int32_t c0, int32_t c1, int32_t c2) {
  if (!insideLevel(image, x, y, level)) return;
  int16_t* p = pixelAddress<int16_t>(image, x, y, level, 3);
  p[0] = static_cast<int16_t>(c0);
  p[1] = static_cast<int16_t>(c1);
  p[2] = static_cast<int16_t>(c2);
}

// Four values by format (9 takes bit patterns; the grey formats take the first value).
void writePixelChannels(int32_t x, int32_t y, PyramidImage* image, int32_t level,
                        const int32_t values[4]);
// Picks the grey element size from the format; it pairs with readPixelGreyRaw.
void writePixelGreyRaw(int32_t x, int32_t y, PyramidImage* image, int32_t level, int32_t value);

// ---- unit range ----

void readImagePixel(int32_t x, int32_t y, const PyramidImage* image, int32_t level,
                    ColorRGBA* out);
// Grey formats only, on fixed scales of 255 and 32768; colour formats read 0.
float readImageValue(int32_t x, int32_t y, const PyramidImage* image, int32_t level);
// Colour formats only; values are not clamped (callers clamp to 0..1 first).
void writeImagePixel(int32_t x, int32_t y, PyramidImage* image, int32_t level,
                     const ColorRGBA& colour);
// Grey formats only.
void writeImageValue(int32_t x, int32_t y, PyramidImage* image, int32_t level, float value);
