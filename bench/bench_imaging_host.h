// A minimal host for running the imaging library's scheduler passes in benchmarks.
#pragma once
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "host/hostrecord.h"
#include "qhost/system.h"
#include "imaging/pixelaccess.h"
#include "imaging/pyramidimage.h"

// The benchmarks' document size: 6000 x 4000, 24 megapixels.
constexpr int32_t kBenchWidth = 6000;
// 6000 x 4000 is 24,000,000 pixels.
constexpr int32_t kBenchHeight = 4000;

// Points the global gModule at this object's record, parameters, data and result, so those
// pointers are valid only while it lives; the destructor clears gModule again.
struct BenchHost {
  FilterRecord record{};
  PluginParameters parameters{};
  std::unique_ptr<PluginData> data{new PluginData()};
  int16_t result = 0;
  explicit BenchHost(int workers) {
    // Resetting first keeps fields left by an earlier benchmark from carrying over.
    gModule = ModuleState{};
    gModule.record = &record;
    gModule.parameters = &parameters;
    gModule.data = data.get();
    gModule.result = &result;
    parameters.renderTarget = 1;
    parameters.currentPass = -1;
    // The worker count the scheduler passes run with.
    qhost::setProcessorCount(workers);
  }
  ~BenchHost() { gModule = ModuleState{}; }
};

struct BenchImage {
  std::unique_ptr<PyramidImage> record{new PyramidImage()};
  BenchImage(int32_t width, int32_t height, int32_t format) {
    // The record is zeroed before initPyramidImage and createImage fill it in.
    std::memset(record.get(), 0, sizeof(PyramidImage));
    initPyramidImage(record.get(), nullptr);
    createImage(record.get(), width, height, format, 0);
  }
  ~BenchImage() { freePyramidImage(record.get()); }
  PyramidImage* get() { return record.get(); }
};

// Fills every tile of level 0 with noise (float formats with values in 0..1).
inline void fillNoise(PyramidImage* image) {
  std::minstd_rand rng(1);
  // Level 0's tiles are the indices firstTile[0] through lastTile[0], both inclusive.
  for (int32_t i = image->firstTile[0]; i <= image->lastTile[0]; ++i) {
    const ImageTile& t = image->tiles[i];
    // A byte count per tile that takes every tile as kImageTileSize pixels wide; float and 16-bit
    // formats divide it by the sample size below.
    const size_t count = static_cast<size_t>(t.rows) * kImageTileSize * image->bytesPerPixel;
    uint8_t* p = static_cast<uint8_t*>(t.data);
    if (image->format == kFormatGreyFloat || image->format == kFormatRgbaFloat) {
      float* f = reinterpret_cast<float*>(p);
      // Sixteen random bits over 65536 give 65536 steps in [0, 1).
      for (size_t k = 0; k < count / 4; ++k) f[k] = static_cast<float>(rng() & 0xFFFF) / 65536.0f;
    } else if (image->format == kFormatGrey16 || image->format == kFormatRgba16) {
      uint16_t* s = reinterpret_cast<uint16_t*>(p);
      // The mask keeps 15 bits, so the values run from 0 to 32767.
      for (size_t k = 0; k < count / 2; ++k) s[k] = static_cast<uint16_t>(rng() & 0x7FFF);
    } else {
      // The cast keeps only the low 8 bits of the shifted value.
      for (size_t k = 0; k < count; ++k) p[k] = static_cast<uint8_t>(rng() >> 7);
    }
  }
}
