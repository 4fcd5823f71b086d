// Blocks of one Sombrant run without a host process: a zeroed host record, the two blocks in
// gModule, and a descriptor store that plays and records scripting keys.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/hooks.h"
#include "host/hostrecord.h"
#include "tests/common/filterblocks.h"

namespace sombrant_test {

// The scripting values, the descriptor store and the blocks every filter's tests share.
using namespace filter_test;
using SombrantBlocks = filter_test::FilterBlocks;

// An image record with its tiles, every level filled with one raw value (the format's own
// scale), released at the end of the scope.
struct FlatImage {
  PyramidImage record;
  FlatImage(int32_t width, int32_t height, int32_t format, const double raw[4]);
  ~FlatImage();
  PyramidImage* get() { return &record; }
};

}  // namespace sombrant_test
