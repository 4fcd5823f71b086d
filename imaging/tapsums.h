// Exact SSE2 window sums of the integer windowed-sinc samplers (5 x 5 and 7 x 7): the four
// channels of an RGBA row in the four lanes, integer arithmetic that gives the scalar forms'
// values bit for bit. `row(j)` returns row j of the window, Taps pixels of the sampler's format.
#pragma once
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>

namespace tapsums {

constexpr float kScale2048Squared = 1.0f / 4194304.0f;  // 2^-22
constexpr float kScale32768 = 1.0f / 32768.0f;          // 2^-15

template <int Taps>
inline bool fitsInt16(const int32_t k[Taps]) {
  int32_t outside = 0;
#pragma GCC unroll 8
  for (int i = 0; i < Taps; ++i) outside |= (k[i] + 32768) >> 16;
  return outside == 0;
}

// Weights of at most 2^16 in magnitude (the 16-bit tables hold at most 32768).
template <int Taps>
inline bool fitsInt17(const int32_t k[Taps]) {
  int32_t outside = 0;
#pragma GCC unroll 8
  for (int i = 0; i < Taps; ++i) outside |= (k[i] + 65536) >> 17;
  return outside == 0;
}

// Two pixels' bytes interleaved as 16-bit lanes (p0.b0, p1.b0, p0.b1, p1.b1, ...), ready for
// a multiply-add with their two weights.
inline __m128i interleavePair(const uint32_t* p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_unpacklo_epi8(_mm_unpacklo_epi8(x, _mm_srli_si128(x, 4)), zero);
}

inline __m128i weightPair(int32_t a, int32_t b) {
  return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) & 0xFFFFu)));
}

// The low 32 bits of each lane's product with k, as the scalar int32 product.
inline __m128i multiplyLanes(__m128i v, int32_t k) {
  const __m128i kk = _mm_set1_epi32(k);
  const __m128i even = _mm_mul_epu32(v, kk);
  const __m128i odd = _mm_mul_epu32(_mm_srli_si128(v, 4), kk);
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// interleavePair of two pixels already side by side in the low half of x.
inline __m128i interleaveLoaded(__m128i x) {
  return _mm_unpacklo_epi8(_mm_unpacklo_epi8(x, _mm_srli_si128(x, 4)), _mm_setzero_si128());
}

// One row of an 8-bit window as the multiply-adds read it: pixels 2i and 2i + 1 in the low half
// of pairs[i], the last pixel in the lowest lane of last.
template <int Taps>
struct RowPixels8 {
  __m128i pairs[Taps / 2];
  __m128i last;
};

// The packed 8-bit window sum (lane n holds byte n of the word: alpha, blue, green, red).
// Integer sums are the same in any order, so this is the scalar form's result; the column
// weights must fit 16 bits and come as pair words (weightPair's). `pixels(j)` gives row j as
// RowPixels8.
template <int Taps, typename Pixels>
inline void sumRgba8PixelsPrepared(const __m128i pairWeights[Taps / 2], __m128i lastWeight, const int32_t ky[Taps],
                                   Pixels pixels, float out[4]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero;
  for (int j = 0; j < Taps; ++j) {
    const RowPixels8<Taps> r = pixels(j);
    __m128i rowSum = _mm_madd_epi16(_mm_unpacklo_epi16(_mm_unpacklo_epi8(r.last, zero), zero), lastWeight);
    for (int i = 0; i + 1 < Taps; i += 2)
      rowSum = _mm_add_epi32(rowSum, _mm_madd_epi16(interleaveLoaded(r.pairs[i / 2]), pairWeights[i / 2]));
    total = _mm_add_epi32(total, multiplyLanes(rowSum, ky[j]));
  }
  const __m128 scaled = _mm_mul_ps(_mm_cvtepi32_ps(total), _mm_set1_ps(kScale2048Squared));
  _mm_storeu_ps(out, _mm_shuffle_ps(scaled, scaled, _MM_SHUFFLE(0, 1, 2, 3)));
}

// The same with `row(j)` giving row j as Taps pixels in place.
template <int Taps, typename Row>
inline void sumRgba8Prepared(const __m128i pairWeights[Taps / 2], __m128i lastWeight, const int32_t ky[Taps],
                             Row row, float out[4]) {
  sumRgba8PixelsPrepared<Taps>(
      pairWeights, lastWeight, ky,
      [&row](int j) {
        const uint32_t* r = row(j);
        RowPixels8<Taps> pixels;
        for (int i = 0; i + 1 < Taps; i += 2) pixels.pairs[i / 2] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + i));
        pixels.last = _mm_cvtsi32_si128(static_cast<int32_t>(r[Taps - 1]));
        return pixels;
      },
      out);
}

