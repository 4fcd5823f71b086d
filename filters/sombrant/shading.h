// Sombrant's per-pixel mathematics: distance by shape, focus level, and the colour steps from
// the sampled source colour to the finished pixel. Plain functions of numbers and an image.
#pragma once
#include <cstdint>

#include "host/blocks.h"
#include "imaging/color.h"

// What every pixel of a job shares, worked out once per job.
struct SombrantShading {
  const PyramidImage* source;
  int32_t topLevel;
  int32_t shape;  // VignetteShape; any value but 2 and 3 measures round
  float centerX, centerY;
  float clearRadius;        // c
  float focusScale;         // max(W, H) x 30 / 1024 x F: m = d x focusScale + 1
  float colorBlurAmount;    // Cb
  float colorBlurWidth;     // colorBlurWidth x 0.01 x 120, added to m for the colour-blur level
  float saturationFactor;   // Sf
  float vignetteAmount;     // Vg
  float dampenAmount;       // Dm
  float sepiaAmount;        // Sp
  float vignetteSquared[3];
  float sepiaColor[3];
  bool highQuality;
  bool centerVignette;
  bool uniformSepia;
};

// W and H: the filtered area, or the export image's level-0 size in an export render.
void imageAspectRatio(const PluginData* data, const PyramidImage* source, int32_t* width,
                      int32_t* height);
// Unit coordinates of cell (x, y) of the viewport for a source of width0 x height0.
void pixelToCenteredUv(int32_t x, int32_t y, int32_t zoom, int32_t scrollX, int32_t scrollY,
                       int32_t width0, int32_t height0, float* u, float* v);

void initSombrantShading(SombrantShading* s, const SombrantParameters& p,
                         const PyramidImage* source, int32_t width, int32_t height);

// Distance of (u, v) from the centre by shape, less the clear radius, never below 0.
float shapeDistance(int32_t shape, float u, float v, float centerX, float centerY, float clear);
// The focus scale m (at least 1) and the pyramid level it gives, clamped to 0..topLevel.
float focusScale(const SombrantShading& s, float d);
float focusLevel(float m, int32_t topLevel);

// The finished colour of the pixel at (u, v): sampling, alpha, colour blur, saturation,
// dampening, vignette and sepia.
ColorRGBA shadeSombrantPixel(const SombrantShading& s, float u, float v);
// The same with the five-tap samples taken by a row sampler set to the row of v.
struct RowSampler;
ColorRGBA shadeSombrantPixelOnRow(const SombrantShading& s, RowSampler* row, float u, float v);
// shadeSombrantPixelOnRow for the count pixels at us[0 ..] of the row of v, into out (red,
// green, blue and alpha of each): the steps after the source colour four pixels at a time. Column i samples through columns[i], which
// must have sampled at us[i] alone since it was last initialised (columns may be null).
struct RowSamplerColumn;
void shadeSombrantRun(const SombrantShading& s, RowSampler* row, RowSamplerColumn* columns, const float* us,
                      int32_t count, float v, float* out);
