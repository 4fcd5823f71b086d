// The guided grey conversion: the source colours to grey with weights from the guide colour.
#pragma once
#include <cstdint>

#include "host/blocks.h"
#include "imaging/pyramidimage.h"

// The three weights of a guide colour (its components / 65535); a guide whose weights sum
// below 0.001 weighs the channels equally.
void guideWeights(RGBColor guide, float weights[3], float* sum);

// What a conversion needs: the weights and, for 8-bit sources, the tables
// table[c][i] = trunc(i x weight c / sum).
typedef GuideMixFields GuideMix;
void makeGuideMix(RGBColor guide, GuideMix* mix);

// True when the grey image can take the source's conversion: both with tiles, the same size and
// top level, and formats that pair up (RGBA 8-bit to grey 8-bit, RGBA 16-bit to grey 16-bit,
// RGBA float to grey float).
bool guidedGreyPairs(const PyramidImage* source, const PyramidImage* grey);
// Converts rows top..bottom-1 of level 0.
void guidedGreyRows(const PyramidImage* source, PyramidImage* grey, const GuideMix& mix,
                    int32_t top, int32_t bottom);
// The whole conversion on the calling thread: level 0, then the grey image's pyramid.
void guidedGreyConversion(const PyramidImage* source, PyramidImage* grey, RGBColor guide);
