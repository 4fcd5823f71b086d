// Pass 1: where each pixel corner samples the source, for both water styles.
#include "ripplemap.h"

#include <cmath>
#include <cstring>

#include "complexwater.h"
#include "noisetables.h"
#include "imaging/portablemath.h"
#include "scenesetup.h"
#include "shading.h"

namespace {

inline float clampUnit(float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; }

void storeSource(const WaterScene& scene, double X, double Y, WaterPixel* cell) {
  double u, v;
  spunToSource(scene, X, Y, &u, &v);
  cell->sampleU = static_cast<float>(u) - scene.positionOffset[0];
  cell->sampleV = static_cast<float>(v) - scene.positionOffset[1];
}

}  // namespace

void fractalRippleNoise(const WaveNoiseTables& tables, float x, float y, float octaves, float* nx,
                        float* ny) {
  float sx = 0, sy = 0;
  for (int i = 1; i < octaves; ++i) {
    sx += static_cast<float>(
        gradientNoise(tables, 0.7771459f * x - 0.6293203f * y, 0.6293203f * x + 0.7771459f * y));
    x += 25.0764f;
    y += 723.453f;
    sy += static_cast<float>(
        gradientNoise(tables, 0.7771459f * x - 0.6293203f * y, 0.6293203f * x + 0.7771459f * y));
    y = (y + 65.81998f) * 1.7134f;
    x = (x + 44.8452f) * 1.7134f;
  }
  float f = octaves - std::floor(octaves);
  if (f > 0) {
    sx += static_cast<float>(gradientNoise(tables, x, y)) * f;
    sy += static_cast<float>(gradientNoise(tables, x + 13.0764f, y + 623.453f)) * f;
  }
  *nx = sx;
  *ny = sy;
}

void mapSimpleWater(const WaterScene& s, double x, double y, WaterPixel* cell) {
  const double a = s.aspect, hY = s.horizonY, oY = s.offsetY, hf = s.horizonFraction;
  if (y <= oY) {
    cell->surfaceType = kSurfaceAboveWater;
    cell->opacity = 1.0f;
    storeSource(s, x, y, cell);
    return;
  }
  // Depth below the horizon and the point on the water plane.
  const double m = y + 1e-4 - hY;
  const double q = m / a;
  const double D = s.perspectiveScale * 2.0 * s.dropSpread;
  const double wx = D * x * 2.0 / q, wz = s.dropSpread / q;

  float nx, ny;
  fractalRippleNoise(*s.tables, static_cast<float>(wx), static_cast<float>(wz),
                     s.complexity * 0.06f + 1.01f, &nx, &ny);
  nx *= s.waviness * 0.01f;
  ny *= s.waviness * 0.01f;

  double sx = 0, sy = 0;
  if (s.dropSize > 0) {
    const double c = s.rotation[0][0], sn = s.rotation[1][0];
    const double cx = s.centreX - 0.5, cy = s.centreY - 0.5;
    const double cq = (cx * -sn + cy * a * c + 1e-4 - hY) / a;
    const double cwx = (cx * c + cy * a * sn) * D * 2.0 / cq;
    const double cwz = s.dropSpread / cq;
    for (int i = 0; i < kDropCount; ++i) {
      double dz = (wz - (s.simpleDropY[i] + cwz)) * s.inverseDropSize;
      double dx = (wx - (s.simpleDropX[i] + cwx)) * s.inverseDropSize;
      double d2 = dz * dz + dx * dx;
      if (!(d2 < 1.0)) continue;
      float d = static_cast<float>(std::sqrt(d2));
      float angle = d * 3.1415927f * s.ringFrequency;
      float fall = (1.0f - d) * 0.7f;
      float w = fall * fall * 2.0408163f;
      sx += sinOf(angle) * w * s.ringAmplitude;
      sy += cosOf(angle) * w * s.ringAmplitude;
    }
  }

  double M = (y - hY) / a / (1.01 - hf);
  M = M < 0 ? 0 : M > 1 ? 1 : M;
  const double J = m / a;
  const double xd = x + (sx + nx) * J;
  const double N = (sy + ny) * J;
  double yd = 2.0 * oY - y + N;
  if (yd > oY) yd = oY - (yd - oY);  // a disturbed reflection below the line is folded back

  const double K = (0.5 - 0.5 * M) * (0.5 - 0.5 * M) + s.brillianceParameter * 0.01;
  double opacity = (5.0 * N / a - 2.0 * J * s.perspectiveScale) * (K >= 0.5 ? 1.0 - 2.0 * (K - 0.5) : 1.0) * a +
                   (K < 0.5 ? 2.0 * K : 1.0);
  cell->opacity = clampUnit(static_cast<float>(opacity));
  cell->surfaceType = kSurfaceReflected;
  double room = 1.0 - hf;
  cell->blur = static_cast<float>((y - oY) * (s.blurParameter * 0.01 / a) / (room > 0.01 ? room : 0.01));
  storeSource(s, xd, yd, cell);
}

