// The window-system-free rules of the main dialog's controls: the combo tables, hit testing,
// the mapping of mouse points to slider and pad values, thumb and text geometry, typed values,
// undo classes and command routing.
#pragma once
#include <cstdint>

#include "dialog/controls.h"

struct DialogRect {
  int32_t left, top, right, bottom;
};

inline bool rectHolds(const DialogRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Combo tables: every entry (item 0, value 0, owner 1) and no items.
void resetComboTables(DialogControlState* state);
// Records one item of a combo box; its item id (2000 + entry), or -1 when the table is full.
int32_t addComboEntry(DialogControlState* state, int32_t owner, int32_t value);
// The owner of an item id and the item's value; -1 for an id the tables do not hold.
int32_t lookupComboEntry(const DialogControlState& state, int32_t itemId, int32_t* value);

// Fills the per-id tables from the filter's control descriptions (kinds, skins, icons, labels,
// slider ranges), every control enabled.
void loadControlTables(DialogControlState* state);
// A slider with a usable edit box (neither -1 nor the filter's no-edit marker).
bool isSliderPair(const ControlInfo& info, int16_t noEditMarker);

bool isDraggableKind(int32_t kind);
// The first enabled control, in id order, under the point whose kind reacts to the mouse
// (or the preview); -1 for none. rects holds each id's rectangle (empty for missing ones).
int32_t controlAtPoint(const DialogControlState& state, const DialogRect rects[kControlIdCount],
                       int32_t x, int32_t y);

// The value a slider takes for the mouse at (x, y); false when the track is too short to map
// (its divisor would be 0 or negative), leaving value untouched.
bool sliderValueAt(const DialogRect& r, int32_t minimum, int32_t maximum, int32_t x, int32_t y,
                   int32_t* value);
// The unit vector a direction pad takes for the mouse at (x, y); straight up with Ctrl held.
// False for a pad too small to map.
bool padVectorAt(const DialogRect& r, int32_t x, int32_t y, bool ctrl, float vector[3]);
// The angle (whole degrees, 0 up, clockwise, 0..359) of a point about a rectangle's centre.
int32_t pointAngleInRect(const DialogRect& r, int32_t x, int32_t y);

// The thumb of a horizontal slider.
DialogRect sliderThumbRect(const DialogRect& r, int32_t value, int32_t minimum, int32_t maximum);
// Whether a bitmap drawn at targetWidth looks closer with its 2x version than with its 1x
// version of width firstWidth.
bool prefersSecondBitmap(int32_t firstWidth, int32_t targetWidth);
// The left edge of a text of textWidth in a rectangle by the label alignment (1 left, 0 right,
// other values centred).
int32_t alignedTextLeft(int32_t alignment, int32_t left, int32_t width, int32_t textWidth);
// Width of the filled part of a bar showing value % over innerWidth pixels.
int32_t barFillWidth(int32_t value, int32_t innerWidth);
// Where the memory-dot thumbnail's square picture goes inside its frame control: the frame's
// inside (inset 4 of 96 on each axis, 88 of 96 wide and high), the largest square within it,
// centred. A control that Windows laid out a little wider than high, or higher than wide, so
// keeps its picture inside the frame. Empty (left == right) for an empty control.
DialogRect dotThumbnailPictureRect(const DialogRect& frame);

// The direction pad's knob centre and the start of its line, for a pad of width w at (L, T).
struct PadDrawing {
  float scale;
  int32_t knobX, knobY, lineX, lineY;
  bool upward;  // z >= 0
};
// centredLine: the line starts at the pad's centre (Merrowin's look); false for a pad under
// one pixel wide, which draws nothing.
bool padDrawing(const DialogRect& r, const float vector[3], bool centredLine, PadDrawing* out);

// A number typed into a slider's edit box: the text read as a decimal number (0 when it is
// none), clamped to the range and truncated toward zero.
double readTypedNumber(const char* text);
int32_t clampTypedValue(double typed, int32_t minimum, int32_t maximum);
// The "%g" text of a value.
void formatEditValue(double value, char* out, int32_t capacity);

// Memory-dot state for the undo class: 0 empty, 1 filled, 2 current.
int32_t undoClass(const DialogCommandIds& ids, int32_t id, int32_t kind, int32_t dotState,
                  bool ctrlHeld, bool dotThumbnailShown);
// After a clicked command: whether the current memory dot becomes a plain filled one.
bool commandClearsCurrentDot(const DialogCommandIds& ids, int32_t id, int32_t undoClassOfId);

// What the frame does with a command message (steps of the routing, in order).
struct CommandRoute {
  bool checkboxRefresh;  // re-render at once, then go on
  bool selectionChange;  // a combo's selection changed
  bool comboItem;        // an item id of the combo tables
  bool editChange;       // text typed into an edit box
  bool click;            // through the command chain
};
CommandRoute routeCommand(int32_t id, int32_t kind, int32_t code);

// The one-shot re-render after typing: restarted by each keystroke, stopped by any command.
// Times are in milliseconds of any monotonic clock.
struct EditDebounce {
  bool armed;
  double due;
};
constexpr double kEditDebounceMs = 1000.0;
inline void restartDebounce(EditDebounce* d, double now) { d->armed = true, d->due = now + kEditDebounceMs; }
inline void stopDebounce(EditDebounce* d) { d->armed = false; }
// True once when the time has come; the debounce is then stopped.
bool debounceFires(EditDebounce* d, double now);
