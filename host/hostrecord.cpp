// Read access to the host's record; the only place that chooses between its
// 16-bit and 32-bit rectangles.
#include "host/hostrecord.h"

// Most functions below dereference gModule.record without a check, so it must point at the current
// call's record before any of them runs; only the result slot is tested for null.
ModuleState gModule;

// With no result slot from the host the value is dropped without effect.
void setResult(int16_t value) {
  if (gModule.result) *gModule.result = value;
}

// Reads 0 when the host gave no result slot, the same as no error having been set.
int16_t currentResult() { return gModule.result ? *gModule.result : 0; }

// A host with no big-document block counts as using 16-bit coordinates; with the block, its flag
// decides.
bool hostUses32BitCoordinates() {
  const BigDocumentStruct* big = gModule.record->bigDocumentData;
  return big && big->PluginUsing32BitCoordinates != 0;
}

namespace {
// Fields keep the order top, left, bottom, right, and each 16-bit value fits a 32-bit one exactly.
VRect widen(const Rect& r) { return VRect{r.top, r.left, r.bottom, r.right}; }
// Only reached when the host is on 16-bit coordinates, where the record's rectangles are 16-bit
// fields.
Rect narrow(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  return Rect{static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(bottom),
              static_cast<int16_t>(right)};
}
}  // namespace

// Unclipped: it can reach past the image, which getFilterRect removes.
VRect hostFilterRect() {
  return hostUses32BitCoordinates() ? gModule.record->bigDocumentData->filterRect32
                                    : widen(gModule.record->filterRect);
}

namespace {

// The part of the host's rectangle inside the image: work images, requests and the preview are
// sized by what can be filtered, never by a rectangle the host stretched past the document. A
// host that states no image size is taken at its rectangle's word.
VRect insideImage(const VRect& rect) {
  // Width and height come from the same field set that hostUses32BitCoordinates chooses for the
  // rectangles.
  const FilterRecord* record = gModule.record;
  const bool big = hostUses32BitCoordinates();
  const int32_t width = big ? record->bigDocumentData->imageSize32.h : record->imageSize.h;
  const int32_t height = big ? record->bigDocumentData->imageSize32.v : record->imageSize.v;
  // Only when both sizes are non-positive is the rectangle kept whole; with one size known, the
  // other edge is clamped to it, so a height of 0 pulls bottom to 0.
  if (width <= 0 && height <= 0) return rect;
  // Example: rect {-5, 10, 300, 900} in an 800×200 image gives {0, 10, 200, 800}. A rectangle
  // lying wholly past the image comes out empty, with bottom at or above top, and is not clamped
  // further.
  VRect inside = rect;
  if (inside.top < 0) inside.top = 0;
  if (inside.left < 0) inside.left = 0;
  if (inside.bottom > height) inside.bottom = height;
  if (inside.right > width) inside.right = width;
  return inside;
}
}  // namespace

VRect getFilterRect() { return insideImage(hostFilterRect()); }
VRect getInRect() {
  return hostUses32BitCoordinates() ? gModule.record->bigDocumentData->inRect32
                                    : widen(gModule.record->inRect);
}
VRect getOutRect() {
  return hostUses32BitCoordinates() ? gModule.record->bigDocumentData->outRect32
                                    : widen(gModule.record->outRect);
}
VRect getMaskRect() {
  return hostUses32BitCoordinates() ? gModule.record->bigDocumentData->maskRect32
                                    : widen(gModule.record->maskRect);
}

// Taken from the clipped rectangle: a host rectangle with top -5 gives an origin top of 0.
VPoint filterOrigin() {
  const VRect filter = getFilterRect();
  return VPoint{filter.top, filter.left};
}

// Writes only the field set the host is reading, 32-bit or 16-bit, and leaves the other as it was.
// This matches getInRect, which reads from the same choice.
void setInRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  if (hostUses32BitCoordinates())
    gModule.record->bigDocumentData->inRect32 = VRect{top, left, bottom, right};
  else
    gModule.record->inRect = narrow(top, left, bottom, right);
}
void setOutRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  if (hostUses32BitCoordinates())
    gModule.record->bigDocumentData->outRect32 = VRect{top, left, bottom, right};
  else
    gModule.record->outRect = narrow(top, left, bottom, right);
}
void setMaskRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  if (hostUses32BitCoordinates())
    gModule.record->bigDocumentData->maskRect32 = VRect{top, left, bottom, right};
  else
    gModule.record->maskRect = narrow(top, left, bottom, right);
}

