// The 6 x 6 pyramid reduction (integer and float forms) and the level-by-level rebuild.
#include "imaging/reduction.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "host/memory.h"
#include "host/scheduler.h"
#include "host/hostrecord.h"
#include "imaging/imageops.h"
#include "imaging/pixelaccess.h"
#include "imaging/pixelmath.h"
#include "imaging/samplers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Source rows 2y - 2 .. 2y + 3 by source columns 2x - 2 .. 2x + 3; the weights sum to 1640.
constexpr int32_t kReductionWeights[6][6] = {
    {0, 1, 4, 4, 1, 0},       {1, 16, 64, 64, 16, 1}, {4, 64, 256, 256, 64, 4},
    {4, 64, 256, 256, 64, 4}, {1, 16, 64, 64, 16, 1}, {0, 1, 4, 4, 1, 0},
};

// The integer formats divide by 1630 although the weights sum to 1640: every reduction lifts
// 8- and 16-bit values by 1640/1630, as the product always has.
constexpr float kIntegerDivisor = 1.0f / 1630.0f;
constexpr double kFloatWeightSum = 1640.0;

// Destination columns per gathered strip; it divides the tile width, so an aligned strip of
// the destination never crosses a tile seam.
constexpr int32_t kStripColumns = 64;
constexpr int32_t kStripSourceColumns = 2 * kStripColumns + 4;

// Copies `count` pixels of a source row starting at column `first`, positions clamped into
// the level, resolving each tile once per run of pixels.
void gatherClampedRow(const PyramidImage* image, int32_t level, int32_t row, int32_t first,
                      int32_t count, uint8_t* out) {
  const size_t bpp = static_cast<size_t>(image->bytesPerPixel);
  const int32_t maxX = image->maxX[level];
  row = clampToRange(row, image->maxY[level]);
  int32_t i = 0;
  if (first < 0) {
    const uint8_t* edge = pixelAddress<const uint8_t>(image, 0, row, level, static_cast<int>(bpp));
    for (; i < count && first + i < 0; ++i) std::memcpy(out + i * bpp, edge, bpp);
  }
  while (i < count && first + i <= maxX) {
    const int32_t x = first + i;
    int32_t run = count - i;
    if (run > maxX - x + 1) run = maxX - x + 1;
    if (run > kImageTileSize - (x & kImageTileMask)) run = kImageTileSize - (x & kImageTileMask);
    std::memcpy(out + i * bpp, pixelAddress<const uint8_t>(image, x, row, level, static_cast<int>(bpp)),
                static_cast<size_t>(run) * bpp);
    i += run;
  }
  if (i < count) {
    const uint8_t* edge = pixelAddress<const uint8_t>(image, maxX, row, level, static_cast<int>(bpp));
    for (; i < count; ++i) std::memcpy(out + i * bpp, edge, bpp);
  }
}

// The window sum as the reduction defines it for 16-bit samples: each product and each
// partial sum in single precision, truncated after every addition (partial sums above 2^24
// lose their lowest bits).
inline int32_t truncatingWindowSum(const uint16_t* const rows[6], int32_t first, int channels,
                                   int c) {
  int32_t s = 0;
  for (int j = 0; j < 6; ++j) {
    const uint16_t* r = rows[j] + first * channels + c;
    for (int i = 0; i < 6; ++i) {
      const int32_t w = kReductionWeights[j][i];
      if (w == 0) continue;
      const float product = static_cast<float>(w) * static_cast<float>(r[i * channels]);
      s = static_cast<int32_t>(static_cast<float>(s) + product);
    }
  }
  return s;
}

inline int32_t integerResult(int32_t sum, float maximum) {
  float v = static_cast<float>(sum) * kIntegerDivisor;
  if (v > maximum) v = maximum;
  return static_cast<int32_t>(v);
}

inline float floatResult(double sum) {
  const float v = static_cast<float>(sum / kFloatWeightSum);
  return v < 0.0f ? 0.0f : v > 65535.0f ? 65535.0f : v;
}

inline int32_t clampTriple(int32_t v) { return v < -32767 ? -32767 : v > 32767 ? 32767 : v; }

// One destination pixel of a float or three-channel format from the six gathered source rows;
// `first` is the strip index of the window's left column.
// Three signed channels by 2 x 2 sums: channels 0 and 1 at twice the mean, channel 2 the mean.
void reduceTriple16(const uint8_t* const bytes[6], int32_t first, uint8_t* out) {
  const int16_t* top = reinterpret_cast<const int16_t*>(bytes[2]) + (first + 2) * 3;
  const int16_t* bottom = reinterpret_cast<const int16_t*>(bytes[3]) + (first + 2) * 3;
  int16_t stored[3];
  for (int c = 0; c < 3; ++c) {
    const int32_t sum = top[c] + top[3 + c] + bottom[c] + bottom[3 + c];
    stored[c] = static_cast<int16_t>(clampTriple(c < 2 ? sum / 2 : sum / 4));
  }
  std::memcpy(out, stored, sizeof stored);
}

