// Render passes: the pass driver, the requests to the host and the per-pixel
// transfer between the host's buffers and float colours.
#include "host/renderpass.h"

#include <emmintrin.h>

#include <cstring>
#include <type_traits>

#include "host/floatsamples.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/session.h"
#include "host/renderseams.h"
#include "imaging/hostload.h"
#include "imaging/pixelaccess.h"

// ---- pass counters ---------------------------------------------------------

void setPassCount(int32_t n) {
  // A count of zero or less becomes 1. On the host target the host's progress is started at once.
  gModule.parameters->passCount = n > 0 ? n : 1;
  if (gModule.parameters->renderTarget == kTargetHost) startHostProgress();
}
void setCurrentPass(int32_t n) {
  int32_t count = gModule.parameters->passCount;
  // Clamped into 1..passCount: with a count of 3, n 5 selects 3, while 0 or a negative n selects
  // pass 1.
  gModule.parameters->currentPass = n > 0 ? (n < count ? n : count) : 1;
}
// -1 marks that no pass is running; both pass drivers set it right after the engine returns.
void resetCurrentPass() { gModule.parameters->currentPass = -1; }
int32_t getPassCount() { return gModule.parameters->passCount; }
int32_t getCurrentPass() { return gModule.parameters->currentPass; }

// ---- host requests -----------------------------------------------------------

int16_t callAdvanceState() {
  // Without the host's callback the request fails with errPlugInHostInsufficient, and that code is
  // recorded only if no earlier error was.
  AdvanceStateProc advance = gModule.record->advanceState;
  if (!advance) {
    if (currentResult() == 0) setResult(errPlugInHostInsufficient);
    return errPlugInHostInsufficient;
  }
  int16_t result = advance();
  // The first error of a run sticks: a later successful request must not hide it.
  if (result != 0 && currentResult() == 0) setResult(result);
  return result;
}

// A host without an abort callback is treated as never aborting.
bool testAbort() {
  TestAbortProc abort = gModule.record->abortProc;
  return abort && abort() != 0;
}

// The host receives done + 1, so a caller that counts steps from 0 reports total on its last step,
// total - 1.
void reportProgress(int32_t done, int32_t total) {
  ProgressProc progress = gModule.record->progressProc;
  if (progress) progress(done + 1, total);
}

// Through reportProgress the host is shown 2 of 100.
void startHostProgress() {
  reportProgress(1, 100);
}

// The PluginData argument is not read. Input and output both cover planes 0..planes-1. The rates
// are 16.16 fixed point: rate 2 becomes 131072, one sample for every second pixel.
void requestAllPlanes(PluginData*, int32_t rate, int16_t fill) {
  FilterRecord* record = gModule.record;
  record->inLoPlane = record->outLoPlane = 0;
  record->inHiPlane = record->outHiPlane = static_cast<int16_t>(record->planes - 1);
  record->inputRate = record->maskRate = rate * 65536;
  record->inputPadding = record->outputPadding = record->maskPadding = fill;
}

// A single-pixel output request at the filter rectangle's top-left corner.
void setOutRectToCorner() {
  VRect f = getFilterRect();
  setOutRect(f.top, f.left, f.top + 1, f.left + 1);
}

void setMaskRectToCorner() {
  VRect f = getFilterRect();
  setMaskRect(f.top, f.left, f.top + 1, f.left + 1);
}

// Spans are relative to topRow and their last rows are inclusive: a mask rectangle covering rows
// 10..20 with topRow 10 gives first 0 and last 9.
void storeRowSpans(PluginData* data, int32_t topRow) {
  VRect mask = getMaskRect();
  VRect in = getInRect();
  data->maskFirstRow = mask.top - topRow;
  data->maskLastRow = mask.bottom - topRow - 1;
  data->inputFirstRow = in.top - topRow;
  data->inputLastRow = in.bottom - topRow - 1;
}

// The render area is set from the viewport before any host rectangle. The mask is first cut to one
// corner pixel and widened to the viewport only when the host has a mask and the engine images are
// loaded.
void requestViewport(PluginData* data, int32_t zoom) {
  VRect v = getViewportRect();
  setRenderArea(data, v, zoom);
  setInRect(v.top, v.left, v.bottom, v.right);
  setOutRect(v.top, v.left, v.bottom, v.right);
  setMaskRectToCorner();
  if (hostHaveMask() && gModule.parameters->engineImagesLoaded)
    setMaskRect(v.top, v.left, v.bottom, v.right);
  requestAllPlanes(data, zoom, plugInWantsEdgeReplication);
  storeRowSpans(data, v.top);
}

// The zoom is forced to 1, both in the parameters and in the rates requested.
void prepareFullSizeRender(PluginData* data) {
  VRect f = getFilterRect();
  loadViewportRect(f);
  gModule.parameters->zoom = 1;
  requestViewport(data, 1);
}

void requestHostRect(const VRect& rect) {
  FilterRecord* record = gModule.record;
  PluginParameters* p = gModule.parameters;
  int32_t zoom = p->zoom > 0 ? p->zoom : 1;
  const VPoint origin = filterOrigin();
  // The origin and the scroll are each divided by the zoom separately and truncated on their own:
  // origin.h 5 and scrollX 5 at zoom 2 give 2 + 2 = 4, not 5.
  int32_t dh = origin.h / zoom + p->scrollX / zoom;
  int32_t dv = origin.v / zoom + p->scrollY / zoom;
  VRect r{rect.top + dv, rect.left + dh, rect.bottom + dv, rect.right + dh};
  setInRect(r.top, r.left, r.bottom, r.right);
  setOutRect(r.top, r.left, r.bottom, r.right);
  // Unlike requestViewport, this tests the record's own haveMask flag; without a mask the mask
  // rectangle is left as it was.
  if (record->haveMask) setMaskRect(r.top, r.left, r.bottom, r.right);
  record->inLoPlane = record->outLoPlane = 0;
  record->inHiPlane = record->outHiPlane = static_cast<int16_t>(record->planes - 1);
  record->inputRate = record->maskRate = zoom * 65536;
  record->inputPadding = record->outputPadding = record->maskPadding = plugInWantsEdgeReplication;
  record->inPreDummyPlanes = record->inPostDummyPlanes = 0;
  record->outPreDummyPlanes = record->outPostDummyPlanes = 0;
  record->autoMask = 0;  // the plug-in applies the selection itself
}

// This runs only once: it returns while engineImagesLoaded is set. The pyramids are sized from the
// export rectangle. When they cannot be made, result 999 is recorded, and runRenderPass tests for
// it to skip the engine.
void ensureEngineImages(PluginData* data) {
  PluginParameters* p = gModule.parameters;
  if (p->engineImagesLoaded) return;
  int32_t width = data->exportRect.right - data->exportRect.left;
  int32_t height = data->exportRect.bottom - data->exportRect.top;
  if (!createImagePyramids(width, height, data)) {
    setResult(999);
    return;
  }
  // sourceState is set to 1 before the source image is loaded.
  data->sourceState = 1;
  loadEngineSourceImage(data);
}

// ---- state around a pass -------------------------------------------------------

void saveRenderState(RenderState* state, PluginData* data) {
  // Captures what restoreRenderState puts back. The rectangles are read through their getters, so
  // the values saved are the ones the record holds at this moment.
  PluginParameters* p = gModule.parameters;
  state->scrollX = p->scrollX;
  state->scrollY = p->scrollY;
  state->renderTarget = p->renderTarget;
  state->inRect = getInRect();
  state->outRect = getOutRect();
  state->maskRect = getMaskRect();
  state->zoom = p->zoom;
  state->stateWord = data->sourceState;
  state->viewportTop = getViewportRect().top;
}

