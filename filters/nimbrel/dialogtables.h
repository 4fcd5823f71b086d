// Nimbrel's main-dialog tables: what each control id is, the layout, the label texts, the
// transfer between controls and parameters, and the geometry of the dial control.
#pragma once
#include <cstdint>

#include "dialog/controls.h"
#include "dialog/controltables.h"
#include "host/blocks.h"
#include "host/hooks.h"
#include "host/rects.h"


// The layout rectangle of ids 0..150 (96 dpi; entry 0 is the whole dialog); false and out
// untouched for other ids.
bool controlRect(int32_t id, WindowsRect* out);


// The slider pairs: slider id, edit-box id and the parameter key each one shows.
struct SliderBinding {
  int16_t slider;
  int16_t edit;
  uint32_t key;
  int32_t maximum;
};
extern const SliderBinding kNimbrelSliders[5];

// The dial's needle: from 26 right and 27 down of the control's corner to the point at radius
// 24 in the direction of the angle (degrees, 0 up, clockwise).
struct DialNeedle {
  int32_t fromX, fromY, toX, toY;
};
DialNeedle dialNeedle(int32_t left, int32_t top, int32_t angleDegrees);
