// Whole-image operations: copies with format conversion, resampling into a rectangle, and the
// full-size render into the export image.
#pragma once
#include <cstdint>

#include "imaging/pyramidimage.h"

// Copies the common area of two levels (both anchored at 0, 0), converting between colour and
// grey formats through the unit range.
void copyImageLevel(PyramidImage* source, PyramidImage* destination, int32_t sourceLevel,
                    int32_t destinationLevel);
// Makes destination show source: a pixel copy when the sizes match, else a resampling; then
// the destination's pyramid is rebuilt.
void copyImage(PyramidImage* source, PyramidImage* destination);
// Draws the whole source into destinationRect of level 0 of destination, sampling trilinearly
// at the level that the width ratio of the two rectangles (less bias) selects.
void resampleImage(PyramidImage* source, PyramidImage* destination, VRect sourceRect,
                   VRect destinationRect, float bias);

// Renders the filter at full size into the WorkRecord's export image for export kinds 3 and 6
// (other kinds render nothing and succeed).
bool renderExportImage(PluginData* data, PyramidImage* image, int32_t layer, int32_t exportKind);
// The filter's full render into the image, the document's selection applied at the image's size;
// false when it could not be made (work images or their memory missing, a refused step, a
// result already failed), when the image holds no finished picture. The session's result is
// left as it was.
bool renderFullImage(PluginData* data, PyramidImage* image);
