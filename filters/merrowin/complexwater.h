// The Complex style of the ripple map: a camera ray traced onto the wave
// surface, reflected, and mapped back to a source position above the offset line.
#pragma once
#include <cstdint>

#include "ripplemap.h"
#include "vec3.h"
#include "waterscene.h"

// Where a ray's reflection lands in the spun image, y measured from the horizon.
struct ImagePoint {
  double x, y;
};

struct TraceResult {
  ImagePoint reflected;                 // the reflected ray (or the ray itself on a miss)
  ImagePoint tiltedX, tiltedZ;          // the reflections for a normal tilted along x and z
};

// The unit camera ray through a spun screen point measured from the horizon line.
Vec3 cameraRay(const WaterScene& scene, double x, double y);
// Level of detail at scene point (x, y) with camera ray D: band weights,
// roughness and the cached footprint; returns the footprint size.
double computeBandWeights(WaterScene* scene, double x, double y, Vec3 D, int32_t seed);
// Regula falsi on the four-band field from O along D; false when no surface is found.
bool marchToSurface(const WaterScene& scene, Vec3 O, Vec3 D, Vec3* hit, FieldSample* atHit = nullptr);
// The image point of ray D reflected on normal N tilted by (ox, oz).
ImagePoint reflectToImage(const WaterScene& scene, double ox, double oz, Vec3 D, Vec3 N);
// Bounds the two footprint vectors (du1, dv1, du2, dv2) to 0.45 source units.
void limitFootprint(float footprint[4]);
void traceWaterRay(WaterScene* scene, double x, double y, WaterPixel* cell, TraceResult* out);
// Two rays traced at once, each into its own cell under its own scene (whose level of detail it
// keeps); every result is the one traceWaterRay gives.
void traceWaterRays(WaterScene* const scenes[2], const double x[2], const double y[2], WaterPixel* const cells[2],
                    TraceResult out[2]);
// mapped: the mapping pass's cell of the same position (see mappedCellAt), or null.
void mapComplexWater(WaterScene* scene, double x, double y, WaterPixel* cell, const WaterPixel* mapped = nullptr);
// mapComplexWater of two points, each under its own scene, their traces taken together.
void mapComplexWaterTwo(WaterScene* const scenes[2], const double x[2], const double y[2], WaterPixel* const cells[2],
                        const WaterPixel* const mapped[2] = nullptr);

// Spun scene coordinates back to a source position (u, v).
void spunToSource(const WaterScene& scene, double X, double Y, double* u, double* v);

// What a job keeps of its traces. The level of detail is a function of the footprint alone,
// and a cell traced from the camera of its scene position, seed and footprint alone, so a
// footprint found again takes its kept weights, and (once keepTraces is called) a position
// traced again under the same footprint takes the kept cell instead, as it takes the mapping
// pass's cell of its position when the footprint is the one that pass found. mapped: the tile
// of cells the mapping pass leaves, or null. Null when memory is short.
TraceMemo* newTraceMemo(const WaterTile* mapped);
void keepTraces(TraceMemo* memo);
void freeTraceMemo(TraceMemo** memo);
// The mapping pass's cell of a whole-numbered position (viewport column and row), or null.
const WaterPixel* mappedCellAt(const TraceMemo* memo, float column, float row);
