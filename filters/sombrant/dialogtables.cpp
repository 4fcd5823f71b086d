// Sombrant's main-dialog tables.
#include "dialogtables.h"

#include "host/paramtable.h"
#include "host/hostrecord.h"
#include "parameters.h"

namespace {

// Sliders, check boxes and combos with the parameter each one shows.
struct ValueBinding {
  int16_t control;
  uint32_t key;
};
const ValueBinding kValueBindings[] = {
    {65, fourCharCode("0017")},  {37, fourCharCode("0007")},  {57, fourCharCode("0011")},
    {59, fourCharCode("0012")},  {103, fourCharCode("0013")}, {51, fourCharCode("0009")},
    {39, fourCharCode("0008")},  {55, fourCharCode("0010")},  {48, fourCharCode("0021")},
    {105, fourCharCode("0016")}, {21, fourCharCode("0014")},  {kShapeCombo, fourCharCode("SBky")},
    {kGlueCombo, fourCharCode("GLUE")},
};

struct SliderRow {
  int16_t slider, edit;
  int32_t skin, labelIndex, minimum;
};
const SliderRow kSliders[] = {
    {37, 86, 101, 1, 0},   {57, 91, 101, 1, 0},   {59, 92, 101, 1, 0},  {39, 85, 102, 0, 0},
    {51, 83, 102, 0, 0},   {55, 90, 102, 0, 0},   {65, 81, 102, 0, 0},  {103, 104, 102, 0, -100},
};

const LabelRow kLabels[] = {
    {6, 3, 1},   {24, 4, 1},   {49, 5, 1},   {36, 11, 0},  {38, 12, 0}, {50, 17, 0}, {54, 27, 0},
    {56, 28, 0}, {58, 18, 0},  {64, 23, 0},  {66, 24, 0},  {70, 13, 0}, {102, 6, 0}, {76, -1, 0},
};

// Next blend mode, PSD export, Save, Reset, the zoom buttons, Load, Dice, Undo, Info, presets.
const IconRow kImageButtons[] = {{4, 231},   {15, 232},  {26, 241}, {29, 225}, {32, 5},  {33, 169},
                                 {35, 240},  {72, 237},  {74, 242}, {146, 235}, {150, 236}};

// The check boxes with the label index of their captions.
const LabelRow kCheckboxes[] = {{21, 4}, {48, 5}, {105, 3}};

struct PictureRow {
  int16_t id;
  int32_t jpeg;
};
const PictureRow kPictures[] = {{151, 276}, {152, 277}, {153, 278}};

// Label, slider and edit of one row, all at one top.
struct RowLayout {
  int16_t label, slider, edit, top;
};
const RowLayout kRowLayouts[] = {
    {64, 65, 81, 47},  {36, 37, 86, 90},   {56, 57, 91, 117},  {58, 59, 92, 143},
    {102, 103, 104, 190}, {50, 51, 83, 217}, {38, 39, 85, 245}, {54, 55, 90, 298},
};

const LayoutRow kFixedLayout[] = {
    {0, {0, 0, 579, 799}},
    {66, {13, 91, 29, 127}},       // "Shape"
    {67, {13, 130, 29, 245}},      // shape combo
    {7, {241, 311, 261, 331}},     // vignette colour
    {9, {294, 311, 314, 331}},     // sepia colour
    // The check boxes carry their captions (the labels 6, 24 and 49), so that a click on the
    // words toggles them too; the labels themselves have no place.
    {105, {271, 130, 287, 265}},   // centre vignette
    {21, {324, 130, 340, 265}},    // uniform sepia
    {48, {352, 130, 368, 265}},    // high quality
    {70, {383, 91, 399, 127}},     // "Glue"
    {73, {383, 130, 399, 245}},    // blend combo
    {4, {386, 271, 400, 286}},     // next blend mode
    {18, {3, 351, 423, 781}},      // preview
    {119, {438, 351, 534, 447}},   // thumbnail
    {76, {480, 485, 498, 784}},    // status line
    {2, {533, 483, 562, 543}},     // Cancel
    {3, {533, 721, 562, 781}},     // OK
    // The command buttons in a row under the blend combo, the zoom buttons (out, the zoom text,
    // in) right-aligned between the status line and OK, the About icon at the lower left.
    {26, {420, 91, 449, 121}},     {35, {420, 123, 449, 153}},  {29, {420, 155, 449, 185}},
    {72, {420, 187, 449, 217}},    {74, {420, 219, 449, 249}},  {15, {420, 251, 449, 281}},
    {146, {452, 91, 481, 121}},    {150, {452, 123, 481, 153}}, {33, {504, 689, 528, 713}},
    {34, {504, 713, 528, 755}},    {32, {504, 759, 528, 783}},    {25, {530, 15, 562, 47}},
};

const SliderRow* sliderOf(int32_t id) {
  for (const SliderRow& s : kSliders)
    if (s.slider == id || s.edit == id) return &s;
  return nullptr;
}

StoredRect storedRect(int32_t id) {
  if (const LayoutRow* row = findControlRow(kFixedLayout, id)) return row->rect;
  for (const RowLayout& r : kRowLayouts) {
    if (id == r.label) return StoredRect{r.top, 91, int16_t(r.top + 16), 127};
    // The row's centre line lies 4 pixels below the label's top, where its words stand: the
    // slider and the value box (wide enough for "-100" inside its margins, clear of the
    // swatches) are centred on it, 13 pixels high, a whole number of dialog units, so that every
    // row gets the same height. The value box takes its font's height about that centre when
    // the dialog opens.
    if (id == r.slider) return StoredRect{int16_t(r.top - 2), 130, int16_t(r.top + 11), 259};
    if (id == r.edit) return StoredRect{int16_t(r.top - 2), 265, int16_t(r.top + 11), 304};
  }
  if (id >= 121 && id <= 145) {
    // The memory dots in a row beside the thumbnail.
    const int16_t left = static_cast<int16_t>(455 + (id - 121) * 13);
    return StoredRect{440, left, 452, int16_t(left + 12)};
  }
  // Everything Sombrant does not show lies below the dialog.
  return StoredRect{int16_t(700 + id), 0, int16_t(710 + id), 10};
}

const ParamSpec& paramOf(uint32_t key) { return *findParamByKey(kSombrantParams, key); }

}  // namespace

