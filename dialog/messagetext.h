// The texts of the message dialogs: four placeholders ^0..^3 kept for the next dialog, their
// expansion into a static's text, and where a dialog is placed over its reference area.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kMessagePlaceholders = 4;
// The longest text a message dialog's static carries (without its terminator).
constexpr size_t kMessageTextMax = 1499;

// Copies the texts as ^0..^3 (missing or null entries become empty); count may be 0.
void setMessagePlaceholders(const char* const* texts, int count);
const char* messagePlaceholder(int index);

// Writes text into out (capacity bytes, always terminated) with every "^0".."^3" replaced by
// its placeholder when that is not empty; an empty placeholder leaves its marker. One pass:
// a marker inside a placeholder's text is copied as it stands. What does not fit is cut off.
void expandPlaceholders(const char* text, char* out, size_t capacity);

// The top-left corner of a window of size (width, height) over the area (left, top, width,
// height): centred across, a third of the way down, shifted left by the caption button's width
// (two thirds of it without a system menu), then kept on a screen of (screenWidth, screenHeight).
struct DialogPlacement {
  int32_t x;
  int32_t y;
};
DialogPlacement centredPlacement(int32_t areaLeft, int32_t areaTop, int32_t areaWidth,
                                 int32_t areaHeight, int32_t width, int32_t height,
                                 int32_t captionButton, bool systemMenu, int32_t screenWidth,
                                 int32_t screenHeight);
