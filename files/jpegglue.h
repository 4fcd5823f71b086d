// The framework's JPEG glue over libjpeg: compression of images into memory with the framework's
// own quantisation tables and extra segments, decompression of pictures from memory, and the
// writing of an encoded image into an open file.
#pragma once
#include <cstdint>

#include "host/pluginabi.h"

struct PyramidImage;
struct FileStream;
struct IptcBlock;
struct ExifBlock;

// Largest width or height either direction handles.
constexpr int32_t kJpegMaxSide = 65500;
constexpr int32_t kJpegBlockBytes = 4096;
// The decoder refuses, before decompressing, a frame more than kJpegFrameSlack times the target
// image's width or height (taken as at least 16), and ends a decode whose data holds more than
// kJpegMaxScans scans (a progressive picture has ten or so).
constexpr int32_t kJpegFrameSlack = 4;
constexpr int32_t kJpegMaxScans = 64;

// The quantisation tables of one quality decile (0..9) in natural row order.
const unsigned int* jpegLuminanceTable(int32_t decile);
const unsigned int* jpegChrominanceTable(int32_t decile);

// Compresses the rectangle of level 0 (at least 16 x 16; pixels beyond the image repeat its edge)
// into output. 0 with the size in bytesOut, else 1 with bytesOut 0: a missing or empty image, a
// side above kJpegMaxSide, output too small, or any library error.
int encodeImageToJpeg(const PyramidImage* image, VRect rect, uint8_t* output, int32_t capacity,
                      int32_t quality, int32_t* bytesOut, int32_t iccLength, const uint8_t* iccData,
                      IptcBlock* iptc, ExifBlock* exif);

// Decompresses size bytes of JPEG into level 0 of an RGBA8 or grey 8-bit image from the
// rectangle's corner on; pixels outside the image are dropped. 0 on success, else 1 with the
// image as far as it was written: a missing or empty image, data that is corrupt or shorter than
// the picture, a component count other than 1 or 3, a frame far larger than the image, or too
// many scans.
int decodeJpegToImage(PyramidImage* image, VRect rect, const uint8_t* data, int32_t size);

// Writes the whole image as JPEG into the file; with the header, as a thumbnail block (1, width,
// height, byte count, bytes). Returns the status of the byte write; 1 for a missing image, 2 for
// one without pixels, and when the picture cannot be encoded 1 after a "no picture" head (the
// int32 0) when the header was asked for.
int encodeJpegToFile(PyramidImage* image, FileStream* file, bool withHeader, int32_t quality,
                     int32_t iccLength, const uint8_t* iccData, IptcBlock* iptc, ExifBlock* exif);
