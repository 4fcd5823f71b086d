// The guided grey conversion: the source colours to grey with weights from the guide colour.
#pragma once
#include <cstdint>

#include "host/pluginabi.h"
#include "imaging/pyramidimage.h"

// The three weights of a guide colour (its components / 65535); a guide whose weights sum
// below 0.001 weighs the channels equally.
void guideWeights(RGBColor guide, float weights[3], float* sum);
// The 8-bit tables: table[c][i] = trunc(i x weight c / sum).
void buildGuideTables8(RGBColor guide, int32_t tables[3][256]);

// Fills level 0 of the grey image from the source image and rebuilds its pyramid. RGBA 8-bit
// goes to grey 8-bit through the tables, RGBA 16-bit to grey 16-bit and RGBA float to grey float
// through the weighted sums. Nothing happens unless both images have tiles, the same size and the
// same top level, and their formats pair up.
void guidedGreyConversion(const PyramidImage* source, PyramidImage* grey, RGBColor guide);
