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
