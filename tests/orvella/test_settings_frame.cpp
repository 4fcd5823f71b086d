// The shared settings-file frame and temporary-folder state with this filter's picture blocks,
// file names and settings that its dialog's controls cannot hold exactly.
#include <cstdint>

#include "host/blocks.h"

namespace {
constexpr int32_t kWordsBetweenPictureBlocks = 0;
constexpr int32_t kVersionWithoutPictures = 21;
const char* const kDot7Name = "Orvella A memory dot 7.q9s";
const char* const kMapName = "Orvella memdot map 3";
const char* const kCachedName = "Orvella cached settings D";
const char* const kUndo1Name = "Orvella undo 1";

// Every control holds each value it shows: whole numbers in sliders of the fields' own ranges,
// 16-bit components in the colour swatches, every blend mode in the combo; the kept fields are
// shown by none. Showing a preset in the dialog changes none of its values: the random settings
// stand.
[[maybe_unused]] void setValuesBetweenControlSteps(PluginParameters*) {}
}  // namespace

#include "tests/common/settings_frame_suite.h"
#include "tests/common/tempstate_suite.h"
