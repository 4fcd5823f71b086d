// Host rows of a piece staged for the worker that renders it.
#include "host/piecestage.h"

#include <cstdlib>
#include <cstring>

#include "host/hostrecord.h"
#include "host/session.h"

namespace {

// Copies `rows` rows of `bytes` each from rows `fromStride` apart into packed rows.
void copyRows(uint8_t* to, const uint8_t* from, int32_t fromStride, int32_t bytes, int32_t rows) {
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(to + static_cast<size_t>(y) * bytes, from + static_cast<intptr_t>(y) * fromStride,
                static_cast<size_t>(bytes));
}

size_t alignedSize(size_t n) { return (n + 63) & ~static_cast<size_t>(63); }

// Whether compositing stores every sample of each output pixel it writes: the colour planes
// (or the one grey plane) and, with editable transparency, alpha right after them.
bool compositeCoversPixels(const PixelTransfer& t) {
  const int32_t colourPlanes = t.outPlanes >= 3 ? 3 : 1;
  if (!t.editableTransparency) return t.outPlanes == colourPlanes;
  return t.outPlanes == colourPlanes + 1 && t.alphaPlane == colourPlanes;
}

}  // namespace

bool stagePieceRows(PieceStage* stage, const TileGrid& grid) {
  stage->staged = stage->composited = false;
  PixelTransfer t;
  loadPixelTransfer(&t, &grid);
  if (t.target != kTargetHost) return false;
  const int32_t width = grid.piece.right - grid.piece.left;
  const int32_t height = grid.piece.bottom - grid.piece.top;
  if (width <= 0 || height <= 0) return false;
  // What the host delivered covers the piece; the output rows go only as far as its outRect.
  const int32_t inBytes = t.inStride * t.bytesPerSample * width;
  const int32_t maskBytes = width;
  const int32_t outWidth = t.outWidth < width ? t.outWidth : width;
  const int32_t outRows = t.outHeight < height ? t.outHeight : height;
  const int32_t outBytes = t.outData && outWidth > 0 && outRows > 0 ? t.outPlanes * t.bytesPerSample * width : 0;
  const size_t inSize = t.inData ? alignedSize(static_cast<size_t>(inBytes) * height) : 0;
  const size_t maskSize = t.maskData ? alignedSize(static_cast<size_t>(maskBytes) * height) : 0;
  const size_t outSize = outBytes ? alignedSize(static_cast<size_t>(outBytes) * height) : 0;
  const size_t need = inSize + maskSize + outSize;
  if (need > stage->capacity) {
    uint8_t* grown = static_cast<uint8_t*>(std::malloc(need));
    if (!grown) return false;
    std::free(stage->block);
    stage->block = grown;
    stage->capacity = need;
  }
  uint8_t* at = stage->block;
  if (t.inData) {
    copyRows(at, t.inData, t.inRowBytes, inBytes, height);
    t.inData = at;
    t.inRowBytes = inBytes;
    at += inSize;
  }
  if (t.maskData) {
    copyRows(at, t.maskData, t.maskRowBytes, maskBytes, height);
    t.maskData = at;
    t.maskRowBytes = maskBytes;
    at += maskSize;
  }
  // The output rows start as the host delivered them: the planes and pixels that compositing
  // leaves alone go back unchanged. When it overwrites every sample, nothing need be copied.
  if (outBytes) {
    const int32_t copied = t.outPlanes * t.bytesPerSample * outWidth;
    if (!compositeCoversPixels(t)) copyRows(at, t.outData, t.outRowBytes, copied, outRows);
    t.outData = at;
    t.outRowBytes = outBytes;
    stage->outCopyBytes = copied;
    stage->outCopyRows = outRows;
  } else {
    t.outData = nullptr;
    stage->outCopyBytes = stage->outCopyRows = 0;
  }
  stage->transfer = t;
  stage->staged = true;
  return true;
}

void convertStagedInput(const PieceStage& stage, const TileGrid& grid, const JobTileBuffer* buffer) {
  if (!stage.staged || !buffer || !buffer->cells) return;
  const VRect& p = grid.piece;
  for (int32_t y = p.top; y < p.bottom; ++y)
    transferReadInputRow(stage.transfer, y, p.left, p.right, renderCellAt(p.left, y, buffer), kCellWords);
}

void compositeStagedResult(PieceStage* stage, const TileGrid& grid, const JobTileBuffer* buffer,
                           int32_t offset) {
  if (!stage->staged || !buffer || !buffer->cells) return;
  const VRect& p = grid.piece;
  for (int32_t y = p.top; y < p.bottom; ++y)
    transferCompositeRow(stage->transfer, y, p.left, p.right, renderCellAt(p.left, y, buffer) + offset,
                         kCellWords);
  stage->composited = true;
}

void copyStagedOutput(const PieceStage& stage) {
  const FilterRecord* record = gModule.record;
  if (!stage.composited || !stage.transfer.outData || !record || !record->outData) return;
  // Only as much as the host delivered this time and the stage holds.
  const VRect out = getOutRect();
  int32_t rows = out.bottom - out.top;
  if (rows > stage.outCopyRows) rows = stage.outCopyRows;
  int32_t bytes = stage.outCopyBytes;
  const int32_t hostBytes = (out.right - out.left) * stage.transfer.outPlanes * stage.transfer.bytesPerSample;
  if (bytes > hostBytes) bytes = hostBytes;
  if (rows <= 0 || bytes <= 0) return;
  uint8_t* to = static_cast<uint8_t*>(record->outData);
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(to + static_cast<intptr_t>(y) * record->outRowBytes,
                stage.transfer.outData + static_cast<intptr_t>(y) * stage.transfer.outRowBytes,
                static_cast<size_t>(bytes));
}

void freePieceStage(PieceStage* stage) {
  std::free(stage->block);
  stage->block = nullptr;
  stage->capacity = 0;
  stage->staged = stage->composited = false;
}
