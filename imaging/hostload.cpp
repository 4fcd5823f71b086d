// Loading the host document into the source image, tile by tile.
#include "imaging/hostload.h"

#include <cstring>
#include <type_traits>

#include "host/floatsamples.h"
#include "host/hostrecord.h"
#include "host/piecestage.h"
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
  int32_t x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Colour pixels whose red, green and blue come first: a pixel's four bytes read as one word
  // hold red in the low byte, so reversing them puts it high. The fourth byte is alpha where
  // it follows blue, else whatever follows (the next pixel's red, or a plane not read) and made
  // opaque; the last pixel of a run is left to the loop below, which reads no further than it.
  const bool alphaFourth = layout.alpha && layout.alphaIndex == 3;
  if (!layout.grey && layout.stride >= 3 && (!layout.alpha || alphaFourth)) {
    const uint32_t opaque = alphaFourth ? 0u : 0xFF000000u;
    const int32_t words = layout.stride >= 4 ? count : count - 1;
    for (; x < words; ++x, s += layout.stride) {
      uint32_t word;
      std::memcpy(&word, s, sizeof word);
      d[x] = __builtin_bswap32(word | opaque);
    }
  }
#endif
  for (; x < count; ++x, s += layout.stride)
    d[x] = packRgba8(s[0], layout.grey ? s[0] : s[1], layout.grey ? s[0] : s[2],
                     layout.alpha ? s[layout.alphaIndex] : 255);
}

// 16-bit colour pixels whose red, green and blue come first: a pixel's first four samples copied
// at once, the fourth made opaque unless it is alpha; the last pixel of a run with three samples
// is left to packRun, which reads no further than it.
void packRun16(const HostPixelLayout& layout, const uint8_t* s, uint16_t* d, int32_t count) {
  int32_t x = 0;
  const bool alphaFourth = layout.alpha && layout.alphaIndex == 3;
  if (!layout.grey && layout.stride >= 3 && (!layout.alpha || alphaFourth)) {
    const size_t step = static_cast<size_t>(layout.stride) * sizeof(uint16_t);
    const int32_t whole = layout.stride >= 4 ? count : count - 1;
    for (; x < whole; ++x, s += step, d += 4) {
      std::memcpy(d, s, 4 * sizeof(uint16_t));
      if (!alphaFourth) d[3] = 32768;
    }
  }
  packRun<uint16_t>(layout, s, d, count - x, 32768);
}

// `count` delivered pixels from s into the image's pixels at d, in the image's format.
void packPixels(const HostPixelLayout& layout, int32_t format, const uint8_t* s, void* d, int32_t count) {
  if (format == kFormatRgbaFloat)
    packRun<float>(layout, s, static_cast<float*>(d), count, 1.0f);
  else if (format == kFormatRgba16)
    packRun16(layout, s, static_cast<uint16_t*>(d), count);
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

// The load in progress: one scheduler run over the tiles of level 0. Written by the host thread
// before the run; during it the workers read it and only the host thread writes `failed`.
struct HostLoad {
  PyramidImage* image;
  bool packable;  // the image's format matches the document's depth
  HostPixelLayout layout;
  bool failed;    // the host refused a request
  PyramidImage* selection;  // takes the host's selection of each tile; null: none is read
  bool selectionLost;       // a tile's selection was not delivered for the rectangle asked
};
HostLoad gLoad;

// Host thread, right after the host delivered a tile: its selection into the selection image,
// whose level 0 has the source's size. The host's rectangles are in document coordinates, so
// the mask must be the one of the rectangle asked for (`asked`): a mask for another rectangle,
// or none, leaves the selection unknown rather than taken as whole.
void storeTileSelection(const ImageTile& tile, int32_t right, const VRect& asked) {
  PyramidImage* selection = gLoad.selection;
  const FilterRecord* record = gModule.record;
  const VRect mask = getMaskRect();
  const uint8_t* from = static_cast<const uint8_t*>(record->maskData);
  const int32_t columns = right - tile.x;
  // `asked` is the tile's own rectangle moved to the document's coordinates.
  const bool delivered = from && mask.top == asked.top && mask.left == asked.left && mask.bottom >= asked.bottom &&
                         mask.right >= asked.right && record->maskRowBytes >= columns;
  if (!delivered) {
    gLoad.selectionLost = true;
    return;
  }
  for (int32_t y = 0; y < tile.rows; ++y)
    std::memcpy(pixelAddress<uint8_t>(selection, tile.x, tile.y + y, 0),
                from + static_cast<intptr_t>(y) * record->maskRowBytes, columns);
}

size_t layoutPixelBytes(const HostPixelLayout& layout) {
  return static_cast<size_t>(layout.stride) * layout.sampleBytes;
}

}  // namespace

