// The shared settings-file frame and temporary-folder state with this filter's picture blocks
// and file names.
#include <cstdint>

namespace {
constexpr int32_t kWordsBetweenPictureBlocks = 5;
constexpr int32_t kVersionWithoutPictures = 21;
const char* const kDot7Name = "Merrowin A memory dot 7.q8r";
const char* const kMapName = "Merrowin memdot map 2";
const char* const kCachedName = "Merrowin cached settings D";
const char* const kUndo1Name = "Merrowin undo 1";
}  // namespace

#include "tests/common/settings_frame_suite.h"
#include "tests/common/tempstate_suite.h"
