// Pyramid reduction: every level above 0 is computed from the level below by a 6 x 6 filter,
// one scheduler pass per level.
#pragma once
#include <cstdint>

#include "imaging/pyramidimage.h"

struct RenderRegion;

// Rebuilds levels 1..topLevel from level 0 (nothing for an image whose edge mode is -1).
void rebuildPyramid(PyramidImage* image);
// Rebuilds the levels above `level`, each from the one below; the image ends in state 2. A
// rebuild cut off by a cancel stops there and leaves the image below state 2.
void rebuildPyramidFrom(PyramidImage* image, int32_t level);
void initImageOpRegion(RenderRegion* region);
// Level 0 is written: the levels above it are built when something first reads them
// (ensurePyramidLevels); the image counts as rebuilt (state 2).
void deferPyramidLevels(PyramidImage* image);
// Builds the waiting levels up to `level` (calling thread, one scheduler pass per level); a
// cancel leaves the rest waiting.
void ensurePyramidLevels(PyramidImage* image, int32_t level);

// One piece of a reduction job: the pixels of rect (coordinates of level + 1) from `level`.
void reducePyramidLevel(PyramidImage* image, int32_t level, VRect rect);
// The same through bilinear reads and float weights, for the colour formats.
void reducePyramidLevelFloat(PyramidImage* image, int32_t level, VRect rect);