bool fetchHostTile(RenderJob* job) {
  job->region.extra = -1;
  PyramidImage* image = gLoad.image;
  const int32_t index = image->firstTile[0] + job->grid.pieceIndex;
  if (index > image->lastTile[0]) return true;
  const ImageTile& tile = image->tiles[index];
  // The tile's columns inside the image only; the right-most tile is 512 wide in memory.
  int32_t right = tile.x + kImageTileSize;
  if (right > image->levelWidth[0]) right = image->levelWidth[0];
  requestHostRect(VRect{tile.y, tile.x, tile.y + tile.rows, right});
  setOutRectToCorner();
  if (!gLoad.selection) setMaskRectToCorner();
  const VRect askedMask = getMaskRect();
  if (callAdvanceState() != 0) {
    gLoad.failed = true;
    return false;
  }
  if (gLoad.selection && !gLoad.selectionLost) storeTileSelection(tile, right, askedMask);
  const FilterRecord* record = gModule.record;
  int32_t columns, rows;
  if (!gLoad.packable || !record->inData || !deliveredExtent(image, tile, &columns, &rows)) return true;
  // The delivered rows, packed one after another in the slot's stage, for the worker to convert.
  PieceStage* stage = job->stage;
  const size_t rowBytes = static_cast<size_t>(columns) * layoutPixelBytes(gLoad.layout);
  const size_t need = rowBytes * rows;
  if (!stage || !growPieceStage(stage, need) || record->inHiPlane - record->inLoPlane + 1 != gLoad.layout.stride) {
    packPlaneRowsRgba(image, index);  // not to be handed over: packed here
    return true;
  }
  const uint8_t* from = static_cast<const uint8_t*>(record->inData);
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(stage->block + y * rowBytes, from + static_cast<size_t>(y) * record->inRowBytes, rowBytes);
  job->region.extra = index;
  job->region.rect2 = VRect{tile.y, tile.x, tile.y + rows, tile.x + columns};
  return true;
}

void packHostTilePiece(RenderJob* job) {
  const int32_t index = job->region.extra;
  if (index < 0 || !job->stage) return;
  PyramidImage* image = gLoad.image;
  const ImageTile& tile = image->tiles[index];
  const VRect& staged = job->region.rect2;
  const int32_t columns = staged.right - staged.left;
  const size_t rowBytes = static_cast<size_t>(columns) * layoutPixelBytes(gLoad.layout);
  for (int32_t y = 0; y < staged.bottom - staged.top; ++y)
    packPixels(gLoad.layout, image->format, job->stage->block + y * rowBytes,
               static_cast<uint8_t*>(tile.data) + static_cast<size_t>(y) * kImageTileSize * image->bytesPerPixel,
               columns);
}

const uint8_t* loadedPieceRows(const VRect& piece, int32_t* rowBytes) {
  const FilterRecord* record = gModule.record;
  const PluginParameters* p = gModule.parameters;
  PluginData* data = gModule.data;
  if (!record || !p || !data || !record->inData) return nullptr;
  // The pass reads the document as the load did: full size, unscrolled, every plane.
  if (p->renderTarget != kTargetHost || !p->engineImagesLoaded || p->zoom != 1 || p->scrollX != 0 ||
      p->scrollY != 0 || record->inputRate != 65536 || record->inLoPlane != 0 ||
      record->inHiPlane != record->planes - 1)
    return nullptr;
  const VRect viewport = getViewportRect(), filter = getFilterRect();
  if (viewport.top != filter.top || viewport.left != filter.left || viewport.bottom != filter.bottom ||
      viewport.right != filter.right)
    return nullptr;
  const VRect in = getInRect();
  if (in.right - in.left != piece.right - piece.left || in.bottom - in.top != piece.bottom - piece.top)
    return nullptr;
  const PyramidImage* image = &data->engineImages[0];
  if (currentSourceImage() != image || !hasImageTiles(image) || image->pyramidState == kPyramidCreated ||
      !hostDocumentSupported() || image->format != hostPixelFormat() ||
      image->levelWidth[0] != filter.right - filter.left || image->levelHeight[0] != filter.bottom - filter.top)
    return nullptr;
  if (piece.left < 0 || piece.top < 0 || piece.right > image->levelWidth[0] || piece.bottom > image->levelHeight[0] ||
      piece.right <= piece.left || piece.bottom <= piece.top ||
      (piece.left >> kImageTileShift) != ((piece.right - 1) >> kImageTileShift) ||
      (piece.top >> kImageTileShift) != ((piece.bottom - 1) >> kImageTileShift))
    return nullptr;
  const ImageTile& tile = image->tiles[image->firstTile[0] + (piece.top >> kImageTileShift) * image->tilesPerRow[0] +
                                       (piece.left >> kImageTileShift)];
  if (!tile.data || piece.bottom > tile.y + tile.rows) return nullptr;
  *rowBytes = kImageTileSize * image->bytesPerPixel;
  return static_cast<const uint8_t*>(tile.data) +
         (static_cast<size_t>(piece.top - tile.y) * kImageTileSize + static_cast<size_t>(piece.left - tile.x)) *
             image->bytesPerPixel;
}

