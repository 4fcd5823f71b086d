// The viewport rectangle shared by a render pass and its pieces.
#include "host/session.h"

namespace {
// Host thread only.
VRect gViewport = {0, 0, 0, 0};
}

void setViewportRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  gViewport = VRect{top, left, bottom, right};
}
void loadViewportRect(const VRect& rect) { gViewport = rect; }
void swapViewportRect(VRect* old, const VRect& replacement) {
  if (old) *old = gViewport;
  gViewport = replacement;
}
VRect getViewportRect() { return gViewport; }
