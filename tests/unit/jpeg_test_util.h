// Helpers of the JPEG tests: pictures to encode, a walker over a JPEG's segments, and pictures
// made by the library itself in colour spaces the framework never writes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/jpegglue.h"
#include "imaging/pixelaccess.h"
#include "test_pyramid_util.h"

typedef std::vector<uint8_t> Bytes;

// A smooth RGBA8 picture with a little texture, so every table entry matters.
inline void paintTestPicture(PyramidImage* image) {
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x)
      writePixelRgba8(x, y, image, 0, (x * 255) / (image->width > 1 ? image->width - 1 : 1),
                      (y * 255) / (image->height > 1 ? image->height - 1 : 1),
                      128 + ((x * 7 + y * 3) % 32) - 16, 255);
}

inline Bytes encodeToBytes(const PyramidImage* image, int32_t quality, IptcBlock* iptc = nullptr,
                           ExifBlock* exif = nullptr, const Bytes& icc = Bytes()) {
  Bytes out(1 << 20);
  int32_t size = 0;
  const VRect rect{0, 0, image->height, image->width};
  const int result = encodeImageToJpeg(image, rect, out.data(), static_cast<int32_t>(out.size()),
                                       quality, &size, static_cast<int32_t>(icc.size()),
                                       icc.empty() ? nullptr : icc.data(), iptc, exif);
  if (result != 0) return Bytes();
  out.resize(static_cast<size_t>(size));
  return out;
}

struct JpegSegment {
  int marker;  // the byte after 0xFF
  Bytes data;  // without the length field
};

// The segments from SOI up to the first SOS (included, without its data).
inline std::vector<JpegSegment> walkJpegSegments(const Bytes& jpeg) {
  std::vector<JpegSegment> segments;
  size_t at = 0;
  while (at + 2 <= jpeg.size() && jpeg[at] == 0xFF) {
    const int marker = jpeg[at + 1];
    at += 2;
    if (marker == 0xD8) {
      segments.push_back({marker, {}});
      continue;
    }
    if (at + 2 > jpeg.size()) break;
    const size_t length = (static_cast<size_t>(jpeg[at]) << 8) | jpeg[at + 1];
    if (length < 2 || at + length > jpeg.size()) break;
    segments.push_back({marker, Bytes(jpeg.begin() + at + 2, jpeg.begin() + at + length)});
    at += length;
    if (marker == 0xDA) break;
  }
  return segments;
}

inline bool writeWholeFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A JPEG of the given colour space made by the library directly (grey: 1 component, CMYK: 4).
Bytes libraryJpeg(int width, int height, int components);

// A colour JPEG made by the library with a progressive script of the given number of scans
// (2 to 191): the DC of every component, then one AC coefficient a scan, luminance first.
Bytes progressiveJpeg(int width, int height, int scans);

// The JPEG with its scan of the given index (0 = first) repeated times more after itself, as a
// hostile file would repeat a refinement scan.
Bytes withRepeatedScan(const Bytes& jpeg, int scan, int times);

// The JPEG with the frame header's width and height replaced.
Bytes withFrameSize(const Bytes& jpeg, int width, int height);