// Bits needed for v > 0.
inline int32_t bitLength(uint32_t v) {
#if defined(__GNUC__)
  return 32 - __builtin_clz(v);
#else
  int32_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
#endif
}

// The stored 16-bit value of a window from its exact sum. Below 2^24 the single-precision steps
// are exact. Above it, each of the 32 additions is off by at most half a unit of the sum's last
// place, so the steps land within 16 units of the exact sum; when the stored value is the same
// at both ends of that span it is the stored value, and only otherwise are the steps replayed.
inline int32_t stored16(int32_t exact, const uint16_t* const rows[6], int32_t first, int channels,
                        int c) {
  if (exact < (1 << 24)) return integerResult(exact, 32768.0f);
  const int32_t unit = 1 << (bitLength(static_cast<uint32_t>(exact) + 256) - 24);
  const int32_t low = integerResult(exact - 16 * unit, 32768.0f);
  const int32_t high = integerResult(exact + 16 * unit, 32768.0f);
  if (low == high) return low;
  return integerResult(truncatingWindowSum(rows, first, channels, c), 32768.0f);
}

// The integer formats through column sums: the window's rows 2y - 1 .. 2y + 2 weigh the columns
// by 1, 16, 64, 64, 16, 1 (times 1, 4, 4, 1) and rows 2y - 2 and 2y + 3 by 0, 1, 4, 4, 1, 0, so
// each source column's two vertical sums serve the three windows that cover it. Integer sums
// are exact in any order; the float formats sum in double, exact for a flat window.
template <int kChannels, typename Sum, typename Load, typename Store>
void reduceStrip(const uint8_t* const rows[6], int32_t count, uint8_t* out, int32_t bpp,
                 Load load, Store store) {
  const int32_t columns = 2 * count + 4;
  Sum outer[kChannels][kStripSourceColumns];
  Sum inner[kChannels][kStripSourceColumns];
  for (int32_t i = 0; i < columns; ++i) {
    Sum v[6][4];
    for (int j = 0; j < 6; ++j) load(rows[j], i, v[j]);
    for (int c = 0; c < kChannels; ++c) {
      outer[c][i] = v[0][c] + v[5][c];
      inner[c][i] = v[1][c] + v[4][c] + 4 * (v[2][c] + v[3][c]);
    }
  }
  for (int32_t k = 0; k < count; ++k) {
    const int32_t f = 2 * k;
    Sum sums[4];
    for (int c = 0; c < kChannels; ++c) {
      const Sum* o = outer[c] + f;
      const Sum* n = inner[c] + f;
      sums[c] = o[1] + o[4] + 4 * (o[2] + o[3]) + n[0] + n[5] + 16 * (n[1] + n[4]) +
                64 * (n[2] + n[3]);
    }
    store(out + static_cast<size_t>(k) * bpp, sums, f);
  }
}

inline void loadFloats(const uint8_t* r, int32_t i, int channels, double* v) {
  float x[4];
  std::memcpy(x, r + 4 * channels * static_cast<size_t>(i), 4 * static_cast<size_t>(channels));
  for (int c = 0; c < channels; ++c) v[c] = x[c];
}

