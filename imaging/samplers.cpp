// The 5 x 5 windowed-sinc samplers, trilinear and bilinear sampling, coordinate folding.
#include "imaging/samplers.h"

#include <cmath>
#include <cstring>

#include "imaging/pixelaccess.h"
#include "imaging/pixelmath.h"
#include "imaging/tapsums.h"

namespace {

// Where one 5 x 5 sample reads: a window inside one tile, or columns and rows already treated
// by the edge mode and clamped into the level. Pixel (i, j) of such a window lies at the
// address colPart[i] + rowPart[j]: when the columns share a tile column the rows carry the
// tiles' addresses and the columns byte offsets, when the rows share a tile row the other way
// round; a window over four tiles is copied into block and read from there.
struct TapWindow {
  int32_t px, py;        // sub-positions 0..127
  // Null whenever the window is read through colPart and rowPart instead; windowRow tests it to
  // choose between stepping down the tile and gathering.
  const void* topLeft;   // fast path: the window's top-left pixel, rows 512 pixels apart
  uintptr_t colPart[5], rowPart[5];
  // When set, colPart[0] + rowPart[j] is the start of five consecutive pixels of row j, so
  // rowInPlace can hand out that pointer instead of copying; in the copied block it holds because
  // each block row is five pixels long.
  bool rowsInPlace;  // the five columns follow one another: rows read in place
  // Room for five by five pixels of up to 16 bytes each, enough for four float channels.
  alignas(16) uint8_t block[5 * 5 * 16];
};

// Folds centre into 0..last, sets the five taps centre-2..centre+2, then moves the two taps on
// each side that fall past an edge by one level width. Example: last 9 (size 10), centre 11
// becomes 1, taps -1,0,1,2,3, and taps[0] becomes 9.
inline void wrapTaps(int32_t centre, int32_t last, int32_t taps[5]) {
  const int32_t size = last + 1;
  centre %= size;
  for (int i = 0; i < 5; ++i) taps[i] = centre - 2 + i;
  if (taps[0] < 0) taps[0] += size;
  if (taps[1] < 0) taps[1] += size;
  if (taps[3] > last) taps[3] -= size;
  if (taps[4] > last) taps[4] -= size;
}

// The gathered window's columns and rows as the address parts TapWindow describes.
// Windows whose taps wrap around the level or spread over more than one tile.
__attribute__((noinline)) void resolveEdgeWindowAcross(const PyramidImage* image, int32_t level, int32_t cx,
                                                       int32_t cy, bool wraps, TapWindow* w) {
  // Unfolded taps: the two columns and rows either side of the centre, before any edge treatment.
  const int32_t maxX = image->maxX[level];
  const int32_t maxY = image->maxY[level];
  int32_t cols[5], rows[5];
  for (int i = 0; i < 5; ++i) {
    cols[i] = cx - 2 + i;
    rows[i] = cy - 2 + i;
  }
  // Columns always wrap here; rows wrap only for kEdgeWrap, so under kEdgeWrapX they are only
  // clamped below.
  if (wraps) {
    wrapTaps(cx, maxX, cols);
    if (image->edgeMode == kEdgeWrap) wrapTaps(cy, maxY, rows);
  }
  // A gathered window, so windowRow must not take the in-tile path.
  w->topLeft = nullptr;
#pragma GCC unroll 5
  // Clamping after wrapping keeps every tap inside the level; for example cx = 1 with maxX 100
  // gives columns 0,0,1,2,3.
  for (int i = 0; i < 5; ++i) {
    cols[i] = clampToRange(cols[i], maxX);
    rows[i] = clampToRange(rows[i], maxY);
  }
  const ImageTile* tiles = image->tiles + image->firstTile[level];
  const int32_t perRow = image->tilesPerRow[level];
  const uintptr_t bpp = static_cast<uintptr_t>(image->bytesPerPixel);
  // Tile column and tile row of the first tap; the window lies in one tile column (or row) when
  // every tap shares it.
  const int32_t tileColumn = cols[0] >> kImageTileShift, tileRow = rows[0] >> kImageTileShift;
  // Clamped taps only ever climb, so the first and last decide; wrapped ones may fold back.
  bool oneColumn = (cols[4] >> kImageTileShift) == tileColumn;
  bool oneRow = (rows[4] >> kImageTileShift) == tileRow;
  // Wrapped taps can jump from the last tile back to the first, so the middle taps are compared
  // too.
  if (wraps) {
    for (int i = 1; i < 4; ++i) {
      oneColumn &= (cols[i] >> kImageTileShift) == tileColumn;
      oneRow &= (rows[i] >> kImageTileShift) == tileRow;
    }
  }
  // Byte offset of row j's start inside its tile: its row within the tile times a tile row of (1
  // << kImageTileShift) pixels times bytes per pixel.
  auto rowBytes = [&](int j) { return (static_cast<uintptr_t>(rows[j] & kImageTileMask) << kImageTileShift) * bpp; };
  // Byte offset of column i inside a tile row.
  auto colBytes = [&](int i) { return static_cast<uintptr_t>(cols[i] & kImageTileMask) * bpp; };
  // One tile column: the rows carry a tile address plus row offset, the columns only their byte
  // offsets.
  if (oneColumn) {
    if (oneRow) {
      // One tile holds the whole window, so every row shares its base address.
      const uintptr_t base = reinterpret_cast<uintptr_t>(tiles[tileRow * perRow + tileColumn].data);
#pragma GCC unroll 5
      for (int j = 0; j < 5; ++j) w->rowPart[j] = base + rowBytes(j);
    } else {
#pragma GCC unroll 5
      // Rows cross a tile seam: each row finds the tile of its own tile row.
      for (int j = 0; j < 5; ++j)
        w->rowPart[j] =
            reinterpret_cast<uintptr_t>(tiles[(rows[j] >> kImageTileShift) * perRow + tileColumn].data) + rowBytes(j);
    }
    // In place only when the columns are consecutive; a clamped or wrapped repeat such as
    // 0,0,1,2,3 makes gatheredRow copy the row pixel by pixel.
    bool inPlace = true;
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) {
      w->colPart[i] = colBytes(i);
      inPlace &= cols[i] == cols[0] + i;
    }
    w->rowsInPlace = inPlace;
  } else if (oneRow) {
    const ImageTile* rowTiles = tiles + tileRow * perRow;
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i)
      w->colPart[i] = reinterpret_cast<uintptr_t>(rowTiles[cols[i] >> kImageTileShift].data) + colBytes(i);
#pragma GCC unroll 5
    for (int j = 0; j < 5; ++j) w->rowPart[j] = rowBytes(j);
    // The columns sit in different tiles, so a row is never contiguous.
    w->rowsInPlace = false;
  } else {
    // Across tiles in both directions: each pixel is copied into block in row-major order, five
    // pixels to a row.
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 5; ++i)
        std::memcpy(w->block + (j * 5 + i) * bpp,
                    static_cast<const uint8_t*>(
                        tiles[(rows[j] >> kImageTileShift) * perRow + (cols[i] >> kImageTileShift)].data) +
                        rowBytes(j) + colBytes(i),
                    bpp);
    // colPart[i] is block plus i pixels and rowPart[j] is j rows of five pixels, so colPart[i] +
    // rowPart[j] reaches pixel (i, j) of the block and every row is contiguous.
    for (int i = 0; i < 5; ++i) {
      w->colPart[i] = reinterpret_cast<uintptr_t>(w->block) + i * bpp;
      w->rowPart[i] = i * 5 * bpp;
    }
    w->rowsInPlace = true;
  }
}

