// Orvella's main-dialog tables: what each control id is, the layout, the label texts, and the
// transfer between controls and parameters.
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
};
extern const SliderBinding kOrvellaSliders[12];
