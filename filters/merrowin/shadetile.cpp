// Pass 2: each pixel of a job from its four corner cells, with edge-aware
// supersampling in the final render and stored-cell samples in previews.
#include <cmath>
#include <cstring>

#include "footprint.h"
#include "imaging/pyramidimage.h"
#include "imaging/portablemath.h"
#include "scenesetup.h"
#include "shading.h"

namespace {

constexpr ColorRGBA kTransparent{0, 0, 0, 0};

// A pixel's corners, TL, TR, BL, BR; a missing corner has type -10003 and region -10002.
struct Corner {
  const WaterPixel* cell;
  int32_t type, region, outside;
  float id;
};

// Derivatives already found for a region of this pixel.
struct DerivativeEntry {
  float id;
  float f1[2], f2[2];
};

struct PixelState {
  WaterScene* scene;
  const WaterTile* tile;
  int32_t column, row;
  Corner corners[4];
  int32_t edgeBits;
  DerivativeEntry cache[4];
  int32_t cacheCount, cacheNext;
  int32_t samples;
  const WaterPixel* centre;  // the pixel's centre mapped ahead, or null
  WaterScene* twin;          // a second scene of the pass for mappings taken two at a time, or null
};

Corner cornerOf(const WaterPixel* cell) {
  if (!cell) return Corner{nullptr, -10003, -10002, 0, -10002 * 0.707192f - 10003.0f};
  return Corner{cell, cell->surfaceType, cell->region, cell->outside, waterCellId(*cell)};
}

inline bool sameRegion(const WaterPixel& a, int32_t type, int32_t region, int32_t outside) {
  return a.surfaceType == type && a.region == region && a.outside == outside;
}

inline bool differ(const Corner& a, const Corner& b) {
  return a.type != b.type || a.region != b.region || a.outside != b.outside;
}

inline bool hasNoSurface(const WaterPixel& cell) {
  int32_t low = cell.surfaceType & 31;
  return low == 0 || low == 1;
}

// The viewport position of a point given in pixel units 0..1 (x right, y down)
// inside pixel (column, row): the cell of (c, r) lies at the pixel's bottom-right corner.
inline void mapPoint(PixelState* s, float px, float py, WaterPixel* cell) {
  float x = static_cast<float>(s->column) - 1.0f + px;
  float y = static_cast<float>(s->row) - 1.0f + py;
  mapWaterPixel(s->scene, x, y, cell, pixelSeed(truncateToInt(x), truncateToInt(y)));
}

// The scene fields that a mapping reads and leaves behind: the level of detail it found last.
void copyLevelOfDetail(const WaterScene& from, WaterScene* to) {
  to->lodCached = from.lodCached;
  to->cachedSeed = from.cachedSeed;
  to->cachedFootprint = from.cachedFootprint;
  to->marchRange = from.marchRange;
  std::memcpy(to->bandWeight, from.bandWeight, sizeof to->bandWeight);
  std::memcpy(to->roughness, from.roughness, sizeof to->roughness);
  std::memcpy(to->roughnessFloor, from.roughnessFloor, sizeof to->roughnessFloor);
  std::memcpy(to->roughnessRoot, from.roughnessRoot, sizeof to->roughnessRoot);
}

// Where mapPoint places point p of the pixel, and the seed it maps it under.
void pointPlace(const PixelState* s, const float p[2], float* column, float* row, int32_t* seed) {
  *column = static_cast<float>(s->column) - 1.0f + p[0];
  *row = static_cast<float>(s->row) - 1.0f + p[1];
  *seed = pixelSeed(truncateToInt(*column), truncateToInt(*row));
}

// Whether mapPointPair traces a and b together.
bool mapsTogether(const PixelState* s, const float a[2], const float b[2]) {
  float column, row;
  int32_t seedA, seedB;
  pointPlace(s, a, &column, &row, &seedA);
  pointPlace(s, b, &column, &row, &seedB);
  return s->twin && seedA != seedB && s->scene->waterStyle == kStyleComplex;
}

// mapPoint of a and then of b, the two traced together where the result cannot tell: when
// b's seed differs from a's, b finds its level of detail afresh whatever a leaves, so a maps
// under a copy of the scene as it stands and b under the scene with its cache emptied. The
// scene ends as after the two mappings in turn: with b's level of detail, or a's when b found
// none (a ray that misses the water leaves the cache as it was).
void mapPointPair(PixelState* s, const float a[2], WaterPixel* cellA, const float b[2], WaterPixel* cellB) {
  if (!mapsTogether(s, a, b)) {
    mapPoint(s, a[0], a[1], cellA);
    mapPoint(s, b[0], b[1], cellB);
    return;
  }
  float columns[2], rows[2];
  int32_t seeds[2];
  pointPlace(s, a, &columns[0], &rows[0], &seeds[0]);
  pointPlace(s, b, &columns[1], &rows[1], &seeds[1]);
  WaterScene* scene = s->scene;
  copyLevelOfDetail(*scene, s->twin);
  scene->lodCached = 0;
  WaterScene* const scenes[2] = {s->twin, scene};
  WaterPixel* const cells[2] = {cellA, cellB};
  mapWaterPixels(scenes, columns, rows, cells, seeds);
  if (!scene->lodCached) copyLevelOfDetail(*s->twin, scene);
}

inline float wrapDifference(float d) {
  if (d > 0.5f) return d - 1.0f;
  if (d < -0.5f) return d + 1.0f;
  return d;
}

// The two derivative vectors of a re-mapped sample: the source positions of
// neighbouring points half a pixel away in the same region.
void findDerivatives(PixelState* s, float px, float py, const WaterPixel& sample, float f1[2], float f2[2]) {
  const PyramidImage* image = s->scene->sourceImage;
  const bool wrapX = image && (image->edgeMode == kEdgeWrap || image->edgeMode == kEdgeWrapX);
  const bool wrapY = image && image->edgeMode == kEdgeWrap;
  const float Su = sample.sampleU, Sv = sample.sampleV;
  // Corner i: (+0.5, +0.5), (+0.5, -0.5), (-0.5, +0.5), (-0.5, -0.5).
  static const float kDx[4] = {0.5f, 0.5f, -0.5f, -0.5f};
  static const float kDy[4] = {0.5f, -0.5f, 0.5f, -0.5f};
  bool mapped[4] = {false, false, false, false}, inside[4] = {false, false, false, false};
  float du[4] = {0, 0, 0, 0}, dv[4] = {0, 0, 0, 0};  // corner minus S
  auto corner = [&](int i) {
    if (!mapped[i]) {
      WaterPixel cell;
      mapPoint(s, px + kDx[i], py + kDy[i], &cell);
      mapped[i] = true;
      inside[i] = sameRegion(cell, sample.surfaceType, sample.region, sample.outside);
      du[i] = cell.sampleU - Su;
      dv[i] = cell.sampleV - Sv;
      if (wrapX) du[i] = wrapDifference(du[i]);
      if (wrapY) dv[i] = wrapDifference(dv[i]);
    }
    return inside[i];
  };
  const int pp = 0, pm = 1, mp = 2, mm = 3;
  const float first[2] = {px + kDx[pp], py + kDy[pp]}, second[2] = {px + kDx[pm], py + kDy[pm]};
  if (mapsTogether(s, first, second)) {
    // The corners go pp, pm first whenever pp lies in the region: the two are traced together.
    // When pp does not, pm was not due yet: the scene takes back the level of detail that pp
    // alone left (in the twin, which mapped it), and pm is mapped again if its turn comes.
    WaterPixel cells[2];
    mapPointPair(s, first, &cells[0], second, &cells[1]);
    const int order[2] = {pp, pm};
    for (int k = 0; k < 2; ++k) {
      const int i = order[k];
      mapped[i] = true;
      inside[i] = sameRegion(cells[k], sample.surfaceType, sample.region, sample.outside);
      du[i] = cells[k].sampleU - Su;
      dv[i] = cells[k].sampleV - Sv;
      if (wrapX) du[i] = wrapDifference(du[i]);
      if (wrapY) dv[i] = wrapDifference(dv[i]);
    }
    if (!inside[pp]) {
      copyLevelOfDetail(*s->twin, s->scene);
      mapped[pm] = false;
    }
  }
  if (corner(pp) && corner(pm)) {
    f1[0] = du[pp] + du[pm];
    f1[1] = dv[pp] + dv[pm];
    f2[0] = du[pp] - du[pm];
    f2[1] = dv[pp] - dv[pm];
  } else if (corner(pp) && corner(mp)) {
    f1[0] = du[pp] - du[mp];
    f1[1] = dv[pp] - dv[mp];
    f2[0] = du[pp] + du[mp];
    f2[1] = dv[pp] + dv[mp];
  } else if (corner(mm) && corner(pm)) {
    f1[0] = du[pm] - du[mm];
    f1[1] = dv[pm] - dv[mm];
    f2[0] = -du[mm] - du[pm];
    f2[1] = -dv[mm] - dv[pm];
  } else if (corner(mm) && corner(mp)) {
    f1[0] = -du[mm] - du[mp];
    f1[1] = -dv[mm] - dv[mp];
    f2[0] = du[mp] - du[mm];
    f2[1] = dv[mp] - dv[mm];
  } else {
    f1[0] = f1[1] = f2[0] = f2[1] = 0;
  }
}

// Chooses the sampler's two vectors, adding the cell's own footprint when it has one.
void footprintFor(const WaterPixel& cell, const float d1[2], const float d2[2], float f1[2], float f2[2]) {
  if (!cell.hasFootprint) {
    f1[0] = d1[0];
    f1[1] = d1[1];
    f2[0] = d2[0];
    f2[1] = d2[1];
    return;
  }
  const float candidates[4][2] = {{d2[0], d2[1]},
                                  {d1[0], d1[1]},
                                  {cell.footprint[0], cell.footprint[1]},
                                  {cell.footprint[2], cell.footprint[3]}};
  chooseFootprint(candidates, 4, f1, f2);
}

ColorRGBA sampleWithFootprint(WaterScene* scene, const WaterPixel& cell, const float d1[2],
                              const float d2[2], float u, float v) {
  scene->sampleBlur = cell.blur;
  scene->sampleHasFootprint = cell.hasFootprint;
  std::memcpy(scene->sampleFootprint, cell.footprint, sizeof scene->sampleFootprint);
  float f1[2], f2[2];
  footprintFor(cell, d1, d2, f1, f2);
  return sampleSourceFootprint(scene, scene->sourceImage, f1, f2, u, v, 0);
}

// Maps the point anew and samples the source there, shaded.
ColorRGBA sampleRemapped(PixelState* s, float px, float py) {
  WaterPixel cell;
  mapPoint(s, px, py, &cell);
  if (hasNoSurface(cell)) return kTransparent;
  float id = waterCellId(cell);
  float d1[2], d2[2];
  int found = -1;
  for (int i = 0; i < s->cacheCount; ++i)
    if (s->cache[i].id == id) found = i;
  if (found >= 0) {
    std::memcpy(d1, s->cache[found].f1, sizeof d1);
    std::memcpy(d2, s->cache[found].f2, sizeof d2);
  } else {
    findDerivatives(s, px, py, cell, d1, d2);
    DerivativeEntry& e = s->cache[s->cacheNext];
    e.id = id;
    std::memcpy(e.f1, d1, sizeof d1);
    std::memcpy(e.f2, d2, sizeof d2);
    s->cacheNext = (s->cacheNext + 1) % 4;
    if (s->cacheCount < 4) s->cacheCount++;
  }
  ColorRGBA source = sampleWithFootprint(s->scene, cell, d1, d2, cell.sampleU, cell.sampleV);
  return shadeWaterSample(source, *s->scene, cell);
}

// The mean of two corner positions; wrapped axes average across the seam.
inline float pairMean(float a, float b, bool wraps) {
  if (wraps && std::fabs(a - b) > 0.5f) {
    if (a < b) a += 1.0f; else b += 1.0f;
  }
  return (a + b) * 0.5f;
}

// One sample from the stored corner cells, as the previews take it.
ColorRGBA sampleStoredCell(PixelState* s, int32_t kind) {
  WaterScene* scene = s->scene;
  scene->dither = kind == kSampleStoredDithered ? 1 : 0;
  const Corner* c = s->corners;
  const WaterPixel* br = c[3].cell;
  if (!br || hasNoSurface(*br)) return kTransparent;
  const PyramidImage* image = scene->sourceImage;
  const bool wrapX = image && (image->edgeMode == kEdgeWrap || image->edgeMode == kEdgeWrapX);
  const bool wrapY = image && image->edgeMode == kEdgeWrap;

  // Left pair, right pair, then both; a missing corner is left out.
  auto meanOf = [&](const WaterPixel* a, const WaterPixel* b, float* u, float* v) {
    if (a && b) {
      *u = pairMean(a->sampleU, b->sampleU, wrapX);
      *v = pairMean(a->sampleV, b->sampleV, wrapY);
      return true;
    }
    const WaterPixel* one = a ? a : b;
    if (!one) return false;
    *u = one->sampleU;
    *v = one->sampleV;
    return true;
  };
  float lu = 0, lv = 0, ru = 0, rv = 0, u, v;
  bool left = meanOf(c[0].cell, c[2].cell, &lu, &lv);
  bool right = meanOf(c[1].cell, c[3].cell, &ru, &rv);
  if (left && right) {
    u = pairMean(lu, ru, wrapX);
    v = pairMean(lv, rv, wrapY);
  } else {
    u = right ? ru : lu;
    v = right ? rv : lv;
  }
  if (wrapX) u -= std::floor(u);

  // One pixel across and one pixel down, from the bottom-right corner.
  float d1[2] = {0, 0}, d2[2] = {0, 0};
  int missing = 0;
  if (c[2].cell) {
    d1[0] = br->sampleU - c[2].cell->sampleU;
    d1[1] = br->sampleV - c[2].cell->sampleV;
  } else {
    missing |= kMissingFirst;
  }
  if (c[1].cell) {
    d2[0] = br->sampleU - c[1].cell->sampleU;
    d2[1] = br->sampleV - c[1].cell->sampleV;
  } else {
    missing |= kMissingSecond;
  }
  scene->sampleBlur = br->blur;
  scene->sampleHasFootprint = br->hasFootprint;
  std::memcpy(scene->sampleFootprint, br->footprint, sizeof scene->sampleFootprint);
  ColorRGBA source;
  if (br->hasFootprint && missing == 0) {
    float f1[2], f2[2];
    footprintFor(*br, d1, d2, f1, f2);
    source = sampleSourceFootprint(scene, image, f1, f2, u, v, 0);
  } else {
    source = sampleSourceFootprint(scene, image, d1, d2, u, v, missing);
  }
  return shadeWaterSample(source, *scene, *br);
}

ColorRGBA evaluateSample(PixelState* s, int32_t kind, float px, float py) {
  if (kind == kSampleStored || kind == kSampleStoredDithered) return sampleStoredCell(s, kind);
  return sampleRemapped(s, px, py);
}

ColorRGBA compositeWaterSamples(PixelState* s, int32_t kind) {
  static const float kRow[17] = {-0.5f,    -0.4375f, -0.375f, -0.3125f, -0.25f, -0.1875f,
                                 -0.125f,  -0.0625f, 0.0f,    0.0625f,  0.125f, 0.1875f,
                                 0.25f,    0.3125f,  0.375f,  0.4375f,  0.5f};
  static const float kSquare[5] = {-0.5f, -0.25f, 0.0f, 0.25f, 0.5f};
  int32_t bits = (kind == kSampleRemapped) ? s->edgeBits : 0;
  const float* xs;
  const float* ys;
  int nx, ny;
  static const float kCentre[1] = {0.0f};
  switch (bits) {
    case 1: xs = kRow; nx = 17; ys = kCentre; ny = 1; break;
    case 2: xs = kCentre; nx = 1; ys = kRow; ny = 17; break;
    case 3: xs = kSquare; nx = 5; ys = kSquare; ny = 5; break;
    default: xs = kCentre; nx = 1; ys = kCentre; ny = 1; break;
  }
  double sum[4] = {0, 0, 0, 0};
  int32_t count = 0;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      // One water scene per job: the front-to-back accumulation has one layer.
      ColorRGBA c = evaluateSample(s, kind, 0.5f + xs[i], 0.5f + ys[j]);
      double A = c.alpha;
      sum[0] += c.red * A;
      sum[1] += c.green * A;
      sum[2] += c.blue * A;
      sum[3] += A;
      ++count;
    }
  }
  s->samples += count;
  if (!(sum[3] > 0)) return kTransparent;
  return ColorRGBA{static_cast<float>(sum[0] / sum[3]), static_cast<float>(sum[1] / sum[3]),
                   static_cast<float>(sum[2] / sum[3]), static_cast<float>(sum[3] / count)};
}