// The common edge window: clamped taps (which only ever climb, so the first and last decide)
// inside one tile.
__attribute__((noinline)) void resolveEdgeWindow(const PyramidImage* image, int32_t level, int32_t cx,
                                                 int32_t cy, bool inside, TapWindow* w) {
  // Wrapping is done only when some tap leaves the level under a wrapping edge mode; an inside
  // window, or any other edge mode, takes the clamped branch.
  const bool wraps = !inside && (image->edgeMode == kEdgeWrap || image->edgeMode == kEdgeWrapX);
  if (!wraps) {
    const int32_t maxX = image->maxX[level];
    const int32_t maxY = image->maxY[level];
    // Clamped end taps of each axis; for example cx = 1, maxX = 100 gives c0 = 0 and c4 = 3.
    const int32_t c0 = clampToRange(cx - 2, maxX), c4 = clampToRange(cx + 2, maxX);
    const int32_t r0 = clampToRange(cy - 2, maxY), r4 = clampToRange(cy + 2, maxY);
    if ((c0 >> kImageTileShift) == (c4 >> kImageTileShift) && (r0 >> kImageTileShift) == (r4 >> kImageTileShift)) {
      const ImageTile& tile = image->tiles[image->firstTile[level] +
                                           (r0 >> kImageTileShift) * image->tilesPerRow[level] + (c0 >> kImageTileShift)];
      const uintptr_t base = reinterpret_cast<uintptr_t>(tile.data);
      const uintptr_t bpp = static_cast<uintptr_t>(image->bytesPerPixel);
      const uintptr_t rowStride = bpp << kImageTileShift;
      // Null so that windowRow gathers through colPart and rowPart.
      w->topLeft = nullptr;
#pragma GCC unroll 5
      // Each tap clamped on its own, so edge pixels repeat: column offsets alone, row parts
      // carrying the tile address.
      for (int i = 0; i < 5; ++i) {
        w->colPart[i] = static_cast<uintptr_t>(clampToRange(cx - 2 + i, maxX) & kImageTileMask) * bpp;
        w->rowPart[i] = base + static_cast<uintptr_t>(clampToRange(cy - 2 + i, maxY) & kImageTileMask) * rowStride;
      }
      // The columns are consecutive only when clamping repeated none, that is the clamped span is
      // still four; c0 = 0 with c4 = 3 gives false.
      w->rowsInPlace = c4 - c0 == 4;
      return;
    }
  }
  // Wrapping taps, or clamped taps across a tile seam.
  resolveEdgeWindowAcross(image, level, cx, cy, wraps, w);
}

