// Orvella's engine: the four work images, the passes of a render and the per-pixel job.
#pragma once
#include <cstdint>

#include "host/blocks.h"

enum OrvellaImage : int32_t {
  kSourceImage = 0,     // the document in the host's pixel format
  kGuidedGreyImage = 1,
  kEqualizedImage = 2,
  kGlowImage = 3,
};

// The filter's own jobs besides the render (kind 2): they work on the images alone and share the
// rows or tiles of their work evenly among the pieces of the run.
enum OrvellaJobKind : int32_t {
  kJobGuidedGrey = 3,  // the guided grey conversion of level 0
  kJobCopyGlow = 4,    // the guided grey image's tiles into the glow image
};

// The data block's run-state words: what the work images were last made with.
enum OrvellaRunState : int32_t { kCachedLevel = 0, kCachedRadiusA = 1, kCachedRadiusB = 2 };

// The grey format of the guided grey, equalised and glow images for a source format.
int32_t greyFormatFor(int32_t sourceFormat);

// How many times each stage of the passes has run since the images were created; the tests
// read them to see what the pass cache saved.
struct OrvellaStageCounts {
  int32_t greyConversions;
  int32_t equalizations;
  int32_t glowBlurs;
  int32_t renders;
};
extern OrvellaStageCounts gOrvellaStageCounts;
