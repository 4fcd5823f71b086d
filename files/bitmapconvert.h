// Conversions between RGBA8 images and the bytes of 24-bit Windows bitmaps, kept free of
// Windows types so they run and are tested on every build.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/pluginabi.h"

struct PyramidImage;

// The 40-byte bitmap information header, field by field, as the Windows side fills it in.
struct DibHeaderFields {
  uint32_t size;
  int32_t width;
  int32_t height;  // negative: rows run from the top
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;  // 0: uncompressed RGB
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};

// A level of an image as a 24-bit top-down bitmap: its header, the zero bytes that end each row
// and the size of the whole pixel buffer.
struct DibLayout {
  DibHeaderFields header;
  int32_t rowFill;
  size_t bufferBytes;
};

// Zero bytes after 3 x width pixel bytes that bring a row to a multiple of 4 bytes.
int32_t dibRowFill(int32_t width);
// Fills the layout of a level of an RGBA8 image; false for another format or an image without
// pixels.
bool describeImageDib(const PyramidImage* image, int32_t level, DibLayout* layout);

// Writes a level as B, G, R bytes, rows from the top, each followed by rowFill zero bytes; the
// alpha is dropped. Nothing for an image without pixels or of another format than RGBA8.
void imageToDibBits(const PyramidImage* image, int32_t level, uint8_t* buffer, int32_t rowFill);
// Reads 4 bytes per pixel (B, G, R, ignored), rows from the top without fill, into level 0 of an
// RGBA8 image with alpha 255, then rebuilds its pyramid.
void copyBgrxToImage(const uint8_t* bytes, PyramidImage* image);
// resampleImage with a small bias toward the sharper level, as the dialog pictures use it.
void resampleImageRect(PyramidImage* source, VRect sourceRect, PyramidImage* destination,
                       VRect destinationRect);
