// The wave height field of the Complex style.
#include "wavefield.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "noisetables.h"
#include "imaging/portablemath.h"
#include "wavebands.h"

namespace {

// ringRipples without a call when the rings are off, as they are unless the ripple centre lies
// below the horizon.
inline double ringsAt(const WaterScene& scene, Vec3 p) { return scene.ringRadius > 0 ? ringRipples(scene, p) : 0.0; }

// The signed height from the band sums: the bands weighted for the pixel's level of detail.
double fieldFromBands(const WaterScene& scene, double y, double rings, const double uv[kBandCount],
                      int bands) {
  double a = scene.waveAmplitude;
  double sum = 0.0;
  for (int k = 0; k < bands; ++k) {
    sum += uv[k] * a * scene.bandWeight[k];
    a *= scene.bandGain;
  }
  return y - (rings + sum);
}

double waveField(const WaterScene& scene, Vec3 p, int bands, FieldSample* sample = nullptr) {
  FieldSample own;
  FieldSample* f = sample ? sample : &own;
  bandSums(scene, p, 0, bands, f->bands);
  f->rings = ringsAt(scene, p);
  return fieldFromBands(scene, p.y, f->rings, f->bands, bands);
}

}  // namespace

double erfcApprox(double x) {
  double q = expOf(-x * x);
  double root = std::sqrt(1.52 * x * x + 4.0);
  if (x > 0) return static_cast<float>(2.0 * q / (root + 2.319 * x));
  return 2.0 - 2.0 * q / (root - 2.319 * x);
}

#if defined(__SSE2__)
void erfcApproxTwo(const double x[2], double out[2]) {
  // Both of erfcApprox's branches in each lane, the one its sign takes kept.
  const __m128d v = _mm_loadu_pd(x);
  double squares[2], q[2];
  _mm_storeu_pd(squares, _mm_mul_pd(_mm_xor_pd(v, _mm_set1_pd(-0.0)), v));
  expOfTwo(squares, q);
  const __m128d twiceQ = _mm_mul_pd(_mm_set1_pd(2.0), _mm_loadu_pd(q));
  const __m128d root = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(1.52), v), v), _mm_set1_pd(4.0)));
  const __m128d slope = _mm_mul_pd(_mm_set1_pd(2.319), v);
  const __m128d above = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_div_pd(twiceQ, _mm_add_pd(root, slope))));
  const __m128d below = _mm_sub_pd(_mm_set1_pd(2.0), _mm_div_pd(twiceQ, _mm_sub_pd(root, slope)));
  const __m128d positive = _mm_cmpgt_pd(v, _mm_setzero_pd());
  _mm_storeu_pd(out, _mm_or_pd(_mm_and_pd(positive, above), _mm_andnot_pd(positive, below)));
}
#else
void erfcApproxTwo(const double x[2], double out[2]) {
  out[0] = erfcApprox(x[0]);
  out[1] = erfcApprox(x[1]);
}
#endif

double bandProfile(double qx, double qz, double c) {
  return profileOf(bandAxis(qx), bandAxis(qz), c);
}

double waveBand(const WaterScene& scene, double qx, double qz, double c, int k) {
  double n = gradientNoiseCubic(*scene.tables, qx, qz);
  return profileOf(bandAxis(qx + n), bandAxis(qz + n), c) * scene.bandScale[k] + scene.bandOffset[k];
}

namespace {

// Drop i's ring at p: false when p lies outside it, else its height in term.
inline bool ringTerm(const WaterScene& scene, Vec3 p, int i, double* term) {
  double dz = (p.z - (scene.complexDropY[i] + scene.centreOnWater[1])) * scene.inverseRingRadius;
  double dx = (p.x - (scene.centreOnWater[0] + scene.complexDropX[i])) * scene.inverseRingRadius;
  double d2 = dz * dz + dx * dx;
  if (!(d2 < 1.0)) return false;
  float r = static_cast<float>(std::sqrt(d2));
  double l = r * 3.1415927 * 0.15915494309189535 * scene.ringFrequency;
  double d = l - floorOf(l) - 0.5;
  double e = 8.0 * d - 16.0 * d * std::fabs(d) + 2.5;
  double w = (1.0 - r) * 0.7;
  *term = (0.05 * e * e * e + scene.ringOffset) * (0.8 * w * w) * scene.ringAmplitude;
  return true;
}

}  // namespace

