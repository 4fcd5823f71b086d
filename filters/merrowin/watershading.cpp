// Shading of one water sample: Fresnel mix, depth tint, sheen, glint, glitter
// and the view-angle curve.
#include <cmath>
#include <cstring>

#include "imaging/portablemath.h"
#include "shading.h"
#include "wavefield.h"

namespace {

inline double fifthPower(double x) { return x * x * x * x * x; }
inline float clampUnit(float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; }

// Zero for x <= 0.92; above it, a fifth-degree polynomial in y = x - 0.92 with no constant term:
// k[4] y + k[3] y^2 + k[2] y^3 + k[1] y^4 + k[0] y^5, so the curve starts from 0 at the threshold.
inline double polynomialAbove(double x, const double k[5]) {
  double y = x - 0.92;
  if (y <= 0) return 0.0;
  return (((k[0] * y + k[1]) * y + k[2]) * y + k[3]) * y * y + k[4] * y;
}

}  // namespace

double exponentBitPower(double base, double exponent) {
  // A zero, negative or NaN base gives 0 before its bits are read.
  if (!(base > 0)) return 0.0;
  uint64_t bits;
  std::memcpy(&bits, &base, sizeof bits);
  int32_t high = static_cast<int32_t>(bits >> 32);
  // Only the high 32 bits of the base are used. Their distance from a fixed word is scaled by the
  // exponent and then shifted back.
  double word = static_cast<double>(high - 1072632447) * exponent + 1072632447.0;
  // A non-positive word would be a zero or negative result, so it returns 0.
  if (!(word > 0)) return 0.0;
  if (word > 2146435071.0) word = 2146435071.0;  // the largest finite exponent
  // The fraction of the word is truncated and the low 32 bits of the result are zero.
  uint64_t out = static_cast<uint64_t>(static_cast<uint32_t>(word)) << 32;
  double result;
  std::memcpy(&result, &out, sizeof result);
  return result;
}

double curveA(double x) {
  static const double k[5] = {46240.4, 2798.76, 133.759, 4.73301, 0.110237};
  return polynomialAbove(x, k);
}

double curveB(double x) {
  static const double k[5] = {55672.8, 4573.13, 295.247, 14.0497, 0.43816};
  return polynomialAbove(x, k);
}

double reflectionGlint(Vec3 N, Vec3 L, Vec3 D) {
  double dn = dot(D, N);
  Vec3 R = D - N * (2.0 * dn);
  // curveB is non-zero only for reach > 0.92. That needs dot(L, R) > 1 - 0.08 / 1.3, about 0.9385,
  // so the glint appears only near the mirror direction.
  double reach = 1.0 - (1.0 - dot(L, R)) * 1.3;
  double g = curveB(reach > 0 ? reach : 0.0);
  // A head-on ray (dn = -1) gives 0.02, and a grazing ray (dn = 0) gives 1.
  double fresnel = fifthPower(1.0 + dn) * 0.98 + 0.02;
  fresnel = fresnel < 0 ? 0 : fresnel > 1 ? 1 : fresnel;
  return (fresnel + 1.0) * g * 2.70571 * 0.5;
}

double maskingLambda(double mu, double s2) {
  double spread = (1.0 - mu * mu) * 2.0 * s2;
  // |mu| >= 1, a non-positive variance or NaN gives 0 instead of a division by zero.
  if (!(1.0 - mu * mu > 0) || !(spread > 0)) return 0.0;
  const double rootPi = 1.77245385091;
  double a = mu / std::sqrt(spread);
  double r = (expOf(-a * a) - erfcApprox(a) * a * rootPi) / (2.0 * a * rootPi);
  return r > 0 ? r : 0.0;
}

