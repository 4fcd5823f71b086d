// Box passes along rows and columns with running sums, the line transfer between the tile
// store and a packed buffer, and the three-box Gaussian approximation.
#include "imaging/blur.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/memory.h"
#include "host/scheduler.h"
#include "imaging/imageops.h"
#include "imaging/pixelaccess.h"

namespace {

bool isBoxFormat(int32_t format) {
  return format == kFormatGrey8 || format == kFormatGrey16 || format == kFormatRgba8 ||
         format == kFormatRgba16 || format == kFormatGreyFloat;
}

inline int32_t clampIndex(int64_t k, int32_t last) {
  return k < 0 ? 0 : k > last ? last : static_cast<int32_t>(k);
}

// The smallest shift of at least 1 that brings value >> (shift - 1) to 1021 or below.
int32_t tableShift(int64_t value) {
  int32_t s = 1;
  while ((value >> (s - 1)) > 1021) ++s;
  return s;
}

void buildReciprocals8(BlurWorkspace* ws, int32_t n) {
  const int64_t top = int64_t{n} * 255;
  const int32_t s = top <= 510 ? 0 : tableShift(top);
  for (int64_t i = 0; i <= 510; ++i) ws->reciprocals[i] = static_cast<int32_t>((i << s) / n);
  ws->shift1 = s;
  ws->cachedWidth = n;
}

void buildReciprocals16(BlurWorkspace* ws, int32_t n) {
  const int32_t s1 = tableShift(int64_t{n} * 32768);
  int64_t m = 0;
  for (int64_t i = 0; i <= 510; ++i) {
    const int64_t q = (i << s1) / n;
    ws->reciprocals[i] = static_cast<int32_t>(q);
    const int64_t rest = ((i + 1) << s1) - n * q;
    if (rest > m) m = rest;
  }
  const int32_t s2 = m <= 510 ? 0 : tableShift(m);
  for (int64_t j = 0; j <= 510; ++j) ws->reciprocals[511 + j] = static_cast<int32_t>((j << s2) / n);
  ws->shift1 = s1;
  ws->shift2 = s2;
  ws->cachedWidth = n;
}

inline int32_t lookup8(const BlurWorkspace* ws, int64_t sum, int32_t n) {
  int64_t index = sum >> ws->shift1;
  int32_t q = ws->reciprocals[index > 510 ? 510 : index];
  if (int64_t{n} * (q + 1) <= sum) ++q;
  return q;
}

inline int32_t lookup16(const BlurWorkspace* ws, int64_t sum, int32_t n) {
  int64_t index = sum >> ws->shift1;
  // Stored values above 32768 would index past the table; they are held at its end.
  const int32_t q1 = ws->reciprocals[index > 510 ? 510 : index];
  int64_t rest = (sum - int64_t{n} * q1) >> ws->shift2;
  if (rest > 510) rest = 510;
  if (rest < 0) rest = 0;
  return q1 + ws->reciprocals[511 + rest];
}

// Per-format arithmetic of the box family: which channels are summed, how a window sum becomes
// the stored value, and what the other channels become.
struct BoxGrey8 {
  typedef int64_t Sum;
  static constexpr int kBytes = 1, kChannels = 1;
  static void prepare(BlurWorkspace* ws, int32_t n) {
    if (ws->cachedWidth != n) buildReciprocals8(ws, n);
  }
  static Sum load(const uint8_t* p, int) { return p[0]; }
  static void store(uint8_t* p, const Sum* s, int32_t n, const BlurWorkspace* ws, float) {
    p[0] = static_cast<uint8_t>(lookup8(ws, s[0], n));
  }
};

struct BoxGrey16 {
  typedef int64_t Sum;
  static constexpr int kBytes = 2, kChannels = 1;
  static void prepare(BlurWorkspace*, int32_t) {}
  static Sum load(const uint8_t* p, int) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  // floor(S / n) from a double estimate corrected to the exact quotient: no division per pixel.
  static void store(uint8_t* p, const Sum* s, int32_t n, const BlurWorkspace*, float inverse) {
    int64_t q = static_cast<int64_t>(static_cast<double>(s[0]) * static_cast<double>(inverse));
    while (q > 0 && q * n > s[0]) --q;
    while ((q + 1) * n <= s[0]) ++q;
    const uint16_t v = static_cast<uint16_t>(q);
    std::memcpy(p, &v, 2);
  }
};

struct BoxRgba8 {
  typedef int64_t Sum;
  static constexpr int kBytes = 4, kChannels = 3;
  static void prepare(BlurWorkspace* ws, int32_t n) {
    if (ws->cachedWidth != n) buildReciprocals8(ws, n);
  }
  static Sum load(const uint8_t* p, int c) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return (w >> (24 - 8 * c)) & 255;
  }
  static void store(uint8_t* p, const Sum* s, int32_t n, const BlurWorkspace* ws, float) {
    const uint32_t w = packRgba8(lookup8(ws, s[0], n), lookup8(ws, s[1], n), lookup8(ws, s[2], n), 255);
    std::memcpy(p, &w, 4);
  }
};