// The boundary searches of a pixel whose corners fall into two regions, and where it samples
// the two regions afterwards.
struct BoundaryPlan {
  struct Search {
    float from[2], to[2];
    float a, b;
  };
  int cls;
  Search searches[2];
  int count;
  float first[2], second[2];
};

// The plan of corner class cls; false for the classes without one.
bool planBoundary(const PixelState* s, int cls, BoundaryPlan* plan) {
  const float TL = s->corners[0].id, TR = s->corners[1].id, BL = s->corners[2].id, BR = s->corners[3].id;
  using Search = BoundaryPlan::Search;
  Search* searches = plan->searches;
  float* first = plan->first;
  float* second = plan->second;
  int count = 0;
  switch (cls) {
    case 1:
      searches[count++] = Search{{0.5f, 0}, {0.5f, 1}, TL, BL};
      first[0] = 0.5f; first[1] = 0; second[0] = 0.5f; second[1] = 1;
      break;
    case 2:
      searches[count++] = Search{{0, 0.5f}, {1, 0.5f}, TL, TR};
      first[0] = 0; first[1] = 0.5f; second[0] = 1; second[1] = 0.5f;
      break;
    case 3:
      searches[count++] = Search{{0, 0}, {1, 0}, TL, TR};
      searches[count++] = Search{{0, 0}, {0, 1}, TL, BL};
      first[0] = 1; first[1] = 1; second[0] = 0; second[1] = 0;
      break;
    case 4:
      searches[count++] = Search{{0, 0}, {1, 0}, TL, TR};
      searches[count++] = Search{{1, 0}, {1, 1}, TR, BR};
      first[0] = 0; first[1] = 1; second[0] = 1; second[1] = 0;
      break;
    case 5:
      searches[count++] = Search{{0, 1}, {1, 1}, BL, BR};
      searches[count++] = Search{{0, 0}, {0, 1}, TL, BL};
      first[0] = 1; first[1] = 0; second[0] = 0; second[1] = 1;
      break;
    case 6:
      searches[count++] = Search{{0, 1}, {1, 1}, BL, BR};
      searches[count++] = Search{{1, 0}, {1, 1}, TR, BR};
      first[0] = 0; first[1] = 0; second[0] = 1; second[1] = 1;
      break;
    default:
      return false;
  }
  plan->cls = cls;
  plan->count = count;
  return true;
}