// The rectangles go back before the zoom. The preview zoom is applied again only when the restored
// target is the preview, using the saved zoom.
void restoreRenderState(const RenderState& state, PluginData* data) {
  PluginParameters* p = gModule.parameters;
  p->scrollX = state.scrollX;
  p->scrollY = state.scrollY;
  p->renderTarget = state.renderTarget;
  setInRect(state.inRect.top, state.inRect.left, state.inRect.bottom, state.inRect.right);
  setOutRect(state.outRect.top, state.outRect.left, state.outRect.bottom, state.outRect.right);
  setMaskRect(state.maskRect.top, state.maskRect.left, state.maskRect.bottom, state.maskRect.right);
  p->zoom = state.zoom;
  data->sourceState = state.stateWord;
  if (state.renderTarget == kTargetPreview) restorePreviewZoom(data, state.zoom);
}

// Flag 0 saves into the snapshot and flag 1 restores from it; a restore must be given the same
// snapshot that was saved.
void saveParameterSnapshot(PluginParameters* snapshot, PluginData* data) {
  copyParameterRecord(snapshot, data, 0);
}

void restoreParameterSnapshot(PluginParameters* snapshot, PluginData* data) {
  copyParameterRecord(snapshot, data, 1);
}

namespace {

// The engine's pass; the source level it declares holds for this pass alone.
void runEnginePass(PluginData* data) {
  // The pass source level is forgotten both before and after the engine runs, so a level left by
  // an earlier pass cannot leak into this one and this pass's level cannot leak out.
  forgetPassSourceLevel();
  prepareEngine(data);
  startEngineJob(data);
  forgetPassSourceLevel();
}

}  // namespace

// The closing steps of runRenderPass for a caller that saved the viewport, state and snapshot
// itself. It sets up no requests and runs the engine unconditionally, then restores in the same
// order as runRenderPass.
void executeRenderPass(const VRect& savedViewport, const RenderState& savedState,
                       PluginParameters* savedSnapshot) {
  PluginData* data = gModule.data;
  runEnginePass(data);
  resetCurrentPass();
  loadViewportRect(savedViewport);
  restoreRenderState(savedState, data);
  restoreParameterSnapshot(savedSnapshot, data);
}

void runRenderPass(int32_t target) {
  PluginParameters* p = gModule.parameters;
  PluginData* data = gModule.data;
  // The pass leaves the target as it found it, like every other field it sets.
  const int32_t entryTarget = p->renderTarget;
  p->renderTarget = target;
  // The target is set before the images are loaded and again after, so whatever loading does to
  // the field, the pass runs with the requested target.
  ensureEngineImages(data);
  p->renderTarget = target;
  // True only when the images are still missing and the result is the 999 recorded for failed
  // pyramids; a different error leaves the engine pass to run.
  const bool imagesMissing = !p->engineImagesLoaded && currentResult() == 999;

  RenderState state;
  saveRenderState(&state, data);
  // The state is saved after the target was changed, so the caller's target is put in its place;
  // restoring then hands back the target found on entry.
  state.renderTarget = entryTarget;
  static PluginParameters snapshot;  // host thread only; passes do not nest
  saveParameterSnapshot(&snapshot, data);

  // Each branch below replaces the viewport. The saved one is loaded back once the pass ends.
  VRect savedViewport = getViewportRect();
  // On the host target the viewport becomes the filter rectangle, and prepareFullSizeRender loads
  // that same rectangle again. The export source is cleared, so no transfer loaded during this
  // pass carries one.
  if (target == kTargetHost) {
    loadViewportRect(getFilterRect());
    prepareFullSizeRender(data);
    if (data->workRecord) data->workRecord->exportSource = nullptr;
    setupFullResolutionPass(data);
  } else if (target == kTargetPreview) {
    loadViewportRect(data->previewRect);
    requestViewport(data, p->zoom);
  } else if (target == kTargetExport) {
    loadViewportRect(data->exportRect);
    prepareFullSizeRender(data);
    setupFullResolutionPass(data);
  }

  // Without its work images the engine has nothing to read: the pass ends here.
  if (!imagesMissing) runEnginePass(data);
  // The parameter snapshot is restored last, after the viewport and the render state.
  resetCurrentPass();
  loadViewportRect(savedViewport);
  restoreRenderState(state, data);
  restoreParameterSnapshot(&snapshot, data);
}

void renderToHost() { runRenderPass(kTargetHost); }
void renderToPreview() { runRenderPass(kTargetPreview); }
// The PluginData argument is not read.
void runFinalRender(PluginData*) { renderToHost(); }

// ---- pixel transfer ---------------------------------------------------------------

void loadPixelTransfer(PixelTransfer* t, const TileGrid* region) {
  FilterRecord* record = gModule.record;
  PluginParameters* p = gModule.parameters;
  PluginData* data = gModule.data;
  // Zeroing leaves every field not set below at 0 or null: packedInput, and the export image,
  // source and selection wherever they are not filled in.
  std::memset(t, 0, sizeof *t);
  t->target = p->renderTarget;
  t->bytesPerSample = hostSampleBytes();
  // Divisor and scale are the sample value that stands for 1.0: 255 for 8-bit, 32768 for 16-bit, 1
  // for float. storeSample multiplies by the same number, so 0.5 in 8-bit stores 0.5 × 255 + 0.5 =
  // 128.
  t->divisor = t->bytesPerSample == 1 ? 255.0f : t->bytesPerSample == 2 ? 32768.0f : 1.0f;
  t->float32 = t->bytesPerSample == 4;
  t->scale = t->divisor;
  t->grey = isGreyDocument();
  t->editableTransparency = hasEditableTransparency();
  // alphaPlane is the alpha's index among a pixel's interleaved input samples. inStride is the
  // number of input planes requested, which is the distance between pixels in the input row.
  t->alphaPlane = record->inLayerPlanes;
  t->inStride = record->inHiPlane - record->inLoPlane + 1;
  // Buffers of a document the module does not handle are never touched: their samples
  // need not have any size the transfer knows.
  const bool readable = hostDocumentSupported();
  t->inData = readable ? static_cast<const uint8_t*>(record->inData) : nullptr;
  t->inRowBytes = record->inRowBytes;
  t->outData = readable ? static_cast<uint8_t*>(record->outData) : nullptr;
  t->outRowBytes = record->outRowBytes;
  t->outPlanes = record->planes;
  VRect out = getOutRect();
  t->outWidth = out.right - out.left;
  t->outHeight = out.bottom - out.top;
  t->maskData = static_cast<const uint8_t*>(record->maskData);
  t->maskRowBytes = record->maskRowBytes;
  t->floatTarget = isFloatRenderTarget();
  t->glueMode = p->glueMode;
  // With no region the piece is empty, so insidePiece rejects every pixel and reads and host
  // writes do nothing.
  t->piece = region ? region->piece : VRect{0, 0, 0, 0};
  // The preview plane fields and the export image are filled in only when there is plug-in data.
  if (data) {
    t->preview = data->imageBuffer;
    t->previewWidth = data->imageWidth;
    t->previewHeight = data->imageHeight;
    t->previewPlaneSize = data->imagePlaneSize;
    t->previewPlanes = data->imagePlanes;
    if (data->workRecord) {
      t->exportImage = &data->workRecord->exportImage;
      t->exportSource = data->workRecord->exportSource;
    }
  }
  // An export asks the host for nothing: its selection was read with the document.
  if (t->target == kTargetExport) {
    t->maskData = nullptr;
    t->exportSelection = data && data->workRecord ? data->workRecord->exportSelection : nullptr;
  }
}

