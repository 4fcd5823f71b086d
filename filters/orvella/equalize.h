// Local histogram equalisation: every pixel becomes its rank among the (2r+1) x (2r+1) window
// around it, with a histogram that slides along each row.
#pragma once
#include <cstdint>

#include "imaging/pyramidimage.h"

// What ranks a value goes through: bytes, or 16-bit steps (16-bit and float images).
enum EqualizeDepth : int32_t { kEqualize8 = 0, kEqualize16 = 1 };

constexpr int32_t kEqualize16Bins = 32769;  // one per value 0..32768
// A float grey value's 16-bit step: 0..1 fills 0..24576, and the values above 1 are squeezed
// into the steps left, so the order of bright values survives.
constexpr float kFloatUnitSteps = 24576.0f;

// One band's scratch: the histograms and a copy of the samples its windows reach. Each band job
// owns one, so bands share nothing.
struct EqualizeWork {
  int32_t radius;
  int32_t depth;   // EqualizeDepth
  int32_t format;  // PixelFormat of the source and destination
  int32_t levelWidth, levelHeight;
  VRect band;  // the rows and columns this block can equalise
  // The samples column by column, edges repeated: column c is level column firstColumn + c
  // (clamped), from level row firstRow (clamped) on, rowCount samples per column.
  void* columns;
  int32_t firstRow, rowCount, firstColumn, columnCount;
  bool wideBins;      // 16-bit depth: 32-bit counts, the window holds 65536 samples or more
  void* fine;         // 8-bit: 256 bins of four 32-bit lanes; 16-bit: 32769 counts of 16 or 32 bits
  void* fineStorage;  // the allocation fine lies in (aligned to 16 bytes)
  int32_t* coarse;    // 16-bit depth: counts of 128 values each
};

// Sets up the work block for equalising the rows of `band` of one level with radius r (clamped
// to 2..200) and copies the rows the band's windows reach; false when the formats are not
// equalisable or memory runs out.
bool prepareEqualizeWork(EqualizeWork* work, const PyramidImage* source, int32_t level,
                         int32_t radius, VRect band);
void freeEqualizeWork(EqualizeWork* work);
// Equalises row y between columns left and right - 1 into the destination (same format and
// size as the source); rows and columns outside the prepared band are skipped.
void equalizeRow(EqualizeWork* work, PyramidImage* destination, int32_t level, int32_t y,
                 int32_t left, int32_t right);

// The two rank rules: the output of centre value v with `below` window values under it.
int32_t equalizedValue8(int32_t v, int32_t below, int32_t n);
int32_t equalizedValue16(int32_t below, int32_t n);
// The 16-bit step of a float grey value.
int32_t floatEqualizeStep(float v);

struct RenderRegion;
// Equalises rect of level region.opLevel from region.opImage into region.destImage with
// region.radius: the body of one band's job.
void equalizeBandJob(const RenderRegion& region, const VRect& rect);
// One piece of runEqualizeJob's pass: its band of rows.
void equalizeBandPiece(const RenderRegion& region, const VRect& piece);

// Rows per equalisation job: a band copies the 2r rows around it once, and the pass ends with
// its slowest band.
constexpr int32_t kEqualizeBandRows = 32;
// The pass's last rows (at least kEqualizeTailRows) go in bands of kEqualizeTailBandRows, so the
// workers' last bands end close together and none is left working alone for long.
constexpr int32_t kEqualizeTailRows = 256;
constexpr int32_t kEqualizeTailBandRows = 8;
// Posts the equalisation of rect of one level, from source into destination, as image-operation
// jobs in bands of kEqualizeBandRows rows and then the tail's smaller bands. False when a cancel
// cut it off.
bool runEqualizeJob(PyramidImage* source, PyramidImage* destination, int32_t level, VRect rect,
                    int32_t radius);
