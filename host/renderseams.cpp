// Connections of the pixel transfer to the imaging library and the preview.
#include "host/renderseams.h"

#include "host/hostrecord.h"
#include "host/preview.h"
#include "imaging/blendmodes.h"

void glueBlend(const ColorRGBA& top, const ColorRGBA& base, ColorRGBA* out, int32_t mode) {
  blendColors(top, base, out, mode);
}

void glueCompositeOver(const ColorRGBA& source, ColorRGBA* destination) {
  compositeOver(source, destination);
}

void loadEngineSourceImage(PluginData*) { gModule.parameters->engineImagesLoaded = 1; }

void writeExportPixel(PyramidImage*, int32_t, int32_t, const ColorRGBA&) {}
void readExportSourcePixel(PyramidImage*, int32_t, int32_t, ColorRGBA* out) {
  *out = ColorRGBA{0, 0, 0, 0};
}
void restorePreviewZoom(PluginData* data, int32_t zoom) { setPreviewZoom(data, zoom); }
