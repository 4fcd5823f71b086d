// Loading the host document into the source image, tile by tile.
#pragma once
#include <cstdint>

#include "host/blocks.h"

struct RenderJob;

// The source image's format for the host document's depth: 9 (32-bit), 4 (16-bit) or 3.
int32_t hostPixelFormat();
// Fills level 0 of the image from the host's filter rectangle, one host request per tile; with a
// selection image of the same size in one byte a pixel, the host's selection too, in the same
// requests.
void loadHostImageTiles(PyramidImage* image, PyramidImage* selection = nullptr);
// Loads the data block's first engine image and marks the images loaded, and the document's
// selection, when the host has one, into the WorkRecord's; the levels above 0 are built when a
// pass first reads them.
void loadSourceImage(PluginData* data);
// The image a render reads: during an export render the WorkRecord's export source, else the
// data block's first engine image.
PyramidImage* currentSourceImage();
// During an export render whose source differs from the document's image in size or format,
// that source, which the document's own work images do not show; otherwise null.
PyramidImage* exportSourceOfOtherGeometry();
// A render pass that reads the source at levels 0..level alone says so in its set-up; the
// waiting levels up to it are built then. Until it has said so (and outside passes), any
// scheduler run first builds every waiting level of the source, since its jobs may read any.
void declarePassSourceLevel(int32_t level);
void forgetPassSourceLevel();
void ensureSourceLevelsForJobs(int32_t kind);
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
