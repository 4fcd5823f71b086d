// The host's side of loading the document: one request per tile of the source image, and where
// the rectangles the host delivered lie against the image's tiles.
#pragma once
#include <cstdint>

#include "host/blocks.h"

struct RenderJob;

// What a load of the document's tiles met.
struct HostTilesOutcome {
  bool failed;         // the host refused a request: level 0 is partly loaded
  bool selectionLost;  // a tile's selection was not delivered for the rectangle asked
};
// Asks the host for each tile of the image's level 0 over the filter rectangle, at full size and
// unscrolled (one job per tile), and packs the delivered rows into it when the image's format is
// the document's; with a selection image of the same size in one byte a pixel, the host's
// selection of each tile goes into its level 0 in the same requests. The render state is left
// as it was.
HostTilesOutcome requestHostTiles(PyramidImage* image, PyramidImage* selection);
// Packs the host's delivered input rows into tile `tileIndex` as interleaved RGBA of the image's
// format (grey samples repeated, alpha from the transparency plane or opaque).
void packPlaneRowsRgba(PyramidImage* image, int32_t tileIndex);
// The load's job of one level-0 tile. Host thread, when the job starts: asks the host for the
// tile and copies the delivered rows into the job's stage; false when the host refused.
bool fetchHostTile(RenderJob* job);
// Worker: packs the rows the host thread copied into the tile.
void packHostTilePiece(RenderJob* job);
// For a render into the host's output, right after the host delivered the input of `piece`
// (viewport coordinates): where the document load packed those very samples, the piece's first
// row, its rows *rowBytes apart in the source image's format. Null unless level 0 holds them,
// loaded this session at full size from the same rectangle, and the piece lies in one tile.
const uint8_t* loadedPieceRows(const VRect& piece, int32_t* rowBytes);
