// Colour conversions: HSL, hue-saturation-luma, the Lab cubes, highlight roll-off, table lookup.
#include "imaging/colorspaces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

void rgbVecToHsl(const float rgb[3], float hsl[3]) {
  rgbToHsl(rgb[0], rgb[1], rgb[2], &hsl[0], &hsl[1], &hsl[2]);
}

void hslVecToRgb(const float hsl[3], float rgb[3]) {
  hslToRgb(hsl[0], hsl[1], hsl[2], &rgb[0], &rgb[1], &rgb[2]);
}

namespace {
// The luma of the hue and saturation at lightness 0.5: the luma that lightness 0.5 maps to.
float midLuma(float hue, float saturation) {
  float r, g, b;
  hslToRgb(hue, saturation, 0.5f, &r, &g, &b);
  return 0.28f * r + 0.52f * g + 0.2f * b;
}
}  // namespace

void rgbToHueSatLuma(float r, float g, float b, float* hue, float* saturation, float* luma) {
  float lightness;
  rgbToHsl(r, g, b, hue, saturation, &lightness);
  const float d = midLuma(*hue, *saturation);
  *luma = lightness <= 0.5f ? 2.0f * lightness * d : (lightness - 0.5f) * 2.0f * (1.0f - d) + d;
}

void hueSatLumaToRgb(float hue, float saturation, float luma, float* r, float* g, float* b) {
  const float d = std::min(std::max(midLuma(hue, saturation), 0.0f), 1.0f);
  // Each quotient is reached only with a positive divisor: y <= d with y > 0 needs d > 0,
  // and d < y < 1 needs d < 1.
  float lightness;
  if (luma >= 1.0f) {
    lightness = 1.0f;
  } else if (luma <= 0.0f) {
    lightness = 0.0f;
  } else if (luma <= d) {
    lightness = luma / d * 0.5f;
  } else {
    lightness = (luma - d) / (1.0f - d) * 0.5f + 0.5f;
  }
  hslToRgb(hue, saturation, lightness, r, g, b);
}

void interpolateColorCube(int32_t in0, int32_t in1, int32_t in2, int32_t out[3],
                          const ColorCube& cube, float cellSize) {
  const int32_t input[3] = {in0, in1, in2};
  // Values outside 0..15 cells would select cells past the last node; they are held at the edge.
  const int32_t limit = static_cast<int32_t>(15.0f * cellSize);
  int32_t node[3], fraction[3];
  for (int axis = 0; axis < 3; ++axis) {
    const int32_t v = std::min(std::max(input[axis], 0), limit);
    node[axis] = std::min(static_cast<int32_t>(static_cast<float>(v) / cellSize), 15);
    fraction[axis] =
        static_cast<int32_t>(static_cast<float>(v) - static_cast<float>(node[axis]) * cellSize);
  }
  // Axes by decreasing fraction; ties may come in either order (their step weighs 0).
  int order[3] = {0, 1, 2};
  if (fraction[order[0]] < fraction[order[1]]) std::swap(order[0], order[1]);
  if (fraction[order[1]] < fraction[order[2]]) std::swap(order[1], order[2]);
  if (fraction[order[0]] < fraction[order[1]]) std::swap(order[0], order[1]);
  const int32_t fLarge = fraction[order[0]], fMiddle = fraction[order[1]],
                fSmall = fraction[order[2]];
  const int32_t weight[4] = {static_cast<int32_t>(cellSize - static_cast<float>(fLarge)),
                             fLarge - fMiddle, fMiddle - fSmall, fSmall};
  int32_t sum[3] = {0, 0, 0};
  int32_t at[3] = {node[0], node[1], node[2]};
  for (int step = 0; step < 4; ++step) {
    // A step past the last node only ever carries weight 0; it stays on the last node.
    if (step > 0) at[order[step - 1]] = std::min(at[order[step - 1]] + 1, 15);
    const uint8_t* bytes = &cube.bytes[3 * at[0] + 48 * at[1] + 768 * at[2]];
    for (int c = 0; c < 3; ++c) sum[c] += weight[step] * bytes[c];
  }
  for (int c = 0; c < 3; ++c) out[c] = sum[c] / 17;
}

void rgbToLab(int32_t r, int32_t g, int32_t b, int32_t* labL, int32_t* labA, int32_t* labB,
              bool eightBit) {
  int32_t out[3];
  interpolateColorCube(r, g, b, out, rgbToLabCube, eightBit ? kCubeCell8Bit : kCubeCellFixed15);
  *labL = out[0];
  *labA = out[1];
  *labB = out[2];
}

void labToRgb(int32_t labL, int32_t labA, int32_t labB, int32_t* r, int32_t* g, int32_t* b,
              bool eightBit) {
  int32_t out[3];
  interpolateColorCube(labL, labA, labB, out, labToRgbCube,
                       eightBit ? kCubeCell8Bit : kCubeCellFixed15);
  *r = out[0];
  *g = out[1];
  *b = out[2];
}

void rollOffHighlights(float rgb[3]) {
  for (int c = 0; c < 3; ++c) rgb[c] = std::max(rgb[c], 0.0f);
  const float m = std::max(rgb[0], std::max(rgb[1], rgb[2]));
  if (m <= 1.0f) return;
  const float k = std::min(2.0f * (0.3f * std::max(rgb[0] - 1.0f, 0.0f) +
                                   0.59f * std::max(rgb[1] - 1.0f, 0.0f) +
                                   0.11f * std::max(rgb[2] - 1.0f, 0.0f)),
                           1.0f);
  for (int c = 0; c < 3; ++c) {
    const float scaled = rgb[c] / m;
    rgb[c] = (1.0f - scaled) * k + scaled;
  }
}

int32_t interpolateTable256(const int32_t table[256], int32_t value) {
  const int32_t v = std::max(value, 0);
  const int32_t n = std::min(v >> 7, 255);
  const int32_t next = std::min(n + 1, 255);
  const int32_t f = v & 127;
  // Wide enough for any table entry; a result beyond 32 bits is held at the largest.
  const int64_t result = int64_t{128 - f} * table[n] + int64_t{f} * table[next];
  if (result < 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>(result, INT32_MAX));
}