const ComboItem kShapeComboItems[3] = {{kShapeRound, "round"}, {kShapeWide, "wide"}, {kShapeTall, "tall"}};

ControlInfo controlInfo(int32_t id) {
  ControlInfo info = kDefaultControlInfo;
  if (id < 0 || (id & 0x8000)) return info;
  if (const SliderRow* s = sliderOf(id)) {
    info.kind = kControlSlider;
    info.primaryId = s->slider;
    info.editPartner = s->edit;
    info.skinBitmap = s->skin;
    info.labelIndex = s->labelIndex;
    info.minimum = s->minimum;
    return info;
  }
  info.primaryId = static_cast<int16_t>(id);
  if (describeRowControl(&info, kLabels, kImageButtons, id)) return info;
  for (const LabelRow& box : kCheckboxes) {
    if (box.id == id) {
      info.kind = kControlCheckbox;
      info.skinBitmap = 148;
      info.secondBitmap = 149;
      info.disabledBitmap = 150;
      info.icon = 151;
      info.labelIndex = box.labelIndex;
      return info;
    }
  }
  for (const PictureRow& row : kPictures) {
    if (row.id == id) {
      info.kind = kControlPicture;
      info.labelIndex = row.jpeg;
      return info;
    }
  }
  switch (id) {
    case 2:
    case 3: info.kind = kControlPushButton; return info;
    case 7: info.kind = kControlSwatch, info.labelIndex = 35; return info;
    case 9: info.kind = kControlSwatch, info.labelIndex = 37; return info;
    case 25: info.kind = kControlIcon; return info;
    case kShapeCombo:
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
  if (id < 0 || id >= kLayoutEntries) {
    *out = WindowsRect{0, 0, 0, 0};
    return false;
  }
  *out = storedControlRect(storedRect(id), id, controlInfo(id).kind);
  return true;
}

const char* parameterLabel(int32_t index) {
  switch (index) {
    case 1: return "E";
    case 2: return "Auto preview";
    case 3: return "Center vignette";
    case 4: return "Uniform sepia";
    case 5: return "High quality";
    case 6: return "Saturation";
    case 7: return "u4";
    case 8: return "u5";
    case 9: return "*z3";
    case 10: return "u6";
    case 11: return "Focus";
    case 12: return "Vignette";
    case 13: return "Glue";
    case 14: return "u8";
    case 15: return "u9";
    case 16: return "u10";
    case 17: return "Dampen";
    case 18: return "CB width";
    case 19: return "*z1";
    case 20: return "u11";
    case 21: return "u12";
    case 22: return "*z2";
    case 23: return "Clear area";
    case 24: return "Shape";
    case 25: return "*z4";
    case 26: return "u15";
    case 27: return "Sepia";
    case 28: return "Color blur";
    case 29:
    case 30: return "Sombrant";
    case 31: return "An error occurred while translating a document on a locked disk.";
    case 32: return "An error occurred while translating a document.";
    case 33: return "random settings";
    case 34: return "u16";
    case 35: return "Choose the vignette color.";
    case 36: return "u18";
    case 37: return "Choose the sepia color.";
    default: return "-undef string-";
  }
}

void transferParameterControls(PluginParameters* p, ControlValues* controls, int direction) {
  SombrantParameters& s = p->filterFirst;
  if (direction == 1) {
    for (const ValueBinding& b : kValueBindings) setParamValue(paramOf(b.key), p, controls->value[b.control]);
    s.vignetteColor = controls->swatch[7];
    s.sepiaColor = controls->swatch[9];
    return;
  }
  for (const ValueBinding& b : kValueBindings)
    controls->value[b.control] = static_cast<int32_t>(paramValue(paramOf(b.key), p));
  controls->swatch[7] = s.vignetteColor;
  controls->swatch[9] = s.sepiaColor;
}

void enableDependentControls(int32_t enableFlags[kControlIdCount], bool thirtyTwoBit) {
  if (!thirtyTwoBit) return;
  enableFlags[kGlueCombo] = 0;
  enableFlags[70] = 0;
  enableFlags[4] = 0;
}

bool previewClickSetsCenterAtOnce(const PluginParameters* p, const PluginData* data) {
  return p->zoom == data->maxZoom;
}

const DialogCommandIds& dialogCommandIds() {
  static const DialogCommandIds ids{29, 74, 4, 72, 15, 146, 25, 26, 35, 150, kGlueCombo, 76, 1, 351,
                                    799, "Sombrant"};
  return ids;
}

int32_t filterComboItemCount() { return 3; }
FilterComboItem filterComboItem(int32_t index) {
  if (index < 0 || index >= 3) return FilterComboItem{-1, 0, "*"};
  return FilterComboItem{kShapeCombo, kShapeComboItems[index].value, kShapeComboItems[index].text};
}
bool handleFilterCommand(PluginData*, int32_t) { return false; }
const char* filterToolTip(int32_t) { return nullptr; }

bool choosePreviewPoint(PluginData* data, int32_t pointH, int32_t pointV, int32_t pictureLeft,
                        int32_t pictureTop) {
  setCenterFromPreviewPoint(gModule.parameters, data, pointH, pointV, pictureLeft, pictureTop);
  return true;
}
bool dialNeedleFor(int32_t, int32_t, int32_t, int32_t*) { return false; }