// Runs the strip of a format with a 6 x 6 reduction; false for the other formats.
bool reduceStripOfFormat(int32_t format, const uint8_t* const rows[6], int32_t count,
                         uint8_t* out) {
  const uint16_t* const* rows16 = reinterpret_cast<const uint16_t* const*>(rows);
  switch (format) {
    case kFormatGrey8:
      reduceStrip<1, int32_t>(
          rows, count, out, 1, [](const uint8_t* r, int32_t i, int32_t* v) { v[0] = r[i]; },
          [](uint8_t* o, const int32_t* s, int32_t) {
            *o = static_cast<uint8_t>(integerResult(s[0], 255.0f));
          });
      return true;
    case kFormatGrey16:
      reduceStrip<1, int32_t>(
          rows, count, out, 2,
          [](const uint8_t* r, int32_t i, int32_t* v) {
            uint16_t x;
            std::memcpy(&x, r + 2 * i, 2);
            v[0] = x;
          },
          [rows16](uint8_t* o, const int32_t* s, int32_t f) {
            const uint16_t x = static_cast<uint16_t>(stored16(s[0], rows16, f, 1, 0));
            std::memcpy(o, &x, 2);
          });
      return true;
    case kFormatRgba8:
      reduceStrip<4, int32_t>(
          rows, count, out, 4,
          [](const uint8_t* r, int32_t i, int32_t* v) {
            uint32_t w;
            std::memcpy(&w, r + 4 * i, 4);
            unpackRgba8(w, v);
          },
          [](uint8_t* o, const int32_t* s, int32_t) {
            const uint32_t w = packRgba8(integerResult(s[0], 255.0f), integerResult(s[1], 255.0f),
                                         integerResult(s[2], 255.0f), integerResult(s[3], 255.0f));
            std::memcpy(o, &w, 4);
          });
      return true;
    case kFormatRgba16:
      reduceStrip<4, int32_t>(
          rows, count, out, 8,
          [](const uint8_t* r, int32_t i, int32_t* v) {
            uint16_t x[4];
            std::memcpy(x, r + 8 * i, 8);
            for (int c = 0; c < 4; ++c) v[c] = x[c];
          },
          [rows16](uint8_t* o, const int32_t* s, int32_t f) {
            uint16_t x[4];
            for (int c = 0; c < 4; ++c) x[c] = static_cast<uint16_t>(stored16(s[c], rows16, f, 4, c));
            std::memcpy(o, x, 8);
          });
      return true;
    case kFormatGreyFloat:
      reduceStrip<1, double>(
          rows, count, out, 4, [](const uint8_t* r, int32_t i, double* v) { loadFloats(r, i, 1, v); },
          [](uint8_t* o, const double* s, int32_t) {
            const float x = floatResult(s[0]);
            std::memcpy(o, &x, 4);
          });
      return true;
    case kFormatRgbaFloat:
      reduceStrip<4, double>(
          rows, count, out, 16, [](const uint8_t* r, int32_t i, double* v) { loadFloats(r, i, 4, v); },
          [](uint8_t* o, const double* s, int32_t) {
            const float x[4] = {floatResult(s[0]), floatResult(s[1]), floatResult(s[2]), floatResult(s[3])};
            std::memcpy(o, x, 16);
          });
      return true;
    default: return false;
  }
}

typedef void (*ReducePixel)(const uint8_t* const rows[6], int32_t first, uint8_t* out);

ReducePixel reducerFor(int32_t format) {
  switch (format) {
    case kFormatTriple16: return reduceTriple16;
    default: return nullptr;  // the 6 x 6 formats go by strips
  }
}

// ---- the float reduction ----

// The six taps of a destination pixel along each axis, in destination pixels from its centre.
constexpr float kFloatTapOffsets[6] = {-1.25f, -0.75f, -0.25f, 0.25f, 0.75f, 1.25f};

// The finished destination pixel as writeImagePixel stores the clamped sums: the position lies
// inside the level.
void writeFloatReduction(PyramidImage* image, int32_t target, int32_t x, int32_t y,
                         const float sum[4]) {
  const float scale = 1.0f / 1640.0f;
  const float out[4] = {clampFloat(sum[0] * scale, 0.0f, 65535.0f), clampFloat(sum[1] * scale, 0.0f, 65535.0f),
                        clampFloat(sum[2] * scale, 0.0f, 65535.0f), clampFloat(sum[3] * scale, 0.0f, 1.0f)};
  if (image->format == kFormatRgbaFloat) {
    std::memcpy(pixelAddress<float>(image, x, y, target, 4), out, sizeof out);
    return;
  }
  const float m = image->maxValue;
  int32_t c[4];
  for (int k = 0; k < 4; ++k) c[k] = truncateToInt(out[k] * m);
  if (image->format == kFormatRgba16) writePixelRgba16Direct(x, y, image, target, c[0], c[1], c[2], c[3]);
  else writePixelRgba8Direct(x, y, image, target, c[0], c[1], c[2], c[3]);
}

