// Orvella's engine hooks: work images, the four stages of a pass with their cache, and the
// per-pixel render job.
#include "engine.h"

#include <cstring>
#include <initializer_list>

#include "curves.h"
#include "equalize.h"
#include "guidedgrey.h"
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
#include "imaging/reduction.h"
#include "kernel.h"

OrvellaStageCounts gOrvellaStageCounts;

namespace {

constexpr int16_t kCancelled = -128;

PyramidImage* image(PluginData* data, OrvellaImage which) { return &data->engineImages[which]; }

// The four images a pass reads, in OrvellaImage order.
struct PassImages {
  PyramidImage* images[4];
  PyramidImage* operator[](OrvellaImage which) const { return images[which]; }
};

PassImages documentImages(PluginData* data) {
  return PassImages{{image(data, kSourceImage), image(data, kGuidedGreyImage), image(data, kEqualizedImage),
                     image(data, kGlowImage)}};
}

// An export at another size than the document's renders from the export's own source, with grey,
// equalised and glow images of that size that live for the pass alone. Set on the host thread
// before the pass's jobs run; none outside such a pass.
PyramidImage* gExportImages[3] = {nullptr, nullptr, nullptr};
bool gExportPass = false;

PassImages passImages(PluginData* data) {
  if (!gExportPass) return documentImages(data);
  return PassImages{{currentSourceImage(), gExportImages[0], gExportImages[1], gExportImages[2]}};
}

void freeExportImages() {
  for (PyramidImage*& img : gExportImages) deletePyramidImage(&img);
  gExportPass = false;
}

// The export's own grey images at its source's size; false when memory is short.
bool makeExportImages(PluginData* data, const PyramidImage* source) {
  freeExportImages();
  const int32_t grey = greyFormatFor(source->format);
  for (PyramidImage*& img : gExportImages) {
    img = newPyramidImage(data, source->width, source->height, grey, kEdgeClamp, false);
    if (!img) {
      freeExportImages();
      return false;
    }
  }
  gExportPass = true;
  return true;
}

bool sameColor(RGBColor a, RGBColor b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The value of a grey work image at a level position, in unit range like readImagePixel.
template <int32_t Format>
inline float greyAt(const PyramidImage* img, int32_t x, int32_t y, int32_t level) {
  if constexpr (Format == kFormatGrey8)
    return static_cast<float>(*pixelAddress<const uint8_t>(img, x, y, level)) * img->invMaxValue;
  else if constexpr (Format == kFormatGrey16)
    return static_cast<float>(*pixelAddress<const uint16_t>(img, x, y, level)) * img->invMaxValue;
  else
    return *pixelAddress<const float>(img, x, y, level);
}

// The source colour at a level position, in unit range like readImagePixel.
template <int32_t Format>
inline void colorAt(const PyramidImage* img, int32_t x, int32_t y, int32_t level, float out[4]) {
  const float k = img->invMaxValue;
  if constexpr (Format == kFormatRgba8) {
    const uint32_t p = *pixelAddress<const uint32_t>(img, x, y, level);
    out[0] = static_cast<float>(p >> 24) * k;
    out[1] = static_cast<float>((p >> 16) & 255) * k;
    out[2] = static_cast<float>((p >> 8) & 255) * k;
    out[3] = static_cast<float>(p & 255) * k;
  } else if constexpr (Format == kFormatRgba16) {
    const uint16_t* p = pixelAddress<const uint16_t>(img, x, y, level, 4);
    for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(p[c]) * k;
  } else {
    const float* p = pixelAddress<const float>(img, x, y, level, 4);
    for (int c = 0; c < 4; ++c) out[c] = p[c];
  }
}

// The kernel over one piece. Every work image has the same level sizes, so one clamped
// position serves all four.
template <int32_t SourceFormat, int32_t GreyFormat>
void renderPiece(RenderJob* job, PluginData* data, const PassImages& images, const OrvellaKernel& k) {
  const OrvellaPass& pass = data->filterData.pass;
  const int32_t level = pass.level;
  const PyramidImage* source = images[kSourceImage];
  const PyramidImage* grey = images[kGuidedGreyImage];
  const PyramidImage* equalized = images[kEqualizedImage];
  const PyramidImage* glow = images[kGlowImage];
  const int32_t maxX = grey->maxX[level], maxY = grey->maxY[level];
  JobTileBuffer* buffer = &job->buffers[0];
  const VRect& piece = job->grid.piece;
  for (int32_t y = piece.top; y < piece.bottom; ++y) {
    float* cell = renderCellAt(piece.left, y, buffer);
    if (!cell) continue;
    const int32_t ly = clampToRange(levelPosition(pass.zoom * y + pass.scrollY, level), maxY);
    for (int32_t x = piece.left; x < piece.right; ++x, cell += kCellWords) {
      const int32_t lx = clampToRange(levelPosition(pass.zoom * x + pass.scrollX, level), maxX);
      const float tone = orvellaTone(k, greyAt<GreyFormat>(grey, lx, ly, level),
                                     greyAt<GreyFormat>(equalized, lx, ly, level),
                                     greyAt<GreyFormat>(glow, lx, ly, level));
      float colour[4];
      colorAt<SourceFormat>(source, lx, ly, level, colour);
      orvellaColor(k, tone, colour);
      cell[0] = colour[0];
      cell[1] = colour[1];
      cell[2] = colour[2];
      cell[3] = colour[3];
    }
  }
}

// The four images exist with the formats of one document depth and the same sizes.
// The share of `total` items of piece `index` of `count`: [*first, *end).
void pieceShare(const RenderJob* job, int32_t total, int32_t* first, int32_t* end) {
  const int64_t count = job->grid.pieceCount > 0 ? job->grid.pieceCount : 1;
  const int64_t index = job->grid.pieceIndex;
  *first = static_cast<int32_t>(total * index / count);
  *end = static_cast<int32_t>(total * (index + 1) / count);
}

void guidedGreyBand(RenderJob* job) {
  const RenderRegion& region = job->region;
  int32_t first = 0, end = 0;
  pieceShare(job, region.rect.bottom - region.rect.top, &first, &end);
  guidedGreyRows(region.image, region.opImage, job->data->filterData.guideMix,
                 region.rect.top + first, region.rect.top + end);
}

// Both images alike in size, format and levels, as copyImageTiles asks.
bool tilesMatch(const PyramidImage* a, const PyramidImage* b) {
  return hasImageTiles(a) && hasImageTiles(b) && sameImageSize(a, b) && a->format == b->format &&
         a->bytesPerPixel == b->bytesPerPixel && a->topLevel == b->topLevel &&
         a->totalBytes == b->totalBytes;
}

// The tiles of one level: the glow image is read and blurred at the pass's level alone.
void copyGlowTiles(RenderJob* job) {
  const PyramidImage* from = job->region.image;
  PyramidImage* to = job->region.opImage;
  const int32_t level = job->region.level;
  if (!tilesMatch(from, to) || level < 0 || level > from->topLevel) return;
  const int32_t base = from->firstTile[level];
  int32_t first = 0, end = 0;
  pieceShare(job, from->lastTile[level] + 1 - base, &first, &end);
  const size_t pixelBytes = static_cast<size_t>(from->bytesPerPixel);
  for (int32_t i = base + first; i < base + end; ++i)
    std::memcpy(to->tiles[i].data, from->tiles[i].data,
                pixelBytes * static_cast<size_t>(from->tiles[i].rows) * kImageTileSize);
}

// The guided grey conversion in row bands on the workers; the grey image's upper levels wait
// until a pass reads them (a final render reads level 0 alone). False when a cancel cut the
// conversion off.
bool convertToGuidedGrey(PluginData* data, const PyramidImage* source, PyramidImage* grey,
                         RGBColor guide) {
  if (!guidedGreyPairs(source, grey)) return true;
  makeGuideMix(guide, &data->filterData.guideMix);
  RenderRegion region;
  initRenderRegion(&region);
  region.image = const_cast<PyramidImage*>(source);
  region.opImage = grey;
  region.rect = levelRect(source, 0);
  if (!renderRegion(kJobGuidedGrey, kSplitRowBands, region)) {
    grey->pyramidState = kPyramidCreated;
    return false;
  }
  deferPyramidLevels(grey);
  return true;
}

// The grey image's level is built; false when a cancel or a failure left it waiting.
bool greyLevelReady(PyramidImage* grey, int32_t level) {
  ensurePyramidLevels(grey, level);
  return grey->pendingLevel <= 0 || grey->pendingLevel > level;
}

// The guided grey image's tiles of one level into the glow image, shared among the workers;
// false when a cancel cut it off.
bool copyGreyIntoGlow(PyramidImage* grey, PyramidImage* glow, int32_t level) {
  if (!tilesMatch(grey, glow)) return true;
  RenderRegion region;
  initRenderRegion(&region);
  region.image = grey;
  region.opImage = glow;
  region.level = level;
  region.rect = levelRect(grey, level);
  const bool complete = renderRegion(kJobCopyGlow, kSplitRowBands, region);
  glow->pyramidState = complete ? grey->pyramidState : kPyramidCreated;
  return complete;
}

bool imagesReadable(const PassImages& images, int32_t level) {
  const PyramidImage* source = images[kSourceImage];
  for (int i = 0; i < 4; ++i) {
    const PyramidImage* img = images[static_cast<OrvellaImage>(i)];
    if (!hasImageTiles(img) || level < 0 || level > img->topLevel || !sameImageSize(img, source) ||
        img->topLevel != source->topLevel)
      return false;
    if (i > 0 && img->format != greyFormatFor(source->format)) return false;
  }
  return true;
}

// The set-up every pass starts with: the row buffer, the source's kernels, and the pass record's
// level, zoom, scroll offsets and work rectangle.
void beginPass(PluginData* data, PyramidImage* source, const PyramidImage* glow) {
  OrvellaPass& pass = data->filterData.pass;
  ensureRowBuffer(data);
  buildResamplingKernels(&source->kernels);
  const ZoomLevel z = setupZoomLevel(glow, data);
  pass.level = z.level;
  pass.scale = z.scale;
  pass.zoom = z.zoom;
  pass.scrollX = z.scrollX;
  pass.scrollY = z.scrollY;
  pass.workRect = z.visibleRect;
}

// The pass of an export at another size than the document's: every stage made afresh on the
// export's own images, with the radii in the export's pixels; the document's images and the
// pass cache stay as the earlier passes left them.
void runExportPass(PluginData* data) {
  const OrvellaParameters& o = gModule.parameters->filterFirst;
  OrvellaPass& pass = data->filterData.pass;
  const PassImages images = passImages(data);
  PyramidImage* source = images[kSourceImage];
  PyramidImage* grey = images[kGuidedGreyImage];
  PyramidImage* equalized = images[kEqualizedImage];
  PyramidImage* glow = images[kGlowImage];
  const double pixelWidth =
      static_cast<double>(image(data, kSourceImage)->width) / static_cast<double>(source->width);

  beginPass(data, source, glow);
  const int32_t level = pass.level;

  setPassCount(4);
  setCurrentPass(1);
  const bool greyReady = convertToGuidedGrey(data, source, grey, o.guideColor) &&
                         currentResult() != kCancelled && greyLevelReady(grey, level);

  setCurrentPass(2);
  pass.radiusA = static_cast<int32_t>(o.detailSize * 200 * 0.01 / pixelWidth);
  pass.radiusA = pass.radiusA < 1 ? 1 : pass.radiusA > 200 ? 200 : pass.radiusA;
  bool ready = greyReady && currentResult() != kCancelled &&
               runEqualizeJob(grey, equalized, level, pass.workRect, pass.radiusA);

  setCurrentPass(3);
  pass.radiusB = static_cast<int32_t>(o.glowSize * 0.01 * 300 / pixelWidth);
  pass.radiusB = pass.radiusB < 2 ? 2 : pass.radiusB > 300 ? 300 : pass.radiusB;
  VRect blur = pass.workRect;
  insetRect(&blur, 0, -pass.radiusB);
  pass.blurRect = intersectRects(blur, levelRect(glow, level));
  ready = ready && currentResult() != kCancelled && copyGreyIntoGlow(grey, glow, level) &&
          approxGaussianBlur(glow, level, pass.blurRect, static_cast<float>(pass.radiusB));

  setCurrentPass(4);
  if (data->workRecord) buildCurves(o, &data->workRecord->filterTables);

  if (ready && currentResult() != kCancelled && data->workRecord) {
    RenderRegion region;
    initRenderRegion(&region);
    renderRegion(kJobEngine, kSplitTiles, region);
  }
}

}  // namespace

int32_t greyFormatFor(int32_t sourceFormat) {
  if (sourceFormat == kFormatRgbaFloat) return kFormatGreyFloat;
  if (sourceFormat == kFormatRgba16) return kFormatGrey16;
  return kFormatGrey8;
}

bool createImagePyramids(int32_t width, int32_t height, PluginData* data) {
  const int32_t format = hostPixelFormat();
  const int32_t grey = greyFormatFor(format);
  if (!createPyramidImage(image(data, kSourceImage), width, height, format, kEdgeClamp, false))
    return false;
  for (OrvellaImage which : {kGuidedGreyImage, kEqualizedImage, kGlowImage})
    if (!createPyramidImage(image(data, which), width, height, grey, kEdgeClamp, false))
      return false;
  // Fresh images hold nothing the cache could vouch for.
  data->filterData.cache = OrvellaPassCache{};
  gOrvellaStageCounts = OrvellaStageCounts{};
  return true;
}

void prepareEngine(PluginData*) {}

void startEngineJob(PluginData* data) {
  // An export at another size (or in another format) reads its own source, which the
  // document's images do not show.
  if (PyramidImage* exportSource = exportSourceOfOtherGeometry()) {
    if (makeExportImages(data, exportSource)) runExportPass(data);
    else if (currentResult() == 0) setResult(memFullErr);
    freeExportImages();
    return;
  }
  PluginParameters* p = gModule.parameters;
  const OrvellaParameters& o = p->filterFirst;
  OrvellaPass& pass = data->filterData.pass;
  OrvellaPassCache& cache = data->filterData.cache;
  int32_t* state = data->engineRunState;
  PyramidImage* source = image(data, kSourceImage);
  PyramidImage* grey = image(data, kGuidedGreyImage);
  PyramidImage* equalized = image(data, kEqualizedImage);
  PyramidImage* glow = image(data, kGlowImage);

  beginPass(data, source, glow);
  const int32_t level = pass.level;
  const bool rectChanged = !rectsEqual(pass.workRect, cache.workRect);

  setPassCount(4);
  setCurrentPass(1);
  if (!cache.guideCached || !sameColor(o.guideColor, cache.guideColor)) {
    // An interrupted conversion is made again by the next pass.
    cache.guideCached = convertToGuidedGrey(data, source, grey, o.guideColor) ? 1 : 0;
    ++gOrvellaStageCounts.greyConversions;
    state[kCachedLevel] = -1;  // everything made from the old grey image is stale
  }
  cache.guideColor = o.guideColor;
  const bool greyReady = currentResult() != kCancelled && greyLevelReady(grey, level);

  setCurrentPass(2);
  pass.radiusA = equalizationRadius(o.detailSize, level);
  if (pass.radiusA != state[kCachedRadiusA] || rectChanged || level != state[kCachedLevel])
    cache.equalizedValid = 0;
  if (greyReady && currentResult() != kCancelled && !cache.equalizedValid) {
    const bool complete = runEqualizeJob(grey, equalized, level, pass.workRect, pass.radiusA);
    ++gOrvellaStageCounts.equalizations;
    state[kCachedRadiusA] = pass.radiusA;
    cache.equalizedValid = complete ? 1 : 0;
  }

  setCurrentPass(3);
  pass.radiusB = glowRadius(o.glowSize, level);
  VRect blur = pass.workRect;
  insetRect(&blur, 0, -pass.radiusB);
  pass.blurRect = intersectRects(blur, levelRect(glow, level));
  if (pass.radiusB != state[kCachedRadiusB] || rectChanged || level != state[kCachedLevel])
    cache.glowValid = 0;
  if (greyReady && currentResult() != kCancelled && !cache.glowValid) {
    const bool complete = copyGreyIntoGlow(grey, glow, level) &&
                          approxGaussianBlur(glow, level, pass.blurRect, static_cast<float>(pass.radiusB));
    ++gOrvellaStageCounts.glowBlurs;
    state[kCachedRadiusB] = pass.radiusB;
    cache.glowValid = complete ? 1 : 0;
  }

  setCurrentPass(4);
  if (data->workRecord) buildCurves(o, &data->workRecord->filterTables);

  if (currentResult() != kCancelled && data->workRecord) {
    RenderRegion region;
    initRenderRegion(&region);
    renderRegion(kJobEngine, kSplitTiles, region);
    ++gOrvellaStageCounts.renders;
  }
  cache.workRect = pass.workRect;
  state[kCachedLevel] = level;
}

// Only the render has cells; the filter's other jobs work on the images alone.
int engineWorkerHook(RenderJob* job) { return job->kind == kJobEngine ? 1 : 0; }

void prefetchJobInput(RenderJob* job) {
  if (job && job->kind == kJobEngine) fetchPieceInput(job);
}

void engineJobHook(RenderJob* job, int32_t kind) {
  if (!job) return;
  if (kind == kJobEngine) renderBand(job);
  else if (kind == kJobGuidedGrey) guidedGreyBand(job);
  else if (kind == kJobCopyGlow) copyGlowTiles(job);
}

void renderBand(RenderJob* job) {
  if (job->bufferCount < 1 || !job->buffers[0].cells) return;
  PluginData* data = job->data;
  if (!data->workRecord) return;
  const int32_t level = data->filterData.pass.level;
  const PassImages images = passImages(data);
  if (!imagesReadable(images, level)) return;
  const OrvellaKernel k =
      makeOrvellaKernel(gModule.parameters->filterFirst, data->workRecord->filterTables);
  switch (images[kSourceImage]->format) {
    case kFormatRgba8: renderPiece<kFormatRgba8, kFormatGrey8>(job, data, images, k); break;
    case kFormatRgba16: renderPiece<kFormatRgba16, kFormatGrey16>(job, data, images, k); break;
    default: renderPiece<kFormatRgbaFloat, kFormatGreyFloat>(job, data, images, k); break;
  }
}

void engineJobDoneHook(RenderJob*) {}
