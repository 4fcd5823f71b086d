// The wave bands of one point, plain and in SSE2 registers.
#include "wavebands.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "noisetables.h"

void bandPointsPlain(const WaterScene& scene, Vec3 p, int last, BandPoint points[kBandCount]) {
  double p0x = 0.75 * p.x, p0z = p.z;
  double p1x = 0.73 * p.x, p1z = p.z;
  const double s = scene.seed * 0.17 * 0.8;
  double g = 0.16;
  for (int k = 0; k < last; ++k) {
    points[k] = BandPoint{(p0x + s) * g, (p1x - s) * g, (p0z + s) * g, (p1z - s) * g};
    double nx = 1.6 * p0x - 1.2 * p0z, nz = 1.6 * p0z + 1.2 * p0x;
    p0x = nx;
    p0z = nz;
    double mx = 1.35 * p1z - 1.45 * p1x, mz = -1.35 * p1x - 1.45 * p1z;
    p1x = mx;
    p1z = mz;
    g *= 1.9;
  }
}

double bandPairPlain(const WaterScene& scene, const BandPoint& q, int k) {
  const double c = scene.bandSharpness[k];
  const double nu = gradientNoiseCubic(*scene.tables, q.ux, q.uz);
  const double nv = gradientNoiseCubic(*scene.tables, q.vx, q.vz);
  const double u = profileOf(bandAxis(q.ux + nu), bandAxis(q.uz + nu), c) * scene.bandScale[k] + scene.bandOffset[k];
  const double v = profileOf(bandAxis(q.vx + nv), bandAxis(q.vz + nv), c) * scene.bandScale[k] + scene.bandOffset[k];
  return u + v;
}

void bandSumsPlain(const WaterScene& scene, Vec3 p, int first, int last, double out[kBandCount]) {
  BandPoint points[kBandCount];
  bandPointsPlain(scene, p, last, points);
  for (int k = first; k < last; ++k) out[k] = bandPairPlain(scene, points[k], k);
}

#if defined(__SSE2__)
namespace {

inline __m128 absPs(__m128 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }
inline __m128 selectPs(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// floorOf in each lane but for the sign of a zero result: lanes of 2^23 and more (or not
// numbers) are kept as they are, and an integral lane comes back as itself except that -0 gives
// +0. Neither use below can tell. A fraction w - floor(w) less 0.5 is -0.5 from either zero. A
// lattice fraction x - floor(x) is -0 instead of +0 only for x = -0; its products are zeros of
// either sign, which leave every sum with a non-zero term as it was, so the noise changes at
// most by the sign of a zero, and x + noise then is a zero of either sign, which the axis takes
// to 0.5 all the same. Lanes known to lie below 2^31 (kNear) need no choice: from 2^23 on a float
// is integral, and its truncation gives it back.
template <bool kNear>
inline __m128 floorPsForFraction(__m128 x) {
  __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
  t = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x), _mm_set1_ps(1.0f)));
  if (kNear) return t;
  return selectPs(_mm_cmplt_ps(absPs(x), _mm_set1_ps(8388608.0f)), t, x);
}

// Whether every band's points at p lie below 2^31 (and so every warped point too): band k's
// points are p's x scaled by 0.75 or 0.73 and z turned k times by matrices of norm 2 at most,
// shifted by less than 279 and scaled by 0.16 1.9^k, so below 2.1 (20 M + 279) for |x|, |z| < M.
// At M = 10^7 that is under 4.2 10^8; a point not a number is not near.
inline bool nearPoint(Vec3 p) { return std::fabs(p.x) < 1e7 && std::fabs(p.z) < 1e7; }

// latticeIndex of four floored lanes, times 16: the byte size of a corner's gradient, and the
// stride of the gradient rows' offsets. Lanes past int32 need no other route: a float of 2^31
// or more is a multiple of 256, whose cell is 0, and so is the truncation's 0x80000000, which
// not-a-number and infinite lanes also give.
inline void latticeOffsets(__m128 floored, uint32_t out[4]) {
  const __m128i cells = _mm_and_si128(_mm_cvttps_epi32(floored), _mm_set1_epi32(255));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_slli_epi32(cells, 4));
}

