// The guided grey conversion.
#include "guidedgrey.h"

#include "imaging/pixelaccess.h"
#include "imaging/reduction.h"

namespace {

constexpr float kColorUnit = 1.5259022e-5f;  // 1 / 65535

// Runs f(x, y, runLength) over level 0 in pieces that stay inside one tile.
template <typename F>
void forEachTileRun(const PyramidImage* image, F f) {
  const int32_t w = image->levelWidth[0], h = image->levelHeight[0];
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w;) {
      const int32_t end = (x | kImageTileMask) + 1 < w ? (x | kImageTileMask) + 1 : w;
      f(x, y, end - x);
      x = end;
    }
}

}  // namespace

void guideWeights(RGBColor guide, float weights[3], float* sum) {
  weights[0] = static_cast<float>(guide.red) * kColorUnit;
  weights[1] = static_cast<float>(guide.green) * kColorUnit;
  weights[2] = static_cast<float>(guide.blue) * kColorUnit;
  *sum = weights[0] + weights[1] + weights[2];
  if (*sum < 0.001f) {
    weights[0] = weights[1] = weights[2] = 1.0f;
    *sum = 3.0f;
  }
}

void buildGuideTables8(RGBColor guide, int32_t tables[3][256]) {
  float w[3], sum;
  guideWeights(guide, w, &sum);
  for (int c = 0; c < 3; ++c)
    for (int32_t i = 0; i < 256; ++i)
      tables[c][i] = static_cast<int32_t>(static_cast<float>(i) * w[c] / sum);
}

void guidedGreyConversion(const PyramidImage* source, PyramidImage* grey, RGBColor guide) {
  if (!hasImageTiles(source) || !hasImageTiles(grey) || !sameImageSize(source, grey) ||
      source->topLevel != grey->topLevel)
    return;
  float w[3], sum;
  guideWeights(guide, w, &sum);
  if (source->format == kFormatRgba8 && grey->format == kFormatGrey8) {
    int32_t t[3][256];
    buildGuideTables8(guide, t);
    forEachTileRun(source, [&](int32_t x, int32_t y, int32_t n) {
      const uint32_t* in = pixelAddress<const uint32_t>(source, x, y, 0);
      uint8_t* out = pixelAddress<uint8_t>(grey, x, y, 0);
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = in[i];
        out[i] = static_cast<uint8_t>(t[0][p >> 24] + t[1][(p >> 16) & 255] + t[2][(p >> 8) & 255]);
      }
    });
  } else if (source->format == kFormatRgba16 && grey->format == kFormatGrey16) {
    forEachTileRun(source, [&](int32_t x, int32_t y, int32_t n) {
      const uint16_t* in = pixelAddress<const uint16_t>(source, x, y, 0, 4);
      uint16_t* out = pixelAddress<uint16_t>(grey, x, y, 0);
      for (int32_t i = 0; i < n; ++i, in += 4) {
        const float v = (static_cast<float>(in[0]) * w[0] + static_cast<float>(in[1]) * w[1] +
                         static_cast<float>(in[2]) * w[2]) / sum;
        out[i] = static_cast<uint16_t>(static_cast<int32_t>(v));
      }
    });
  } else if (source->format == kFormatRgbaFloat && grey->format == kFormatGreyFloat) {
    forEachTileRun(source, [&](int32_t x, int32_t y, int32_t n) {
      const float* in = pixelAddress<const float>(source, x, y, 0, 4);
      float* out = pixelAddress<float>(grey, x, y, 0);
      for (int32_t i = 0; i < n; ++i, in += 4)
        out[i] = (in[0] * w[0] + in[1] * w[1] + in[2] * w[2]) / sum;
    });
  } else {
    return;
  }
  grey->pyramidState = kPyramidLevel0Filled;
  rebuildPyramid(grey);
}
