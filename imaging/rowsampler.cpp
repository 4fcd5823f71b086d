// The 5 x 5 trilinear sampler along a row, its windows read straight from the tiles.
#include "imaging/rowsampler.h"

#include <cstring>

#include "imaging/pixelaccess.h"
#include "imaging/samplers.h"
#include "imaging/tapsums.h"

#if defined(__SSE2__)

namespace {

// The level's source rows and row weights for the sampler's row: each row clamped into the
// level on its own, as the plain sampler's windows at the top and bottom edges read them.
void resolveLevelRow(RowSampler* s, int32_t level) {
  const PyramidImage* image = s->image;
  RowSamplerLevel& l = s->levels[level];
  l.row = s->row;
  l.y = s->v * image->levelScaleY[level] - 0.5f;
  const float b = tapSamplePosition(l.y);
  const int32_t cy = static_cast<int32_t>(b);
  l.firstRow = cy - 2;
  const int32_t py = static_cast<int32_t>((b - static_cast<float>(cy)) * 128.0f);
  const auto& table = image->format == kFormatRgba8 ? image->kernels.fixedWeights2048
                                                    : image->kernels.fixedWeights32768;
  int32_t* ky = l.weights;
  for (int j = 0; j < 5; ++j) {
    ky[j] = table[4 - j][py];
    l.floatWeights[j] = image->kernels.floatWeightsCopy[4 - j][py];
  }
  l.pairs = tapsums::fitsInt17<5>(ky);
  const int32_t maxY = image->maxY[level];
  for (int j = 0; j < 5; ++j) {
    const int32_t r = clampToRange(cy - 2 + j, maxY);
    l.rowWeights[j][0] = l.rowWeights[j][1] = static_cast<double>(ky[j]);
    l.tileRows[j] = image->tiles + image->firstTile[level] + (r >> kImageTileShift) * image->tilesPerRow[level];
    l.rowOffsets[j] = static_cast<size_t>(r & kImageTileMask) << kImageTileShift;
    l.rowStarts[j] = static_cast<const uint8_t*>(l.tileRows[j]->data) +
                     l.rowOffsets[j] * static_cast<size_t>(image->bytesPerPixel);
  }
  l.oneTileColumn = image->tilesPerRow[level] == 1;
}

// tapsums::sumRgba16WindowPairs with the weights prepared, a row at a time: a row's sum as its
// quotient by 32768, truncated toward zero, with the smallest offset sample kept in *lowest; then
// the rows' exact double total. A window with a sample above 49151 (the offset samples then leave
// the signed 16-bit range, below -16384) is not for these sums.
inline __m128i pairQuotient(const RowSamplerColumns& k, const uint16_t* r, __m128i* lowest) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi16(static_cast<int16_t>(tapsums::kPairOffset));
  const __m128i a0 = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)), offset);
  const __m128i a1 = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 8)), offset);
  const __m128i a2 = _mm_sub_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + 16)), offset);
  *lowest = _mm_min_epi16(*lowest, _mm_min_epi16(_mm_min_epi16(a0, a1), a2));
  __m128i rowSum = _mm_add_epi32(k.offsetSum, _mm_madd_epi16(_mm_unpacklo_epi16(a2, zero), k.lastWeight));
  rowSum = _mm_add_epi32(rowSum, _mm_madd_epi16(_mm_unpacklo_epi16(a0, _mm_srli_si128(a0, 8)), k.pairWeights[0]));
  rowSum = _mm_add_epi32(rowSum, _mm_madd_epi16(_mm_unpacklo_epi16(a1, _mm_srli_si128(a1, 8)), k.pairWeights[1]));
  return tapsums::quotient32768(rowSum);
}

inline bool pairSamplesFit(__m128i lowest) {
  const __m128i floor = _mm_set1_epi16(static_cast<int16_t>(-tapsums::kPairOffset));
  return _mm_movemask_epi8(_mm_cmplt_epi16(lowest, floor)) == 0;
}

inline void addWeightedQuotient(__m128i q, const double w[2], __m128d* low, __m128d* high) {
  const __m128d k = _mm_loadu_pd(w);
  *low = _mm_add_pd(*low, _mm_mul_pd(_mm_cvtepi32_pd(q), k));
  *high = _mm_add_pd(*high, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(q, 8)), k));
}

