// Orvella's per-pixel kernel: the tone from the grey, equalised and glow values, and the colour
// that tone gives the source pixel.
#pragma once
#include <cstdint>

#include "host/blocks.h"

// The saturation the tint keeps at each lightness, indexed by trunc(255 x lightness).
extern const uint8_t kTintSaturation[256];

// The constants of a render job, taken once from the parameters and curve tables.
struct OrvellaKernel {
  float detailWeight, dryWeight, softGlowWeight, weightSum;
  float saturation;    // colour saturation factor
  float softGlow;      // soft-glow amount
  float harshGlowMix;  // strength of the harsh-glow overlay
  float tint[3];
  float colorize;
  const float* harshGlowCurve;
  const float* contrastCurve;
  const float* gammaCurve;
};

OrvellaKernel makeOrvellaKernel(const OrvellaParameters& p, const FilterWorkTables& tables);

// The tone of a pixel from its guided grey g, equalised value e and glow b (unit range, not yet
// squared), clamped to 0..1.
float orvellaTone(const OrvellaKernel& k, float g, float e, float b);
// The lightness the tone becomes: the square root of the gamma curve of the contrast curve.
float orvellaLightness(const OrvellaKernel& k, float tone);
// The hue turn of the tint at lightness l: up to -0.3 in the shadows, none at white.
float tintHueTurn(float l);
// The factor on the tint's saturation at lightness l.
float tintSaturationFactor(float l);
// Recolours rgb (in place) for a pixel of the given tone.
void orvellaColor(const OrvellaKernel& k, float tone, float rgb[3]);
