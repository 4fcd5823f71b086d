// The host stand-ins and render helpers of the Merrowin unit tests.
#include "merrowin_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/pixelaccess.h"
#include "parameters.h"
#include "noisetables.h"
#include "ripplemap.h"

namespace merrowin_test {

namespace {

// The pattern at unit position (u, v): smooth gradients with a few stripes.
void patternAt(double u, double v, int32_t out[4]) {
  // The pattern is sampled at pixel centres, so u and v lie strictly between 0 and 1. Red and
  // green rise linearly and are truncated: u = 0.5 gives 127. Blue is a sine stripe kept within 0
  // to 255, and alpha is always opaque.
  out[0] = static_cast<int32_t>(255 * u);
  out[1] = static_cast<int32_t>(255 * v);
  out[2] = static_cast<int32_t>(127.5 + 127.5 * std::sin(20.0 * u + 13.0 * v));
  out[3] = 255;
}

}  // namespace

// The whole parameter block is zeroed before the defaults are applied, so any field the defaults
// leave alone reads as zero. Only the Merrowin part is returned, by value, and the block is freed
// on return.
MerrowinParameters defaultMerrowin() {
  std::unique_ptr<PluginParameters> p(new PluginParameters());
  std::memset(p.get(), 0, sizeof *p);
  applyMerrowinDefaults(p.get());
  return p->filterFirst.merrowin;
}

// The wave-noise tables and the noise gradients are both built from the one seed.
std::unique_ptr<WaveNoiseTables> makeTables(int32_t seed) {
  std::unique_ptr<WaveNoiseTables> t(new WaveNoiseTables());
  buildWaveNoiseTables(t.get(), seed);
  buildNoiseGradients(t.get(), seed);
  return t;
}

SourceImage::SourceImage(int32_t width, int32_t height, int32_t format) {
  std::memset(&image, 0, sizeof image);
  initPyramidImage(&image, nullptr);
  createImage(&image, width, height, format, kEdgeClamp);
  // Every level from 0 through topLevel is drawn straight from the pattern at that level's own
  // size, not reduced from level 0.
  for (int32_t level = 0; level <= image.topLevel; ++level) {
    const int32_t w = image.levelWidth[level], h = image.levelHeight[level];
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        int32_t c[4];
        patternAt((x + 0.5) / w, (y + 0.5) / h, c);
        // Each format gets the pattern in its own pixel layout (grey: the red channel).
        switch (format) {
          case kFormatRgbaFloat:
            writePixelRgbaFloat(x, y, &image, level, c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f);
            break;
          // The 16-bit formats scale by 128, so 255 becomes 32640.
          case kFormatRgba16: writePixelRgba16(x, y, &image, level, c[0] * 128, c[1] * 128, c[2] * 128, c[3] * 128); break;
          case kFormatGrey8: writePixelGrey8(x, y, &image, level, c[0]); break;
          case kFormatGrey16: writePixelGrey16(x, y, &image, level, c[0] * 128); break;
          // This branch covers kFormatRgba8 and any format not listed above.
          default: writePixelRgba8(x, y, &image, level, c[0], c[1], c[2], c[3]); break;
        }
      }
  }
}

SourceImage::~SourceImage() { freePyramidImage(&image); }

void makeScene(WaterScene* scene, const MerrowinParameters& m, const WaveNoiseTables& tables,
               const PyramidImage& source, int32_t renderTarget) {
  // The inputs are zeroed, so every field not set here is 0. The image size and the filter size
  // are both the source's size, at zoom 1.
  WaterSceneInputs in;
  std::memset(&in, 0, sizeof in);
  in.params = &m;
  in.tables = &tables;
  in.imageWidth = in.filterWidth = static_cast<float>(source.width);
  in.imageHeight = in.filterHeight = static_cast<float>(source.height);
  in.zoom = 1;
  in.renderTarget = renderTarget;
  in.sourceImage = &source;
  setupWaterScene(scene, in);
}

std::vector<float> renderByTiles(const WaterScene& sceneTemplate, int32_t width, int32_t height,
                                 int32_t tileSize, bool reverse) {
  // Every pixel starts at -1, so one that no piece writes keeps that value.
  std::vector<float> out(static_cast<size_t>(width) * height * 4, -1.0f);
  std::vector<VRect> pieces;
  // Pieces run row by row and are clipped at the edges. With width 300 and size 64 the last column
  // is 256 to 300, 44 pixels wide.
  for (int32_t top = 0; top < height; top += tileSize)
    for (int32_t left = 0; left < width; left += tileSize)
      pieces.push_back(VRect{top, left, std::min(top + tileSize, height), std::min(left + tileSize, width)});
  if (reverse) std::reverse(pieces.begin(), pieces.end());
  // mapWaterTile takes the scene as non-const, so the scene is reset from the template before each
  // piece. State left by one piece then cannot reach the next.
  std::unique_ptr<WaterScene> scene(new WaterScene());
  for (const VRect& piece : pieces) {
    *scene = sceneTemplate;
    // The cell buffer is two cells larger than the piece in each dimension: a 64 x 64 piece gets
    // 66 x 66 cells.
    const int32_t cw = piece.right - piece.left + 2, ch = piece.bottom - piece.top + 2;
    // Cells start as garbage, as a buffer from the host may.
    std::vector<WaterPixel> cells(static_cast<size_t>(cw) * ch);
    std::memset(cells.data(), 0xA5, cells.size() * sizeof(WaterPixel));
    WaterTile tile{piece, cells.data(), cw, ch};
    mapWaterTile(scene.get(), tile);
    for (int32_t y = piece.top; y < piece.bottom; ++y)
      for (int32_t x = piece.left; x < piece.right; ++x) {
        const WaterPixel* cell = waterCellAt(tile, x, y);
        // Each pixel takes four floats in the output, and its cell's result is copied whole.
        std::memcpy(&out[(static_cast<size_t>(y) * width + x) * 4], cell->result, sizeof cell->result);
      }
  }
  return out;
}

}  // namespace merrowin_test
