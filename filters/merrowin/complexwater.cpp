// The Complex style: ray tracing onto the waves, level of detail and footprints.
#include "complexwater.h"

#include <cmath>
#include <cstring>

#include "host/memory.h"
#include "ripplemap.h"
#include "wavefield.h"

// A direct-mapped table of cells by position, seed and footprint.
// A direct-mapped table of cells by position, seed and footprint; the keys apart from the cells,
// so that a probe that misses reads one short line.
struct TraceMemo {
  struct Key {
    uint64_t bits[3];  // of x, y and the footprint
    int32_t seed;
    int32_t filled;
  };
  static constexpr int kBits = 11;
  Key keys[1 << kBits];
  WaterPixel cells[1 << kBits];  // as the trace and its placement left them
  WaterTile mapped;              // the cells the mapping pass left, or none
  bool keepsTraces;              // else only levels of detail are kept
  // Levels of detail by footprint: few footprints recur along a row of pixels.
  struct Level {
    uint64_t footprint;  // its bits
    int32_t filled;
    double bandWeight[kBandCount], roughness[2], roughnessFloor[2], roughnessRoot[2];
  };
  static constexpr int kLevelBits = 8;
  Level levels[1 << kLevelBits];
};

namespace {

inline uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

}  // namespace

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

namespace {

// The footprint of the pixel at (x, y) with camera ray D: the depth one pixel step spans.
double footprintAt(const WaterScene& scene, double x, double y, Vec3 D) {
  const double hc = scene.cameraHeight;
  Vec3 D2 = cameraRay(scene, x, y + scene.pixelStepLength - scene.horizonY);
  double z1 = -hc / D.y * D.z;
  double z2 = -hc / D2.y * D2.z;
  return std::fabs(z2 - z1);
}

// The band weights and roughness of a footprint.
void weighBands(WaterScene* scene, double footprint) {
  // The bands' error functions two at a time.
  double arguments[kBandCount + 1], tails[kBandCount + 1];
  double h = 0.16;
  for (int k = 0; k < kBandCount; ++k, h *= 2.47) arguments[k] = (h * footprint - 1.25) * 0.5;
  arguments[kBandCount] = arguments[kBandCount - 1];
  for (int k = 0; k < kBandCount; k += 2) erfcApproxTwo(arguments + k, tails + k);
  double variance[2] = {0, 0};
  for (int k = 0; k < kBandCount; ++k) {
    double w = tails[k] * 0.5 * 0.8 + 0.2;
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
}

}  // namespace

double computeBandWeights(WaterScene* scene, double x, double y, Vec3 D, int32_t seed) {
  const double footprint = footprintAt(*scene, x, y, D);
  scene->cachedSeed = seed;
  scene->cachedFootprint = footprint;
  scene->lodCached = 1;
  TraceMemo* memo = scene->traceMemo;
  if (!memo) {
    weighBands(scene, footprint);
    return footprint;
  }
  const uint64_t bits = bitsOf(footprint);
  TraceMemo::Level& kept = memo->levels[(bits * 0x9E3779B97F4A7C15ull) >> (64 - TraceMemo::kLevelBits)];
  if (kept.filled && kept.footprint == bits) {
    std::memcpy(scene->bandWeight, kept.bandWeight, sizeof kept.bandWeight);
    std::memcpy(scene->roughness, kept.roughness, sizeof kept.roughness);
    std::memcpy(scene->roughnessFloor, kept.roughnessFloor, sizeof kept.roughnessFloor);
    std::memcpy(scene->roughnessRoot, kept.roughnessRoot, sizeof kept.roughnessRoot);
    return footprint;
  }
  weighBands(scene, footprint);
  kept.footprint = bits;
  kept.filled = 1;
  std::memcpy(kept.bandWeight, scene->bandWeight, sizeof kept.bandWeight);
  std::memcpy(kept.roughness, scene->roughness, sizeof kept.roughness);
  std::memcpy(kept.roughnessFloor, scene->roughnessFloor, sizeof kept.roughnessFloor);
  std::memcpy(kept.roughnessRoot, scene->roughnessRoot, sizeof kept.roughnessRoot);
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

namespace {

// A trace up to its march: the camera ray, the level of detail and the march's range; false
// when the ray does not go down, which leaves the cell marked as a miss.
bool beginTrace(WaterScene* scene, double x, double y, WaterPixel* cell, TraceResult* out, Vec3* ray,
                double* footprint) {
  const WaterScene& s = *scene;
  const Vec3 D = cameraRay(s, x, y - s.horizonY);
  *ray = D;
  cell->hasFootprint = 0;
  storeVec3(cell->view, D * -1.0);
  out->reflected = projectRay(s, D);
  out->tiltedX = out->tiltedZ = out->reflected;
  if (!(D.y < 0)) {
    markMiss(cell);
    return false;
  }
  *footprint = (s.lodCached && cell->seed == s.cachedSeed) ? s.cachedFootprint
                                                           : computeBandWeights(scene, x, y, D, cell->seed);
  cell->roughness[0] = s.roughness[0];
  cell->roughness[1] = s.roughness[1];
  scene->marchRange = 3.0 * (s.cameraHeight / -D.y);
  return true;
}

// Whether a march's end is water within reach.
inline bool reachesWater(const WaterScene& s, bool found, Vec3 P) { return found && !(P.z > s.maxDistance); }

// A trace after its march and its normal: the reflections and the cell's surface.
void endTrace(const WaterScene& s, double y, WaterPixel* cell, TraceResult* out, Vec3 D, bool water, Vec3 P,
              Vec3 N) {
  if (!water || !isFiniteVector(N)) {
    markMiss(cell);
    return;
  }
  Vec3 R = D - N * (2.0 * dot(D, N));
  R.y = std::fabs(R.y);
  out->reflected = projectRay(s, R);

  const Vec3 camera{0.0, s.cameraHeight, 0.0};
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

// marchToSurface from the camera for two rays at once, each under its own scene's level of
// detail: every evaluation of the field takes both rays' points together while both march, so
// that neither ray's chain of steps waits alone. Each ray's steps are its own, as when alone.
void marchTwo(const WaterScene* const scenes[2], const Vec3 D[2], Vec3 hit[2], FieldSample at[2], bool found[2]) {
  const Vec3 O{0.0, scenes[0]->cameraHeight, 0.0};
  double tn[2] = {0.0, 0.0}, tf[2], gn[2], gf[2], t[2];
  bool marching[2];
  Vec3 p[2];
  for (int i = 0; i < 2; ++i) {
    tf[i] = scenes[i]->marchRange;
    gn[i] = cameraField4(*scenes[i]);
    p[i] = O + D[i] * tf[i];
  }
  waveField4Two(*scenes[0], p[0], &at[0], *scenes[1], p[1], &at[1], gf);
  for (int i = 0; i < 2; ++i) {
    found[i] = gn[i] > 0 && gf[i] <= 0;
    marching[i] = found[i];
    t[i] = tf[i];
  }
  for (int step = 0; step < 5; ++step) {
    for (int i = 0; i < 2; ++i) {
      if (!marching[i]) continue;
      double span = gn[i] - gf[i];
      if (!(span > 0)) {
        marching[i] = false;
        continue;
      }
      t[i] = gn[i] / span * (tf[i] - tn[i]) + tn[i];
      p[i] = O + D[i] * t[i];
    }
    double g[2];
    if (marching[0] && marching[1]) {
      waveField4Two(*scenes[0], p[0], &at[0], *scenes[1], p[1], &at[1], g);
    } else if (marching[0] || marching[1]) {
      const int i = marching[0] ? 0 : 1;
      g[i] = waveField4(*scenes[i], p[i], &at[i]);
    } else {
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (!marching[i]) continue;
      if (g[i] >= 0) {
        tn[i] = t[i];
        gn[i] = g[i];
      } else {
        tf[i] = t[i];
        gf[i] = g[i];
      }
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (!found[i]) continue;
    hit[i] = O + D[i] * t[i];
    found[i] = isFiniteVector(hit[i]);
  }
}

}  // namespace

namespace {

// A begun trace's march, normal and end.
void finishTrace(WaterScene* scene, double y, WaterPixel* cell, TraceResult* out, Vec3 D, double footprint) {
  const Vec3 camera{0.0, scene->cameraHeight, 0.0};
  Vec3 P{0, 0, 0};
  FieldSample atHit;
  const bool water = reachesWater(*scene, marchToSurface(*scene, camera, D, &P, &atHit), P);
  const Vec3 N = water ? waveNormal(*scene, P, footprint, &atHit) : Vec3{0, 0, 0};
  endTrace(*scene, y, cell, out, D, water, P, N);
}

// finishTrace of the rays marked marching, two at once when both are.
void finishTraces(WaterScene* const scenes[2], const double y[2], WaterPixel* const cells[2], TraceResult out[2],
                  const Vec3 D[2], const double footprint[2], const bool marching[2]) {
  Vec3 P[2] = {{0, 0, 0}, {0, 0, 0}};
  FieldSample atHit[2];
  bool found[2] = {false, false};
  if (marching[0] && marching[1]) {
    const WaterScene* const both[2] = {scenes[0], scenes[1]};
    marchTwo(both, D, P, atHit, found);
  } else {
    for (int i = 0; i < 2; ++i)
      if (marching[i])
        found[i] = marchToSurface(*scenes[i], Vec3{0.0, scenes[i]->cameraHeight, 0.0}, D[i], &P[i], &atHit[i]);
  }
  bool water[2];
  for (int i = 0; i < 2; ++i) water[i] = marching[i] && reachesWater(*scenes[i], found[i], P[i]);
  Vec3 N[2] = {{0, 0, 0}, {0, 0, 0}};
  if (water[0] && water[1]) {
    const WaterScene* const both[2] = {scenes[0], scenes[1]};
    const FieldSample* const kept[2] = {&atHit[0], &atHit[1]};
    waveNormals(both, P, footprint, kept, N);
  } else {
    for (int i = 0; i < 2; ++i)
      if (water[i]) N[i] = waveNormal(*scenes[i], P[i], footprint[i], &atHit[i]);
  }
  for (int i = 0; i < 2; ++i)
    if (marching[i]) endTrace(*scenes[i], y[i], cells[i], &out[i], D[i], water[i], P[i], N[i]);
}

}  // namespace

void traceWaterRay(WaterScene* scene, double x, double y, WaterPixel* cell, TraceResult* out) {
  Vec3 D;
  double footprint;
  if (beginTrace(scene, x, y, cell, out, &D, &footprint)) finishTrace(scene, y, cell, out, D, footprint);
}

void traceWaterRays(WaterScene* const scenes[2], const double x[2], const double y[2], WaterPixel* const cells[2],
                    TraceResult out[2]) {
  Vec3 D[2];
  double footprint[2];
  bool marching[2];
  for (int i = 0; i < 2; ++i) marching[i] = beginTrace(scenes[i], x[i], y[i], cells[i], &out[i], &D[i], &footprint[i]);
  finishTraces(scenes, y, cells, out, D, footprint, marching);
}

namespace {

// The source position and footprint of a traced cell.
void placeComplexCell(const WaterScene& s, double x, double y, WaterPixel* cell, const TraceResult& trace) {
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

// The memo's slot for a trace at (x, y) with its seed and footprint, or -1 without a memo;
// *kept tells whether the slot holds that very trace.
int memoSlot(const WaterScene& s, double x, double y, int32_t seed, double footprint, bool* kept) {
  *kept = false;
  if (!s.traceMemo || !s.traceMemo->keepsTraces) return -1;
  const uint64_t k[3] = {bitsOf(x), bitsOf(y), bitsOf(footprint)};
  const uint64_t h = k[0] * 0x9E3779B97F4A7C15ull ^ k[1] * 0xC2B2AE3D27D4EB4Full ^ k[2] * 0x165667B19E3779F9ull;
  const int slot = static_cast<int>(h >> (64 - TraceMemo::kBits));
  const TraceMemo::Key& key = s.traceMemo->keys[slot];
  *kept = key.filled && key.bits[0] == k[0] && key.bits[1] == k[1] && key.bits[2] == k[2] && key.seed == seed;
  return slot;
}

// Whether the mapping pass's cell of this position is the trace's: the pass traced it under
// its own footprint, so it is whenever the footprint settled on is that one. The cell then
// takes it, without the colour the shading has stored in it since.
bool takesMappedCell(const WaterScene& s, double x, double y, Vec3 D, double footprint, const WaterPixel* mapped,
                     WaterPixel* cell) {
  if (!mapped || mapped->seed != cell->seed || bitsOf(mapped->sceneX) != bitsOf(x) ||
      bitsOf(mapped->sceneY) != bitsOf(y) || bitsOf(footprintAt(s, x, y, D)) != bitsOf(footprint))
    return false;
  *cell = *mapped;
  for (float& c : cell->result) c = 0.0f;
  return true;
}

void keepTrace(TraceMemo* memo, int slot, double x, double y, double footprint, const WaterPixel& cell) {
  if (slot < 0) return;
  TraceMemo::Key& key = memo->keys[slot];
  key.bits[0] = bitsOf(x);
  key.bits[1] = bitsOf(y);
  key.bits[2] = bitsOf(footprint);
  key.seed = cell.seed;
  key.filled = 1;
  memo->cells[slot] = cell;
}

}  // namespace

void mapComplexWater(WaterScene* scene, double x, double y, WaterPixel* cell, const WaterPixel* mapped) {
  TraceResult trace;
  Vec3 D;
  double footprint;
  if (!beginTrace(scene, x, y, cell, &trace, &D, &footprint)) {
    placeComplexCell(*scene, x, y, cell, trace);
    return;
  }
  // The level of detail is settled: the scene is left as the full trace leaves it.
  bool kept;
  const int slot = memoSlot(*scene, x, y, cell->seed, footprint, &kept);
  if (kept) {
    *cell = scene->traceMemo->cells[slot];
    return;
  }
  if (!takesMappedCell(*scene, x, y, D, footprint, mapped, cell)) {
    finishTrace(scene, y, cell, &trace, D, footprint);
    placeComplexCell(*scene, x, y, cell, trace);
  }
  keepTrace(scene->traceMemo, slot, x, y, footprint, *cell);
}

void mapComplexWaterTwo(WaterScene* const scenes[2], const double x[2], const double y[2], WaterPixel* const cells[2],
                        const WaterPixel* const mapped[2]) {
  TraceResult trace[2];
  Vec3 D[2];
  double footprint[2];
  bool marching[2], kept[2] = {false, false};
  int slot[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    marching[i] = beginTrace(scenes[i], x[i], y[i], cells[i], &trace[i], &D[i], &footprint[i]);
    if (!marching[i]) continue;
    slot[i] = memoSlot(*scenes[i], x[i], y[i], cells[i]->seed, footprint[i], &kept[i]);
    if (kept[i]) {
      *cells[i] = scenes[i]->traceMemo->cells[slot[i]];
    } else if (mapped && takesMappedCell(*scenes[i], x[i], y[i], D[i], footprint[i], mapped[i], cells[i])) {
      kept[i] = true;
      keepTrace(scenes[i]->traceMemo, slot[i], x[i], y[i], footprint[i], *cells[i]);
    }
    if (kept[i]) marching[i] = false;
  }
  finishTraces(scenes, y, cells, trace, D, footprint, marching);
  for (int i = 0; i < 2; ++i) {
    if (kept[i]) continue;
    placeComplexCell(*scenes[i], x[i], y[i], cells[i], trace[i]);
    if (marching[i]) keepTrace(scenes[i]->traceMemo, slot[i], x[i], y[i], footprint[i], *cells[i]);
  }
}

TraceMemo* newTraceMemo(const WaterTile* mapped) {
  TraceMemo* memo = static_cast<TraceMemo*>(allocMemory(sizeof(TraceMemo)));
  if (!memo) return nullptr;
  for (TraceMemo::Key& key : memo->keys) key.filled = 0;
  for (TraceMemo::Level& level : memo->levels) level.filled = 0;
  memo->keepsTraces = false;
  memo->mapped = mapped ? *mapped : WaterTile{VRect{0, 0, 0, 0}, nullptr, 0, 0};
  return memo;
}

void keepTraces(TraceMemo* memo) {
  if (memo) memo->keepsTraces = true;
}

const WaterPixel* mappedCellAt(const TraceMemo* memo, float column, float row) {
  if (!memo || !memo->keepsTraces || !memo->mapped.cells) return nullptr;
  const int32_t c = static_cast<int32_t>(column), r = static_cast<int32_t>(row);
  if (static_cast<float>(c) != column || static_cast<float>(r) != row) return nullptr;
  return waterCellAt(memo->mapped, c, r);
}

void freeTraceMemo(TraceMemo** memo) {
  if (*memo) freeMemoryOf(memo);
}