struct BoxRgba16 {
  typedef int64_t Sum;
  static constexpr int kBytes = 8, kChannels = 3;
  static void prepare(BlurWorkspace* ws, int32_t n) {
    if (ws->cachedWidth != n) buildReciprocals16(ws, n);
  }
  static Sum load(const uint8_t* p, int c) {
    uint16_t v;
    std::memcpy(&v, p + 2 * c, 2);
    return v;
  }
  static void store(uint8_t* p, const Sum* s, int32_t n, const BlurWorkspace* ws, float) {
    const uint16_t v[4] = {static_cast<uint16_t>(lookup16(ws, s[0], n)),
                           static_cast<uint16_t>(lookup16(ws, s[1], n)),
                           static_cast<uint16_t>(lookup16(ws, s[2], n)), 32768};
    std::memcpy(p, v, 8);
  }
};

struct BoxGreyFloat {
  typedef float Sum;
  static constexpr int kBytes = 4, kChannels = 1;
  static void prepare(BlurWorkspace*, int32_t) {}
  static Sum load(const uint8_t* p, int) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void store(uint8_t* p, const Sum* s, int32_t, const BlurWorkspace*, float inverse) {
    const float v = s[0] * inverse;
    std::memcpy(p, &v, 4);
  }
};

// The window sum around position 0: samples before the segment repeat its first one, samples
// after it its last one.
template <typename Sum, typename Get>
inline Sum firstWindowSum(int32_t count, int32_t left, int32_t right, Get get) {
  const int32_t last = count - 1;
  Sum s = static_cast<Sum>(left) * get(0);
  const int32_t inside = right < last ? right : last;
  for (int32_t k = 0; k <= inside; ++k) s += get(k);
  if (right > last) s += static_cast<Sum>(right - last) * get(last);
  return s;
}

// Running sums slide by adding the entering sample and removing the leaving one; the float
// member subtracts first.
inline void slide(int64_t& s, int64_t enter, int64_t leave) { s += enter - leave; }
inline void slide(float& s, float enter, float leave) {
  s -= leave;
  s += enter;
}

constexpr int kMaxBlockLines = 64;

// Calls step(k, enter, leave) for every output position k of a line of count samples spaced
// stride apart, in order, with the samples that enter and leave the window (left before k,
// right after it) as the window slides on; past the line's ends they are its end samples.
// Positions whose windows reach past neither end step along without clamping.
template <typename Step>
inline void slideWindows(const uint8_t* in, size_t stride, int32_t count, int32_t left, int32_t right,
                         Step step) {
  const int32_t last = count - 1;
  auto at = [=](int64_t k) { return in + static_cast<size_t>(clampIndex(k, last)) * stride; };
  const int32_t inner = left < count ? left : count;
  const int64_t lastInner = int64_t{count} - 1 - right;
  const int32_t innerEnd = lastInner > inner ? static_cast<int32_t>(lastInner) : inner;
  for (int32_t k = 0; k < inner; ++k) step(k, at(int64_t{k} + 1 + right), at(int64_t{k} - left));
  const uint8_t* enter = at(int64_t{inner} + 1 + right);
  const uint8_t* leave = at(int64_t{inner} - left);
  for (int32_t k = inner; k < innerEnd; ++k, enter += stride, leave += stride) step(k, enter, leave);
  for (int32_t k = innerEnd; k < count; ++k) step(k, at(int64_t{k} + 1 + right), at(int64_t{k} - left));
}

// Lines packed in one buffer: position k of the lines starts at in + k * stride.
struct PackedLines {
  const uint8_t* in;
  size_t stride;
  const uint8_t* at(int32_t k) const { return in + static_cast<size_t>(k) * stride; }
  template <typename Step>
  void slide(int32_t count, int32_t left, int32_t right, Step step) const {
    slideWindows(in, stride, count, left, right, step);
  }
};

