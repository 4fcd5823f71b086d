// What the pixel transfer needs from the imaging library and the preview:
// the glue blend, source-over compositing, the export image's pixels and the
// loading of the engine's source image.
#pragma once
#include <cstdint>

#include "host/blocks.h"
#include "imaging/color.h"

void glueBlend(const ColorRGBA& top, const ColorRGBA& base, ColorRGBA* out, int32_t mode);
void glueCompositeOver(const ColorRGBA& source, ColorRGBA* destination);
void loadEngineSourceImage(PluginData* data);
void writeExportPixel(PyramidImage* image, int32_t x, int32_t y, const ColorRGBA& colour);
void readExportSourcePixel(PyramidImage* image, int32_t x, int32_t y, ColorRGBA* out);
void restorePreviewZoom(PluginData* data, int32_t zoom);