inline void weighQuotients(const __m128i q[5], const double ky[5][2], float out[4]) {
  __m128d totalLow = _mm_setzero_pd(), totalHigh = _mm_setzero_pd();
  addWeightedQuotient(q[0], ky[0], &totalLow, &totalHigh);
  addWeightedQuotient(q[1], ky[1], &totalLow, &totalHigh);
  addWeightedQuotient(q[2], ky[2], &totalLow, &totalHigh);
  addWeightedQuotient(q[3], ky[3], &totalLow, &totalHigh);
  addWeightedQuotient(q[4], ky[4], &totalLow, &totalHigh);
  const __m128 total = _mm_movelh_ps(_mm_cvtpd_ps(totalLow), _mm_cvtpd_ps(totalHigh));
  _mm_storeu_ps(out, _mm_mul_ps(total, _mm_set1_ps(tapsums::kScale32768)));
}

// tapsums::sumRgba8Window a row at a time: a row's exact integer sum (lane n byte n of the
// word), then the rows' integer total.
inline __m128i rgba8RowSum(const RowSamplerColumns& k, const uint32_t* r) {
  const __m128i zero = _mm_setzero_si128();
  __m128i rowSum = _mm_madd_epi16(
      _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(r[4])), zero), zero),
      k.lastWeight);
  rowSum = _mm_add_epi32(rowSum, _mm_madd_epi16(tapsums::interleavePair(r), k.pairWeights[0]));
  return _mm_add_epi32(rowSum, _mm_madd_epi16(tapsums::interleavePair(r + 2), k.pairWeights[1]));
}

inline void weighRgba8(const __m128i sums[5], const int32_t ky[5], float out[4]) {
  __m128i total = _mm_setzero_si128();
  for (int j = 0; j < 5; ++j) total = _mm_add_epi32(total, tapsums::multiplyLanes(sums[j], ky[j]));
  const __m128 scaled = _mm_mul_ps(_mm_cvtepi32_ps(total), _mm_set1_ps(tapsums::kScale2048Squared));
  _mm_storeu_ps(out, _mm_shuffle_ps(scaled, scaled, _MM_SHUFFLE(0, 1, 2, 3)));
}

// sampleLevel5TapRgbaFloat's sums with the four channels side by side, each lane the scalar
// steps in their order: a row's sum, then the rows' weighted total.
inline __m128i floatRowSum(const float kx[5], const float* r) {
  __m128 rowSum = _mm_setzero_ps();
  for (int i = 0; i < 5; ++i) rowSum = _mm_add_ps(rowSum, _mm_mul_ps(_mm_set1_ps(kx[i]), _mm_loadu_ps(r + 4 * i)));
  return _mm_castps_si128(rowSum);
}

inline void weighFloats(const __m128i sums[5], const float ky[5], float out[4]) {
  __m128 total = _mm_setzero_ps();
  for (int j = 0; j < 5; ++j) total = _mm_add_ps(total, _mm_mul_ps(_mm_set1_ps(ky[j]), _mm_castsi128_ps(sums[j])));
  _mm_storeu_ps(out, total);
}

// The window's rows from `from` on, of pixels of Elements values of type T each (four 16-bit or
// float channels, or one packed 8-bit word): in place inside a tile, else the clamped columns gathered into scratch (at
// the left and right edges and across tile seams).
template <typename T, int Elements>
inline void windowRows(const RowSamplerLevel& l, int32_t first, int32_t maxX, int from, const T* rows[5],
                       T scratch[5][5 * Elements]) {
  if (first >= 0 && first + 4 <= maxX && (first & kImageTileMask) <= kImageTileSize - 5) {
    const int32_t tile = first >> kImageTileShift;
    const size_t column = static_cast<size_t>(first & kImageTileMask);
    for (int j = from; j < 5; ++j)
      rows[j] = static_cast<const T*>(l.tileRows[j][tile].data) + (l.rowOffsets[j] + column) * Elements;
    return;
  }
  if (l.oneTileColumn) {
    // The coarse levels, where most edge windows fall: the rows' pixels at the clamped columns.
    int32_t columns[5];
    for (int i = 0; i < 5; ++i) columns[i] = clampToRange(first + i, maxX) * Elements;
    for (int j = from; j < 5; ++j) {
      const T* start = static_cast<const T*>(l.rowStarts[j]);
      for (int i = 0; i < 5; ++i) std::memcpy(scratch[j] + Elements * i, start + columns[i], Elements * sizeof(T));
      rows[j] = scratch[j];
    }
    return;
  }
  for (int i = 0; i < 5; ++i) {
    const int32_t c = clampToRange(first + i, maxX);
    const int32_t tile = c >> kImageTileShift;
    const size_t column = static_cast<size_t>(c & kImageTileMask);
    for (int j = from; j < 5; ++j)
      std::memcpy(scratch[j] + Elements * i,
                  static_cast<const T*>(l.tileRows[j][tile].data) + (l.rowOffsets[j] + column) * Elements,
                  Elements * sizeof(T));
  }
  for (int j = from; j < 5; ++j) rows[j] = scratch[j];
}

