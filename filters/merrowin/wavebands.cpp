// The wave bands of one point, plain and in SSE2 registers.
#include "wavebands.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "noisetables.h"

void bandPoints(const WaterScene& scene, Vec3 p, int last, BandPoint points[kBandCount]) {
  double p0x = 0.75 * p.x, p0z = p.z;
  double p1x = 0.73 * p.x, p1z = p.z;
  const double s = scene.seed * 0.17 * 0.8;
  double g = 0.16;
  for (int k = 0; k < last; ++k) {
    points[k] = BandPoint{(p0x + s) * g, (p0z + s) * g, (p1x - s) * g, (p1z - s) * g};
    double nx = 1.6 * p0x - 1.2 * p0z, nz = 1.6 * p0z + 1.2 * p0x;
    p0x = nx;
    p0z = nz;
    double mx = 1.35 * p1z - 1.45 * p1x, mz = -1.35 * p1x - 1.45 * p1z;
    p1x = mx;
    p1z = mz;
    g *= 1.9;
  }
}

void bandSumsPlain(const WaterScene& scene, Vec3 p, int first, int last, double out[kBandCount]) {
  BandPoint points[kBandCount];
  bandPoints(scene, p, last, points);
  for (int k = first; k < last; ++k) {
    const BandPoint& q = points[k];
    const double c = scene.bandSharpness[k];
    const double nu = gradientNoiseCubic(*scene.tables, q.ux, q.uz);
    const double nv = gradientNoiseCubic(*scene.tables, q.vx, q.vz);
    const double u = profileOf(bandAxis(q.ux + nu), bandAxis(q.uz + nu), c) * scene.bandScale[k] + scene.bandOffset[k];
    const double v = profileOf(bandAxis(q.vx + nv), bandAxis(q.vz + nv), c) * scene.bandScale[k] + scene.bandOffset[k];
    out[k] = u + v;
  }
}

#if defined(__SSE2__)
namespace {

inline __m128 absPs(__m128 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }
inline __m128 selectPs(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// floorOf in each lane: lanes of 2^23 and more (or not numbers) are kept as they are, and a
// result equal to its input is the input itself, so the sign of zero survives.
inline __m128 floorPs(__m128 x) {
  const __m128 inRange = _mm_cmplt_ps(absPs(x), _mm_set1_ps(8388608.0f));
  __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
  t = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x), _mm_set1_ps(1.0f)));
  t = selectPs(_mm_cmpeq_ps(t, x), x, t);
  return selectPs(inRange, t, x);
}

// latticeIndex of four floored lanes; huge or non-finite lanes take the plain route.
inline void latticeIndices(__m128 floored, int32_t out[4]) {
  const __m128 inRange = _mm_cmplt_ps(absPs(floored), _mm_set1_ps(2147483648.0f));
  if (_mm_movemask_ps(inRange) == 15) {
    const __m128i cells = _mm_and_si128(_mm_cvttps_epi32(floored), _mm_set1_epi32(255));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), cells);
    return;
  }
  float lanes[4];
  _mm_storeu_ps(lanes, floored);
  for (int i = 0; i < 4; ++i) out[i] = latticeIndex(lanes[i]);
}

