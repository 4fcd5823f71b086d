// The random generator: the classic C runtime sequence on every build, so
// native and Windows modules draw the same numbers.
#pragma once
#include <cstdint>

constexpr int kRandomMax = 32767;

void seedRandom(uint32_t seed);
int nextRandom();  // 0..32767
void seedRandomFromClock();

// A draw between min(a, b) and max(a, b), both included. Each draw uses 11 bits, so a
// range wider than 2048 values only ever yields its lowest 2048.
int32_t randomInRange(int32_t a, int32_t b);