namespace {

// Host rows need not be aligned to their sample size (any row bytes are
// allowed), so wider samples are moved with memcpy.
template <typename S>
inline S loadUnaligned(const uint8_t* row, int32_t index) {
  // memcpy reads the bytes without needing alignment; the index counts samples of type S, not
  // bytes.
  S v;
  std::memcpy(&v, row + static_cast<intptr_t>(index) * sizeof(S), sizeof v);
  return v;
}
template <typename S>
inline void storeUnaligned(uint8_t* row, int32_t index, S v) {
  std::memcpy(row + static_cast<intptr_t>(index) * sizeof(S), &v, sizeof v);
}

// 8-bit 255 and 16-bit 32768 both give 1.0, while a 16-bit 65535 gives about 2.0. Float samples go
// through usableColourSample instead of being divided.
inline float sampleAt(const PixelTransfer& t, const uint8_t* row, int32_t index) {
  switch (t.bytesPerSample) {
    case 1: return row[index] / t.divisor;
    case 2: return loadUnaligned<uint16_t>(row, index) / t.divisor;
    default: return usableColourSample(loadUnaligned<float>(row, index));
  }
}
// Only float alpha takes its own filter, usableAlphaSample; integer alpha is read like a colour
// sample.
inline float alphaAt(const PixelTransfer& t, const uint8_t* row, int32_t index) {
  return t.bytesPerSample == 4 ? usableAlphaSample(loadUnaligned<float>(row, index)) : sampleAt(t, row, index);
}

// Integer samples are rounded: truncating the 1.15 steps of the glue blend
// would darken an unchanged 8-bit value by one level.
inline void storeSample(const PixelTransfer& t, uint8_t* row, int32_t index, float value) {
  // The callers clamp the colour channels to at most 1 before storing, so 8-bit values land in
  // 0..255 and 16-bit ones in 0..32768.
  switch (t.bytesPerSample) {
    case 1: row[index] = static_cast<uint8_t>(value * t.scale + 0.5f); break;
    case 2: storeUnaligned<uint16_t>(row, index, static_cast<uint16_t>(value * t.scale + 0.5f)); break;
    default: storeUnaligned<float>(row, index, value); break;
  }
}

// The export image takes the samples the host's output would: 8- and 16-bit ones rounded like
// storeSample, so an exported layer is the document's render, not one level darker.
inline void writeExportColour(PyramidImage* image, int32_t x, int32_t y, const ColorRGBA& c) {
  // Formats other than RGBA8 and RGBA16 are passed on to writeExportPixel unchanged. For these
  // two, each channel is scaled by the image's maxValue and rounded.
  if (image->format != kFormatRgba8 && image->format != kFormatRgba16) {
    writeExportPixel(image, x, y, c);
    return;
  }
  const float scale = image->maxValue;
  const int32_t values[4] = {static_cast<int32_t>(c.red * scale + 0.5f), static_cast<int32_t>(c.green * scale + 0.5f),
                             static_cast<int32_t>(c.blue * scale + 0.5f), static_cast<int32_t>(c.alpha * scale + 0.5f)};
  writePixelChannels(x, y, image, 0, values);
}

// dx and dy are relative to the piece, and the test is half-open: dx may reach width - 1 but not
// width.
inline bool insidePiece(const PixelTransfer& t, int32_t dx, int32_t dy) {
  return dx >= 0 && dy >= 0 && dx < t.piece.right - t.piece.left && dy < t.piece.bottom - t.piece.top;
}

// Squares 8 pixels on a side, picked by bit 3 of x ^ y: x 0..7 with y 0..7 is white (1.0), and x
// 8..15 with y 0..7 is 0.8.
inline float checkerGrey(int32_t x, int32_t y) { return ((x ^ y) & 8) == 0 ? 1.0f : 0.8f; }

// The byte a preview plane stores for a composited channel.
inline uint8_t previewByte(float v) { return static_cast<uint8_t>(v * 255.0f); }

// The first steps of compositing an engine's colour: the alpha lift and the clamps. A channel
// that is not a number becomes 0 and such an alpha opaque, so nothing non-finite reaches a target.
inline void clampEngineColour(ColorRGBA* c, bool floatTarget) {
  // c != c is true only for NaN. On integer targets the alpha is lifted by 1.007 before clamping,
  // so an alpha of 0.995 becomes 1.002 and then exactly 1, which is opaque.
  if (c->alpha != c->alpha) c->alpha = 1.0f;
  if (!floatTarget) c->alpha *= 1.007f;
  if (c->alpha < 0.0f) c->alpha = 0.0f;
  if (c->alpha > 1.0f) c->alpha = 1.0f;
  // The negated test catches NaN as well as negatives. Nothing caps a channel at 1 here; values
  // above 1 are handled later by spreadChannelOverflow and the clamps.
  if (!(c->red >= 0.0f)) c->red = 0.0f;
  if (!(c->green >= 0.0f)) c->green = 0.0f;
  if (!(c->blue >= 0.0f)) c->blue = 0.0f;
}

}  // namespace

// With no input buffer the result is transparent black. A pixel outside the piece leaves *out
// untouched, so the caller's earlier value stays. A rowFlag of 0 reads the buffer's first row for
// every y.
void transferReadInput(const PixelTransfer& t, int32_t x, int32_t y, int rowFlag, ColorRGBA* out) {
  if (!t.inData) {
    *out = ColorRGBA{0, 0, 0, 0};
    return;
  }
  int32_t dx = x - t.piece.left, dy = y - t.piece.top;
  if (!insidePiece(t, dx, dy)) return;
  const uint8_t* row = t.inData + (rowFlag ? static_cast<intptr_t>(dy) * t.inRowBytes : 0);
  int32_t base = t.inStride * dx;
  if (t.grey) {
    float v = sampleAt(t, row, base);
    out->red = out->green = out->blue = v;
  } else {
    out->red = sampleAt(t, row, base);
    out->green = sampleAt(t, row, base + 1);
    out->blue = sampleAt(t, row, base + 2);
  }
  out->alpha = t.editableTransparency ? alphaAt(t, row, base + t.alphaPlane) : 1.0f;
}

// An export selection takes precedence and is read at document coordinates, not relative to the
// piece. No mask means full effect (1.0), and a pixel outside the piece gets none (0.0).
float transferReadMask(const PixelTransfer& t, int32_t x, int32_t y, int rowFlag) {
  if (t.exportSelection) return readPixelGrey8(x, y, t.exportSelection, 0) / 255.0f;
  if (!t.maskData) return 1.0f;
  int32_t dx = x - t.piece.left, dy = y - t.piece.top;
  if (!insidePiece(t, dx, dy)) return 0.0f;
  const uint8_t* row = t.maskData + (rowFlag ? static_cast<intptr_t>(dy) * t.maskRowBytes : 0);
  return row[dx] / 255.0f;
}

