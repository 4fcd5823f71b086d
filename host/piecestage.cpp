// Host rows of a piece staged for the worker that renders it, and its composited result.
#include "host/piecestage.h"

#include <cstdlib>
#include <cstring>

#include "host/hostrecord.h"
#include "host/hosttiles.h"
#include "host/session.h"

namespace {

// Copies `rows` rows of `bytes` each from rows `fromStride` apart into packed rows.
void copyRows(uint8_t* to, const uint8_t* from, int32_t fromStride, int32_t bytes, int32_t rows) {
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(to + static_cast<size_t>(y) * bytes, from + static_cast<intptr_t>(y) * fromStride,
                static_cast<size_t>(bytes));
}

constexpr int32_t kRowsAhead = 4;

void prefetchBytes(const uint8_t* at, size_t bytes) {
  for (size_t i = 0; i < bytes; i += 64) __builtin_prefetch(at + i);
}

void prefetchBytesForWriting(uint8_t* at, size_t bytes) {
  for (size_t i = 0; i < bytes; i += 64) __builtin_prefetch(at + i, 1);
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

bool growPieceStage(PieceStage* stage, size_t need) {
  if (need <= stage->capacity) return true;
  uint8_t* grown = static_cast<uint8_t*>(std::malloc(need));
  if (!grown) return false;
  std::free(stage->block);
  stage->block = grown;
  stage->capacity = need;
  return true;
}

bool stagePieceRows(PieceStage* stage, const TileGrid& grid) {
  stage->staged = stage->composited = false;
  PixelTransfer t;
  loadPixelTransfer(&t, &grid);
  const int32_t width = grid.piece.right - grid.piece.left;
  const int32_t height = grid.piece.bottom - grid.piece.top;
  if (width <= 0 || height <= 0) return false;
  // Pieces of the export image are staged apart (stageExportPiece).
  int32_t previewPlanes = 0;
  if (t.target == kTargetPreview) {
    if (!t.preview || t.previewWidth <= 0 || t.previewHeight <= 0) return false;
    previewPlanes = t.previewPlanes >= 3 ? 3 : 1;
  } else if (t.target != kTargetHost) {
    return false;
  }
  // What the host delivered covers the piece; the output rows go only as far as its outRect.
  const int32_t inBytes = t.inStride * t.bytesPerSample * width;
  const int32_t maskBytes = width;
  const int32_t outWidth = t.outWidth < width ? t.outWidth : width;
  const int32_t outRows = t.outHeight < height ? t.outHeight : height;
  const bool hostOut = t.target == kTargetHost && t.outData && outWidth > 0 && outRows > 0;
  const int32_t outBytes = hostOut ? t.outPlanes * t.bytesPerSample * width : 0;
  // The input the document load packed already is read there: only the host's other rows are
  // copied.
  int32_t loadedRowBytes = 0;
  const uint8_t* loaded = t.target == kTargetHost && t.inData ? loadedPieceRows(grid.piece, &loadedRowBytes) : nullptr;
  const size_t inSize = t.inData && !loaded ? alignedSize(static_cast<size_t>(inBytes) * height) : 0;
  const size_t maskSize = t.maskData ? alignedSize(static_cast<size_t>(maskBytes) * height) : 0;
  const size_t outSize = outBytes ? alignedSize(static_cast<size_t>(outBytes) * height) : 0;
  const size_t previewSize = alignedSize(static_cast<size_t>(previewPlanes) * width * height);
  const size_t need = inSize + maskSize + outSize + previewSize;
  if (!growPieceStage(stage, need)) return false;
  uint8_t* at = stage->block;
  if (loaded) {
    t.inData = loaded;
    t.inRowBytes = loadedRowBytes;
    t.packedInput = true;
  } else if (t.inData) {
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
    at += outSize;
  } else {
    t.outData = nullptr;
    stage->outCopyBytes = stage->outCopyRows = 0;
  }
  stage->previewRows = previewPlanes ? at : nullptr;
  stage->previewPlanes = previewPlanes;
  stage->transfer = t;
  stage->staged = true;
  return true;
}

bool stageExportPiece(PieceStage* stage, const TileGrid& grid) {
  stage->exportColours = nullptr;
  const int32_t width = grid.piece.right - grid.piece.left;
  const int32_t height = grid.piece.bottom - grid.piece.top;
  if (width <= 0 || height <= 0) return false;
  PixelTransfer t;
  loadPixelTransfer(&t, &grid);
  if (t.target != kTargetExport || !t.exportImage || !t.exportSource || t.exportSource == t.exportImage)
    return false;
  if (!growPieceStage(stage, static_cast<size_t>(width) * height * sizeof(ColorRGBA))) return false;
  // The worker reads the export source alone; the host's buffers are not its to touch.
  t.inData = nullptr;
  t.outData = nullptr;
  stage->transfer = t;
  stage->exportColours = reinterpret_cast<ColorRGBA*>(stage->block);
  return true;
}

void convertStagedInput(const PieceStage& stage, const TileGrid& grid, const JobTileBuffer* buffer) {
  if (!stage.staged || !buffer || !buffer->cells) return;
  const VRect& p = grid.piece;
  for (int32_t y = p.top; y < p.bottom; ++y)
    transferReadInputRow(stage.transfer, y, p.left, p.right, renderCellAt(p.left, y, buffer), kCellWords, true);
}

void compositeStagedResult(PieceStage* stage, const TileGrid& grid, const JobTileBuffer* buffer,
                           int32_t offset) {
  if (!(stage->staged || stage->exportColours) || !buffer || !buffer->cells) return;
  const VRect& p = grid.piece;
  const int32_t width = p.right - p.left, height = p.bottom - p.top;
  if (stage->exportColours) {
    for (int32_t y = p.top; y < p.bottom; ++y)
      transferCompositeColours(stage->transfer, y, p.left, p.right, renderCellAt(p.left, y, buffer) + offset,
                               kCellWords, stage->exportColours + static_cast<size_t>(y - p.top) * width);
    stage->composited = true;
    return;
  }
  for (int32_t y = p.top; y < p.bottom; ++y) {
    const float* colours = renderCellAt(p.left, y, buffer) + offset;
    if (stage->previewRows) {
      uint8_t* planes[3] = {nullptr, nullptr, nullptr};
      for (int32_t i = 0; i < stage->previewPlanes; ++i)
        planes[i] = stage->previewRows + (static_cast<size_t>(i) * height + (y - p.top)) * width;
      transferCompositePreviewRow(stage->transfer, y, p.left, p.right, colours, kCellWords, planes);
    } else {
      transferCompositeRow(stage->transfer, y, p.left, p.right, colours, kCellWords);
    }
  }
  stage->composited = true;
}

namespace {

// The piece's preview bytes into the preview buffer: whole rows where the piece lies inside it,
// otherwise pixel by pixel onto the clamped positions, as a pixel's write there would.
void copyStagedPreview(const PieceStage& stage) {
  const PixelTransfer& t = stage.transfer;
  const VRect& p = t.piece;
  const int32_t width = p.right - p.left, height = p.bottom - p.top;
  const bool inside = p.left >= 0 && p.top >= 0 && p.right <= t.previewWidth && p.bottom <= t.previewHeight;
  for (int32_t plane = 0; plane < stage.previewPlanes; ++plane) {
    uint8_t* to = t.preview + static_cast<intptr_t>(plane) * t.previewPlaneSize;
    const uint8_t* from = stage.previewRows + static_cast<size_t>(plane) * height * width;
    for (int32_t y = p.top; y < p.bottom; ++y, from += width) {
      if (inside) {
        std::memcpy(to + static_cast<intptr_t>(y) * t.previewWidth + p.left, from, static_cast<size_t>(width));
        continue;
      }
      const int32_t py = y < 0 ? 0 : (y >= t.previewHeight ? t.previewHeight - 1 : y);
      for (int32_t x = p.left; x < p.right; ++x) {
        const int32_t px = x < 0 ? 0 : (x >= t.previewWidth ? t.previewWidth - 1 : x);
        to[static_cast<intptr_t>(py) * t.previewWidth + px] = from[x - p.left];
      }
    }
  }
}

}  // namespace

void copyStagedOutput(const PieceStage& stage) {
  if (!stage.composited) return;
  if (stage.exportColours) {
    const VRect& p = stage.transfer.piece;
    const ColorRGBA* colour = stage.exportColours;
    for (int32_t y = p.top; y < p.bottom; ++y)
      for (int32_t x = p.left; x < p.right; ++x) transferWrite(stage.transfer, x, y, *colour++, 1);
    return;
  }
  if (stage.previewRows) {
    copyStagedPreview(stage);
    return;
  }
  const FilterRecord* record = gModule.record;
  if (!stage.transfer.outData || !record || !record->outData) return;
  // Only as much as the host delivered this time and the stage holds.
  const VRect out = getOutRect();
  int32_t rows = out.bottom - out.top;
  if (rows > stage.outCopyRows) rows = stage.outCopyRows;
  int32_t bytes = stage.outCopyBytes;
  const int32_t hostBytes = (out.right - out.left) * stage.transfer.outPlanes * stage.transfer.bytesPerSample;
  if (bytes > hostBytes) bytes = hostBytes;
  if (rows <= 0 || bytes <= 0) return;
  uint8_t* to = static_cast<uint8_t*>(record->outData);
  const uint8_t* from = stage.transfer.outData;
  const intptr_t fromStride = stage.transfer.outRowBytes;
  const intptr_t toStride = record->outRowBytes;
  for (int32_t y = 0; y < rows; ++y) {
    // The rows come from the cache of the worker that composited them, and the host's rows are
    // often memory nobody has touched for a while: both are asked for a few rows ahead, so
    // their lines travel while earlier rows are copied.
    if (y + kRowsAhead < rows) {
      prefetchBytes(from + (y + kRowsAhead) * fromStride, static_cast<size_t>(bytes));
      prefetchBytesForWriting(to + (y + kRowsAhead) * toStride, static_cast<size_t>(bytes));
    }
    std::memcpy(to + static_cast<intptr_t>(y) * toStride, from + y * fromStride, static_cast<size_t>(bytes));
  }
}

void freePieceStage(PieceStage* stage) {
  std::free(stage->block);
  stage->block = nullptr;
  stage->capacity = 0;
  stage->previewRows = nullptr;
  stage->exportColours = nullptr;
  stage->staged = stage->composited = false;
}
