// Reads the source image for one sample: the footprint ellipse picks the mip
// level and spreads probes along its major axis, kept above the offset line.
#pragma once
#include <cstdint>

#include "imaging/color.h"
#include "waterscene.h"

struct PyramidImage;

// Bits of the missing argument.
constexpr int kMissingFirst = 1;
constexpr int kMissingSecond = 2;

// f1 = (du1, dv1) and f2 = (du2, dv2) in source units; a missing, zero or
// non-finite vector takes the other's place.
ColorRGBA sampleSourceFootprint(WaterScene* scene, const PyramidImage* image, const float f1[2],
                                const float f2[2], float u, float v, int missing);
// Picks f2 as the longest of the candidates and f1 as the one spanning the
// largest area with it; a later candidate wins only when strictly larger.
void chooseFootprint(const float (*candidates)[2], int count, float f1[2], float f2[2]);
// The large-footprint flag and the conversion of the vectors to pixels.
bool classifyFootprint(const PyramidImage* image, float f1[2], float f2[2]);
ColorRGBA sampleLevelBlend(const PyramidImage* image, int32_t level, float fraction, float u, float v);
ColorRGBA sampleLevelDithered(const WaveNoiseTables& tables, const PyramidImage* image, int32_t level,
                              float fraction, float u, float v, int32_t hash);
// t such that a0 + t (a1 - a0) lies on the line through b0 and b1; 0.5 when parallel.
double segmentCrossing(const double a0[2], const double a1[2], const double b0[2], const double b1[2]);
