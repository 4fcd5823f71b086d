// Image operations that run as scheduler jobs: their job kinds and the worker-side dispatch.
#pragma once
#include <cstdint>

#include "host/scheduler.h"

enum ImageOpKind : int32_t {
  kJobReduce = -1000,           // integer 6 x 6 reduction of level L into L + 1
  kJobReduceFloat = -1001,      // the same through bilinear reads and float weights
  kJobBoxRows = -1002,          // box pass along each row of the piece
  kJobBoxColumns = -1003,       // box pass along each column of the piece
  kJobBoxColumnsAgain = -1004,  // the same as -1003
  kJobGaussRows = -1005,        // recursive Gaussian along each row
  kJobGaussColumns = -1006,     // recursive Gaussian along each column
  kJobEqualize = -1010,         // local equalisation of each row (the filter supplies it)
};

// True for the image-operation kinds this build carries.
bool isImageOpKind(int32_t kind);
bool isImageOpJob(const RenderJob* job);
// Runs an image operation on the job's piece; false when the kind is not one of this build's.
bool runImageOpJob(RenderJob* job, int32_t kind);
