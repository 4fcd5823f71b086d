// Zoom and panning of the main dialog's preview.
#include "dialog/previewzoom.h"

#include <cstdio>

#include "dialog/maindialog.h"
#include "host/hostrecord.h"
#include "host/preview.h"
#include "host/session.h"

namespace {

// Integer division: a rect from 0 to 1001 across spans 500 pixels at zoom 2.
VRect scaledRect(const VRect& f, int32_t zoom) {
  return VRect{f.top / zoom, f.left / zoom, f.bottom / zoom, f.right / zoom};
}

int32_t atMost(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t atLeast0(int32_t a) { return a > 0 ? a : 0; }

}  // namespace

void previewViewSize(const PluginData* data, const VRect& filterRect, int32_t zoom, int32_t* width,
                     int32_t* height) {
  // A zoom below 1 counts as 1; the view is the scaled image cut to the preview area, never
  // negative.
  const VRect r = scaledRect(filterRect, zoom > 1 ? zoom : 1);
  const VRect& a = data->previewArea;
  *width = atLeast0(atMost(r.right - r.left, a.right - a.left));
  *height = atLeast0(atMost(r.bottom - r.top, a.bottom - a.top));
}

void clampPreviewOffset(const PluginData* data, PluginParameters* p, const VRect& filterRect,
                        int32_t zoom) {
  if (zoom < 1) zoom = 1;
  const VRect r = scaledRect(filterRect, zoom);
  int32_t viewW, viewH;
  previewViewSize(data, filterRect, zoom, &viewW, &viewH);
  // Offsets are in image pixels. Example: image 1000 wide, zoom 2, area 300: scaled 500, view 300,
  // maxX = 2 x 200 = 400.
  const int32_t maxX = atLeast0(zoom * (r.right - r.left - viewW));
  const int32_t maxY = atLeast0(zoom * (r.bottom - r.top - viewH));
  p->scrollX = atMost(atLeast0(p->scrollX), maxX);
  p->scrollY = atMost(atLeast0(p->scrollY), maxY);
}

void recentreZoom(const PluginData* data, PluginParameters* p, const VRect& filterRect,
                  int32_t oldZoom, int32_t newZoom) {
  if (oldZoom < 1) oldZoom = 1;
  if (newZoom < 1) newZoom = 1;
  int32_t oldW, oldH, newW, newH;
  previewViewSize(data, filterRect, oldZoom, &oldW, &oldH);
  previewViewSize(data, filterRect, newZoom, &newW, &newH);
  // The middle of the view in image pixels is offset + view size x zoom / 2 at either zoom.
  p->scrollX += (oldW * oldZoom - newW * newZoom) / 2;
  p->scrollY += (oldH * oldZoom - newH * newZoom) / 2;
  clampPreviewOffset(data, p, filterRect, newZoom);
}

int32_t zoomAfterCommand(int32_t id, int32_t zoom, int32_t largest) {
  // The zoom is a reduction factor: zooming out raises it up to largest, zooming in lowers it to
  // no less than 1.
  if (id == kZoomOutId && zoom < largest) return zoom + 1;
  if (id == kZoomInId && zoom >= 2) return zoom - 1;
  if (id == kZoomTextId) return 1;
  return zoom;
}

void zoomButtonStates(int32_t zoom, int32_t largest, bool noZoomSupport, bool states[3]) {
  states[0] = !noZoomSupport && zoom > 1;
  states[1] = !noZoomSupport && zoom < largest;
  // The 100 % button stays enabled unless both the zoom and the largest zoom are 1.
  states[2] = !noZoomSupport && !(largest == 1 && zoom == 1);
}

void zoomButtonText(int32_t zoom, char* out, int32_t capacity) {
  // Example: zoom 3 shows "33%".
  std::snprintf(out, static_cast<size_t>(capacity), "%d%%", static_cast<int>(100 / (zoom > 1 ? zoom : 1)));
}

bool handleZoomCommand(MainDialog* d, int32_t id) {
  if (id != kZoomInId && id != kZoomOutId && id != kZoomTextId) return false;
  if (hostLacksZoomSupport()) return false;
  PluginParameters* p = d->parameters;
  const int32_t zoom = p->zoom;
  const int32_t next = zoomAfterCommand(id, zoom, d->data->maxZoom);
  // Recentring uses the old zoom before p->zoom changes; reaching the largest zoom by zooming out
  // resets both offsets to 0.
  recentreZoom(d->data, p, getFilterRect(), zoom, next);
  p->zoom = next;
  if (id == kZoomOutId && next == d->data->maxZoom) p->scrollX = p->scrollY = 0;
  setPreviewZoom(d->data, p->zoom);
  // The flag stays set until updateZoomButtons clears it.
  p->mouse.zoomChanged = 1;
  return true;
}

void updateZoomButtons(MainDialog* d) {
  const int32_t ids[3] = {kZoomInId, kZoomOutId, kZoomTextId};
  bool states[3];
  zoomButtonStates(d->parameters->zoom, d->data->maxZoom, hostLacksZoomSupport(), states);
  for (int32_t i = 0; i < 3; ++i) {
    // Each state is stored in the control state, then applied to the button.
    d->controls.enabled[ids[i]] = states[i] ? 1 : 0;
    applyControlEnable(d, ids[i]);
  }
  char text[16];
  zoomButtonText(d->parameters->zoom, text, sizeof text);
  d->window->setItemText(kZoomTextId, text);
  for (int32_t i = 2; i >= 0; --i) d->window->redrawControl(ids[i]);
  d->parameters->mouse.zoomChanged = 0;
}

void panRefresh(MainDialog* d) {
  PluginParameters* p = d->parameters;
  // Offsets are clamped before the host gets the zoom, and the image buffer is rebuilt; the source
  // is loaded and painted only while currentResult() reports 0.
  clampPreviewOffset(d->data, p, getFilterRect(), p->zoom);
  setPreviewZoom(d->data, p->zoom);
  freeImageBuffer();
  allocImageBuffer();
  if (currentResult() == 0) {
    loadPreviewSource();
    d->window->paintPreview();
  }
}

void panPreview(MainDialog* d, int32_t x, int32_t y) {
  PluginParameters* p = d->parameters;
  MouseState& m = p->mouse;
  const int32_t dx = x - m.previousX, dy = y - m.previousY;
  // A move without displacement changes no offsets and leaves dragMoved alone, yet the position is
  // still recorded. Dragging right by 5 at zoom 2 lowers scrollX by 10.
  if (dx != 0 || dy != 0) {
    m.dragMoved = 1;
    panOffsets(p, dx, dy, p->zoom);
    clampPreviewOffset(d->data, p, getFilterRect(), p->zoom);
    panRefresh(d);
  }
  m.previousX = static_cast<int16_t>(x), m.previousY = static_cast<int16_t>(y);
}

PreviewPlacement placePreviewImage(int32_t controlLeft, int32_t controlTop, int32_t controlRight,
                                   int32_t controlBottom, int32_t width, int32_t height) {
  PreviewPlacement out{0, 0, 0, 0, 0, 0};
  if (width <= 0 || height <= 0) return out;
  // Example: control 0,0,200,200 and image 300 x 100: left -50, top 50; clipped to 2..198 this
  // gives {2, 50, 52, 0, 196, 100}.
  const int32_t left = (controlLeft + controlRight - width) / 2;
  const int32_t top = (controlTop + controlBottom - height) / 2;
  const int32_t innerLeft = controlLeft + 2, innerTop = controlTop + 2;
  const int32_t innerRight = controlRight - 2, innerBottom = controlBottom - 2;
  const int32_t x0 = left > innerLeft ? left : innerLeft;
  const int32_t y0 = top > innerTop ? top : innerTop;
  const int32_t x1 = atMost(left + width, innerRight), y1 = atMost(top + height, innerBottom);
  if (x1 <= x0 || y1 <= y0) return out;
  out = PreviewPlacement{x0, y0, x0 - left, y0 - top, x1 - x0, y1 - y0};
  return out;
}
