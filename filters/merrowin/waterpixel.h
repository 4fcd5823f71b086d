// One cell of Merrowin's job buffers: where a pixel corner samples the source,
// how the water treats it, and finally the pixel's shaded colour.
#pragma once
#include <cstddef>
#include <cstdint>

// What lies under a mapped position; shading tests the low 5 bits.
enum WaterSurfaceType : int32_t {
  kSurfaceUnmapped = -7,
  kSurfaceReflected = 2,   // Simple water: a mirror image of the source
  kSurfaceAboveWater = 3,  // above the offset line: the source unchanged
  kSurfaceLitWater = 4,    // Complex water hit by the camera ray
  kSurfaceNoWater = 7,     // Complex: the ray misses the water; the source unchanged
};

struct WaterPixel {
  int32_t surfaceType;
  int32_t region;
  int32_t outside;   // the sample position lies outside 0..1
  int32_t unmapped;  // a re-mapped sample found no surface
  float sampleU, sampleV;
  float opacity;     // Simple water: how much of the source shows through the water colour
  int32_t padding;
  double hit[3];
  double normal[3];
  double ray[3];
  double relativeHit[3];  // hit point relative to the camera
  double view[3];         // the negated camera ray
  double roughness[2];    // unresolved slope variance along x and z
  double sceneX, sceneY;  // the position in spun scene coordinates
  int32_t seed;
  uint8_t hasFootprint;
  float footprint[4];     // du1, dv1, du2, dv2 in source units
  int32_t cellId;
  float blur;
  float result[4];        // the shaded RGBA the framework composites
};

// The scheduler addresses cells as runs of 32-bit words.
static_assert(sizeof(WaterPixel) % 8 == 0, "cells must keep their doubles aligned");
static_assert(offsetof(WaterPixel, result) + sizeof(float) * 4 == sizeof(WaterPixel),
              "the colour is the last four words of a cell");
constexpr int kWaterPixelWords = static_cast<int>(sizeof(WaterPixel) / sizeof(float));
constexpr int kWaterPixelColorWord = static_cast<int>(offsetof(WaterPixel, result) / sizeof(float));
