// Loading the host document into the source image: the delivered pixels packed into its
// format, the image's levels and the source a pass reads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/blocks.h"

// The source image's format for the host document's depth: 9 (32-bit), 4 (16-bit) or 3.
int32_t hostPixelFormat();
// How the host lays out a delivered pixel: samples per pixel, grey or colour, and where alpha is.
struct HostPixelLayout {
  int32_t stride;
  int32_t sampleBytes;
  bool grey, alpha;
  int32_t alphaIndex;
};
// The layout of the input the record states now.
HostPixelLayout hostPixelLayout(const FilterRecord* record);
size_t layoutPixelBytes(const HostPixelLayout& layout);
// `count` delivered pixels from s into the image's pixels at d, as interleaved RGBA of the
// image's format (grey samples repeated, alpha from the transparency plane or opaque).
void packPixels(const HostPixelLayout& layout, int32_t format, const uint8_t* s, void* d, int32_t count);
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