// A pixel's boundary searches on their way, one mapping at a time: each search maps its
// segment's two ends, then bisects the segment six times for the point in 0..1 where the
// mapping changes from region a to b. A run fails as soon as a mapping lands in a third region.
struct SearchRun {
  PixelState* s;
  const BoundaryPlan* plan;
  int current;    // the search under way
  int step;       // its bisection steps taken, or -1 before its ends are mapped
  bool failed;
  float loId, lo, hi, mid;
  float t[2];

  bool done() const { return failed || current == plan->count; }

  // Maps the current search's two ends; true when its bisection can begin.
  bool startSearch() {
    const BoundaryPlan::Search& q = plan->searches[current];
    WaterPixel cell, end;
    mapPointPair(s, q.from, &cell, q.to, &end);
    loId = waterCellId(cell);
    const float hiId = waterCellId(end);
    if ((loId != q.a && loId != q.b) || (hiId != q.a && hiId != q.b)) {
      failed = true;
      return false;
    }
    lo = 0;
    hi = 1;
    mid = 0.5f;
    step = 0;
    return true;
  }

  // Starts searches until one is bisecting; false when the run has ended.
  bool ready() {
    while (!done()) {
      if (step >= 0) return true;
      if (!startSearch()) return false;
    }
    return false;
  }