double ringRipplesPlain(const WaterScene& scene, Vec3 p) {
  if (!(scene.ringRadius > 0)) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < kDropCount; ++i) {
    double term;
    if (ringTerm(scene, p, i, &term)) sum += term;
  }
  return sum;
}

#if defined(__SSE2__)
// Two drops at a time in SSE2 registers, each lane rounded as the plain form rounds it; the
// drops inside their ring add to the sum one by one, in the plain form's order. The drops'
// centres come from the scene, summed as the plain form sums them. A ring's phase l is at most
// 0.5 times the frequency (r is below 1 inside the ring), so at frequencies below 2^30 it is
// always within int32's range and its floor needs no other route; any other frequency goes
// the plain way. A point beyond the scene's reach of the rings is outside every drop's ring.
double ringRipples(const WaterScene& scene, Vec3 p) {
  if (!(scene.ringRadius > 0)) return 0.0;
  const double ex = p.x - scene.centreOnWater[0], ez = p.z - scene.centreOnWater[1];
  if (ex * ex + ez * ez > scene.ringReach2) return 0.0;
  if (!(std::fabs(scene.ringFrequency) < 1073741824.0f)) return ringRipplesPlain(scene, p);
  const __m128d inverse = _mm_set1_pd(scene.inverseRingRadius), one = _mm_set1_pd(1.0);
  const __m128d px = _mm_set1_pd(p.x), pz = _mm_set1_pd(p.z);
  double sum = 0.0;
  for (int i = 0; i < kDropCount; i += 2) {
    const __m128d dz = _mm_mul_pd(_mm_sub_pd(pz, _mm_loadu_pd(scene.ringDropZ + i)), inverse);
    const __m128d dx = _mm_mul_pd(_mm_sub_pd(px, _mm_loadu_pd(scene.ringDropX + i)), inverse);
    const __m128d d2 = _mm_add_pd(_mm_mul_pd(dz, dz), _mm_mul_pd(dx, dx));
    int inside = _mm_movemask_pd(_mm_cmplt_pd(d2, one));
    if (i + 1 == kDropCount) inside &= 1;  // a lone last drop fills both lanes
    if (!inside) continue;
    const __m128d r = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sqrt_pd(d2)));
    const __m128d l = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(r, _mm_set1_pd(3.1415927)), _mm_set1_pd(0.15915494309189535)),
                                 _mm_set1_pd(scene.ringFrequency));
    // floorOf of each lane.
    __m128d floored = _mm_cvtepi32_pd(_mm_cvttpd_epi32(l));
    floored = _mm_sub_pd(floored, _mm_and_pd(_mm_cmpgt_pd(floored, l), one));
    const __m128d same = _mm_cmpeq_pd(floored, l);
    floored = _mm_or_pd(_mm_and_pd(same, l), _mm_andnot_pd(same, floored));
    const __m128d d = _mm_sub_pd(_mm_sub_pd(l, floored), _mm_set1_pd(0.5));
    const __m128d absD = _mm_andnot_pd(_mm_set1_pd(-0.0), d);
    const __m128d e = _mm_add_pd(
        _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(8.0), d), _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(16.0), d), absD)),
        _mm_set1_pd(2.5));
    const __m128d w = _mm_mul_pd(_mm_sub_pd(one, r), _mm_set1_pd(0.7));
    const __m128d cube = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(0.05), e), e), e);
    const __m128d term = _mm_mul_pd(_mm_mul_pd(_mm_add_pd(cube, _mm_set1_pd(scene.ringOffset)),
                                               _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(0.8), w), w)),
                                    _mm_set1_pd(scene.ringAmplitude));
    if (inside & 1) sum += _mm_cvtsd_f64(term);
    if (inside & 2) sum += _mm_cvtsd_f64(_mm_unpackhi_pd(term, term));
  }
  return sum;
}
#else
double ringRipples(const WaterScene& scene, Vec3 p) { return ringRipplesPlain(scene, p); }
#endif

