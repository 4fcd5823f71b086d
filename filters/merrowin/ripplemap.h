// Pass 1 of the renderer: every pixel corner of a job mapped to a WaterPixel.
#pragma once
#include <cstdint>

#include "host/rects.h"
#include "waterscene.h"

// The cells of a piece: (width + 2) x (height + 2) WaterPixels with a
// one-cell apron, the cell of pixel (c, r) standing for its bottom-right corner.
struct WaterTile {
  VRect piece;  // relative to the viewport
  WaterPixel* cells;
  int32_t cellsWide, cellsHigh;
};

// The cell of pixel (c, r), or null outside the buffer; inline, as the shading reads four
// corners of every pixel.
inline WaterPixel* waterCellAt(const WaterTile& tile, int32_t c, int32_t r) {
  int32_t cx = c - (tile.piece.left - 1), cy = r - (tile.piece.top - 1);
  if (!tile.cells || cx < 0 || cy < 0 || cx >= tile.cellsWide || cy >= tile.cellsHigh) return nullptr;
  return tile.cells + static_cast<intptr_t>(cy) * tile.cellsWide + cx;
}
// The seed of a pixel position: only its place decides, never the tiling.
inline int32_t pixelSeed(int32_t column, int32_t row) {
  return static_cast<int32_t>((static_cast<uint32_t>(row) * 661u) ^ (static_cast<uint32_t>(column) * 7607u));
}

// Maps every cell of the tile (pass 1); the shading pass follows separately.
void mapWaterCells(WaterScene* scene, const WaterTile& tile);
// Both passes over one job's tile.
void mapWaterTile(WaterScene* scene, const WaterTile& tile);
// Maps one pixel or sub-pixel position (column, row in viewport pixels).
void mapWaterPixel(WaterScene* scene, float column, float row, WaterPixel* cell, int32_t seed);
// mapWaterPixel of two positions, each under its own scene (two scenes of one pass), their
// traces taken together; each cell gets what mapWaterPixel gives it.
void mapWaterPixels(WaterScene* const scenes[2], const float columns[2], const float rows[2],
                    WaterPixel* const cells[2], const int32_t seeds[2]);
void mapWaterSurface(WaterScene* scene, float u, float v, WaterPixel* cell, const WaterPixel* mapped = nullptr);
void mapSimpleWater(const WaterScene& scene, double x, double y, WaterPixel* cell);
// Two decorrelated sums of rotated noise octaves of weight 1.
void fractalRippleNoise(const WaveNoiseTables& tables, float x, float y, float octaves, float* nx,
                        float* ny);