// A block of columns side by side in the tile store, filtered in place: position k of the
// lines is row first + k. Before output row k is written, its original pixels are kept in a
// ring of `rows` rows, from which the leaving rows (and an entering row that is no longer
// below k) are read; the entering rows below k are still the image's own.
struct ColumnRing {
  PyramidImage* image;
  int32_t level, x, first, bpp;
  size_t rowBytes;
  uint8_t* ring;
  int32_t rows;
  const uint8_t* at(int32_t k) const { return pixelAddress<const uint8_t>(image, x, first + k, level, bpp); }
  // rows is left + 1, or count when that is smaller: row k - left, once there is one, lies in
  // the slot after row k's, and before it the leaving row is row 0, in slot 0.
  template <typename Step>
  void slide(int32_t count, int32_t left, int32_t right, Step step) const {
    const int32_t last = count - 1;
    int32_t slot = 0;
    for (int32_t k = 0; k < count; ++k) {
      uint8_t* kept = ring + static_cast<size_t>(slot) * rowBytes;
      std::memcpy(kept, at(k), rowBytes);
      const int32_t next = slot + 1 == rows ? 0 : slot + 1;
      const int32_t enter = clampIndex(int64_t{k} + 1 + right, last);
      step(k, enter > k ? at(enter) : kept, k < left ? ring : ring + static_cast<size_t>(next) * rowBytes);
      slot = next;
    }
  }
};

// Box-filters `lines` parallel lines of `count` samples each, read from src (a source such as
// PackedLines: at(k) is where position k of the lines starts before any output is written, and
// slide(count, left, right, step) drives the window) with sample k of line i at at(k) + i *
// bytes; output position k of line i is written at out(k) + i * bytes. A row is one line; a
// block of columns is many lines side by side.
template <typename F, typename Src, typename Out>
void boxLines(BlurWorkspace* ws, Src& src, int32_t lines, int32_t count, int32_t left,
              int32_t right, Out out) {
  const int32_t n = left + right + 1;
  F::prepare(ws, n);
  const float inverse = 1.0f / static_cast<float>(n);
  typename F::Sum sums[kMaxBlockLines][3];
  for (int32_t i = 0; i < lines; ++i) {
    const size_t at = static_cast<size_t>(i) * F::kBytes;
    for (int c = 0; c < F::kChannels; ++c)
      sums[i][c] = firstWindowSum<typename F::Sum>(count, left, right,
                                                   [&](int32_t k) { return F::load(src.at(k) + at, c); });
  }
  src.slide(count, left, right, [&](int32_t k, const uint8_t* enter, const uint8_t* leave) {
    uint8_t* o = out(k);
    for (int32_t i = 0; i < lines; ++i) {
      F::store(o + static_cast<size_t>(i) * F::kBytes, sums[i], n, ws, inverse);
      for (int c = 0; c < F::kChannels; ++c)
        slide(sums[i][c], F::load(enter + static_cast<size_t>(i) * F::kBytes, c),
              F::load(leave + static_cast<size_t>(i) * F::kBytes, c));
    }
  });
}

#if defined(__SSE2__)
// Box filters with a pixel's four channels side by side in one vector of 32-bit window sums.
// The alpha lane is summed alongside and stored as the scalar forms store it.

// RGBA 8-bit; the quotient is the table's: for window sums up to 255 n the table gives
// floor(S / n), and so does S x (1/n) + 0.5/n truncated in single precision while n is at most
// 8192, because the rounding errors (below 5e-5 for quotients up to 255) stay under the half
// step 0.5/n.
struct VectorRgba8 {
  static constexpr int kBytes = 4;
  static constexpr int64_t kMaxWidth = 8192;
  __m128 inverse, half;
  VectorRgba8(BlurWorkspace*, int32_t n)
      : inverse(_mm_set1_ps(1.0f / static_cast<float>(n))), half(_mm_set1_ps(0.5f / static_cast<float>(n))) {}
  static int32_t sample(const uint8_t* p, int c) { return p[c]; }
  static __m128i load(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(w)), zero), zero);
  }
  void store(uint8_t* o, __m128i sums) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128 quotient = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(sums), inverse), half);
    const __m128i words = _mm_packs_epi32(_mm_cvttps_epi32(quotient), zero);
    const uint32_t w =
        (static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero))) & 0xFFFFFF00u) | 255u;
    std::memcpy(o, &w, 4);
  }
};