double waveField4(const WaterScene& scene, Vec3 p) { return waveField(scene, p, 4); }
double waveField4(const WaterScene& scene, Vec3 p, FieldSample* sample) {
  return waveField(scene, p, 4, sample);
}

double cameraField4(const WaterScene& scene) {
  if (!scene.cameraFieldReady) return waveField4(scene, Vec3{0.0, scene.cameraHeight, 0.0});
  return fieldFromBands(scene, scene.cameraHeight, scene.cameraField.rings, scene.cameraField.bands, 4);
}

void keepCameraField(WaterScene* scene) {
  waveField(*scene, Vec3{0.0, scene->cameraHeight, 0.0}, kBandCount, &scene->cameraField);
  scene->cameraFieldReady = 1;
}
double waveField5(const WaterScene& scene, Vec3 p) { return waveField(scene, p, 5); }

void waveField4Two(const WaterScene& a, Vec3 p, FieldSample* atP, const WaterScene& b, Vec3 q, FieldSample* atQ,
                   double g[2]) {
  // The band sums do not depend on the level of detail, which is all that tells the scenes apart.
  bandSumsTwice(a, p, q, 4, atP->bands, atQ->bands);
  atP->rings = ringsAt(a, p);
  atQ->rings = ringsAt(b, q);
  g[0] = fieldFromBands(a, p.y, atP->rings, atP->bands, 4);
  g[1] = fieldFromBands(b, q.y, atQ->rings, atQ->bands, 4);
}

void waveNormals(const WaterScene* const scenes[2], const Vec3 p[2], const double step[2],
                 const FieldSample* const atP[2], Vec3 normals[2]) {
  // Per ray: the fifth band at its hit, then all five at its two neighbours; every band of both
  // rays in one staged call.
  BandRequest requests[6];
  Vec3 around[2][2];
  for (int i = 0; i < 2; ++i) {
    around[i][0] = Vec3{p[i].x + step[i], p[i].y, p[i].z};
    around[i][1] = Vec3{p[i].x, p[i].y, p[i].z + step[i]};
    requests[3 * i] = BandRequest{p[i], 4, kBandCount};
    requests[3 * i + 1] = BandRequest{around[i][0], 0, kBandCount};
    requests[3 * i + 2] = BandRequest{around[i][1], 0, kBandCount};
  }
  double sums[kMaxPairs];
  bandSumsOf(*scenes[0], requests, 6, sums);
  const double* next = sums;
  for (int i = 0; i < 2; ++i) {
    const WaterScene& scene = *scenes[i];
    double uv[kBandCount];
    for (int k = 0; k < 4; ++k) uv[k] = atP[i]->bands[k];
    uv[4] = *next++;
    const double a = fieldFromBands(scene, p[i].y, atP[i]->rings, uv, 5);
    double d[2];
    for (int j = 0; j < 2; ++j) {
      const double rings = ringsAt(scene, around[i][j]);
      d[j] = fieldFromBands(scene, around[i][j].y, rings, next, kBandCount) - a;
      next += kBandCount;
    }
    normals[i] = unitVector(Vec3{d[0], step[i], d[1]});
  }
}

Vec3 waveNormal(const WaterScene& scene, Vec3 p, double step, const FieldSample* atP) {
  double a;
  if (atP) {
    // The first four bands at p are those the march evaluated last; only the fifth is new.
    double uv[kBandCount];
    for (int k = 0; k < 4; ++k) uv[k] = atP->bands[k];
    bandSums(scene, p, 4, 5, uv);
    a = fieldFromBands(scene, p.y, atP->rings, uv, 5);
  } else {
    a = waveField5(scene, p);
  }
  // The two neighbours' bands side by side: neither waits for the other.
  const Vec3 px{p.x + step, p.y, p.z}, pz{p.x, p.y, p.z + step};
  FieldSample fx, fz;
  bandSumsTwice(scene, px, pz, kBandCount, fx.bands, fz.bands);
  fx.rings = ringsAt(scene, px);
  fz.rings = ringsAt(scene, pz);
  double dx = fieldFromBands(scene, px.y, fx.rings, fx.bands, kBandCount) - a;
  double dz = fieldFromBands(scene, pz.y, fz.rings, fz.bands, kBandCount) - a;
  return unitVector(Vec3{dx, step, dz});
}
