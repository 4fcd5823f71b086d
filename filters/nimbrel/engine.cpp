// Nimbrel's engine: the glow image of each pass (copy, hue fold, blur) and the per-pixel mix.
#include "engine.h"

#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "glowmix.h"
#include "host/engineregion.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/rects.h"
#include "host/renderpass.h"
#include "host/scheduler.h"
#include "host/session.h"
#include "imaging/blur.h"
#include "imaging/hostload.h"
#include "imaging/pixelaccess.h"
#include "imaging/pixelmath.h"
#include "parameters.h"

namespace {

constexpr int32_t kMinBlurRadius = 2;
constexpr int32_t kMaxBlurRadius = 300;
// Nimbrel's own job kind besides the engine render: folds one band of rows of the glow region.
constexpr int32_t kJobGlowFold = 3;
// The glow sample lies this many document pixels up and to the left of the pixel.
constexpr int32_t kGlowOffset = 4;
constexpr float kCellFromGlowUnit = 6.25e-5f;  // 1 / 16000

PyramidImage* sourceImage(PluginData* data) { return &data->engineImages[0]; }
PyramidImage* glowImage(PluginData* data) { return &data->engineImages[1]; }

// An export at another size than the document's renders from the export's own source: its glow
// is made at that size, in an image of its own that lives for the pass. The pass's glow image
// and the glow offset in its pixels are set on the host thread before the jobs run.
PyramidImage* gExportGlow = nullptr;
PyramidImage* gPassGlow = nullptr;
int32_t gGlowOffset = kGlowOffset;

PyramidImage* passGlowImage(PluginData* data) { return gPassGlow ? gPassGlow : glowImage(data); }

// The blur radius for a pass whose pixels are `divisor` document pixels wide.
void blurRadiusFor(int32_t blur, double divisor, int32_t* radius, float* radiusF) {
  const float f = static_cast<float>(blur / 3.0 / divisor);
  int32_t r = truncateToInt(f);
  if (r < kMinBlurRadius) r = kMinBlurRadius;
  if (r > kMaxBlurRadius) r = kMaxBlurRadius;
  *radius = r;
  *radiusF = clampFloat(f, static_cast<float>(kMinBlurRadius), static_cast<float>(kMaxBlurRadius));
}

bool glowUsesFold16(const PyramidImage* source, const PyramidImage* glow) {
  return source->format == kFormatRgba16 && glow->format == kFormatRgba16;
}

// The end of the run of pixels from x that stays inside one tile and the rectangle.
int32_t tileRunEnd(int32_t x, int32_t right) {
  const int32_t tileEnd = (x | kImageTileMask) + 1;
  return tileEnd < right ? tileEnd : right;
}

void foldRows8(const PyramidImage* source, PyramidImage* glow, int32_t level, VRect r,
               const int32_t table[256]) {
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right;) {
      const int32_t end = tileRunEnd(x, r.right);
      const uint32_t* in = pixelAddress<const uint32_t>(source, x, y, level);
      uint32_t* out = pixelAddress<uint32_t>(glow, x, y, level);
      for (int32_t n = end - x; n > 0; --n, ++in, ++out) {
        const uint32_t w = *in;
        *out = packRgba8(table[w >> 24], table[(w >> 16) & 255], table[(w >> 8) & 255], w & 255);
      }
      x = end;
    }
}

void foldRows16(const PyramidImage* source, PyramidImage* glow, int32_t level, VRect r,
                const int32_t table[256], const uint16_t* fold16) {
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right;) {
      const int32_t end = tileRunEnd(x, r.right);
      const uint16_t* in = pixelAddress<const uint16_t>(source, x, y, level, 4);
      uint16_t* out = pixelAddress<uint16_t>(glow, x, y, level, 4);
      for (int32_t n = end - x; n > 0; --n, in += 4, out += 4) {
        for (int c = 0; c < 3; ++c)
          out[c] = fold16 ? fold16[in[c]] : static_cast<uint16_t>(foldChannel16(table, in[c]));
        out[3] = in[3];
      }
      x = end;
    }
}

void foldRowsFloat(const PyramidImage* source, PyramidImage* glow, int32_t level, VRect r,
                   const int32_t table[256]) {
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right;) {
      const int32_t end = tileRunEnd(x, r.right);
      const float* in = pixelAddress<const float>(source, x, y, level, 4);
      uint16_t* out = pixelAddress<uint16_t>(glow, x, y, level, 4);
      for (int32_t n = end - x; n > 0; --n, in += 4, out += 4) {
        for (int c = 0; c < 3; ++c)
          out[c] = static_cast<uint16_t>(foldChannelFloat(table, in[c]) + 0.5f);
        out[3] = 32768;
      }
      x = end;
    }
}

