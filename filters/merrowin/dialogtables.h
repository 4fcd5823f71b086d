// Merrowin's main-dialog tables: what each control id is, the layout, the label texts, which
// parameter each control shows, and the style combo's item texts.
#pragma once
#include <cstdint>

#include "dialog/controls.h"
#include "dialog/controltables.h"
#include "host/hooks.h"
#include "host/paramtable.h"
#include "host/rects.h"

// The width of the whole dialog (layout entry 0).
constexpr int32_t kLayoutBaseWidth = 1006;

// The rectangle of a control id (left, top, right, bottom) in pixels at 96 dpi, from which the
// dialog template is made; false and out untouched for an id the dialog does not show.
bool controlRect(int32_t id, WindowsRect* out);

// The parameter a slider, combo, swatch (its red) or pad (its x) shows; null for other ids.
const ParamSpec* parameterOfControl(int32_t id);
// The controls disabled for 32-bit documents: the blend combo, its label and the next-mode button.
extern const int32_t kControlsDisabledFor32Bit[3];
// The text of a water-style combo item.
const char* waterStyleItemText(int32_t value);
// The values the dialog set-up adds to the style combo.
extern const int32_t kWaterStyleItems[2];