// False when the image has no pixels to read.
__attribute__((always_inline)) inline bool resolveTapWindow(const PyramidImage* image, int32_t level, float x, float y, TapWindow* w) {
  // With no tiles nothing is resolved; the callers then write zeros.
  if (!hasImageTiles(image)) return false;
  // The level is replaced by readableLevel's result before any of its sizes are read.
  level = readableLevel(image, level);
  // cx and cy are the whole parts of the adjusted positions and px, py their fractions in 128ths,
  // truncated: a = 10.75 gives cx = 10 and px = 96.
  const float a = tapSamplePosition(x);
  const float b = tapSamplePosition(y);
  const int32_t cx = static_cast<int32_t>(a);
  const int32_t cy = static_cast<int32_t>(b);
  w->px = static_cast<int32_t>((a - static_cast<float>(cx)) * 128.0f);
  w->py = static_cast<int32_t>((b - static_cast<float>(cy)) * 128.0f);
  const int32_t maxX = image->maxX[level];
  const int32_t maxY = image->maxY[level];
  // Inside: all five taps on both axes fall in the level without clamping.
  const bool inside = cx >= 2 && cx <= maxX - 2 && cy >= 2 && cy <= maxY - 2;
  // The fast path also needs the five columns and rows to stay in one tile, so the first tap must
  // lie at least five pixels before the tile's end.
  if (inside && ((cx - 2) & kImageTileMask) <= kImageTileSize - 5 &&
      ((cy - 2) & kImageTileMask) <= kImageTileSize - 5) {
    // topLeft points at pixel (cx - 2, cy - 2); the rows below it are one tile width of pixels
    // apart, as windowRow steps them.
    const ImageTile& t = tileOfPixel(image, cx - 2, cy - 2, level);
    w->topLeft = static_cast<const uint8_t*>(t.data) +
                 pixelOffsetInTile(cx - 2, cy - 2) * static_cast<size_t>(image->bytesPerPixel);
    return true;
  }
  resolveEdgeWindow(image, level, cx, cy, inside, w);
  return true;
}

// The weights of the five columns (left to right) and rows (top to bottom) of a window.
template <typename W>
inline void windowWeights(const W table[5][kKernelSubPositions], const TapWindow& w, W kx[5],
                          W ky[5]) {
  // The tables are indexed by 4 - i, so tap i takes table row 4 - i at the window's sub-position;
  // the same table serves the columns (px) and the rows (py).
  for (int i = 0; i < 5; ++i) {
    kx[i] = table[4 - i][w.px];
    ky[i] = table[4 - i][w.py];
  }
}

// Row j of a gathered window, perPixel elements per pixel, copied into scratch.
template <typename T>
inline const T* gatheredRow(const TapWindow& w, int j, int perPixel, T* scratch) {
  // One pixel from each column's address in row j, so a repeated clamped column comes out
  // repeated.
  for (int i = 0; i < 5; ++i)
    std::memcpy(scratch + i * perPixel, reinterpret_cast<const T*>(w.colPart[i] + w.rowPart[j]),
                sizeof(T) * static_cast<size_t>(perPixel));
  return scratch;
}

// Row j of a gathered window whose columns lie in place, perPixel elements per pixel.
template <typename T>
inline const T* rowInPlace(const TapWindow& w, int j, int perPixel) {
  (void)perPixel;
  // Only meaningful when rowsInPlace is set: row j's five pixels follow colPart[0] + rowPart[j].
  return reinterpret_cast<const T*>(w.colPart[0] + w.rowPart[j]);
}

// Row j of the window as perPixel elements per pixel: in place on the fast path, else
// gathered into scratch.
template <typename T>
inline const T* windowRow(const TapWindow& w, int j, int perPixel, T* scratch) {
  // In-tile rows are kImageTileSize pixels apart, counted in elements as perPixel per pixel.
  if (w.topLeft) return static_cast<const T*>(w.topLeft) + static_cast<size_t>(j) * kImageTileSize * perPixel;
  return gatheredRow(w, j, perPixel, scratch);
}

