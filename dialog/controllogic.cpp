// The window-system-free rules of the main dialog's controls.
#include "dialog/controllogic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/hooks.h"

// comboCount -1 marks the tables empty, so the first addComboEntry writes entry 0 with item id
// 2000.
void resetComboTables(DialogControlState* state) {
  for (int32_t i = 0; i < kComboTableSize; ++i) {
    state->comboItem[i] = 0;
    state->comboValue[i] = 0;
    state->comboOwner[i] = 1;
  }
  state->comboCount = -1;
}

int32_t addComboEntry(DialogControlState* state, int32_t owner, int32_t value) {
  // The table holds at most kComboTableSize entries. Example: count 998 stores entry 999 as id
  // 2999, and the next call, with count 999, returns -1.
  if (state->comboCount + 1 >= kComboTableSize) return -1;
  const int32_t entry = ++state->comboCount;
  state->comboItem[entry] = kFirstComboItemId + entry;
  state->comboValue[entry] = value;
  state->comboOwner[entry] = owner;
  return kFirstComboItemId + entry;
}

int32_t lookupComboEntry(const DialogControlState& state, int32_t itemId, int32_t* value) {
  // This is a linear search over the written entries only. value is left untouched when no entry
  // has the id.
  for (int32_t i = 0; i <= state.comboCount && i < kComboTableSize; ++i) {
    if (state.comboItem[i] == itemId) {
      *value = state.comboValue[i];
      return state.comboOwner[i];
    }
  }
  return -1;
}

bool isSliderPair(const ControlInfo& info, int16_t noEditMarker) {
  return info.kind == kControlSlider && info.editPartner != -1 && info.editPartner != noEditMarker;
}

void loadControlTables(DialogControlState* state) {
  for (int32_t id = 0; id < kControlIdCount; ++id) {
    const ControlInfo info = controlInfo(id);
    int32_t kind = info.kind;
    // A slider description reached through its edit box's id (editPartner is this id, primaryId is
    // not) is kept as an edit box. The range below still tests info.kind, so the edit box keeps
    // the slider's range.
    if (kind == kControlSlider && id == info.editPartner && id != info.primaryId) kind = kControlEdit;
    state->kind[id] = kind;
    state->enabled[id] = 1;
    state->skin[id] = info.skinBitmap;
    state->second[id] = info.secondBitmap;
    state->disabledSkin[id] = info.disabledBitmap;
    state->icon[id] = info.icon;
    state->label[id] = info.labelIndex;
    state->minimum[id] = info.kind == kControlSlider ? info.minimum : 0;
    state->maximum[id] = info.kind == kControlSlider ? info.maximum : 100;
  }
}

bool isDraggableKind(int32_t kind) {
  switch (kind) {
    case 0: case 9: case 10: case 14: case 17: case 18: case 19: case 22: case 23: case 25: case 26:
      return true;
    default: return false;
  }
}

namespace {
bool isPointerKind(int32_t kind) {
  switch (kind) {
    // These are the same kinds as isDraggableKind except 22.
    case 0: case 9: case 10: case 14: case 17: case 18: case 19: case 23: case 25: case 26:
      return true;
    default: return false;
  }
}
}  // namespace

int32_t controlAtPoint(const DialogControlState& state, const DialogRect rects[kControlIdCount],
                       int32_t x, int32_t y) {
  for (int32_t id = 0; id < kControlIdCount; ++id) {
    if (!state.enabled[id]) continue;
    // The preview is hit-tested whatever its kind.
    if (!isPointerKind(state.kind[id]) && id != kPreviewId) continue;
    if (rectHolds(rects[id], x, y)) return id;
  }
  return -1;
}

bool sliderValueAt(const DialogRect& r, int32_t minimum, int32_t maximum, int32_t x, int32_t y,
                   int32_t* value) {
  // x is shifted 4 pixels before mapping, y is not. Example: horizontal r 0..114, range 0..100, x
  // 54 gives x 50, divisor 100 and v = 49*100/100 = 49.
  x -= 4;
  int64_t range = static_cast<int64_t>(maximum) - minimum;
  if (range < 1) range = 1;
  const bool vertical = (r.bottom - r.top) > (r.right - r.left);
  int64_t v;
  if (vertical) {
    const int64_t divisor = static_cast<int64_t>(r.bottom) - r.top - 12;
    if (divisor <= 0) return false;
    // On a vertical track the top maps to maximum and values fall downward over height - 12
    // pixels.
    v = maximum - (static_cast<int64_t>(y) - r.top - 1) * range / divisor;
  } else {
    const int64_t divisor = static_cast<int64_t>(r.right) - r.left - 14;
    if (divisor <= 0) return false;
    v = minimum + (static_cast<int64_t>(x) - r.left - 1) * range / divisor;
  }
  if (v < minimum) v = minimum;
  if (v > maximum) v = maximum;
  *value = static_cast<int32_t>(v);
  return true;
}

