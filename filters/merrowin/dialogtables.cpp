// Merrowin's dialog tables and layout.
#include "dialogtables.h"

#include "host/hostrecord.h"
#include "parameters.h"
#include "randomsettings.h"
#include "waterscene.h"

namespace {

struct Row {
  int16_t id;
  ControlInfo info;
};

constexpr ControlInfo control(int16_t id, int32_t kind) {
  return ControlInfo{-1, id, kind, -1, -1, -1, -1, 0, 0, 100};
}
constexpr ControlInfo iconButton(int16_t id, int32_t icon) {
  return ControlInfo{-1, id, kControlImageButton, -1, -1, -1, icon, 0, 0, 100};
}
constexpr ControlInfo slider(int16_t id, int16_t edit, int32_t skin, int32_t label,
                                     int32_t lo = 0, int32_t hi = 100) {
  return ControlInfo{edit, id, kControlSlider, skin, -1, -1, -1, label, lo, hi};
}
constexpr ControlInfo label(int16_t id, int32_t index) {
  return ControlInfo{-1, id, kControlLabel, -1, -1, -1, -1, index, 0, 100};
}
// A colour swatch whose label index gives the colour chooser its prompt.
constexpr ControlInfo swatch(int16_t id, int32_t label) {
  return ControlInfo{-1, id, kControlSwatch, -1, -1, -1, -1, label, 0, 100};
}
constexpr ControlInfo picture(int16_t id, int32_t jpeg) {
  return ControlInfo{-1, id, kControlPicture, -1, -1, -1, -1, jpeg, 0, 100};
}

const Row kControls[] = {
    {2, control(2, kControlPushButton)},
    {3, control(3, kControlPushButton)},
    {25, control(25, kControlIcon)},
    {21, iconButton(21, 188)},
    {26, iconButton(26, 186)},
    {27, iconButton(27, 236)},
    {32, iconButton(32, 5)},
    {33, iconButton(33, 169)},
    {35, iconButton(35, 185)},
    {40, iconButton(40, 235)},
    {69, iconButton(69, 234)},
    {72, iconButton(72, 184)},
    {74, iconButton(74, 187)},
    {75, iconButton(75, 164)},
    {98, iconButton(98, 225)},
    {76, label(76, -1)},
    {101, control(101, kControlIcon)},
    {119, control(119, kControlThumbnail)},
    {37, slider(37, 86, 102, -1)},
    {57, slider(57, 91, 102, -1)},
    {39, slider(39, 85, 102, -1)},
    {103, slider(103, 104, 102, -1)},
    {55, slider(55, 90, 102, -1)},
    {12, slider(12, 79, 102, -1)},
    {51, slider(51, 83, 102, -1)},
    {59, slider(59, 92, 101, 1)},
    {63, slider(63, 94, 101, 1)},
    {65, slider(65, 81, 101, 1)},
    {61, slider(61, 93, 101, 1)},
    {152, slider(152, 153, 102, -1, -90, 90)},
    {7, swatch(7, 25)},    // "Color", the colour chooser's prompt
    {120, swatch(120, 36)},  // "Glitter"
    {150, ControlInfo{-1, 150, kControlPad, 156, 306, -1, -1, 0, 0, 100}},
    {73, control(73, kControlCombo)},
    {147, control(147, kControlCombo)},
    {43, picture(43, 344)},
    {46, picture(46, 343)},
    {47, picture(47, 345)},
    {36, label(36, 11)},
    {56, label(56, 28)},
    {38, label(38, 12)},
    {102, label(102, 6)},
    {151, label(151, 37)},
    {146, label(146, 35)},
    {58, label(58, 18)},
    {62, label(62, 22)},
    {64, label(64, 23)},
    {60, label(60, 19)},
    {114, label(114, 25)},
    {149, label(149, 36)},
    {54, label(54, 27)},
    {22, label(22, 9)},
    {50, label(50, 17)},
    {70, label(70, 13)},
};

const char* const kLabels[] = {
    nullptr, "E", "Auto preview", "u1", "u2", "u3", "Altitude", "u4", "u5", "Height", "u6",
    "Horizon", "Perspective", "Glue", "u8", "u9", "u10", "Undulation", "Waviness", "Blur", "u11",
    "u12", "Complexity", "Brilliance", "u13", "Color", "u15", "Size", "Offset", "Merrowin",
    "Merrowin", "An error occurred while translating a document on a locked disk.",
    "An error occurred while translating a document.", "random settings", "Color", "Style",
    "Glitter", "Spin"};

struct Binding {
  int16_t id;
  uint32_t key;
};

const Binding kBindings[] = {
    {37, fourCharCode("0019")},  {57, fourCharCode("0020")},  {152, fourCharCode("0021")},
    {39, fourCharCode("0029")},  {103, fourCharCode("0030")}, {59, fourCharCode("0031")},
    {63, fourCharCode("0032")},  {65, fourCharCode("0033")},  {61, fourCharCode("0034")},
    {55, fourCharCode("0035")},  {12, fourCharCode("0036")},  {51, fourCharCode("0037")},
    {147, fourCharCode("0022")}, {73, fourCharCode("GLUE")},  {7, fourCharCode("0001")},
    {120, fourCharCode("0026")}, {150, fourCharCode("0023")},
};

}  // namespace

