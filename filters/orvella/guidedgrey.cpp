// The guided grey conversion.
#include "guidedgrey.h"

#include "imaging/pixelaccess.h"
#include "imaging/reduction.h"

namespace {

// The 16-bit colour component scale: 65535 x kColorUnit comes out at about 1, so a full component
// weighs 1.
constexpr float kColorUnit = 1.5259022e-5f;  // 1 / 65535

// Runs f(x, y, runLength) over rows top..bottom-1 of level 0 in pieces inside one tile.
template <typename F>
void forEachTileRun(const PyramidImage* image, int32_t top, int32_t bottom, F f) {
  const int32_t w = image->levelWidth[0];
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = 0; x < w;) {
      // x | kImageTileMask sets x's low bits, so one past it is the first column outside the block
      // of columns that share x's high bits; capping at w keeps the last run inside the row, and
      // each call to f therefore stays within one tile's columns.
      const int32_t end = (x | kImageTileMask) + 1 < w ? (x | kImageTileMask) + 1 : w;
      f(x, y, end - x);
      x = end;
    }
}

}  // namespace

// The weights are the guide's components on a 0..1 scale. A guide such as black, whose weights sum
// below 0.001, would divide by almost zero later, so it falls back to equal weights 1, 1, 1 with
// sum 3, which gives the plain mean of the three channels.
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

// Each table entry is truncated, so for a grey pixel (i, i, i) the three lookups add up to about
// i, never rounding upwards; with an equal-weight guide each entry is about i / 3.
void makeGuideMix(RGBColor guide, GuideMix* mix) {
  guideWeights(guide, mix->weights, &mix->sum);
  for (int c = 0; c < 3; ++c)
    for (int32_t i = 0; i < 256; ++i)
      mix->tables[c][i] = static_cast<int32_t>(static_cast<float>(i) * mix->weights[c] / mix->sum);
}

bool guidedGreyPairs(const PyramidImage* source, const PyramidImage* grey) {
  if (!hasImageTiles(source) || !hasImageTiles(grey) || !sameImageSize(source, grey) ||
      source->topLevel != grey->topLevel)
    return false;
  return (source->format == kFormatRgba8 && grey->format == kFormatGrey8) ||
         (source->format == kFormatRgba16 && grey->format == kFormatGrey16) ||
         (source->format == kFormatRgbaFloat && grey->format == kFormatGreyFloat);
}

// Rows outside level 0 are clamped away, and when top >= bottom nothing is written.
void guidedGreyRows(const PyramidImage* source, PyramidImage* grey, const GuideMix& mix,
                    int32_t top, int32_t bottom) {
  if (!guidedGreyPairs(source, grey)) return;
  if (top < 0) top = 0;
  if (bottom > source->levelHeight[0]) bottom = source->levelHeight[0];
  const float* w = mix.weights;
  const float sum = mix.sum;
  if (source->format == kFormatRgba8) {
    const int32_t(*t)[256] = mix.tables;
    forEachTileRun(source, top, bottom, [&](int32_t x, int32_t y, int32_t n) {
      const uint32_t* in = pixelAddress<const uint32_t>(source, x, y, 0);
      uint8_t* out = pixelAddress<uint8_t>(grey, x, y, 0);
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = in[i];
        // The packed pixel keeps red in the top byte, then green, then blue; the low byte is never
        // read.
        out[i] = static_cast<uint8_t>(t[0][p >> 24] + t[1][(p >> 16) & 255] + t[2][(p >> 8) & 255]);
      }
    });
  } else if (source->format == kFormatRgba16) {
    forEachTileRun(source, top, bottom, [&](int32_t x, int32_t y, int32_t n) {
      // The trailing 4 steps four samples per pixel; only the first three are weighed, which is
      // why in advances by 4.
      const uint16_t* in = pixelAddress<const uint16_t>(source, x, y, 0, 4);
      uint16_t* out = pixelAddress<uint16_t>(grey, x, y, 0);
      for (int32_t i = 0; i < n; ++i, in += 4) {
        const float v = (static_cast<float>(in[0]) * w[0] + static_cast<float>(in[1]) * w[1] +
                         static_cast<float>(in[2]) * w[2]) / sum;
        // The float result is truncated, not rounded.
        out[i] = static_cast<uint16_t>(static_cast<int32_t>(v));
      }
    });
  } else {
    forEachTileRun(source, top, bottom, [&](int32_t x, int32_t y, int32_t n) {
      const float* in = pixelAddress<const float>(source, x, y, 0, 4);
      float* out = pixelAddress<float>(grey, x, y, 0);
      for (int32_t i = 0; i < n; ++i, in += 4)
        out[i] = (in[0] * w[0] + in[1] * w[1] + in[2] * w[2]) / sum;
    });
  }
}

// Level 0 is marked as filled before the upper pyramid levels are rebuilt from it.
void guidedGreyConversion(const PyramidImage* source, PyramidImage* grey, RGBColor guide) {
  if (!guidedGreyPairs(source, grey)) return;
  GuideMix mix;
  makeGuideMix(guide, &mix);
  guidedGreyRows(source, grey, mix, 0, source->levelHeight[0]);
  grey->pyramidState = kPyramidLevel0Filled;
  rebuildPyramid(grey);
}