// The overflow of the channels above 1 is summed and 60/256 of it is added to the others. For red
// 1.4 and green and blue at 0.2, the excess is 0.4 and s is 0.09375, so green and blue each gain
// 0.046875. With two channels over, the third takes all of s. With none or all three over, nothing
// changes. The overflowing channel is not lowered here.
void spreadChannelOverflow(ColorRGBA* c) {
  bool r = c->red > 1.0f, g = c->green > 1.0f, b = c->blue > 1.0f;
  float excess = (r ? c->red - 1.0f : 0.0f) + (g ? c->green - 1.0f : 0.0f) + (b ? c->blue - 1.0f : 0.0f);
  float s = excess * 60.0f / 256.0f;
  if (r && !g && !b) {
    c->green += s / 2;
    c->blue += s / 2;
    // If the first share pushes a channel above 1, its surplus goes on to the other one, and then
    // that one's surplus comes back.
    if (c->green > 1.0f) c->blue += c->green - 1.0f;
    if (c->blue > 1.0f) c->green += c->blue - 1.0f;
  } else if (g && !r && !b) {
    c->red += s / 2;
    c->blue += s / 2;
    if (c->red > 1.0f) c->blue += c->red - 1.0f;
    if (c->blue > 1.0f) c->red += c->blue - 1.0f;
  } else if (b && !r && !g) {
    c->red += s / 2;
    c->green += s / 2;
    if (c->red > 1.0f) c->green += c->red - 1.0f;
    if (c->green > 1.0f) c->red += c->green - 1.0f;
  } else if (r && g && !b) {
    c->blue += s;
  } else if (r && b && !g) {
    c->green += s;
  } else if (g && b && !r) {
    c->red += s;
  }
}

// Export writes go straight to the export image at document coordinates, with no compositing or
// clipping here.
void transferWrite(const PixelTransfer& t, int32_t x, int32_t y, const ColorRGBA& c, int rowFlag) {
  switch (t.target) {
    case kTargetExport:
      if (t.exportImage) writeExportColour(t.exportImage, x, y, c);
      return;
    case kTargetPreview: {
      if (!t.preview || t.previewWidth <= 0 || t.previewHeight <= 0) return;
      // Coordinates are clamped, so a pixel outside the preview overwrites the nearest edge pixel.
      // The planes lie one after another, previewPlaneSize bytes apart. Each byte is truncated by
      // previewByte (v × 255), not rounded: 0.999 stores 254.
      int32_t px = x < 0 ? 0 : (x >= t.previewWidth ? t.previewWidth - 1 : x);
      int32_t py = y < 0 ? 0 : (y >= t.previewHeight ? t.previewHeight - 1 : y);
      intptr_t at = static_cast<intptr_t>(py) * t.previewWidth + px;
      if (t.previewPlanes >= 3) {
        t.preview[at] = previewByte(c.red);
        t.preview[t.previewPlaneSize + at] = previewByte(c.green);
        t.preview[2 * static_cast<intptr_t>(t.previewPlaneSize) + at] = previewByte(c.blue);
      } else {
        // A preview with fewer than three planes takes the green channel, as the host write below
        // does.
        t.preview[at] = previewByte(c.green);
      }
      return;
    }
    case kTargetHost: {
      if (!t.outData) return;
      int32_t dx = x - t.piece.left, dy = y - t.piece.top;
      // A write must fall inside both the piece and the output rectangle's width and height.
      if (!insidePiece(t, dx, dy) || dx >= t.outWidth || dy >= t.outHeight) return;
      uint8_t* row = t.outData + (rowFlag ? static_cast<intptr_t>(dy) * t.outRowBytes : 0);
      int32_t base = t.outPlanes * dx;
      if (t.outPlanes >= 3) {
        storeSample(t, row, base, c.red);
        storeSample(t, row, base + 1, c.green);
        storeSample(t, row, base + 2, c.blue);
      } else {
        storeSample(t, row, base, c.green);
      }
      // With editable transparency, alpha is stored in its own plane at alphaPlane.
      if (t.editableTransparency) storeSample(t, row, base + t.alphaPlane, c.alpha);
      return;
    }
    default:
      return;
  }
}

namespace {

// Every step of compositing an engine colour but the final write: the colour that goes to the
// target at (x, y).
inline ColorRGBA compositedColour(const PixelTransfer& t, int32_t x, int32_t y, ColorRGBA c, int rowFlag) {
  // The steps run in this order: clamp, spread overflow (integer targets only), grey mix, read the
  // colour underneath, glue or cap, checkerboard for the preview, then the selection blend.
  clampEngineColour(&c, t.floatTarget);
  if (!t.floatTarget) spreadChannelOverflow(&c);
  // In double, so a grey colour mixes to itself: the single-precision weights
  // sum to slightly below 1 and would darken every grey document.
  if (t.grey)
    c.red = c.green = c.blue = static_cast<float>(0.3 * c.red + 0.59 * c.green + 0.11 * c.blue);

  // The colour underneath stays transparent black when there is no export source, no input, or a
  // target that is neither host nor preview.
  ColorRGBA o{0, 0, 0, 0};
  if (t.target == kTargetExport) {
    if (t.exportSource) readExportSourcePixel(t.exportSource, x, y, &o);
  } else if (t.target == kTargetHost || t.target == kTargetPreview) {
    transferReadInput(t, x, y, rowFlag, &o);
  }

  ColorRGBA r;
  // Float targets skip glueBlend and keep values above 1, capping only at 65535.
  if (t.floatTarget) {
    r = c;
    if (r.red > 65535.0f) r.red = 65535.0f;
    if (r.green > 65535.0f) r.green = 65535.0f;
    if (r.blue > 65535.0f) r.blue = 65535.0f;
  } else {
    glueBlend(c, o, &r, t.glueMode);
    // On the host without editable transparency, a translucent result is composited over the
    // input, since the output cannot store alpha.
    if (r.alpha < 1.0f && t.target == kTargetHost && !t.editableTransparency) {
      ColorRGBA under = o;
      glueCompositeOver(r, &under);
      r = under;
    }
    if (r.red > 1.0f) r.red = 1.0f;
    if (r.green > 1.0f) r.green = 1.0f;
    if (r.blue > 1.0f) r.blue = 1.0f;
  }

  // The preview shows a translucent result over the checkerboard, so after this the colour is
  // opaque.
  if (t.target == kTargetPreview) {
    float g = checkerGrey(x, y);
    ColorRGBA board{g, g, g, 1.0f};
    glueCompositeOver(r, &board);
    r = board;
  }

  // Where the selection is partial, the result is mixed back toward the original: the input on the
  // host, the export source on an export, and the checkerboard on the preview. m 0.25 keeps a
  // quarter of the change.
  float m = transferReadMask(t, x, y, rowFlag);
  if (m < 1.0f) {
    ColorRGBA base = o;
    if (t.target == kTargetPreview) {
      float g = checkerGrey(x, y);
      base = ColorRGBA{g, g, g, 1.0f};
    }
    r.red = base.red + (r.red - base.red) * m;
    r.green = base.green + (r.green - base.green) * m;
    r.blue = base.blue + (r.blue - base.blue) * m;
    r.alpha = base.alpha + (r.alpha - base.alpha) * m;
  }
  return r;
}

}  // namespace

// The writer reads the same rowFlag as the composite step.
void transferComposite(const PixelTransfer& t, int32_t x, int32_t y, ColorRGBA c, int rowFlag) {
  transferWrite(t, x, y, compositedColour(t, x, y, c, rowFlag), rowFlag);
}

