// The random generator: the classic C runtime sequence on every build, so
// native and Windows modules draw the same numbers.
#pragma once
#include <cstdint>

constexpr int kRandomMax = 32767;

void seedRandom(uint32_t seed);
int nextRandom();  // 0..32767
void seedRandomFromClock();
