// The wave height field of the Complex style.
#include "wavefield.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "noisetables.h"
#include "imaging/portablemath.h"

namespace {

// The triangle-like wave of one axis, in single precision.
inline float bandAxis(double q) {
  float w = static_cast<float>(q) / 6.2831855f + 0.5f;
  float d = w - floorOf(w) - 0.5f;
  return 8.0f * d - 16.0f * d * std::fabs(d);
}

inline double profileOf(float ex, float ez, double c) {
  double h = 1.0 - std::sqrt(ex * ex + c) * std::sqrt(ez * ez + c);
  return h * h;
}

// The warped axes of band k's two waves u and v at (ux, uz) and (vx, vz): (u x, v x, u z, v z).
inline void bandAxes(const WaterScene& scene, double ux, double uz, double vx, double vz, float axes[4]) {
  const double nu = gradientNoiseCubic(*scene.tables, ux, uz);
  const double nv = gradientNoiseCubic(*scene.tables, vx, vz);
  axes[0] = bandAxis(ux + nu);
  axes[1] = bandAxis(vx + nv);
  axes[2] = bandAxis(uz + nu);
  axes[3] = bandAxis(vz + nv);
}

// u + v of band k from its axes, each wave as waveBand gives it: the two waves' square roots and
// the rest of their double arithmetic go side by side in the halves of SSE2 registers, each half
// rounded exactly as alone.
inline double bandPair(const WaterScene& scene, const float axes[4], int k) {
  const double c = scene.bandSharpness[k];
#if defined(__SSE2__)
  const __m128d cc = _mm_set1_pd(c);
  const __m128d rx = _mm_sqrt_pd(_mm_add_pd(_mm_setr_pd(axes[0] * axes[0], axes[1] * axes[1]), cc));
  const __m128d rz = _mm_sqrt_pd(_mm_add_pd(_mm_setr_pd(axes[2] * axes[2], axes[3] * axes[3]), cc));
  const __m128d h = _mm_sub_pd(_mm_set1_pd(1.0), _mm_mul_pd(rx, rz));
  const __m128d band = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(h, h), _mm_set1_pd(scene.bandScale[k])),
                                  _mm_set1_pd(scene.bandOffset[k]));
  return _mm_cvtsd_f64(band) + _mm_cvtsd_f64(_mm_unpackhi_pd(band, band));
#else
  const double u = profileOf(axes[0], axes[2], c) * scene.bandScale[k] + scene.bandOffset[k];
  const double v = profileOf(axes[1], axes[3], c) * scene.bandScale[k] + scene.bandOffset[k];
  return u + v;
#endif
}

// u + v of bands first .. last - 1 at p. The noise of every band comes first and the square
// roots after, so that the bands' roots overlap instead of each waiting for its own noise.
void bandSums(const WaterScene& scene, Vec3 p, int first, int last, double out[kBandCount]) {
  double p0x = 0.75 * p.x, p0z = p.z;
  double p1x = 0.73 * p.x, p1z = p.z;
  const double s = scene.seed * 0.17 * 0.8;
  double g = 0.16;
  float axes[kBandCount][4];
  for (int k = 0; k < last; ++k) {
    if (k >= first) bandAxes(scene, (p0x + s) * g, (p0z + s) * g, (p1x - s) * g, (p1z - s) * g, axes[k]);
    double nx = 1.6 * p0x - 1.2 * p0z, nz = 1.6 * p0z + 1.2 * p0x;
    p0x = nx;
    p0z = nz;
    double mx = 1.35 * p1z - 1.45 * p1x, mz = -1.35 * p1x - 1.45 * p1z;
    p1x = mx;
    p1z = mz;
    g *= 1.9;
  }
  for (int k = first; k < last; ++k) out[k] = bandPair(scene, axes[k], k);
}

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
  f->rings = ringRipples(scene, p);
  return fieldFromBands(scene, p.y, f->rings, f->bands, bands);
}

}  // namespace

double erfcApprox(double x) {
  double q = expOf(-x * x);
  double root = std::sqrt(1.52 * x * x + 4.0);
  if (x > 0) return static_cast<float>(2.0 * q / (root + 2.319 * x));
  return 2.0 - 2.0 * q / (root - 2.319 * x);
}

double bandProfile(double qx, double qz, double c) {
  return profileOf(bandAxis(qx), bandAxis(qz), c);
}

double waveBand(const WaterScene& scene, double qx, double qz, double c, int k) {
  double n = gradientNoiseCubic(*scene.tables, qx, qz);
  return profileOf(bandAxis(qx + n), bandAxis(qz + n), c) * scene.bandScale[k] + scene.bandOffset[k];
}

double ringRipples(const WaterScene& scene, Vec3 p) {
  if (!(scene.ringRadius > 0)) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < kDropCount; ++i) {
    double dz = (p.z - (scene.complexDropY[i] + scene.centreOnWater[1])) * scene.inverseRingRadius;
    double dx = (p.x - (scene.centreOnWater[0] + scene.complexDropX[i])) * scene.inverseRingRadius;
    double d2 = dz * dz + dx * dx;
    if (!(d2 < 1.0)) continue;
    float r = static_cast<float>(std::sqrt(d2));
    double l = r * 3.1415927 * 0.15915494309189535 * scene.ringFrequency;
    double d = l - floorOf(l) - 0.5;
    double e = 8.0 * d - 16.0 * d * std::fabs(d) + 2.5;
    double w = (1.0 - r) * 0.7;
    sum += (0.05 * e * e * e + scene.ringOffset) * (0.8 * w * w) * scene.ringAmplitude;
  }
  return sum;
}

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
  double dx = waveField5(scene, Vec3{p.x + step, p.y, p.z}) - a;
  double dz = waveField5(scene, Vec3{p.x, p.y, p.z + step}) - a;
  return unitVector(Vec3{dx, step, dz});
}
