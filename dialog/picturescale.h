// The portable half of decoding the module's pictures at a control's size: how the decoded image
// reaches the requested size (the system's scaler, or the framework's own resampling on older
// systems), the size checks of the 32-bit pixel buffer, and that resampling itself.
#pragma once
#include <cstdint>

struct PyramidImage;

// Interpolation modes of the system's bitmap scaler.
enum PictureInterpolation : int32_t {
  kInterpolationLinear = 1,
  kInterpolationHighQualityCubic = 4,
};

// What the scaler is set up with. resampleAfterwards: the scaler keeps the image's own size and
// the framework's resampling brings it to the requested size.
struct PictureScalePlan {
  uint32_t width;
  uint32_t height;
  int32_t interpolation;
  bool resampleAfterwards;
};

// The plan for an image of sourceWidth x sourceHeight asked for at width x height (width 0: its
// own size). Shrinking in either direction asks for the system's major version: 10 and above
// scale with high-quality cubic interpolation; older systems leave the shrinking to the
// framework when it is allowed, else scale linearly. Enlarging is always linear.
PictureScalePlan planPictureScale(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width,
                                  uint32_t height, uint32_t (*osMajorVersion)(),
                                  bool ownResamplingAllowed);

// The result of a pixel buffer whose size does not fit 32 bits (arithmetic overflow).
constexpr int32_t kResultArithmeticOverflow = static_cast<int32_t>(0x80070216u);

// The row stride (4 bytes a pixel) and the size of a 32-bit pixel buffer of width x height; 0, or
// kResultArithmeticOverflow for a width above 0x3FFFFFFF or a size beyond 32 bits.
int32_t bgrxBufferLayout(uint32_t width, uint32_t height, uint32_t* stride, uint32_t* bytes);

// Resamples width x height pixels of 4 bytes (blue, green, red, unused; rows from the top
// without fill) to toWidth x toHeight with the framework's own resampling; a new RGBA8 image, or
// null for an empty size or when memory runs out. The caller deletes it.
PyramidImage* resampleBgrxPixels(const uint8_t* pixels, int32_t width, int32_t height,
                                 int32_t toWidth, int32_t toHeight);
