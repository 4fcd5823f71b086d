// Pass 2 of the renderer: corner analysis, supersampling and the shading of
// each sample with water colour, light and glitter.
#pragma once
#include <cstdint>

#include "imaging/color.h"
#include "ripplemap.h"
#include "vec3.h"
#include "waterscene.h"

enum SupersampleMode : int32_t {
  kSuperStoredSimple = 2,   // preview of the Simple style
  kSuperAdaptive = 3,       // final render, both styles
  kSuperStoredComplex = 5,  // preview of the Complex style
};

// Which evaluator a sample uses.
enum SampleKind : int32_t {
  kSampleStoredDithered = -3,
  kSampleRemappedOnce = -1,
  kSampleRemapped = 0,
  kSampleStored = 1,
};

// The id two corners share exactly when they belong to the same region.
float waterCellId(const WaterPixel& cell);
// 0 all equal; 1 a boundary from left to right; 2 from top to bottom; 3..6 the
// top-left, top-right, bottom-left or bottom-right corner differs; 7 otherwise.
int classifyCorners(float topLeft, float topRight, float bottomLeft, float bottomRight);
ColorRGBA blendCoverage(const ColorRGBA& a, const ColorRGBA& b, float fraction);

void shadeWaterTile(WaterScene* scene, const WaterTile& tile);
// The RGBA of pixel (column, row) of the tile before the preview marker.
ColorRGBA supersamplePixel(WaterScene* scene, const WaterTile& tile, int32_t column, int32_t row,
                           int32_t mode, int32_t* samplesTaken);
void drawPreviewMarker(const WaterScene& scene, const WaterTile& tile, int32_t column, int32_t row,
                       ColorRGBA* colour);

// Shading of one sample: the water's colour over the sampled source colour.
ColorRGBA shadeWaterSample(const ColorRGBA& source, const WaterScene& scene, const WaterPixel& cell);
// base^exponent from the exponent bits of a double; 0 for a base <= 0.
double exponentBitPower(double base, double exponent);
double curveA(double x);
double curveB(double x);
double reflectionGlint(Vec3 N, Vec3 L, Vec3 D);
double maskingLambda(double mu, double s2);
// The glitter's specular term; every vector in the shading frame.
double glitterSpecular(Vec3 L, Vec3 V, Vec3 N, double sx2, double sz2);
// The glitter's tone curve.
double glitterTone(double Y);