// The 8-bit sums keep both the column and the row weight unscaled, so this one factor undoes both;
// the 16-bit row sums are already divided by 32768 once, leaving one more factor for kScale32768.
constexpr float kScale2048Squared = 1.0f / 4194304.0f;  // 2^-22
constexpr float kScale32768 = 1.0f / 32768.0f;          // 2^-15


}  // namespace

// Exact integer sum: each row's weighted sum times its row weight, scaled once at the end with no
// division in between. An image with no tiles gives 0.
float sampleLevel5TapGrey8(const PyramidImage* image, int32_t level, float x, float y) {
  TapWindow w;
  if (!resolveTapWindow(image, level, x, y, &w)) return 0.0f;
  int32_t kx[5], ky[5];
  windowWeights(image->kernels.fixedWeights2048, w, kx, ky);
  uint8_t scratch[5];
  int32_t total = 0;
  for (int j = 0; j < 5; ++j) {
    const uint8_t* r = windowRow(w, j, 1, scratch);
    const int32_t rowSum = kx[0] * r[0] + kx[1] * r[1] + kx[2] * r[2] + kx[3] * r[3] + kx[4] * r[4];
    total += ky[j] * rowSum;
  }
  return static_cast<float>(total) * kScale2048Squared;
}

// Columns are summed, divided, then weighted by rows; that order fixes the result, and any path
// meant to match it must keep it.
float sampleLevel5TapGrey16(const PyramidImage* image, int32_t level, float x, float y) {
  TapWindow w;
  if (!resolveTapWindow(image, level, x, y, &w)) return 0.0f;
  int32_t kx[5], ky[5];
  windowWeights(image->kernels.fixedWeights32768, w, kx, ky);
  uint16_t scratch[5];
  int64_t total = 0;
  for (int j = 0; j < 5; ++j) {
    const uint16_t* r = windowRow(w, j, 1, scratch);
    // Each row sum is divided before its row weight applies; 64-bit sums keep stored values
    // above 32768 from overflowing (in range they equal the 32-bit arithmetic).
    const int64_t rowSum = int64_t{kx[0]} * r[0] + int64_t{kx[1]} * r[1] +
                           int64_t{kx[2]} * r[2] + int64_t{kx[3]} * r[3] + int64_t{kx[4]} * r[4];
    // Integer division truncates toward zero for negative sums as well: -40000 / 32768 is -1, not
    // -2.
    total += ky[j] * (rowSum / 32768);
  }
  return static_cast<float>(total) * kScale32768;
}

namespace {

#if defined(__SSE2__)
// Row j of a gathered 8-bit window straight into the multiply-adds' registers.
inline tapsums::RowPixels8<5> gatheredPixels8(const TapWindow& w, int j) {
  // Columns 0 and 1 and columns 2 and 3 are paired in 32-bit lanes of one register each, column 4
  // alone in last, the layout RowPixels8 takes.
  const uintptr_t row = w.rowPart[j];
  auto at = [&](int i) {
    int32_t pixel;
    std::memcpy(&pixel, reinterpret_cast<const void*>(w.colPart[i] + row), sizeof pixel);
    return _mm_cvtsi32_si128(pixel);
  };
  tapsums::RowPixels8<5> pixels;
  pixels.pairs[0] = _mm_unpacklo_epi32(at(0), at(1));
  pixels.pairs[1] = _mm_unpacklo_epi32(at(2), at(3));
  pixels.last = at(4);
  return pixels;
}
#endif

// The 8-bit window sum of a window that is not read in one tile, or whose weights the
// multiply-adds do not take: out of the in-tile path's way.
__attribute__((noinline)) void sumWindowRgba8Elsewhere(const PyramidImage* image, const TapWindow& w,
                                                         float out[4]) {
  uint32_t scratch[5];
#if defined(__SSE2__)
  // The column weights' plan for sub-position px; its flags tell whether they fit the 16-bit
  // multiply-adds.
  const TapWeightPlan& columns = image->kernels.plan2048[w.px];
  // An in-tile window comes here only when its weights are out of the window sums' reach.
  if (!w.topLeft && (columns.flags & kTapsFitInt16)) {
    const __m128i pairs[2] = {_mm_set1_epi32(static_cast<int32_t>(columns.pairs[0])),
                              _mm_set1_epi32(static_cast<int32_t>(columns.pairs[1]))};
    const __m128i last = _mm_set1_epi32(static_cast<int32_t>(columns.pairs[2]));
    const int32_t* ky = image->kernels.plan2048[w.py].weights;
    // Contiguous rows are handed over as pointers; otherwise each row's five pixels are loaded
    // from their own addresses.
    if (w.rowsInPlace)
      tapsums::sumRgba8Prepared<5>(pairs, last, ky, [&w](int j) { return rowInPlace<uint32_t>(w, j, 1); }, out);
    else
      tapsums::sumRgba8PixelsPrepared<5>(pairs, last, ky, [&w](int j) { return gatheredPixels8(w, j); }, out);
    return;
  }
#endif
  // Plain integer path, used without SSE2 or when the column weights do not fit: out[0] takes bits
  // 24..31 of each packed word, out[3] bits 0..7.
  int32_t kx[5], ky[5];
  windowWeights(image->kernels.fixedWeights2048, w, kx, ky);
  int32_t total[4] = {0, 0, 0, 0};
  for (int j = 0; j < 5; ++j) {
    const uint32_t* r = windowRow(w, j, 1, scratch);
    int32_t rowSum[4] = {0, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
      const uint32_t p = r[i];
      rowSum[0] += kx[i] * static_cast<int32_t>(p >> 24);
      rowSum[1] += kx[i] * static_cast<int32_t>((p >> 16) & 255);
      rowSum[2] += kx[i] * static_cast<int32_t>((p >> 8) & 255);
      rowSum[3] += kx[i] * static_cast<int32_t>(p & 255);
    }
    for (int c = 0; c < 4; ++c) total[c] += ky[j] * rowSum[c];
  }
  for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(total[c]) * kScale2048Squared;
}

}  // namespace

