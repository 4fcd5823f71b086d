// Orvella's fields inside the framework's blocks: the parameters, the engine's pass cache and
// its curve tables.
#pragma once
#include <cstdint>

#include "host/pluginabi.h"

// The live parameters. Sliders are 0..100; colours hold 16-bit components.
struct OrvellaParameters {
  RGBColor guideColor;  // weights of the colour-to-grey conversion
  RGBColor tintColor;   // colour of the tint curve at mid-grey
  int32_t detailSize;   // equalisation radius = value x 2
  int32_t glowSize;     // glow blur radius = value x 3
  int32_t colorize;
  int32_t softGlow;
  int32_t colorSaturation;
  int32_t gamma;
  int32_t harshGlow;
  int32_t contrast;
  int32_t dryMix;
  int32_t detailMix;
  int32_t softGlowMix;
  int32_t harshGlowMix;
};
typedef OrvellaParameters FilterParamsFirst;

// Stored in settings files, defaulted, copied and partly randomised, but read by nothing else:
// they keep the layout of the settings format.
struct OrvellaKeptFields {
  int32_t k1, k2, k3, k4, k5, k6, k7, k8, k9, k10, k11, k12, k13, k14, k15, k16, k17, k18;
  RGBColor c2, c3, c4, c5;
  float f1, f2, f3, f4, f5, f6, f7, f8;
};
typedef OrvellaKeptFields FilterParamsSecond;

// What a render pass works on: pyramid level L (scale 2^L), the zoom and scroll offsets that map
// a viewport pixel to a document pixel, the two radii and the rectangles at level L.
struct OrvellaPass {
  int32_t level;
  int32_t scale;
  int32_t zoom;
  int32_t scrollX, scrollY;
  int32_t radiusA;  // equalisation
  int32_t radiusB;  // glow blur
  VRect workRect;
  VRect blurRect;
};

// What earlier passes of the run left in the work images. The cached level and the two radii
// live in the data block's run-state words, which every Start sets to -1; the rest is emptied
// whenever the work images are created.
struct OrvellaPassCache {
  uint8_t guideCached;  // guideColor holds the colour the guided grey image was made with
  RGBColor guideColor;
  uint8_t equalizedValid;
  uint8_t glowValid;  // a cancelled pass may leave the glow unmade while the level is stored
  VRect workRect;
};

// The guide colour's weights and 8-bit tables, made on the host's thread for the conversion jobs.
struct GuideMixFields {
  float weights[3];
  float sum;
  int32_t tables[3][256];
};

struct FilterDataFields {
  OrvellaPass pass;
  OrvellaPassCache cache;
  GuideMixFields guideMix;
};

constexpr int kCurveEntries = 1502;  // x = i / 1500; a lookup at 1 reads entries 1500 and 1501

struct FilterWorkTables {
  float harshGlowCurve[kCurveEntries];
  float contrastCurve[kCurveEntries];
  float gammaCurve[kCurveEntries];
};