// bandAxis of four lanes.
template <bool kNear>
inline __m128 bandAxes(__m128 q) {
  const __m128 w = _mm_add_ps(_mm_div_ps(q, _mm_set1_ps(6.2831855f)), _mm_set1_ps(0.5f));
  const __m128 d = _mm_sub_ps(_mm_sub_ps(w, floorPsForFraction<kNear>(w)), _mm_set1_ps(0.5f));
  return _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(8.0f), d), _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(16.0f), d), absPs(d)));
}

// Band k's gain, 0.16 times 1.9 k times over as the plain form multiplies it, in both lanes.
struct BandGains {
  alignas(16) double g[kBandCount][2];
};
constexpr BandGains bandGains() {
  BandGains t{};
  double g = 0.16;
  for (int k = 0; k < kBandCount; ++k) {
    t.g[k][0] = t.g[k][1] = g;
    g *= 1.9;
  }
  return t;
}
constexpr BandGains kBandGains = bandGains();

// One band's two waves on their way through the stages below; lanes (u, v).
struct PairWork {
  __m128d x, z;            // the sample points
  __m128d fx, fy;          // their fractions in the noise lattice
  const double (*lanes)[2];  // the band's sharpness, scale and offset, twice over
  uint32_t cell[4];        // 16 times lattice X of u, X of v, Y of u, Y of v
  __m128 squares;          // the warped axes squared: u x, v x, u z, v z
};

// The first stage of one band's waves at points x and z: their lattice cells and fractions.
template <bool kNear>
inline void startPair(PairWork* w, __m128d x, __m128d z, const double (*lanes)[2]) {
  w->x = x;
  w->z = z;
  w->lanes = lanes;
  const __m128 floored = floorPsForFraction<kNear>(_mm_movelh_ps(_mm_cvtpd_ps(x), _mm_cvtpd_ps(z)));
  w->fx = _mm_sub_pd(x, _mm_cvtps_pd(floored));
  w->fy = _mm_sub_pd(z, _mm_cvtps_pd(_mm_movehl_ps(floored, floored)));
  latticeOffsets(floored, w->cell);
}

// The two waves' rotations side by side: lanes (u, v) of x and of z, each lane's products and
// sums those of the plain form (a difference with a negated product is the same sum). Band k's
// points (x + shift) g, (z + shift) g go to visit(k, x, z) for every k below last.
template <typename Visit>
inline void rotateBands(const WaterScene& scene, Vec3 p, int last, Visit visit) {
  __m128d x = _mm_setr_pd(0.75 * p.x, 0.73 * p.x), z = _mm_set1_pd(p.z);
  const __m128d shift = _mm_loadu_pd(scene.bandShift);
  const __m128d a = _mm_setr_pd(1.6, 1.35), b = _mm_setr_pd(1.2, 1.45);
  const __m128d c = _mm_setr_pd(1.6, -1.35), d = _mm_setr_pd(-1.2, 1.45);
  if (last <= 0) return;
  for (int k = 0;;) {
    const __m128d gg = _mm_load_pd(kBandGains.g[k]);
    visit(k, _mm_mul_pd(_mm_add_pd(x, shift), gg), _mm_mul_pd(_mm_add_pd(z, shift), gg));
    if (++k == last) break;
    // (u x, v z) and (u z, v x): u x' = 1.6 u x - 1.2 u z, v x' = 1.35 v z - 1.45 v x,
    // u z' = 1.6 u z + 1.2 u x, v z' = -1.35 v x - 1.45 v z.
    const __m128d m = _mm_shuffle_pd(x, z, 2), n = _mm_shuffle_pd(z, x, 2);
    x = _mm_sub_pd(_mm_mul_pd(a, m), _mm_mul_pd(b, n));
    z = _mm_sub_pd(_mm_mul_pd(c, n), _mm_mul_pd(d, m));
  }
}

