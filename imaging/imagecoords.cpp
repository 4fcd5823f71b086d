// Size fitting and pixel-to-unit coordinate helpers.
#include "imaging/imagecoords.h"

namespace {
// Products in 64 bits: a side times a large dimension overflows 32 bits.
int32_t scaledSide(int64_t value, int64_t numerator, int64_t denominator) {
  // Callers pass a non-zero denominator, and the quotient truncates toward zero: fitting 3000 x
  // 2000 to side 300 gives 300 * 3000 / 3000 = 300 and 300 * 2000 / 3000 = 200.
  return static_cast<int32_t>(value * numerator / denominator);
}
}  // namespace

// A side of zero or less leaves both sides unchanged.
void fitSizeToSide(int32_t* width, int32_t* height, int32_t side) {
  if (side <= 0) return;
  int32_t largest = *width > *height ? *width : *height;
  // With both sides zero or less the divisor is taken as 1, and the clamps below turn any side
  // under 1 into 1.
  if (largest <= 0) largest = 1;
  const int32_t w = scaledSide(side, *width, largest);
  const int32_t h = scaledSide(side, *height, largest);
  *width = w < 1 ? 1 : w;
  *height = h < 1 ? 1 : h;
}

// A zero reference side leaves the derived side untouched; otherwise reference 400 x 300 with
// width 200 gives height 300 * 200 / 400 = 150.
void proportionalScale(int32_t referenceWidth, int32_t referenceHeight, int32_t* width,
                       int32_t* height, bool widthGiven) {
  if (widthGiven) {
    if (referenceWidth != 0) *height = scaledSide(referenceHeight, *width, referenceWidth);
  } else {
    if (referenceHeight != 0) *width = scaledSide(referenceWidth, *height, referenceHeight);
  }
}

// (2x + 1) / (2 * width) is (x + 0.5) / width, doubled in 64 bits so large coordinates cannot
// overflow: x = 0 and x = 3 of width 4 give 0.125 and 0.875.
void pixelToUnitUv(int32_t x, int32_t y, int32_t width, int32_t height, float* u, float* v) {
  *u = static_cast<float>(2 * int64_t{x} + 1) / static_cast<float>(2 * int64_t{width});
  *v = static_cast<float>(2 * int64_t{y} + 1) / static_cast<float>(2 * int64_t{height});
}

// Same pixel-centre convention as pixelToUnitUv, with the image's stored level-0 reciprocals in
// place of a division.
void pixelCenterToImageUv(int32_t x, int32_t y, const PyramidImage* image, float* u, float* v) {
  *u = (static_cast<float>(x) + 0.5f) * image->invWidth[0];
  *v = (static_cast<float>(y) + 0.5f) * image->invHeight[0];
}
