// Merrowin's main-dialog layout: the rectangle of every control the dialog shows, in pixels at
// 96 dpi, from which the dialog template is made. Entry 0 is the whole dialog; its width is the
// layout base width.
#pragma once
#include <cstdint>

#include "host/rects.h"

// The rectangle of a control id (left, top, right, bottom); false and out untouched for an id the
// dialog does not show.
bool controlRect(int32_t id, WindowsRect* out);
