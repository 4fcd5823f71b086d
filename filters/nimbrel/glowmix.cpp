// Nimbrel's per-pixel maths: hue fold and glow mix.
#include "glowmix.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/colorspaces.h"

GlowWeights glowWeights(const NimbrelParameters& p) {
  GlowWeights w;
  w.colorize = p.colorize * 256 / 100;
  w.haze = p.haze * 256 / 100;
  w.dream = p.dreaminess * 768 / 100;
  w.keep = 256 - w.dream;
  return w;
}

void buildHueFold(int32_t hues, int32_t table[256]) {
  for (int32_t i = 0; i < 256; ++i) {
    int32_t k = static_cast<int32_t>(static_cast<int64_t>(i) * (hues + 20) * 5 / 100) % 512;
    if (k < 0) k += 512;
    table[i] = k < 256 ? k : 511 - k;
  }
}

int32_t foldChannel16(const int32_t table[256], int32_t value) {
  return interpolateTable256(table, static_cast<int32_t>((static_cast<int64_t>(value) * 255) >> 8));
}

float foldChannelFloat(const int32_t table[256], float value) {
  float position = value * static_cast<float>(kFold16Scale);
  if (!(position > 0.0f)) position = 0.0f;  // negatives and NaN take the first entry
  if (position > static_cast<float>(kFold16Scale)) position = static_cast<float>(kFold16Scale);
  int32_t n = static_cast<int32_t>(position * (1.0f / 128.0f));
  if (n > 255) n = 255;
  const int32_t next = n + 1 > 255 ? 255 : n + 1;
  const float f = position - static_cast<float>(n * 128);
  const float r = (128.0f - f) * static_cast<float>(table[n]) + f * static_cast<float>(table[next]);
  return r < 0.0f ? 0.0f : r;
}

ExactDivider makeExactDivider(int64_t divisor) {
  return ExactDivider{divisor, divisor != 0 ? 1.0 / static_cast<double>(divisor) : 0.0};
}

int64_t divideExactly(const ExactDivider& d, int64_t a) {
  // The double estimate lies within one of the quotient below this limit.
  constexpr int64_t kExactLimit = int64_t{1} << 40;
  if (d.divisor > 0 && a >= 0 && a < kExactLimit) {
    int64_t q = static_cast<int64_t>(static_cast<double>(a) * d.reciprocal);
    q -= q * d.divisor > a ? 1 : 0;
    q += (q + 1) * d.divisor <= a ? 1 : 0;
    return q;
  }
  return a / d.divisor;
}

int32_t overlayGlow(int32_t base, int32_t blend) {
  // Both halves are computed so the choice compiles to a select, not a branch that smooth
  // pictures and noisy ones predict differently.
  const int64_t u = base, q = blend;
  const int64_t multiply = u * q / kGlowHalf;
  const int64_t screen = kGlowUnit - (kGlowUnit - q) * (kGlowUnit - u) / kGlowHalf;
  return static_cast<int32_t>(q < kGlowHalf ? multiply : screen);
}

int32_t glowLuma(const int32_t rgb[3]) {
  return static_cast<int32_t>((static_cast<int64_t>(rgb[0]) * 77 + static_cast<int64_t>(rgb[1]) * 150 +
                               static_cast<int64_t>(rgb[2]) * 28) >> 8);
}

