// Nimbrel's per-pixel maths: the hue fold of the glow image and the mix of the blurred glow
// back over the unfiltered pixel, as plain functions of numbers.
#pragma once
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "filterparams.h"

// The integer mix works at 16000 per unit for every document depth, so 8- and 16-bit
// documents give the same picture; overlays split at half of it.
constexpr int32_t kGlowUnit = 16000;
constexpr int32_t kGlowHalf = 8000;
// The folded glow is stored as the table value (8-bit images) or 128 times the table value
// (16-bit images), so full scale is 255 or 32640 there.
constexpr int32_t kFold16Scale = 128 * 255;

// Mixing weights out of 256, taken once per job: a (colourise), c (haze), J and K = 256 - J
// (dreaminess; K is negative above 33).
struct GlowWeights {
  int32_t colorize;
  int32_t haze;
  int32_t dream;
  int32_t keep;
};
GlowWeights glowWeights(const NimbrelParameters& p);

// The saw-tooth fold: k = trunc(i (hues + 20) 5 / 100) mod 512, folded back above 255.
void buildHueFold(int32_t hues, int32_t table[256]);

// A 16-bit channel value (0..32768) through the fold, at 128 x the table's scale. The table is
// read at the position of the same unit value in an 8-bit image (v x 255 / 256 in steps of
// 1/128), so both depths fold alike.
int32_t foldChannel16(const int32_t table[256], int32_t value);
// The same for a unit-range float channel (32-bit documents), also at 128 x the table's scale;
// values above 1 take the last entry, values below 0 (and NaN) the first.
float foldChannelFloat(const int32_t table[256], float value);

// A glow sample brought to the 16000-per-unit scale.
inline int32_t glowFrom8(int32_t value) { return value * kGlowUnit / 255; }
inline int32_t glowFrom16(int32_t value) {
  return static_cast<int32_t>(static_cast<int64_t>(value) * kGlowUnit / kFold16Scale);
}

// The glow channels of one glow pixel (an 8-bit word, or four 16-bit values) through glowFrom8
// or glowFrom16; four values are written at q, the fourth one past the pixel's three.
#if defined(__SSE2__)
// Both as floor(v k / d) of whole numbers below 2^22 (16000 v / 255 and 25 v / 51):
// v k + 1/2 times the float nearest 1 / d truncates to the floor there.
inline void glowSamples8(uint32_t word, int32_t* q) {
  const __m128i bytes = _mm_unpacklo_epi16(
      _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(word)), _mm_setzero_si128()), _mm_setzero_si128());
  const __m128 v = _mm_cvtepi32_ps(_mm_shuffle_epi32(bytes, _MM_SHUFFLE(0, 1, 2, 3)));  // R G B A
  const __m128 x = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(static_cast<float>(kGlowUnit))), _mm_set1_ps(0.5f));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_cvttps_epi32(_mm_mul_ps(x, _mm_set1_ps(1.0f / 255.0f))));
}

inline void glowSamples16(const uint16_t* g, int32_t* q) {
  const __m128i words = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(g)), _mm_setzero_si128());
  const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(words), _mm_set1_ps(25.0f)), _mm_set1_ps(0.5f));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_cvttps_epi32(_mm_mul_ps(x, _mm_set1_ps(1.0f / 51.0f))));
}
#else
inline void glowSamples8(uint32_t word, int32_t* q) {
  q[0] = glowFrom8(static_cast<int32_t>(word >> 24));
  q[1] = glowFrom8(static_cast<int32_t>((word >> 16) & 255));
  q[2] = glowFrom8(static_cast<int32_t>((word >> 8) & 255));
}

inline void glowSamples16(const uint16_t* g, int32_t* q) {
  for (int k = 0; k < 3; ++k) q[k] = glowFrom16(g[k]);
}
#endif

// a / b truncated toward zero, as the integer division gives it, by one reciprocal taken once
// for several divisions by the same b (b not 0): the double estimate is corrected to the exact
// quotient, so every build gets the same numbers.
struct ExactDivider {
  int64_t divisor;
  double reciprocal;
};
ExactDivider makeExactDivider(int64_t divisor);
int64_t divideExactly(const ExactDivider& d, int64_t a);

// Overlay of base by blend at 16000 per unit, split on the blend value (64-bit, truncating
// toward zero).
int32_t overlayGlow(int32_t base, int32_t blend);
// (77 R + 150 G + 28 B) >> 8.
int32_t glowLuma(const int32_t rgb[3]);

// One pixel: unfiltered channels u (16000 per unit) and glow channels q (the same scale) to
// the output channels (16000 per unit, never negative).
void mixGlowPixel(const int32_t u[3], const int32_t q[3], const GlowWeights& w, int32_t out[3]);
// mixGlowPixel over count pixels of three channels each (u, q and out hold 3 x count values),
// with the same numbers pixel by pixel.
void mixGlowPixels(const int32_t* u, const int32_t* q, int32_t count, const GlowWeights& w,
                   int32_t* out);
// The same formulas on the unit scale in floating point (32-bit documents): values above 1
// pass through, the output is only kept from going negative.
void mixGlowPixelUnit(const float u[3], const float q[3], const GlowWeights& w, float out[3]);