// The glow pixels of one row at one level: the tile of the last read is kept, so a run of
// pixels along the row finds its tile once.
template <typename T, int PerPixel>
struct GlowRowReader {
  const PyramidImage* glow;
  int32_t level, y;
  int32_t tileX = -1;
  const T* tileRow = nullptr;
  const T* at(int32_t x) {
    const int32_t tx = x >> kImageTileShift;
    if (tx != tileX) {
      tileX = tx;
      tileRow = pixelAddress<const T>(glow, tx << kImageTileShift, y, level, PerPixel);
    }
    return tileRow + static_cast<size_t>(x & kImageTileMask) * PerPixel;
  }
};

// The integer mix's input and output of one pixel's cell: its colour channels at 16000 per
// unit (four values written at u, the fourth one past the pixel's three), and the mixed
// channels back into the cell, leaving its fourth word.
#if defined(__SSE2__)
inline void cellChannels(const float* cell, int32_t* u) {
  const __m128i v = _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(cell), _mm_set1_ps(static_cast<float>(kGlowUnit))));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(u), v);
  // Values the conversion cannot hold (and NaN) come back as INT32_MIN; truncateToInt decides.
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_set1_epi32(INT32_MIN))) & 0xFFF)
    for (int k = 0; k < 3; ++k) u[k] = truncateToInt(cell[k] * static_cast<float>(kGlowUnit));
}

inline void setCellChannels(const int32_t* out, float* cell) {
  const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out))),
                              _mm_set1_ps(kCellFromGlowUnit));
  const __m128 rgb = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  _mm_storeu_ps(cell, _mm_or_ps(_mm_and_ps(rgb, v), _mm_andnot_ps(rgb, _mm_loadu_ps(cell))));
}
#else
inline void cellChannels(const float* cell, int32_t* u) {
  for (int k = 0; k < 3; ++k) u[k] = truncateToInt(cell[k] * static_cast<float>(kGlowUnit));
}

inline void setCellChannels(const int32_t* out, float* cell) {
  for (int k = 0; k < 3; ++k) cell[k] = static_cast<float>(out[k]) * kCellFromGlowUnit;
}
#endif

// The kernel over one piece; Kind picks how glow samples are read and mixed.
template <int32_t Kind>
void mixPiece(RenderJob* job, const FilterDataFields& f, const PyramidImage* glow,
              const GlowWeights& w) {
  typedef typename std::conditional<Kind == kMixGlow8, uint32_t, uint16_t>::type Sample;
  constexpr int kPerPixel = Kind == kMixGlow8 ? 1 : 4;
  // The integer kinds mix runs of this many pixels at a time.
  constexpr int32_t kRun = 64;
  JobTileBuffer* buffer = &job->buffers[0];
  const VRect& piece = job->grid.piece;
  const int32_t level = f.level;
  const int32_t maxX = glow->maxX[level], maxY = glow->maxY[level];
  const int32_t offset = gGlowOffset;
  for (int32_t y = piece.top; y < piece.bottom; ++y) {
    const int32_t gy = clampToRange(levelPosition(f.scrollY + f.zoom * y - offset, level), maxY);
    GlowRowReader<Sample, kPerPixel> row{glow, level, gy};
    float* cell = renderCellAt(piece.left, y, buffer);
    if (!cell) continue;
    if (Kind == kMixFloat) {
      for (int32_t x = piece.left; x < piece.right; ++x, cell += kCellWords) {
        const int32_t gx =
            clampToRange(levelPosition(f.scrollX + f.zoom * x - offset, level), maxX);
        const Sample* g = row.at(gx);
        const float scale = 1.0f / static_cast<float>(kFold16Scale);
        const float u[3] = {cell[0], cell[1], cell[2]};
        const float q[3] = {g[0] * scale, g[1] * scale, g[2] * scale};
        float out[3];
        mixGlowPixelUnit(u, q, w, out);
        cell[0] = out[0];
        cell[1] = out[1];
        cell[2] = out[2];
      }
      continue;
    }
    for (int32_t x = piece.left; x < piece.right;) {
      const int32_t n = piece.right - x < kRun ? piece.right - x : kRun;
      // One value of room after the last pixel for the four-value writes and reads.
      int32_t u[3 * kRun + 1], q[3 * kRun + 1], out[3 * kRun + 1];
      float* c = cell;
      auto take = [&](int32_t i, const Sample* g) {
        if constexpr (Kind == kMixGlow8) glowSamples8(g[0], q + 3 * i);
        else glowSamples16(g, q + 3 * i);
        cellChannels(c, u + 3 * i);
        c += kCellWords;
      };
      // At full size the run's glow pixels are usually side by side within one tile.
      const int32_t gx = f.scrollX + x - offset;
      if (f.zoom == 1 && level == 0 && gx >= 0 && gx + n - 1 <= maxX &&
          (gx >> kImageTileShift) == ((gx + n - 1) >> kImageTileShift)) {
        const Sample* g = row.at(gx);
        for (int32_t i = 0; i < n; ++i, g += kPerPixel) take(i, g);
      } else {
        for (int32_t i = 0; i < n; ++i)
          take(i, row.at(clampToRange(levelPosition(f.scrollX + f.zoom * (x + i) - offset, level), maxX)));
      }
      mixGlowPixels(u, q, n, w, out);
      out[3 * n] = 0;
      for (int32_t i = 0; i < n; ++i, cell += kCellWords) setCellChannels(out + 3 * i, cell);
      x += n;
    }
  }
}

