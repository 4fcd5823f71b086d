// The wave height field of the Complex style.
#include "wavefield.h"

#include <cmath>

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

double waveField(const WaterScene& scene, Vec3 p, int bands) {
  double p0x = 0.75 * p.x, p0z = p.z;
  double p1x = 0.73 * p.x, p1z = p.z;
  const double s = scene.seed * 0.17 * 0.8;
  double g = 0.16, a = scene.waveAmplitude;
  double sum = 0.0;
  for (int k = 0; k < bands; ++k) {
    double c = scene.bandSharpness[k];
    double u = waveBand(scene, (p0x + s) * g, (p0z + s) * g, c, k);
    double v = waveBand(scene, (p1x - s) * g, (p1z - s) * g, c, k);
    sum += (u + v) * a * scene.bandWeight[k];
    double nx = 1.6 * p0x - 1.2 * p0z, nz = 1.6 * p0z + 1.2 * p0x;
    p0x = nx;
    p0z = nz;
    double mx = 1.35 * p1z - 1.45 * p1x, mz = -1.35 * p1x - 1.45 * p1z;
    p1x = mx;
    p1z = mz;
    g *= 1.9;
    a *= scene.bandGain;
  }
  return p.y - (ringRipples(scene, p) + sum);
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
double waveField5(const WaterScene& scene, Vec3 p) { return waveField(scene, p, 5); }

Vec3 waveNormal(const WaterScene& scene, Vec3 p, double step) {
  double a = waveField5(scene, p);
  double dx = waveField5(scene, Vec3{p.x + step, p.y, p.z}) - a;
  double dz = waveField5(scene, Vec3{p.x, p.y, p.z + step}) - a;
  return unitVector(Vec3{dx, step, dz});
}
