// Render passes: the pass driver, host pixel requests and the per-pixel
// transfer between the host's buffers and the framework's float colours.
#pragma once
#include <cstdint>

#include "host/blocks.h"
#include "host/scheduler.h"
#include "imaging/color.h"

struct RenderState {
  VRect inRect, outRect, maskRect;
  int32_t zoom;
  int32_t viewportTop;
  int32_t stateWord;
  int32_t scrollX, scrollY;
  int32_t renderTarget;
};

void runRenderPass(int32_t target);
void renderToHost();
void renderToPreview();
void executeRenderPass(const VRect& savedViewport, const RenderState& savedState,
                       PluginParameters* savedSnapshot);
void saveRenderState(RenderState* state, PluginData* data);
void restoreRenderState(const RenderState& state, PluginData* data);
void saveParameterSnapshot(PluginParameters* snapshot, PluginData* data);
void restoreParameterSnapshot(PluginParameters* snapshot, PluginData* data);

void prepareFullSizeRender(PluginData* data);
void requestViewport(PluginData* data, int32_t zoom);
void storeRowSpans(PluginData* data, int32_t topRow);
void ensureEngineImages(PluginData* data);
void requestHostRect(const VRect& rect);
void requestAllPlanes(PluginData* data, int32_t rate, int16_t fill);
void setOutRectToCorner();
void setMaskRectToCorner();
int16_t callAdvanceState();
bool testAbort();
void reportProgress(int32_t done, int32_t total);

void setPassCount(int32_t n);
void setCurrentPass(int32_t n);
void resetCurrentPass();
int32_t getPassCount();
int32_t getCurrentPass();

// Pixel functions; x and y are relative to the viewport, the region is the
// piece that the host's delivered buffers cover.
void readInputPixel(int32_t x, int32_t y, ColorRGBA* out, int rowFlag, const TileGrid* region);
float readMaskValue(int32_t x, int32_t y, int rowFlag, const TileGrid* region);
void readUnfilteredPixel(int32_t x, int32_t y, ColorRGBA* out, int rowFlag, const TileGrid* region);
void compositeOutputPixel(int32_t x, int32_t y, ColorRGBA c, int rowFlag, const TileGrid* region);
void writeOutputPixel(int32_t x, int32_t y, const ColorRGBA& colour, int rowFlag,
                      const TileGrid* region);
void spreadChannelOverflow(ColorRGBA* colour);
void backgroundColorRgba(ColorRGBA* out);
void foregroundColorRgba(ColorRGBA* out);

// Everything the pixel functions read from the host record and the blocks,
// taken once per piece so the per-pixel work is plain arithmetic.
struct PixelTransfer {
  int32_t target;
  bool float32;           // host samples are floats
  int32_t bytesPerSample; // 1, 2 or 4
  float divisor;          // 255, 32768 or 1
  float scale;            // the same, for writing
  bool grey;
  bool editableTransparency;
  int32_t alphaPlane;
  int32_t inStride;       // samples per pixel in the input buffer
  const uint8_t* inData;
  int32_t inRowBytes;
  // The input rows (row functions only) are the document load's packed pixels of the same
  // samples: four to a pixel, red, green, blue and alpha (opaque without transparency); 8-bit
  // ones in a word with red in its high byte.
  bool packedInput;
  uint8_t* outData;
  int32_t outRowBytes;
  int32_t outPlanes;
  int32_t outWidth, outHeight;
  const uint8_t* maskData;
  int32_t maskRowBytes;
  bool floatTarget;
  int32_t glueMode;
  VRect piece;
  uint8_t* preview;
  int32_t previewWidth, previewHeight, previewPlaneSize, previewPlanes;
  PyramidImage* exportImage;
  PyramidImage* exportSource;
  // Target 2: the selection at the export's size, in place of the host's mask (null: none).
  const PyramidImage* exportSelection;
};

void loadPixelTransfer(PixelTransfer* t, const TileGrid* region);
void transferReadInput(const PixelTransfer& t, int32_t x, int32_t y, int rowFlag, ColorRGBA* out);
float transferReadMask(const PixelTransfer& t, int32_t x, int32_t y, int rowFlag);
void transferComposite(const PixelTransfer& t, int32_t x, int32_t y, ColorRGBA c, int rowFlag);
void transferWrite(const PixelTransfer& t, int32_t x, int32_t y, const ColorRGBA& colour, int rowFlag);
// Whole rows of a piece (x0..x1 inside it); cells and colours advance by stride floats. Reading
// input stores a cell's first four words; with clearFurther its words after them are set to 0.
void transferReadInputRow(const PixelTransfer& t, int32_t y, int32_t x0, int32_t x1, float* cells,
                          int32_t stride, bool clearFurther = false);
// Target 2: the unfiltered colours of a row of the piece (x0..x1), read from the export source's
// level 0 into cells as the host transfer gives the same samples (an export at the document's
// size thus gets the host's input, one at another size the document at that size).
void readExportSourceRow(const PyramidImage* source, int32_t y, int32_t x0, int32_t x1, float* cells,
                         int32_t stride);
void transferCompositeRow(const PixelTransfer& t, int32_t y, int32_t x0, int32_t x1, const float* colours,
                          int32_t stride);
// The colours compositing would write for a row of the piece, kept in `out` instead.
void transferCompositeColours(const PixelTransfer& t, int32_t y, int32_t x0, int32_t x1, const float* colours,
                              int32_t stride, ColorRGBA* out);
// Target 1 into rows of the caller's: the bytes transferWrite would store at the preview, one
// row per plane (one plane for grey previews) starting at column x0.
void transferCompositePreviewRow(const PixelTransfer& t, int32_t y, int32_t x0, int32_t x1, const float* colours,
                                 int32_t stride, uint8_t* const planes[3]);
