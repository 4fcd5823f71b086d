// The Complex style: ray tracing onto the waves, level of detail and footprints.
#include "complexwater.h"

#include <cmath>

#include "wavefield.h"

namespace {

void markMiss(WaterPixel* cell) {
  cell->surfaceType = kSurfaceNoWater;
  cell->hasFootprint = 0;
  for (int i = 0; i < 3; ++i) {
    cell->hit[i] = -1;
    cell->normal[i] = -1;
    cell->ray[i] = -1;
    cell->relativeHit[i] = -1;
  }
  cell->blur = 0;
}

inline ImagePoint projectRay(const WaterScene& scene, Vec3 R) {
  const double f = scene.focalLength;
  return ImagePoint{R.x * f / R.z, -R.y * f / R.z};
}

}  // namespace

void spunToSource(const WaterScene& scene, double X, double Y, double* u, double* v) {
  const double c = scene.rotation[0][0], s = scene.rotation[1][0];
  *u = X * c - Y * s + 0.5;
  *v = (X * s + Y * c) / scene.aspect + 0.5;
}

Vec3 cameraRay(const WaterScene& scene, double x, double y) {
  // The camera's pitch is always the identity.
  return unitVector(Vec3{x, -y, scene.focalLength});
}

double computeBandWeights(WaterScene* scene, double x, double y, Vec3 D, int32_t seed) {
  const double hc = scene->cameraHeight;
  Vec3 D2 = cameraRay(*scene, x, y + scene->pixelStepLength - scene->horizonY);
  double z1 = -hc / D.y * D.z;
  double z2 = -hc / D2.y * D2.z;
  double footprint = std::fabs(z2 - z1);
  scene->cachedSeed = seed;
  scene->cachedFootprint = footprint;
  scene->lodCached = 1;

  double variance[2] = {0, 0};
  double h = 0.16;
  for (int k = 0; k < kBandCount; ++k, h *= 2.47) {
    double w = erfcApprox((h * footprint - 1.25) * 0.5) * 0.5 * 0.8 + 0.2;
    scene->bandWeight[k] = w;
    double unresolved = (1.0 - w) * (1.0 - w);
    variance[0] += unresolved * scene->slopeVariance[k][0];
    variance[1] += unresolved * scene->slopeVariance[k][1];
  }
  for (int a = 0; a < 2; ++a) {
    scene->roughness[a] = variance[a] > 0.04 ? variance[a] : 0.04;
    scene->roughnessFloor[a] = variance[a] > 1e-8 ? variance[a] : 1e-8;
    scene->roughnessRoot[a] = std::sqrt(scene->roughnessFloor[a]);
  }
  return footprint;
}

bool marchToSurface(const WaterScene& scene, Vec3 O, Vec3 D, Vec3* hit, FieldSample* atHit) {
  double tn = 0.0, tf = scene.marchRange;
  const bool fromCamera = O.x == 0.0 && O.y == scene.cameraHeight && O.z == 0.0;
  double gn = fromCamera ? cameraField4(scene) : waveField4(scene, O);
  // The hit is always the last point evaluated: t is tf until a step moves it, and every step
  // evaluates its new t.
  FieldSample ignored;
  FieldSample* last = atHit ? atHit : &ignored;
  double gf = waveField4(scene, O + D * tf, last);
  // A ray that does not start above the waves and end below them finds no surface.
  if (!(gn > 0) || !(gf <= 0)) return false;
  double t = tf;
  for (int step = 0; step < 5; ++step) {
    double span = gn - gf;
    if (!(span > 0)) break;
    t = gn / span * (tf - tn) + tn;
    double g = waveField4(scene, O + D * t, last);
    if (g >= 0) {
      tn = t;
      gn = g;
    } else {
      tf = t;
      gf = g;
    }
  }
  *hit = O + D * t;
  return isFiniteVector(*hit);
}

ImagePoint reflectToImage(const WaterScene& scene, double ox, double oz, Vec3 D, Vec3 N) {
  Vec3 m = unitVector(Vec3{-ox, 1.0, -oz});
  Vec3 tilted{m.x + m.y * N.x, m.y * N.y, m.z + m.y * N.z};
  Vec3 R = D - tilted * (2.0 * dot(D, tilted));
  R.y = std::fabs(R.y);
  return projectRay(scene, R);
}

