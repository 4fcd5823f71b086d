// Connections of the pixel transfer to the imaging library and the preview.
#include "host/renderseams.h"

#include "host/hostrecord.h"
#include "host/preview.h"
#include "imaging/blendmodes.h"
#include "imaging/hostload.h"
#include "imaging/pixelaccess.h"

void glueBlend(const ColorRGBA& top, const ColorRGBA& base, ColorRGBA* out, int32_t mode) {
  blendColors(top, base, out, mode);
}

void glueCompositeOver(const ColorRGBA& source, ColorRGBA* destination) {
  compositeOver(source, destination);
}

void loadEngineSourceImage(PluginData* data) { loadSourceImage(data); }

void writeExportPixel(PyramidImage* image, int32_t x, int32_t y, const ColorRGBA& colour) {
  writeImagePixel(x, y, image, 0, colour);
}

void readExportSourcePixel(PyramidImage* image, int32_t x, int32_t y, ColorRGBA* out) {
  readImagePixel(x, y, image, 0, out);
}
void restorePreviewZoom(PluginData* data, int32_t zoom) { setPreviewZoom(data, zoom); }