void mixGlowPixel(const int32_t u[3], const int32_t q[3], const GlowWeights& w, int32_t out[3]) {
  int32_t ov[3];
  for (int c = 0; c < 3; ++c) ov[c] = overlayGlow(u[c], q[c]);
  const int64_t y = glowLuma(ov);
  int64_t y0 = glowLuma(u);
  if (y0 == 0) y0 = 1;
  const ExactDivider byY0 = makeExactDivider(y0);
  for (int c = 0; c < 3; ++c) {
    const int64_t lighten = u[c] > q[c] ? u[c] : q[c];
    const int64_t carried = divideExactly(byY0, y * u[c]);
    const int64_t m = (ov[c] * int64_t{w.colorize} + carried * (256 - w.colorize)) >> 8;
    int64_t h = (lighten * w.haze + m * (256 - w.haze)) >> 8;
    h = h < 0 ? 0 : h;
    // The luminance overlay splits on the luminance, not on the glow.
    const int64_t d = overlayGlow(q[c], static_cast<int32_t>(y0));
    int64_t o = (w.keep * h + w.dream * d) >> 8;
    out[c] = static_cast<int32_t>(o < 0 ? 0 : o);
  }
}

#if defined(__SSE2__)
namespace {

// Pixels go two to a vector of doubles, one channel per vector, and two such vectors side by
// side (four pixels) so that their long chains of dependent steps overlap. With every channel in
// 0..16000 and the weights within +-1024, each product and sum of the formulas is a whole number
// far below 2^53, or one with eight binary places after the weights' 1/256, so the doubles hold
// them exactly; the quotients are taken as below so that they are exactly the integer ones.
constexpr int32_t kMaxPairWeight = 1024;
constexpr int kPairs = 2;
typedef __m128d Lanes[kPairs];

// Adding and taking away 1.5 x 2^52 rounds a double below 2^51 to the nearest whole number.
inline __m128d roundWhole(__m128d v) {
  const __m128d magic = _mm_set1_pd(6755399441055744.0);
  return _mm_sub_pd(_mm_add_pd(v, magic), magic);
}

// floor(x / b) of a whole number 0 <= x < 2^31, with inverse the double nearest 1 / b and
// bias = inverse / 2 - 1/2: x / b + 1 / (2b) - 1/2 lies at least 1 / (2b) from the midway
// points around floor(x / b), much more than the rounding errors on the way.
inline __m128d quotientOfWhole(__m128d x, __m128d inverse, __m128d bias) {
  return roundWhole(_mm_add_pd(_mm_mul_pd(x, inverse), bias));
}

// floor(s) of s = x / 256 of either sign, given exactly (the arithmetic shift of the integer
// form): s - 255/512 lies within 255/512 of floor(s).
inline __m128d floorEighths(__m128d s) { return roundWhole(_mm_sub_pd(s, _mm_set1_pd(255.0 / 512.0))); }

// The overlay's two halves as one: below half the blend, floor(u q / 8000); above it,
// 16000 - floor((16000 - q) (16000 - u) / 8000). With c = 0 or 16000 and s = 1 or -1 that is
// c + s floor((u - c) (q - c) / 8000), the product never negative; the split depends on the
// blend alone, so an overlay by one blend over several bases takes it once.
struct OverlaySplit {
  __m128d corner, sign, blendFromCorner;
  OverlaySplit() = default;
  explicit OverlaySplit(__m128d blend) {
    const __m128d high = _mm_cmpge_pd(blend, _mm_set1_pd(kGlowHalf));
    corner = _mm_and_pd(high, _mm_set1_pd(kGlowUnit));
    sign = _mm_and_pd(high, _mm_set1_pd(-0.0));
    blendFromCorner = _mm_sub_pd(blend, corner);
  }
  __m128d over(__m128d base) const {
    const __m128d product = _mm_mul_pd(_mm_sub_pd(base, corner), blendFromCorner);
    const __m128d t = quotientOfWhole(product, _mm_set1_pd(1.0 / kGlowHalf), _mm_set1_pd(0.5 / kGlowHalf - 0.5));
    return _mm_add_pd(corner, _mm_xor_pd(t, sign));
  }
};

inline __m128d lumaPair(__m128d r, __m128d g, __m128d b) {
  return floorEighths(_mm_add_pd(_mm_add_pd(_mm_mul_pd(r, _mm_set1_pd(77.0 / 256)), _mm_mul_pd(g, _mm_set1_pd(150.0 / 256))),
                                 _mm_mul_pd(b, _mm_set1_pd(28.0 / 256))));
}

// The three channels of two pixels (six values in pixel order) as channel vectors.
inline void loadPair(const int32_t* p, __m128i* check, __m128d* c0, __m128d* c1, __m128d* c2) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4));
  const __m128i limit = _mm_set1_epi32(kGlowUnit);
  const __m128i zero = _mm_setzero_si128();
  *check = _mm_or_si128(*check, _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(lo, limit), _mm_cmplt_epi32(lo, zero)),
                                             _mm_or_si128(_mm_cmpgt_epi32(hi, limit), _mm_cmplt_epi32(hi, zero))));
  const __m128i second = _mm_unpacklo_epi32(_mm_srli_si128(lo, 4), hi);
  *c0 = _mm_cvtepi32_pd(_mm_unpacklo_epi32(lo, _mm_srli_si128(lo, 12)));
  *c1 = _mm_cvtepi32_pd(second);
  *c2 = _mm_cvtepi32_pd(_mm_srli_si128(second, 8));
}

