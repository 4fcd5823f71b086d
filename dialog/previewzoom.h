// The preview's zoom-out factor, its view offsets and panning: the zoom buttons' rules and the
// arithmetic that keeps the view inside the image.
#pragma once
#include <cstdint>

#include "host/blocks.h"

struct MainDialog;

// The view's width and height in preview pixels at a zoom: the image divided by the zoom,
// no larger than the preview area.
void previewViewSize(const PluginData* data, const VRect& filterRect, int32_t zoom, int32_t* width,
                     int32_t* height);
// Holds the offsets to 0 .. zoom x (scaled image - view), each limit at least 0.
void clampPreviewOffset(const PluginData* data, PluginParameters* p, const VRect& filterRect,
                        int32_t zoom);
// Moves the offsets so that the image point in the middle of the view stays there when the
// zoom changes, then clamps them at the new zoom.
void recentreZoom(const PluginData* data, PluginParameters* p, const VRect& filterRect,
                  int32_t oldZoom, int32_t newZoom);
// The zoom after a click on a zoom button (32 in, 33 out, 34 to 100 %), or the zoom unchanged.
int32_t zoomAfterCommand(int32_t id, int32_t zoom, int32_t largest);
// The zoom buttons' enable states, in the order in (32), out (33), the 100 % button (34).
void zoomButtonStates(int32_t zoom, int32_t largest, bool noZoomSupport, bool states[3]);
// The 100 % button's text: 100 / zoom followed by a percent sign.
void zoomButtonText(int32_t zoom, char* out, int32_t capacity);
// The offset change of a drag by (dx, dy) screen pixels at a zoom, before clamping.
inline void panOffsets(PluginParameters* p, int32_t dx, int32_t dy, int32_t zoom) {
  p->scrollX -= dx * zoom;
  p->scrollY -= dy * zoom;
}

// Dialog side: the commands, the buttons and the drag.
bool handleZoomCommand(MainDialog* d, int32_t id);
void updateZoomButtons(MainDialog* d);
void panPreview(MainDialog* d, int32_t x, int32_t y);
void panRefresh(MainDialog* d);

// Where the preview picture goes: an image of width x height centred in the preview control,
// the copy clipped to the inner area (the control inset by 2). The copy takes sourceX, sourceY
// of the image to (left, top) of the dialog, width x height pixels (0 when nothing shows).
struct PreviewPlacement {
  int32_t left, top, sourceX, sourceY, width, height;
};
PreviewPlacement placePreviewImage(int32_t controlLeft, int32_t controlTop, int32_t controlRight,
                                   int32_t controlBottom, int32_t width, int32_t height);