namespace {

// The spun scene position of source position (u, v), kept in the cell.
void spinToScene(const WaterScene& s, float u, float v, WaterPixel* cell, double* x, double* y) {
  const double c = s.rotation[0][0], sn = s.rotation[1][0];
  const double du = u - 0.5;
  const double sy0 = s.aspect * (v - 0.5);
  *x = du * c + sy0 * sn;
  *y = -du * sn + sy0 * c;
  cell->sceneX = *x;
  cell->sceneY = *y;
}

// A pixel that shows itself samples exactly its own position: turned into the scene and
// back, a position on the image's edge can land a hair outside 0..1 and count as outside.
void keepOwnPosition(const WaterScene& s, float u, float v, WaterPixel* cell) {
  if (cell->surfaceType == kSurfaceAboveWater || cell->surfaceType == kSurfaceNoWater) {
    cell->sampleU = u - s.positionOffset[0];
    cell->sampleV = v - s.positionOffset[1];
  }
}

// The cell's fresh fields and the source position (u, v) of viewport point (column, row).
void startWaterPixel(const WaterScene& s, float column, float row, WaterPixel* cell, int32_t seed, float* u,
                     float* v) {
  const float zoom = static_cast<float>(s.zoom);
  float x = zoom * column + static_cast<float>(s.scrollX) + 0.5f;
  float y = zoom * row + static_cast<float>(s.scrollY) + 0.5f;
  *u = (2.0f * x + 1.0f) * s.halfPixelU;
  *v = (2.0f * y + 1.0f) * s.halfPixelV;
  // Every field is written afresh, so nothing a buffer held before can leak into a result.
  std::memset(cell, 0, sizeof *cell);
  cell->seed = seed;
  cell->surfaceType = kSurfaceUnmapped;
  cell->cellId = -1;
}

void finishWaterPixel(WaterPixel* cell) {
  cell->outside = (cell->sampleU < 0 || cell->sampleU > 1 || cell->sampleV < 0 || cell->sampleV > 1) ? 1 : 0;
}

}  // namespace

void mapWaterSurface(WaterScene* scene, float u, float v, WaterPixel* cell, const WaterPixel* mapped) {
  const WaterScene& s = *scene;
  double x, y;
  spinToScene(s, u, v, cell, &x, &y);
  if (s.waterStyle == kStyleComplex)
    mapComplexWater(scene, x, y, cell, mapped);
  else
    mapSimpleWater(s, x, y, cell);
  keepOwnPosition(s, u, v, cell);
}

void mapWaterPixel(WaterScene* scene, float column, float row, WaterPixel* cell, int32_t seed) {
  float u, v;
  startWaterPixel(*scene, column, row, cell, seed, &u, &v);
  mapWaterSurface(scene, u, v, cell, mappedCellAt(scene->traceMemo, column, row));
  finishWaterPixel(cell);
}

void mapWaterPixels(WaterScene* const scenes[2], const float columns[2], const float rows[2],
                    WaterPixel* const cells[2], const int32_t seeds[2]) {
  float u[2], v[2];
  double x[2], y[2];
  for (int i = 0; i < 2; ++i) {
    startWaterPixel(*scenes[i], columns[i], rows[i], cells[i], seeds[i], &u[i], &v[i]);
    spinToScene(*scenes[i], u[i], v[i], cells[i], &x[i], &y[i]);
  }
  if (scenes[0]->waterStyle == kStyleComplex) {
    const WaterPixel* const mapped[2] = {mappedCellAt(scenes[0]->traceMemo, columns[0], rows[0]),
                                         mappedCellAt(scenes[1]->traceMemo, columns[1], rows[1])};
    mapComplexWaterTwo(scenes, x, y, cells, mapped);
  } else {
    for (int i = 0; i < 2; ++i) mapSimpleWater(*scenes[i], x[i], y[i], cells[i]);
  }
  for (int i = 0; i < 2; ++i) {
    keepOwnPosition(*scenes[i], u[i], v[i], cells[i]);
    finishWaterPixel(cells[i]);
  }
}

void mapWaterCells(WaterScene* scene, const WaterTile& tile) {
  // The cells go two at a time, the second under a copy of the scene with its own level of
  // detail; each mapping starts from empty caches, so it gives what it gives alone.
  WaterScene twin = *scene;
  WaterScene* const scenes[2] = {scene, &twin};
  const VRect& p = tile.piece;
  for (int32_t r = p.top - 1; r <= p.bottom; ++r) {
    int32_t c = p.left - 1;
    for (; c + 1 <= p.right; c += 2) {
      WaterPixel* const cells[2] = {waterCellAt(tile, c, r), waterCellAt(tile, c + 1, r)};
      if (!cells[0] || !cells[1]) break;
      const float columns[2] = {static_cast<float>(c), static_cast<float>(c + 1)};
      const float rows[2] = {static_cast<float>(r), static_cast<float>(r)};
      const int32_t seeds[2] = {pixelSeed(c, r), pixelSeed(c + 1, r)};
      resetSampleCaches(scenes[0]);
      resetSampleCaches(scenes[1]);
      mapWaterPixels(scenes, columns, rows, cells, seeds);
    }
    for (; c <= p.right; ++c) {
      WaterPixel* cell = waterCellAt(tile, c, r);
      if (!cell) continue;
      resetSampleCaches(scene);
      mapWaterPixel(scene, static_cast<float>(c), static_cast<float>(r), cell, pixelSeed(c, r));
    }
  }
}

void mapWaterTile(WaterScene* scene, const WaterTile& tile) {
  TraceMemo* memo = scene->waterStyle == kStyleComplex ? newTraceMemo(&tile) : nullptr;
  scene->traceMemo = memo;
  mapWaterCells(scene, tile);
  // The shading traces many positions more than once: neighbouring pixels' searches and
  // samples meet on their shared edges and corners.
  keepTraces(memo);
  shadeWaterTile(scene, tile);
  scene->traceMemo = nullptr;
  freeTraceMemo(&memo);
}
