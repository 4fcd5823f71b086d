// Sombrant's main-dialog tables: what each control id is, the layout, the label texts, the
// transfer between controls and parameters, the shape combo and the centre click.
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
  int32_t labelIndex;  // pictures: the JPEG resource
  int32_t minimum;     // labels: the text alignment (1 left, 0 right)
  int32_t maximum;
};

enum ControlKindCode : int32_t {
  kControlNone = -1,
  kControlSlider = 0,
  kControlLabel = 1,
  kControlCheckbox = 3,
  kControlPushButton = 4,
  kControlImageButton = 7,
  kControlSwatch = 8,
  kControlCombo = 13,
  kControlIcon = 18,
  kControlMemoryDot = 25,
  kControlThumbnail = 26,
  kControlPicture = 28,
};

constexpr int32_t kControlIdCount = 200;
constexpr int32_t kLayoutEntries = 151;
constexpr int16_t kPreviewControl = 18;
constexpr int16_t kShapeCombo = 67;
constexpr int16_t kGlueCombo = 73;

ControlInfo controlInfo(int32_t id);
// The layout rectangle of ids 0..150 (96 dpi; entry 0 is the whole dialog); other ids give an
// empty rectangle and false.
bool controlRect(int32_t id, WindowsRect* out);
const char* parameterLabel(int32_t index);

// The dialog's side of the transfer: the value of every control id and the swatch colours.
struct ControlValues {
  int32_t value[kControlIdCount];
  RGBColor swatch[kControlIdCount];
};

// direction 1: controls to parameters; 0: parameters to controls.
void transferParameterControls(PluginParameters* p, ControlValues* controls, int direction);
// Marks the blend combo, its label and the next-blend button disabled (enable flag 0) for
// 32-bit documents, which are not blended.
void enableDependentControls(int32_t enableFlags[kControlIdCount], bool thirtyTwoBit);

// The shape combo's items, in order: item value and text.
struct ComboItem {
  int32_t value;
  const char* text;
};
extern const ComboItem kShapeComboItems[3];

// A click in the preview sets the centre at once only while the preview shows the whole image;
// otherwise the press starts panning and the centre follows a release without a drag.
bool previewClickSetsCenterAtOnce(const PluginParameters* p, const PluginData* data);