// writeFloatReduction for destination pixels x0 .. x0 + count - 1 of row y, their sums four
// floats apart, each tile's row found once.
void writeFloatReductionRow(PyramidImage* image, int32_t target, int32_t x0, int32_t y, int32_t count,
                            const float* sums) {
  const size_t bpp = static_cast<size_t>(image->bytesPerPixel);
  const int32_t format = image->format;
  uint8_t* p = nullptr;
  for (int32_t k = 0; k < count; ++k, p += bpp) {
    const int32_t x = x0 + k;
    if (!p || (x & kImageTileMask) == 0) p = pixelAddress<uint8_t>(image, x, y, target, static_cast<int>(bpp));
#if defined(__SSE2__)
    // clampFloat and truncateToInt lane by lane.
    const __m128 zero = _mm_setzero_ps();
    const __m128 high = _mm_setr_ps(65535.0f, 65535.0f, 65535.0f, 1.0f);
    __m128 v = _mm_mul_ps(_mm_loadu_ps(sums + 4 * k), _mm_set1_ps(1.0f / 1640.0f));
    const __m128 above = _mm_cmpgt_ps(v, high);
    v = _mm_or_ps(_mm_and_ps(above, high), _mm_andnot_ps(above, v));
    v = _mm_andnot_ps(_mm_cmplt_ps(v, zero), v);
    if (format == kFormatRgbaFloat) {
      _mm_storeu_ps(reinterpret_cast<float*>(p), v);
      continue;
    }
    const __m128 scaled = _mm_mul_ps(v, _mm_set1_ps(image->maxValue));
    const __m128i largest = _mm_castps_si128(_mm_cmpge_ps(scaled, _mm_set1_ps(2147483520.0f)));
    __m128i whole = _mm_cvttps_epi32(scaled);
    whole = _mm_or_si128(_mm_and_si128(largest, _mm_set1_epi32(INT32_MAX)), _mm_andnot_si128(largest, whole));
    whole = _mm_and_si128(whole, _mm_castps_si128(_mm_cmpeq_ps(scaled, scaled)));
    int32_t c[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c), whole);
#else
    const float scale = 1.0f / 1640.0f;
    const float out[4] = {clampFloat(sums[4 * k] * scale, 0.0f, 65535.0f), clampFloat(sums[4 * k + 1] * scale, 0.0f, 65535.0f),
                          clampFloat(sums[4 * k + 2] * scale, 0.0f, 65535.0f), clampFloat(sums[4 * k + 3] * scale, 0.0f, 1.0f)};
    if (format == kFormatRgbaFloat) {
      std::memcpy(p, out, sizeof out);
      continue;
    }
    int32_t c[4];
    for (int n = 0; n < 4; ++n) c[n] = truncateToInt(out[n] * image->maxValue);
#endif
    if (format == kFormatRgba16) {
      const uint16_t w[4] = {static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]), static_cast<uint16_t>(c[2]),
                             static_cast<uint16_t>(c[3])};
      std::memcpy(p, w, sizeof w);
    } else {
      const uint32_t w = packRgba8(c[0], c[1], c[2], c[3]);
      std::memcpy(p, &w, sizeof w);
    }
  }
}

// One axis of a bilinear read of an image that clamps its unit coordinates: the two source
// pixels it blends (clamped into the level) and the weight of the second.
struct BilinearTap {
  int32_t first, second;
  float fraction;
};

// What sampleImageBilinear computes along one axis: its corners at unit and unit + step are each
// clamped to 0..1 and read at their truncated positions; the fraction is the first corner's.
inline BilinearTap bilinearTap(float unit, float step, float scale, int32_t last) {
  const float a = clampFloat(unit, 0.0f, 1.0f);
  const float b = clampFloat(unit + step, 0.0f, 1.0f);
  const float p = a * scale - 0.5f;
  return BilinearTap{clampToRange(truncateToInt(p), last),
                     clampToRange(truncateToInt(b * scale - 0.5f), last), p - std::trunc(p)};
}

// Pixels first .. first + count - 1 of a row of a colour level as readImagePixel gives them,
// four floats per pixel; the pixels lie inside the level.
void loadUnitRow(const PyramidImage* image, int32_t level, int32_t row, int32_t first,
                 int32_t count, float* out) {
  const float k = image->invMaxValue;
  for (int32_t i = 0; i < count;) {
    const int32_t x = first + i;
    int32_t run = kImageTileSize - (x & kImageTileMask);
    if (run > count - i) run = count - i;
    float* o = out + static_cast<size_t>(i) * 4;
    switch (image->format) {
      case kFormatRgba8: {
        const uint32_t* p = pixelAddress<const uint32_t>(image, x, row, level);
#if defined(__SSE2__)
        // unpackRgba8's channels (the word's bytes from the highest) converted and scaled alike.
        const __m128i zero = _mm_setzero_si128();
        const __m128 scale = _mm_set1_ps(k);
        for (int32_t n = 0; n < run; ++n, o += 4) {
          const __m128i bytes = _mm_cvtsi32_si128(static_cast<int32_t>(p[n]));
          const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
          const __m128i channels = _mm_shuffle_epi32(lanes, _MM_SHUFFLE(0, 1, 2, 3));
          _mm_storeu_ps(o, _mm_mul_ps(_mm_cvtepi32_ps(channels), scale));
        }
#else
        for (int32_t n = 0; n < run; ++n, o += 4) {
          int32_t c[4];
          unpackRgba8(p[n], c);
          for (int ch = 0; ch < 4; ++ch) o[ch] = static_cast<float>(c[ch]) * k;
        }
#endif
        break;
      }
      case kFormatRgba16: {
        const uint16_t* p = pixelAddress<const uint16_t>(image, x, row, level, 4);
        int32_t n = 0;
#if defined(__SSE2__)
        // The same exact conversions and products, a pixel at a time.
        const __m128 scale = _mm_set1_ps(k);
        for (; n < run * 4; n += 4) {
          const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n));
          _mm_storeu_ps(o + n, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, _mm_setzero_si128())), scale));
        }
