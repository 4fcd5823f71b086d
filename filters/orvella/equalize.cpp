// Local histogram equalisation with a sliding histogram, and its image-operation job.
#include "equalize.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "host/rects.h"
#include "host/scheduler.h"
#include "imaging/imageops.h"
#include "imaging/pixelaccess.h"

namespace {

int32_t clampIndex(int32_t v, int32_t last) { return v < 0 ? 0 : v > last ? last : v; }

// The band's samples column by column: column c holds level column clamp(firstColumn + c) from
// level rows clamp(firstRow), clamp(firstRow + 1), ... So the window of any pixel of the band is
// a run of 2r + 1 consecutive samples in each of its columns, edges already repeated. Each row
// is read through one row pointer per tile; step turns a stored sample into its bin.
template <typename T, typename Stored, typename Step>
void copyBandColumnsFrom(EqualizeWork* w, const PyramidImage* source, int32_t level, Step step) {
  T* columns = static_cast<T*>(w->columns);
  const int32_t lastX = w->levelWidth - 1, lastY = w->levelHeight - 1;
  for (int32_t k = 0; k < w->rowCount; ++k) {
    const int32_t y = clampIndex(w->firstRow + k, lastY);
    int32_t tileX = -1;
    const Stored* row = nullptr;
    T* out = columns + k;
    for (int32_t c = 0; c < w->columnCount; ++c, out += w->rowCount) {
      const int32_t x = clampIndex(w->firstColumn + c, lastX);
      if (x >> kImageTileShift != tileX) {
        tileX = x >> kImageTileShift;
        row = pixelAddress<const Stored>(source, tileX << kImageTileShift, y, level);
      }
      *out = step(row[x & kImageTileMask]);
    }
  }
}

void copyBandColumns(EqualizeWork* w, const PyramidImage* source, int32_t level) {
  if (w->depth == kEqualize8)
    copyBandColumnsFrom<uint8_t, uint8_t>(w, source, level, [](uint8_t v) { return v; });
  else if (source->format == kFormatGreyFloat)
    copyBandColumnsFrom<uint16_t, float>(w, source, level, [](float v) {
      return static_cast<uint16_t>(floatEqualizeStep(v));
    });
  else
    copyBandColumnsFrom<uint16_t, uint16_t>(w, source, level, [](uint16_t v) {
      return static_cast<uint16_t>(v > 32768 ? 32768 : v);
    });
}

// Sums over contiguous bins, four at a time into independent sums.
template <typename Bin>
inline int32_t sumBins(const Bin* bins, int32_t from, int32_t to) {
  int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int32_t i = from;
  for (; i + 4 <= to; i += 4) {
    s0 += bins[i];
    s1 += bins[i + 1];
    s2 += bins[i + 2];
    s3 += bins[i + 3];
  }
  for (; i < to; ++i) s0 += bins[i];
  return (s0 + s1) + (s2 + s3);
}

// Sums of whole bins of four lanes (the 8-bit histogram), two vectors at a time.
typedef uint32_t BinLanes __attribute__((vector_size(16)));

inline int32_t sumLanes(const BinLanes* bins, int32_t from, int32_t to) {
  BinLanes a = {0, 0, 0, 0}, b = {0, 0, 0, 0};
  int32_t i = from;
  for (; i + 2 <= to; i += 2) {
    a += bins[i];
    b += bins[i + 1];
  }
  if (i < to) a += bins[i];
  a += b;
  return static_cast<int32_t>(a[0] + a[1] + a[2] + a[3]);
}

// The 16-bit row: 32769 fine bins and 257 coarse bins of 128 values each; the count below v
// sums from whichever end of the coarse bins, and of v's own coarse bin, is nearer.
template <typename Bin>
void equalizeRow16(EqualizeWork* w, PyramidImage* destination, int32_t level, int32_t y,
                   int32_t left, int32_t right) {
  const int32_t r = w->radius;
  const int32_t span = 2 * r + 1;
  const int32_t n = span * span;
  const ptrdiff_t stride = w->rowCount;
  const uint16_t* window = static_cast<const uint16_t*>(w->columns) + (y - r - w->firstRow) -
                           static_cast<ptrdiff_t>(w->firstColumn) * stride;
  Bin* fine = static_cast<Bin*>(w->fine);
  int32_t* coarse = static_cast<int32_t*>(w->coarse);
  std::memset(fine, 0, sizeof(Bin) * kEqualize16Bins);
  std::memset(coarse, 0, sizeof(int32_t) * 257);
  for (int32_t x = left - r; x <= left + r; ++x) {
    const uint16_t* column = window + x * stride;
    for (int32_t j = 0; j < span; ++j) {
      ++fine[column[j]];
      ++coarse[column[j] >> 7];
    }
  }
  const uint16_t* centre = window + r;
  for (int32_t x = left; x < right; ++x) {
    const int32_t v = centre[x * stride];
    const int32_t group = v >> 7;
    const int32_t groupStart = group << 7;
    const int32_t groupEnd = groupStart + 128 < kEqualize16Bins ? groupStart + 128 : kEqualize16Bins;
    int32_t below = group < 128 ? sumBins(coarse, 0, group) : n - sumBins(coarse, group, 257);
    if (v - groupStart <= groupEnd - v) below += sumBins(fine, groupStart, v);
    else below += coarse[group] - sumBins(fine, v, groupEnd);
    if (w->format == kFormatGreyFloat)
      writePixelFloat(x, y, destination, level, static_cast<float>(below) / static_cast<float>(n));
    else
      writePixelGrey16(x, y, destination, level, equalizedValue16(below, n));
    if (x + 1 < right) {
      // The column x - r leaves the window and x + r + 1 enters it.
      const uint16_t* gone = window + (x - r) * stride;
      const uint16_t* come = window + (x + r + 1) * stride;
      for (int32_t j = 0; j < span; ++j) {
        const int32_t a = gone[j], b = come[j];
        --fine[a];
        ++fine[b];
        --coarse[a >> 7];
        ++coarse[b >> 7];
      }
    }
  }
}

// The 8-bit row with four interleaved histograms: window row j counts in lane j mod 4 of bin v,
// so runs of equal samples down a column update different counters instead of waiting on one;
// the count below v is the sum of whole bins, four lanes at a time.

void equalizeRow8(EqualizeWork* w, PyramidImage* destination, int32_t level, int32_t y,
                  int32_t left, int32_t right) {
  const int32_t r = w->radius;
  const int32_t span = 2 * r + 1;
  const int32_t n = span * span;
  const ptrdiff_t stride = w->rowCount;
  const uint8_t* window = static_cast<const uint8_t*>(w->columns) + (y - r - w->firstRow) -
                          static_cast<ptrdiff_t>(w->firstColumn) * stride;
  BinLanes* bins = static_cast<BinLanes*>(w->fine);
  uint32_t* lanes = reinterpret_cast<uint32_t*>(bins);
  std::memset(bins, 0, sizeof(BinLanes) * 256);
  for (int32_t x = left - r; x <= left + r; ++x) {
    const uint8_t* column = window + x * stride;
    for (int32_t j = 0; j < span; ++j) ++lanes[4 * column[j] + (j & 3)];
  }
  const uint8_t* centre = window + r;
  for (int32_t x = left; x < right; ++x) {
    const int32_t v = centre[x * stride];
    const int32_t sum = v < 128 ? sumLanes(bins, 0, v) : sumLanes(bins, v, 256);
    writePixelGrey8(x, y, destination, level, equalizedValue8(v, v < 128 ? sum : n - sum, n));
    if (x + 1 < right) {
      const uint8_t* gone = window + (x - r) * stride;
      const uint8_t* come = window + (x + r + 1) * stride;
      for (int32_t j = 0; j < span; ++j) {
        const int32_t lane = j & 3;
        --lanes[4 * gone[j] + lane];
        ++lanes[4 * come[j] + lane];
      }
    }
  }
}

}  // namespace

