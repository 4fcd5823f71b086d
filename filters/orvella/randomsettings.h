// Orvella's random settings beyond the Dice hook: the draws of the two colour buttons.
#pragma once
#include <cstdint>

#include "host/blocks.h"

// The two colour buttons: a pale tint and a vivid guide colour of random hue.
void randomizeTintColor(PluginParameters* p);
void randomizeGuideColor(PluginParameters* p);
// A colour of hue b / 255, saturation s and lightness 0.5 in 16-bit components.
RGBColor randomHueColor(int32_t b, float saturation);