#endif
        for (; n < run * 4; ++n) o[n] = static_cast<float>(static_cast<int32_t>(p[n])) * k;
        break;
      }
      default:
        std::memcpy(o, pixelAddress<const float>(image, x, row, level, 4),
                    static_cast<size_t>(run) * 4 * sizeof(float));
        break;
    }
    i += run;
  }
}

// Destination columns per strip of the row-wise float reduction, and the source rows it keeps
// blended (a destination row reads at most twelve).
constexpr int32_t kFloatStripColumns = 128;
constexpr int kBlendedRowSlots = 16;

// Source rows blended horizontally for every tap of a strip's columns: six taps of four floats
// per destination column, kept for the next destination rows that read them.
struct BlendedRows {
  int32_t rows[kBlendedRowSlots];
  float* data;
  size_t slotFloats;
  const BilinearTap* taps;
  int32_t entries;  // taps per row
  int32_t firstSource, sourceCount;
  float* unitRow;
};

// A row tap's two blended source rows mixed by its fraction, for every tap of a strip's
// columns. Destination row y + 1 reads the same row taps as row y's last four, so each is kept
// for the rows after it, found again by its rows and fraction.
constexpr int kTapRowSlots = 8;

struct TapRows {
  int32_t first[kTapRowSlots], second[kTapRowSlots];
  uint32_t fraction[kTapRowSlots];
  bool valid[kTapRowSlots];
  float* data;  // kTapRowSlots slots of slotFloats
};

inline uint32_t fractionBits(const BilinearTap& tap) {
  uint32_t bits;
  std::memcpy(&bits, &tap.fraction, sizeof bits);
  return bits;
}

inline bool sameTap(const TapRows& t, int s, const BilinearTap& tap) {
  return t.valid[s] && t.first[s] == tap.first && t.second[s] == tap.second && t.fraction[s] == fractionBits(tap);
}

inline bool sameTap(const BilinearTap& a, const BilinearTap& b) {
  return a.first == b.first && a.second == b.second && fractionBits(a) == fractionBits(b);
}

#if defined(__SSE2__)
// One row tap's share of a destination pixel: its six column taps at `a`, weighed w0, w1, w2,
// w2, w1, w0, added in order.
inline __m128 addTapRow(__m128 total, const float* a, float w0, float w1, float w2) {
  total = _mm_add_ps(total, _mm_mul_ps(_mm_loadu_ps(a), _mm_set1_ps(w0)));
  total = _mm_add_ps(total, _mm_mul_ps(_mm_loadu_ps(a + 4), _mm_set1_ps(w1)));
  total = _mm_add_ps(total, _mm_mul_ps(_mm_loadu_ps(a + 8), _mm_set1_ps(w2)));
  total = _mm_add_ps(total, _mm_mul_ps(_mm_loadu_ps(a + 12), _mm_set1_ps(w2)));
  total = _mm_add_ps(total, _mm_mul_ps(_mm_loadu_ps(a + 16), _mm_set1_ps(w1)));
  return _mm_add_ps(total, _mm_mul_ps(_mm_loadu_ps(a + 20), _mm_set1_ps(w0)));
}

// The first and last row taps, whose corner taps weigh nothing.
inline __m128 addOuterTapRow(__m128 total, const float* a) {
  total = _mm_add_ps(total, _mm_mul_ps(_mm_loadu_ps(a + 4), _mm_set1_ps(1.0f)));
  total = _mm_add_ps(total, _mm_mul_ps(_mm_loadu_ps(a + 8), _mm_set1_ps(4.0f)));
  total = _mm_add_ps(total, _mm_mul_ps(_mm_loadu_ps(a + 12), _mm_set1_ps(4.0f)));
  return _mm_add_ps(total, _mm_mul_ps(_mm_loadu_ps(a + 16), _mm_set1_ps(1.0f)));
}
#endif

const float* blendedRow(const PyramidImage* image, int32_t level, BlendedRows* b, int32_t row,
                        const int32_t needed[12]) {
  int slot = -1;
  for (int s = 0; s < kBlendedRowSlots; ++s)
    if (b->rows[s] == row) return b->data + static_cast<size_t>(s) * b->slotFloats;
  // The lowest row that this destination row does not read makes room (rows only go down).
  for (int s = 0; s < kBlendedRowSlots; ++s) {
    bool inUse = false;
    for (int n = 0; n < 12; ++n) inUse = inUse || needed[n] == b->rows[s];
    if (!inUse && (slot < 0 || b->rows[s] < b->rows[slot])) slot = s;
  }
  b->rows[slot] = row;
  float* out = b->data + static_cast<size_t>(slot) * b->slotFloats;
  loadUnitRow(image, level, row, b->firstSource, b->sourceCount, b->unitRow);
  for (int32_t t = 0; t < b->entries; ++t, out += 4) {
    const BilinearTap& tap = b->taps[t];
    const float* a0 = b->unitRow + static_cast<size_t>(tap.first - b->firstSource) * 4;
    const float* a1 = b->unitRow + static_cast<size_t>(tap.second - b->firstSource) * 4;
#if defined(__SSE2__)
    const __m128 first = _mm_loadu_ps(a0);
    _mm_storeu_ps(out, _mm_add_ps(first, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(a1), first), _mm_set1_ps(tap.fraction))));
