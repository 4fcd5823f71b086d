// Small image fixtures shared by the imaging tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "imaging/pixelaccess.h"
#include "imaging/pyramidimage.h"

// An embedded-style image record with its tiles, released at the end of the scope.
struct TestImage {
  // Value-initialised here, then cleared byte by byte again in the constructor before
  // initPyramidImage.
  std::unique_ptr<PyramidImage> record{new PyramidImage()};
  TestImage(int32_t width, int32_t height, int32_t format, int32_t edgeMode = 0) {
    std::memset(record.get(), 0, sizeof(PyramidImage));
    initPyramidImage(record.get(), nullptr);
    // created is false when createImage fails; tests that rely on the tiles check it.
    created = createImage(record.get(), width, height, format, edgeMode);
  }
  // Releases what createImage set up; the unique_ptr then deletes the record itself. The
  // unique_ptr also makes TestImage move-only.
  ~TestImage() { freePyramidImage(record.get()); }
  PyramidImage* get() { return record.get(); }
  PyramidImage* operator->() { return record.get(); }
  // The default is overwritten by the constructor body with createImage's result.
  bool created = false;
};

// Raw channel values for one pixel of any format: grey formats use c[0]; float formats take
// the values as floats.
inline void putRaw(PyramidImage* image, int32_t level, int32_t x, int32_t y, const double c[4]) {
  // Formats the switch does not list write nothing; integer formats truncate the doubles toward
  // zero.
  switch (image->format) {
    case kFormatGrey8: writePixelGrey8(x, y, image, level, static_cast<int32_t>(c[0])); break;
    case kFormatGrey16:
    // Channel16 shares the grey 16-bit writer and uses c[0] only.
    case kFormatChannel16: writePixelGrey16(x, y, image, level, static_cast<int32_t>(c[0])); break;
    case kFormatRgba8:
      writePixelRgba8(x, y, image, level, static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]),
                      static_cast<int32_t>(c[2]), static_cast<int32_t>(c[3]));
      break;
    case kFormatRgba16:
      writePixelRgba16(x, y, image, level, static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]),
                       static_cast<int32_t>(c[2]), static_cast<int32_t>(c[3]));
      break;
    case kFormatGreyFloat: writePixelFloat(x, y, image, level, static_cast<float>(c[0])); break;
    case kFormatRgbaFloat:
      writePixelRgbaFloat(x, y, image, level, static_cast<float>(c[0]), static_cast<float>(c[1]),
                          static_cast<float>(c[2]), static_cast<float>(c[3]));
      break;
    // Triple16 has three signed channels; c[3] is ignored.
    case kFormatTriple16:
      writePixelTriple16(x, y, image, level, static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]),
                         static_cast<int32_t>(c[2]));
      break;
  }
}

inline void getRaw(const PyramidImage* image, int32_t level, int32_t x, int32_t y, double c[4]) {
  // Channels a format lacks read as 0, so a grey pixel comes back as {v, 0, 0, 0}.
  c[0] = c[1] = c[2] = c[3] = 0.0;
  switch (image->format) {
    case kFormatGrey8: c[0] = readPixelGrey8(x, y, image, level); break;
    case kFormatGrey16:
    case kFormatChannel16: c[0] = readPixelGrey16(x, y, image, level); break;
    case kFormatGreyFloat: c[0] = readPixelGreyFloat(x, y, image, level); break;
    case kFormatRgbaFloat: {
      float f[4];
      readPixelRgbaFloat(x, y, image, level, f);
      for (int k = 0; k < 4; ++k) c[k] = f[k];
      break;
    }
    // Rgba8, Rgba16 and Triple16 land here and read their channels through readPixelChannels.
    default: {
      int32_t v[4] = {0, 0, 0, 0};
      readPixelChannels(x, y, image, level, v);
      for (int k = 0; k < 4; ++k) c[k] = v[k];
      break;
    }
  }
}