// sumRgba8Prepared from integer weights.
template <int Taps, typename Row>
inline void sumRgba8Window(const int32_t kx[Taps], const int32_t ky[Taps], Row row, float out[4]) {
  __m128i pairWeights[Taps / 2];
  for (int i = 0; i + 1 < Taps; i += 2) pairWeights[i / 2] = weightPair(kx[i], kx[i + 1]);
  sumRgba8Prepared<Taps>(pairWeights, weightPair(kx[Taps - 1], 0), ky, row, out);
}

// 16-bit samples enter the multiply-adds less this offset, so that 0..49151 (the documents'
// 0..32768 with it) fit signed 16 bits; each row sum gets offset x the weights' sum back.
constexpr int32_t kPairOffset = 16384;
constexpr int32_t kPairLargestSample = 49151;

// Row weights for 16-bit multiply-adds: each fits 16 bits and their magnitudes sum to at most
// 43690, so that with samples up to 49151 every pair sum and row sum, with or without the
// offset, stays below 2^31. *sum is the weights' sum.
template <int Taps>
inline bool fitsRowMultiplyAdd(const int32_t k[Taps], int32_t* sum) {
  int32_t outside = 0, magnitude = 0;
  *sum = 0;
#pragma GCC unroll 8
  for (int i = 0; i < Taps; ++i) {
    outside |= (k[i] + 32768) >> 16;
    magnitude += k[i] < 0 ? -k[i] : k[i];
    *sum += k[i];
  }
  return outside == 0 && magnitude <= 43690;
}

// Truncation toward zero of each lane divided by 32768, as the integer division.
inline __m128i quotient32768(__m128i s) {
  return _mm_srai_epi32(_mm_add_epi32(s, _mm_and_si128(_mm_srai_epi32(s, 31), _mm_set1_epi32(32767))), 15);
}

// One row of a 16-bit window as the multiply-adds read it: pixels 2i and 2i + 1 in pairs[i],
// the last pixel in the low half of last.
template <int Taps>
struct RowPixels16 {
  __m128i pairs[Taps / 2];
  __m128i last;
};

// The row of Taps pixels that starts at r.
template <int Taps>
inline RowPixels16<Taps> rowPixels16(const uint16_t* r) {
  RowPixels16<Taps> pixels;
  for (int i = 0; i + 1 < Taps; i += 2) pixels.pairs[i / 2] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 4 * i));
  pixels.last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + 4 * (Taps - 1)));
  return pixels;
}

// The 16-bit window sum with exact 32-bit row sums from multiply-adds of pixel pairs (the four
// channels of a row in the four lanes), each truncated toward zero after the division by 32768
// as the integer form does, then weighted by its row weight (at most 2^16) in doubles, where
// every step is an integer below 2^40 and so exact; the total rounds to single precision once,
// as the integer's conversion. The column weights come as pair words (weightPair's), their sum
// kxSum; the row weights as doubles; `pixels(j)` gives row j as RowPixels16. False, with nothing
// written, when a sample is above 49151.
template <int Taps, typename Pixels>
inline bool sumRgba16PairsLoaded(const __m128i pairWeights[Taps / 2], __m128i lastWeight, int32_t kxSum,
                                 const double ky[Taps], Pixels pixels, float out[4]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi16(static_cast<int16_t>(kPairOffset));
  const __m128i offsetSum = _mm_set1_epi32(kPairOffset * kxSum);
  // Samples 0..49151 less the offset are -16384..32767 as signed lanes; larger ones wrap below
  // -16384, which the lanes' running minimum shows at the end.
  __m128i lowest = _mm_set1_epi16(static_cast<int16_t>(-kPairOffset));
  __m128d totalLow = _mm_setzero_pd(), totalHigh = _mm_setzero_pd();
  for (int j = 0; j < Taps; ++j) {
    const RowPixels16<Taps> r = pixels(j);
    const __m128i last = _mm_sub_epi16(r.last, offset);
    lowest = _mm_min_epi16(lowest, last);
    __m128i rowSum = _mm_add_epi32(offsetSum, _mm_madd_epi16(_mm_unpacklo_epi16(last, zero), lastWeight));
    for (int i = 0; i + 1 < Taps; i += 2) {
      const __m128i a = _mm_sub_epi16(r.pairs[i / 2], offset);
      lowest = _mm_min_epi16(lowest, a);
      rowSum = _mm_add_epi32(rowSum, _mm_madd_epi16(_mm_unpacklo_epi16(a, _mm_srli_si128(a, 8)),
                                                    pairWeights[i / 2]));
    }
    const __m128i q = quotient32768(rowSum);
    const __m128d k = _mm_set1_pd(ky[j]);
    totalLow = _mm_add_pd(totalLow, _mm_mul_pd(_mm_cvtepi32_pd(q), k));
    totalHigh = _mm_add_pd(totalHigh, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(q, 8)), k));
  }
  if (_mm_movemask_epi8(_mm_cmplt_epi16(lowest, _mm_set1_epi16(static_cast<int16_t>(-kPairOffset)))) != 0)
    return false;
  const __m128 total = _mm_movelh_ps(_mm_cvtpd_ps(totalLow), _mm_cvtpd_ps(totalHigh));
  _mm_storeu_ps(out, _mm_mul_ps(total, _mm_set1_ps(kScale32768)));
  return true;
}

