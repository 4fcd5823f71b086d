// PyramidImage creation and release.
#include "imaging/pyramidimage.h"

#include <cstring>

#include "host/memory.h"

void initPyramidImage(PyramidImage* image, PluginData* owner) {
  std::memset(image, 0, sizeof *image);
}

bool createImage(PyramidImage* image, int32_t width, int32_t height, int32_t format, int32_t edgeMode) {
  image->width = width;
  image->height = height;
  image->format = format;
  return true;
}

void freePyramidImage(PyramidImage* image) {
  if (!image) return;
  image->numTiles = 0;
  image->tilesReleased = 1;
}

void clearPyramidImage(PyramidImage* image) { freePyramidImage(image); }

PyramidImage* newPyramidImage(PluginData* owner, int32_t width, int32_t height, int32_t format,
                              int32_t edgeMode, bool border) {
  PyramidImage* image = static_cast<PyramidImage*>(allocMemory(sizeof(PyramidImage)));
  if (!image) return nullptr;
  initPyramidImage(image, owner);
  if (!createImage(image, width, height, format, edgeMode)) {
    freeMemoryOf(&image);
    return nullptr;
  }
  image->owned = 1;
  return image;
}

void deletePyramidImage(PyramidImage** image) {
  if (!image || !*image) return;
  freePyramidImage(*image);
  if ((*image)->owned) freeMemoryOf(image);
}