// RGBA 16-bit; the sums hold any window of stored values up to 65535 while n is below 32768,
// and the quotients are the table's. While the tables' shifted indices (i << s) stay below 2^22
// (n up to 127), the four lanes compute the tables' entries floor((i << s) / n) in single
// precision instead of looking them up: (i << s) + 1/2 times the float nearest 1 / n lies
// within 1 / (2n) of (i << s) / n + 1 / (2n), so it truncates to the floor. Wider boxes look
// each channel up in the tables.
// Computed tells which of the two forms an instance takes; computes() says which applies.
template <bool Computed>
struct VectorRgba16 {
  static constexpr int kBytes = 8;
  static constexpr int64_t kMaxWidth = 32767;
  BlurWorkspace* ws;
  int32_t n;
  __m128i shift1;
  __m128 width, inverse, up1, down2, up2;
  static bool computes(BlurWorkspace* ws, int32_t n) {
    if (ws->cachedWidth != n) buildReciprocals16(ws, n);
    const int64_t limit = int64_t{1} << 22;
    return ws->shift1 < 22 && ws->shift2 < 22 && (int64_t{510} << ws->shift1) < limit &&
           (int64_t{510} << ws->shift2) < limit;
  }
  VectorRgba16(BlurWorkspace* w, int32_t boxWidth) : ws(w), n(boxWidth) {
    if (ws->cachedWidth != n) buildReciprocals16(ws, n);
    shift1 = _mm_cvtsi32_si128(ws->shift1);
    width = _mm_set1_ps(static_cast<float>(n));
    inverse = _mm_set1_ps(1.0f / static_cast<float>(n));
    up1 = _mm_set1_ps(std::ldexp(1.0f, ws->shift1));
    down2 = _mm_set1_ps(std::ldexp(1.0f, -ws->shift2));
    up2 = _mm_set1_ps(std::ldexp(1.0f, ws->shift2));
  }
  static int32_t sample(const uint8_t* p, int c) {
    uint16_t v;
    std::memcpy(&v, p + 2 * c, 2);
    return v;
  }
  static __m128i load(const uint8_t* p) {
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  }
  // floor(x / n) of whole numbers x below 2^22.
  __m128 floorQuotient(__m128 x) const {
    return _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(x, _mm_set1_ps(0.5f)), inverse)));
  }
  void store(uint8_t* o, __m128i sums) const {
    if (!Computed) {
      int32_t s[4];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(s), sums);
      const uint16_t v[4] = {static_cast<uint16_t>(lookup16(ws, s[0], n)),
                             static_cast<uint16_t>(lookup16(ws, s[1], n)),
                             static_cast<uint16_t>(lookup16(ws, s[2], n)), 32768};
      std::memcpy(o, v, 8);
      return;
    }
    // The first index is held at the table's end; the remainder is never negative, as
    // n floor(x / n) <= x <= S, and its index is held at the end too. The sums (below
    // 65536 n < 2^23) and every product here are whole numbers floats hold exactly.
    const __m128 most = _mm_set1_ps(510.0f);
    const __m128 first =
        floorQuotient(_mm_mul_ps(_mm_min_ps(_mm_cvtepi32_ps(_mm_srl_epi32(sums, shift1)), most), up1));
    const __m128 rest = _mm_sub_ps(_mm_cvtepi32_ps(sums), _mm_mul_ps(first, width));
    const __m128 index2 = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(rest, down2)));
    const __m128 second = floorQuotient(_mm_mul_ps(_mm_min_ps(index2, most), up2));
    const __m128i v = _mm_cvttps_epi32(_mm_add_ps(first, second));
    // Alpha at 32768, then down to unsigned 16 bits through the signed pack: each value of
    // 0..65535 is first made the signed 16-bit number of the same bits, which packs unchanged.
    const __m128i rgb = _mm_setr_epi32(-1, -1, -1, 0), alpha = _mm_setr_epi32(0, 0, 0, 32768);
    const __m128i bits = _mm_srai_epi32(_mm_slli_epi32(_mm_or_si128(_mm_and_si128(v, rgb), alpha), 16), 16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packs_epi32(bits, bits));
  }
};

