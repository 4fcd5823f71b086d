// The host's side of loading the document: one request per tile of the source image, and where
// the rectangles the host delivered lie against the image's tiles.
#include "host/hosttiles.h"

#include <cstring>

#include "host/hostrecord.h"
#include "host/piecestage.h"
#include "host/renderpass.h"
#include "host/renderseams.h"
#include "host/session.h"
#include "imaging/hostload.h"
#include "imaging/pixelaccess.h"

namespace {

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


HostTilesOutcome requestHostTiles(PyramidImage* image, PyramidImage* selection) {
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
                   layout, false, selection, false};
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
  const HostTilesOutcome outcome{gLoad.failed, gLoad.selectionLost};
  gLoad = HostLoad{};
  restoreRenderState(state, data);
  restorePreviewZoom(data, parameters->zoom);
  return outcome;
}
