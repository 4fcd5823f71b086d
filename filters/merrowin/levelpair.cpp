// Two neighbouring level blends with their common level sampled once.
#include "levelpair.h"

#include "imaging/samplers.h"

namespace {

// The levels' samples on the image's scale, each level read at most once per position.
struct LevelSamples {
  const PyramidImage* image;
  float u, v;
  int32_t kept[4];  // two blends read at most three levels
  float values[4][4];
  int count;

  const float* at(int32_t level) {
    for (int i = 0; i < count; ++i)
      if (kept[i] == level) return values[i];
    float* out = values[count];
    kept[count++] = level;
    const float x = u * image->levelScaleX[level] - 0.5f, y = v * image->levelScaleY[level] - 0.5f;
    switch (image->format) {
      case kFormatGrey8: out[0] = sampleLevel5TapGrey8(image, level, x, y); break;
      case kFormatGrey16: out[0] = sampleLevel5TapGrey16(image, level, x, y); break;
      case kFormatRgba8: sampleLevel5TapRgba8(image, level, x, y, out); break;
      case kFormatRgba16: sampleLevel5TapRgba16(image, level, x, y, out); break;
      default: sampleLevel5TapRgbaFloat(image, level, x, y, out); break;
    }
    return out;
  }
};

// The library's blend between levels: the finer level never below 0 (nor above the level
// under the top), the coarser one above it but not past the top.
ColorRGBA blendLevels(LevelSamples* samples, int32_t n, float f) {
  const PyramidImage* image = samples->image;
  int32_t c = n < 0 ? 0 : (n < image->topLevel - 1 ? n : image->topLevel - 1);
  if (c < 0) c = 0;
  float s[4];
  const float* s0 = samples->at(c);
  const int channels = image->format == kFormatGrey8 || image->format == kFormatGrey16 ? 1 : 4;
  for (int k = 0; k < channels; ++k) s[k] = s0[k];
  if (f != 0.0f) {
    const int32_t d = c + 1 <= image->topLevel ? c + 1 : image->topLevel;
    const float* s1 = samples->at(d);
    for (int k = 0; k < channels; ++k) s[k] = s[k] + (s1[k] - s[k]) * f;
  }
  if (channels == 1) {
    s[1] = s[2] = s[0];
    s[3] = image->format == kFormatGrey8 ? 255.0f : 32768.0f;
  }
  const float k = image->invMaxValue;
  return ColorRGBA{s[0] * k, s[1] * k, s[2] * k, s[3] * k};
}

}  // namespace

void sampleNormalizedPair(const PyramidImage* image, int32_t n, float f, float u, float v, ColorRGBA* first,
                          ColorRGBA* second) {
  switch (image->format) {
    case kFormatGrey8:
    case kFormatGrey16:
    case kFormatRgba8:
    case kFormatRgba16:
    case kFormatRgbaFloat:
      break;
    default:  // formats without a sampler of their own
      *first = sampleImageNormalized(image, n, f, u, v);
      if (second) *second = sampleImageNormalized(image, n + 1, f, u, v);
      return;
  }
  LevelSamples samples{image, u, v, {0, 0, 0, 0}, {}, 0};
  *first = blendLevels(&samples, n, f);
  if (second) *second = blendLevels(&samples, n + 1, f);
}
