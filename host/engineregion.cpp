// The pyramid level and visible rectangle of a render pass, and the per-piece input fetch.
#include "host/engineregion.h"

#include "host/hostrecord.h"
#include "host/rects.h"
#include "host/renderpass.h"
#include "host/scheduler.h"
#include "host/session.h"
#include "imaging/hostload.h"

ZoomLevel setupZoomLevel(const PyramidImage* image, const PluginData* data) {
  const PluginParameters* p = gModule.parameters;
  ZoomLevel z{0, 1, 1, 0, 0, VRect{0, 0, 0, 0}};
  const bool preview = p->renderTarget == kTargetPreview;
  if (preview) {
    z.zoom = p->zoom > 1 ? p->zoom : 1;
    z.scrollX = p->scrollX;
    z.scrollY = p->scrollY;
    int32_t level = floatExponent(static_cast<float>(z.zoom));
    const int32_t top = image ? image->topLevel : 0;
    if (level > top) level = top;
    if (level < 0) level = 0;
    z.level = level;
    z.scale = 1 << level;
  }
  // The pass reads its images at this level: the source's levels up to it must be built.
  declarePassSourceLevel(z.level);
  const VRect whole = levelRect(image, z.level);
  if (!preview) {
    z.visibleRect = whole;
    return z;
  }
  VRect r = rectAtOrigin(data->previewRect);
  scaleRect(&r, z.zoom, 1);
  r = offsetRect(r, z.scrollX, z.scrollY);
  scaleRect(&r, 1, z.scale);
  z.visibleRect = intersectRects(r, whole);
  return z;
}

void fetchPieceInput(RenderJob* job) {
  // An export's pixels are those of its own source, at the export's size; the host holds the
  // document at the document's coordinates, which are not the export's.
  if (gModule.parameters->renderTarget == kTargetExport) {
    cacheExportSourceInput(job);
    return;
  }
  requestHostRect(job->grid.piece);
  callAdvanceState();
  cacheJobInput(job);
}
