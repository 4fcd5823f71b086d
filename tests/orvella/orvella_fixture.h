// The blocks of one Orvella run without a host process: a zeroed host record, the two blocks
// and a work record in gModule, and descriptor procedures that play and record keys.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/hooks.h"
#include "host/hostrecord.h"
#include "tests/common/filterblocks.h"

namespace orvella_test {

// The scripting values, the descriptor store and the blocks every filter's tests share.
using namespace filter_test;

// The blocks with a work record, for a document of depth 8, 16 or 32 and planes 3 (RGB) or 1
// (grey), at Orvella's defaults.
struct OrvellaBlocks : filter_test::FilterBlocks {
  explicit OrvellaBlocks(int32_t depth = 8, int16_t planes = 3);
  ~OrvellaBlocks();

  std::unique_ptr<WorkRecord> work;
  int16_t result = 0;
};

}  // namespace orvella_test
