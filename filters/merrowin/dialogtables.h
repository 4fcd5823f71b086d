// Merrowin's main-dialog tables: what each control id is, the label texts,
// which parameter each control shows, and the style combo's item texts.
#pragma once
#include <cstdint>

#include "host/paramtable.h"

// The description of one control id, as the dialog reads it.
struct MerrowinControlInfo {
  int16_t editPartner;  // a slider's edit box
  int16_t primaryId;    // a slider pair's slider, else the control's own id
  int32_t kind;         // ControlKind; -1 not a framework control
  int32_t skinBitmap;
  int32_t secondBitmap;
  int32_t disabledBitmap;
  int32_t icon;
  int32_t labelIndex;   // the JPEG resource of a picture
  int32_t minimum;      // a label's alignment (0 right)
  int32_t maximum;
};

// Merrowin's layout has no per-control rectangles of its own; its base width.
constexpr int32_t kLayoutBaseWidth = 1006;

// Either id of a slider pair answers with the pair's record; unknown ids get the defaults.
MerrowinControlInfo merrowinControlInfo(int32_t id);
// "-undef string-" for indices without a text.
const char* merrowinParameterLabel(int32_t index);
// The parameter a slider, combo, swatch (its red) or pad (its x) shows; null for other ids.
const ParamSpec* parameterOfControl(int32_t id);
// The controls disabled for 32-bit documents: the blend combo, its label and the next-mode button.
extern const int32_t kControlsDisabledFor32Bit[3];
// The text of a water-style combo item.
const char* waterStyleItemText(int32_t value);
// The values the dialog set-up adds to the style combo.
extern const int32_t kWaterStyleItems[2];
