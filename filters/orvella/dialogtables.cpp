// Orvella's main-dialog tables.
#include "dialogtables.h"

#include <cmath>

#include "host/paramtable.h"
#include "host/hostrecord.h"
#include "parameters.h"
#include "randomsettings.h"

namespace {

// Skin bitmap ids given to sliders by controlInfo.
constexpr int32_t kSkinPlain = 101;
constexpr int32_t kSkinEven = 102;  // sliders whose label index is 1 ("E")

// Pairs of a control id and a second number that describeRowControl reads along with
// kImageButtons. The label ids match the ids kRowTops places.
const LabelRow kLabels[] = {{36, 11}, {38, 12}, {40, 15}, {42, 13}, {46, 16}, {50, 17},
                            {54, 27}, {58, 18}, {60, 19}, {62, 22}, {64, 23}, {66, 24},
                            {100, 14}, {105, 3}, {76, -1}};

// Control id and picture number. Ids 72, 28 and 74 share picture 237.
const IconRow kImageButtons[] = {{6, 231},   {17, 225}, {26, 241}, {29, 242},  {32, 5},
                                 {33, 169},  {35, 240}, {72, 237}, {116, 235}, {117, 232},
                                 {150, 236}, {28, 237}, {74, 237}};

// The rows of the sliders follow the first one's pattern.
// The slider rows by label id: the label's top; slider and edit box follow it.
const int16_t kRowTops[][2] = {{36, 42},  {38, 68},  {42, 95},  {54, 122}, {46, 170}, {40, 197},
                               {60, 247}, {62, 274}, {64, 301}, {66, 328}, {50, 379}, {58, 406}};

// Rectangles are top, left, bottom, right at 96 dpi. Entry 0 is the dialog at 632 by 950, and 119
// is the 96-pixel-square thumbnail.
const LayoutRow kFixedLayout[] = {
    {0, {0, 0, 632, 950}},       {18, {2, 405, 472, 933}},    {100, {14, 18, 30, 316}},
    {7, {11, 329, 31, 349}},     {28, {40, 329, 69, 389}},    {9, {165, 329, 185, 349}},
    {74, {192, 329, 221, 389}},  {105, {438, 18, 454, 140}},  {73, {434, 149, 450, 264}},
    {6, {434, 292, 450, 308}},   {119, {486, 405, 582, 501}}, {2, {587, 550, 616, 610}},
    {3, {587, 873, 616, 933}},   {25, {587, 18, 619, 50}},    {76, {595, 60, 611, 540}},
    {17, {587, 620, 616, 650}},  {26, {587, 652, 616, 682}},  {35, {587, 684, 616, 714}},
    {29, {587, 716, 616, 746}},  {72, {587, 748, 616, 778}},  {116, {587, 780, 616, 810}},
    {117, {587, 812, 616, 842}}, {150, {510, 873, 539, 933}}, {33, {476, 841, 500, 865}},
    {34, {476, 865, 500, 907}},  {32, {476, 911, 500, 935}},
};

bool inList(int32_t id, const int16_t* ids, int n) {
  for (int i = 0; i < n; ++i)
    if (ids[i] == id) return true;
  return false;
}

// Matches either half of a slider pair, so an edit box resolves to its slider's binding; nullptr
// for anything else.
const SliderBinding* sliderOf(int32_t id) {
  for (const SliderBinding& s : kOrvellaSliders)
    if (s.slider == id || s.edit == id) return &s;
  return nullptr;
}

// Which label row a slider or edit box belongs to: the label id is one below the slider's.
int16_t rowTopOf(int32_t labelId) {
  for (const auto& row : kRowTops)
    if (row[0] == labelId) return row[1];
  // The -1 for unlisted ids is what storedRect's top >= 0 test depends on.
  return -1;
}

// The lookup order is the fixed layout first, then label rows, slider pairs, memory dots, and
// finally off-dialog space. Example: label 36 sits at top 42, giving 42, 18, 58, 140. Its slider
// 37 gives 40, 149, 53, 272, and edit box 86 gives 40, 279, 53, 318.
StoredRect storedRect(int32_t id) {
  if (const LayoutRow* row = findControlRow(kFixedLayout, id)) return row->rect;
  if (const int16_t top = rowTopOf(id); top >= 0) return StoredRect{top, 18, int16_t(top + 16), 140};
  if (const SliderBinding* s = sliderOf(id)) {
    // A label's words stand 4 pixels below its top, so the row's centre line lies there: the
    // slider and the value box (wide enough for "100" inside its margins) are centred on it, 13
    // pixels high, a whole number of dialog units, so that every row gets the same height. The
    // value box takes its font's height about that centre when the dialog opens.
    const int16_t top = rowTopOf(s->slider - 1);
    // Every slider id in kOrvellaSliders is one above a label in kRowTops (37 over 36, up to 67
    // over 66), so the top found is never -1.
    if (id == s->slider) return StoredRect{int16_t(top - 2), 149, int16_t(top + 11), 272};
    return StoredRect{int16_t(top - 2), 279, int16_t(top + 11), 318};
  }
  // Dividing by 24 spreads the 25 ids so that id 121 sits at the path's start and id 145 at its
  // end.
  if (id >= 121 && id <= 145) {
    // The memory dots run from (475, 387) to (498, 503) on an arc that holds the thumbnail
    // (486, 405, 582, 501): down its left side, under it and up its right side, with rounded
    // corners, the dots' centres spaced evenly along the way so that no two overlap.
    const double radius = 14.0, halfPi = 1.5707963267948966;
    // cx is the horizontal centre and cy the vertical one. The left, bottom and right runs come to
    // 99, 88 and 76, and each corner to about 22, so the total is about 307 and the spacing about
    // 12.8, more than a dot's 12.
    const double x0 = 393.0, y0 = 481.0, x1 = 509.0, y1 = 504.0, yb = 594.0;
    const double left = yb - radius - y0, bottom = x1 - x0 - 2 * radius, right = yb - radius - y1;
    const double corner = halfPi * radius;
    const double total = left + corner + bottom + corner + right;
    // Example: id 127 gives t of about 76.7, which is on the left run, so the centre is (393,
    // 557.7). That rounds to a dot with top 552 and left 387.
    double t = total * (id - 121) / 24.0, cx, cy;
    if (t <= left) {
      cx = x0, cy = y0 + t;
    } else if ((t -= left) <= corner) {
      const double a = t / radius;
      // As a goes from 0 to pi/2 about the centre (x0 + radius, yb - radius), the point moves from
      // the end of the left run to the start of the bottom run.
      cx = x0 + radius - radius * std::cos(a), cy = yb - radius + radius * std::sin(a);
    } else if ((t -= corner) <= bottom) {
      cx = x0 + radius + t, cy = yb;
    } else if ((t -= bottom) <= corner) {
      const double a = t / radius;
      // As a goes from 0 to pi/2 about (x1 - radius, yb - radius), the point moves from the end of
      // the bottom run to the foot of the right run.
      cx = x1 - radius + radius * std::sin(a), cy = yb - radius + radius * std::cos(a);
    } else {
      t -= corner;
      cx = x1, cy = yb - radius - t;
    }
    // A 12-pixel square centred on the rounded point.
    const int16_t top = static_cast<int16_t>(std::lround(cy) - 6);
    const int16_t l = static_cast<int16_t>(std::lround(cx) - 6);
    return StoredRect{top, l, int16_t(top + 12), int16_t(l + 12)};
  }
  // Everything Orvella does not show lies below the dialog.
  return StoredRect{int16_t(700 + id), 0, int16_t(710 + id), 10};
}

}  // namespace

