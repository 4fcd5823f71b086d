// The worker-side dispatch of image-operation jobs.
#include "imaging/imageops.h"

#include "imaging/blur.h"
#include "imaging/reduction.h"

// Kinds count downward from kJobReduce (-1000), so the range test takes it as the upper bound.
// Equalise (-1010) is answered by kCarriesEqualizeJob alone, before the range test is reached.
bool isImageOpKind(int32_t kind) {
  if (kind == kJobEqualize) return kCarriesEqualizeJob;
  return kind <= kJobReduce && kind >= kLowestImageOpKind;
}

// A null job is never an image operation.
bool isImageOpJob(const RenderJob* job) { return job && isImageOpKind(job->kind); }

namespace {

// Runs one line operation over every row (or column) of the piece with its own workspace.
template <typename LineOp>
void runLinePass(const RenderRegion& region, const VRect& rect, bool columns, LineOp op) {
  // One workspace serves every line of the piece. If its buffer cannot be had, the piece is left
  // as it was and runImageOpJob still returns true.
  BlurWorkspace workspace;
  if (!allocBlurLineBuffer(region.opImage, &workspace)) return;
  if (columns) {
    // For columns, op gets the column x and the row span; for rows, it gets the row y and the
    // column span.
    for (int32_t x = rect.left; x < rect.right; ++x) op(x, rect.top, rect.bottom, &workspace);
  } else {
    for (int32_t y = rect.top; y < rect.bottom; ++y) op(y, rect.left, rect.right, &workspace);
  }
  freeBlurLineBuffer(&workspace);
}

}  // namespace

bool runImageOpJob(RenderJob* job, int32_t kind) {
  if (!isImageOpKind(kind)) return false;
  const RenderRegion& region = job->region;
  // The piece in the coordinates of the level being written.
  const VRect& g = job->grid.rect;
  const VRect& p = job->grid.piece;
  // The piece's edges are shifted by the grid rectangle's origin: grid top 256, left 512 and piece
  // {0, 0, 64, 128} give {256, 512, 320, 640}.
  const VRect rect{p.top + g.top, p.left + g.left, p.bottom + g.top, p.right + g.left};
  PyramidImage* image = region.opImage;
  const int32_t level = region.opLevel;
  switch (kind) {
    // Reductions read region.image and region.level, not the operation image and level that the
    // blur passes use.
    case kJobReduce: reducePyramidLevel(region.image, region.level, rect); break;
    case kJobReduceFloat: reducePyramidLevelFloat(region.image, region.level, rect); break;
    case kJobBoxRows:
      runLinePass(region, rect, false, [&](int32_t y, int32_t from, int32_t to, BlurWorkspace* ws) {
        boxBlurRow(image, y, ws, from, to, level, region.extentLeft, region.extentRight);
      });
      break;
    case kJobBoxColumns:
    // Both column kinds blur the whole column span in one call with a single workspace, instead of
    // going line by line through runLinePass.
    case kJobBoxColumnsAgain: {
      BlurWorkspace workspace;
      // A buffer that cannot be had skips the piece, yet the job still returns true.
      if (!allocBlurLineBuffer(image, &workspace)) break;
      boxBlurColumns(image, rect.left, rect.right, &workspace, rect.top, rect.bottom, level,
                     region.extentLeft, region.extentRight);
      freeBlurLineBuffer(&workspace);
      break;
    }
    case kJobGaussRows:
      runLinePass(region, rect, false, [&](int32_t y, int32_t from, int32_t to, BlurWorkspace* ws) {
        recursiveGaussRow(image, y, ws, from, to, level, static_cast<float>(region.radius));
      });
      break;
    case kJobGaussColumns:
      runLinePass(region, rect, true, [&](int32_t x, int32_t from, int32_t to, BlurWorkspace* ws) {
        recursiveGaussColumn(image, x, ws, from, to, level, static_cast<float>(region.radius));
      });
      break;
    case kJobEqualize:
      if constexpr (kEqualizeJobBody != nullptr) kEqualizeJobBody(region, rect);
      break;
    // Any kind that passes isImageOpKind but has no case here returns false.
    default: return false;
  }
  return true;
}
