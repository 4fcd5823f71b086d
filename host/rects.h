// The three rectangle types and the rectangle arithmetic shared by the framework. A
// rectangle is half-open and empty when left >= right or top >= bottom; nothing here
// normalises empty rectangles.
#pragma once
#include <cstdint>

#include "host/pluginabi.h"

// The layout of a Windows RECT, declared here so the framework needs no Windows header.
struct WindowsRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
static_assert(sizeof(WindowsRect) == 16, "WindowsRect must match RECT");

VRect makeVRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void setVRect(VRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Each coordinate keeps its low 16 bits.
void setShortRect(Rect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
Rect packShortRect(int32_t top, int32_t left, int32_t bottom, int32_t right);

VRect shortRectToVRect(Rect rect);
Rect windowsRectToShortRect(WindowsRect rect);
VRect windowsRectToVRect(WindowsRect rect);
WindowsRect shortRectToWindowsRect(Rect rect);
WindowsRect vRectToWindowsRect(VRect rect);

bool isRectEmpty(VRect rect);
bool rectsEqual(VRect a, VRect b);
// May be empty; it is not normalised.
VRect intersectRects(VRect a, VRect b);
VRect offsetRect(VRect rect, int32_t dh, int32_t dv);
void insetRect(VRect* rect, int32_t dh, int32_t dv);
// Every coordinate times num over den, divided as integers; den 0 counts as 1.
void scaleRect(VRect* rect, int32_t num, int32_t den);
// The same size with its top-left corner at 0, 0.
VRect rectAtOrigin(VRect rect);
// The rectangle's size centred in the frame.
VRect centerRect(VRect rect, VRect frame);
// The rectangle's size at the frame's top-left corner, cut to the frame.
VRect placeRectAt(VRect rect, VRect frame);
// Moved, never resized, so that it lies inside the bounds; one larger than the bounds ends
// aligned to their right and bottom.
VRect moveRectIntoBounds(VRect rect, VRect bounds);