template <typename V, typename Src, typename Out>
void boxLinesVector(BlurWorkspace* ws, Src& src, int32_t lines, int32_t count, int32_t left,
                    int32_t right, Out out) {
  const V v(ws, left + right + 1);
  __m128i sums[kMaxBlockLines];
  for (int32_t i = 0; i < lines; ++i) {
    const size_t at = static_cast<size_t>(i) * V::kBytes;
    int32_t lane[4];
    for (int c = 0; c < 4; ++c)
      lane[c] = firstWindowSum<int32_t>(count, left, right, [&](int32_t k) { return V::sample(src.at(k) + at, c); });
    sums[i] = _mm_setr_epi32(lane[0], lane[1], lane[2], lane[3]);
  }
  if (lines == 1) {
    // A single line (a row) keeps its sums in a register.
    __m128i s = sums[0];
    src.slide(count, left, right, [&](int32_t k, const uint8_t* enter, const uint8_t* leave) {
      v.store(out(k), s);
      s = _mm_add_epi32(s, _mm_sub_epi32(V::load(enter), V::load(leave)));
    });
    return;
  }
  src.slide(count, left, right, [&](int32_t k, const uint8_t* enter, const uint8_t* leave) {
    uint8_t* o = out(k);
    for (int32_t i = 0; i < lines; ++i) {
      const size_t at = static_cast<size_t>(i) * V::kBytes;
      v.store(o + at, sums[i]);
      sums[i] = _mm_add_epi32(sums[i], _mm_sub_epi32(V::load(enter + at), V::load(leave + at)));
    }
  });
}
#endif

template <typename Src, typename Out>
void boxLinesOfFormat(int32_t format, BlurWorkspace* ws, Src& src,
                      int32_t lines, int32_t count, int32_t left, int32_t right, Out out) {
  switch (format) {
    case kFormatGrey8: boxLines<BoxGrey8>(ws, src, lines, count, left, right, out); break;
    case kFormatGrey16: boxLines<BoxGrey16>(ws, src, lines, count, left, right, out); break;
    case kFormatRgba8:
#if defined(__SSE2__)
      if (int64_t{left} + right < VectorRgba8::kMaxWidth) {
        boxLinesVector<VectorRgba8>(ws, src, lines, count, left, right, out);
        break;
      }
#endif
      boxLines<BoxRgba8>(ws, src, lines, count, left, right, out);
      break;
    case kFormatRgba16:
#if defined(__SSE2__)
      if (int64_t{left} + right < VectorRgba16<true>::kMaxWidth) {
        if (VectorRgba16<true>::computes(ws, left + right + 1))
          boxLinesVector<VectorRgba16<true>>(ws, src, lines, count, left, right, out);
        else
          boxLinesVector<VectorRgba16<false>>(ws, src, lines, count, left, right, out);
        break;
      }
#endif
      boxLines<BoxRgba16>(ws, src, lines, count, left, right, out);
      break;
    case kFormatGreyFloat:
      boxLines<BoxGreyFloat>(ws, src, lines, count, left, right, out);
      break;
    default: break;
  }
}

// Runs the box filter of the image's format over the input half of the line buffer.
void boxLine(const PyramidImage* image, BlurWorkspace* ws, int32_t count, int32_t left,
             int32_t right) {
  const size_t bpp = static_cast<size_t>(image->bytesPerPixel);
  uint8_t* out = ws->lineBuffer + (static_cast<size_t>(count) + 1) * bpp;
  PackedLines src{ws->lineBuffer, bpp};
  boxLinesOfFormat(image->format, ws, src, 1, count, left, right,
                   [=](int32_t k) { return out + static_cast<size_t>(k) * bpp; });
}

// The segment [first, last) of a line of the given length that a pass touches; false if empty.
bool lineSegment(int32_t from, int32_t to, int32_t length, int32_t* first, int32_t* count) {
  *first = from < 0 ? 0 : from;
  const int32_t end = to < length ? to : length;
  *count = end - *first;
  return *count > 0;
}

bool boxExtentsApply(int32_t extentLeft, int32_t extentRight) {
  if (extentLeft < 0 || extentRight < 0) return false;
  if (extentLeft == 0 && extentRight == 0) return false;
  return int64_t{extentLeft} + extentRight < INT32_MAX;
}

void boxPass(PyramidImage* image, int32_t line, BlurWorkspace* ws, int32_t from, int32_t to,
             int32_t level, int32_t extentLeft, int32_t extentRight, bool column) {
  if (!hasImageTiles(image) || !ws || !ws->lineBuffer || !isBoxFormat(image->format)) return;
  if (!boxExtentsApply(extentLeft, extentRight) || !writableLevel(image, level)) return;
  const int32_t lines = column ? image->levelWidth[level] : image->levelHeight[level];
  if (line < 0 || line >= lines) return;
  int32_t first, count;
  const int32_t length = column ? image->levelHeight[level] : image->levelWidth[level];
  if (!lineSegment(from, to, length, &first, &count)) return;
  transferImageLine(image, level, line, first, first + count, ws->lineBuffer, false, column);
  boxLine(image, ws, count, extentLeft, extentRight);
  uint8_t* out =
      ws->lineBuffer + (static_cast<size_t>(count) + 1) * static_cast<size_t>(image->bytesPerPixel);
  transferImageLine(image, level, line, first, first + count, out, true, column);
}

}  // namespace