// The planes receive bytes from index 0 for x0 onward. Coordinates are not clamped here, unlike
// transferWrite's preview branch. A preview with fewer than three planes takes green.
void transferCompositePreviewRow(const PixelTransfer& t, int32_t y, int32_t x0, int32_t x1, const float* colours,
                                 int32_t stride, uint8_t* const planes[3]) {
  const bool colour = t.previewPlanes >= 3;
  for (int32_t x = x0, i = 0; x < x1; ++x, ++i, colours += stride) {
    const ColorRGBA r = compositedColour(t, x, y, ColorRGBA{colours[0], colours[1], colours[2], colours[3]}, 1);
    if (colour) {
      planes[0][i] = previewByte(r.red);
      planes[1][i] = previewByte(r.green);
      planes[2][i] = previewByte(r.blue);
    } else {
      planes[0][i] = previewByte(r.green);
    }
  }
}

// ---- row runs ------------------------------------------------------------------------
// The scheduler moves whole rows of a piece; these resolve the buffer rows and
// sample type once per row and do per pixel exactly what the functions above do.

namespace {

template <typename S>
inline float typedSample(const uint8_t* row, int32_t index, float divisor) {
  return static_cast<float>(loadUnaligned<S>(row, index)) / divisor;
}
template <>
inline float typedSample<float>(const uint8_t* row, int32_t index, float) {
  return usableColourSample(loadUnaligned<float>(row, index));
}
template <typename S>
inline float typedAlpha(const uint8_t* row, int32_t index, float divisor) {
  return typedSample<S>(row, index, divisor);
}
template <>
inline float typedAlpha<float>(const uint8_t* row, int32_t index, float) {
  return usableAlphaSample(loadUnaligned<float>(row, index));
}

// Integer samples are rounded by the +0.5 and then truncated.
template <typename S>
inline void typedStore(uint8_t* row, int32_t index, float value, float scale) {
  storeUnaligned<S>(row, index, static_cast<S>(value * scale + 0.5f));
}
template <>
inline void typedStore<float>(uint8_t* row, int32_t index, float value, float) {
  storeUnaligned<float>(row, index, value);
}

// A pixel of packed input: the samples the host's pixel holds, so the same colour as reading
// the host's row (float samples were made usable when packed).
template <typename S>
inline void packedReadPixel(const PixelTransfer& t, const uint8_t* row, int32_t dx, ColorRGBA* out) {
  // Packed pixels always hold four samples, red, green, blue and alpha, whatever the input's
  // planar layout.
  const int32_t base = 4 * dx;
  out->red = typedSample<S>(row, base, t.divisor);
  out->green = typedSample<S>(row, base + 1, t.divisor);
  out->blue = typedSample<S>(row, base + 2, t.divisor);
  out->alpha = t.editableTransparency ? typedAlpha<S>(row, base + 3, t.divisor) : 1.0f;
}
template <>
inline void packedReadPixel<uint8_t>(const PixelTransfer& t, const uint8_t* row, int32_t dx, ColorRGBA* out) {
  // On a little-endian load the highest byte, red, is the last in memory and alpha the first: the
  // bytes in memory are alpha, blue, green, red.
  const uint32_t word = loadUnaligned<uint32_t>(row, dx);
  out->red = static_cast<float>(static_cast<uint8_t>(word >> 24)) / t.divisor;
  out->green = static_cast<float>(static_cast<uint8_t>(word >> 16)) / t.divisor;
  out->blue = static_cast<float>(static_cast<uint8_t>(word >> 8)) / t.divisor;
  out->alpha = t.editableTransparency ? static_cast<float>(static_cast<uint8_t>(word)) / t.divisor : 1.0f;
}
template <>
inline void packedReadPixel<float>(const PixelTransfer& t, const uint8_t* row, int32_t dx, ColorRGBA* out) {
  // Float samples are taken raw; they were already filtered when packed.
  const int32_t base = 4 * dx;
  out->red = loadUnaligned<float>(row, base);
  out->green = loadUnaligned<float>(row, base + 1);
  out->blue = loadUnaligned<float>(row, base + 2);
  out->alpha = t.editableTransparency ? loadUnaligned<float>(row, base + 3) : 1.0f;
}

template <typename S>
inline void typedReadPixel(const PixelTransfer& t, const uint8_t* row, int32_t dx, ColorRGBA* out) {
  // Packed rows hold four samples per pixel. Otherwise pixels are inStride samples apart and grey
  // takes a single sample.
  if (t.packedInput) {
    packedReadPixel<S>(t, row, dx, out);
    return;
  }
  const int32_t base = t.inStride * dx;
  if (t.grey) {
    float v = typedSample<S>(row, base, t.divisor);
    out->red = out->green = out->blue = v;
  } else {
    out->red = typedSample<S>(row, base, t.divisor);
    out->green = typedSample<S>(row, base + 1, t.divisor);
    out->blue = typedSample<S>(row, base + 2, t.divisor);
  }
  out->alpha = t.editableTransparency ? typedAlpha<S>(row, base + t.alphaPlane, t.divisor) : 1.0f;
}

// A packed integer pixel's four samples as integers in one register, red first.
inline __m128i packedSamples(const uint8_t* row, int32_t dx, uint8_t) {
  // The word holds red in its high byte: in memory, alpha comes first.
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int32_t>(loadUnaligned<uint32_t>(row, dx)));
  // The bytes are widened to 32-bit lanes, and the shuffle reverses the lanes so red ends in lane
  // 0.
  const __m128i words = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
  return _mm_shuffle_epi32(_mm_unpacklo_epi16(words, _mm_setzero_si128()), _MM_SHUFFLE(0, 1, 2, 3));
}
// 16-bit packed pixels hold red first in memory, so no reversal is needed.
inline __m128i packedSamples(const uint8_t* row, int32_t dx, uint16_t) {
  const __m128i samples =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + static_cast<size_t>(dx) * 4 * sizeof(uint16_t)));
  return _mm_unpacklo_epi16(samples, _mm_setzero_si128());
}

// Words 4.. of a cell set to 0 (`further` of them); the common single word without a call.
inline void clearFurtherWords(float* cell, int32_t further) {
  // Only further words at indices 4 and beyond are cleared; the first four are written by the
  // caller.
  if (further == 1) {
    cell[4] = 0.0f;
    return;
  }
  for (int32_t k = 0; k < further; ++k) cell[4 + k] = 0.0f;
}

// A packed pixel's samples as floats, divided by the transfer's divisor (multiplied by the exact
// reciprocal of a power-of-two one), alpha opaque without transparency.
struct PackedScale {
  // keep drops lane 3 when there is no editable transparency, and fill then ORs in the bits of
  // 1.0, giving alpha 1 without a branch.
  __m128 divisor, inverse, keep, fill;
  explicit PackedScale(const PixelTransfer& t)
      : divisor(_mm_set1_ps(t.divisor)),
        inverse(_mm_set1_ps(1.0f / t.divisor)),
        keep(_mm_castsi128_ps(t.editableTransparency ? _mm_set1_epi32(-1) : _mm_setr_epi32(-1, -1, -1, 0))),
        fill(t.editableTransparency ? _mm_setzero_ps() : _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f)) {}
  template <bool kExactInverse>
  void store(float* cell, __m128i samples, int32_t further) const {
    const __m128 v = _mm_cvtepi32_ps(samples);
    // Multiplying by the reciprocal is used only when it is exact (a power-of-two divisor);
    // otherwise a true division gives the same value as the scalar path.
    const __m128 scaled = kExactInverse ? _mm_mul_ps(v, inverse) : _mm_div_ps(v, divisor);
    _mm_storeu_ps(cell, _mm_or_ps(_mm_and_ps(scaled, keep), fill));
    clearFurtherWords(cell, further);
  }
};