const int32_t kControlsDisabledFor32Bit[3] = {73, 70, 21};
const int32_t kWaterStyleItems[2] = {kStyleSimple, kStyleComplex};

ControlInfo controlInfo(int32_t id) {
  for (const Row& row : kControls)
    if (row.id == id || (row.info.kind == kControlSlider && row.info.editPartner == id)) return row.info;
  if (id >= 121 && id <= 145) return control(static_cast<int16_t>(id), kControlMemoryDot);  // memory dots
  return kDefaultControlInfo;
}

const char* parameterLabel(int32_t index) {
  const int32_t count = static_cast<int32_t>(sizeof kLabels / sizeof kLabels[0]);
  if (index < 1 || index >= count) return "-undef string-";
  return kLabels[index];
}

const ParamSpec* parameterOfControl(int32_t id) {
  for (const Binding& b : kBindings)
    if (b.id == id) return findParamByKey(kMerrowinParams, b.key);
  return nullptr;
}

const char* filterToolTip(int32_t id) { return id == 75 ? "New seed" : nullptr; }

const char* waterStyleItemText(int32_t value) {
  switch (value) {
    case 0: return "0";
    case 1: return "Simple";
    case 2: return "Complex";
    case 3: return "3";
    case 4: return "4";
    default: return "*";
  }
}