// The stages after the first, over all n bands, so that each stage finds the one before it done
// for every band instead of waiting on its own band's long chain of floors, lookups, divisions
// and roots: the noise with its corner gradients read in place, then the profiles.
template <bool kNear>
void finishPairs(const WaterScene& scene, PairWork* w, int n, double* out) {
  const WaveNoiseTables& t = *scene.tables;
  // Corner (X, Y) of a wave lies p[X] + Y entries into cornerGrad, its row's offset 16 p[X]
  // found at byte 16 X of cornerRow: with the cells held times 16 each address is two additions.
  const char* const rows = reinterpret_cast<const char*>(t.cornerRow);
  const char* const grads = reinterpret_cast<const char*>(t.cornerGrad);
  auto gradAt = [rows, grads](size_t x16, size_t y16) {
    return reinterpret_cast<const double*>(grads + *reinterpret_cast<const uint32_t*>(rows + x16) + y16);
  };
  const __m128d one = _mm_set1_pd(1.0);
  auto corner = [](__m128d g, __m128d h, __m128d dx, __m128d dy) {
    // g holds corner (x, y) of wave u, h that of wave v: lanes (u, v) of x and of y.
    return _mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(g, h), dx), _mm_mul_pd(_mm_unpackhi_pd(g, h), dy));
  };
  auto fade = [](__m128d v) {
    return _mm_mul_pd(_mm_mul_pd(v, v), _mm_sub_pd(_mm_set1_pd(3.0), _mm_mul_pd(_mm_set1_pd(2.0), v)));
  };
  auto lerp = [](__m128d f, __m128d a, __m128d b) { return _mm_add_pd(a, _mm_mul_pd(f, _mm_sub_pd(b, a))); };
  for (int i = 0; i < n; ++i) {
    // gradientNoiseCubic of both waves, then the warp and the axes' profile. Corner c of wave u
    // at gu[c], of wave v at gv[c].
    const uint32_t* cell = w[i].cell;
    const double* const gu = gradAt(cell[0], cell[2]);
    const double* const gv = gradAt(cell[1], cell[3]);
    const double* const hu = gradAt(size_t{cell[0]} + 16, cell[2]);
    const double* const hv = gradAt(size_t{cell[1]} + 16, cell[3]);
    const __m128d fx = w[i].fx, fy = w[i].fy;
    const __m128d fx1 = _mm_sub_pd(fx, one), fy1 = _mm_sub_pd(fy, one);
    const __m128d g00 = corner(_mm_loadu_pd(gu), _mm_loadu_pd(gv), fx, fy);
    const __m128d g01 = corner(_mm_loadu_pd(gu + 2), _mm_loadu_pd(gv + 2), fx, fy1);
    const __m128d g10 = corner(_mm_loadu_pd(hu), _mm_loadu_pd(hv), fx1, fy);
    const __m128d g11 = corner(_mm_loadu_pd(hu + 2), _mm_loadu_pd(hv + 2), fx1, fy1);
    const __m128d u = fade(fx), v = fade(fy);
    const __m128d noise = lerp(v, lerp(u, g00, g10), lerp(u, g01, g11));
    const __m128 e = bandAxes<kNear>(_mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(w[i].x, noise)),
                                            _mm_cvtpd_ps(_mm_add_pd(w[i].z, noise))));
    w[i].squares = _mm_mul_ps(e, e);
  }
  for (int i = 0; i < n; ++i) {
    const double(*const lanes)[2] = w[i].lanes;
    const __m128 squares = w[i].squares;
    const __m128d c = _mm_loadu_pd(lanes[0]);
    const __m128d rx = _mm_sqrt_pd(_mm_add_pd(_mm_cvtps_pd(squares), c));
    const __m128d rz = _mm_sqrt_pd(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(squares, squares)), c));
    const __m128d h = _mm_sub_pd(one, _mm_mul_pd(rx, rz));
    const __m128d band = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(h, h), _mm_loadu_pd(lanes[1])), _mm_loadu_pd(lanes[2]));
    out[i] = _mm_cvtsd_f64(band) + _mm_cvtsd_f64(_mm_unpackhi_pd(band, band));
  }
}