// Slider ids are one above their label ids, and the keys skip "0018" is reached after "0016", with
// "0017" left out. Every key here must exist in kOrvellaParams, because transferParameterControls
// dereferences findParamByKey without a check.
const SliderBinding kOrvellaSliders[12] = {
    {37, 86, fourCharCode("0007")}, {39, 85, fourCharCode("0008")}, {41, 84, fourCharCode("0009")},
    {43, 87, fourCharCode("0010")}, {47, 89, fourCharCode("0011")}, {51, 83, fourCharCode("0012")},
    {55, 90, fourCharCode("0013")}, {59, 92, fourCharCode("0014")}, {61, 93, fourCharCode("0015")},
    {63, 94, fourCharCode("0016")}, {65, 81, fourCharCode("0018")}, {67, 82, fourCharCode("0019")},
};

// Negative ids and ids with bit 15 set get the default info. A slider and its edit box both get
// the slider as primaryId and the edit box as partner.
ControlInfo controlInfo(int32_t id) {
  ControlInfo info = kDefaultControlInfo;
  if (id < 0 || (id & 0x8000)) return info;
  if (const SliderBinding* s = sliderOf(id)) {
    static const int16_t kEvenSkin[] = {41, 47, 61, 63, 65, 67};
    info.kind = kControlSlider;
    info.primaryId = s->slider;
    info.editPartner = s->edit;
    // The six listed sliders take the other skin and label index 1, which parameterLabel shows as
    // "E".
    const bool even = inList(s->slider, kEvenSkin, 6);
    info.skinBitmap = even ? kSkinEven : kSkinPlain;
    if (even) info.labelIndex = 1;
    return info;
  }
  // primaryId is set before the row helper and the switch, so both return with the control's own
  // id.
  info.primaryId = static_cast<int16_t>(id);
  if (describeRowControl(&info, kLabels, kImageButtons, id)) return info;
  switch (id) {
    case 2:
    case 3: info.kind = kControlPushButton; return info;
    // Labels 35 and 37 select the filter-colour and tint-colour prompts in parameterLabel.
    case 7: info.kind = kControlSwatch, info.labelIndex = 35; return info;
    case 9: info.kind = kControlSwatch, info.labelIndex = 37; return info;
    case 25: info.kind = kControlIcon; return info;
    case 73: info.kind = kControlCombo; return info;
    case 119: info.kind = kControlThumbnail; return info;
    default: break;
  }
  if (id >= 121 && id <= 145) {
    info.kind = kControlMemoryDot;
    return info;
  }
  // Ids that no case claims are marked with primaryId -1.
  info.primaryId = -1;
  return info;
}

