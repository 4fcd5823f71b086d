// Windows bitmaps made from framework images and images drawn resampled into windows. Handles
// travel as void* (HBITMAP, HWND, HDC) so that portable code may include this header; the
// functions exist on Windows builds only.
#pragma once
#include <cstdint>

#include "host/pluginabi.h"

struct PyramidImage;

#if defined(_WIN32)
// A device-dependent bitmap of level 0 of an RGBA8 image, for the screen; null for a missing
// image, one without pixels or of another format, or when memory runs out. The caller deletes
// it with DeleteObject.
void* createBitmapFromImage(const PyramidImage* image);
// Resamples level 0 of the image to the rectangle's size and copies the result to the
// rectangle's top-left corner of the window's client area.
void drawImageResampled(void* window, PyramidImage* image, VRect rect);
// The same into a device context the caller holds.
void drawImageResampledToDc(void* dc, PyramidImage* image, VRect rect);
#endif
