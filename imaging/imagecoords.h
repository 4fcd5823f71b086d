// Size fitting and pixel-to-unit coordinate helpers; stateless, safe on worker threads.
#pragma once
#include <cstdint>

#include "imaging/pyramidimage.h"

// Scales the pair so that the larger side becomes `side` (each side at least 1).
void fitSizeToSide(int32_t* width, int32_t* height, int32_t side);
// Keeps the proportions referenceWidth : referenceHeight, deriving the height from the width
// (widthGiven) or the width from the height.
void proportionalScale(int32_t referenceWidth, int32_t referenceHeight, int32_t* width,
                       int32_t* height, bool widthGiven);
// Unit coordinates of the centre of pixel (x, y) in a raster of width x height.
void pixelToUnitUv(int32_t x, int32_t y, int32_t width, int32_t height, float* u, float* v);
// Unit coordinates of the centre of level-0 pixel (x, y) of an image.
void pixelCenterToImageUv(int32_t x, int32_t y, const PyramidImage* image, float* u, float* v);