inline void storePair(int32_t* out6, __m128d c0, __m128d c1, __m128d c2) {
  const __m128i first = _mm_unpacklo_epi32(_mm_cvttpd_epi32(c0), _mm_cvttpd_epi32(c1));
  const __m128i third = _mm_cvttpd_epi32(c2);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out6), first);
  out6[2] = _mm_cvtsi128_si32(third);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out6 + 3), _mm_srli_si128(first, 8));
  out6[5] = _mm_cvtsi128_si32(_mm_srli_si128(third, 4));
}

// mixGlowPixel of four pixels; false, with nothing written, when a channel lies outside
// 0..16000.
// Its loops are unrolled, so the lanes are values in registers, not arrays on the stack.
bool mixGlowQuad(const int32_t* u12, const int32_t* q12, const GlowWeights& w, int32_t* out12) {
  __m128i outside = _mm_setzero_si128();
  Lanes u[3], q[3];
#pragma GCC unroll 4
  for (int k = 0; k < kPairs; ++k) {
    loadPair(u12 + 6 * k, &outside, &u[0][k], &u[1][k], &u[2][k]);
    loadPair(q12 + 6 * k, &outside, &q[0][k], &q[1][k], &q[2][k]);
  }
  if (_mm_movemask_epi8(outside) != 0) return false;
  // Weights over 256, so the sums below are the integer form's before its shift by 8.
  const double scale = 1.0 / 256;
  const __m128d a = _mm_set1_pd(w.colorize * scale), notA = _mm_set1_pd((256 - w.colorize) * scale);
  const __m128d haze = _mm_set1_pd(w.haze * scale), notHaze = _mm_set1_pd((256 - w.haze) * scale);
  const __m128d keep = _mm_set1_pd(w.keep * scale), dream = _mm_set1_pd(w.dream * scale);
  const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5);
  Lanes ov[3], y, y0, byY0, biasY0;
  OverlaySplit byY0Split[kPairs];
#pragma GCC unroll 4
  for (int c = 0; c < 3; ++c)
#pragma GCC unroll 4
    for (int k = 0; k < kPairs; ++k) ov[c][k] = OverlaySplit(q[c][k]).over(u[c][k]);
#pragma GCC unroll 4
  for (int k = 0; k < kPairs; ++k) {
    y[k] = lumaPair(ov[0][k], ov[1][k], ov[2][k]);
    y0[k] = _mm_max_pd(lumaPair(u[0][k], u[1][k], u[2][k]), one);
    byY0[k] = _mm_div_pd(one, y0[k]);
    biasY0[k] = _mm_sub_pd(_mm_mul_pd(byY0[k], half), half);
    byY0Split[k] = OverlaySplit(y0[k]);
  }
  Lanes o[3];
#pragma GCC unroll 4
  for (int c = 0; c < 3; ++c)
