// Engine set-up shared by the filters that work on a pyramid level of their images: the level
// and visible rectangle of a render pass (setupZoomLevel) and the per-piece input fetch of their
// job hooks.
#pragma once
#include <cstdint>

#include "host/blocks.h"

struct RenderJob;

// Where a render pass reads its work images: pyramid level L (scale 2^L), the zoom and scroll
// offsets that map a viewport pixel to a document pixel (zoom 1 and no scroll outside the
// preview), and the part of level L that the pass shows.
struct ZoomLevel {
  int32_t level;
  int32_t scale;
  int32_t zoom;
  int32_t scrollX, scrollY;
  VRect visibleRect;
};

// The preview works at level floor(log2(zoom)), capped at the image's top level, and shows the
// preview rectangle scaled by the zoom, moved by the scroll offsets, divided by 2^L and clipped
// to the level; every other target works on the whole of level 0.
ZoomLevel setupZoomLevel(const PyramidImage* image, const PluginData* data);

// The position at level L of a document pixel: arithmetic shift, so positions left of or above
// the image stay negative (the clamping reads then take the edge).
inline int32_t levelPosition(int32_t documentPosition, int32_t level) {
  return documentPosition >> level;
}

// The input of one engine piece: asks the host for the piece's rectangle and copies the
// delivered pixels into the job's first cell buffer (calling thread).
void fetchPieceInput(RenderJob* job);