inline void fillLevel(PyramidImage* image, int32_t level, const double c[4]) {
  // level must lie within 0..topLevel, since it indexes the per-level size arrays.
  for (int32_t y = 0; y < image->levelHeight[level]; ++y)
    for (int32_t x = 0; x < image->levelWidth[level]; ++x) putRaw(image, level, x, y, c);
}

inline void fillAllLevels(PyramidImage* image, const double c[4]) {
  for (int32_t l = 0; l <= image->topLevel; ++l) fillLevel(image, l, c);
}

// Random raw values within the format's range.
inline void fillRandom(PyramidImage* image, int32_t level, uint32_t seed) {
  // A fixed seed gives the same values every run, which lets two images be filled identically.
  std::mt19937 rng(seed);
  // 255 also covers Channel16, which the switch below does not list.
  double top = 255;
  switch (image->format) {
    case kFormatGrey16:
    case kFormatRgba16: top = 32768; break;
    case kFormatGreyFloat:
    case kFormatRgbaFloat: top = 1; break;
    // Drawn in 0..32767 and shifted by 16384 below, so Triple16 values run from -16384 to 16382.
    case kFormatTriple16: top = 32767; break;
  }
  std::uniform_real_distribution<double> real(0.0, top);
  for (int32_t y = 0; y < image->levelHeight[level]; ++y)
    for (int32_t x = 0; x < image->levelWidth[level]; ++x) {
      double c[4];
      for (int k = 0; k < 4; ++k) {
        c[k] = real(rng);
        // Integer formats are truncated, so a range of 0..32768 yields at most 32767 and never the
        // top value itself.
        if (top != 1) c[k] = static_cast<int32_t>(c[k]);
        if (image->format == kFormatTriple16) c[k] -= 16384;
      }
      putRaw(image, level, x, y, c);
    }
}

// True when two images hold the same bytes in every pixel of the given levels.
inline bool sameLevelBytes(const PyramidImage* a, const PyramidImage* b, int32_t level) {
  // Differing sizes or pixel sizes count as unequal before any bytes are read.
  if (a->levelWidth[level] != b->levelWidth[level] || a->levelHeight[level] != b->levelHeight[level] ||
      a->bytesPerPixel != b->bytesPerPixel)
    return false;
  const size_t bpp = static_cast<size_t>(a->bytesPerPixel);
  // Pixels are compared one at a time through pixelAddress, so only pixel bytes count, not
  // anything lying between rows.
  for (int32_t y = 0; y < a->levelHeight[level]; ++y)
    for (int32_t x = 0; x < a->levelWidth[level]; ++x)
      if (std::memcmp(pixelAddress<const uint8_t>(a, x, y, level, static_cast<int>(bpp)),
                      pixelAddress<const uint8_t>(b, x, y, level, static_cast<int>(bpp)), bpp) != 0)
        return false;
  return true;
}

#include <cstdlib>
#include <string>

#include "host/hostrecord.h"
#include "qhost/system.h"

// Just enough of a host for the scheduler to run image operations: a preview-target record
// outside any pass, and a chosen number of processors.
struct ImageOpHost {
  // The record the module reads through gModule; tests set fields such as advanceState on it.
  FilterRecord record{};
  PluginParameters parameters{};
  PluginData data{};
  // Tests read this for the error a step left, and may preset it to stand for one an earlier step
  // left.
  int16_t result = 0;
  ImageOpHost() {
    // gModule is global, so constructing a host replaces any other host's pointers and the newest
    // host is the one the code sees.
    gModule = ModuleState{};
    gModule.record = &record;
    gModule.parameters = &parameters;
    gModule.data = &data;
    gModule.result = &result;
    parameters.renderTarget = 1;
    parameters.currentPass = -1;
  }
  ~ImageOpHost() {
    // Clearing gModule and the processor count keeps one test's host from reaching the next; it
    // clears them even while another host is still alive.
    gModule = ModuleState{};
    qhost::setProcessorCount(0);
  }
  void useProcessors(int n) { qhost::setProcessorCount(n); }
};