// The fold job of one piece: the glow region's rows are shared out evenly over the pieces of
// the run, whatever their own rectangles, so every row is folded exactly once.
void foldGlowBand(RenderJob* job) {
  PluginData* data = job->data;
  const RenderRegion& region = job->region;
  const int32_t count = job->grid.pieceCount, index = job->grid.pieceIndex;
  if (count < 1) return;
  const int64_t rows = region.rect.bottom - region.rect.top;
  VRect band = region.rect;
  band.top = region.rect.top + static_cast<int32_t>(rows * index / count);
  band.bottom = region.rect.top + static_cast<int32_t>(rows * (index + 1) / count);
  const uint16_t* fold16 = data->workRecord ? data->workRecord->filterTables.fold16 : nullptr;
  if (!glowUsesFold16(region.image, region.opImage)) fold16 = nullptr;
  // The blur's first box along the rows follows each folded row while it is in the cache.
  int32_t extents[3][2];
  BlurWorkspace workspace;
  const bool boxRows = gaussianBoxExtents(data->filterData.blurRadiusF, extents) > 0 &&
                       (extents[0][0] != 0 || extents[0][1] != 0) &&
                       allocBlurLineBuffer(region.opImage, &workspace);
  for (int32_t y = band.top; y < band.bottom; ++y) {
    const VRect row{y, band.left, y + 1, band.right};
    foldSourceIntoGlow(region.image, region.opImage, region.level, row, data->filterData.hueFold, fold16);
    if (boxRows)
      boxBlurRow(region.opImage, y, &workspace, band.left, band.right, region.level, extents[0][0], extents[0][1]);
  }
  if (boxRows) freeBlurLineBuffer(&workspace);
}

}  // namespace

void glowBlurRadius(int32_t blur, int32_t level, int32_t* radius, float* radiusF) {
  blurRadiusFor(blur, static_cast<double>(int64_t{1} << level), radius, radiusF);
}

VRect glowRegion(VRect visible, int32_t radius, VRect level) {
  const int32_t grow = (radius > kGlowOffset ? radius : kGlowOffset) + 1;
  insetRect(&visible, -grow, -grow);
  return intersectRects(visible, level);
}

void buildFold16(const int32_t table[256], uint16_t* fold16) {
  for (int32_t v = 0; v < 65536; ++v) fold16[v] = static_cast<uint16_t>(foldChannel16(table, v));
}

void foldSourceIntoGlow(const PyramidImage* source, PyramidImage* glow, int32_t level, VRect rect,
                        const int32_t table[256], const uint16_t* fold16) {
  if (!hasImageTiles(source) || !hasImageTiles(glow) || !writableLevel(glow, level) ||
      level > source->topLevel || !sameImageSize(source, glow))
    return;
  rect = intersectRects(rect, levelRect(glow, level));
  if (isRectEmpty(rect)) return;
  if (source->format == kFormatRgba8 && glow->format == kFormatRgba8)
    foldRows8(source, glow, level, rect, table);
  else if (source->format == kFormatRgba16 && glow->format == kFormatRgba16)
    foldRows16(source, glow, level, rect, table, fold16);
  else if (source->format == kFormatRgbaFloat && glow->format == kFormatRgba16)
    foldRowsFloat(source, glow, level, rect, table);
}

bool createImagePyramids(int32_t width, int32_t height, PluginData* data) {
  const int32_t format = hostPixelFormat();
  if (!createPyramidImage(sourceImage(data), width, height, format, kEdgeClamp, false))
    return false;
  // The box blurs have no float colour form; the folded glow lies in 0..1 whatever the
  // document holds, so 32-bit documents keep it in 16 bits.
  const int32_t glowFormat = format == kFormatRgbaFloat ? kFormatRgba16 : format;
  return createPyramidImage(glowImage(data), width, height, glowFormat, kEdgeClamp, false);
}