// sumRgba16PairsLoaded of rows given as pointers: `row(j)` returns row j.
template <int Taps, typename Row>
inline bool sumRgba16PairsPrepared(const __m128i pairWeights[Taps / 2], __m128i lastWeight, int32_t kxSum,
                                   const double ky[Taps], Row row, float out[4]) {
  return sumRgba16PairsLoaded<Taps>(pairWeights, lastWeight, kxSum, ky,
                                    [&row](int j) { return rowPixels16<Taps>(row(j)); }, out);
}

// sumRgba16PairsPrepared from integer weights.
template <int Taps, typename Row>
inline bool sumRgba16WindowPairs(const int32_t kx[Taps], int32_t kxSum, const int32_t ky[Taps],
                                 Row row, float out[4]) {
  __m128i pairWeights[Taps / 2];
  for (int i = 0; i + 1 < Taps; i += 2) pairWeights[i / 2] = weightPair(kx[i], kx[i + 1]);
  double rowWeights[Taps];
  for (int j = 0; j < Taps; ++j) rowWeights[j] = static_cast<double>(ky[j]);
  return sumRgba16PairsPrepared<Taps>(pairWeights, weightPair(kx[Taps - 1], 0), kxSum, rowWeights, row, out);
}

// The same sum for any 16-bit samples, in doubles, two channels per register: with weights up
// to 2^16 every product, row sum, quotient and total is an integer below 2^40, so each step is
// exact; the row sums are truncated toward zero after the exact division by 32768.
template <int Taps, typename Row>
inline void sumRgba16Window(const int32_t kx[Taps], const int32_t ky[Taps], Row row, float out[4]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128d step = _mm_set1_pd(1.0 / 32768.0);
  __m128d totalLow = _mm_setzero_pd(), totalHigh = _mm_setzero_pd();
  for (int j = 0; j < Taps; ++j) {
    const uint16_t* r = row(j);
    __m128d rowLow = _mm_setzero_pd(), rowHigh = _mm_setzero_pd();
    for (int i = 0; i < Taps; ++i) {
      const __m128i channels =
          _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + 4 * i)), zero);
      const __m128d k = _mm_set1_pd(static_cast<double>(kx[i]));
      rowLow = _mm_add_pd(rowLow, _mm_mul_pd(_mm_cvtepi32_pd(channels), k));
      rowHigh = _mm_add_pd(rowHigh, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(channels, 8)), k));
    }
    const __m128d k = _mm_set1_pd(static_cast<double>(ky[j]));
    totalLow = _mm_add_pd(totalLow, _mm_mul_pd(_mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_mul_pd(rowLow, step))), k));
    totalHigh = _mm_add_pd(totalHigh, _mm_mul_pd(_mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_mul_pd(rowHigh, step))), k));
  }
  const __m128 total = _mm_movelh_ps(_mm_cvtpd_ps(totalLow), _mm_cvtpd_ps(totalHigh));
  _mm_storeu_ps(out, _mm_mul_ps(total, _mm_set1_ps(kScale32768)));
}

// The 16-bit window: the pair form where it applies, else the double form. False, with
// nothing written, when a weight exceeds 2^16 in magnitude. Column weights that suit the
// multiply-adds fit 16 bits, so only the others need the wider check.
template <int Taps, typename Row>
inline bool sumRgba16(const int32_t kx[Taps], const int32_t ky[Taps], Row row, float out[4]) {
  if (!fitsInt17<Taps>(ky)) return false;
  int32_t kxSum;
  if (fitsRowMultiplyAdd<Taps>(kx, &kxSum)) {
    if (!sumRgba16WindowPairs<Taps>(kx, kxSum, ky, row, out)) sumRgba16Window<Taps>(kx, ky, row, out);
    return true;
  }
  if (!fitsInt17<Taps>(kx)) return false;
  sumRgba16Window<Taps>(kx, ky, row, out);
  return true;
}

}  // namespace tapsums
#endif