// sampleLevel5TapRgba16, sampleLevel5TapRgba8 or sampleLevel5TapRgbaFloat at the level's position
// of u on the sampler's row. With `kept`, the rows of a window that it holds the sums of (it
// was read at the same u on the same level, its first source row at most four rows up) are not
// summed again, and the window's row sums are left there for the next.
void sampleLevel(RowSampler* s, int32_t level, float u, float out[4], RowSamplerWindow* kept) {
  const PyramidImage* image = s->image;
  RowSamplerLevel& l = s->levels[level];
  if (l.row != s->row) resolveLevelRow(s, level);
  const float x = u * image->levelScaleX[level] - 0.5f;
  const float a = tapSamplePosition(x);
  const int32_t cx = static_cast<int32_t>(a);
  const int32_t px = static_cast<int32_t>((a - static_cast<float>(cx)) * 128.0f);
  const RowSamplerColumns& k = s->columns[px];
  // The rows from `from` on are summed; those above it are kept, moved up to their place.
  int from = 0;
  __m128i scratchSums[5];
  __m128i* sums = scratchSums;
  if (kept) {
    sums = kept->sums;
    const int32_t down = l.firstRow - kept->firstRow;
    if (kept->level == level && kept->u == u && down >= 0 && down < 5) {
      from = 5 - down;
      if (down > 0)
        for (int j = 0; j < from; ++j) sums[j] = sums[j + down];
    }
    kept->level = -1;  // until the window is whole
  }
  const bool sixteen = image->format == kFormatRgba16;
  if ((sixteen && (!l.pairs || !k.pairs)) || (image->format == kFormatRgba8 && !k.pairs)) {
    if (sixteen) sampleLevel5TapRgba16(image, level, x, l.y, out);
    else sampleLevel5TapRgba8(image, level, x, l.y, out);
    return;
  }
  if (image->format == kFormatRgbaFloat) {
    if (from < 5) {
      const float* rows[5];
      float scratch[5][20];
      windowRows<float, 4>(l, cx - 2, image->maxX[level], from, rows, scratch);
      for (int j = from; j < 5; ++j) sums[j] = floatRowSum(k.floatWeights, rows[j]);
    }
    weighFloats(sums, l.floatWeights, out);
  } else if (!sixteen) {
    if (from < 5) {
      const uint32_t* rows[5];
      uint32_t scratch[5][5];
      windowRows<uint32_t, 1>(l, cx - 2, image->maxX[level], from, rows, scratch);
      for (int j = from; j < 5; ++j) sums[j] = rgba8RowSum(k, rows[j]);
    }
    weighRgba8(sums, l.weights, out);
  } else {
    if (from < 5) {
      const uint16_t* rows[5];
      uint16_t scratch[5][20];
      windowRows<uint16_t, 4>(l, cx - 2, image->maxX[level], from, rows, scratch);
      __m128i lowest = _mm_setzero_si128();
      for (int j = from; j < 5; ++j) sums[j] = pairQuotient(k, rows[j], &lowest);
      if (!pairSamplesFit(lowest)) {
        sampleLevel5TapRgba16(image, level, x, l.y, out);
        return;
      }
    }
    weighQuotients(sums, l.rowWeights, out);
  }
  if (kept) {
    kept->level = level;
    kept->firstRow = l.firstRow;
    kept->u = u;
  }
}

