// Sombrant's main-dialog tables: what each control id is, the layout, the label texts, the
// transfer between controls and parameters, the shape combo and the centre click.
#pragma once
#include <cstdint>

#include "dialog/controls.h"
#include "dialog/controltables.h"
#include "host/blocks.h"
#include "host/hooks.h"
#include "host/rects.h"

constexpr int16_t kPreviewControl = 18;
constexpr int16_t kShapeCombo = 67;
constexpr int16_t kGlueCombo = 73;

// The layout rectangle of ids 0..150 (96 dpi; entry 0 is the whole dialog); other ids give an
// empty rectangle and false.
bool controlRect(int32_t id, WindowsRect* out);

// The shape combo's items, in order: item value and text.
struct ComboItem {
  int32_t value;
  const char* text;
};
extern const ComboItem kShapeComboItems[3];

// A click in the preview sets the centre at once only while the preview shows the whole image;
// otherwise the press starts panning and the centre follows a release without a drag.
bool previewClickSetsCenterAtOnce(const PluginParameters* p, const PluginData* data);
