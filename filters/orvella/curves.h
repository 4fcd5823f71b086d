// Orvella's tone curves (harsh glow, contrast, gamma) and the radii of a pass.
#pragma once
#include <cstdint>

#include "host/blocks.h"

struct CurveExponents {
  float contrast;   // ec = -log2(1 - pc), pc = contrast x 0.005 + 0.5
  float harshGlow;  // eh = -log2(harshGlow x 0.008 + 0.1)
  float gamma;      // eg = -log2(gamma x 0.008 + 0.1)
};

CurveExponents curveExponents(int32_t contrast, int32_t harshGlow, int32_t gamma);
// The three tables of kCurveEntries floats, entry i at x = i / 1500.
void buildCurves(const OrvellaParameters& p, FilterWorkTables* tables);
// The curve at v: v clamped to 0..1, linear between entries trunc(1500 v) and the next.
float curveAt(const float* curve, float v);

// Equalisation radius of detail size d at pyramid level L: trunc(2d / 2^L), kept to 1..200.
int32_t equalizationRadius(int32_t detailSize, int32_t level);
// Glow blur radius of glow size g at level L: trunc(3g / 2^L), kept to 2..300.
int32_t glowRadius(int32_t glowSize, int32_t level);
