// Colour conversions: HSL, hue-saturation-luma, the Lab cubes, highlight roll-off, table lookup.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/colorcubes.h"

// Hue in turns (0..1, red at both ends), saturation and lightness in 0..1. Inline: the
// per-pixel colour steps of the engines call them several times a pixel.
inline void rgbToHsl(float r, float g, float b, float* hue, float* saturation, float* lightness) {
  const float mx = std::max(r, std::max(g, b));
  const float mn = std::min(r, std::min(g, b));
  *hue = 0.0f;
  *saturation = 0.0f;
  *lightness = (mn + mx) * 0.5f;
  if (*lightness <= 0.0f) return;
  const float d = mx - mn;
  if (d <= 0.0f) {
    *saturation = d;
    return;
  }
  const float divisor = *lightness <= 0.5f ? mx + mn : 2.0f - mx - mn;
  // A colour beyond white (channels above 1) can leave no room above its lightness;
  // it is taken as fully saturated instead of dividing by zero or a negative amount.
  *saturation = divisor > 0.0f ? d / divisor : 1.0f;
  const float rc = (mx - r) / d;
  const float gc = (mx - g) / d;
  const float bc = (mx - b) / d;
  float h;
  if (r == mx) {
    h = g != mn ? 1.0f - gc : 5.0f + bc;
  } else if (g == mx) {
    h = b != mn ? 3.0f - bc : 1.0f + rc;
  } else {
    h = r == mn ? 3.0f + gc : 5.0f - rc;
  }
  *hue = h * 0.16666667f;
}

inline void hslToRgb(float hue, float saturation, float lightness, float* r, float* g, float* b) {
  const float m2 = lightness <= 0.5f ? (1.0f + saturation) * lightness
                                     : lightness + saturation - lightness * saturation;
  if (m2 <= 0.0f) {
    *r = *g = *b = 0.0f;
    return;
  }
  const float m1 = 2.0f * lightness - m2;
  // A hue that is no number (or beyond any turn count) from non-finite colour maths is taken as
  // hue 0 instead of being converted to an integer.
  const float h6 = std::fabs(hue) < 1e8f ? 6.0f * hue : 0.0f;
  int sector = static_cast<int>(h6);
  // The fraction comes from 6h before the sector wraps, so hue 1.0 is exactly hue 0.
  const float f = h6 - static_cast<float>(sector);
  if (sector > 5) sector = 0;
  const float v = (m2 - m1) * f;
  const float q = m2 - v;
  const float t = m1 + v;
  switch (sector) {
    case 0: *r = m2; *g = t; *b = m1; break;
    case 1: *r = q; *g = m2; *b = m1; break;
    case 2: *r = m1; *g = m2; *b = t; break;
    case 3: *r = m1; *g = q; *b = m2; break;
    case 4: *r = t; *g = m1; *b = m2; break;
    default: *r = m2; *g = m1; *b = q; break;
  }
}

void rgbVecToHsl(const float rgb[3], float hsl[3]);
void hslVecToRgb(const float hsl[3], float rgb[3]);

// HSL hue and saturation with a luma in place of the lightness.
void rgbToHueSatLuma(float r, float g, float b, float* hue, float* saturation, float* luma);
void hueSatLumaToRgb(float hue, float saturation, float luma, float* r, float* g, float* b);

// Cell sizes of the cube conversions: 8-bit steps, and 1.15 fixed point (32768/15).
constexpr float kCubeCell8Bit = 17.0f;
constexpr float kCubeCellFixed15 = 2184.5334f;

// Tetrahedral interpolation of a cube; inputs and outputs in the scale set by the cell size.
void interpolateColorCube(int32_t in0, int32_t in1, int32_t in2, int32_t out[3],
                          const ColorCube& cube, float cellSize);
void rgbToLab(int32_t r, int32_t g, int32_t b, int32_t* labL, int32_t* labA, int32_t* labB,
              bool eightBit);
void labToRgb(int32_t labL, int32_t labA, int32_t labB, int32_t* r, int32_t* g, int32_t* b,
              bool eightBit);

// Folds channels above 1 back into 0..1, pulling the colour toward white.
void rollOffHighlights(float rgb[3]);

// A 256-entry table read at a 1.15 value; the result is 128 times the table's scale.
int32_t interpolateTable256(const int32_t table[256], int32_t value);
