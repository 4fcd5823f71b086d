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
// a run of 2r + 1 consecutive samples in each of its columns, edges already repeated.
template <typename T>
void copyBandColumns(EqualizeWork* w, const PyramidImage* source, int32_t level) {
  T* columns = static_cast<T*>(w->columns);
  const int32_t lastX = w->levelWidth - 1, lastY = w->levelHeight - 1;
  for (int32_t k = 0; k < w->rowCount; ++k) {
    const int32_t y = clampIndex(w->firstRow + k, lastY);
    for (int32_t c = 0; c < w->columnCount; ++c) {
      const int32_t x = clampIndex(w->firstColumn + c, lastX);
      T v;
      if constexpr (sizeof(T) == 1) {
        v = *pixelAddress<const uint8_t>(source, x, y, level);
      } else if (source->format == kFormatGreyFloat) {
        v = static_cast<uint16_t>(floatEqualizeStep(*pixelAddress<const float>(source, x, y, level)));
      } else {
        const uint16_t raw = *pixelAddress<const uint16_t>(source, x, y, level);
        v = raw > 32768 ? 32768 : raw;
      }
      columns[static_cast<size_t>(c) * w->rowCount + k] = v;
    }
  }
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

// The count below v, from whichever end of the histogram (or of v's 128-value group) is nearer.
template <typename Bin>
inline int32_t countBelow8(const Bin* fine, int32_t v, int32_t n) {
  return v < 128 ? sumBins(fine, 0, v) : n - sumBins(fine, v, 256);
}

template <typename Bin>
inline int32_t countBelow16(const Bin* fine, const int32_t* coarse, int32_t v, int32_t n) {
  const int32_t group = v >> 7;
  const int32_t groupStart = group << 7;
  const int32_t groupEnd = groupStart + 128 < kEqualize16Bins ? groupStart + 128 : kEqualize16Bins;
  const int32_t belowGroup = group < 128 ? sumBins(coarse, 0, group) : n - sumBins(coarse, group, 257);
  if (v - groupStart <= groupEnd - v) return belowGroup + sumBins(fine, groupStart, v);
  return belowGroup + coarse[group] - sumBins(fine, v, groupEnd);
}

template <typename T, typename Bin, bool Deep>
void equalizeRowOf(EqualizeWork* w, PyramidImage* destination, int32_t level, int32_t y,
                   int32_t left, int32_t right) {
  const int32_t r = w->radius;
  const int32_t span = 2 * r + 1;
  const int32_t n = span * span;
  const size_t stride = static_cast<size_t>(w->rowCount);
  // Column c of the window's rows starts at window + c x stride.
  const T* window = static_cast<const T*>(w->columns) + (y - r - w->firstRow) -
                    static_cast<ptrdiff_t>(w->firstColumn) * static_cast<ptrdiff_t>(stride);
  Bin* fine = static_cast<Bin*>(w->fine);
  int32_t* coarse = w->coarse;
  std::memset(fine, 0, sizeof(Bin) * (Deep ? kEqualize16Bins : 256));
  if (Deep) std::memset(coarse, 0, sizeof(int32_t) * 257);

  for (int32_t x = left - r; x <= left + r; ++x) {
    const T* column = window + static_cast<ptrdiff_t>(x) * static_cast<ptrdiff_t>(stride);
    for (int32_t j = 0; j < span; ++j) {
      ++fine[column[j]];
      if (Deep) ++coarse[column[j] >> 7];
    }
  }

  const T* centre = window + r;
  for (int32_t x = left; x < right; ++x) {
    const int32_t v = centre[static_cast<ptrdiff_t>(x) * static_cast<ptrdiff_t>(stride)];
    if (Deep) {
      const int32_t below = countBelow16(fine, coarse, v, n);
      if (w->format == kFormatGreyFloat)
        writePixelFloat(x, y, destination, level, static_cast<float>(below) / static_cast<float>(n));
      else
        writePixelGrey16(x, y, destination, level, equalizedValue16(below, n));
    } else {
      writePixelGrey8(x, y, destination, level, equalizedValue8(v, countBelow8(fine, v, n), n));
    }
    if (x + 1 < right) {
      // The column x - r leaves the window and x + r + 1 enters it; equal samples cancel.
      const T* gone = window + static_cast<ptrdiff_t>(x - r) * static_cast<ptrdiff_t>(stride);
      const T* come = window + static_cast<ptrdiff_t>(x + r + 1) * static_cast<ptrdiff_t>(stride);
      for (int32_t j = 0; j < span; ++j) {
        const int32_t a = gone[j], b = come[j];
        if (a == b) continue;
        --fine[a];
        ++fine[b];
        if (Deep) {
          --coarse[a >> 7];
          ++coarse[b >> 7];
        }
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
  work->fine = std::malloc((work->wideBins ? 4 : 2) * bins);
  work->coarse = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 257));
  if (!work->columns || !work->fine || !work->coarse) {
    freeEqualizeWork(work);
    return false;
  }
  if (work->depth == kEqualize8) copyBandColumns<uint8_t>(work, source, level);
  else copyBandColumns<uint16_t>(work, source, level);
  return true;
}

void freeEqualizeWork(EqualizeWork* work) {
  std::free(work->columns);
  std::free(work->fine);
  std::free(work->coarse);
  work->columns = nullptr;
  work->fine = nullptr;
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
    if (work->wideBins) equalizeRowOf<uint8_t, uint32_t, false>(work, destination, level, y, left, right);
    else equalizeRowOf<uint8_t, uint16_t, false>(work, destination, level, y, left, right);
  } else {
    if (work->wideBins) equalizeRowOf<uint16_t, uint32_t, true>(work, destination, level, y, left, right);
    else equalizeRowOf<uint16_t, uint16_t, true>(work, destination, level, y, left, right);
  }
}

void equalizeBandJob(const RenderRegion& region, const VRect& rect) {
  EqualizeWork work;
  if (!prepareEqualizeWork(&work, region.opImage, region.opLevel, region.radius, rect)) return;
  for (int32_t y = rect.top; y < rect.bottom; ++y)
    equalizeRow(&work, region.destImage, region.opLevel, y, rect.left, rect.right);
  freeEqualizeWork(&work);
}

void runEqualizeJob(PyramidImage* source, PyramidImage* destination, int32_t level, VRect rect,
                    int32_t radius) {
  RenderRegion region;
  initRenderRegion(&region);
  region.rect = rect;
  region.opImage = source;
  region.destImage = destination;
  region.opLevel = level;
  region.radius = radius;
  renderRegion(kJobEqualize, kSplitRowBands, region);
}