// Both tests are the same read of advanceState; a null procedure means no request can be made of
// the host.
bool hostHasAdvanceState() { return gModule.record->advanceState != nullptr; }
bool hostHasAdvanceStateForThumbnail() { return gModule.record->advanceState != nullptr; }
RGBColor hostBackgroundColor() { return gModule.record->background; }
RGBColor hostForegroundColor() { return gModule.record->foreground; }
BufferProcs* hostBufferProcs() { return gModule.record->bufferProcs; }
ColorServicesProc hostColorServices() { return gModule.record->colorServices; }
PIDescriptorParameters* hostDescriptorParameters() { return gModule.record->descriptorParameters; }
DisplayPixelsProc hostDisplayPixels() { return gModule.record->displayPixels; }
int16_t hostFilterCase() { return gModule.record->filterCase; }
HandleProcs* hostHandleProcs() { return gModule.record->handleProcs; }
uint8_t hostHaveMask() { return gModule.record->haveMask; }
uint32_t hostSignature() { return gModule.record->hostSig; }
int16_t hostImageMode() { return gModule.record->imageMode; }
void* hostInData() { return gModule.record->inData; }
int16_t hostInLoPlane() { return gModule.record->inLoPlane; }
int16_t hostInHiPlane() { return gModule.record->inHiPlane; }
int16_t hostInLayerPlanes() { return gModule.record->inLayerPlanes; }
int32_t hostInRowBytes() { return gModule.record->inRowBytes; }
void* hostMaskData() { return gModule.record->maskData; }
int32_t hostMaskRowBytes() { return gModule.record->maskRowBytes; }
void* hostOutData() { return gModule.record->outData; }
int16_t hostOutLoPlane() { return gModule.record->outLoPlane; }
int16_t hostOutHiPlane() { return gModule.record->outHiPlane; }
int32_t hostOutRowBytes() { return gModule.record->outRowBytes; }
int16_t hostPlanes() { return gModule.record->planes; }
PlatformData* hostPlatformData() { return gModule.record->platformData; }
// Null when the host passed no descriptor parameters, so callers need not test both levels.
ReadDescriptorProcs* hostReadDescriptorProcs() {
  PIDescriptorParameters* p = gModule.record->descriptorParameters;
  return p ? p->readDescriptorProcs : nullptr;
}
WriteDescriptorProcs* hostWriteDescriptorProcs() {
  PIDescriptorParameters* p = gModule.record->descriptorParameters;
  return p ? p->writeDescriptorProcs : nullptr;
}
uint8_t hostSamplingSupport() { return gModule.record->samplingSupport; }
int32_t hostCanUseIccProfiles() { return gModule.record->canUseICCProfiles; }
Handle hostIccProfileData() { return gModule.record->iCCprofileData; }
int32_t hostIccProfileSize() { return gModule.record->iCCprofileSize; }

// The mode must agree with the stated depth. RGB48 at depth 16 gives 2, RGB48 stated at depth 8
// gives 0, and grey at any depth from 0 to 8 gives 1.
int32_t hostSampleBytes() {
  const int16_t mode = gModule.record->imageMode;
  const int32_t depth = gModule.record->depth;
  if ((mode == plugInModeGrayScale || mode == plugInModeRGBColor) && depth >= 0 && depth <= 8) return 1;
  if ((mode == plugInModeGray16 || mode == plugInModeRGB48) && depth == 16) return 2;
  if ((mode == plugInModeGray32 || mode == plugInModeRGB96) && depth == 32) return 4;
  return 0;
}

bool hostDocumentSupported() {
  const FilterRecord* record = gModule.record;
  // Any mode and depth pair that hostSampleBytes rejects, or a record with no planes, fails here
  // first.
  if (hostSampleBytes() == 0 || record->planes < 1) return false;
  // The transparency plane is read inside each delivered pixel.
  return !hasEditableTransparency() || (record->inLayerPlanes >= 0 && record->inLayerPlanes < record->planes);
}

bool isFloatRenderTarget() {
  // gModule.parameters is dereferenced unchecked; only data may be null, which makes an export
  // target false.
  int32_t target = gModule.parameters->renderTarget;
  if (target == kTargetHost) return hostSampleBytes() == 4;
  if (target == kTargetExport) {
    const WorkRecord* work = gModule.data ? gModule.data->workRecord : nullptr;
    return work && (work->exportImage.format == 5 || work->exportImage.format == 9);
  }
  // Any target other than host or export counts as not float.
  return false;
}

// Each listed mode maps to another mode; for example 12 gives 9 and 16 gives 3. Any unlisted mode,
// such as 1, comes back unchanged.
int16_t baseImageMode(int16_t mode) {
  switch (mode) {
    case 10: case 17: return 1;
    case 11: case 16: return 3;
    case 12: return 9;
    case 13: return 4;
    case 14: return 7;
    case 15: return 8;
    default: return mode;
  }
}
