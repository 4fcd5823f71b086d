// Merrowin's main-dialog tables: what each control id is, the label texts,
// which parameter each control shows, and the style combo's item texts.
#pragma once
#include <cstdint>

#include "dialog/controls.h"
#include "host/hooks.h"
#include "host/paramtable.h"

// Merrowin's layout has no per-control rectangles of its own; its base width.
constexpr int32_t kLayoutBaseWidth = 1006;

// The parameter a slider, combo, swatch (its red) or pad (its x) shows; null for other ids.
const ParamSpec* parameterOfControl(int32_t id);
// The controls disabled for 32-bit documents: the blend combo, its label and the next-mode button.
extern const int32_t kControlsDisabledFor32Bit[3];
// The text of a water-style combo item.
const char* waterStyleItemText(int32_t value);
// The values the dialog set-up adds to the style combo.
extern const int32_t kWaterStyleItems[2];