#else
    for (int c = 0; c < 4; ++c) out[c] = a0[c] + (a1[c] - a0[c]) * tap.fraction;
#endif
  }
  return b->data + static_cast<size_t>(slot) * b->slotFloats;
}

// The float reduction of a piece with the arithmetic of 36 sampleImageBilinear reads per pixel,
// the sums in the same order, but each column's and each row's taps resolved once and each source
// row converted and blended along x once per strip. False when the image's unit coordinates are
// not clamped, its format is not a colour format, or there is no memory for it.
bool reduceFloatByRows(PyramidImage* image, int32_t level, const VRect& rect) {
  const int32_t f = image->format;
  if (image->wrapType != kWrapClampBoth) return false;
  if (f != kFormatRgba8 && f != kFormatRgba16 && f != kFormatRgbaFloat) return false;
  const int32_t target = level + 1;
  const int32_t width = rect.right - rect.left;
  const int32_t columns = width < kFloatStripColumns ? width : kFloatStripColumns;
  const size_t slotFloats = static_cast<size_t>(columns) * 6 * 4;
  // A strip's taps span at most 2.5 source pixels per destination column and a few more.
  const int32_t maxSource = image->maxX[level] + 1;
  const size_t floats = slotFloats * (kBlendedRowSlots + kTapRowSlots) + static_cast<size_t>(maxSource) * 4 +
                        static_cast<size_t>(columns) * 4;
  const size_t bytes = floats * sizeof(float) + static_cast<size_t>(columns * 8 + 4) * sizeof(BilinearTap);
  BufferId id = 0;
  void* block = allocHeapBuffer(bytes, &id, image->allocator);
  if (!block) return false;
  float* data = static_cast<float*>(block);
  BilinearTap* taps = reinterpret_cast<BilinearTap*>(data + floats);
  BilinearTap* positions = taps + columns * 6;
  float* rowSums = data + floats - static_cast<size_t>(columns) * 4;

  const float invW = image->invWidth[target], invH = image->invHeight[target];
  const float stepX = image->invWidth[level], stepY = image->invHeight[level];
  const float scaleX = image->levelScaleX[level], scaleY = image->levelScaleY[level];
  const int32_t maxX = image->maxX[level], maxY = image->maxY[level];
  for (int32_t x0 = rect.left; x0 < rect.right; x0 += columns) {
    const int32_t count = rect.right - x0 < columns ? rect.right - x0 : columns;
    BlendedRows b;
    for (int s = 0; s < kBlendedRowSlots; ++s) b.rows[s] = -1;
    b.data = data;
    b.slotFloats = slotFloats;
    b.taps = taps;
    b.unitRow = data + slotFloats * (kBlendedRowSlots + kTapRowSlots);
    TapRows tapRows;
    for (int s = 0; s < kTapRowSlots; ++s) tapRows.valid[s] = false;
    tapRows.data = data + slotFloats * kBlendedRowSlots;
    int32_t lowest = maxX, highest = 0;
    for (int32_t k = 0; k < count; ++k)
      for (int i = 0; i < 6; ++i) {
        const float u = (static_cast<float>(x0 + k) + 0.5f + kFloatTapOffsets[i]) * invW;
        const BilinearTap t = bilinearTap(u, stepX, scaleX, maxX);
        taps[k * 6 + i] = t;
        lowest = t.first < lowest ? t.first : lowest;
        highest = t.second > highest ? t.second : highest;
      }
    b.firstSource = lowest;
    b.sourceCount = highest - lowest + 1;
    // Column k + 1's taps are column k's shifted by two (the tap offsets are half a destination
    // pixel apart): where they are the same, each source row is blended once per half pixel and
    // column k reads taps 2k .. 2k + 5.
    bool shifted = true;
    for (int32_t k = 0; k < count && shifted; ++k)
      for (int i = 0; i < 6; ++i) {
        const int32_t p = 2 * k + i;
        if (k > 0 && i < 4) shifted = shifted && sameTap(positions[p], taps[k * 6 + i]);
        else positions[p] = taps[k * 6 + i];
      }
    int32_t stride = 24;
    b.entries = count * 6;
    if (shifted) {
      std::memcpy(taps, positions, static_cast<size_t>(2 * count + 4) * sizeof(BilinearTap));
      stride = 8;
      b.entries = 2 * count + 4;
    }

    for (int32_t y = rect.top; y < rect.bottom; ++y) {
      BilinearTap rowTaps[6];
      int32_t needed[12];
      for (int j = 0; j < 6; ++j) {
        const float v = (static_cast<float>(y) + 0.5f + kFloatTapOffsets[j]) * invH;
        rowTaps[j] = bilinearTap(v, stepY, scaleY, maxY);
        needed[2 * j] = rowTaps[j].first;
        needed[2 * j + 1] = rowTaps[j].second;
      }
      // This row's taps: those the row before read are kept, the others fill slots no tap of
      // this row holds.
      const float* tapRow[6];
      bool held[kTapRowSlots] = {};
      bool found[6];
      for (int j = 0; j < 6; ++j) {
        found[j] = false;
        for (int s = 0; s < kTapRowSlots && !found[j]; ++s)
          if (sameTap(tapRows, s, rowTaps[j])) {
            tapRow[j] = tapRows.data + static_cast<size_t>(s) * slotFloats;
            held[s] = found[j] = true;
          }
      }
      for (int j = 0; j < 6; ++j) {
        if (found[j]) continue;
        int s = 0;
        while (held[s]) ++s;
        held[s] = true;
        tapRows.valid[s] = true;
        tapRows.first[s] = rowTaps[j].first;
        tapRows.second[s] = rowTaps[j].second;
        std::memcpy(&tapRows.fraction[s], &rowTaps[j].fraction, sizeof(uint32_t));
        float* out = tapRows.data + static_cast<size_t>(s) * slotFloats;
        tapRow[j] = out;
        const float* a = blendedRow(image, level, &b, rowTaps[j].first, needed);
        const float* c = blendedRow(image, level, &b, rowTaps[j].second, needed);
        const float fy = rowTaps[j].fraction;
        const size_t n = static_cast<size_t>(b.entries) * 4;
#if defined(__SSE2__)
        const __m128 f = _mm_set1_ps(fy);
        for (size_t e = 0; e < n; e += 4) {
          const __m128 top = _mm_loadu_ps(a + e);
          _mm_storeu_ps(out + e, _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(c + e), top), f)));
        }
#else
        for (size_t e = 0; e < n; ++e) out[e] = a[e] + (c[e] - a[e]) * fy;
#endif
      }
      for (int32_t k = 0; k < count; ++k) {
        float* sum = rowSums + 4 * k;
#if defined(__SSE2__)
        // The four channels side by side, each lane the scalar steps in their order.
        const size_t at = static_cast<size_t>(k) * stride;
        __m128 total = addOuterTapRow(_mm_setzero_ps(), tapRow[0] + at);
        total = addTapRow(total, tapRow[1] + at, 1.0f, 16.0f, 64.0f);
        total = addTapRow(total, tapRow[2] + at, 4.0f, 64.0f, 256.0f);
        total = addTapRow(total, tapRow[3] + at, 4.0f, 64.0f, 256.0f);
        total = addTapRow(total, tapRow[4] + at, 1.0f, 16.0f, 64.0f);
        total = addOuterTapRow(total, tapRow[5] + at);
        _mm_storeu_ps(sum, total);
#else
        sum[0] = sum[1] = sum[2] = sum[3] = 0.0f;
        for (int j = 0; j < 6; ++j) {
          const float* a = tapRow[j] + static_cast<size_t>(k) * stride;
          for (int i = 0; i < 6; ++i) {
            const int32_t w = kReductionWeights[j][i];
            if (w == 0) continue;
            const float wf = static_cast<float>(w);
            for (int ch = 0; ch < 4; ++ch) sum[ch] += a[i * 4 + ch] * wf;
          }
        }
#endif
      }
      writeFloatReductionRow(image, target, x0, y, count, rowSums);
    }
  }
  freeHeapBuffer(&block, &id, image->allocator);
  return true;
}

