// The shared settings-file frame and temporary-folder state with this filter's picture blocks,
// file names and settings that its dialog's controls cannot hold exactly.
#include <cstdint>

#include "files/storedvalues.h"
#include "host/blocks.h"

namespace {
constexpr int32_t kWordsBetweenPictureBlocks = 5;
constexpr int32_t kVersionWithoutPictures = 21;
const char* const kDot7Name = "Sombrant A memory dot 7.q5r";
const char* const kMapName = "Sombrant memdot map 2";
const char* const kCachedName = "Sombrant cached settings D";
const char* const kUndo1Name = "Sombrant undo 1";

// Every slider and box holds whole numbers, which is all the settings' values are; the centre,
// which no control holds, at the file's 1/65536 steps.
[[maybe_unused]] void setValuesBetweenControlSteps(PluginParameters* p) {
  p->filterFirst.centerX = fixed16Value(19661);
  p->filterFirst.centerY = fixed16Value(40003);
}
}  // namespace

#include "tests/common/settings_frame_suite.h"
#include "tests/common/tempstate_suite.h"