void boxBlurColumns(PyramidImage* image, int32_t left, int32_t right, BlurWorkspace* workspace,
                    int32_t top, int32_t bottom, int32_t level, int32_t extentLeft,
                    int32_t extentRight) {
  if (!hasImageTiles(image) || !workspace || !isBoxFormat(image->format)) return;
  if (!boxExtentsApply(extentLeft, extentRight) || !writableLevel(image, level)) return;
  if (left < 0) left = 0;
  if (right > image->levelWidth[level]) right = image->levelWidth[level];
  int32_t first, count;
  if (left >= right || !lineSegment(top, bottom, image->levelHeight[level], &first, &count)) return;
  const int32_t bpp = image->bytesPerPixel;
  // Whole blocks of columns within a tile are filtered together down the rows, each row of a
  // block read and written once per pass. The windows' leaving rows are read from a ring of
  // the block's last original rows, as the image holds the output there by then.
  const int32_t rows = extentLeft < count ? extentLeft + 1 : count;
  BufferId ringId = 0;
  uint8_t* ring = static_cast<uint8_t*>(
      allocHeapBuffer(static_cast<size_t>(rows) * kMaxBlockLines * bpp, &ringId, image->allocator));
  if (!ring) {
    for (int32_t x = left; x < right; ++x)
      boxBlurColumn(image, x, workspace, top, bottom, level, extentLeft, extentRight);
    return;
  }
  for (int32_t x = left; x < right;) {
    int32_t g = right - x;
    if (g > kMaxBlockLines) g = kMaxBlockLines;
    if (g > kImageTileSize - (x & kImageTileMask)) g = kImageTileSize - (x & kImageTileMask);
    ColumnRing src{image, level, x, first, bpp, static_cast<size_t>(g) * bpp, ring, rows};
    boxLinesOfFormat(image->format, workspace, src, g, count, extentLeft, extentRight,
                     [=](int32_t k) { return pixelAddress<uint8_t>(image, x, first + k, level, bpp); });
    x += g;
  }
  void* p = ring;
  freeHeapBuffer(&p, &ringId, image->allocator);
}

int32_t divideByBoxWidth8(BlurWorkspace* workspace, int32_t sum, int32_t n) {
  if (workspace->cachedWidth != n) buildReciprocals8(workspace, n);
  return lookup8(workspace, sum, n);
}

int32_t divideByBoxWidth16(BlurWorkspace* workspace, int32_t sum, int32_t n) {
  if (workspace->cachedWidth != n) buildReciprocals16(workspace, n);
  return lookup16(workspace, sum, n);
}

bool allocBlurLineBuffer(const PyramidImage* image, BlurWorkspace* workspace) {
  workspace->cachedWidth = -999;
  workspace->shift1 = workspace->shift2 = 0;
  workspace->lineBuffer = nullptr;
  workspace->lineBufferSize = 0;
  workspace->lineBufferId = 0;
  if (!image) return false;
  const int64_t longest = image->width > image->height ? image->width : image->height;
  const int64_t bytes = 2 * int64_t{image->bytesPerPixel} * (longest + 1);
  if (bytes <= 0) return false;
  workspace->lineBuffer = static_cast<uint8_t*>(
      allocHeapBuffer(static_cast<size_t>(bytes), &workspace->lineBufferId, image->allocator));
  if (!workspace->lineBuffer) return false;
  workspace->lineBufferSize = bytes;
  return true;
}

void freeBlurLineBuffer(BlurWorkspace* workspace) {
  if (!workspace || !workspace->lineBuffer) return;
  void* p = workspace->lineBuffer;
  freeHeapBuffer(&p, &workspace->lineBufferId, nullptr);
  workspace->lineBuffer = nullptr;
  workspace->lineBufferSize = 0;
}

namespace {
// Moves `run` pixels of kBytes each between a tile column (pixels 512 apart) and a packed line.
template <size_t kBytes>
void copyColumnRun(uint8_t* tile, uint8_t* packed, int32_t run, bool write) {
  const size_t stride = static_cast<size_t>(kImageTileSize) * kBytes;
  for (int32_t k = 0; k < run; ++k, tile += stride, packed += kBytes) {
    if (write) std::memcpy(tile, packed, kBytes);
    else std::memcpy(packed, tile, kBytes);
  }
}
}  // namespace