// The part of rect inside the destination level; false when nothing is left.
bool clipToLevel(const PyramidImage* image, int32_t level, VRect* rect) {
  if (rect->left < 0) rect->left = 0;
  if (rect->top < 0) rect->top = 0;
  if (rect->right > image->levelWidth[level]) rect->right = image->levelWidth[level];
  if (rect->bottom > image->levelHeight[level]) rect->bottom = image->levelHeight[level];
  return rect->left < rect->right && rect->top < rect->bottom;
}

}  // namespace

void reducePyramidLevel(PyramidImage* image, int32_t level, VRect rect) {
  if (!hasImageTiles(image) || level < 0 || level + 1 > image->topLevel) return;
  const int32_t target = level + 1;
  if (!clipToLevel(image, target, &rect)) return;
  const ReducePixel reduce = reducerFor(image->format);
  const int32_t f = image->format;
  const bool strips = f == kFormatGrey8 || f == kFormatGrey16 || f == kFormatRgba8 ||
                      f == kFormatRgba16 || f == kFormatGreyFloat || f == kFormatRgbaFloat;
  if (!reduce && !strips) return;  // format 2 keeps whatever its upper levels hold
  const int32_t bpp = image->bytesPerPixel;

  uint8_t strip[6][kStripSourceColumns * kMaxPixelBytes];
  const uint8_t* rows[6] = {strip[0], strip[1], strip[2], strip[3], strip[4], strip[5]};
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    for (int32_t x0 = rect.left; x0 < rect.right;) {
      int32_t x1 = (x0 / kStripColumns + 1) * kStripColumns;
      if (x1 > rect.right) x1 = rect.right;
      const int32_t count = x1 - x0;
      for (int j = 0; j < 6; ++j)
        gatherClampedRow(image, level, 2 * y - 2 + j, 2 * x0 - 2, 2 * count + 4, strip[j]);
      uint8_t* out = pixelAddress<uint8_t>(image, x0, y, target, bpp);
      if (!reduceStripOfFormat(image->format, rows, count, out))
        for (int32_t k = 0; k < count; ++k) reduce(rows, 2 * k, out + static_cast<size_t>(k) * bpp);
      x0 = x1;
    }
  }
}