// Four pixels' samples from one or two loads, then pixel by pixel.
template <typename S, bool kExactInverse>
void readPackedRow(const PixelTransfer& t, const uint8_t* row, int32_t x0, int32_t x1, float* cells, int32_t stride,
                   int32_t further) {
  const PackedScale scale(t);
  const __m128i zero = _mm_setzero_si128();
  int32_t x = x0;
  // One pass takes four pixels: 16 bytes for 8-bit samples, or two 16-byte loads for 16-bit ones.
  // Pixels left over are read one at a time.
  for (; x + 4 <= x1; x += 4, cells += 4 * stride) {
    const uint8_t* at = row + static_cast<size_t>(x - t.piece.left) * 4 * sizeof(S);
    __m128i pixels[4];
    if constexpr (sizeof(S) == 1) {
      // Each word holds red in its high byte: in memory alpha comes first, so the lanes turn round.
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
      pixels[0] = _mm_shuffle_epi32(_mm_unpacklo_epi16(low, zero), _MM_SHUFFLE(0, 1, 2, 3));
      pixels[1] = _mm_shuffle_epi32(_mm_unpackhi_epi16(low, zero), _MM_SHUFFLE(0, 1, 2, 3));
      pixels[2] = _mm_shuffle_epi32(_mm_unpacklo_epi16(high, zero), _MM_SHUFFLE(0, 1, 2, 3));
      pixels[3] = _mm_shuffle_epi32(_mm_unpackhi_epi16(high, zero), _MM_SHUFFLE(0, 1, 2, 3));
    } else {
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
      pixels[0] = _mm_unpacklo_epi16(first, zero);
      pixels[1] = _mm_unpackhi_epi16(first, zero);
      pixels[2] = _mm_unpacklo_epi16(second, zero);
      pixels[3] = _mm_unpackhi_epi16(second, zero);
    }
    for (int k = 0; k < 4; ++k) scale.store<kExactInverse>(cells + k * stride, pixels[k], further);
  }
  for (; x < x1; ++x, cells += stride) scale.store<kExactInverse>(cells, packedSamples(row, x - t.piece.left, S{}), further);
}

// Nothing here checks the piece bounds, unlike transferReadInput: y and x0..x1 must lie inside the
// piece and the input row.
template <typename S>
void readInputRow(const PixelTransfer& t, int32_t y, int32_t x0, int32_t x1, float* cells, int32_t stride,
                  int32_t further) {
  const int32_t dy = y - t.piece.top;
  const uint8_t* row = t.inData + static_cast<intptr_t>(dy) * t.inRowBytes;
  if constexpr (!std::is_same_v<S, float>) {
    // Packed integer pixels: the four samples converted and divided at once, as one by one.
    if (t.packedInput) {
      if constexpr (std::is_same_v<S, uint16_t>) {
        // Dividing by 32768 is multiplying by its reciprocal, exactly.
        if (t.divisor == 32768.0f) {
          readPackedRow<S, true>(t, row, x0, x1, cells, stride, further);
          return;
        }
      }
      readPackedRow<S, false>(t, row, x0, x1, cells, stride, further);
      return;
    }
  }
  for (int32_t x = x0; x < x1; ++x, cells += stride) {
    ColorRGBA c;
    typedReadPixel<S>(t, row, x - t.piece.left, &c);
    cells[0] = c.red;
    cells[1] = c.green;
    cells[2] = c.blue;
    cells[3] = c.alpha;
    clearFurtherWords(cells, further);
  }
}

// "normal", the default glue, without the call: the top colour in 1.15 steps.
inline float normalGlueChannel(float v) {
  // The value is clamped to 0..64 and truncated to 1/32768 steps: 0.5 is kept exactly, while 0.1
  // becomes 3276/32768 ≈ 0.09998.
  v = v > 0.0f ? (v < 64.0f ? v : 64.0f) : 0.0f;
  return static_cast<float>(static_cast<int32_t>(v * 32768.0f)) * (1.0f / 32768.0f);
}

// The common pixel of target 0 with integer samples, its colour channels at once: an opaque
// colour (alpha at least 1 once scaled) whose channels, made usable, are none above 1, in the
// default glue, where the selection is full or absent. The steps are those of the loop below in
// the same single-precision operations (made usable, to 1.15 steps, scaled, rounded); false for
// any other pixel, which that loop takes.
template <typename S>
inline bool compositePlainPixel(const float* colour, float scale, uint8_t* row, int32_t base) {
  // A NaN alpha counts as opaque. Any alpha from about 0.993 (1/1.007) upward passes, as
  // clampEngineColour's lift would make it 1.
  float alpha = colour[3];
  if (alpha != alpha) alpha = 1.0f;
  if (!(alpha * 1.007f >= 1.0f)) return false;
  __m128 v = _mm_loadu_ps(colour);
  // The mask zeroes negative and NaN lanes, as clampEngineColour does. Only lanes 0..2 are tested
  // against 1, so alpha may be anything.
  v = _mm_and_ps(v, _mm_cmpge_ps(v, _mm_setzero_ps()));
  if (_mm_movemask_ps(_mm_cmpgt_ps(v, _mm_set1_ps(1.0f))) & 7) return false;
  // Red 0.5 in 8-bit: the step value is 0.5, and 0.5 × 255 + 0.5 = 128 after truncation. Only
  // three samples are stored; no alpha plane exists on this path.
  const __m128 steps = _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(v, _mm_set1_ps(32768.0f)))),
                                  _mm_set1_ps(1.0f / 32768.0f));
  const __m128i values = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(steps, _mm_set1_ps(scale)), _mm_set1_ps(0.5f)));
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), values);
  storeUnaligned<S>(row, base, static_cast<S>(lanes[0]));
  storeUnaligned<S>(row, base + 1, static_cast<S>(lanes[1]));
  storeUnaligned<S>(row, base + 2, static_cast<S>(lanes[2]));
  return true;
}

