// Preview geometry and the unfiltered preview source.
#include "host/preview.h"

#include <cstring>

#include "host/hostrecord.h"
#include "host/memory.h"
#include "host/renderpass.h"
#include "host/session.h"

bool hostCanShowPreview() { return hostHasAdvanceState() && hostDisplayPixels() != nullptr; }

// True when the preview cannot be shown at all, or when it can but the host reports no sampling
// support.
bool hostLacksZoomSupport() { return !(hostCanShowPreview() && hostSamplingSupport() != 0); }

// Picks the smallest whole zoom at which the image fits the frame, after capping the frame at the
// image size. For a 1000x600 image in a 300x400 frame, the height needs ceil(1000/300)=4 and the
// width ceil(600/400)=2, so the zoom is 4.
int32_t fitPreviewZoom(const VRect& f, VRect* frame, PluginData* data) {
  int64_t h = f.bottom - f.top, w = f.right - f.left;
  int64_t fh = frame->bottom - frame->top, fw = frame->right - frame->left;
  if (fh > h) fh = h;
  if (fw > w) fw = w;
  int32_t z = 1;
  // An empty image or frame has nothing to fit: zoom 1 rather than a division by zero.
  if (fh > 0 && fw > 0) {
    // Rounds each ratio up, so the scaled image never overflows the frame.
    int64_t zh = (h + fh - 1) / fh, zw = (w + fw - 1) / fw;
    z = static_cast<int32_t>(zh > zw ? zh : zw);
    if (z < 1) z = 1;
  }
  *frame = VRect{f.top / z, f.left / z, f.bottom / z, f.right / z};
  if (data) data->maxZoom = z;
  // maxZoom keeps the fitted value even when zoom is unsupported and 1 is returned.
  return hostLacksZoomSupport() ? 1 : z;
}

// Anchors at the top-left of the frame, inset by 2 on every side, and clips to that inset. For
// frame 0,0,100,100 and a size 150 high by 50 wide, the result is 2,2,98,52.
void anchorRectInFrame(VRect* out, const VRect& size, const VRect& frame) {
  VRect inset{frame.top + 2, frame.left + 2, frame.bottom - 2, frame.right - 2};
  int32_t bottom = inset.top + (size.bottom - size.top);
  int32_t right = inset.left + (size.right - size.left);
  *out = VRect{inset.top, inset.left, bottom < inset.bottom ? bottom : inset.bottom,
               right < inset.right ? right : inset.right};
}

// Without zoom support, the stored zoom parameter is also reset to 1, so later calls pass 1.
void setPreviewZoom(PluginData* data, int32_t zoom) {
  if (!data) return;
  int32_t z;
  if (hostCanShowPreview() && hostSamplingSupport() != 0) {
    z = zoom > 1 ? zoom : 1;
  } else {
    gModule.parameters->zoom = 1;
    z = 1;
  }
  VRect f = getFilterRect();
  VRect r{f.top / z, f.left / z, f.bottom / z, f.right / z};
  const VRect& area = data->previewArea;
  int32_t bottom = area.top + (r.bottom - r.top);
  int32_t right = area.left + (r.right - r.left);
  data->previewRect = VRect{area.top, area.left, bottom < area.bottom ? bottom : area.bottom,
                            right < area.right ? right : area.right};
  // Row bounds are relative to the filter rect top, and the last row is inclusive.
  int32_t first = data->previewRect.top - f.top;
  int32_t last = data->previewRect.bottom - f.top - 1;
  data->maskFirstRow = data->inputFirstRow = first;
  data->maskLastRow = data->inputLastRow = last;
  // Render area and image size change only while no error result is pending. Negative extents
  // clamp to 0, which makes the plane size 0.
  if (currentResult() == 0) {
    setRenderArea(data, data->previewRect, z);
    int32_t width = data->previewRect.right - data->previewRect.left;
    int32_t height = data->previewRect.bottom - data->previewRect.top;
    data->imageWidth = width > 0 ? width : 0;
    data->imageHeight = height > 0 ? height : 0;
    data->imagePlaneSize = data->imageWidth * data->imageHeight;
  }
}

// Depends on imagePlaneSize from setPreviewZoom. It reserves one byte per sample for every plane.
void allocImageBuffer() {
  PluginData* data = gModule.data;
  data->imagePlanes = hostPlanes();
  data->imageBytes = data->imagePlanes * data->imagePlaneSize;
  data->imageBuffer = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(data->imageBytes)));
}

void freeImageBuffer() { freeMemoryOf(&gModule.data->imageBuffer); }

// Reads one plane per advance call into its own slab of the buffer, converting each sample to a
// byte. A failed call stops the read. A plane with no input data is left untouched.
void readWholeImage() {
  PluginData* data = gModule.data;
  FilterRecord* record = gModule.record;
  if (!data->imageBuffer) return;
  const int32_t width = data->imageWidth, height = data->imageHeight;
  for (int16_t p = 0; p < record->planes; ++p) {
    record->inLoPlane = record->inHiPlane = p;
    if (callAdvanceState() != 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(record->inData);
    if (!in) continue;
    uint8_t* plane = data->imageBuffer + static_cast<intptr_t>(p) * data->imagePlaneSize;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = in + static_cast<intptr_t>(y) * record->inRowBytes;
      uint8_t* dst = plane + static_cast<intptr_t>(y) * width;
      // The host's input buffer is only read: the clamp happens on the copy.
      // Rows need not be aligned to the sample size: samples are copied out.
      if (record->depth == 32) {
        for (int32_t x = 0; x < width; ++x) {
          float v;
          std::memcpy(&v, row + 4 * x, sizeof v);
          dst[x] = previewByteFromFloat(v);
        }
      } else if (record->depth == 16) {
        for (int32_t x = 0; x < width; ++x) {
          uint16_t v;
          std::memcpy(&v, row + 2 * x, sizeof v);
          dst[x] = previewByteFrom16(v);
        }
      } else {
        // 8-bit samples are copied as they are.
        for (int32_t x = 0; x < width; ++x) dst[x] = row[x];
      }
    }
  }
}

// The zoom must be set first, because the requested rect uses the image size it computes.
void loadPreviewSource() {
  PluginData* data = gModule.data;
  setPreviewZoom(data, gModule.parameters->zoom);
  requestHostRect(VRect{0, 0, data->imageHeight, data->imageWidth});
  readWholeImage();
}

namespace {
bool gPreviewGuidesShown = true;  // host thread only
}  // namespace

bool previewGuidesShown() { return gPreviewGuidesShown; }
void setPreviewGuidesShown(bool shown) { gPreviewGuidesShown = shown; }

// The buffer is freed and allocated again on each render, because the new zoom may change the
// plane size.
void renderPreview(PluginData* data) {
  setPreviewZoom(data, gModule.parameters->zoom);
  freeImageBuffer();
  allocImageBuffer();
  gModule.parameters->renderTarget = kTargetPreview;
  renderToPreview();
}
