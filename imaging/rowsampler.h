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
  int32_t row;       // the sampler's row this level was resolved for (-1: not yet)
  int32_t firstRow;  // the windows' first source row, before clamping
  float y;           // position on the level, as the plain sampler takes it
  bool pairs;   // the row weights fit the 16-bit pair sums
  int32_t weights[5];
  double rowWeights[5][2];  // each weight twice, for both halves of a register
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

// What one column (one u on every row) keeps of the windows it read: the five row sums of its
// last window on each of two levels, by the level's parity, as a trilinear sample reads two
// neighbouring levels. The rows below read the same source rows on a coarse level for many rows
// on end, and their windows only weigh the kept row sums anew.
struct RowSamplerWindow {
#if defined(__SSE2__)
  __m128i sums[5];
#endif
  int32_t level;     // -1: nothing kept
  int32_t firstRow;  // the window's first source row, before clamping
  float u;
};
struct RowSamplerColumn {
  RowSamplerWindow windows[2];
};

void initRowSampler(RowSampler* sampler, const PyramidImage* image);
// Forgets what count columns kept.
void initRowSamplerColumns(RowSamplerColumn* columns, int32_t count);
// The unit row v the next samples lie on.
void setRowSamplerRow(RowSampler* sampler, float v);
// sampleImageNormalized(image, n, f, u, v) for the current row's v.
ColorRGBA sampleRowNormalized(RowSampler* sampler, int32_t n, float f, float u);
// The same for a column that samples at this u on every row, reusing the row sums it kept.
ColorRGBA sampleRowColumn(RowSampler* sampler, RowSamplerColumn* column, int32_t n, float f, float u);
