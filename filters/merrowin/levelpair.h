// Two blends of neighbouring mip levels of the source at one position, as the footprint sampler
// takes them: level n towards n + 1 and level n + 1 towards n + 2 read one level in common,
// which is sampled once here.
#pragma once
#include <cstdint>

#include "imaging/color.h"
#include "imaging/pyramidimage.h"

// sampleImageNormalized (image, n, f, u, v) into first and, when second is given,
// sampleImageNormalized (image, n + 1, f, u, v) into second; the same values, bit for bit.
void sampleNormalizedPair(const PyramidImage* image, int32_t n, float f, float u, float v, ColorRGBA* first,
                          ColorRGBA* second);