void prepareEngine(PluginData* data) {
  const PluginParameters* p = gModule.parameters;
  const NimbrelParameters& n = p->filterFirst.nimbrel;
  FilterDataFields& f = data->filterData;
  // The pass reads the image currentSourceImage names: in an export at another size, the
  // document resampled to that size, with a glow of the same size.
  PyramidImage* source = currentSourceImage();
  deletePyramidImage(&gExportGlow);
  gPassGlow = nullptr;
  gGlowOffset = kGlowOffset;
  double pixelWidth = 1.0;  // document pixels per pixel of the pass at level 0
  const PyramidImage* document = sourceImage(data);
  if (exportSourceOfOtherGeometry()) {
    const int32_t glowFormat = source->format == kFormatRgbaFloat ? kFormatRgba16 : source->format;
    gExportGlow = newPyramidImage(data, source->width, source->height, glowFormat, kEdgeClamp, false);
    // Without memory for it the pass renders nothing rather than the document's corner.
    if (!gExportGlow) {
      if (currentResult() == 0) setResult(memFullErr);
      return;
    }
    gPassGlow = gExportGlow;
    pixelWidth = static_cast<double>(document->width) / static_cast<double>(source->width);
    gGlowOffset = static_cast<int32_t>(kGlowOffset / pixelWidth + 0.5);
  }
  PyramidImage* glow = passGlowImage(data);

  ensureRowBuffer(data);
  buildResamplingKernels(&source->kernels);
  const ZoomLevel z = setupZoomLevel(glow, data);
  f.level = z.level;
  f.zoom = z.zoom;
  f.scrollX = z.scrollX;
  f.scrollY = z.scrollY;
  f.visibleRect = z.visibleRect;
  const bool floatSource = gPassGlow ? source->format == kFormatRgbaFloat : isHostImage32Bit();
  f.mixKind = floatSource ? kMixFloat : glow->format == kFormatRgba8 ? kMixGlow8 : kMixGlow16;

  if (gPassGlow) blurRadiusFor(n.blur, pixelWidth, &f.blurRadius, &f.blurRadiusF);
  else glowBlurRadius(n.blur, f.level, &f.blurRadius, &f.blurRadiusF);
  f.glowRect = glowRegion(f.visibleRect, f.blurRadius, levelRect(glow, f.level));
  buildHueFold(n.hues, f.hueFold);

  // A run that already failed or was cancelled renders nothing more.
  if (currentResult() != 0) return;
  if (glowUsesFold16(source, glow) && data->workRecord)
    buildFold16(f.hueFold, data->workRecord->filterTables.fold16);
  // The fold runs on the workers in bands of rows (each band writes only its own rows).
  RenderRegion region;
  initRenderRegion(&region);
  region.image = source;
  region.opImage = glow;
  region.level = f.level;
  region.rect = f.glowRect;
  renderRegion(kJobGlowFold, kSplitRowBands, region);
  if (currentResult() != 0) return;
  approxGaussianBlur(glow, f.level, f.glowRect, f.blurRadiusF, true);
}

void startEngineJob(PluginData*) {
  // An export at another size whose own glow could not be made renders nothing: the document's
  // glow belongs to another pass.
  if (exportSourceOfOtherGeometry() && !gExportGlow) return;
  RenderRegion region;
  initRenderRegion(&region);
  renderRegion(kJobEngine, kSplitTiles, region);
  // An export's own glow is not kept beyond its pass.
  gPassGlow = nullptr;
  gGlowOffset = kGlowOffset;
  deletePyramidImage(&gExportGlow);
}

// Only the render has cells; the fold job works on the images alone.
int engineWorkerHook(RenderJob* job) { return job->kind == kJobEngine ? 1 : 0; }

void prefetchJobInput(RenderJob* job) {
  if (job->kind != kJobEngine) return;
  fetchPieceInput(job);
}

void engineJobHook(RenderJob* job, int32_t kind) {
  if (!job) return;
  if (kind == kJobEngine) renderBand(job);
  if (kind == kJobGlowFold) foldGlowBand(job);
}

void renderBand(RenderJob* job) {
  if (job->bufferCount < 1 || !job->buffers[0].cells) return;
  PluginData* data = job->data;
  const FilterDataFields& f = data->filterData;
  const PyramidImage* glow = passGlowImage(data);
  if (!hasImageTiles(glow) || !writableLevel(glow, f.level)) return;
  const GlowWeights w = glowWeights(gModule.parameters->filterFirst.nimbrel);
  switch (f.mixKind) {
    case kMixGlow8: mixPiece<kMixGlow8>(job, f, glow, w); break;
    case kMixGlow16: mixPiece<kMixGlow16>(job, f, glow, w); break;
    default: mixPiece<kMixFloat>(job, f, glow, w); break;
  }
}

void engineJobDoneHook(RenderJob*) {}
