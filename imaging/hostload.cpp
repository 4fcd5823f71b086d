// Loading the host document into the source image, tile by tile.
#include "imaging/hostload.h"

#include <cstring>
#include <type_traits>

#include "host/floatsamples.h"
#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/renderseams.h"
#include "host/session.h"
#include "imaging/pixelaccess.h"
#include "imaging/reduction.h"

int32_t hostPixelFormat() {
  switch (hostSampleBytes()) {
    case 4: return kFormatRgbaFloat;
    case 2: return kFormatRgba16;
    default: return kFormatRgba8;
  }
}

namespace {

template <typename Sample>
void packRows(const FilterRecord* record, const ImageTile& tile, int32_t columns, int32_t rows,
              Sample opaque) {
  const int32_t stride = record->inHiPlane - record->inLoPlane + 1;
  const bool grey = record->planes < 3;
  const bool alpha = hasEditableTransparency();
  const int32_t alphaIndex = record->inLayerPlanes;
  const uint8_t* in = static_cast<const uint8_t*>(record->inData);
  Sample* out = static_cast<Sample*>(tile.data);
  // Host rows need not be aligned to the sample size: samples are copied out.
  auto sample = [](const uint8_t* p, int32_t index) {
    Sample v;
    std::memcpy(&v, p + static_cast<size_t>(index) * sizeof(Sample), sizeof v);
    return v;
  };
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = in + static_cast<size_t>(y) * record->inRowBytes;
    Sample* d = out + static_cast<size_t>(y) * kImageTileSize * 4;
    for (int32_t x = 0; x < columns; ++x, s += stride * sizeof(Sample), d += 4) {
      const Sample first = sample(s, 0);
      d[0] = first;
      d[1] = grey ? first : sample(s, 1);
      d[2] = grey ? first : sample(s, 2);
      d[3] = alpha ? sample(s, alphaIndex) : opaque;
      if constexpr (std::is_same_v<Sample, float>) {
        for (int c = 0; c < 3; ++c) d[c] = usableColourSample(d[c]);
        d[3] = usableAlphaSample(d[3]);
      }
    }
  }
}

}  // namespace

void packPlaneRowsRgba(PyramidImage* image, int32_t tileIndex) {
  const FilterRecord* record = gModule.record;
  if (!hasImageTiles(image) || !record || !record->inData) return;
  if (tileIndex < 0 || tileIndex >= image->numTiles) return;
  // The image's samples must have the host's size, the one the pixel transfer uses too.
  if (!hostDocumentSupported() || image->format != hostPixelFormat()) return;
  const ImageTile& tile = image->tiles[tileIndex];
  // Only what the host delivered and what the tile holds: never read past either.
  const VRect in = getInRect();
  int32_t columns = in.right - in.left;
  int32_t rows = in.bottom - in.top;
  const int32_t levelColumns = image->levelWidth[0] - tile.x;
  if (columns > levelColumns) columns = levelColumns;
  if (columns > kImageTileSize) columns = kImageTileSize;
  if (rows > tile.rows) rows = tile.rows;
  if (columns <= 0 || rows <= 0) return;
  if (image->format == kFormatRgbaFloat) {
    packRows<float>(record, tile, columns, rows, 1.0f);
  } else if (image->format == kFormatRgba16) {
    packRows<uint16_t>(record, tile, columns, rows, 32768);
  } else {
    // The packed word keeps red in its high byte whatever the platform's byte order.
    const int32_t stride = record->inHiPlane - record->inLoPlane + 1;
    const bool grey = record->planes < 3;
    const bool alpha = hasEditableTransparency();
    const int32_t alphaIndex = record->inLayerPlanes;
    const uint8_t* base = static_cast<const uint8_t*>(record->inData);
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t* s = base + static_cast<size_t>(y) * record->inRowBytes;
      uint32_t* d = static_cast<uint32_t*>(tile.data) + static_cast<size_t>(y) * kImageTileSize;
      for (int32_t x = 0; x < columns; ++x, s += stride) {
        d[x] = packRgba8(s[0], grey ? s[0] : s[1], grey ? s[0] : s[2], alpha ? s[alphaIndex] : 255);
      }
    }
  }
}

void loadHostImageTiles(PyramidImage* image) {
  if (!image) return;
  PluginData* data = gModule.data;
  PluginParameters* parameters = gModule.parameters;
  RenderState state;
  saveRenderState(&state, data);
  parameters->scrollX = 0;
  parameters->scrollY = 0;
  setRenderArea(data, getFilterRect(), 1);
  bool failed = false;
  if (hasImageTiles(image)) {
    for (int32_t i = image->firstTile[0]; i <= image->lastTile[0]; ++i) {
      const ImageTile& tile = image->tiles[i];
      // The tile's columns inside the image only; the right-most tile is 512 wide in memory.
      int32_t right = tile.x + kImageTileSize;
      if (right > image->levelWidth[0]) right = image->levelWidth[0];
      requestHostRect(VRect{tile.y, tile.x, tile.y + tile.rows, right});
      setOutRectToCorner();
      setMaskRectToCorner();
      if (callAdvanceState() != 0) {
        failed = true;
        break;
      }
      packPlaneRowsRgba(image, i);
    }
  }
  // A refused request leaves level 0 partly loaded: nothing of it is to be reduced or reused.
  image->pyramidState = failed ? kPyramidCreated : kPyramidLevel0Filled;
  restoreRenderState(state, data);
  restorePreviewZoom(data, parameters->zoom);
}

void loadSourceImage(PluginData* data) {
  PyramidImage* image = &data->engineImages[0];
  loadHostImageTiles(image);
  if (kSourceFloatReduction) image->floatReduction = 1;
  if (image->pyramidState == kPyramidLevel0Filled) rebuildPyramid(image);
  // A load or rebuild cut off by a refused request or a cancel is done again by the next pass.
  gModule.parameters->engineImagesLoaded = image->pyramidState == kPyramidRebuilt ? 1 : 0;
  restorePreviewZoom(data, gModule.parameters->zoom);
}

PyramidImage* currentSourceImage() {
  PluginData* data = gModule.data;
  if (gModule.parameters->renderTarget == kTargetExport && data->workRecord) {
    WorkRecord* work = data->workRecord;
    return work->exportSource ? work->exportSource : &work->exportImage;
  }
  return &data->engineImages[0];
}
