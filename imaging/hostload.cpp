// Loading the host document into the source image, tile by tile.
#include "imaging/hostload.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "host/floatsamples.h"
#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/renderseams.h"
#include "host/session.h"
#include "imaging/imageops.h"
#include "imaging/pixelaccess.h"
#include "imaging/reduction.h"

int32_t hostPixelFormat() {
  switch (hostSampleBytes()) {
    case 4: return kFormatRgbaFloat;
    case 2: return kFormatRgba16;
    default: return kFormatRgba8;
  }
}

namespace {

// How the host lays out a delivered pixel: samples per pixel, grey or colour, and where alpha is.
struct HostPixelLayout {
  int32_t stride;
  int32_t sampleBytes;
  bool grey, alpha;
  int32_t alphaIndex;
};

HostPixelLayout hostPixelLayout(const FilterRecord* record) {
  return HostPixelLayout{record->inHiPlane - record->inLoPlane + 1, hostSampleBytes(), record->planes < 3,
                         hasEditableTransparency(), record->inLayerPlanes};
}

template <typename Sample>
void packRun(const HostPixelLayout& layout, const uint8_t* s, Sample* d, int32_t count, Sample opaque) {
  // Host rows need not be aligned to the sample size: samples are copied out.
  auto sample = [](const uint8_t* p, int32_t index) {
    Sample v;
    std::memcpy(&v, p + static_cast<size_t>(index) * sizeof(Sample), sizeof v);
    return v;
  };
  const size_t step = static_cast<size_t>(layout.stride) * sizeof(Sample);
  for (int32_t x = 0; x < count; ++x, s += step, d += 4) {
    const Sample first = sample(s, 0);
    d[0] = first;
    d[1] = layout.grey ? first : sample(s, 1);
    d[2] = layout.grey ? first : sample(s, 2);
    d[3] = layout.alpha ? sample(s, layout.alphaIndex) : opaque;
    if constexpr (std::is_same_v<Sample, float>) {
      for (int c = 0; c < 3; ++c) d[c] = usableColourSample(d[c]);
      d[3] = usableAlphaSample(d[3]);
    }
  }
}

// The packed word keeps red in its high byte whatever the platform's byte order.
void packRun8(const HostPixelLayout& layout, const uint8_t* s, uint32_t* d, int32_t count) {
  for (int32_t x = 0; x < count; ++x, s += layout.stride)
    d[x] = packRgba8(s[0], layout.grey ? s[0] : s[1], layout.grey ? s[0] : s[2],
                     layout.alpha ? s[layout.alphaIndex] : 255);
}

// `count` delivered pixels from s into the image's pixels at d, in the image's format.
void packPixels(const HostPixelLayout& layout, int32_t format, const uint8_t* s, void* d, int32_t count) {
  if (format == kFormatRgbaFloat)
    packRun<float>(layout, s, static_cast<float*>(d), count, 1.0f);
  else if (format == kFormatRgba16)
    packRun<uint16_t>(layout, s, static_cast<uint16_t*>(d), count, 32768);
  else
    packRun8(layout, s, static_cast<uint32_t*>(d), count);
}

// The delivered columns and rows that belong to a tile; false when there are none.
bool deliveredExtent(const PyramidImage* image, const ImageTile& tile, int32_t* columns, int32_t* rows) {
  const VRect in = getInRect();
  *columns = in.right - in.left;
  *rows = in.bottom - in.top;
  const int32_t levelColumns = image->levelWidth[0] - tile.x;
  if (*columns > levelColumns) *columns = levelColumns;
  if (*columns > kImageTileSize) *columns = kImageTileSize;
  if (*rows > tile.rows) *rows = tile.rows;
  return *columns > 0 && *rows > 0;
}

}  // namespace