  // The next bisection point, in pixel units.
  void nextPoint(float p[2]) {
    const BoundaryPlan::Search& q = plan->searches[current];
    mid = (lo + hi) * 0.5f;
    p[0] = q.from[0] + (q.to[0] - q.from[0]) * mid;
    p[1] = q.from[1] + (q.to[1] - q.from[1]) * mid;
  }

  // The mapping of the point nextPoint gave.
  void take(const WaterPixel& cell) {
    const BoundaryPlan::Search& q = plan->searches[current];
    const float id = waterCellId(cell);
    if (id != q.a && id != q.b) {
      failed = true;
      return;
    }
    if (id == loId)
      lo = mid;
    else
      hi = mid;
    if (++step == 6) {
      t[current++] = mid;
      step = -1;
    }
  }
};

void startRun(SearchRun* run, PixelState* s, const BoundaryPlan* plan) {
  run->s = s;
  run->plan = plan;
  run->current = 0;
  run->step = -1;
  run->failed = false;
  run->t[0] = run->t[1] = 0.5f;
}

// Runs the searches of one or two pixels to their end. Each pixel maps under its own scenes in
// its own order, so that what it finds is what it finds alone; two bisection points, one of
// each pixel, are traced together.
void runSearches(SearchRun* runs, int n) {
  for (;;) {
    bool active[2] = {false, false};
    for (int i = 0; i < n; ++i) active[i] = runs[i].ready();
    if (n == 2 && active[0] && active[1]) {
      float p[2][2], columns[2], rows[2];
      int32_t seeds[2];
      WaterPixel cells[2];
      for (int i = 0; i < 2; ++i) {
        runs[i].nextPoint(p[i]);
        pointPlace(runs[i].s, p[i], &columns[i], &rows[i], &seeds[i]);
      }
      WaterScene* const scenes[2] = {runs[0].s->scene, runs[1].s->scene};
      WaterPixel* const out[2] = {&cells[0], &cells[1]};
      mapWaterPixels(scenes, columns, rows, out, seeds);
      for (int i = 0; i < 2; ++i) runs[i].take(cells[i]);
      continue;
    }
    int i = 0;
    while (i < n && !active[i]) ++i;
    if (i == n) return;
    float p[2];
    runs[i].nextPoint(p);
    WaterPixel cell;
    mapPoint(runs[i].s, p[0], p[1], &cell);
    runs[i].take(cell);
  }
}

