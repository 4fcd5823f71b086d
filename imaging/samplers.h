// Sampling a PyramidImage at real positions: the 5 x 5 windowed-sinc samplers per format,
// their blend between two levels, and the bilinear sampler with texture-coordinate folding.
#pragma once
#include <cstdint>

#include "imaging/color.h"
#include "imaging/pyramidimage.h"

// How wrapTextureCoords folds a unit position outside the unit square.
enum WrapType : int32_t {
  kWrapNoSample = 1,      // no sample (result code 6)
  kWrapMirrorLift = 2,    // clamp v, mirror u, lift the level for v below 0
  kWrapClampBoth = 3,     // clamp u and v (every image of the system)
  kWrapUClampV = 4,       // wrap u, clamp v
  kWrapBoth = 5,          // wrap u and v
  kWrapBothToo = 6,       // the same
  kWrapFlipOddRows = 7,   // wrap v, flipping v and shifting u on odd repeats, then wrap u
};

// wrapTextureCoords result bits: 2 no sample, 1 level lifted; 4 folded, 0 inside.
constexpr int32_t kWrapResultInside = 0;
constexpr int32_t kWrapResultFolded = 4;
constexpr int32_t kWrapResultLifted = 5;
constexpr int32_t kWrapResultNoSample = 6;

// The position a 5 x 5 window is centred on, half a pixel on: clamped to 0 from below (a
// negative position has no sub-position of its own) and kept well inside the integer range.
inline float tapSamplePosition(float p) {
  float a = static_cast<float>(static_cast<double>(p) + 0.5);
  if (!(a >= 0.0f)) return 0.0f;
  return a > 1073741824.0f ? 1073741824.0f : a;
}

// The finer of the two levels a trilinear sample reads; never below 0, even for a one-level image.
inline int32_t trilinearBaseLevel(const PyramidImage* image, int32_t n) {
  int32_t c = n < 0 ? 0 : (n < image->topLevel - 1 ? n : image->topLevel - 1);
  return c < 0 ? 0 : c;
}

inline int32_t trilinearUpperLevel(const PyramidImage* image, int32_t c) {
  return c + 1 <= image->topLevel ? c + 1 : image->topLevel;
}

// One level at pixel position (X, Y) on the image's own scale (0..255, 0..32768 or unscaled).
float sampleLevel5TapGrey8(const PyramidImage* image, int32_t level, float x, float y);
float sampleLevel5TapGrey16(const PyramidImage* image, int32_t level, float x, float y);
void sampleLevel5TapRgba8(const PyramidImage* image, int32_t level, float x, float y,
                          float out[4]);
void sampleLevel5TapRgba16(const PyramidImage* image, int32_t level, float x, float y,
                           float out[4]);
void sampleLevel5TapRgbaFloat(const PyramidImage* image, int32_t level, float x, float y,
                              float out[4]);

// Unit coordinates (u, v), level n blended towards n + 1 by the fraction f.
float sampleTrilinear5TapGrey8(const PyramidImage* image, int32_t n, float f, float u, float v);
float sampleTrilinear5TapGrey16(const PyramidImage* image, int32_t n, float f, float u, float v);
void sampleTrilinear5TapRgba8(const PyramidImage* image, int32_t n, float f, float u, float v,
                              float out[4]);
void sampleTrilinear5TapRgba16(const PyramidImage* image, int32_t n, float f, float u, float v,
                               float out[4]);
void sampleTrilinear5TapRgbaFloat(const PyramidImage* image, int32_t n, float f, float u, float v,
                                  float out[4]);

// Four values on the image's scale by format; zeros for formats without a sampler.
void sampleImageTrilinear(const PyramidImage* image, int32_t n, float f, float u, float v,
                          float out[4]);
ColorRGBA sampleImageNormalized(const PyramidImage* image, int32_t n, float f, float u, float v);

int32_t wrapTextureCoords(float* u, float* v, float* level, int32_t wrapType,
                          const PyramidImage* image);
ColorRGBA sampleImageBilinear(float u, float v, const PyramidImage* image, int32_t level);
