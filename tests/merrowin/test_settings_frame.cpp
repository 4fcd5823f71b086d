// The shared settings-file frame and temporary-folder state with this filter's picture blocks,
// file names and settings that its dialog's controls cannot hold exactly.
#include <cstdint>

#include "files/storedvalues.h"
#include "host/blocks.h"

namespace {
constexpr int32_t kWordsBetweenPictureBlocks = 5;
constexpr int32_t kVersionWithoutPictures = 21;
const char* const kDot7Name = "Merrowin A memory dot 7.q8r";
const char* const kMapName = "Merrowin memdot map 2";
const char* const kCachedName = "Merrowin cached settings D";
const char* const kUndo1Name = "Merrowin undo 1";

// Values scripting can set and the dialog's sliders cannot hold (they step by whole numbers),
// with the light direction in the file's hundredths and the ripple centre in its 1/65536 steps.
[[maybe_unused]] void setValuesBetweenControlSteps(PluginParameters* p) {
  MerrowinParameters& m = p->filterFirst.merrowin;
  m.blur = 12.48f;
  m.waviness = 33.7f;
  m.horizon = 61.25f;
  m.offset = 7.5f;
  m.spin = -12.34f;
  m.perspective = 48.9f;
  m.altitude = 40.01f;
  m.complexity = 84.6f;
  m.brilliance = 40.5f;
  m.size = 87.75f;
  m.height = 20.2f;
  m.undulation = 39.99f;
  m.light[0] = hundredthsValue(-37);
  m.light[1] = hundredthsValue(-52);
  m.light[2] = hundredthsValue(77);
  m.centreX = fixed16Value(19661);
  m.centreY = fixed16Value(40003);
}
}  // namespace

#include "tests/common/settings_frame_suite.h"
#include "tests/common/tempstate_suite.h"