void limitFootprint(float f[4]) {
  float l1 = f[0] * f[0] + f[1] * f[1];
  float l2 = f[2] * f[2] + f[3] * f[3];
  float L = l1 > l2 ? l1 : l2;
  if (L > 0.2025f) {
    float k = 0.45f / std::sqrt(L);
    for (int i = 0; i < 4; ++i) f[i] *= k;
  }
}

void traceWaterRay(WaterScene* scene, double x, double y, WaterPixel* cell, TraceResult* out) {
  const WaterScene& s = *scene;
  Vec3 D = cameraRay(s, x, y - s.horizonY);
  cell->hasFootprint = 0;
  storeVec3(cell->view, D * -1.0);
  out->reflected = projectRay(s, D);
  out->tiltedX = out->tiltedZ = out->reflected;
  if (!(D.y < 0)) {
    markMiss(cell);
    return;
  }

  double footprint = (s.lodCached && cell->seed == s.cachedSeed)
                         ? s.cachedFootprint
                         : computeBandWeights(scene, x, y, D, cell->seed);
  cell->roughness[0] = s.roughness[0];
  cell->roughness[1] = s.roughness[1];
  const double hc = s.cameraHeight;
  scene->marchRange = 3.0 * (hc / -D.y);

  const Vec3 camera{0.0, hc, 0.0};
  Vec3 P;
  FieldSample atHit;
  if (!marchToSurface(s, camera, D, &P, &atHit) || P.z > s.maxDistance) {
    markMiss(cell);
    return;
  }
  Vec3 N = waveNormal(s, P, footprint, &atHit);
  if (!isFiniteVector(N)) {
    markMiss(cell);
    return;
  }
  Vec3 R = D - N * (2.0 * dot(D, N));
  R.y = std::fabs(R.y);
  out->reflected = projectRay(s, R);

  cell->surfaceType = kSurfaceLitWater;
  cell->hasFootprint = 1;
  float blur = s.blurParameter * 0.01f * static_cast<float>(y / s.aspect) * 2.0f;
  cell->blur = blur > 0 ? blur : 0.0f;  // water above the picture's middle has none
  storeVec3(cell->ray, D);
  storeVec3(cell->hit, P);
  storeVec3(cell->normal, N);
  storeVec3(cell->relativeHit, P - camera);
  out->tiltedX = reflectToImage(s, 0.01, 0.0, D, N);
  out->tiltedZ = reflectToImage(s, 0.0, 0.01, D, N);
}

void mapComplexWater(WaterScene* scene, double x, double y, WaterPixel* cell) {
  TraceResult trace;
  traceWaterRay(scene, x, y, cell, &trace);
  const WaterScene& s = *scene;
  const double X = trace.reflected.x, Yr = trace.reflected.y;
  const double lift = cell->surfaceType == kSurfaceLitWater ? 2.0 * (s.offsetY - s.horizonY) : 0.0;
  double u, v;
  if (cell->surfaceType == kSurfaceLitWater) {
    spunToSource(s, X, s.horizonY + Yr + lift, &u, &v);
  } else {
    // Without water the pixel shows itself. Its own position, not its ray projected back:
    // the round trip lands a hair outside 0..1 on the image's edges and marks them outside.
    spunToSource(s, x, y, &u, &v);
  }

  if (cell->hasFootprint) {
    const double sx = s.roughnessRoot[0] * 100.0, sz = s.roughnessRoot[1] * 100.0;
    double u1, v1, u2, v2;
    spunToSource(s, X + (trace.tiltedX.x - X) * sx,
                 s.horizonY + Yr + (trace.tiltedX.y - Yr) * sx + lift, &u1, &v1);
    spunToSource(s, X + (trace.tiltedZ.x - X) * sz,
                 s.horizonY + Yr + (trace.tiltedZ.y - Yr) * sz + lift, &u2, &v2);
    cell->footprint[0] = static_cast<float>(u1 - u);
    cell->footprint[1] = static_cast<float>(v1 - v);
    cell->footprint[2] = static_cast<float>(u2 - u);
    cell->footprint[3] = static_cast<float>(v2 - v);
    limitFootprint(cell->footprint);
  }
  cell->sampleU = static_cast<float>(u) - s.positionOffset[0];
  cell->sampleV = static_cast<float>(v) - s.positionOffset[1];
}
