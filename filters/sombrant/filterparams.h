// Sombrant's fields inside the parameter block: the live parameters and the kept fields that
// settings files carry.
#pragma once
#include <cstdint>

#include "host/pluginabi.h"

enum VignetteShape : int32_t {
  kShapeRound = 1,  // an ellipse around the centre
  kShapeWide = 2,   // a horizontal band: vertical distance only
  kShapeTall = 3,   // a vertical band: horizontal distance only
};

struct SombrantParameters {
  RGBColor vignetteColor;
  RGBColor sepiaColor;
  int32_t focus;
  int32_t vignette;
  int32_t dampen;
  uint8_t highQuality;
  int32_t sepia;
  int32_t colorBlur;
  int32_t colorBlurWidth;
  int32_t saturation;  // -100..100, 50 leaves the saturation as it is
  uint8_t uniformSepia;
  uint8_t centerVignette;
  int32_t clearArea;
  int32_t shape;  // VignetteShape
  float centerX, centerY;  // unit coordinates of the filtered area
};
typedef SombrantParameters FilterParamsFirst;

// Stored in settings files, defaulted, copied and partly randomised, read by nothing else; they
// keep the file layout of the format.
struct SombrantKeptFields {
  int32_t k1, k2, k3, k4, k5, k6, k7, k8, k9, k10;
  int32_t k11, k12, k13, k14, k15, k16, k17, k18, k19;
  RGBColor ca, cb, cc, cd, ce, cf;
  float f1, f2, f3, f4, f5, f6;
};
typedef SombrantKeptFields FilterParamsSecond;

struct FilterDataFields {
  int32_t unused;
};

struct FilterWorkTables {
  int32_t unused;
};