// In-tile windows whose column weights fit the 16-bit multiply-adds go straight to the prepared
// sums; all others go through sumWindowRgba8Elsewhere.
void sampleLevel5TapRgba8(const PyramidImage* image, int32_t level, float x, float y,
                          float out[4]) {
  TapWindow w;
  if (!resolveTapWindow(image, level, x, y, &w)) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
#if defined(__SSE2__)
  const TapWeightPlan& columns = image->kernels.plan2048[w.px];
  if (w.topLeft && (columns.flags & kTapsFitInt16)) {
    const __m128i pairs[2] = {_mm_set1_epi32(static_cast<int32_t>(columns.pairs[0])),
                              _mm_set1_epi32(static_cast<int32_t>(columns.pairs[1]))};
    const __m128i last = _mm_set1_epi32(static_cast<int32_t>(columns.pairs[2]));
    const uint32_t* topLeft = static_cast<const uint32_t*>(w.topLeft);
    // Rows are read kImageTileSize pixels apart, starting at the top-left pixel.
    tapsums::sumRgba8Prepared<5>(pairs, last, image->kernels.plan2048[w.py].weights,
                                 [topLeft](int j) { return topLeft + static_cast<size_t>(j) * kImageTileSize; },
                                 out);
    return;
  }
#endif
  sumWindowRgba8Elsewhere(image, w, out);
}

#if defined(__SSE2__)
namespace {

// tapsums::sumRgba16 from the kernel tables' plans of the window's columns and rows: the
// multiply-adds read the rows as `pixels(j)` gives them, the wider sums as `row(j)` does.
template <typename Row, typename Pixels>
inline bool sumRgba16Planned(const TapWeightPlan& columns, const TapWeightPlan& rows, Row row, Pixels pixels,
                             float out[4]) {
  // Row weights beyond 17 bits return false, and the caller falls back to its scalar sum.
  if (!(rows.flags & kTapsFitInt17)) return false;
  // Column weights that fit the row multiply-adds try the pair sums first and take the exact
  // window sum when sumRgba16PairsLoaded returns false; either way the window is done.
  if (columns.flags & kTapsFitRowMultiplyAdd) {
    const __m128i pairs[2] = {_mm_set1_epi32(static_cast<int32_t>(columns.pairs[0])),
                              _mm_set1_epi32(static_cast<int32_t>(columns.pairs[1]))};
    if (!tapsums::sumRgba16PairsLoaded<5>(pairs, _mm_set1_epi32(static_cast<int32_t>(columns.pairs[2])),
                                          columns.sum, rows.weightsDouble, pixels, out))
      tapsums::sumRgba16Window<5>(columns.weights, rows.weights, row, out);
    return true;
  }
  // Otherwise the column weights must at least fit 17 bits for sumRgba16Window.
  if (!(columns.flags & kTapsFitInt17)) return false;
  tapsums::sumRgba16Window<5>(columns.weights, rows.weights, row, out);
  return true;
}

// Builds the multiply-adds' registers from the same row pointers the wider sums read.
template <typename Row>
inline bool sumRgba16Planned(const TapWeightPlan& columns, const TapWeightPlan& rows, Row row, float out[4]) {
  return sumRgba16Planned(columns, rows, row, [&row](int j) { return tapsums::rowPixels16<5>(row(j)); }, out);
}

// Row j of a gathered 16-bit window straight into the multiply-adds' registers.
inline tapsums::RowPixels16<5> gatheredPixels16(const TapWindow& w, int j) {
  // Each column's four 16-bit channels are one 64-bit load; columns 0 and 1 and columns 2 and 3
  // share a register each, column 4 sits in the low half of last.
  const uintptr_t row = w.rowPart[j];
  auto at = [&](int i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w.colPart[i] + row)); };
  tapsums::RowPixels16<5> pixels;
  pixels.pairs[0] = _mm_unpacklo_epi64(at(0), at(1));
  pixels.pairs[1] = _mm_unpacklo_epi64(at(2), at(3));
  pixels.last = at(4);
  return pixels;
}

}  // namespace
#endif

