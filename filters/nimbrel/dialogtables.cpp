// Nimbrel's main-dialog tables.
#include "dialogtables.h"

#include <cmath>

#include "host/paramtable.h"
#include "parameters.h"

namespace {

constexpr int32_t kSliderSkin = 156;
constexpr int16_t kGlueCombo = 26;
constexpr int16_t kNextGlueButton = 12;

const LabelRow kLabels[] = {{14, 3}, {17, 2}, {20, 11}, {25, 9}, {38, 6}, {39, 7}, {35, -1}};

const IconRow kImageButtons[] = {{12, 231}, {22, 241}, {23, 237}, {24, 240},  {28, 242}, {32, 5},
                                 {33, 169}, {115, 225}, {116, 235}, {117, 232}, {150, 236}};

// The slider rows: label, slider and edit ids with the label's top.
struct SliderRow {
  int16_t label, slider, edit;
  int16_t labelTop;
};
const SliderRow kSliderRows[] = {
    {38, 36, 37, 17},   // Blur
    {14, 10, 7, 59},    // Hues
    {17, 6, 21, 101},   // Colorize
    {39, 41, 40, 143},  // Haze
    {20, 13, 29, 185},  // Dreaminess
};

const LayoutRow kFixedLayout[] = {
    {0, {0, 0, 556, 779}},
    {25, {233, 15, 249, 68}},      // "Glue"
    {26, {233, 71, 249, 188}},     // blend combo
    {12, {236, 215, 250, 230}},    // next blend mode
    {18, {10, 270, 370, 764}},     // preview
    {119, {386, 270, 482, 366}},   // thumbnail
    {35, {424, 410, 447, 765}},    // status line
    {2, {510, 411, 539, 481}},     // Cancel
    {3, {510, 694, 539, 764}},     // OK
    // The command buttons in a row under the sliders, the zoom buttons (out, the zoom text, in)
    // right-aligned between the status line and OK, the About icon beside Cancel's row.
    {22, {280, 15, 309, 45}},      {24, {280, 47, 309, 77}},   {23, {280, 79, 309, 109}},
    {28, {280, 111, 309, 141}},    {115, {280, 143, 309, 173}}, {116, {280, 175, 309, 205}},
    {117, {280, 207, 309, 237}},   {150, {320, 15, 349, 45}},   {33, {472, 672, 496, 696}},
    {34, {472, 696, 496, 738}},    {32, {472, 742, 496, 766}},    {16, {506, 15, 538, 47}},
};

const SliderBinding* sliderOf(int32_t id) {
  for (const SliderBinding& s : kNimbrelSliders)
    if (s.slider == id || s.edit == id) return &s;
  return nullptr;
}

StoredRect storedRect(int32_t id) {
  if (const LayoutRow* row = findControlRow(kFixedLayout, id)) return row->rect;
  for (const SliderRow& r : kSliderRows) {
    if (id == r.label) return StoredRect{r.labelTop, 15, int16_t(r.labelTop + 16), 68};
    // The row's centre line lies 4 pixels below the label's top, where its words stand: the
    // slider and the value box (wide enough for "250" inside its margins) are centred on it, 13
    // pixels high, a whole number of dialog units, so that every row gets the same height. The
    // value box takes its font's height about that centre when the dialog opens.
    if (id == r.slider) return StoredRect{int16_t(r.labelTop - 2), 71, int16_t(r.labelTop + 11), 206};
    if (id == r.edit) return StoredRect{int16_t(r.labelTop - 2), 212, int16_t(r.labelTop + 11), 251};
  }
  if (id >= 121 && id <= 145) {
    // The memory dots run in a row beside the thumbnail, under the preview.
    const int32_t i = id - 121;
    const int16_t left = static_cast<int16_t>(380 + i * 15);
    return StoredRect{390, left, 402, int16_t(left + 12)};
  }
  // Everything Nimbrel does not show lies below the dialog.
  return StoredRect{int16_t(700 + id), 0, int16_t(710 + id), 10};
}

}  // namespace

const SliderBinding kNimbrelSliders[5] = {
    {6, 21, fourCharCode("0001"), 200},   // colorize
    {10, 7, fourCharCode("0006"), 100},   // hues
    {13, 29, fourCharCode("0005"), 100},  // dreaminess
    {36, 37, fourCharCode("0003"), 250},  // blur
    {41, 40, fourCharCode("0004"), 100},  // haze
};

