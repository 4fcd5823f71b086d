/*
 * Keeps four placeholder texts in fixed module buffers, expands ^0..^3 markers into a message
 * static's text, and places a message dialog over an area. The buffers start zeroed, so until
 * setMessagePlaceholders runs every marker is copied as written.
 */
#include "dialog/messagetext.h"

#include <algorithm>
#include <cstring>

namespace {

// Module storage: each placeholder is at most one static's length.
char gPlaceholders[kMessagePlaceholders][kMessageTextMax + 1];

}  // namespace

void setMessagePlaceholders(const char* const* texts, int count) {
  for (int i = 0; i < kMessagePlaceholders; ++i) {
    const char* text = texts && i < count && texts[i] ? texts[i] : "";
    const size_t n = std::min(std::strlen(text), kMessageTextMax);
    std::memcpy(gPlaceholders[i], text, n);
    gPlaceholders[i][n] = 0;
  }
}

const char* messagePlaceholder(int index) {
  return index >= 0 && index < kMessagePlaceholders ? gPlaceholders[index] : "";
}

void expandPlaceholders(const char* text, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  size_t used = 0;
  const size_t limit = capacity - 1;
  // put copies only what still fits before the terminator: with capacity 3, "a^1b" and ^1 = "xy"
  // gives "ax".
  auto put = [&](const char* s, size_t n) {
    n = std::min(n, limit - used);
    std::memcpy(out + used, s, n);
    used += n;
  };
  for (const char* p = text ? text : ""; *p && used < limit;) {
    if (p[0] == '^' && p[1] >= '0' && p[1] < '0' + kMessagePlaceholders) {
      const char* value = gPlaceholders[p[1] - '0'];
      if (*value) {
        put(value, std::strlen(value));
        p += 2;
        continue;
      }
    }
    put(p, 1);
    ++p;
  }
  out[used] = 0;
}

DialogPlacement centredPlacement(int32_t areaLeft, int32_t areaTop, int32_t areaWidth,
                                 int32_t areaHeight, int32_t width, int32_t height,
                                 int32_t captionButton, bool systemMenu, int32_t screenWidth,
                                 int32_t screenHeight) {
  // Example: area 1000 x 600 at 0,0, window 400 x 300, caption button 30 without a system menu:
  // shift 20, x = 300 - 20 = 280, y = 300 / 3 = 100.
  const int32_t shift = systemMenu ? captionButton : captionButton - captionButton / 3;
  DialogPlacement p;
  p.x = areaLeft + std::max<int32_t>(0, areaWidth - width) / 2 - shift;
  p.y = areaTop + std::max<int32_t>(0, areaHeight - height) / 3;
  if (p.x + width > screenWidth) p.x = std::max<int32_t>(0, screenWidth - width);
  if (p.y + height > screenHeight) p.y = std::max<int32_t>(0, screenHeight - height);
  return p;
}