namespace {

// The 16-bit window sum of a window that is not read in one tile, or whose weights the
// multiply-adds do not take: out of the in-tile path's way.
__attribute__((noinline)) void sumWindowRgba16Elsewhere(const PyramidImage* image, const TapWindow& w,
                                                          float out[4]) {
  // Five pixels of four 16-bit channels, for gatheredRow and the scalar path.
  uint16_t scratch[20];
#if defined(__SSE2__)
  const TapWeightPlan& columns = image->kernels.plan32768[w.px];
  const TapWeightPlan& rows = image->kernels.plan32768[w.py];
  // An in-tile window comes here only when its weights are out of the window sums' reach.
  if (!w.topLeft) {
    // Contiguous rows are read directly; otherwise rows are gathered into scratch for the wide
    // sums and loaded column by column for the multiply-adds.
    if (w.rowsInPlace) {
      if (sumRgba16Planned(columns, rows, [&w](int j) { return rowInPlace<uint16_t>(w, j, 4); }, out)) return;
    } else if (sumRgba16Planned(
                   columns, rows, [&](int j) { return gatheredRow(w, j, 4, scratch); },
                   [&w](int j) { return gatheredPixels16(w, j); }, out)) {
      return;
    }
  }
#endif
  // Scalar path: 64-bit sums as in the grey 16-bit sampler, each row sum divided toward zero by
  // 32768 before its row weight applies.
  int32_t kx[5], ky[5];
  windowWeights(image->kernels.fixedWeights32768, w, kx, ky);
  int64_t total[4] = {0, 0, 0, 0};
  for (int j = 0; j < 5; ++j) {
    const uint16_t* r = windowRow(w, j, 4, scratch);
    int64_t rowSum[4] = {0, 0, 0, 0};
    for (int i = 0; i < 5; ++i)
      for (int c = 0; c < 4; ++c) rowSum[c] += int64_t{kx[i]} * r[i * 4 + c];
    for (int c = 0; c < 4; ++c) total[c] += ky[j] * (rowSum[c] / 32768);
  }
  for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(total[c]) * kScale32768;
}

}  // namespace

// In-tile windows try the planned sums; a window the plans reject, or one not read in one tile,
// goes to sumWindowRgba16Elsewhere, where a rejected in-tile window takes the scalar sum.
void sampleLevel5TapRgba16(const PyramidImage* image, int32_t level, float x, float y,
                           float out[4]) {
  TapWindow w;
  if (!resolveTapWindow(image, level, x, y, &w)) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
#if defined(__SSE2__)
  if (w.topLeft) {
    const uint16_t* topLeft = static_cast<const uint16_t*>(w.topLeft);
    if (sumRgba16Planned(
            image->kernels.plan32768[w.px], image->kernels.plan32768[w.py],
            [topLeft](int j) { return topLeft + static_cast<size_t>(j) * kImageTileSize * 4; }, out))
      return;
  }
#endif
  sumWindowRgba16Elsewhere(image, w, out);
}

// Float weights and sums with no fixed-point scale: per channel, each row is summed, then
// weighted, in this order.
void sampleLevel5TapRgbaFloat(const PyramidImage* image, int32_t level, float x, float y,
                              float out[4]) {
  TapWindow w;
  if (!resolveTapWindow(image, level, x, y, &w)) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  float kx[5], ky[5];
  windowWeights(image->kernels.floatWeightsCopy, w, kx, ky);
  float scratch[20];
  float total[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int j = 0; j < 5; ++j) {
    const float* r = windowRow(w, j, 4, scratch);
    float rowSum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i)
      for (int c = 0; c < 4; ++c) rowSum[c] += kx[i] * r[i * 4 + c];
    for (int c = 0; c < 4; ++c) total[c] += ky[j] * rowSum[c];
  }
  for (int c = 0; c < 4; ++c) out[c] = total[c];
}

// ---- between levels ----