// Sliders and combos hold their parameter's value; the swatches their colour and the pad the
// light direction.
void transferParameterControls(PluginParameters* p, ControlValues* controls, int direction) {
  MerrowinParameters& m = merrowinOf(p);
  for (const Binding& b : kBindings) {
    if (b.id == 7 || b.id == 120 || b.id == 150) continue;
    const ParamSpec& spec = *findParamByKey(kMerrowinParams, b.key);
    if (direction == 1)
      setParamValue(spec, p, controls->value[b.id]);
    else
      controls->value[b.id] = static_cast<int32_t>(paramValue(spec, p));
  }
  uint16_t* colours[2] = {m.waterColour, m.glitterColour};
  const int16_t swatches[2] = {7, 120};
  for (int i = 0; i < 2; ++i) {
    RGBColor& c = controls->swatch[swatches[i]];
    if (direction == 1) {
      colours[i][0] = c.red, colours[i][1] = c.green, colours[i][2] = c.blue;
    } else {
      c = RGBColor{colours[i][0], colours[i][1], colours[i][2]};
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (direction == 1)
      m.light[i] = controls->pad[150][i];
    else
      controls->pad[150][i] = m.light[i];
  }
}

void enableDependentControls(int32_t enableFlags[kControlIdCount], bool thirtyTwoBit) {
  if (!thirtyTwoBit) return;
  for (int32_t id : kControlsDisabledFor32Bit) enableFlags[id] = 0;
}

const DialogCommandIds& dialogCommandIds() {
  static const DialogCommandIds ids{98, 74, 21, 72, 69, 27, 25, 26, 35, 40, 73, 76, 1, 200,
                                    kLayoutBaseWidth, "Merrowin 2", true};
  return ids;
}

int32_t filterComboItemCount() { return 2; }
FilterComboItem filterComboItem(int32_t index) {
  if (index < 0 || index >= 2) return FilterComboItem{-1, 0, "*"};
  return FilterComboItem{147, kWaterStyleItems[index], waterStyleItemText(kWaterStyleItems[index])};
}

// The new-seed button draws another seed of the noise tables from the module's own generator
// (seeded at every run, the same sequence on every build) and changes nothing else.
bool handleFilterCommand(PluginData*, int32_t id) { return handleNewSeedCommand(id); }

// A press on the preview showing the whole image puts the ripple centre there; on a zoomed-in
// preview the press pans, and its release sets nothing.
bool choosePreviewPoint(PluginData* data, int32_t pointH, int32_t pointV, int32_t pictureLeft,
                        int32_t pictureTop) {
  PluginParameters* p = gModule.parameters;
  if (!data || !p || p->zoom != data->maxZoom) return false;
  setCentreFromPreviewPoint(p, data, pointH, pointV, pictureLeft, pictureTop);
  return true;
}
bool dialNeedleFor(int32_t, int32_t, int32_t, int32_t*) { return false; }

// ---- layout ----

namespace {

// Label, slider and edit box of one row, all at one top.
struct SliderRow {
  int16_t label, slider, edit, top;
};

// Three sections under picture headings on the left (the view, the waves, the light), the
// preview on the right; rows 27 pixels apart as in the other filters.
const SliderRow kSliderRows[] = {
    {36, 37, 86, 42},    // Horizon
    {56, 57, 91, 69},    // Offset
    {151, 152, 153, 96}, // Spin
    {38, 39, 85, 123},   // Perspective
    {102, 103, 104, 150}, // Altitude
    {54, 55, 90, 216},   // Size
    {22, 12, 79, 243},   // Height
    {50, 51, 83, 270},   // Undulation
    {58, 59, 92, 297},   // Waviness
    {62, 63, 94, 324},   // Complexity
    {64, 65, 81, 390},   // Brilliance
    {60, 61, 93, 417},   // Blur
};

const LayoutRow kFixedLayout[] = {
    {0, {0, 0, 640, 1006}},
    {43, {10, 15, 32, 455}},    // heading: the view
    {46, {184, 15, 206, 455}},  // heading: the waves
    {47, {358, 15, 380, 455}},  // heading: the light
    {146, {216, 318, 232, 362}},  // "Style"
    {147, {214, 368, 230, 455}},  // water style
    {75, {246, 368, 275, 398}},   // new seed
    {150, {390, 364, 475, 449}},  // light direction pad
    {114, {448, 15, 464, 83}},    // "Color"
    {7, {446, 90, 466, 110}},     // water colour
    {149, {448, 130, 464, 198}},  // "Glitter"
    {120, {446, 205, 466, 225}},  // glitter colour
    {70, {500, 15, 516, 83}},     // "Glue"
    {73, {498, 90, 514, 224}},    // blend combo
    {21, {498, 232, 514, 248}},   // next blend mode
    {18, {10, 470, 480, 996}},    // preview
    {119, {494, 470, 590, 566}},  // thumbnail
    {33, {490, 882, 514, 906}},   // zoom out
    {34, {490, 908, 514, 958}},   // zoom text
    {32, {490, 960, 514, 984}},   // zoom in
    {40, {526, 924, 555, 984}},   // presets page
    {25, {598, 15, 630, 47}},     // About
    {76, {606, 57, 622, 440}},    // status line
    {2, {598, 450, 627, 510}},    // Cancel
    {98, {598, 540, 627, 570}},   // Reset
    {26, {598, 572, 627, 602}},   // Save
    {35, {598, 604, 627, 634}},   // Load
    {74, {598, 636, 627, 666}},   // Undo
    {72, {598, 668, 627, 698}},   // Dice
    {69, {598, 700, 627, 730}},   // PSD export
    {27, {598, 732, 627, 762}},   // Info
    {3, {598, 924, 627, 984}},    // OK
};

}  // namespace

bool controlRect(int32_t id, WindowsRect* out) {
  if (const LayoutRow* row = findControlRow(kFixedLayout, id)) {
    *out = WindowsRect{row->rect.left, row->rect.top, row->rect.right, row->rect.bottom};
    return true;
  }
  for (const SliderRow& r : kSliderRows) {
    const int32_t top = r.top;
    if (id == r.label) return *out = WindowsRect{15, top, 83, top + 16}, true;
    // The row's centre line lies 4 pixels below the label's top, where its words stand: the
    // slider and the value box (wide enough for "-90" and "100" inside its margins) are centred
    // on it, 13 pixels high, a whole number of dialog units, so that every row gets the same
    // height. The value box takes its font's height about that centre when the dialog opens.
    if (id == r.slider) return *out = WindowsRect{90, top - 2, 225, top + 11}, true;
    if (id == r.edit) return *out = WindowsRect{232, top - 2, 271, top + 11}, true;
  }
  if (id >= 121 && id <= 145) {
    // The memory dots on a shallow arc in the open space right of the thumbnail, between the
    // zoom row and the command buttons, 13 pixels apart so that no two overlap.
    const int32_t i = id - 121;
    const int32_t left = 576 + 13 * i;
    const int32_t sag = 24 * i * (24 - i) / 144;
    const int32_t top = 540 - sag;
    *out = WindowsRect{left, top, left + 12, top + 12};
    return true;
  }
  return false;
}
