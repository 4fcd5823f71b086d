// Preview geometry: the zoom, where the image sits in the preview control,
// and the unfiltered 8-bit planar copy the preview starts from.
#pragma once
#include <cstdint>

#include "host/blocks.h"

bool hostCanShowPreview();
bool hostLacksZoomSupport();
// frame: in, the preview area; out, the zoomed image rectangle.
int32_t fitPreviewZoom(const VRect& filterRect, VRect* frame, PluginData* data);
void anchorRectInFrame(VRect* out, const VRect& size, const VRect& frame);
void setPreviewZoom(PluginData* data, int32_t zoom);
void allocImageBuffer();
void freeImageBuffer();
void loadPreviewSource();
void readWholeImage();
void renderPreview(PluginData* data);
// Whether a preview render draws the guides a filter shows over its preview for the person at
// the dialog (Merrowin's ripple centre and water lines); not while the preview is rendered for
// a picture kept in a file.
bool previewGuidesShown();
void setPreviewGuidesShown(bool shown);

// The byte a preview plane stores for one host sample.
// 32768 is 1.0; samples above it (a host may send up to 65535) show as white.
inline uint8_t previewByteFrom16(uint16_t v) {
  return v >= 32768 ? 255 : static_cast<uint8_t>(static_cast<uint32_t>(v) * 10 / 1285);
}
inline uint8_t previewByteFromFloat(float v) {
  if (!(v > 0.0f)) v = 0.0f;  // NaN too
  if (v > 1.0f) v = 1.0f;
  return static_cast<uint8_t>(v * 255.0f);
}
