// Rectangle conversions and arithmetic.
#include "host/rects.h"

#include <algorithm>

namespace {

// The low 16 bits are read back as a signed value, so 40000 becomes -25536 while -1 and 300 keep
// their values.
int16_t low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

int32_t width(VRect r) { return r.right - r.left; }
int32_t height(VRect r) { return r.bottom - r.top; }

// Widened so sums of far-apart coordinates cannot overflow.
int32_t halfSum(int32_t a, int32_t b) { return int32_t((int64_t(a) + b) / 2); }

}  // namespace

// VRect stores top, left, bottom, right, so the left-first arguments are reordered here;
// packShortRect, by contrast, takes top first.
VRect makeVRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return VRect{top, left, bottom, right};
}

void setVRect(VRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (rect) *rect = makeVRect(left, top, right, bottom);
}

// The arguments come left-first but packShortRect takes them top-first, hence the reordering;
// every coordinate keeps only its low 16 bits.
void setShortRect(Rect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (rect) *rect = packShortRect(top, left, bottom, right);
}

Rect packShortRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  return Rect{low16(top), low16(left), low16(bottom), low16(right)};
}

VRect shortRectToVRect(Rect rect) { return VRect{rect.top, rect.left, rect.bottom, rect.right}; }

Rect windowsRectToShortRect(WindowsRect rect) {
  return packShortRect(rect.top, rect.left, rect.bottom, rect.right);
}

VRect windowsRectToVRect(WindowsRect rect) {
  return VRect{rect.top, rect.left, rect.bottom, rect.right};
}

WindowsRect shortRectToWindowsRect(Rect rect) {
  return WindowsRect{rect.left, rect.top, rect.right, rect.bottom};
}

WindowsRect vRectToWindowsRect(VRect rect) {
  return WindowsRect{rect.left, rect.top, rect.right, rect.bottom};
}

bool isRectEmpty(VRect rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

bool rectsEqual(VRect a, VRect b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

VRect intersectRects(VRect a, VRect b) {
  return VRect{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
               std::min(a.right, b.right)};
}

VRect offsetRect(VRect rect, int32_t dh, int32_t dv) {
  return VRect{rect.top + dv, rect.left + dh, rect.bottom + dv, rect.right + dh};
}

void insetRect(VRect* rect, int32_t dh, int32_t dv) {
  if (!rect) return;
  rect->left += dh;
  rect->right -= dh;
  rect->top += dv;
  rect->bottom -= dv;
}

// Each product is formed in 64 bits before the integer division truncates toward zero: num 1, den
// 3 turns a left of -5 into -1 and a right of 10 into 3.
void scaleRect(VRect* rect, int32_t num, int32_t den) {
  if (!rect) return;
  if (den == 0) den = 1;
  auto scale = [num, den](int32_t value) { return int32_t(int64_t(value) * num / den); };
  *rect = VRect{scale(rect->top), scale(rect->left), scale(rect->bottom), scale(rect->right)};
}

VRect rectAtOrigin(VRect rect) { return VRect{0, 0, height(rect), width(rect)}; }

// Both halvings truncate: a rectangle 5 wide in a frame spanning 0..10 gets left 5 - 2 = 3 and
// right 8. One larger than the frame overhangs it on both sides.
VRect centerRect(VRect rect, VRect frame) {
  const int32_t top = halfSum(frame.top, frame.bottom) - height(rect) / 2;
  const int32_t left = halfSum(frame.left, frame.right) - width(rect) / 2;
  return VRect{top, left, top + height(rect), left + width(rect)};
}

// Only the right and bottom edges are cut to the frame, so an empty frame gives an empty result.
VRect placeRectAt(VRect rect, VRect frame) {
  return VRect{frame.top, frame.left, std::min(frame.top + height(rect), frame.bottom),
               std::min(frame.left + width(rect), frame.right)};
}

// The right and bottom tests run after the left and top ones and win over them: a rectangle 20
// wide in bounds 0..10 first moves to left 0, then back by 10 to span -10..10.
VRect moveRectIntoBounds(VRect rect, VRect bounds) {
  if (rect.left < bounds.left) rect = offsetRect(rect, bounds.left - rect.left, 0);
  if (rect.right > bounds.right) rect = offsetRect(rect, bounds.right - rect.right, 0);
  if (rect.top < bounds.top) rect = offsetRect(rect, 0, bounds.top - rect.top);
  if (rect.bottom > bounds.bottom) rect = offsetRect(rect, 0, bounds.bottom - rect.bottom);
  return rect;
}
