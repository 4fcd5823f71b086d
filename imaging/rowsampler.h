// The 5 x 5 trilinear sampler for a run of samples along one row of unit positions (v fixed):
// each level's source rows, row weights and tile rows resolved once per row, the column weights
// of every sub-position once per sampler, so that a sample reads its window straight from the
// tiles. Results are those of sampleImageNormalized bit for bit; windows it has no fast form for
// (other formats and edge modes, weights or samples outside the multiply-adds' range) go to it.
#pragma once
#include <cstdint>

#include "imaging/color.h"
#include "imaging/pyramidimage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct RowSamplerLevel {
  int32_t row;  // the sampler's row this level was resolved for (-1: not yet)
  float y;      // position on the level, as the plain sampler takes it
  bool pairs;   // the row weights fit the 16-bit pair sums
  int32_t weights[5];
  double rowWeights[5];
  float floatWeights[5];
  const ImageTile* tileRows[5];  // the first tile of each source row's tile row
  size_t rowOffsets[5];          // each source row's first element inside its tiles
  bool oneTileColumn;            // the level is one tile wide: rowStarts hold its rows
  const void* rowStarts[5];      // then the first pixel of each source row
};

#if defined(__SSE2__)
struct RowSamplerColumns {
  __m128i pairWeights[2];
  __m128i lastWeight;
  __m128i offsetSum;
  int32_t weights[5];
  float floatWeights[5];
  bool pairs;  // the column weights fit the pair sums (16-bit) or 16 bits (8-bit)
};
#endif

struct RowSampler {
  const PyramidImage* image;
  bool fast;  // RGBA 8-bit, 16-bit or float, clamped edges
  int32_t row;
  float v;
  RowSamplerLevel levels[kMaxPyramidLevels];
#if defined(__SSE2__)
  RowSamplerColumns columns[kKernelSubPositions];
#endif
};

void initRowSampler(RowSampler* sampler, const PyramidImage* image);
// The unit row v the next samples lie on.
void setRowSamplerRow(RowSampler* sampler, float v);
// sampleImageNormalized(image, n, f, u, v) for the current row's v.
ColorRGBA sampleRowNormalized(RowSampler* sampler, int32_t n, float f, float u);