void transferImageLine(PyramidImage* image, int32_t level, int32_t line, int32_t from, int32_t to,
                       void* buffer, bool write, bool column) {
  if (!hasImageTiles(image) || !isBoxFormat(image->format) || !writableLevel(image, level)) return;
  const int32_t width = image->levelWidth[level], height = image->levelHeight[level];
  if (line < 0 || line >= (column ? width : height)) return;
  if (from < 0) from = 0;
  const int32_t limit = column ? height : width;
  if (to > limit) to = limit;
  if (from >= to) return;
  const size_t bpp = static_cast<size_t>(image->bytesPerPixel);
  uint8_t* packed = static_cast<uint8_t*>(buffer);
  if (!column) {
    // Along a row: one copy per tile.
    for (int32_t x = from; x < to;) {
      int32_t run = kImageTileSize - (x & kImageTileMask);
      if (run > to - x) run = to - x;
      uint8_t* p = pixelAddress<uint8_t>(image, x, line, level, static_cast<int>(bpp));
      if (write) std::memcpy(p, packed, run * bpp);
      else std::memcpy(packed, p, run * bpp);
      packed += run * bpp;
      x += run;
    }
    return;
  }
  // Down a column: pixels 512 apart within a tile, one tile lookup per tile.
  for (int32_t y = from; y < to;) {
    int32_t run = kImageTileSize - (y & kImageTileMask);
    if (run > to - y) run = to - y;
    uint8_t* p = pixelAddress<uint8_t>(image, line, y, level, static_cast<int>(bpp));
    switch (bpp) {
      case 1: copyColumnRun<1>(p, packed, run, write); break;
      case 2: copyColumnRun<2>(p, packed, run, write); break;
      case 4: copyColumnRun<4>(p, packed, run, write); break;
      default: copyColumnRun<8>(p, packed, run, write); break;
    }
    packed += static_cast<size_t>(run) * bpp;
    y += run;
  }
}

void boxBlurRow(PyramidImage* image, int32_t row, BlurWorkspace* workspace, int32_t left,
                int32_t right, int32_t level, int32_t extentLeft, int32_t extentRight) {
  boxPass(image, row, workspace, left, right, level, extentLeft, extentRight, false);
}

void boxBlurColumn(PyramidImage* image, int32_t column, BlurWorkspace* workspace, int32_t top,
                   int32_t bottom, int32_t level, int32_t extentLeft, int32_t extentRight) {
  boxPass(image, column, workspace, top, bottom, level, extentLeft, extentRight, true);
}

int32_t gaussianBoxExtents(float radius, int32_t extents[3][2]) {
  const double c = radius * 13.0 / 30.0;
  if (!(c > 0.0)) return 0;
  const double capped = c < 1.0e8 ? c : 1.0e8;
  const int32_t f = static_cast<int32_t>(capped);
  const int32_t k = static_cast<int32_t>(capped + 0.5);
  extents[0][0] = f;
  extents[0][1] = k;
  extents[1][0] = k;
  extents[1][1] = f;
  if (k - 1 < 0) return 2;
  extents[2][0] = k - 1;
  extents[2][1] = k;
  return 3;
}

bool approxGaussianBlur(PyramidImage* image, int32_t level, VRect rect, float radius,
                        bool firstRowsDone) {
  if (!image) return false;
  int32_t extents[3][2];
  const int32_t passes = gaussianBoxExtents(radius, extents);
  for (int32_t p = 0; p < passes; ++p) {
    // A box of width 1 changes nothing; such a pass is not posted at all.
    if (extents[p][0] == 0 && extents[p][1] == 0) continue;
    RenderRegion region;
    initRenderRegion(&region);
    region.image = image;
    region.opImage = image;
    region.level = level;
    region.opLevel = level;
    region.rect = rect;
    region.extentLeft = extents[p][0];
    region.extentRight = extents[p][1];
    if (!(p == 0 && firstRowsDone) && !renderRegion(kJobBoxRows, kSplitRowBands, region)) return false;
    if (!renderRegion(kJobBoxColumns, kSplitColumnBands, region)) return false;
  }
  return true;
}

// ---- recursive Gaussian ----