// gradientNoiseCubic at (x[0], y[0]) and at (x[1], y[1]).
inline __m128d noisePair(const WaveNoiseTables& t, __m128d x, __m128d y) {
  const __m128 floored = floorPs(_mm_movelh_ps(_mm_cvtpd_ps(x), _mm_cvtpd_ps(y)));
  const __m128d fx = _mm_sub_pd(x, _mm_cvtps_pd(floored));
  const __m128d fy = _mm_sub_pd(y, _mm_cvtps_pd(_mm_movehl_ps(floored, floored)));
  int32_t cell[4];  // X of the first point, X of the second, Y of the first, Y of the second
  latticeIndices(floored, cell);
  const int32_t* p = t.noisePermutation;
  const int32_t A0 = p[cell[0]] + cell[2], B0 = p[cell[0] + 1] + cell[2];
  const int32_t A1 = p[cell[1]] + cell[3], B1 = p[cell[1] + 1] + cell[3];
  const double* gx = t.gradX;
  const double* gy = t.gradY;
  auto corner = [&](int32_t h0, int32_t h1, __m128d dx, __m128d dy) {
    return _mm_add_pd(_mm_mul_pd(_mm_setr_pd(gx[h0], gx[h1]), dx), _mm_mul_pd(_mm_setr_pd(gy[h0], gy[h1]), dy));
  };
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d fx1 = _mm_sub_pd(fx, one), fy1 = _mm_sub_pd(fy, one);
  const __m128d g00 = corner(p[p[A0]] & 15, p[p[A1]] & 15, fx, fy);
  const __m128d g01 = corner(p[p[A0 + 1]] & 15, p[p[A1 + 1]] & 15, fx, fy1);
  const __m128d g10 = corner(p[p[B0]] & 15, p[p[B1]] & 15, fx1, fy);
  const __m128d g11 = corner(p[p[B0 + 1]] & 15, p[p[B1 + 1]] & 15, fx1, fy1);
  auto fade = [](__m128d v) {
    return _mm_mul_pd(_mm_mul_pd(v, v), _mm_sub_pd(_mm_set1_pd(3.0), _mm_mul_pd(_mm_set1_pd(2.0), v)));
  };
  auto lerp = [](__m128d w, __m128d a, __m128d b) { return _mm_add_pd(a, _mm_mul_pd(w, _mm_sub_pd(b, a))); };
  const __m128d u = fade(fx), v = fade(fy);
  return lerp(v, lerp(u, g00, g10), lerp(u, g01, g11));
}

// bandAxis of four lanes.
inline __m128 bandAxes(__m128 q) {
  const __m128 w = _mm_add_ps(_mm_div_ps(q, _mm_set1_ps(6.2831855f)), _mm_set1_ps(0.5f));
  const __m128 d = _mm_sub_ps(_mm_sub_ps(w, floorPs(w)), _mm_set1_ps(0.5f));
  return _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(8.0f), d), _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(16.0f), d), absPs(d)));
}

inline double bandPair(const WaterScene& scene, const BandPoint& q, int k) {
  const __m128d x = _mm_setr_pd(q.ux, q.vx), z = _mm_setr_pd(q.uz, q.vz);
  const __m128d n = noisePair(*scene.tables, x, z);
  // The warped axes (u x, v x, u z, v z) and their squares, in single precision.
  const __m128 e = bandAxes(_mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(x, n)), _mm_cvtpd_ps(_mm_add_pd(z, n))));
  const __m128 squares = _mm_mul_ps(e, e);
  const __m128d c = _mm_set1_pd(scene.bandSharpness[k]);
  const __m128d rx = _mm_sqrt_pd(_mm_add_pd(_mm_cvtps_pd(squares), c));
  const __m128d rz = _mm_sqrt_pd(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(squares, squares)), c));
  const __m128d h = _mm_sub_pd(_mm_set1_pd(1.0), _mm_mul_pd(rx, rz));
  const __m128d band = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(h, h), _mm_set1_pd(scene.bandScale[k])),
                                  _mm_set1_pd(scene.bandOffset[k]));
  return _mm_cvtsd_f64(band) + _mm_cvtsd_f64(_mm_unpackhi_pd(band, band));
}

}  // namespace

void bandSumsPaired(const WaterScene& scene, Vec3 p, int first, int last, double out[kBandCount]) {
  BandPoint points[kBandCount];
  bandPoints(scene, p, last, points);
  for (int k = first; k < last; ++k) out[k] = bandPair(scene, points[k], k);
}
#else
void bandSumsPaired(const WaterScene& scene, Vec3 p, int first, int last, double out[kBandCount]) {
  bandSumsPlain(scene, p, first, last, out);
}
#endif
