// Colour conversions: HSL, hue-saturation-luma, the Lab cubes, highlight roll-off, table lookup.
#pragma once
#include <cstdint>

#include "imaging/colorcubes.h"

// Hue in turns (0..1, red at both ends), saturation and lightness in 0..1.
void rgbToHsl(float r, float g, float b, float* hue, float* saturation, float* lightness);
void hslToRgb(float hue, float saturation, float lightness, float* r, float* g, float* b);
void rgbVecToHsl(const float rgb[3], float hsl[3]);
void hslVecToRgb(const float hsl[3], float rgb[3]);

// HSL hue and saturation with a luma in place of the lightness.
void rgbToHueSatLuma(float r, float g, float b, float* hue, float* saturation, float* luma);
void hueSatLumaToRgb(float hue, float saturation, float luma, float* r, float* g, float* b);

// Cell sizes of the cube conversions: 8-bit steps, and 1.15 fixed point (32768/15).
constexpr float kCubeCell8Bit = 17.0f;
constexpr float kCubeCellFixed15 = 2184.5334f;

// Tetrahedral interpolation of a cube; inputs and outputs in the scale set by the cell size.
void interpolateColorCube(int32_t in0, int32_t in1, int32_t in2, int32_t out[3],
                          const ColorCube& cube, float cellSize);
void rgbToLab(int32_t r, int32_t g, int32_t b, int32_t* labL, int32_t* labA, int32_t* labB,
              bool eightBit);
void labToRgb(int32_t labL, int32_t labA, int32_t labB, int32_t* r, int32_t* g, int32_t* b,
              bool eightBit);

// Folds channels above 1 back into 0..1, pulling the colour toward white.
void rollOffHighlights(float rgb[3]);

// A 256-entry table read at a 1.15 value; the result is 128 times the table's scale.
int32_t interpolateTable256(const int32_t table[256], int32_t value);
