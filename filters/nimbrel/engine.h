// Nimbrel's engine set-up pieces that tests call directly.
#pragma once
#include <cstdint>

#include "host/blocks.h"

// The blur radius of a pass at pyramid level L: f = blur / 3 / 2^L, as an integer (trunc(f))
// and as a float, each clamped to 2..300.
void glowBlurRadius(int32_t blur, int32_t level, int32_t* radius, float* radiusF);

// The part of level L that the glow covers: the visible rectangle grown by max(radius, 4) + 1,
// so the glow sample taken 4 pixels up and left never falls outside the folded and blurred
// area, clipped to the level.
VRect glowRegion(VRect visible, int32_t radius, VRect level);

// Fills the glow image over the rectangle at the level with the folded source: every tile of
// the source copied and folded in one sweep (8-bit through the table, 16-bit through the
// 16-bit fold, float sources into a 16-bit glow).
void foldSourceIntoGlow(const PyramidImage* source, PyramidImage* glow, int32_t level, VRect rect,
                        const int32_t table[256], const uint16_t* fold16);

// The 16-bit fold of every 16-bit value.
void buildFold16(const int32_t table[256], uint16_t* fold16);