void packPlaneRowsRgba(PyramidImage* image, int32_t tileIndex) {
  const FilterRecord* record = gModule.record;
  if (!hasImageTiles(image) || !record || !record->inData) return;
  if (tileIndex < 0 || tileIndex >= image->numTiles) return;
  // The image's samples must have the host's size, the one the pixel transfer uses too.
  if (!hostDocumentSupported() || image->format != hostPixelFormat()) return;
  const ImageTile& tile = image->tiles[tileIndex];
  // Only what the host delivered and what the tile holds: never read past either.
  int32_t columns, rows;
  if (!deliveredExtent(image, tile, &columns, &rows)) return;
  const HostPixelLayout layout = hostPixelLayout(record);
  const uint8_t* in = static_cast<const uint8_t*>(record->inData);
  for (int32_t y = 0; y < rows; ++y)
    packPixels(layout, image->format, in + static_cast<size_t>(y) * record->inRowBytes,
               static_cast<uint8_t*>(tile.data) + static_cast<size_t>(y) * kImageTileSize * image->bytesPerPixel,
               columns);
}

namespace {

// One row of level-0 tiles as the host delivered it, copied row by row on the calling thread
// and packed into the tiles by the workers. Written by the host thread between runs only.
struct HostBand {
  uint8_t* bytes;
  size_t capacity;
  int32_t rowBytes;   // one document row of the band
  int32_t top, rows;  // the band's rows of level 0
  int32_t columns;    // the columns filled in every row
  HostPixelLayout layout;
};
HostBand gBand;

// Copies the host's delivered rows of a tile into the band.
void copyDeliveredTile(const FilterRecord* record, const PyramidImage* image, const ImageTile& tile) {
  int32_t columns, rows;
  if (!record->inData || !deliveredExtent(image, tile, &columns, &rows)) return;
  const size_t pixelBytes = static_cast<size_t>(gBand.layout.stride) * gBand.layout.sampleBytes;
  const uint8_t* from = static_cast<const uint8_t*>(record->inData);
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(gBand.bytes + static_cast<size_t>(y) * gBand.rowBytes + tile.x * pixelBytes,
                from + static_cast<size_t>(y) * record->inRowBytes, columns * pixelBytes);
  if (tile.x + columns > gBand.columns && rows == tile.rows) gBand.columns = tile.x + columns;
}

bool prepareBand(const FilterRecord* record, const PyramidImage* image) {
  gBand.layout = hostPixelLayout(record);
  gBand.rowBytes = image->levelWidth[0] * gBand.layout.stride * gBand.layout.sampleBytes;
  const size_t need = static_cast<size_t>(gBand.rowBytes) * kImageTileSize;
  if (need > gBand.capacity) {
    std::free(gBand.bytes);
    gBand.bytes = static_cast<uint8_t*>(std::malloc(need));
    gBand.capacity = gBand.bytes ? need : 0;
  }
  return gBand.bytes != nullptr;
}

void releaseBand() {
  std::free(gBand.bytes);
  gBand = HostBand{};
}

// The band's rows from..to - 1 into the tiles of level 0, a run of pixels per tile and row.
void packBandRows(PyramidImage* image, int32_t from, int32_t to) {
  const size_t pixelBytes = static_cast<size_t>(gBand.layout.stride) * gBand.layout.sampleBytes;
  for (int32_t y = from; y < to; ++y) {
    const uint8_t* row = gBand.bytes + static_cast<size_t>(y - gBand.top) * gBand.rowBytes;
    for (int32_t x = 0; x < gBand.columns; x += kImageTileSize) {
      const int32_t count = gBand.columns - x < kImageTileSize ? gBand.columns - x : kImageTileSize;
      packPixels(gBand.layout, image->format, row + x * pixelBytes,
                 pixelAddress<uint8_t>(image, x, y, 0, image->bytesPerPixel), count);
    }
  }
}

}  // namespace

void packHostBandPiece(RenderJob* job) {
  const VRect& g = job->grid.rect;
  const VRect& p = job->grid.piece;
  packBandRows(job->region.image, p.top + g.top, p.bottom + g.top);
}

