// Merrowin's main-dialog layout.
#include "dialoglayout.h"


namespace {

// Stored top, left, bottom, right, as the other filters store theirs.
struct LayoutRow {
  int16_t id;
  int16_t top, left, bottom, right;
};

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
    {0, 0, 0, 640, 1006},
    {43, 10, 15, 32, 455},    // heading: the view
    {46, 184, 15, 206, 455},  // heading: the waves
    {47, 358, 15, 380, 455},  // heading: the light
    {146, 216, 318, 232, 362},  // "Style"
    {147, 214, 368, 230, 455},  // water style
    {75, 246, 368, 275, 398},   // new seed
    {150, 390, 364, 475, 449},  // light direction pad
    {114, 448, 15, 464, 83},    // "Color"
    {7, 446, 90, 466, 110},     // water colour
    {149, 448, 130, 464, 198},  // "Glitter"
    {120, 446, 205, 466, 225},  // glitter colour
    {70, 500, 15, 516, 83},     // "Glue"
    {73, 498, 90, 514, 224},    // blend combo
    {21, 498, 232, 514, 248},   // next blend mode
    {18, 10, 470, 480, 996},    // preview
    {119, 494, 470, 590, 566},  // thumbnail
    {33, 490, 882, 514, 906},   // zoom out
    {34, 490, 908, 514, 958},   // zoom text
    {32, 490, 960, 514, 984},   // zoom in
    {40, 526, 924, 555, 984},   // presets page
    {25, 598, 15, 630, 47},     // About
    {76, 606, 57, 622, 440},    // status line
    {2, 598, 450, 627, 510},    // Cancel
    {98, 598, 540, 627, 570},   // Reset
    {26, 598, 572, 627, 602},   // Save
    {35, 598, 604, 627, 634},   // Load
    {74, 598, 636, 627, 666},   // Undo
    {72, 598, 668, 627, 698},   // Dice
    {69, 598, 700, 627, 730},   // PSD export
    {27, 598, 732, 627, 762},   // Info
    {3, 598, 924, 627, 984},    // OK
};

}  // namespace

bool controlRect(int32_t id, WindowsRect* out) {
  for (const LayoutRow& row : kFixedLayout) {
    if (row.id == id) {
      *out = WindowsRect{row.left, row.top, row.right, row.bottom};
      return true;
    }
  }
  for (const SliderRow& r : kSliderRows) {
    const int32_t top = r.top;
    if (id == r.label) return *out = WindowsRect{15, top, 83, top + 16}, true;
    if (id == r.slider) return *out = WindowsRect{90, top + 2, 225, top + 14}, true;
    if (id == r.edit) return *out = WindowsRect{232, top, 262, top + 16}, true;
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