namespace {

// Samples base level c at (u, v) mapped into that level's pixels (scaled, then less half a pixel).
// A nonzero f also samples the upper level d and blends: f = 0.25 with s0 = 100 and s1 = 200 gives
// 125. f = 0 skips the second level.
template <typename Sample>
float trilinearOne(const PyramidImage* image, int32_t n, float f, float u, float v,
                   Sample sample) {
  const int32_t c = trilinearBaseLevel(image, n);
  const float s0 =
      sample(image, c, u * image->levelScaleX[c] - 0.5f, v * image->levelScaleY[c] - 0.5f);
  if (f == 0.0f) return s0;
  const int32_t d = trilinearUpperLevel(image, c);
  const float s1 =
      sample(image, d, u * image->levelScaleX[d] - 0.5f, v * image->levelScaleY[d] - 0.5f);
  return s0 + (s1 - s0) * f;
}

// The same for four channels; out holds the base sample and is blended in place.
template <typename Sample>
void trilinearFour(const PyramidImage* image, int32_t n, float f, float u, float v, float out[4],
                   Sample sample) {
  const int32_t c = trilinearBaseLevel(image, n);
  sample(image, c, u * image->levelScaleX[c] - 0.5f, v * image->levelScaleY[c] - 0.5f, out);
  if (f == 0.0f) return;
  const int32_t d = trilinearUpperLevel(image, c);
  float s1[4];
  sample(image, d, u * image->levelScaleX[d] - 0.5f, v * image->levelScaleY[d] - 0.5f, s1);
  for (int k = 0; k < 4; ++k) out[k] = out[k] + (s1[k] - out[k]) * f;
}

}  // namespace

float sampleTrilinear5TapGrey8(const PyramidImage* image, int32_t n, float f, float u, float v) {
  return trilinearOne(image, n, f, u, v, sampleLevel5TapGrey8);
}
float sampleTrilinear5TapGrey16(const PyramidImage* image, int32_t n, float f, float u, float v) {
  return trilinearOne(image, n, f, u, v, sampleLevel5TapGrey16);
}
void sampleTrilinear5TapRgba8(const PyramidImage* image, int32_t n, float f, float u, float v,
                              float out[4]) {
  trilinearFour(image, n, f, u, v, out, sampleLevel5TapRgba8);
}
void sampleTrilinear5TapRgba16(const PyramidImage* image, int32_t n, float f, float u, float v,
                               float out[4]) {
  trilinearFour(image, n, f, u, v, out, sampleLevel5TapRgba16);
}
void sampleTrilinear5TapRgbaFloat(const PyramidImage* image, int32_t n, float f, float u, float v,
                                  float out[4]) {
  trilinearFour(image, n, f, u, v, out, sampleLevel5TapRgbaFloat);
}

// The grey formats spread one value over red, green and blue and set alpha to the constant 255
// (8-bit) or 32768 (16-bit); unknown formats give zeros.
void sampleImageTrilinear(const PyramidImage* image, int32_t n, float f, float u, float v,
                          float out[4]) {
  switch (image->format) {
    case kFormatGrey8: {
      const float g = sampleTrilinear5TapGrey8(image, n, f, u, v);
      out[0] = out[1] = out[2] = g;
      out[3] = 255.0f;
      return;
    }
    case kFormatGrey16: {
      const float g = sampleTrilinear5TapGrey16(image, n, f, u, v);
      out[0] = out[1] = out[2] = g;
      out[3] = 32768.0f;
      return;
    }
    case kFormatRgba8: sampleTrilinear5TapRgba8(image, n, f, u, v, out); return;
    case kFormatRgba16: sampleTrilinear5TapRgba16(image, n, f, u, v, out); return;
    case kFormatRgbaFloat: sampleTrilinear5TapRgbaFloat(image, n, f, u, v, out); return;
    default: out[0] = out[1] = out[2] = out[3] = 0.0f; return;
  }
}

// All four channels, alpha included, are scaled by the image's invMaxValue.
ColorRGBA sampleImageNormalized(const PyramidImage* image, int32_t n, float f, float u, float v) {
  float s[4];
  sampleImageTrilinear(image, n, f, u, v, s);
  const float k = image->invMaxValue;
  return ColorRGBA{s[0] * k, s[1] * k, s[2] * k, s[3] * k};
}

// ---- unit coordinates outside the image ----

namespace {

// x minus its whole part, the whole part of a negative x taken from x - 1 (so -1 gives 1).
inline float wrapUnit(float x) {
  // For x = -0.25, whole = trunc(-1.25) = -1 and the result is 0.75; x = 1.5 gives 0.5.
  const float whole = x >= 0.0f ? std::trunc(x) : std::trunc(x - 1.0f);
  return x - whole;
}

}  // namespace