// A pixel's colour after its searches: the two regions' samples blended by the area each
// covers, or the full supersampling when a search failed.
ColorRGBA finishBoundary(PixelState* s, const SearchRun& run) {
  if (run.failed) return compositeWaterSamples(s, kSampleRemapped);
  const BoundaryPlan& plan = *run.plan;
  const float* t = run.t;
  float covered;
  switch (plan.cls) {
    case 1:
    case 2: covered = 1.0f - t[0]; break;
    case 3: covered = t[0] * t[1] / 2.0f; break;
    case 4: covered = (1.0f - t[0]) * t[1] / 2.0f; break;
    case 5: covered = t[0] * (1.0f - t[1]) / 2.0f; break;
    default: covered = (1.0f - t[0]) * (1.0f - t[1]) / 2.0f; break;
  }
  ColorRGBA a = evaluateSample(s, kSampleRemappedOnce, plan.first[0], plan.first[1]);
  ColorRGBA b = evaluateSample(s, kSampleRemappedOnce, plan.second[0], plan.second[1]);
  s->samples += 2;
  return blendCoverage(a, b, covered);
}

ColorRGBA adaptiveSample(PixelState* s) {
  if (!s->edgeBits) {
    WaterPixel own;
    const WaterPixel* centre = s->centre;
    if (!centre) {
      mapPoint(s, 0.5f, 0.5f, &own);
      centre = &own;
    }
    const Corner& br = s->corners[3];
    if (centre->surfaceType != br.type || centre->region != br.region || centre->outside != br.outside) {
      // The samples that follow reuse the level of detail that mapping the centre leaves in
      // the scene: a centre mapped ahead under another scene is mapped again here.
      if (s->centre) mapPoint(s, 0.5f, 0.5f, &own);
      s->edgeBits = 3;
    } else {
      return compositeWaterSamples(s, kSampleStored);
    }
  }
  const Corner* c = s->corners;
  BoundaryPlan plan;
  if (!planBoundary(s, classifyCorners(c[0].id, c[1].id, c[2].id, c[3].id), &plan))
    return compositeWaterSamples(s, kSampleRemapped);
  SearchRun run;
  startRun(&run, s, &plan);
  runSearches(&run, 1);
  return finishBoundary(s, run);
}

