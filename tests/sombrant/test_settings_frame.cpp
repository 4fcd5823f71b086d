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

// Every control holds each value it shows: whole numbers in sliders of the fields' own ranges,
// check boxes, the shape and blend combos, 16-bit components in the colour swatches. The centre,
// here at the file's 1/65536 steps, is shown by no control: showing a preset in the dialog
// changes none of its values.
[[maybe_unused]] void setValuesBetweenControlSteps(PluginParameters* p) {
  p->filterFirst.centerX = fixed16Value(19661);
  p->filterFirst.centerY = fixed16Value(40003);
}
}  // namespace

#include "tests/common/settings_frame_suite.h"
#include "tests/common/tempstate_suite.h"