int32_t equalizedValue8(int32_t v, int32_t below, int32_t n) {
  int32_t out = v < 128 ? below * 255 / n : 255 - (n - below) * 255 / n;
  return out < 0 ? 0 : out > 255 ? 255 : out;
}

int32_t equalizedValue16(int32_t below, int32_t n) {
  const int32_t out =
      static_cast<int32_t>(static_cast<float>(below) * 32767.0f / static_cast<float>(n));
  return out > 32768 ? 32768 : out;
}

int32_t floatEqualizeStep(float v) {
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v <= 1.0f) return static_cast<int32_t>(v * kFloatUnitSteps);
  const float above = 32768.0f - kFloatUnitSteps;
  const int32_t step = static_cast<int32_t>(kFloatUnitSteps + above * (1.0f - 1.0f / v));
  return step > 32768 ? 32768 : step;
}

bool prepareEqualizeWork(EqualizeWork* work, const PyramidImage* source, int32_t level,
                         int32_t radius, VRect band) {
  std::memset(work, 0, sizeof *work);
  if (!hasImageTiles(source) || !writableLevel(source, level)) return false;
  const int32_t format = source->format;
  if (format != kFormatGrey8 && format != kFormatGrey16 && format != kFormatGreyFloat)
    return false;
  work->radius = radius < 2 ? 2 : radius > 200 ? 200 : radius;
  work->format = format;
  work->depth = format == kFormatGrey8 ? kEqualize8 : kEqualize16;
  work->levelWidth = source->levelWidth[level];
  work->levelHeight = source->levelHeight[level];
  band = intersectRects(band, levelRect(source, level));
  if (isRectEmpty(band)) return true;
  work->band = band;
  const int32_t r = work->radius;
  const int32_t span = 2 * r + 1;
  work->firstRow = band.top - r;
  work->rowCount = band.bottom - band.top + 2 * r;
  work->firstColumn = band.left - r;
  work->columnCount = band.right - band.left + 2 * r + 1;
  // Counts fit 16 bits while the window holds fewer than 65536 samples.
  work->wideBins = span * span > 65535;
  const size_t sample = work->depth == kEqualize8 ? 1 : 2;
  const size_t bins = work->depth == kEqualize8 ? 256 : kEqualize16Bins;
  work->columns = std::malloc(sample * static_cast<size_t>(work->rowCount) * work->columnCount);
  // The 8-bit depth keeps four 32-bit lanes per bin, 16-byte aligned for the vector sums.
  const size_t fineBytes = work->depth == kEqualize8 ? 16 * 256 : (work->wideBins ? 4 : 2) * bins;
  work->fineStorage = std::malloc(fineBytes + 16);
  work->fine = work->fineStorage
                   ? reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(work->fineStorage) + 15) &
                                             ~static_cast<uintptr_t>(15))
                   : nullptr;
  work->coarse = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 257));
  if (!work->columns || !work->fine || !work->coarse) {
    freeEqualizeWork(work);
    return false;
  }
  copyBandColumns(work, source, level);
  return true;
}