ControlInfo controlInfo(int32_t id) {
  ControlInfo info = kDefaultControlInfo;
  if (id < 0 || (id & 0x8000)) return info;
  if (const SliderBinding* s = sliderOf(id)) {
    info.kind = kControlSlider;
    info.primaryId = s->slider;
    info.editPartner = s->edit;
    info.skinBitmap = kSliderSkin;
    info.maximum = s->maximum;
    return info;
  }
  info.primaryId = static_cast<int16_t>(id);
  if (describeRowControl(&info, kLabels, kImageButtons, id)) return info;
  switch (id) {
    case 2:
    case 3: info.kind = kControlPushButton; return info;
    case 16: info.kind = kControlIcon; return info;
    case kGlueCombo: info.kind = kControlCombo; return info;
    case 119: info.kind = kControlThumbnail; return info;
    default: break;
  }
  if (id >= 121 && id <= 145) {
    info.kind = kControlMemoryDot;
    return info;
  }
  info.primaryId = -1;
  return info;
}

bool controlRect(int32_t id, WindowsRect* out) {
  if (id < 0 || id >= kLayoutEntries) return false;
  *out = storedControlRect(storedRect(id), id, controlInfo(id).kind);
  return true;
}

const char* parameterLabel(int32_t index) {
  switch (index) {
    case 1: return "E";
    case 2: return "Colorize";
    case 3: return "Hues";
    case 4: return "#1";
    case 5: return "Gamma";
    case 6: return "Blur";
    case 7: return "Haze";
    case 8: return "Preview";
    case 9: return "Glue";
    case 10: return "random settings";
    case 11: return "Dreaminess";
    default: return "-undef string-";
  }
}

void transferParameterControls(PluginParameters* p, ControlValues* controls, int direction) {
  const ParamSpec* glue = findParamByKey(kNimbrelParams, fourCharCode("GLUE"));
  if (direction == 1) {
    for (const SliderBinding& s : kNimbrelSliders)
      setParamValue(*findParamByKey(kNimbrelParams, s.key), p, controls->value[s.slider]);
    setParamValue(*glue, p, controls->value[kGlueCombo]);
    return;
  }
  for (const SliderBinding& s : kNimbrelSliders)
    controls->value[s.slider] = static_cast<int32_t>(paramValue(*findParamByKey(kNimbrelParams, s.key), p));
  controls->value[kGlueCombo] = p->glueMode;
}

void enableDependentControls(int32_t enableFlags[kControlIdCount], bool thirtyTwoBit) {
  if (!thirtyTwoBit) return;
  enableFlags[kGlueCombo] = 0;
  enableFlags[kNextGlueButton] = 0;
}

DialNeedle dialNeedle(int32_t left, int32_t top, int32_t angleDegrees) {
  const double radians = angleDegrees / 57.295779524;
  const int32_t x = left + 26, y = top + 27;
  return DialNeedle{x, y, x + static_cast<int32_t>(24 * std::sin(radians)),
                    y - static_cast<int32_t>(24 * std::cos(radians))};
}

const DialogCommandIds& dialogCommandIds() {
  static const DialogCommandIds ids{115, 28, 12, 23, 117, 116, 16, 22, 24, 150, 26, 35, 25, 351, 779,
                                    "Nimbrel"};
  return ids;
}

int32_t filterComboItemCount() { return 0; }
FilterComboItem filterComboItem(int32_t) { return FilterComboItem{-1, 0, "*"}; }
bool handleFilterCommand(PluginData*, int32_t) { return false; }
const char* filterToolTip(int32_t) { return nullptr; }
bool choosePreviewPoint(PluginData*, int32_t, int32_t, int32_t, int32_t) { return false; }

bool dialNeedleFor(int32_t left, int32_t top, int32_t angleDegrees, int32_t needle[4]) {
  const DialNeedle n = dialNeedle(left, top, angleDegrees);
  needle[0] = n.fromX, needle[1] = n.fromY, needle[2] = n.toX, needle[3] = n.toY;
  return true;
}
