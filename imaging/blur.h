// Box blurs of one level of a PyramidImage in place, and the three-box Gaussian approximation
// that runs them as scheduler passes along rows and columns.
#pragma once
#include <cstdint>

#include "imaging/pyramidimage.h"

// One job's box state; used by one thread only.
struct BlurWorkspace {
  int32_t cachedWidth;  // box width the reciprocal table was built for; -999 when none
  int32_t shift1;       // shift of a window sum before the first lookup
  int32_t shift2;       // shift of the remainder before the second lookup (RGBA 16-bit)
  int32_t reciprocals[1022];  // 0..510 first table, 511..1021 second table
  uint8_t* lineBuffer;        // the input line, then the output line after (count + 1) pixels
  int64_t lineBufferSize;
  BufferId lineBufferId;
};

bool allocBlurLineBuffer(const PyramidImage* image, BlurWorkspace* workspace);
void freeBlurLineBuffer(BlurWorkspace* workspace);

// Moves the pixels of one row (column clear) or column (column set) between the tile store and
// a packed buffer: into the buffer when write is clear, back into the image when it is set.
void transferImageLine(PyramidImage* image, int32_t level, int32_t line, int32_t from, int32_t to,
                       void* buffer, bool write, bool column);

// Box filter with left extent L and right extent R over columns left..right-1 of one row (or
// rows top..bottom-1 of one column); the segment's ends repeat beyond it.
void boxBlurRow(PyramidImage* image, int32_t row, BlurWorkspace* workspace, int32_t left,
                int32_t right, int32_t level, int32_t extentLeft, int32_t extentRight);
void boxBlurColumn(PyramidImage* image, int32_t column, BlurWorkspace* workspace, int32_t top,
                   int32_t bottom, int32_t level, int32_t extentLeft, int32_t extentRight);

// boxBlurColumn over columns left..right-1, several columns at a time (the same result).
void boxBlurColumns(PyramidImage* image, int32_t left, int32_t right, BlurWorkspace* workspace,
                    int32_t top, int32_t bottom, int32_t level, int32_t extentLeft,
                    int32_t extentRight);

// floor(S / n) through the cached 8-bit reciprocal table (built when n changes).
int32_t divideByBoxWidth8(BlurWorkspace* workspace, int32_t sum, int32_t n);
// S / n through the cached two-level 16-bit table; may lie one below floor(S / n).
int32_t divideByBoxWidth16(BlurWorkspace* workspace, int32_t sum, int32_t n);

// The three box extents (left, right) of a Gaussian of radius r; returns how many apply.
int32_t gaussianBoxExtents(float radius, int32_t extents[3][2]);
// Blurs rect of one level in place: three box passes along the rows, each followed by the
// same box along the columns. False when a cancel cut the blur off. With firstRowsDone the
// first pass's box along the rows is taken as already run (boxBlurRow over each row of rect
// with the first extents), as a caller that writes the rows just before can do while they are
// fresh in the cache.
bool approxGaussianBlur(PyramidImage* image, int32_t level, VRect rect, float radius,
                        bool firstRowsDone = false);

// The recursive Gaussian (Young and van Vliet) of one row or column, for RGBA 8-bit and grey
// float images, with sigma = radius / 2.
void recursiveGaussRow(PyramidImage* image, int32_t row, BlurWorkspace* workspace, int32_t left,
                       int32_t right, int32_t level, float radius);
void recursiveGaussColumn(PyramidImage* image, int32_t column, BlurWorkspace* workspace,
                          int32_t top, int32_t bottom, int32_t level, float radius);