bool padVectorAt(const DialogRect& r, int32_t x, int32_t y, bool ctrl, float vector[3]) {
  // The pad is 85 units wide, scaled by s, with its centre at (43, 41) units; dx and dy are in
  // unscaled units.
  const float s = static_cast<float>(r.right - r.left) / 85.0f;
  if (!(s > 0.0f)) return false;
  const float dx = std::trunc(static_cast<float>(x) - (43.0f * s + r.left)) / s;
  const float dy = std::trunc(static_cast<float>(y) - (41.0f * s + r.top)) / s;
  float m = std::sqrt(dx * dx + dy * dy);
  // Flooring m at 33 makes points near the centre tilt less. With s 1, a point 11 units right
  // gives vx 1/3 and vz about 0.943; 66 units right gives vx 1 and vz 0.
  if (m < 33.0f) m = 33.0f;
  float vx = dx / m, vy = dy / m;
  // With Ctrl held, x and y are zeroed, so vz comes out as 1.
  if (ctrl) vx = vy = 0.0f;
  const float rest = 1.0f - vx * vx - vy * vy;
  float vz = std::sqrt(rest > 0.0f ? rest : 0.0f);
  const float length = std::sqrt(vx * vx + vy * vy + vz * vz);
  if (length != 0.0f) vx /= length, vy /= length, vz /= length;
  vector[0] = vx, vector[1] = vy, vector[2] = vz;
  return true;
}

int32_t pointAngleInRect(const DialogRect& r, int32_t x, int32_t y) {
  const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  const double dx = x - cx, dy = y - cy;
  if (dx == 0.0 && dy == 0.0) return 0;
  // atan2(dx, -dy) measures from screen-up toward the right, so a point right of centre gives 90.
  // The constant converts radians to degrees.
  double degrees = std::atan2(dx, -dy) * 57.295779524;
  if (degrees < 0) degrees += 360.0;
  int32_t a = static_cast<int32_t>(degrees + 0.5);
  // Rounding can reach 360 (e.g. 359.6), which wraps to 0.
  return a >= 360 ? a - 360 : a;
}

DialogRect sliderThumbRect(const DialogRect& r, int32_t value, int32_t minimum, int32_t maximum) {
  // The thumb is 12s wide and inset s top and bottom, with s being the height/13. Its left edge
  // moves from left + s to right - 13s. Example: r 0,0,130,13 with value 50 of 0..100 gives x0 1,
  // x1 117, left 59, thumb 59..71.
  const double s = (r.bottom - r.top) / 13.0;
  int64_t range = static_cast<int64_t>(maximum) - minimum;
  if (range < 1) range = 1;
  const int64_t x0 = static_cast<int64_t>(r.left + s);
  const int64_t x1 = static_cast<int64_t>(r.right - 12 * s - s);
  const int64_t left = (x1 - x0) * (static_cast<int64_t>(value) - minimum) / range + x0;
  return DialogRect{static_cast<int32_t>(left), static_cast<int32_t>(r.top + s),
                    static_cast<int32_t>(left + 12 * s), static_cast<int32_t>(r.bottom - s)};
}

bool prefersSecondBitmap(int32_t firstWidth, int32_t targetWidth) {
  if (firstWidth <= 0 || targetWidth <= 0) return false;
  // Each ratio is turned into its distance from 1 as a factor, and ties go to the second bitmap.
  // Example: first 60, target 100 gives d1 1.667 and d2 1.2, so the second is preferred.
  const double r1 = static_cast<double>(firstWidth) / targetWidth;
  const double r2 = 2.0 * firstWidth / targetWidth;
  const double d1 = r1 > 1 / r1 ? r1 : 1 / r1;
  const double d2 = r2 > 1 / r2 ? r2 : 1 / r2;
  return !(d1 < d2);
}

int32_t alignedTextLeft(int32_t alignment, int32_t left, int32_t width, int32_t textWidth) {
  if (alignment == 1) return left;
  // Alignment 0 puts the text flush right; centring halves the spare width, truncating toward
  // zero.
  if (alignment == 0) return left + (width - textWidth);
  return left + (width - textWidth) / 2;
}

int32_t barFillWidth(int32_t value, int32_t innerWidth) {
  if (value < 0) value = 0;
  if (value > 100) value = 100;
  // Value 100 fills innerWidth + 1 pixels. Example: value 50 over 99 fills 50.
  return static_cast<int32_t>(static_cast<int64_t>(value) * (innerWidth + 1) / 100);
}

DialogRect dotThumbnailPictureRect(const DialogRect& frame) {
  const int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
  if (w <= 0 || h <= 0) return DialogRect{frame.left, frame.top, frame.left, frame.top};
  const double sx = w / 96.0, sy = h / 96.0;
  const int32_t left = frame.left + static_cast<int32_t>(4 * sx);
  const int32_t top = frame.top + static_cast<int32_t>(4 * sy);
  // Example: a 96x100 frame gives sx 1 and sy about 1.042, an inside of 88x91, side 88, and the
  // square moved down 1 to centre it.
  const int32_t insideW = static_cast<int32_t>(88 * sx), insideH = static_cast<int32_t>(88 * sy);
  const int32_t side = insideW < insideH ? insideW : insideH;
  const int32_t x = left + (insideW - side) / 2, y = top + (insideH - side) / 2;
  return DialogRect{x, y, x + side, y + side};
}

