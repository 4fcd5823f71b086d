/*
 * Builds large benchmark pictures by repeating the built-in sample across the document, mirroring
 * every other copy along each axis. Each output pixel is mapped back to a sample coordinate, then
 * copied whole for RGB or taken from the green channel for grey.
 */
#include "tiledsample.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qhost/imagefile.h"

qhost::Document tileSamplePicture(int32_t width, int32_t height, int32_t depth, int32_t colorPlanes) {
  qhost::Document sample;
  qhost::ReadOptions options;
  options.depth = depth;
  std::string error;
  if (!qhost::loadSamplePicture(options, &sample, &error)) {
    std::fprintf(stderr, "sample: %s\n", error.c_str());
    // Exits with status 2 when the sample cannot be read.
    std::exit(2);
  }
  qhost::Document doc = qhost::makeDocument(width, height, depth, colorPlanes, false);
  // Bytes per pixel: planes times bytes per sample, copied in one go in the RGB case.
  const size_t pixelBytes = static_cast<size_t>(qhost::samplePlanes(doc)) * qhost::bytesPerSample(doc);
  for (int32_t y = 0; y < height; ++y) {
    // With a sample 400 high, y = 450 falls in copy 1, which is odd, so sy = 399 - 50 = 349: the
    // mirrored row.
    const int32_t ty = y / sample.height, sy = ty % 2 ? sample.height - 1 - y % sample.height : y % sample.height;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t tx = x / sample.width, sx = tx % 2 ? sample.width - 1 - x % sample.width : x % sample.width;
      // RGB copies all planes of the pixel; any other plane count writes the sample's channel 1,
      // its green, into plane 0.
      if (colorPlanes == 3)
        std::memcpy(qhost::sampleAddress(doc, x, y, 0), qhost::sampleAddress(sample, sx, sy, 0), pixelBytes);
      else
        qhost::setSample(doc, x, y, 0, qhost::getSample(sample, sx, sy, 1));
    }
  }
  return doc;
}