#pragma GCC unroll 4
    for (int k = 0; k < kPairs; ++k) {
      const __m128d lighten = _mm_max_pd(u[c][k], q[c][k]);
      const __m128d carried = quotientOfWhole(_mm_mul_pd(y[k], u[c][k]), byY0[k], biasY0[k]);
      const __m128d m = floorEighths(_mm_add_pd(_mm_mul_pd(ov[c][k], a), _mm_mul_pd(carried, notA)));
      const __m128d h =
          _mm_max_pd(floorEighths(_mm_add_pd(_mm_mul_pd(lighten, haze), _mm_mul_pd(m, notHaze))), zero);
      const __m128d d = byY0Split[k].over(q[c][k]);
      o[c][k] = _mm_max_pd(floorEighths(_mm_add_pd(_mm_mul_pd(keep, h), _mm_mul_pd(dream, d))), zero);
    }
#pragma GCC unroll 4
  for (int k = 0; k < kPairs; ++k) storePair(out12 + 6 * k, o[0][k], o[1][k], o[2][k]);
  return true;
}

bool pairWeightsApply(const GlowWeights& w) {
  const int32_t weights[4] = {w.colorize, w.haze, w.dream, w.keep};
  for (int32_t v : weights)
    if (v < -kMaxPairWeight || v > kMaxPairWeight) return false;
  return true;
}

}  // namespace
#endif

void mixGlowPixels(const int32_t* u, const int32_t* q, int32_t count, const GlowWeights& w,
                   int32_t* out) {
  int32_t i = 0;
#if defined(__SSE2__)
  if (pairWeightsApply(w)) {
    for (; i + 2 * kPairs <= count; i += 2 * kPairs) {
      const size_t at = static_cast<size_t>(i) * 3;
      if (!mixGlowQuad(u + at, q + at, w, out + at))
        for (int32_t k = 0; k < 2 * kPairs; ++k) mixGlowPixel(u + at + 3 * k, q + at + 3 * k, w, out + at + 3 * k);
    }
  }
#endif
  for (; i < count; ++i) {
    const size_t at = static_cast<size_t>(i) * 3;
    mixGlowPixel(u + at, q + at, w, out + at);
  }
}

void mixGlowPixelUnit(const float u[3], const float q[3], const GlowWeights& w, float out[3]) {
  const float a = w.colorize * (1.0f / 256.0f), c = w.haze * (1.0f / 256.0f);
  const float j = w.dream * (1.0f / 256.0f), k = w.keep * (1.0f / 256.0f);
  float ov[3];
  for (int i = 0; i < 3; ++i)
    ov[i] = q[i] < 0.5f ? 2.0f * u[i] * q[i] : 1.0f - 2.0f * (1.0f - q[i]) * (1.0f - u[i]);
  const float y = (ov[0] * 77.0f + ov[1] * 150.0f + ov[2] * 28.0f) * (1.0f / 256.0f);
  float y0 = (u[0] * 77.0f + u[1] * 150.0f + u[2] * 28.0f) * (1.0f / 256.0f);
  // The integer mix takes a zero luminance as one step of its scale; so does this one, and
  // it never divides by a smaller or negative luminance.
  if (!(y0 >= 1.0f / kGlowUnit)) y0 = 1.0f / kGlowUnit;
  for (int i = 0; i < 3; ++i) {
    const float lighten = u[i] > q[i] ? u[i] : q[i];
    const float m = ov[i] * a + (y * u[i] / y0) * (1.0f - a);
    float h = lighten * c + m * (1.0f - c);
    if (h < 0.0f) h = 0.0f;
    const float d = y0 < 0.5f ? 2.0f * y0 * q[i] : 1.0f - 2.0f * (1.0f - y0) * (1.0f - q[i]);
    const float o = k * h + j * d;
    out[i] = o > 0.0f ? o : 0.0f;
  }
}
