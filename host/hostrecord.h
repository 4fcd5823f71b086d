// Module state of the current host call and read access to the host's record.
#pragma once
#include <cstdint>

#include "host/blocks.h"
#include "host/pluginabi.h"

// Written only on the host's thread, by PluginMain and the selector handlers.
struct ModuleState {
  FilterRecord* record;
  intptr_t* dataSlot;
  int16_t* result;
  SPBasicSuite* basicSuite;
  PluginParameters* parameters;
  PluginData* data;
};
extern ModuleState gModule;

// The result the host will see for this call.
void setResult(int16_t value);
int16_t currentResult();

// Rectangles: the 32-bit big-document fields when the host uses them, else the 16-bit ones.
bool hostUses32BitCoordinates();
// The filter rectangle as the host sent it; getFilterRect is its part inside the image, which
// everything else works on.
VRect hostFilterRect();
VRect getFilterRect();
VRect getInRect();
VRect getOutRect();
VRect getMaskRect();
// Where the filter rectangle's pixels lie in the host's coordinates: the top-left of
// getFilterRect. Every request, the preview's source and the document's load are placed from it;
// floatCoord is not read, since some hosts leave it at 0 under a selection's box.
VPoint filterOrigin();
void setInRect(int32_t top, int32_t left, int32_t bottom, int32_t right);
void setOutRect(int32_t top, int32_t left, int32_t bottom, int32_t right);
void setMaskRect(int32_t top, int32_t left, int32_t bottom, int32_t right);

bool hostHasAdvanceState();
bool hostHasAdvanceStateForThumbnail();
RGBColor hostBackgroundColor();
RGBColor hostForegroundColor();
BufferProcs* hostBufferProcs();
ColorServicesProc hostColorServices();
PIDescriptorParameters* hostDescriptorParameters();
DisplayPixelsProc hostDisplayPixels();
int16_t hostFilterCase();
HandleProcs* hostHandleProcs();
uint8_t hostHaveMask();
uint32_t hostSignature();
int16_t hostImageMode();
void* hostInData();
int16_t hostInLoPlane();
int16_t hostInHiPlane();
int16_t hostInLayerPlanes();
int32_t hostInRowBytes();
void* hostMaskData();
int32_t hostMaskRowBytes();
void* hostOutData();
int16_t hostOutLoPlane();
int16_t hostOutHiPlane();
int32_t hostOutRowBytes();
int16_t hostPlanes();
PlatformData* hostPlatformData();
ReadDescriptorProcs* hostReadDescriptorProcs();
WriteDescriptorProcs* hostWriteDescriptorProcs();
uint8_t hostSamplingSupport();
int32_t hostCanUseIccProfiles();
Handle hostIccProfileData();
int32_t hostIccProfileSize();

// Per-pixel tests: plain reads of the current record.
inline bool hasEditableTransparency() {
  int16_t c = gModule.record->filterCase;
  return c == 4 || c == 5;
}
inline bool isHostImage8Bit() {
  int16_t m = gModule.record->imageMode;
  return (m == 1 || m == 3) && gModule.record->depth < 9;
}
inline bool isHostImage16Bit() {
  int16_t m = gModule.record->imageMode;
  return (m == 10 || m == 11) && gModule.record->depth == 16;
}
inline bool isHostImage32Bit() {
  int16_t m = gModule.record->imageMode;
  return m == 16 || m == 17 || gModule.record->depth == 32;
}
inline bool isGreyDocument() { return gModule.record->planes < 3; }
bool isFloatRenderTarget();

// Bytes per host sample, decided once from the depth the record states: 1 for grey and RGB at
// 8 bits, 2 for grey and RGB 16-bit, 4 for grey and RGB 32-bit; 0 for a document whose mode is
// not the one its depth implies, which the module neither reads nor writes.
int32_t hostSampleBytes();
// The document's mode, depth and planes are ones the module reads and writes safely.
bool hostDocumentSupported();

int16_t baseImageMode(int16_t mode);
