// The Complex style's wave bands at one point: each band is two noise-warped waves u and v, and
// the field needs u + v of every band. Two forms give the same bits: the plain one, and one
// that takes the two waves (and the four axes of their warped profiles) side by side in SSE2
// registers, every lane rounded exactly as the plain form rounds it.
#pragma once

#include <cmath>

#include "imaging/portablemath.h"
#include "vec3.h"
#include "waterscene.h"

// The triangle-like wave of one axis, in single precision.
inline float bandAxis(double q) {
  float w = static_cast<float>(q) / 6.2831855f + 0.5f;
  float d = w - floorOf(w) - 0.5f;
  return 8.0f * d - 16.0f * d * std::fabs(d);
}

// A band's profile h^2 from its two axes and sharpness c.
inline double profileOf(float ex, float ez, double c) {
  double h = 1.0 - std::sqrt(ex * ex + c) * std::sqrt(ez * ez + c);
  return h * h;
}

// Where band k samples its two waves at p, before the warp; the two waves' x side by side, then
// their z, as the paired form holds them in its registers.
struct BandPoint {
  double ux, vx, uz, vz;
};

// The sample points of bands 0 .. last - 1 at p, plain and in SSE2 registers.
void bandPointsPlain(const WaterScene& scene, Vec3 p, int last, BandPoint points[kBandCount]);
void bandPoints(const WaterScene& scene, Vec3 p, int last, BandPoint points[kBandCount]);

// The most bands one call takes: the normals of two rays, five bands at four points and the
// fifth at the two hits.
constexpr int kMaxPairs = 4 * kBandCount + 2;

// u + v of band k at q, in the plain form.
double bandPairPlain(const WaterScene& scene, const BandPoint& q, int k);
// u + v of n bands (at most kMaxPairs), band bands[i] at points[i], in SSE2 registers.
void bandPairs(const WaterScene& scene, const BandPoint* points, const int* bands, int n, double* out);

// Bands first .. last - 1 of point p.
struct BandRequest {
  Vec3 p;
  int first, last;
};
// u + v of every band asked for (at most kMaxPairs in all), request after request, each band
// taken from its point's rotations straight into the stages of bandPairs.
void bandSumsOf(const WaterScene& scene, const BandRequest* requests, int count, double* out);

// u + v of bands first .. last - 1 at p, in the plain form.
void bandSumsPlain(const WaterScene& scene, Vec3 p, int first, int last, double out[kBandCount]);
// The same in SSE2 registers; the plain form where the machine has no SSE2.
void bandSumsPaired(const WaterScene& scene, Vec3 p, int first, int last, double out[kBandCount]);

// Bands 0 .. last - 1 at two points, the two points' work interleaved.
void bandSumsTwice(const WaterScene& scene, Vec3 p, Vec3 q, int last, double outP[kBandCount],
                   double outQ[kBandCount]);

inline void bandSums(const WaterScene& scene, Vec3 p, int first, int last, double out[kBandCount]) {
  bandSumsPaired(scene, p, first, last, out);
}
