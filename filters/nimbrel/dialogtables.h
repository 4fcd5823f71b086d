// Nimbrel's main-dialog tables: what each control id is, the layout, the label texts, the
// transfer between controls and parameters, and the geometry of the dial control.
#pragma once
#include <cstdint>

#include "host/blocks.h"
#include "host/rects.h"

// The description of one main-dialog control, as the dialog reads it for a control id.
struct ControlInfo {
  int16_t editPartner;  // slider pairs: the id of the edit box
  int16_t primaryId;    // slider pairs: the slider's id; otherwise the control's own id
  int32_t kind;         // ControlKind; -1 for an id that is no framework control
  int32_t skinBitmap;
  int32_t secondBitmap;
  int32_t disabledBitmap;
  int32_t icon;
  int32_t labelIndex;
  int32_t minimum;  // labels: the text alignment
  int32_t maximum;
};

enum ControlKindCode : int32_t {
  kControlNone = -1,
  kControlSlider = 0,
  kControlLabel = 1,
  kControlPushButton = 4,
  kControlImageButton = 7,
  kControlCombo = 13,
  kControlDial = 17,
  kControlIcon = 18,
  kControlMemoryDot = 25,
  kControlThumbnail = 26,
};

constexpr int32_t kControlIdCount = 200;
constexpr int32_t kLayoutEntries = 151;

ControlInfo controlInfo(int32_t id);
// The layout rectangle of ids 0..150 (96 dpi; entry 0 is the whole dialog); false and out
// untouched for other ids.
bool controlRect(int32_t id, WindowsRect* out);
const char* parameterLabel(int32_t index);

// The dialog's side of the transfer: the value of every control id.
struct ControlValues {
  int32_t value[kControlIdCount];
};

// direction 1: controls to parameters; 0: parameters to controls.
void transferParameterControls(PluginParameters* p, ControlValues* controls, int direction);
// Marks the blend combo and the next-blend button disabled (enable flag 0) for 32-bit
// documents, which are not blended.
void enableDependentControls(int32_t enableFlags[kControlIdCount], bool thirtyTwoBit);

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