inline void compositeMark(ColorRGBA* colour, float r, float g, float b, float a) {
  float A = colour->alpha;
  float denominator = a + A - a * A;
  if (!(denominator != 0)) return;
  float w = a / denominator;
  colour->red += (r - colour->red) * w;
  colour->green += (g - colour->green) * w;
  colour->blue += (b - colour->blue) * w;
  colour->alpha = A + a * (1.0f - A);
}

}  // namespace

float waterCellId(const WaterPixel& cell) {
  return static_cast<float>(cell.region) * 0.707192f + static_cast<float>(cell.surfaceType) +
         static_cast<float>(cell.outside) * 3.1415925f;
}

int classifyCorners(float TL, float TR, float BL, float BR) {
  if (TL == TR && TL == BL && TL == BR) return 0;
  if (TL == TR && BL == BR && TL != BL) return 1;
  if (TL == BL && TR == BR && TL != TR) return 2;
  if (TR == BL && BL == BR && TL != TR) return 3;
  if (TL == BL && BL == BR && TR != TL) return 4;
  if (TL == TR && TR == BR && BL != TL) return 5;
  if (TL == TR && TR == BL && BR != TL) return 6;
  return 7;
}

ColorRGBA blendCoverage(const ColorRGBA& a, const ColorRGBA& b, float x) {
  float c = (1.0f - x) * a.alpha + x * b.alpha;
  if (!(c > 0)) return kTransparent;
  float k = x * b.alpha / c;
  return ColorRGBA{a.red + (b.red - a.red) * k, a.green + (b.green - a.green) * k,
                   a.blue + (b.blue - a.blue) * k, a.alpha + (b.alpha - a.alpha) * x};
}