void freeEqualizeWork(EqualizeWork* work) {
  std::free(work->columns);
  std::free(work->fineStorage);
  std::free(work->coarse);
  work->columns = nullptr;
  work->fine = work->fineStorage = nullptr;
  work->coarse = nullptr;
}

void equalizeRow(EqualizeWork* work, PyramidImage* destination, int32_t level, int32_t y,
                 int32_t left, int32_t right) {
  if (!work->columns) return;
  if (!hasImageTiles(destination) || !writableLevel(destination, level) ||
      destination->format != work->format || destination->levelWidth[level] != work->levelWidth ||
      destination->levelHeight[level] != work->levelHeight)
    return;
  // Only rows and columns of the prepared band: their windows lie in the copied samples.
  if (y < work->band.top || y >= work->band.bottom) return;
  if (left < work->band.left) left = work->band.left;
  if (right > work->band.right) right = work->band.right;
  if (left >= right) return;
  if (work->depth == kEqualize8) {
    equalizeRow8(work, destination, level, y, left, right);
  } else {
    if (work->wideBins) equalizeRow16<uint32_t>(work, destination, level, y, left, right);
    else equalizeRow16<uint16_t>(work, destination, level, y, left, right);
  }
}

void equalizeBandJob(const RenderRegion& region, const VRect& rect) {
  EqualizeWork work;
  if (!prepareEqualizeWork(&work, region.opImage, region.opLevel, region.radius, rect)) return;
  for (int32_t y = rect.top; y < rect.bottom; ++y)
    equalizeRow(&work, region.destImage, region.opLevel, y, rect.left, rect.right);
  freeEqualizeWork(&work);
}

namespace {

// How a pass's rows fall into bands: whole bands of kEqualizeBandRows first, then the tail's.
struct EqualizeBands {
  int32_t headBands;  // bands of kEqualizeBandRows rows
  int32_t headRows;
  int32_t count;      // every band, the tail's too
};

EqualizeBands equalizeBands(int32_t rows) {
  EqualizeBands b;
  b.headBands = rows > kEqualizeTailRows ? (rows - kEqualizeTailRows) / kEqualizeBandRows : 0;
  b.headRows = b.headBands * kEqualizeBandRows;
  const int32_t tail = rows - b.headRows;
  b.count = b.headBands + (tail > 0 ? (tail + kEqualizeTailBandRows - 1) / kEqualizeTailBandRows : 0);
  return b;
}

}  // namespace

// The scheduler's row bands are 64 rows high; the equalisation posts one piece per band of its
// own instead (region.rect counts the bands, one row each; rect2 is the rectangle equalised),
// so the last bands of a pass end closer together.
void equalizeBandPiece(const RenderRegion& region, const VRect& piece) {
  const VRect& whole = region.rect2;
  const EqualizeBands bands = equalizeBands(whole.bottom - whole.top);
  const int32_t index = piece.top - region.rect.top;
  if (index < 0 || index >= bands.count) return;
  const bool head = index < bands.headBands;
  const int32_t rows = head ? kEqualizeBandRows : kEqualizeTailBandRows;
  VRect band = whole;
  band.top = whole.top + (head ? index * kEqualizeBandRows
                               : bands.headRows + (index - bands.headBands) * kEqualizeTailBandRows);
  if (band.top + rows < whole.bottom) band.bottom = band.top + rows;
  equalizeBandJob(region, band);
}

bool runEqualizeJob(PyramidImage* source, PyramidImage* destination, int32_t level, VRect rect,
                    int32_t radius) {
  RenderRegion region;
  initRenderRegion(&region);
  region.rect2 = rect;
  region.rect = rect;
  if (rect.bottom > rect.top) region.rect.bottom = rect.top + equalizeBands(rect.bottom - rect.top).count;
  region.opImage = source;
  region.destImage = destination;
  region.opLevel = level;
  region.radius = radius;
  return renderRegion(kJobEqualize, kSplitRows, region);
}
