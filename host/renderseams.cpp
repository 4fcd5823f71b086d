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

// The unfiltered colour an export blends with, as the host's delivered samples read: integer
// samples divided by their full value. Multiplying by its reciprocal is one step off for some
// 8-bit values, and a pixel blended under a partial selection then lands one level away from
// the render's.
void readExportSourcePixel(PyramidImage* image, int32_t x, int32_t y, ColorRGBA* out) {
  if (image->format != kFormatRgba8 && image->format != kFormatRgba16) {
    readImagePixel(x, y, image, 0, out);
    return;
  }
  int32_t c[4];
  readPixelChannels(x, y, image, 0, c);
  const float full = image->maxValue;
  *out = ColorRGBA{static_cast<float>(c[0]) / full, static_cast<float>(c[1]) / full, static_cast<float>(c[2]) / full,
                   static_cast<float>(c[3]) / full};
}
void restorePreviewZoom(PluginData* data, int32_t zoom) { setPreviewZoom(data, zoom); }
