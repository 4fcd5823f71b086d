// The two constant colour lookup cubes between gamma-1.8 RGB and Lab.
#pragma once
#include <cstdint>

// 16 x 16 x 16 nodes of three bytes; node (i, j, k) at byte 3i + 48j + 768k.
struct ColorCube {
  uint8_t bytes[16 * 16 * 16 * 3];
};

// Node (i, j, k): the Lab colour of RGB (i/15, j/15, k/15) as (L * 255/100, a + 128, b + 128).
extern const ColorCube rgbToLabCube;
// Node (i, j, k): the RGB bytes of the Lab colour with L byte 17i, a byte 17j, b byte 17k.
extern const ColorCube labToRgbCube;