void reducePyramidLevelFloat(PyramidImage* image, int32_t level, VRect rect) {
  if (!hasImageTiles(image) || level < 0 || level + 1 > image->topLevel) return;
  const int32_t target = level + 1;
  if (!clipToLevel(image, target, &rect)) return;
  if (reduceFloatByRows(image, level, rect)) return;
  const float invW = image->invWidth[target], invH = image->invHeight[target];
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    float v[6];
    for (int j = 0; j < 6; ++j) v[j] = (static_cast<float>(y) + 0.5f + kFloatTapOffsets[j]) * invH;
    for (int32_t x = rect.left; x < rect.right; ++x) {
      float u[6];
      for (int i = 0; i < 6; ++i) u[i] = (static_cast<float>(x) + 0.5f + kFloatTapOffsets[i]) * invW;
      float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int j = 0; j < 6; ++j) {
        for (int i = 0; i < 6; ++i) {
          const int32_t w = kReductionWeights[j][i];
          if (w == 0) continue;
          const ColorRGBA c = sampleImageBilinear(u[i], v[j], image, level);
          const float wf = static_cast<float>(w);
          sum[0] += c.red * wf;
          sum[1] += c.green * wf;
          sum[2] += c.blue * wf;
          sum[3] += c.alpha * wf;
        }
      }
      writeFloatReduction(image, target, x, y, sum);
    }
  }
}

void initImageOpRegion(RenderRegion* region) {
  std::memset(region, 0, sizeof *region);
  region->scale = 1.0f;
}

namespace {

// Reduces level `level` into level + 1; false when a cancel cut the pass off.
bool reduceOneLevel(PyramidImage* image, int32_t level) {
  RenderRegion region;
  initImageOpRegion(&region);
  region.image = image;
  region.level = level;
  region.rect = levelRect(image, level + 1);
  // The pass returns when the whole level is written, so the next one reads it complete.
  return renderRegion(image->floatReduction ? kJobReduceFloat : kJobReduce, kSplitTiles, region);
}

}  // namespace

void rebuildPyramidFrom(PyramidImage* image, int32_t level) {
  if (!image) return;
  if (level < 0) level = 0;
  image->pendingLevel = 0;
  for (; level < image->topLevel; ++level) {
    if (!reduceOneLevel(image, level)) {
      // The levels from here up are partly written: nothing may take them as built.
      if (image->pyramidState > kPyramidLevel0Filled) image->pyramidState = kPyramidLevel0Filled;
      return;
    }
  }
  image->pyramidState = kPyramidRebuilt;
}

void deferPyramidLevels(PyramidImage* image) {
  if (!hasImageTiles(image)) return;
  image->pendingLevel = image->topLevel > 0 ? 1 : 0;
  image->pyramidState = kPyramidRebuilt;
}

void ensurePyramidLevels(PyramidImage* image, int32_t level) {
  if (!hasImageTiles(image) || image->pendingLevel <= 0 || level < image->pendingLevel) return;
  if (level > image->topLevel) level = image->topLevel;
  // The building happens inside a pass whose progress counts its own pieces only: outside a
  // pass (current pass -1) the scheduler reports nothing.
  PluginParameters* p = gModule.parameters;
  const int32_t currentPass = p ? p->currentPass : -1;
  if (p) p->currentPass = -1;
  while (image->pendingLevel > 0 && image->pendingLevel <= level) {
    if (!reduceOneLevel(image, image->pendingLevel - 1)) break;
    image->pendingLevel = image->pendingLevel < image->topLevel ? image->pendingLevel + 1 : 0;
  }
  if (p) p->currentPass = currentPass;
}

void rebuildPyramid(PyramidImage* image) {
  if (!image || image->edgeMode == kEdgeKeepLevels) return;
  rebuildPyramidFrom(image, 0);
}