double glitterSpecular(Vec3 L, Vec3 V, Vec3 N, double sx2, double sz2) {
  double nl = dot(N, L);
  if (nl < 0) return 0.0;
  Vec3 H = unitVector(L + V);
  double e = dot(H, N);
  if (!(e > 0)) return 0.0;  // the half-vector faces away from the surface
  // X = (0, 0, 1) and Z = (1, 0, 0) in this frame.
  double p = H.z / e, q = H.x / e;
  // p and q are the half-vector's slopes along the frame's two axes, weighed against the variances
  // sx2 and sz2.
  double Dm = expOf(-0.5 * (p * p / sx2 + q * q / sz2)) / (6.283185307 * std::sqrt(sx2 * sz2));
  auto projected = [&](Vec3 W) {
    double a = atan2Of(W.x, W.z);
    float s = static_cast<float>(1.0 / (a * a + 1.0));
    return (1.0f - s) * sz2 + s * sx2;
  };
  double rV = projected(V), rL = projected(L);
  double Fs = fifthPower(1.0 - dot(H, V)) * 0.98 + 0.02;
  // Both cosines are floored at 0.01. e > 0 is already assured above, so the denominator is never
  // zero.
  double nlc = nl > 0.01 ? nl : 0.01;
  double nv = dot(N, V);
  nv = nv > 0.01 ? nv : 0.01;
  double e4 = e * e * e * e;
  return Fs * Dm / ((maskingLambda(nlc, rL) + 1.0 + maskingLambda(nv, rV)) * nv * e4 * 4.0);
}

double glitterTone(double Y) {
  if (Y < 1.413) return Y > 0 ? powOf(Y * 0.38317, 1.0 / 2.2) : 0.0;
  return 1.0 - expOf(-Y);
}

ColorRGBA shadeWaterSample(const ColorRGBA& source, const WaterScene& scene, const WaterPixel& cell) {
  // Only the low 5 bits are tested, so kSurfaceUnmapped (-7 & 31 = 25) falls through to the
  // unchanged source.
  const int32_t type = cell.surfaceType & 31;
  if (type == kSurfaceReflected) {
    const float k = cell.opacity;
    return ColorRGBA{scene.waterColour[0] + (source.red - scene.waterColour[0]) * k,
                     scene.waterColour[1] + (source.green - scene.waterColour[1]) * k,
                     scene.waterColour[2] + (source.blue - scene.waterColour[2]) * k, source.alpha};
  }
  if (type != kSurfaceLitWater) return source;

  const Vec3 N = loadVec3(cell.normal), D = loadVec3(cell.ray), V = loadVec3(cell.view);
  const Vec3 L = loadVec3(scene.unitLight);
  const double B = scene.brilliance;
  const double dn = dot(D, N);
  const double facing = -dn > 0 ? -dn : 0.0;
  // The exponent runs from 4 at brilliance 0 to 0.5 at brilliance 1. A head-on ray (facing 1)
  // gives F = 0, which is pure deep colour.
  const double F = exponentBitPower(1.0 - facing, 4.0 - 3.5 * B);
  const double E = (cell.hit[1] - scene.waveAmplitude) * 0.18 * 0.001;
  const double src[3] = {source.red, source.green, source.blue};
  double c[3];
  // curveA is non-zero only when dot(L, N) > 0.8.
  const double M = 0.12 * curveA(dot(L, N) * 0.4 + 0.6);
  for (int i = 0; i < 3; ++i)
    c[i] = scene.deepColour[i] + (src[i] - scene.deepColour[i]) * F + scene.tint[i] * E + scene.tint[i] * M;

  const double P = reflectionGlint(N, L, D);
  // L and N are mapped (x, y, z) to (x, -z, y), and V to (x, z, y).
  const double Y = glitterSpecular(Vec3{L.x, -L.z, L.y}, Vec3{V.x, V.z, V.y}, Vec3{N.x, -N.z, N.y},
                                   cell.roughness[0], cell.roughness[1]) * 200.0 * 5.0;
  const double Z = glitterTone(Y);
  const double k0 = 0.7 * B + 0.3;
  const double dy = D.y;
  // For a ray with dy above -0.05, k moves from k0 at dy = -0.05 to (k0 + 1) / 2 at dy = 0. For
  // example, brilliance 0 gives 0.3 rising to 0.65.
  const double k = dy > -0.05 ? k0 + ((k0 + 1.0) / 2.0 - k0) * (1.0 - dy / -0.05) : k0;
  float out[3];
  for (int i = 0; i < 3; ++i) {
    double v = c[i] + scene.glitterColour[i] * (Z + P) * 1.8;
    // k blends v squared (k = 0) toward v itself (k = 1).
    out[i] = static_cast<float>(v * v + (v - v * v) * k);
  }
  ColorRGBA result{out[0], out[1], out[2], source.alpha};
  // When floatTarget is set, values are left unclamped, alpha included.
  if (!scene.floatTarget) {
    result.red = clampUnit(result.red);
    result.green = clampUnit(result.green);
    result.blue = clampUnit(result.blue);
    result.alpha = clampUnit(result.alpha);
  }
  return result;
}
