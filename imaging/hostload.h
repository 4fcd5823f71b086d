// Loading the host document into the source image, tile by tile.
#pragma once
#include <cstdint>

#include "host/blocks.h"

// The source image's format for the host document's depth: 9 (32-bit), 4 (16-bit) or 3.
int32_t hostPixelFormat();
// Fills level 0 of the image from the host's filter rectangle, one host request per tile.
void loadHostImageTiles(PyramidImage* image);
// Loads the data block's first engine image, rebuilds its pyramid and marks the images loaded.
void loadSourceImage(PluginData* data);
// The image a render reads: during an export render the WorkRecord's export source, else the
// data block's first engine image.
PyramidImage* currentSourceImage();
// Packs the host's delivered input rows into tile `tileIndex` as interleaved RGBA of the image's
// format (grey samples repeated, alpha from the transparency plane or opaque).
void packPlaneRowsRgba(PyramidImage* image, int32_t tileIndex);
