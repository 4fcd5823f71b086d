// The per-pass water scene: everything the mapping and shading passes read.
#include "scenesetup.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "complexwater.h"
#include "imaging/pyramidimage.h"
#include "noisetables.h"
#include "imaging/portablemath.h"
#include "wavefield.h"

namespace {

// Used to spread the band samples over one full period.
constexpr double kTwoPi = 6.283185307179586;

// The stored lightDirection may keep a length other than 1, while unitLight is always normalised.
// With the picker at its centre, the direction is (0, z, 0).
void setupLight(WaterScene* scene, const float light[3]) {
  // The picker's distance from its centre is the angle from the zenith.
  float x = light[0], y = light[1], z = light[2];
  double v[3] = {x, z, -y};
  float r = std::sqrt(x * x + y * y);
  if (r > 0) {
    // sin(r*pi/2) is the horizontal part: r = 0.5 gives about 0.707, and r = 1 gives a horizontal
    // light.
    float k = static_cast<float>(sinOf(r * 3.141592653589793 / 2.0));
    float hx = x / r * k, hz = -y / r * k;
    float rest = 1.0f - (hx * hx + hz * hz);
    v[0] = hx;
    v[2] = hz;
    v[1] = std::sqrt(rest > 0 ? rest : 0.0f);
  }
  // A zero vector is left untouched, so nothing divides by a zero length.
  if (v[0] != 0 || v[1] != 0 || v[2] != 0) {
    // Keeps the light at least slightly above the water before normalising.
    if (v[1] < 0.01) {
      v[1] = 0.01;
      double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      for (double& c : v) c /= length;
    }
  }
  for (int i = 0; i < 3; ++i) scene->lightDirection[i] = v[i];
  Vec3 unit = unitVector(Vec3{v[0], v[1], v[2]});
  storeVec3(scene->unitLight, unit);
}

// Spins the ripple centre the same way the mapping spins pixels, then meets its camera ray with
// the water plane at depth cameraHeight.
void setupRings(WaterScene* scene, const MerrowinParameters& p) {
  const WaterScene& s = *scene;
  const double c = s.rotation[0][0], sn = s.rotation[1][0], a = s.aspect;
  const double hc = s.cameraHeight;
  double cx = p.centreX - 0.5, cy = p.centreY - 0.5;
  double cxs = cx * c + a * cy * sn;
  double cys = -cx * sn + a * cy * c;
  Vec3 r = cameraRay(s, cxs, cys - s.horizonY);
  scene->ringRadius = 0;
  scene->inverseRingRadius = 1;
  scene->ringReach2 = std::numeric_limits<double>::infinity();
  // These defaults give no radius and an infinite reach, so no ring can be skipped by distance.
  if (!(r.y < 0)) return;  // the centre lies on or above the horizon: no rings
  double k = -hc / r.y;
  scene->centreOnWater[0] = r.x * k;
  scene->centreOnWater[1] = r.z * k;
  // The radius is the on-water distance to a point size*0.02 to the side; for example, size 50
  // gives 1.0.
  Vec3 r2 = cameraRay(s, cxs + p.size * 0.01 * 2.0, cys - s.horizonY);
  double k2 = -hc / r2.y;
  double dx = r2.x * k2 - scene->centreOnWater[0], dz = r2.z * k2 - scene->centreOnWater[1];
  double radius = std::sqrt(dx * dx + dz * dz);
  // A second ray that misses the water gives a non-finite radius, which is treated as 0.
  if (!std::isfinite(radius)) radius = 0;
  scene->ringRadius = radius;
  scene->inverseRingRadius = radius > 0 ? 1.0 / radius : 1.0;
  const float* values = s.tables->waveValues;
  for (int i = 0; i < kDropCount; ++i) {
    scene->complexDropX[i] = static_cast<float>((values[400 + 2 * i] - 0.5) * radius * 0.18);
    scene->complexDropY[i] = static_cast<float>((values[401 + 2 * i] - 0.5) * radius * 0.18);
  }
  // Holds one entry more than kDropCount, the last repeating the last drop.
  for (int i = 0; i <= kDropCount; ++i) {
    const int drop = i < kDropCount ? i : kDropCount - 1;
    scene->ringDropX[i] = scene->centreOnWater[0] + scene->complexDropX[drop];
    scene->ringDropZ[i] = scene->complexDropY[drop] + scene->centreOnWater[1];
  }
  // A point p at distance D from the centre lies at least D - s from every drop, s the drops'
  // largest distance from the centre. The rings find a drop's (d / r)^2 from p's differences
  // to it within a relative 10^-15, so d >= r (1 + 10^-9) leaves it at 1 or more; p's own
  // squared distance rounds within 10^-15 as well. The slack of 10^-9 covers both, with radii
  // kept well inside the numbers' range so that nothing underflows or overflows on the way.
  double spread = 0;
  for (int i = 0; i < kDropCount; ++i) {
    const double dx = scene->ringDropX[i] - scene->centreOnWater[0], dz = scene->ringDropZ[i] - scene->centreOnWater[1];
    const double d = std::sqrt(dx * dx + dz * dz);
    spread = d > spread ? d : spread;
  }
  // Outside these bounds the reach stays infinite and nothing is culled.
  if (radius > 1e-100 && radius < 1e100 && spread < 1e100) {
    const double reach = (radius + spread) * (1.0 + 1e-9);
    scene->ringReach2 = reach * reach * (1.0 + 1e-9);
  }
}

// Samples each band's profile on a 40x40 grid over one period. Scale fits the profile's range into
// 0.25, and the offset moves its mean to zero. A flat profile gets scale 0.
void normaliseBands(WaterScene* scene) {
  for (int k = 0; k < kBandCount; ++k) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo, sum = 0;
    for (int i = 0; i < 40; ++i) {
      for (int j = 0; j < 40; ++j) {
        double h = bandProfile(kTwoPi * i / 40.0, kTwoPi * j / 40.0, scene->bandSharpness[k]);
        lo = h < lo ? h : lo;
        hi = h > hi ? h : hi;
        sum += h;
      }
    }
    double mean = sum / 1600.0;
    double scale = hi > lo ? 0.25 / (hi - lo) : 0.0;
    scene->bandScale[k] = scale;
    scene->bandOffset[k] = -(scale * mean);
    const double lanes[3] = {scene->bandSharpness[k], scale, scene->bandOffset[k]};
    // Each of the three values fills both lanes of its row.
    for (int j = 0; j < 3; ++j) scene->bandLanes[k][j][0] = scene->bandLanes[k][j][1] = lanes[j];
  }
}

