// Two neighbouring level blends with their common level sampled once.
#include "levelpair.h"

#include "imaging/samplers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// The two blends of a four-channel format, its sampler chosen once: the channels side by side
// in single-precision lanes, each lane's steps those of blendLevels.
template <void (*Sample)(const PyramidImage*, int32_t, float, float, float*)>
void blendPairOfFour(const PyramidImage* image, int32_t n, float f, float u, float v, ColorRGBA* first,
                     ColorRGBA* second) {
  const int32_t top = image->topLevel;
  int32_t kept[4];
  __m128 values[4];
  int count = 0;
  auto at = [&](int32_t level) {
    for (int i = 0; i < count; ++i)
      if (kept[i] == level) return values[i];
    float out[4];
    Sample(image, level, u * image->levelScaleX[level] - 0.5f, v * image->levelScaleY[level] - 0.5f, out);
    kept[count] = level;
    values[count] = _mm_loadu_ps(out);
    return values[count++];
  };
  const __m128 k = _mm_set1_ps(image->invMaxValue);
  auto blend = [&](int32_t m, ColorRGBA* to) {
    int32_t c = m < 0 ? 0 : (m < top - 1 ? m : top - 1);
    if (c < 0) c = 0;
    __m128 s = at(c);
    if (f != 0.0f) {
      const __m128 s1 = at(c + 1 <= top ? c + 1 : top);
      s = _mm_add_ps(s, _mm_mul_ps(_mm_sub_ps(s1, s), _mm_set1_ps(f)));
    }
    float out[4];
    _mm_storeu_ps(out, _mm_mul_ps(s, k));
    *to = ColorRGBA{out[0], out[1], out[2], out[3]};
  };
  blend(n, first);
  if (second) blend(n + 1, second);
}
#endif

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
#if defined(__SSE2__)
  if (image->format == kFormatRgba16) return blendPairOfFour<sampleLevel5TapRgba16>(image, n, f, u, v, first, second);
  if (image->format == kFormatRgba8) return blendPairOfFour<sampleLevel5TapRgba8>(image, n, f, u, v, first, second);
#endif
  LevelSamples samples{image, u, v, {0, 0, 0, 0}, {}, 0};
  *first = blendLevels(&samples, n, f);
  if (second) *second = blendLevels(&samples, n + 1, f);
}
