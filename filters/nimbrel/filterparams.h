// Nimbrel's fields inside the framework's blocks.
#pragma once
#include <cstdint>

#include "host/pluginabi.h"

// The live parameters and the kept fields, which settings files store and the copy carries
// so their layout stays, but which no engine reads.
struct NimbrelParameters {
  int32_t colorize;    // 0..200
  int32_t hues;        // 0..100
  int32_t blur;        // 0..250
  int32_t haze;        // 0..100
  int32_t dreaminess;  // 0..100
  int32_t kept1, kept2, kept3, kept4, kept5;
};

struct FilterParamsFirst {
  NimbrelParameters nimbrel;
};

struct FilterParamsSecond {
  int32_t unused;
};

// How the kernel reads the glow image: 8-bit or 16-bit glow samples mixed in integers, or
// unit-range mixing in floats for 32-bit documents.
enum GlowMixKind : int32_t { kMixGlow8 = 0, kMixGlow16 = 1, kMixFloat = 2 };

// The glow set-up of the current render pass, written before its jobs start.
struct FilterDataFields {
  int32_t hueFold[256];  // the saw-tooth fold of channel values
  int32_t level;         // pyramid level L of the pass
  int32_t zoom;          // document pixels per viewport pixel (1 outside the preview)
  int32_t scrollX, scrollY;
  int32_t blurRadius;    // trunc(f) clamped to 2..300
  float blurRadiusF;     // f clamped to 2..300
  VRect visibleRect;     // the rendered area at level L
  VRect glowRect;        // the folded and blurred area at level L
  int32_t mixKind;       // GlowMixKind
};

// The hue fold of every 16-bit channel value, rebuilt with the fold table each pass.
struct FilterWorkTables {
  uint16_t fold16[65536];
};