bool controlRect(int32_t id, WindowsRect* out) {
  // For ids in range, storedControlRect converts the stored rectangle using the control's kind.
  if (id < 0 || id >= kLayoutEntries) return false;
  *out = storedControlRect(storedRect(id), id, controlInfo(id).kind);
  return true;
}

// Label rows and controlInfo's labelIndex values select these texts. Several indexes share one
// text, and unknown indexes get a placeholder.
const char* parameterLabel(int32_t index) {
  switch (index) {
    case 1: return "E";
    case 2: return "Auto preview";
    case 3: return "Glue";
    case 4: return "Monopoles";
    case 5: return "A Radius";
    case 6: return "Smear";
    case 7: return "B Radius";
    case 8:
    case 25: return "Width";
    case 9:
    case 28:
    case 34: return "Brightness";
    case 10:
    case 26: return "Count";
    case 11: return "Detail size";
    case 12: return "Glow size";
    case 13: return "Soft glow";
    case 14: return "Color that guides RGB-to-grayscale conversion";
    case 15: return "Colorize";
    case 16: return "Original color";
    case 17: return "Gamma";
    case 18: return "Contrast";
    case 19: return "Dry mix";
    case 20: return "*";
    case 21: return "Detail";
    case 22: return "Detail mix";
    case 23: return "Soft glow mix";
    case 24: return "Harsh glow mix";
    case 27: return "Harsh glow";
    case 29:
    case 30: return "Orvella";
    case 31: return "An error occurred while translating a document on a locked disk.";
    case 32: return "An error occurred while translating a document.";
    case 33: return "random settings";
    case 35: return "Choose the filter color.";
    case 36: return "Choose the flare color.";
    case 37: return "Choose the tint color.";
    case 38: return "Choose the spike color.";
    default: return "-undef string-";
  }
}

void transferParameterControls(PluginParameters* p, ControlValues* controls, int direction) {
  OrvellaParameters& o = orvellaParameters(p);
  // Direction 1 copies controls into parameters; any other value copies the other way. Swatch 7
  // pairs with guideColor and swatch 9 with tintColor. Slider values are indexed by slider id, not
  // edit id, and combo 73 pairs with glueMode through the GLUE row.
  if (direction == 1) {
    o.guideColor = controls->swatch[7];
    o.tintColor = controls->swatch[9];
    for (const SliderBinding& s : kOrvellaSliders)
      setParamValue(*findParamByKey(kOrvellaParams, s.key), p, controls->value[s.slider]);
    setParamValue(*findParamByKey(kOrvellaParams, fourCharCode("GLUE")), p, controls->value[73]);
    return;
  }
  controls->swatch[7] = o.guideColor;
  controls->swatch[9] = o.tintColor;
  for (const SliderBinding& s : kOrvellaSliders)
    controls->value[s.slider] =
        static_cast<int32_t>(paramValue(*findParamByKey(kOrvellaParams, s.key), p));
  controls->value[73] = p->glueMode;
}

void enableDependentControls(int32_t enableFlags[kControlIdCount], bool thirtyTwoBit) {
  // This only turns flags off for 32-bit documents: combo 73, id 105 and id 6. Other documents
  // keep whatever flags the caller set.
  if (!thirtyTwoBit) return;
  enableFlags[73] = 0;
  enableFlags[105] = 0;
  enableFlags[6] = 0;
}

const DialogCommandIds& dialogCommandIds() {
  // Built once, on the first call.
  static const DialogCommandIds ids{17, 29, 6, 72, 117, 116, 25, 26, 35, 150, 73, 76, 1, 311, 950,
                                    "Orvella"};
  return ids;
}

// Orvella lists no filter-combo items; a request for any item returns the placeholder entry.
int32_t filterComboItemCount() { return 0; }
FilterComboItem filterComboItem(int32_t) { return FilterComboItem{-1, 0, "*"}; }

// Only the two random-colour buttons have tooltips.
const char* filterToolTip(int32_t id) {
  if (id == 74) return "Random tint color";
  if (id == 28) return "Random guide color";
  return nullptr;
}

// The two colour buttons draw a new tint or guide colour.
bool handleFilterCommand(PluginData*, int32_t id) {
  // Returns true only for ids 74 and 28 and false for every other id.
  if (id == 74) {
    randomizeTintColor(gModule.parameters);
    return true;
  }
  if (id == 28) {
    randomizeGuideColor(gModule.parameters);
    return true;
  }
  return false;
}

// Orvella takes no preview point and draws no dial needle.
bool choosePreviewPoint(PluginData*, int32_t, int32_t, int32_t, int32_t) { return false; }
bool dialNeedleFor(int32_t, int32_t, int32_t, int32_t*) { return false; }