// Coordinates inside return kWrapResultInside untouched; v = 1 counts as outside but u = 1 does
// not. Otherwise u and v, and for kWrapMirrorLift the level, are rewritten by wrapType, and the
// result tells the caller how.
int32_t wrapTextureCoords(float* u, float* v, float* level, int32_t wrapType,
                          const PyramidImage* image) {
  const bool outside = *u < 0.0f || *u > 1.0f || *v < 0.0f || *v >= 1.0f;
  if (!outside) return kWrapResultInside;
  switch (wrapType) {
    case kWrapNoSample: return kWrapResultNoSample;
    // v is clamped to [0, 1]; u is mirrored about 0 or 1 and then clamped. Only a v below 0 also
    // lifts the level.
    case kWrapMirrorLift: {
      float d = 0.0f;
      if (*v < 0.0f) {
        d = -*v;
        if (d > 1.0f) d = 1.0f;
        *v = 0.0f;
      } else if (*v > 1.0f) {
        *v = 1.0f;
      }
      if (*u < 0.0f) *u = -*u;
      else if (*u > 1.0f) *u = 2.0f - *u;
      *u = clampFloat(*u, 0.0f, 1.0f);
      // The level moves a fraction 1 - 2^(-3d) of the way to topLevel, d capped at 1: d = 1/3
      // gives half the way, d = 1 seven eighths.
      if (d > 0.0f) {
        const float top = static_cast<float>(image->topLevel);
        *level = static_cast<float>(*level + (1.0 - std::pow(2.0, -3.0 * d)) * (top - *level));
        return kWrapResultLifted;
      }
      return kWrapResultFolded;
    }
    case kWrapClampBoth:
      *u = clampFloat(*u, 0.0f, 1.0f);
      *v = clampFloat(*v, 0.0f, 1.0f);
      return kWrapResultFolded;
    // u repeats, v is clamped.
    case kWrapUClampV:
      *u = wrapUnit(*u);
      *v = clampFloat(*v, 0.0f, 1.0f);
      return kWrapResultFolded;
    case kWrapBoth:
    case kWrapBothToo:
      *u = wrapUnit(*u);
      *v = wrapUnit(*v);
      return kWrapResultFolded;
    // Rows with an odd whole part are flipped, v = 1 - fraction, and u becomes 0.5 - u before it
    // wraps. Example: v = 1.25 has whole 1, so v = 0.75. A negative odd whole such as -1 also
    // counts as odd, since fmod keeps its sign.
    case kWrapFlipOddRows: {
      const float whole = *v >= 0.0f ? std::trunc(*v) : std::trunc(*v - 1.0f);
      const float fraction = *v - whole;
      if (std::fmod(whole, 2.0f) != 0.0f) {
        *v = 1.0f - fraction;
        *u = 0.5f - *u;
      } else {
        *v = fraction;
      }
      *u = wrapUnit(*u);
      return kWrapResultFolded;
    }
    // Unknown wrap types leave the coordinates as they are and report them inside.
    default: return kWrapResultInside;
  }
}

// Reads the four neighbouring pixels one level pixel apart in unit coordinates, each folded by the
// image's wrap type on its own, so a neighbour past the edge comes from wherever that wrap sends
// it; the blend fractions come from the first corner.
ColorRGBA sampleImageBilinear(float u, float v, const PyramidImage* image, int32_t level) {
  const int32_t l = readableLevel(image, level);
  const float du = image->invWidth[l], dv = image->invHeight[l];
  float cu[4] = {u, u + du, u, u + du};
  float cv[4] = {v, v, v + dv, v + dv};
  ColorRGBA c[4];
  const float scaleX = image->levelScaleX[l], scaleY = image->levelScaleY[l];
  for (int k = 0; k < 4; ++k) {
    // Any level change made by kWrapMirrorLift is discarded: all four reads stay on level l.
    float ignoredLevel = static_cast<float>(l);
    wrapTextureCoords(&cu[k], &cv[k], &ignoredLevel, image->wrapType, image);
    readImagePixel(truncateToInt(cu[k] * scaleX - 0.5f), truncateToInt(cv[k] * scaleY - 0.5f), image,
                   l, &c[k]);
  }
  const float x = cu[0] * scaleX - 0.5f, y = cv[0] * scaleY - 0.5f;
  // Fractions of the first corner's pixel position: x = 3.3 gives fx = 0.3.
  const float fx = x - std::trunc(x), fy = y - std::trunc(y);
  const float a[4][4] = {{c[0].red, c[0].green, c[0].blue, c[0].alpha},
                         {c[1].red, c[1].green, c[1].blue, c[1].alpha},
                         {c[2].red, c[2].green, c[2].blue, c[2].alpha},
                         {c[3].red, c[3].green, c[3].blue, c[3].alpha}};
  float r[4];
  // Blends across x on the top pair (0, 1) and the bottom pair (2, 3), then across y.
  for (int k = 0; k < 4; ++k) {
    const float upper = a[0][k] + (a[1][k] - a[0][k]) * fx;
    const float lower = a[2][k] + (a[3][k] - a[2][k]) * fx;
    r[k] = upper + (lower - upper) * fy;
  }
  return ColorRGBA{r[0], r[1], r[2], r[3]};
}
