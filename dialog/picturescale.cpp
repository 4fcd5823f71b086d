// The portable half of decoding the module's pictures.
#include "dialog/picturescale.h"

#include "files/bitmapconvert.h"
#include "imaging/pyramidimage.h"

PictureScalePlan planPictureScale(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width,
                                  uint32_t height, uint32_t (*osMajorVersion)(),
                                  bool ownResamplingAllowed) {
  // Width 0 takes both source dimensions; the given height is then ignored.
  if (width == 0) width = sourceWidth, height = sourceHeight;
  PictureScalePlan plan{width, height, kInterpolationLinear, false};
  if (width < sourceWidth || height < sourceHeight) {
    // A null version callback counts as an older system. Example: 200 x 100 asked at 100 x 50 on
    // version 6 with resampling allowed plans 200 x 100 and resamples afterwards.
    if (osMajorVersion && osMajorVersion() > 9) {
      plan.interpolation = kInterpolationHighQualityCubic;
    } else if (ownResamplingAllowed) {
      plan.width = sourceWidth;
      plan.height = sourceHeight;
      plan.resampleAfterwards = true;
    }
  }
  return plan;
}

int32_t bgrxBufferLayout(uint32_t width, uint32_t height, uint32_t* stride, uint32_t* bytes) {
  // Above this width, width x 4 exceeds 32 bits; on either overflow the outputs stay untouched.
  // Example: 1000 x 1000 gives stride 4000 and 4,000,000 bytes.
  if (width > 0x3FFFFFFFu) return kResultArithmeticOverflow;
  const uint64_t rowBytes = uint64_t{width} * 4;
  const uint64_t total = rowBytes * height;
  if (total > 0xFFFFFFFFu) return kResultArithmeticOverflow;
  *stride = static_cast<uint32_t>(rowBytes);
  *bytes = static_cast<uint32_t>(total);
  return 0;
}

PyramidImage* resampleBgrxPixels(const uint8_t* pixels, int32_t width, int32_t height,
                                 int32_t toWidth, int32_t toHeight) {
  if (!pixels || width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0) return nullptr;
  PyramidImage* source = newPyramidImage(nullptr, width, height, kFormatRgba8, kEdgeClamp, false);
  PyramidImage* scaled = newPyramidImage(nullptr, toWidth, toHeight, kFormatRgba8, kEdgeClamp, false);
  // When either allocation fails the other is deleted too and null is returned; the source image
  // is deleted in every case.
  if (source && scaled) {
    copyBgrxToImage(pixels, source);
    resampleImageRect(source, levelRect(source, 0), scaled, levelRect(scaled, 0));
  } else {
    deletePyramidImage(&scaled);
  }
  deletePyramidImage(&source);
  return scaled;
}
