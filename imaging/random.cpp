// Random numbers with the classic C runtime semantics.
#include "imaging/random.h"

#include "platform/platform.h"

namespace {
// Only the host's thread draws (dialog commands and engine set-up).
uint32_t gRandomState = 1;
}

void seedRandom(uint32_t seed) { gRandomState = seed; }

int nextRandom() {
  gRandomState = gRandomState * 214013u + 2531011u;
  return static_cast<int>((gRandomState >> 16) & 0x7FFF);
}

void seedRandomFromClock() { seedRandom(static_cast<uint32_t>(calendarTimeSeconds())); }

int32_t randomInRange(int32_t a, int32_t b) {
  if (b < a) {
    const int32_t swap = a;
    a = b;
    b = swap;
  }
  // The span in 64 bits: the full int32 range does not fit in 32.
  const int64_t span = int64_t{b} - a;
  int64_t mask = 1;
  while (span > mask && mask != 0x7FFFFFFF) mask = 2 * mask + 1;
  int64_t v;
  do {
    // Only bits 4..14 of a draw are used; the range sets the mask, not the draw width.
    const int32_t draw = static_cast<int16_t>(nextRandom()) >> 4;
    v = a + (draw & mask);
  } while (v > b);
  return static_cast<int32_t>(v);
}
