// Local histogram equalisation with a sliding histogram, and its image-operation job.
#include "equalize.h"

#include <cstdlib>
#include <cstring>

#include "host/rects.h"
#include "host/scheduler.h"
#include "imaging/imageops.h"
#include "imaging/pixelaccess.h"

namespace {

int32_t clampIndex(int32_t v, int32_t last) { return v < 0 ? 0 : v > last ? last : v; }

template <typename T>
void copyBandRows(EqualizeWork* w, const PyramidImage* source, int32_t level) {
  T* out = static_cast<T*>(w->rows);
  for (int32_t r = 0; r < w->rowCount; ++r, out += w->stride) {
    const int32_t y = w->rowsTop + r;
    for (int32_t c = 0; c < w->columnCount; ++c) {
      const int32_t x = w->columnsLeft + c;
      if constexpr (sizeof(T) == 1) {
        out[c] = *pixelAddress<const uint8_t>(source, x, y, level);
      } else if (source->format == kFormatGreyFloat) {
        out[c] = static_cast<uint16_t>(floatEqualizeStep(*pixelAddress<const float>(source, x, y, level)));
      } else {
        const uint16_t v = *pixelAddress<const uint16_t>(source, x, y, level);
        out[c] = v > 32768 ? 32768 : v;
      }
    }
  }
}

// Counts below v from whichever end of the histogram (or of v's 128-value group) is nearer:
// sums over contiguous bins, which the compiler vectorises.
inline int32_t sumBins(const int32_t* bins, int32_t from, int32_t to) {
  int32_t sum = 0;
  for (int32_t i = from; i < to; ++i) sum += bins[i];
  return sum;
}

inline int32_t countBelow8(const EqualizeWork* w, int32_t v, int32_t n) {
  return v < 128 ? sumBins(w->fine, 0, v) : n - sumBins(w->fine, v, 256);
}

inline int32_t countBelow16(const EqualizeWork* w, int32_t v, int32_t n) {
  const int32_t group = v >> 7;
  const int32_t groupStart = group << 7;
  const int32_t groupEnd = groupStart + 128 < kEqualize16Bins ? groupStart + 128 : kEqualize16Bins;
  const int32_t belowGroup =
      group < 128 ? sumBins(w->coarse, 0, group) : n - sumBins(w->coarse, group, 257);
  if (v - groupStart <= groupEnd - v) return belowGroup + sumBins(w->fine, groupStart, v);
  return belowGroup + w->coarse[group] - sumBins(w->fine, v, groupEnd);
}

template <typename T, bool Deep>
void equalizeRowOf(EqualizeWork* w, PyramidImage* destination, int32_t level, int32_t y,
                   int32_t left, int32_t right) {
  const int32_t r = w->radius;
  const int32_t span = 2 * r + 1;
  const int32_t n = span * span;
  const int32_t lastX = w->levelWidth - 1;
  const int32_t lastY = w->levelHeight - 1;
  const T* rows = static_cast<const T*>(w->rows);
  const T** window = reinterpret_cast<const T**>(w->windowRows);
  for (int32_t j = 0; j < span; ++j)
    window[j] = rows + static_cast<size_t>(clampIndex(y - r + j, lastY) - w->rowsTop) * w->stride -
                w->columnsLeft;
  int32_t* fine = w->fine;
  int32_t* coarse = w->coarse;
  std::memset(fine, 0, sizeof(int32_t) * (Deep ? kEqualize16Bins : 256));
  if (Deep) std::memset(coarse, 0, sizeof(int32_t) * 257);

  for (int32_t x = left - r; x <= left + r; ++x) {
    const int32_t c = clampIndex(x, lastX);
    for (int32_t j = 0; j < span; ++j) {
      const int32_t v = window[j][c];
      ++fine[v];
      if (Deep) ++coarse[v >> 7];
    }
  }

  const T* centre = window[r];
  for (int32_t x = left; x < right; ++x) {
    const int32_t v = centre[x];
    if (Deep) {
      const int32_t below = countBelow16(w, v, n);
      if (w->format == kFormatGreyFloat)
        writePixelFloat(x, y, destination, level, static_cast<float>(below) / static_cast<float>(n));
      else
        writePixelGrey16(x, y, destination, level, equalizedValue16(below, n));
    } else {
      writePixelGrey8(x, y, destination, level, equalizedValue8(v, countBelow8(w, v, n), n));
    }
    if (x + 1 < right) {
      // The column x - r leaves the window and x + r + 1 enters it.
      const int32_t out = clampIndex(x - r, lastX);
      const int32_t in = clampIndex(x + r + 1, lastX);
      if (out == in) continue;
      for (int32_t j = 0; j < span; ++j) {
        const int32_t gone = window[j][out];
        const int32_t come = window[j][in];
        --fine[gone];
        ++fine[come];
        if (Deep) {
          --coarse[gone >> 7];
          ++coarse[come >> 7];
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
  const int32_t r = work->radius;
  work->rowsTop = band.top - r < 0 ? 0 : band.top - r;
  const int32_t rowsBottom = band.bottom + r > work->levelHeight ? work->levelHeight : band.bottom + r;
  work->columnsLeft = band.left - r < 0 ? 0 : band.left - r;
  const int32_t columnsRight =
      band.right + r + 1 > work->levelWidth ? work->levelWidth : band.right + r + 1;
  work->rowCount = rowsBottom - work->rowsTop;
  work->columnCount = columnsRight - work->columnsLeft;
  work->stride = work->columnCount;
  const size_t sample = work->depth == kEqualize8 ? 1 : 2;
  const int32_t bins = work->depth == kEqualize8 ? 256 : kEqualize16Bins;
  work->rows = std::malloc(sample * static_cast<size_t>(work->rowCount) * work->stride);
  work->fine = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * bins));
  work->coarse = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 257));
  work->windowRows = static_cast<const void**>(std::malloc(sizeof(void*) * (2 * r + 1)));
  if (!work->rows || !work->fine || !work->coarse || !work->windowRows) {
    freeEqualizeWork(work);
    return false;
  }
  if (work->depth == kEqualize8) copyBandRows<uint8_t>(work, source, level);
  else copyBandRows<uint16_t>(work, source, level);
  return true;
}

void freeEqualizeWork(EqualizeWork* work) {
  std::free(work->rows);
  std::free(work->fine);
  std::free(work->coarse);
  std::free(work->windowRows);
  work->rows = nullptr;
  work->fine = work->coarse = nullptr;
  work->windowRows = nullptr;
}

void equalizeRow(EqualizeWork* work, PyramidImage* destination, int32_t level, int32_t y,
                 int32_t left, int32_t right) {
  if (!work->rows || y < 0 || y >= work->levelHeight) return;
  if (!hasImageTiles(destination) || !writableLevel(destination, level) ||
      destination->format != work->format || destination->levelWidth[level] != work->levelWidth ||
      destination->levelHeight[level] != work->levelHeight)
    return;
  if (left < 0) left = 0;
  if (right > work->levelWidth) right = work->levelWidth;
  if (left >= right) return;
  // Every window must lie in the copied rows and columns.
  const int32_t r = work->radius;
  const int32_t lastX = work->levelWidth - 1, lastY = work->levelHeight - 1;
  if (clampIndex(y - r, lastY) < work->rowsTop ||
      clampIndex(y + r, lastY) >= work->rowsTop + work->rowCount ||
      clampIndex(left - r, lastX) < work->columnsLeft ||
      clampIndex(right + r, lastX) >= work->columnsLeft + work->columnCount)
    return;
  if (work->depth == kEqualize8) equalizeRowOf<uint8_t, false>(work, destination, level, y, left, right);
  else equalizeRowOf<uint16_t, true>(work, destination, level, y, left, right);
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
