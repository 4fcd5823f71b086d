// Merrowin's final render of a 6-megapixel RGB picture through the stand-in host in the Simple
// style, the Complex style and a Complex setting that is mostly distant water near the horizon,
// on one worker and on eight; and the same work split into its parts on one thread: the scene
// set-up of a pass, the mapping pass, the shading pass (which samples), and the sampling alone.
// Reports megapixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "footprint.h"
#include "imaging/pixelaccess.h"
#include "imaging/pyramidimage.h"
#include "parameters.h"
#include "noisetables.h"
#include "bench/common/filterbench.h"
#include "qhost/host.h"
#include "qhost/imagefile.h"
#include "qhost/module.h"
#include "qhost/system.h"
#include "ripplemap.h"
#include "scenesetup.h"
#include "shading.h"

namespace {

constexpr int32_t kWidth = 3000, kHeight = 2000;

// ---- the settings ----

struct Setting {
  const char* name;
  int32_t style;
  double horizon, offset, altitude, perspective;
};
const Setting kSettings[] = {
    {"simple", 1, 50, 20, 40, 48},
    {"complex", 2, 50, 20, 40, 48},
    {"complex, horizon-heavy", 2, 12, 0, 5, 100},
};

void applySetting(MerrowinParameters* m, const Setting& s) {
  m->style = s.style;
  m->horizon = static_cast<float>(s.horizon);
  m->offset = static_cast<float>(s.offset);
  m->altitude = static_cast<float>(s.altitude);
  m->perspective = static_cast<float>(s.perspective);
  m->centreY = 0.8f;
}

// ---- whole renders through the stand-in host ----

// Arguments: setting, workers. The time is Start's: the whole run in memory.
void merrowinRender(benchmark::State& state) {
  const Setting& setting = kSettings[state.range(0)];
  qhost::setProcessorCount(static_cast<int>(state.range(1)));
  const qhost::Document& original = tiledSample(kWidth, kHeight, 8);
  state.SetLabel(setting.name);
  timeFilterRuns(state, "merrowin", original,
                 {integerValue("0022", setting.style), floatValue("0019", setting.horizon),
                  floatValue("0020", setting.offset), floatValue("0030", setting.altitude),
                  floatValue("0029", setting.perspective), floatValue("0018", 0.8)});
}

// ---- the parts, in process on one thread ----

struct Parts {
  Parts() : tables(new WaveNoiseTables()), scene(new WaterScene()) {
    std::memset(&source, 0, sizeof source);
    initPyramidImage(&source, nullptr);
    createImage(&source, kWidth, kHeight, kFormatRgba8, kEdgeClamp);
    for (int32_t level = 0; level <= source.topLevel; ++level)
      for (int32_t y = 0; y < source.levelHeight[level]; ++y)
        for (int32_t x = 0; x < source.levelWidth[level]; ++x)
          writePixelRgba8(x, y, &source, level, (x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255, 255);
  }
  ~Parts() { freePyramidImage(&source); }
  void setUp(const Setting& setting) {
    std::unique_ptr<PluginParameters> p(new PluginParameters());
    std::memset(p.get(), 0, sizeof *p);
    applyMerrowinDefaults(p.get());
    m = p->filterFirst.merrowin;
    applySetting(&m, setting);
    buildWaveNoiseTables(tables.get(), m.seed);
    buildNoiseGradients(tables.get(), m.seed);
    WaterSceneInputs in{};
    in.params = &m;
    in.tables = tables.get();
    in.imageWidth = in.filterWidth = kWidth;
    in.imageHeight = in.filterHeight = kHeight;
    in.zoom = 1;
    in.sourceImage = &source;
    setupWaterScene(scene.get(), in);
  }
  MerrowinParameters m{};
  std::unique_ptr<WaveNoiseTables> tables;
  PyramidImage source;
  std::unique_ptr<WaterScene> scene;
};

Parts& parts() {
  static Parts p;
  return p;
}

// A band of 64-pixel tiles across the picture from the horizon down, where the work is.
std::vector<VRect> benchTiles(const WaterScene& scene) {
  std::vector<VRect> tiles;
  const int32_t horizonRow = static_cast<int32_t>((scene.horizonY / scene.aspect + 0.5f) * kHeight);
  for (int32_t top = horizonRow < 0 ? 0 : horizonRow; top + 64 <= kHeight && tiles.size() < 16; top += 192)
    for (int32_t left = 0; left + 64 <= kWidth && tiles.size() < 16; left += 768)
      tiles.push_back(VRect{top, left, top + 64, left + 64});
  return tiles;
}

void sceneSetUp(benchmark::State& state) {
  const Setting& setting = kSettings[state.range(0)];
  state.SetLabel(setting.name);
  for (auto _ : state) parts().setUp(setting);
}

// Arguments: setting; part 0 mapping, 1 shading, 2 sampling.
void renderPart(benchmark::State& state) {
  const Setting& setting = kSettings[state.range(0)];
  const int part = static_cast<int>(state.range(1));
  static const char* const kPartNames[] = {"mapping", "shading", "sampling"};
  state.SetLabel(std::string(setting.name) + ", " + kPartNames[part]);
  Parts& p = parts();
  p.setUp(setting);
  const std::vector<VRect> tiles = benchTiles(*p.scene);
  std::vector<std::vector<WaterPixel>> cells(tiles.size(), std::vector<WaterPixel>(66 * 66));
  std::vector<WaterScene> scenes(tiles.size(), *p.scene);
  for (size_t i = 0; i < tiles.size(); ++i) mapWaterCells(&scenes[i], WaterTile{tiles[i], cells[i].data(), 66, 66});
  double pixels = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < tiles.size(); ++i) {
      WaterTile tile{tiles[i], cells[i].data(), 66, 66};
      if (part == 0) {
        mapWaterCells(&scenes[i], tile);
      } else if (part == 1) {
        shadeWaterTile(&scenes[i], tile);
      } else {
        // One footprint sample per pixel from its stored cells, as the flat parts of a final render take it.
        for (int32_t r = tiles[i].top; r < tiles[i].bottom; ++r)
          for (int32_t c = tiles[i].left; c < tiles[i].right; ++c) {
            const WaterPixel* br = waterCellAt(tile, c, r);
            const WaterPixel* left = waterCellAt(tile, c - 1, r);
            const WaterPixel* up = waterCellAt(tile, c, r - 1);
            const float f1[2] = {br->sampleU - left->sampleU, br->sampleV - left->sampleV};
            const float f2[2] = {br->sampleU - up->sampleU, br->sampleV - up->sampleV};
            scenes[i].sampleBlur = br->blur;
            benchmark::DoNotOptimize(sampleSourceFootprint(&scenes[i], &p.source, f1, f2, br->sampleU, br->sampleV, 0));
          }
      }
      pixels += 64.0 * 64.0;
    }
  }
  state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(merrowinRender)
    ->ArgsProduct({{0, 1, 2}, {1, 8}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(sceneSetUp)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(renderPart)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