void loadHostImageTiles(PyramidImage* image, PyramidImage* selection) {
  if (!image) return;
  PluginData* data = gModule.data;
  PluginParameters* parameters = gModule.parameters;
  const FilterRecord* record = gModule.record;
  RenderState state;
  saveRenderState(&state, data);
  parameters->scrollX = 0;
  parameters->scrollY = 0;
  setRenderArea(data, getFilterRect(), 1);
  // The image's samples must have the host's size, the one the pixel transfer uses too;
  // otherwise the host is asked as ever and nothing is packed.
  // Every tile is asked for with all planes (requestHostRect): the layout of each delivery.
  HostPixelLayout layout{};
  if (record) {
    layout = hostPixelLayout(record);
    layout.stride = record->planes;
  }
  gLoad = HostLoad{image, hasImageTiles(image) && record && hostDocumentSupported() &&
                              image->format == hostPixelFormat(),
                   layout, false, nullptr, false};
  const bool withSelection = selection && hasImageTiles(selection) && sameImageSize(selection, image) &&
                              selection->format == kFormatGrey8 && record && record->haveMask;
  if (withSelection) {
    gLoad.selection = selection;
    selection->pyramidState = kPyramidCreated;
  }
  if (hasImageTiles(image)) {
    // One job per tile of level 0, in the tiles' order: the host thread asks the host for the
    // tile and copies the delivered rows when the job starts, and a worker packs them while
    // the host thread goes on with the next tiles.
    RenderRegion region;
    initRenderRegion(&region);
    region.image = image;
    region.rect = VRect{0, 0, image->levelHeight[0], image->levelWidth[0]};
    renderRegion(kJobHostTile, kSplitTiles, region);
  }
  const bool failed = gLoad.failed;
  const bool selectionLost = gLoad.selectionLost;
  gLoad = HostLoad{};
  // A refused request leaves level 0 partly loaded: nothing of it is to be reduced or reused.
  image->pyramidState = failed ? kPyramidCreated : kPyramidLevel0Filled;
  if (withSelection && !failed) {
    if (selectionLost) {
      // Its memory goes: an export finds no selection and fails rather than show a wrong one.
      freePyramidImage(selection);
    } else {
      selection->pyramidState = kPyramidLevel0Filled;
      deferPyramidLevels(selection);
    }
  }
  restoreRenderState(state, data);
  restorePreviewZoom(data, parameters->zoom);
}

namespace {
// The image the document's selection is read into, made at the source's size; null when the
// host has no selection or the memory is not there (then no export can show the selection).
// Only a run that shows the dialog exports: a final render on its own reads no selection.
PyramidImage* selectionImageFor(PluginData* data, const PyramidImage* source) {
  WorkRecord* work = data->workRecord;
  if (!work) return nullptr;
  PyramidImage* selection = &work->selection;
  freePyramidImage(selection);
  if (!data->showDialog || !hostHaveMask() || !hasImageTiles(source)) return nullptr;
  if (!createPyramidImage(selection, source->levelWidth[0], source->levelHeight[0], kFormatGrey8, kEdgeClamp,
                          false))
    return nullptr;
  return selection;
}
}  // namespace

void loadSourceImage(PluginData* data) {
  PyramidImage* image = &data->engineImages[0];
  loadHostImageTiles(image, selectionImageFor(data, image));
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
  if (kind == kJobReduce || kind == kJobReduceFloat || kind == kJobHostTile || gPassSourceLevel >= 0 ||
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

PyramidImage* exportSourceOfOtherGeometry() {
  PyramidImage* source = currentSourceImage();
  const PyramidImage* document = &gModule.data->engineImages[0];
  if (source == document || !hasImageTiles(source)) return nullptr;
  if (sameImageSize(source, document) && source->format == document->format) return nullptr;
  return source;
}
