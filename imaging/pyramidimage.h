// The framework's image: a tiled, mip-mapped pixel store.
#pragma once
#include <cstdint>

#include "host/pluginabi.h"

struct ImageTile {
  intptr_t bufferId;
  void* data;
  int32_t y, x, rows;
};

struct PyramidImage {
  int32_t width, height;
  int32_t format;
  int32_t bytesPerPixel;
  int32_t numTiles;
  ImageTile* tiles;
  int32_t tilesReleased;
  uint8_t owned;
};

struct PluginData;
void initPyramidImage(PyramidImage* image, PluginData* owner);
bool createImage(PyramidImage* image, int32_t width, int32_t height, int32_t format, int32_t edgeMode);
void freePyramidImage(PyramidImage* image);
void clearPyramidImage(PyramidImage* image);
PyramidImage* newPyramidImage(PluginData* owner, int32_t width, int32_t height, int32_t format,
                              int32_t edgeMode, bool border);
void deletePyramidImage(PyramidImage** image);
