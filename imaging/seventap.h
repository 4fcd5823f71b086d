// The 7 x 7 sampler family: five-tap weights widened by (1/4, 1/2, 1/4), in the builds whose
// images carry the seven-tap tables.
#pragma once
#include <cstdint>

#include "imaging/color.h"
#include "imaging/pyramidimage.h"

#if QM_SEVEN_TAP_KERNELS

// Fills the seven-tap arrays from the five-tap ones, which must be built first.
void buildSevenTapKernels(ResamplingKernels* kernels);

// One level at pixel position (X, Y), on the image's own scale.
void sampleLevel7TapRgba8(const PyramidImage* image, int32_t level, float x, float y,
                          float out[4]);
void sampleLevel7TapRgba16(const PyramidImage* image, int32_t level, float x, float y,
                           float out[4]);
void sampleLevel7TapRgbaFloat(const PyramidImage* image, int32_t level, float x, float y,
                              float out[4]);
float sampleLevel7TapGreyFloat(const PyramidImage* image, int32_t level, float x, float y);

// Unit coordinates. The colour members blend level n - 1 towards n by f (level n alone when f
// is 0); the grey member blends n towards n + 1 like the five-tap family.
void sampleTrilinear7TapRgba8(const PyramidImage* image, int32_t n, float f, float u, float v,
                              float out[4]);
void sampleTrilinear7TapRgba16(const PyramidImage* image, int32_t n, float f, float u, float v,
                               float out[4]);
void sampleTrilinear7TapRgbaFloat(const PyramidImage* image, int32_t n, float f, float u, float v,
                                  float out[4]);
float sampleTrilinear7TapGreyFloat(const PyramidImage* image, int32_t n, float f, float u,
                                   float v);

// A unit-range colour into result; formats without a member leave result as it was.
void sampleImage7Tap(const PyramidImage* image, int32_t n, float f, float u, float v,
                     ColorRGBA* result);

#endif