namespace {

int32_t readCorners(const WaterTile& tile, int32_t column, int32_t row, Corner corners[4]) {
  corners[0] = cornerOf(waterCellAt(tile, column - 1, row - 1));
  corners[1] = cornerOf(waterCellAt(tile, column, row - 1));
  corners[2] = cornerOf(waterCellAt(tile, column - 1, row));
  corners[3] = cornerOf(waterCellAt(tile, column, row));
  int32_t bits = 0;
  if (differ(corners[0], corners[1]) || differ(corners[2], corners[3])) bits |= 1;
  if (differ(corners[0], corners[2]) || differ(corners[1], corners[3])) bits |= 2;
  return bits;
}

// The pixel whose state holds its corners and edge bits, sampled in the given mode.
ColorRGBA sampleReadPixel(PixelState* s, int32_t mode) {
  if (mode == kSuperAdaptive) return adaptiveSample(s);
  return compositeWaterSamples(s, mode == kSuperStoredComplex ? kSampleStoredDithered : kSampleStored);
}

ColorRGBA samplePixel(WaterScene* scene, WaterScene* twin, const WaterTile& tile, int32_t column, int32_t row,
                      int32_t mode, const WaterPixel* centre, int32_t* samplesTaken) {
  PixelState s;
  std::memset(&s, 0, sizeof s);
  s.scene = scene;
  s.tile = &tile;
  s.column = column;
  s.row = row;
  s.centre = centre;
  s.twin = twin;
  s.edgeBits = readCorners(tile, column, row, s.corners);
  ColorRGBA result = sampleReadPixel(&s, mode);
  if (samplesTaken) *samplesTaken = s.samples;
  return result;
}

// The centres of the pixels of columns from .. to - 1 of a row that the adaptive sampling maps
// first (those whose corners agree), mapped two at a time ahead of the pixels' own work; each
// is mapped under freshly emptied caches, as the pixel itself would map it.
void mapCentresAhead(WaterScene* scene, WaterScene* twin, const WaterTile& tile, int32_t row, int32_t from,
                     int32_t to, WaterPixel* centres, bool* mapped) {
  WaterScene* const scenes[2] = {scene, twin};
  int32_t waiting = -1;
  for (int32_t c = from; c < to; ++c) {
    mapped[c - from] = false;
    Corner corners[4];
    if (readCorners(tile, c, row, corners) != 0) continue;
    if (waiting < 0) {
      waiting = c;
      continue;
    }
    const int32_t pair[2] = {waiting, c};
    float columns[2], rows[2];
    int32_t seeds[2];
    WaterPixel* cells[2];
    for (int i = 0; i < 2; ++i) {
      // As mapPoint places the point (0.5, 0.5) of the pixel.
      columns[i] = static_cast<float>(pair[i]) - 1.0f + 0.5f;
      rows[i] = static_cast<float>(row) - 1.0f + 0.5f;
      seeds[i] = pixelSeed(truncateToInt(columns[i]), truncateToInt(rows[i]));
      cells[i] = &centres[pair[i] - from];
      resetSampleCaches(scenes[i]);
    }
    mapWaterPixels(scenes, columns, rows, cells, seeds);
    mapped[waiting - from] = mapped[c - from] = true;
    waiting = -1;
  }
}

}  // namespace

ColorRGBA supersamplePixel(WaterScene* scene, const WaterTile& tile, int32_t column, int32_t row,
                           int32_t mode, int32_t* samplesTaken) {
  return samplePixel(scene, nullptr, tile, column, row, mode, nullptr, samplesTaken);
}

void drawPreviewMarker(const WaterScene& scene, const WaterTile& tile, int32_t column, int32_t row,
                       ColorRGBA* colour) {
  if (scene.renderTarget != 1 || !scene.previewGuides) return;
  if (const WaterPixel* br = waterCellAt(tile, column, row)) {
    double width = scene.sourceImage ? scene.sourceImage->width : scene.imageWidth;
    double s = width / scene.zoom;
    double dash = (sinOf(s * br->sceneX * 0.5) - 0.5) * 2.0;
    dash = dash < 0 ? 0 : dash > 1 ? 1 : dash;
    struct Line {
      double y;
      float r, g, b;
    };
    const Line lines[2] = {{scene.horizonY, 1, 0, 1}, {scene.offsetY, 0, 1, 0}};
    for (const Line& line : lines) {
      double d = std::fabs(br->sceneY - line.y) * s * 0.5;
      if (d < 1) compositeMark(colour, line.r, line.g, line.b, static_cast<float>((1.0 - (3.0 - 2.0 * d) * d * d) * dash));
    }
  }
  int32_t dx = std::abs(column - scene.centrePixelX), dy = std::abs(row - scene.centrePixelY);
  if ((dy < 1 && dx < 6) || (dy < 6 && dx < 1))
    compositeMark(colour, 1, 1, 1, 0.75f);
  else if ((dy < 2 && dx < 7) || (dy < 7 && dx < 2))
    compositeMark(colour, 0, 0, 0, 0.75f);
}