void loadHostImageTiles(PyramidImage* image) {
  if (!image) return;
  PluginData* data = gModule.data;
  PluginParameters* parameters = gModule.parameters;
  const FilterRecord* record = gModule.record;
  RenderState state;
  saveRenderState(&state, data);
  parameters->scrollX = 0;
  parameters->scrollY = 0;
  setRenderArea(data, getFilterRect(), 1);
  bool failed = false;
  // The image's samples must have the host's size, the one the pixel transfer uses too;
  // otherwise the host is asked as ever and nothing is packed.
  const bool packable = hasImageTiles(image) && record && hostDocumentSupported() &&
                        image->format == hostPixelFormat();
  if (hasImageTiles(image)) {
    const int32_t across = image->tilesPerRow[0];
    for (int32_t first = image->firstTile[0]; first <= image->lastTile[0] && !failed; first += across) {
      // One row of tiles: the host delivers tile by tile, the calling thread copies the rows
      // into the band, and the workers pack the whole band into the tiles.
      bool banded = false;
      for (int32_t i = first; i < first + across && i <= image->lastTile[0]; ++i) {
        const ImageTile& tile = image->tiles[i];
        // The tile's columns inside the image only; the right-most tile is 512 wide in memory.
        int32_t right = tile.x + kImageTileSize;
        if (right > image->levelWidth[0]) right = image->levelWidth[0];
        requestHostRect(VRect{tile.y, tile.x, tile.y + tile.rows, right});
        setOutRectToCorner();
        setMaskRectToCorner();
        if (callAdvanceState() != 0) {
          failed = true;
          break;
        }
        if (!packable) continue;
        if (i == first) {
          banded = prepareBand(record, image);
          gBand.top = tile.y;
          gBand.rows = tile.rows;
          gBand.columns = 0;
        }
        if (banded) copyDeliveredTile(record, image, tile);
        else packPlaneRowsRgba(image, i);
      }
      if (failed || !banded || gBand.columns <= 0) continue;
      RenderRegion region;
      initRenderRegion(&region);
      region.image = image;
      region.rect = VRect{gBand.top, 0, gBand.top + gBand.rows, gBand.columns};
      renderRegion(kJobHostBand, kSplitRowBands, region);
    }
  }
  releaseBand();
  // A refused request leaves level 0 partly loaded: nothing of it is to be reduced or reused.
  image->pyramidState = failed ? kPyramidCreated : kPyramidLevel0Filled;
  restoreRenderState(state, data);
  restorePreviewZoom(data, parameters->zoom);
}

void loadSourceImage(PluginData* data) {
  PyramidImage* image = &data->engineImages[0];
  loadHostImageTiles(image);
  if (kSourceFloatReduction) image->floatReduction = 1;
  // A final render reads level 0 alone: the levels above wait until a pass asks for them. A
  // load in a run that was cancelled meanwhile is done again by the next pass.
  if (image->pyramidState == kPyramidLevel0Filled && currentResult() != userCanceledErr)
    deferPyramidLevels(image);
  // A load or rebuild cut off by a refused request or a cancel is done again by the next pass.
  gModule.parameters->engineImagesLoaded = image->pyramidState == kPyramidRebuilt ? 1 : 0;
  restorePreviewZoom(data, gModule.parameters->zoom);
}

namespace {
// The highest source level the current render pass reads, once its set-up has told (-1: not
// told, so every level may be read). Host thread only.
int32_t gPassSourceLevel = -1;
}  // namespace

namespace {
// The document's source image, and the one the current pass reads when that is another (an
// export's own source): both up to `level`.
void ensureSourceLevels(int32_t level) {
  PyramidImage* document = &gModule.data->engineImages[0];
  ensurePyramidLevels(document, level);
  PyramidImage* current = currentSourceImage();
  if (current != document) ensurePyramidLevels(current, level);
}
}  // namespace

void declarePassSourceLevel(int32_t level) {
  gPassSourceLevel = level;
  if (gModule.data && gModule.parameters) ensureSourceLevels(level);
}

void forgetPassSourceLevel() { gPassSourceLevel = -1; }

void ensureSourceLevelsForJobs(int32_t kind) {
  // The reductions are the building itself; loading writes level 0 and reads nothing.
  if (kind == kJobReduce || kind == kJobReduceFloat || kind == kJobHostBand || gPassSourceLevel >= 0 ||
      !gModule.data ||
      !gModule.parameters)
    return;
  ensureSourceLevels(kMaxPyramidLevels - 1);
}

PyramidImage* currentSourceImage() {
  PluginData* data = gModule.data;
  if (gModule.parameters->renderTarget == kTargetExport && data->workRecord) {
    WorkRecord* work = data->workRecord;
    return work->exportSource ? work->exportSource : &work->exportImage;
  }
  return &data->engineImages[0];
}
