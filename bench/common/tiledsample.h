// The built-in sample picture tiled over a large document for the benchmarks.
#pragma once
#include <cstdint>

#include "qhost/document.h"

// The sample repeated across width x height at the given depth, every other copy mirrored so
// that no seam shows; RGB (colorPlanes 3) or grey (1, the sample's green), without transparency.
// Exits the program when the sample cannot be read.
qhost::Document tileSamplePicture(int32_t width, int32_t height, int32_t depth, int32_t colorPlanes);