void shadeWaterTile(WaterScene* scene, const WaterTile& tile) {
  const bool preview = scene->renderTarget == 1;
  const int32_t mode = scene->waterStyle == kStyleComplex ? (preview ? kSuperStoredComplex : kSuperAdaptive)
                                                          : (preview ? kSuperStoredSimple : kSuperAdaptive);
  const VRect& p = tile.piece;
  auto store = [&](int32_t c, int32_t r, ColorRGBA colour) {
    float* channels[4] = {&colour.red, &colour.green, &colour.blue, &colour.alpha};
    for (float* ch : channels)
      if (std::isnan(*ch)) *ch = 0.0f;
    drawPreviewMarker(*scene, tile, c, r, &colour);
    WaterPixel* cell = waterCellAt(tile, c, r);
    if (!cell) return;
    cell->result[0] = colour.red;
    cell->result[1] = colour.green;
    cell->result[2] = colour.blue;
    cell->result[3] = colour.alpha;
  };
  // The final render maps most pixels' centres first: those go ahead in pairs, a row at a
  // time in runs of kRun pixels.
  constexpr int32_t kRun = 16;
  WaterPixel centres[kRun];
  bool ahead[kRun];
  WaterScene twin = *scene;
  // A pixel that searches its corners' boundary starts from empty caches and maps nothing
  // before its searches, so no pixel's work changes another's: such pixels go two at a time,
  // each under scenes of its own, their bisections traced together. One waits for the next.
  struct SearchSlot {
    WaterScene scene, twin;
    PixelState state;
    BoundaryPlan plan;
    SearchRun run;
  };
  SearchSlot* slots = nullptr;
  SearchSlot slotStore[2];
  int waiting = -1;
  if (mode == kSuperAdaptive) {
    slots = slotStore;
    for (SearchSlot& slot : slotStore) slot.scene = slot.twin = *scene;
  }
  auto finishSlot = [&](SearchSlot& slot) {
    store(slot.state.column, slot.state.row, finishBoundary(&slot.state, slot.run));
  };
  for (int32_t r = p.top; r < p.bottom; ++r) {
    for (int32_t c = p.left; c < p.right; ++c) {
      const int32_t run = (c - p.left) % kRun;
      if (mode == kSuperAdaptive && run == 0)
        mapCentresAhead(scene, &twin, tile, r, c, c + kRun < p.right ? c + kRun : p.right, centres, ahead);
      if (slots) {
        const int index = waiting < 0 ? 0 : 1 - waiting;
        SearchSlot& slot = slots[index];
        PixelState& s = slot.state;
        std::memset(&s, 0, sizeof s);
        s.edgeBits = readCorners(tile, c, r, s.corners);
        const Corner* k = s.corners;
        s.tile = &tile;
        s.column = c;
        s.row = r;
        if (s.edgeBits && planBoundary(&s, classifyCorners(k[0].id, k[1].id, k[2].id, k[3].id), &slot.plan)) {
          s.scene = &slot.scene;
          s.twin = &slot.twin;
          resetSampleCaches(&slot.scene);
          startRun(&slot.run, &s, &slot.plan);
          if (waiting < 0) {
            waiting = index;
            continue;
          }
          SearchRun both[2] = {slots[waiting].run, slot.run};
          runSearches(both, 2);
          slots[waiting].run = both[0];
          slot.run = both[1];
          finishSlot(slots[waiting]);
          finishSlot(slot);
          waiting = -1;
          continue;
        }
        // Any other pixel is sampled at once, from the corners just read.
        s.scene = scene;
        s.twin = &twin;
        s.centre = ahead[run] ? &centres[run] : nullptr;
        resetSampleCaches(scene);
        store(c, r, sampleReadPixel(&s, mode));
        continue;
      }
      resetSampleCaches(scene);
      store(c, r, samplePixel(scene, &twin, tile, c, r, mode, nullptr, nullptr));
    }
  }
  if (waiting >= 0) {
    runSearches(&slots[waiting].run, 1);
    finishSlot(slots[waiting]);
  }
}
