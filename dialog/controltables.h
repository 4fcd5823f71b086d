// The rows the filters' main-dialog tables are written in, and what the framework makes of a
// stored layout row: the rectangle the control gets.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dialog/controls.h"
#include "host/rects.h"

// A layout rectangle as the tables store it: top, left, bottom, right, in pixels at 96 dpi.
struct StoredRect {
  int16_t top, left, bottom, right;
};
struct LayoutRow {
  int16_t id;
  StoredRect rect;
};
// A label, the index of its text (parameterLabel; -1 for the status line) and its alignment
// (1 left, 0 right, else centred).
struct LabelRow {
  int16_t id;
  int32_t labelIndex;
  int32_t alignment = 0;
};
// An image button and the icon it shows.
struct IconRow {
  int16_t id;
  int32_t icon;
};

// The row of a control id in a table of rows with an `id`; null when the table lacks it.
template <typename Row, size_t N>
const Row* findControlRow(const Row (&rows)[N], int32_t id) {
  for (const Row& row : rows)
    if (row.id == id) return &row;
  return nullptr;
}

// A label or an image button described straight from the filter's rows; false when the id is in
// neither table.
template <size_t NL, size_t NI>
bool describeRowControl(ControlInfo* info, const LabelRow (&labels)[NL], const IconRow (&icons)[NI], int32_t id) {
  if (const LabelRow* row = findControlRow(labels, id)) {
    info->kind = kControlLabel;
    info->labelIndex = row->labelIndex;
    info->minimum = row->alignment;
    return true;
  }
  if (const IconRow* row = findControlRow(icons, id)) {
    info->kind = kControlImageButton;
    info->icon = row->icon;
    return true;
  }
  return false;
}

// The rectangle a stored row gives a control of this kind: push and image buttons lie 2 pixels
// up and left of their stored place, the zoom text 2 up, and a combo box is 19 pixels wider for
// its drop button.
inline WindowsRect storedControlRect(StoredRect r, int32_t id, int32_t kind) {
  if (kind == kControlPushButton || kind == kControlImageButton) {
    r.top -= 2, r.bottom -= 2, r.left -= 2, r.right -= 2;
  }
  if (id == kZoomTextId) r.top -= 2, r.bottom -= 2;
  if (kind == kControlCombo) r.right += 19;
  return WindowsRect{r.left, r.top, r.right, r.bottom};
}