// Four pixels of plain colours side by side into three-sample pixels: each lane takes the steps
// of compositePlainPixel in the same single-precision operations, and the four pixels' samples are
// stored packed as they lie in the row. False, with nothing stored, unless all four are plain.
template <typename S>
inline bool compositePlainQuad(const float* colours, int32_t stride, float scale, uint8_t* row, int32_t base) {
  // The four cells are stride floats apart, as in the row being composited.
  __m128 v0 = _mm_loadu_ps(colours), v1 = _mm_loadu_ps(colours + stride);
  __m128 v2 = _mm_loadu_ps(colours + 2 * stride), v3 = _mm_loadu_ps(colours + 3 * stride);
  // The four alphas in one register, a missing one (not a number) taken as opaque.
  __m128 alpha = _mm_movehl_ps(_mm_unpackhi_ps(v2, v3), _mm_unpackhi_ps(v0, v1));
  const __m128 known = _mm_cmpeq_ps(alpha, alpha);
  const __m128 one = _mm_set1_ps(1.0f);
  alpha = _mm_or_ps(_mm_and_ps(known, alpha), _mm_andnot_ps(known, one));
  // All four lifted alphas must pass (mask 15); if even one fails, the caller falls back to pixel
  // by pixel.
  if (_mm_movemask_ps(_mm_cmpge_ps(_mm_mul_ps(alpha, _mm_set1_ps(1.007f)), one)) != 15) return false;
  const __m128 zero = _mm_setzero_ps();
  v0 = _mm_and_ps(v0, _mm_cmpge_ps(v0, zero));
  v1 = _mm_and_ps(v1, _mm_cmpge_ps(v1, zero));
  v2 = _mm_and_ps(v2, _mm_cmpge_ps(v2, zero));
  v3 = _mm_and_ps(v3, _mm_cmpge_ps(v3, zero));
  const __m128 above = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(v0, one), _mm_cmpgt_ps(v1, one)),
                                 _mm_or_ps(_mm_cmpgt_ps(v2, one), _mm_cmpgt_ps(v3, one)));
  if (_mm_movemask_ps(above) & 7) return false;
  const __m128 steps = _mm_set1_ps(32768.0f), step = _mm_set1_ps(1.0f / 32768.0f);
  const __m128 scaled = _mm_set1_ps(scale), half = _mm_set1_ps(0.5f);
  auto value = [&](__m128 v) {
    const __m128 s = _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(v, steps))), step);
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(s, scaled), half));
  };
  const __m128i a = value(v0), b = value(v1), c = value(v2), d = value(v3);
  // Lane 3 of each holds whatever alpha made; it is dropped when the samples are packed.
  if constexpr (sizeof(S) == 1) {
    // Samples 0..255: one byte each, pixel after pixel four bytes apart, then three.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    const __m128i packed = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(bytes, _mm_setr_epi32(0x00FFFFFF, 0, 0, 0)),
                     _mm_and_si128(_mm_srli_si128(bytes, 1), _mm_setr_epi32(static_cast<int32_t>(0xFF000000), 0xFFFF, 0, 0))),
        _mm_or_si128(_mm_and_si128(_mm_srli_si128(bytes, 2), _mm_setr_epi32(0, static_cast<int32_t>(0xFFFF0000), 0xFF, 0)),
                     _mm_and_si128(_mm_srli_si128(bytes, 3), _mm_setr_epi32(0, 0, static_cast<int32_t>(0xFFFFFF00), 0))));
    uint8_t* to = row + static_cast<size_t>(base);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
    std::memcpy(to + 8, &last, 4);
  } else {
    // Samples 0..32768, packed as signed words around 32768 and turned back.
    const __m128i middle = _mm_set1_epi32(32768), flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i first = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(a, middle), _mm_sub_epi32(b, middle)), flip);
    const __m128i second = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(c, middle), _mm_sub_epi32(d, middle)), flip);
    const __m128i low = _mm_setr_epi32(-1, 0xFFFF, 0, 0), high = _mm_setr_epi32(0, static_cast<int32_t>(0xFFFF0000), -1, 0);
    // base counts samples, so it is scaled to bytes. Each half holds two pixels, 12 bytes after
    // alpha is dropped; the second half starts 12 bytes on.
    uint8_t* to = row + static_cast<size_t>(base) * sizeof(S);
    auto storePair = [&](__m128i words, uint8_t* at) {
      const __m128i packed = _mm_or_si128(_mm_and_si128(words, low), _mm_and_si128(_mm_srli_si128(words, 2), high));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(at), packed);
      const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
      std::memcpy(at + 8, &last, 4);
    };
    storePair(first, to);
    storePair(second, to + 12);
  }
  return true;
}

// Target 0 with integer or float samples.
template <typename S>
void compositeHostRow(const PixelTransfer& t, int32_t y, int32_t x0, int32_t x1, const float* colours,
                      int32_t stride) {
  const int32_t dy = y - t.piece.top;
  const uint8_t* inRow = t.inData ? t.inData + static_cast<intptr_t>(dy) * t.inRowBytes : nullptr;
  uint8_t* outRow = t.outData ? t.outData + static_cast<intptr_t>(dy) * t.outRowBytes : nullptr;
  const uint8_t* maskRow = t.maskData ? t.maskData + static_cast<intptr_t>(dy) * t.maskRowBytes : nullptr;
  // The whole row is composited even when it lies below the output rectangle, but only rows inside
  // it are written.
  const bool rowWritable = outRow && dy < t.outHeight;
  // Glue modes 2 through 69 go through glueBlend. Every other value takes the inline normal step.
  const bool normalGlue = t.glueMode < 2 || t.glueMode > 69;
  const bool plain = !std::is_same_v<S, float> && !t.floatTarget && normalGlue && !t.grey &&
                     !t.editableTransparency && t.outPlanes >= 3 && rowWritable;
  const float scale = t.scale;
  // Four pixels at a time where they lie in the written columns of three-sample pixels.
  const bool quads = plain && t.outPlanes == 3;
  const int32_t quadEnd = t.piece.left + t.outWidth;
  // The last x at which four pixels still fit before x1 or the output width, whichever ends first.
  // With piece.left 0, outWidth 10 and x1 12, this is 6: quads run at 0 and 4, then single pixels
  // from 8.
  const int32_t lastQuad = (x1 < quadEnd ? x1 : quadEnd) - 4;
  for (int32_t x = x0; x < x1; ++x, colours += stride) {
    int32_t dx = x - t.piece.left;
    if constexpr (!std::is_same_v<S, float>) {
      // A quad needs a full selection over its four pixels, read as one 32-bit word of mask bytes
      // that are all 255.
      while (quads && x <= lastQuad && (!maskRow || loadUnaligned<uint32_t>(maskRow + dx, 0) == 0xFFFFFFFFu) &&
             compositePlainQuad<S>(colours, stride, scale, outRow, 3 * dx)) {
        x += 4;
        colours += 4 * stride;
        dx += 4;
      }
      // A quad only runs while x + 4 <= x1, so x can now equal x1, with no pixel left.
      if (x >= x1) break;
      // A plain single pixel is stored whole, and the continue skips the general path.
      if (plain && dx < t.outWidth && (!maskRow || maskRow[dx] == 255) &&
          compositePlainPixel<S>(colours, scale, outRow, t.outPlanes * dx))
        continue;
    }
    ColorRGBA c{colours[0], colours[1], colours[2], colours[3]};
    clampEngineColour(&c, t.floatTarget);
    // This is tested here before the call, so the common case within range skips the call
    // entirely.
    if (!t.floatTarget && (c.red > 1.0f || c.green > 1.0f || c.blue > 1.0f)) spreadChannelOverflow(&c);
    if (t.grey)
      c.red = c.green = c.blue = static_cast<float>(0.3 * c.red + 0.59 * c.green + 0.11 * c.blue);

    // The colour underneath, read only where a step below mixes with it: a plain opaque colour
    // in the default glue outside any selection never does.
    ColorRGBA o{0, 0, 0, 0};
    bool underRead = false;
    // o is read at most once per pixel. Without an input row it stays transparent black.
    auto underneath = [&]() -> const ColorRGBA& {
      if (!underRead) {
        if (inRow) typedReadPixel<S>(t, inRow, dx, &o);
        underRead = true;
      }
      return o;
    };

    ColorRGBA r;
    if (t.floatTarget) {
      r = c;
      if (r.red > 65535.0f) r.red = 65535.0f;
      if (r.green > 65535.0f) r.green = 65535.0f;
      if (r.blue > 65535.0f) r.blue = 65535.0f;
    } else {
      // The normal glue is done inline, and alpha passes through unchanged.
      if (normalGlue) {
        r = ColorRGBA{normalGlueChannel(c.red), normalGlueChannel(c.green), normalGlueChannel(c.blue), c.alpha};
      } else {
        glueBlend(c, underneath(), &r, t.glueMode);
      }
      // This row path serves only the host target, so the target check that compositedColour makes
      // is not needed here.
      if (r.alpha < 1.0f && !t.editableTransparency) {
        ColorRGBA under = underneath();
        glueCompositeOver(r, &under);
        r = under;
      }
      if (r.red > 1.0f) r.red = 1.0f;
      if (r.green > 1.0f) r.green = 1.0f;
      if (r.blue > 1.0f) r.blue = 1.0f;
    }

    // The mask byte is read at dx with no bounds check, so the mask row must cover x0..x1. A full
    // or absent selection skips the mix and never reads what lies underneath.
    const float m = maskRow ? maskRow[dx] / 255.0f : 1.0f;
    if (m < 1.0f) {
      underneath();
      r.red = o.red + (r.red - o.red) * m;
      r.green = o.green + (r.green - o.green) * m;
      r.blue = o.blue + (r.blue - o.blue) * m;
      r.alpha = o.alpha + (r.alpha - o.alpha) * m;
    }
    // Pixels beyond the output rectangle are composited but not stored.
    if (!rowWritable || dx >= t.outWidth) continue;
    const int32_t base = t.outPlanes * dx;
    if (t.outPlanes >= 3) {
      typedStore<S>(outRow, base, r.red, t.scale);
      typedStore<S>(outRow, base + 1, r.green, t.scale);
      typedStore<S>(outRow, base + 2, r.blue, t.scale);
    } else {
      typedStore<S>(outRow, base, r.green, t.scale);
    }
    if (t.editableTransparency) typedStore<S>(outRow, base + t.alphaPlane, r.alpha, t.scale);
  }
}

}  // namespace