bool padDrawing(const DialogRect& r, const float v[3], bool centredLine, PadDrawing* out) {
  const float s = static_cast<float>(r.right - r.left) / 85.0f;
  // The width test comes after s is computed, so nothing is written for a pad under one pixel
  // wide.
  if (!(r.right - r.left >= 1)) return false;
  out->scale = s;
  out->knobX = static_cast<int32_t>(r.left + 42 * s + std::trunc(33 * v[0] * s));
  out->knobY = static_cast<int32_t>(r.top + 41 * s + std::trunc(33 * v[1] * s));
  if (centredLine) {
    out->lineX = static_cast<int32_t>(r.left + 43 * s);
    out->lineY = static_cast<int32_t>(r.top + 41 * s);
  } else {
    // The line's start follows the knob at about a third of its offset, plus a 0.5 bias. Example:
    // s 1, v (1,0,0) puts the knob at L+75 and the line start at L+43+trunc(33.5/2.9) = L+54.
    out->lineX = static_cast<int32_t>(r.left + 43 * s + std::trunc((33 * v[0] + 0.5f) / 2.9f * s));
    out->lineY = static_cast<int32_t>(r.top + 41 * s + std::trunc((33 * v[1] + 0.5f) / 2.9f * s));
  }
  out->upward = v[2] >= 0.0f;
  return true;
}

double readTypedNumber(const char* text) {
  if (!text) return 0.0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // Text with no number, or with an infinite or NaN result, reads as 0. Trailing text is ignored,
  // so "12abc" reads 12.
  if (end == text || !std::isfinite(v)) return 0.0;
  return v;
}

int32_t clampTypedValue(double typed, int32_t minimum, int32_t maximum) {
  // Clamping happens before truncation. Example: 7.9 in 0..10 gives 7, and -3.5 becomes 0.
  if (!(typed >= minimum)) typed = minimum;  // NaN too
  if (typed > maximum) typed = maximum;
  return static_cast<int32_t>(std::trunc(typed));
}

void formatEditValue(double value, char* out, int32_t capacity) {
  // snprintf cuts the text to capacity - 1 characters. %g keeps six significant digits, so 1234567
  // prints as 1.23457e+06.
  std::snprintf(out, static_cast<size_t>(capacity), "%g", value);
}

int32_t undoClass(const DialogCommandIds& ids, int32_t id, int32_t kind, int32_t dotState,
                  bool ctrlHeld, bool dotThumbnailShown) {
  const int32_t exempt[] = {kCancelId, kOkId, 5, kZoomInId, kZoomOutId, kZoomTextId,
                            ids.save,  ids.undo, ids.presetsPage};
  // The exempt ids are checked first, so they return 0 even when a later test would also match.
  for (int32_t e : exempt)
    if (id == e) return 0;
  if (id == ids.load) return 2;
  if (id == kEditTimerCommand) return 1;
  if (id >= kFirstMemoryDotId && id <= kLastMemoryDotId) {
    // An empty memory dot never counts; a filled or current one is class 2 unless Ctrl is held.
    if (dotState == 0) return 0;
    return ctrlHeld ? 0 : 2;
  }
  if (id == kDotThumbnailId && dotThumbnailShown) return 2;
  if (id == 5 || id == ids.save) return 0;
  // Class 1 is only for these kinds; every other kind returns 0.
  const bool valueKind = kind == 0 || (kind >= 3 && kind <= 14) || kind == 17 || kind == 20 ||
                         kind == 21 || kind == 23;
  return valueKind ? 1 : 0;
}

bool commandClearsCurrentDot(const DialogCommandIds& ids, int32_t id, int32_t undoClassOfId) {
  // Clicking a memory dot never clears the current dot; Undo or any command with a non-zero class
  // does.
  if (id >= kFirstMemoryDotId && id <= kLastMemoryDotId) return false;
  return id == ids.undo || undoClassOfId != 0;
}

CommandRoute routeCommand(int32_t id, int32_t kind, int32_t code) {
  CommandRoute r{};
  // The checkbox and selection flags are set before the early returns, so they can accompany a
  // later flag. Example: kind 13, id 40, code 1 yields selectionChange alone, with no click,
  // because the code is non-zero.
  if (kind == kControlCheckbox) r.checkboxRefresh = true;
  if (kind >= kControlList && kind <= kControlCombo && code == 1) r.selectionChange = true;
  if (id >= kFirstComboItemId) {
    r.comboItem = true;
    return r;
  }
  if (code == 0x300) {
    r.editChange = true;
    return r;
  }
  // Any other non-zero code keeps only the flags set above.
  if (code != 0) return r;
  r.click = true;
  return r;
}

bool debounceFires(EditDebounce* d, double now) {
  // The timer fires once now reaches due, equality included, and is disarmed so it fires once per
  // arming.
  if (!d->armed || now < d->due) return false;
  d->armed = false;
  return true;
}
