// Connections of the pixel transfer to the imaging library and the preview.
#include "host/renderseams.h"

#include "host/hostrecord.h"
#include "host/preview.h"

void glueBlend(const ColorRGBA& top, const ColorRGBA& base, ColorRGBA* out, int32_t mode) {
  // "normal": the top colour in 1.15 steps.
  const float step = 1.0f / 32768.0f;
  out->red = static_cast<int32_t>(top.red * 32768.0f) * step;
  out->green = static_cast<int32_t>(top.green * 32768.0f) * step;
  out->blue = static_cast<int32_t>(top.blue * 32768.0f) * step;
  out->alpha = top.alpha;
}

void glueCompositeOver(const ColorRGBA& source, ColorRGBA* destination) {
  if (source.alpha <= 0.0f) return;
  float k = source.alpha /
            (destination->alpha + source.alpha - destination->alpha * source.alpha);
  destination->red += (source.red - destination->red) * k;
  destination->green += (source.green - destination->green) * k;
  destination->blue += (source.blue - destination->blue) * k;
  destination->alpha = (1.0f - destination->alpha) * source.alpha + destination->alpha;
}

void loadEngineSourceImage(PluginData*) { gModule.parameters->engineImagesLoaded = 1; }

void writeExportPixel(PyramidImage*, int32_t, int32_t, const ColorRGBA&) {}
void readExportSourcePixel(PyramidImage*, int32_t, int32_t, ColorRGBA* out) {
  *out = ColorRGBA{0, 0, 0, 0};
}
void restorePreviewZoom(PluginData* data, int32_t zoom) { setPreviewZoom(data, zoom); }