// sampleLevel where `kept` holds the whole window: only its row weights are new. False, with
// nothing written, otherwise.
inline bool weighKeptWindow(RowSampler* s, int32_t level, float u, float out[4], const RowSamplerWindow* kept) {
  if (!kept || kept->level != level || kept->u != u) return false;
  RowSamplerLevel& l = s->levels[level];
  if (l.row != s->row) resolveLevelRow(s, level);
  if (kept->firstRow != l.firstRow) return false;
  const int32_t format = s->image->format;
  if (format == kFormatRgbaFloat) weighFloats(kept->sums, l.floatWeights, out);
  else if (format == kFormatRgba8) weighRgba8(kept->sums, l.weights, out);
  else if (l.pairs) weighQuotients(kept->sums, l.rowWeights, out);
  else return false;
  return true;
}

inline void sampleKeptLevel(RowSampler* s, int32_t level, float u, float out[4], RowSamplerColumn* column) {
  RowSamplerWindow* kept = column ? &column->windows[level & 1] : nullptr;
  if (!weighKeptWindow(s, level, u, out, kept)) sampleLevel(s, level, u, out, kept);
}

inline ColorRGBA sampleRow(RowSampler* s, RowSamplerColumn* column, int32_t n, float f, float u) {
  const PyramidImage* image = s->image;
  if (!s->fast) return sampleImageNormalized(image, n, f, u, s->v);
  const int32_t c = trilinearBaseLevel(image, n);
  float out[4];
  sampleKeptLevel(s, c, u, out, column);
  if (f != 0.0f) {
    float upper[4];
    sampleKeptLevel(s, trilinearUpperLevel(image, c), u, upper, column);
    for (int k = 0; k < 4; ++k) out[k] = out[k] + (upper[k] - out[k]) * f;
  }
  const float k = image->invMaxValue;
  return ColorRGBA{out[0] * k, out[1] * k, out[2] * k, out[3] * k};
}

}  // namespace

void initRowSampler(RowSampler* s, const PyramidImage* image) {
  s->image = image;
  s->fast = hasImageTiles(image) &&
            (image->format == kFormatRgba16 || image->format == kFormatRgba8 || image->format == kFormatRgbaFloat) &&
            image->edgeMode == kEdgeClamp;
  s->row = 0;
  s->v = 0.0f;
  for (RowSamplerLevel& l : s->levels) l.row = -1;
  if (!s->fast) return;
  const bool eightBit = image->format == kFormatRgba8;
  const auto& table = eightBit ? image->kernels.fixedWeights2048 : image->kernels.fixedWeights32768;
  for (int32_t p = 0; p < kKernelSubPositions; ++p) {
    RowSamplerColumns& c = s->columns[p];
    int32_t* kx = c.weights;
    for (int i = 0; i < 5; ++i) {
      kx[i] = table[4 - i][p];
      c.floatWeights[i] = image->kernels.floatWeightsCopy[4 - i][p];
    }
    int32_t sum = 0;
    c.pairs = eightBit ? tapsums::fitsInt16<5>(kx)
                       : tapsums::fitsInt17<5>(kx) && tapsums::fitsRowMultiplyAdd<5>(kx, &sum);
    c.pairWeights[0] = tapsums::weightPair(kx[0], kx[1]);
    c.pairWeights[1] = tapsums::weightPair(kx[2], kx[3]);
    c.lastWeight = tapsums::weightPair(kx[4], 0);
    c.offsetSum = _mm_set1_epi32(tapsums::kPairOffset * sum);
  }
}

void setRowSamplerRow(RowSampler* s, float v) {
  ++s->row;
  s->v = v;
}

ColorRGBA sampleRowNormalized(RowSampler* s, int32_t n, float f, float u) {
  return sampleRow(s, nullptr, n, f, u);
}

ColorRGBA sampleRowColumn(RowSampler* s, RowSamplerColumn* column, int32_t n, float f, float u) {
  return sampleRow(s, column, n, f, u);
}

#else

void initRowSampler(RowSampler* s, const PyramidImage* image) {
  s->image = image;
  s->fast = false;
  s->row = 0;
  s->v = 0.0f;
}

void setRowSamplerRow(RowSampler* s, float v) {
  ++s->row;
  s->v = v;
}

ColorRGBA sampleRowNormalized(RowSampler* s, int32_t n, float f, float u) {
  return sampleImageNormalized(s->image, n, f, u, s->v);
}

ColorRGBA sampleRowColumn(RowSampler* s, RowSamplerColumn*, int32_t n, float f, float u) {
  return sampleImageNormalized(s->image, n, f, u, s->v);
}

#endif

void initRowSamplerColumns(RowSamplerColumn* columns, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    for (RowSamplerWindow& w : columns[i].windows) w.level = -1;
}