// Bands first .. last - 1 at p started in w; their count.
template <bool kNear>
inline int startBands(const WaterScene& scene, Vec3 p, int first, int last, PairWork* w) {
  rotateBands(scene, p, last, [&](int k, __m128d x, __m128d z) {
    if (k >= first) startPair<kNear>(w + (k - first), x, z, scene.bandLanes[k]);
  });
  return last > first ? last - first : 0;
}

}  // namespace

void bandPoints(const WaterScene& scene, Vec3 p, int last, BandPoint points[kBandCount]) {
  rotateBands(scene, p, last, [points](int k, __m128d x, __m128d z) {
    _mm_storeu_pd(&points[k].ux, x);
    _mm_storeu_pd(&points[k].uz, z);
  });
}

void bandPairs(const WaterScene& scene, const BandPoint* points, const int* bands, int n, double* out) {
  PairWork w[kMaxPairs];
  for (int i = 0; i < n; ++i)
    startPair<false>(&w[i], _mm_loadu_pd(&points[i].ux), _mm_loadu_pd(&points[i].uz), scene.bandLanes[bands[i]]);
  finishPairs<false>(scene, w, n, out);
}

namespace {

template <bool kNear>
void sumsOf(const WaterScene& scene, const BandRequest* requests, int count, double* out) {
  PairWork w[kMaxPairs];
  int n = 0;
  for (int i = 0; i < count; ++i)
    n += startBands<kNear>(scene, requests[i].p, requests[i].first, requests[i].last, w + n);
  finishPairs<kNear>(scene, w, n, out);
}

template <bool kNear>
void sumsAt(const WaterScene& scene, Vec3 p, int first, int last, double out[kBandCount]) {
  PairWork w[kBandCount];
  finishPairs<kNear>(scene, w, startBands<kNear>(scene, p, first, last, w), out + first);
}

template <bool kNear>
void sumsTwice(const WaterScene& scene, Vec3 p, Vec3 q, int last, double outP[kBandCount], double outQ[kBandCount]) {
  PairWork w[2 * kBandCount];
  const int n = startBands<kNear>(scene, p, 0, last, w);
  startBands<kNear>(scene, q, 0, last, w + n);
  double sums[2 * kBandCount];
  finishPairs<kNear>(scene, w, 2 * n, sums);
  for (int k = 0; k < n; ++k) {
    outP[k] = sums[k];
    outQ[k] = sums[n + k];
  }
}

}  // namespace

// Each entry takes the form without the floors' range choices when all its points are near.
void bandSumsOf(const WaterScene& scene, const BandRequest* requests, int count, double* out) {
  bool near = true;
  for (int i = 0; i < count; ++i) near = near && nearPoint(requests[i].p);
  if (near)
    sumsOf<true>(scene, requests, count, out);
  else
    sumsOf<false>(scene, requests, count, out);
}

void bandSumsPaired(const WaterScene& scene, Vec3 p, int first, int last, double out[kBandCount]) {
  if (nearPoint(p))
    sumsAt<true>(scene, p, first, last, out);
  else
    sumsAt<false>(scene, p, first, last, out);
}

void bandSumsTwice(const WaterScene& scene, Vec3 p, Vec3 q, int last, double outP[kBandCount],
                   double outQ[kBandCount]) {
  if (nearPoint(p) && nearPoint(q))
    sumsTwice<true>(scene, p, q, last, outP, outQ);
  else
    sumsTwice<false>(scene, p, q, last, outP, outQ);
}
#else
void bandSumsOf(const WaterScene& scene, const BandRequest* requests, int count, double* out) {
  for (int i = 0; i < count; ++i) {
    const BandRequest& r = requests[i];
    double sums[kBandCount];
    bandSumsPlain(scene, r.p, r.first, r.last, sums);
    for (int k = r.first; k < r.last; ++k) *out++ = sums[k];
  }
}

void bandSumsTwice(const WaterScene& scene, Vec3 p, Vec3 q, int last, double outP[kBandCount],
                   double outQ[kBandCount]) {
  bandSumsPlain(scene, p, 0, last, outP);
  bandSumsPlain(scene, q, 0, last, outQ);
}

void bandSumsPaired(const WaterScene& scene, Vec3 p, int first, int last, double out[kBandCount]) {
  bandSumsPlain(scene, p, first, last, out);
}
#endif