namespace {

struct RecursiveCoefficients {
  float b0, b1, b2, b3, gain;
};

// Young and van Vliet's coefficients for sigma.
RecursiveCoefficients recursiveCoefficients(float sigma) {
  double q;
  if (sigma >= 2.5f) q = 0.98711 * sigma - 0.96330;
  else if (sigma >= 0.5f) q = 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * sigma);
  else q = 0.1147705;
  const double q2 = q * q, q3 = q2 * q;
  const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
  const double b1 = 2.44413 * q + 2.85619 * q2 + 1.26661 * q3;
  const double b2 = -(1.4281 * q2 + 1.26661 * q3);
  const double b3 = 0.422205 * q3;
  RecursiveCoefficients r;
  r.b0 = static_cast<float>(b0);
  r.b1 = static_cast<float>(b1 / b0);
  r.b2 = static_cast<float>(b2 / b0);
  r.b3 = static_cast<float>(b3 / b0);
  r.gain = static_cast<float>(1.0 - (b1 + b2 + b3) / b0);
  return r;
}

// Causal then anti-causal pass over `count` floats spaced `stride` apart, edges repeated.
void recursiveLine(float* line, int32_t count, int32_t stride, const RecursiveCoefficients& k) {
  float w1 = line[0], w2 = line[0], w3 = line[0];
  for (int32_t i = 0; i < count; ++i) {
    float& v = line[static_cast<size_t>(i) * stride];
    const float w = k.gain * v + k.b1 * w1 + k.b2 * w2 + k.b3 * w3;
    w3 = w2;
    w2 = w1;
    w1 = w;
    v = w;
  }
  const float end = line[static_cast<size_t>(count - 1) * stride];
  w1 = w2 = w3 = end;
  for (int32_t i = count - 1; i >= 0; --i) {
    float& v = line[static_cast<size_t>(i) * stride];
    const float w = k.gain * v + k.b1 * w1 + k.b2 * w2 + k.b3 * w3;
    w3 = w2;
    w2 = w1;
    w1 = w;
    v = w;
  }
}

void recursivePass(PyramidImage* image, int32_t line, BlurWorkspace* ws, int32_t from, int32_t to,
                   int32_t level, float radius, bool column) {
  if (!hasImageTiles(image) || !ws || !ws->lineBuffer || !writableLevel(image, level)) return;
  if (image->format != kFormatRgba8 && image->format != kFormatGreyFloat) return;
  const float sigma = radius / 2.0f;
  if (!(sigma > 0.0f)) return;
  const int32_t lines = column ? image->levelWidth[level] : image->levelHeight[level];
  if (line < 0 || line >= lines) return;
  int32_t first, count;
  const int32_t length = column ? image->levelHeight[level] : image->levelWidth[level];
  if (!lineSegment(from, to, length, &first, &count)) return;
  // The line buffer holds 2 x 4 bytes per pixel: room for the packed line and, for RGBA,
  // one float channel at a time after it.
  transferImageLine(image, level, line, first, first + count, ws->lineBuffer, false, column);
  const RecursiveCoefficients k = recursiveCoefficients(sigma);
  if (image->format == kFormatGreyFloat) {
    recursiveLine(reinterpret_cast<float*>(ws->lineBuffer), count, 1, k);
  } else {
    uint32_t* packed = reinterpret_cast<uint32_t*>(ws->lineBuffer);
    float* channel = reinterpret_cast<float*>(ws->lineBuffer) + count + 1;
    for (int c = 0; c < 4; ++c) {
      const int shift = 24 - 8 * c;
      for (int32_t i = 0; i < count; ++i)
        channel[i] = static_cast<float>((packed[i] >> shift) & 255);
      recursiveLine(channel, count, 1, k);
      const uint32_t mask = ~(255u << shift);
      for (int32_t i = 0; i < count; ++i) {
        float v = channel[i] + 0.5f;
        const uint32_t byte = v <= 0.0f ? 0u : v >= 255.0f ? 255u : static_cast<uint32_t>(v);
        packed[i] = (packed[i] & mask) | (byte << shift);
      }
    }
  }
  transferImageLine(image, level, line, first, first + count, ws->lineBuffer, true, column);
}

}  // namespace

void recursiveGaussRow(PyramidImage* image, int32_t row, BlurWorkspace* workspace, int32_t left,
                       int32_t right, int32_t level, float radius) {
  recursivePass(image, row, workspace, left, right, level, radius, false);
}

void recursiveGaussColumn(PyramidImage* image, int32_t column, BlurWorkspace* workspace,
                          int32_t top, int32_t bottom, int32_t level, float radius) {
  recursivePass(image, column, workspace, top, bottom, level, radius, true);
}