void transferReadInputRow(const PixelTransfer& t, int32_t y, int32_t x0, int32_t x1, float* cells,
                          int32_t stride, bool clearFurther) {
  // Words past the first four are cleared only when asked for and the stride leaves room: a stride
  // of 6 clears 2.
  const int32_t further = clearFurther && stride > 4 ? stride - 4 : 0;
  if (!t.inData) {
    for (int32_t x = x0; x < x1; ++x, cells += stride) {
      cells[0] = cells[1] = cells[2] = cells[3] = 0.0f;
      clearFurtherWords(cells, further);
    }
    return;
  }
  switch (t.bytesPerSample) {
    case 1: readInputRow<uint8_t>(t, y, x0, x1, cells, stride, further); break;
    case 2: readInputRow<uint16_t>(t, y, x0, x1, cells, stride, further); break;
    default: readInputRow<float>(t, y, x0, x1, cells, stride, further); break;
  }
}

void readExportSourceRow(const PyramidImage* source, int32_t y, int32_t x0, int32_t x1, float* cells,
                         int32_t stride) {
  // A source with no tiles reads as transparent black. Float sources are copied as they are.
  if (!hasImageTiles(source)) {
    for (int32_t x = x0; x < x1; ++x, cells += stride) cells[0] = cells[1] = cells[2] = cells[3] = 0.0f;
    return;
  }
  if (source->format == kFormatRgbaFloat) {
    for (int32_t x = x0; x < x1; ++x, cells += stride) readPixelRgbaFloat(x, y, source, 0, cells);
    return;
  }
  // Divided like the transfer divides host samples, so equal samples give equal colours.
  const float divisor = source->maxValue;
  for (int32_t x = x0; x < x1; ++x, cells += stride) {
    int32_t v[4] = {0, 0, 0, 0};
    readPixelChannels(x, y, source, 0, v);
    for (int c = 0; c < 4; ++c) cells[c] = static_cast<float>(v[c]) / divisor;
  }
}

// One result per x goes to out, in order, each read with rowFlag 1.
void transferCompositeColours(const PixelTransfer& t, int32_t y, int32_t x0, int32_t x1, const float* colours,
                              int32_t stride, ColorRGBA* out) {
  for (int32_t x = x0; x < x1; ++x, colours += stride)
    *out++ = compositedColour(t, x, y, ColorRGBA{colours[0], colours[1], colours[2], colours[3]}, 1);
}

void transferCompositeRow(const PixelTransfer& t, int32_t y, int32_t x0, int32_t x1, const float* colours,
                          int32_t stride) {
  // Preview and export go through the per-pixel path. Only the host has the typed row paths.
  if (t.target != kTargetHost) {
    for (int32_t x = x0; x < x1; ++x, colours += stride)
      transferComposite(t, x, y, ColorRGBA{colours[0], colours[1], colours[2], colours[3]}, 1);
    return;
  }
  switch (t.bytesPerSample) {
    case 1: compositeHostRow<uint8_t>(t, y, x0, x1, colours, stride); break;
    case 2: compositeHostRow<uint16_t>(t, y, x0, x1, colours, stride); break;
    default: compositeHostRow<float>(t, y, x0, x1, colours, stride); break;
  }
}

// Each of these single-pixel entries rebuilds a whole PixelTransfer from the host record and
// parameters on every call.
void readInputPixel(int32_t x, int32_t y, ColorRGBA* out, int rowFlag, const TileGrid* region) {
  PixelTransfer t;
  loadPixelTransfer(&t, region);
  transferReadInput(t, x, y, rowFlag, out);
}

float readMaskValue(int32_t x, int32_t y, int rowFlag, const TileGrid* region) {
  PixelTransfer t;
  loadPixelTransfer(&t, region);
  return transferReadMask(t, x, y, rowFlag);
}

void readUnfilteredPixel(int32_t x, int32_t y, ColorRGBA* out, int rowFlag, const TileGrid* region) {
  PixelTransfer t;
  loadPixelTransfer(&t, region);
  *out = ColorRGBA{0, 0, 0, 0};
  // The unfiltered colour comes from the export source on an export and from the host input on the
  // host or preview. For any other target it stays transparent black.
  if (t.target == kTargetExport) {
    if (t.exportSource) readExportSourcePixel(t.exportSource, x, y, out);
  } else if (t.target == kTargetHost || t.target == kTargetPreview) {
    transferReadInput(t, x, y, rowFlag, out);
  }
}

void compositeOutputPixel(int32_t x, int32_t y, ColorRGBA c, int rowFlag, const TileGrid* region) {
  PixelTransfer t;
  loadPixelTransfer(&t, region);
  transferComposite(t, x, y, c, rowFlag);
}

void writeOutputPixel(int32_t x, int32_t y, const ColorRGBA& colour, int rowFlag,
                      const TileGrid* region) {
  PixelTransfer t;
  loadPixelTransfer(&t, region);
  transferWrite(t, x, y, colour, rowFlag);
}

void backgroundColorRgba(ColorRGBA* out) {
  // Only the high byte of each 16-bit component is kept: 0xFFFF gives 255/255 = 1.0, and 0x80FF
  // gives 128/255.
  RGBColor c = hostBackgroundColor();
  *out = ColorRGBA{(c.red >> 8) / 255.0f, (c.green >> 8) / 255.0f, (c.blue >> 8) / 255.0f, 1.0f};
}

void foregroundColorRgba(ColorRGBA* out) {
  RGBColor c = hostForegroundColor();
  *out = ColorRGBA{(c.red >> 8) / 255.0f, (c.green >> 8) / 255.0f, (c.blue >> 8) / 255.0f, 1.0f};
}