// Returns minus the mean of 0.05*q^3 over 40 samples. At i = 0, d is -0.5 and q is 2.5, so that
// sample adds 0.78125 to the sum.
float ringProfileOffset() {
  double sum = 0;
  for (int i = 0; i < 40; ++i) {
    float b = static_cast<float>(i) * 6.2831855f / 40.0f;
    float d = b - std::floor(b) - 0.5f;
    float q = 8.0f * d - 16.0f * d * std::fabs(d) + 2.5f;
    sum += 0.05 * q * q * q;
  }
  return static_cast<float>(-(1.0 / 40.0) * sum);
}

}  // namespace

// NaN fails the self-comparison and gives 0. Values past either int32 bound saturate, and the rest
// truncate toward zero, so -2.7 gives -2.
int32_t truncateToInt(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

void resetSampleCaches(WaterScene* scene) {
  scene->lastLevel = 0;
  scene->lodCached = 0;
  // The memset leaves cachedSeed at 0, so this marks it explicitly as holding no seed.
  scene->cachedSeed = kUnusedSeed;
}

// Zeroes the ring amplitude so the rings stay out of the measured slopes, and restores it at the
// end. For each band alone, it takes forward differences with step 0.001 at 100 points taken from
// the wave table. It keeps the variance over 100 (not 99) per axis.
void calibrateWaveSlopes(WaterScene* scene) {
  const float keptAmplitude = scene->ringAmplitude;
  scene->ringAmplitude = 0;
  const float* values = scene->tables->waveValues;
  for (int k = 0; k < kBandCount; ++k) {
    for (int b = 0; b < kBandCount; ++b) scene->bandWeight[b] = b == k ? 1.0 : 0.0;
    double slopes[100][2];
    double mean[2] = {0, 0};
    for (int s = 0; s < 100; ++s) {
      // Each band reads its own run of 200 table entries, wrapping at the table size.
      int n = 200 * k + 2 * s;
      float x = values[n % kWaveTableSize] * 37.23f;
      float z = values[(n + 1) % kWaveTableSize] * 23.45f;
      double g = waveField5(*scene, Vec3{x, 0, z});
      slopes[s][0] = (waveField5(*scene, Vec3{x + 0.001, 0, z}) - g) / 0.001;
      slopes[s][1] = (waveField5(*scene, Vec3{x, 0, z + 0.001}) - g) / 0.001;
      mean[0] += slopes[s][0];
      mean[1] += slopes[s][1];
    }
    for (int a = 0; a < 2; ++a) {
      mean[a] /= 100.0;
      double variance = 0;
      for (int s = 0; s < 100; ++s) variance += (slopes[s][a] - mean[a]) * (slopes[s][a] - mean[a]);
      scene->slopeVariance[k][a] = variance / 100.0;
    }
  }
  scene->ringAmplitude = keptAmplitude;
}

void setupWaterScene(WaterScene* scene, const WaterSceneInputs& in) {
  const MerrowinParameters& p = *in.params;
  // Zeroing first means any field not set below reads as 0.
  std::memset(scene, 0, sizeof *scene);
  scene->tables = in.tables;
  scene->sourceImage = in.sourceImage;
  scene->halfPixelU = in.sourceImage ? in.sourceImage->halfPixelX : 0.5f / in.imageWidth;
  scene->halfPixelV = in.sourceImage ? in.sourceImage->halfPixelY : 0.5f / in.imageHeight;
  scene->rowBuffer = in.rowBuffer;
  scene->renderTarget = in.renderTarget;
  scene->previewGuides = in.renderTarget == 1 && !in.previewGuidesHidden ? 1 : 0;
  scene->floatTarget = in.floatTarget ? 1 : 0;
  scene->seed = wrapIndex(p.seed, kWaveTableSize);
  // Seed 10 gives shifts of 1.36 and -1.36.
  scene->bandShift[0] = scene->seed * 0.17 * 0.8;
  scene->bandShift[1] = -scene->bandShift[0];

  // View and image.
  scene->zoom = in.zoom > 0 ? in.zoom : 1;
  scene->scrollX = in.scrollX;
  scene->scrollY = in.scrollY;
  const float W = in.imageWidth, H = in.imageHeight;
  scene->imageWidth = W;
  scene->imageHeight = H;
  // For example, an image 800 wide and 600 high gives an aspect of 0.75.
  scene->aspect = H / W;
  scene->inverseWidth = 1.0f / W;
  scene->filterWidth = in.filterWidth;
  scene->filterHeight = in.filterHeight;
  scene->inverseFilterWidth = 1.0f / in.filterWidth;

  // Spin.
  const float t = static_cast<float>(static_cast<double>(p.spin / -90.0f) * 1.5707963267948966);
  const double c = cosOf(t), s = sinOf(t);
  scene->rotation[0][0] = c;
  scene->rotation[0][1] = -s;
  scene->rotation[1][0] = s;
  scene->rotation[1][1] = c;
  // The inverse is the transpose of the rotation.
  scene->inverseRotation[0][0] = c;
  scene->inverseRotation[0][1] = s;
  scene->inverseRotation[1][0] = -s;
  scene->inverseRotation[1][1] = c;
  const double a = scene->aspect;
  // The spun image's vertical span: with no spin this is d1 = d2 = a/2, so extent equals the
  // aspect.
  double d1 = std::fabs(-0.5 * s - (-a / 2.0) * c), d2 = std::fabs(-0.5 * s - (a / 2.0) * c);
  scene->extent = static_cast<float>(2.0 * (d1 > d2 ? d1 : d2));
  scene->pixelStep[0] = -s / W;
  scene->pixelStep[1] = c / W;
  scene->pixelStepLength = 1.0 / W;

  // Geometry.
  scene->dropSpread = static_cast<float>(p.altitude * 0.05);
  scene->dropSize = static_cast<float>(p.size * 0.06 * scene->dropSpread);
  scene->ringAmplitude = static_cast<float>(p.height * 0.002);
  scene->inverseDropSize = scene->dropSize > 0 ? 1.0f / scene->dropSize : 0.0f;
  // Horizon 100 gives 0.99. offsetFraction lies between hf and 1 for offsets 0..100. Horizon 50
  // with extent 0.75 puts horizonY at -0.00375.
  const float hf = static_cast<float>(p.horizon * 0.99 * 0.01);
  scene->horizonFraction = hf;
  scene->offsetFraction = static_cast<float>(p.offset * 0.01 * (1.0f - hf) + hf);
  scene->perspectiveScale = static_cast<float>((p.perspective + 1.0f) * 0.01 * 0.125 * 1.5);
  scene->horizonY = static_cast<float>((hf - 0.5) * scene->extent);
  scene->offsetY = static_cast<float>((scene->offsetFraction - 0.5) * scene->extent);

  setupLight(scene, p.light);

  // Sampling, style, colours and wave constants.
  scene->sampleBudget = in.renderTarget == 1 ? 10 : 50;
  // Any style other than Complex maps as Simple.
  scene->waterStyle = p.style == kStyleComplex ? kStyleComplex : kStyleSimple;
  scene->simpleStyle = scene->waterStyle == kStyleSimple ? 1 : 0;
  for (int i = 0; i < 3; ++i) {
    scene->waterColour[i] = static_cast<float>(p.waterColour[i] * 1.5259022e-5);
    scene->glitterColour[i] = p.glitterColour[i] * 1.5259022e-5;
    scene->deepColour[i] = scene->waterColour[i] * 0.333;
  }
  scene->waterColour[3] = 1.0f;
  scene->tint[0] = 0.8;
  scene->tint[1] = 0.9;
  scene->tint[2] = 0.6;
  scene->waveAmplitude = static_cast<float>(p.waviness * 0.01 * 4.0);
  scene->brilliance = static_cast<float>(p.brilliance * 0.01);
  scene->altitudeFraction = static_cast<float>(p.altitude * 0.01);
  scene->perspectiveFraction = static_cast<float>(p.perspective * 0.01);
  scene->bandGain = static_cast<float>(p.complexity * 0.16 * 0.01 + 0.08);
  for (int k = 0; k < kBandCount; ++k) {
    double rest = 1.0 - p.complexity / 100.0;
    // For example, complexity 50 and waviness 40 give 0.006 for band 0 and 0.031 for band 1.
    scene->bandSharpness[k] = 0.01 * (1.0 - p.waviness / 100.0) + 0.5 * rest * rest * k / 5.0;
  }
  scene->waviness = p.waviness;
  scene->complexity = p.complexity;
  scene->brillianceParameter = p.brilliance;
  scene->blurParameter = p.blur;
  scene->centreX = p.centreX;
  scene->centreY = p.centreY;

  // Simple drops and the ripple centre in preview pixels.
  const float* values = in.tables->waveValues;
  // The same table entries as the complex drops, but scaled by dropSize instead of the ring
  // radius.
  for (int i = 0; i < kDropCount; ++i) {
    scene->simpleDropX[i] = static_cast<float>((values[400 + 2 * i] - 0.5) * scene->dropSize * 0.18);
    scene->simpleDropY[i] = static_cast<float>((values[401 + 2 * i] - 0.5) * scene->dropSize * 0.18);
  }
  const float zoom = static_cast<float>(scene->zoom);
  // For example, width 800, zoom 2, centreX 0.5 and scroll 100 give pixel 150.
  scene->centrePixelX = truncateToInt(W / zoom * p.centreX - static_cast<float>(scene->scrollX / scene->zoom));
  scene->centrePixelY = truncateToInt(H / zoom * p.centreY - static_cast<float>(scene->scrollY / scene->zoom));

  // Camera.
  scene->focalLength = 1.0 - p.perspective * 0.01 + 0.2;
  scene->pitch[0][0] = scene->pitch[1][1] = 1.0;
  scene->cameraHeight = scene->altitudeFraction * 20.0 + 1.1;
  Vec3 r = cameraRay(*scene, 0.0, scene->offsetY - scene->horizonY);
  // An offset line on the horizon: the water reaches to infinity.
  scene->maxDistance = r.y != 0 ? std::fabs(scene->cameraHeight / r.y * r.z)
                                : std::numeric_limits<double>::infinity();
  // Stores the source-space direction of the offset line, then its two ends.
  double su, sv, eu, ev;
  spunToSource(*scene, -1.0, scene->offsetY, &su, &sv);
  spunToSource(*scene, 1.0, scene->offsetY, &eu, &ev);
  scene->offsetLine[0] = static_cast<float>(eu - su);
  scene->offsetLine[1] = static_cast<float>(ev - sv);
  scene->offsetLine[2] = static_cast<float>(su);
  scene->offsetLine[3] = static_cast<float>(sv);
  scene->offsetLine[4] = static_cast<float>(eu);
  scene->offsetLine[5] = static_cast<float>(ev);

  // Undulation 50 gives 20.
  scene->ringFrequency = static_cast<float>(p.undulation * 0.01 * 40.0);
  // setupRings reads the rotation, aspect, horizonY, cameraHeight and tables, so it must follow
  // their setup.
  setupRings(scene, p);
  normaliseBands(scene);
  calibrateWaveSlopes(scene);
  scene->ringOffset = ringProfileOffset();
  keepCameraField(scene);
  resetSampleCaches(scene);
}
