// The shared settings-file frame with this filter's picture blocks.
#include <cstdint>

namespace {
constexpr int32_t kWordsBetweenPictureBlocks = 5;
constexpr int32_t kVersionWithoutPictures = 21;
}  // namespace

#include "tests/common/settings_frame_suite.h"
