// The stored-bytes readers of storedharness.h.
#include "storedharness.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/filespec.h"
#include "files/filestream.h"
#include "files/jpegglue.h"
#include "files/tempstate.h"
#include "files/thumbnail.h"
#include "imaging/pixelaccess.h"
#include "imaging/pyramidimage.h"
#include "imaging/reduction.h"

#if defined(_WIN32)
#include <process.h>
// Lets memdotMapFault name its file by process id on Windows as well.
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace stored_harness {

// Creates the kThumbnailSide square RGBA8 thumbnail that the readers and thumbnailBlockFault
// expect to find unchanged in gModule.
PictureBlocks::PictureBlocks() {
  initPyramidImage(&data->thumbnailImage, data.get());
  createImage(&data->thumbnailImage, kThumbnailSide, kThumbnailSide, kFormatRgba8, 0);
  resetThumbnailImage();
}

// The derived destructor runs before the ModuleBlocks base, so the image is freed while its data
// block still exists.
PictureBlocks::~PictureBlocks() {
  freePyramidImage(&data->thumbnailImage);
}

std::vector<uint8_t> thumbnailBlockBytes(int32_t width, int32_t height, int32_t quality) {
  PyramidImage* thumbnail = &gModule.data->thumbnailImage;
  // Each pixel is set from its coordinates, so the encoded block holds varied content, with full
  // alpha last.
  for (int32_t y = 0; y < thumbnail->height; ++y)
    for (int32_t x = 0; x < thumbnail->width; ++x)
      writePixelRgba8(x, y, thumbnail, 0, 2 * x, 2 * y, (x * y) & 255, 255);
  // Rebuilds the pyramid after the writes so that every level matches the new pixels before they
  // are encoded.
  rebuildPyramid(thumbnail);
  MemoryFile memory;
  FileStream file{};
  openMemoryFile(&file, &memory, kFileForWriting);
  writeThumbnailBlock(&file, true, width, height, quality, nullptr, nullptr, true);
  setFileEnd(&file);
  closeFileStream(&file);
  return memory.bytes;
}

namespace {

int32_t wordAt(const uint8_t* data, size_t size, size_t at) {
  // Takes a byte offset, unlike the word index in settingsharness.cpp, and returns 0 when fewer
  // than four bytes remain.
  if (size < at + 4) return 0;
  const uint8_t* b = data + at;
  return static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
}

}  // namespace

std::string thumbnailBlockFault(const uint8_t* data, size_t size) {
  MemoryFile memory;
  memory.bytes.assign(data, data + size);
  FileStream file{};
  openMemoryFile(&file, &memory, kFileForReading);
  const FileStatus status = readJpegThumbnail(&file);
  const int64_t position = file.position;
  closeFileStream(&file);
  const PyramidImage& thumbnail = gModule.data->thumbnailImage;
  // The image must keep its size and format whatever the bytes held, since later inputs and the
  // framework reuse it.
  if (thumbnail.width != kThumbnailSide || thumbnail.height != kThumbnailSide || thumbnail.format != kFormatRgba8)
    return "the thumbnail image is no longer " + std::to_string(kThumbnailSide) + " square RGBA8";
  const int32_t side = gModule.data->thumbnailSize[0];
  if (side < 0 || side > kThumbnailSide) return "the stored thumbnail size is " + std::to_string(side);
  if (position < 0 || position > static_cast<int64_t>(size))
    return "the reader is at byte " + std::to_string(position) + " of " + std::to_string(size);
  // A file that ends before the block (an older version) holds no picture.
  if (status != kFileOk || size < 4) return std::string();
  const int32_t present = wordAt(data, size, 0);
  // A first word of 0 means no picture and a four-byte block; otherwise the word at byte 12 is the
  // length after a 16-byte head, so a length of 1000 must end at byte 1016.
  const int64_t end = present == 0 ? 4 : 16 + static_cast<int64_t>(wordAt(data, size, 12));
  if (position != end)
    return "the block read without error ends at byte " + std::to_string(position) + ", not " + std::to_string(end);
  return std::string();
}

std::string jpegDecodeFault(const uint8_t* data, size_t size) {
  // One picture for every input: making it is most of the work otherwise.
  static PyramidImage picture;
  // The picture is created on the first call only; if createImage fails the call reports it, and
  // the next call tries again.
  if (!hasImageTiles(&picture)) {
    initPyramidImage(&picture, gModule.data);
    if (!createImage(&picture, kThumbnailSide, kThumbnailSide, kFormatRgba8, 0)) return "no picture to decode into";
  }
  decodeJpegToImage(&picture, VRect{0, 0, kThumbnailSide, kThumbnailSide}, data,
                    static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size));
  if (picture.width != kThumbnailSide || picture.height != kThumbnailSide || picture.format != kFormatRgba8)
    return "the picture is no longer " + std::to_string(kThumbnailSide) + " square RGBA8";
  return std::string();
}

std::string memdotMapFault(const uint8_t* data, size_t size) {
  static std::string path;
  // The path is built once per process; the process id keeps parallel fuzzing processes from
  // sharing one file.
  if (path.empty()) {
    const char* folder = std::getenv("TMPDIR");
    path = std::string(folder && *folder ? folder : "/tmp") + "/memdot-map-fuzz-" + std::to_string(getpid());
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return "cannot write " + path;
  // An empty input skips fwrite and still leaves an empty file, and a failed close counts as a
  // write failure.
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  if (std::fclose(out) != 0 || !written) return "cannot write " + path;
  FileSpec spec{};
  if (setFileSpecPath(&spec, path.c_str(), static_cast<int>(path.size())) != kFileOk) return "no spec for " + path;
  // A marker every flag starts with; a flag still holding it was not written by the reader.
  const int32_t kept = 0x5a5a5a5a;
  int32_t flags[kMemoryDotCount];
  for (int32_t& flag : flags) flag = kept;
  readMemdotMapFile(&spec, flags);
  // The file is removed before the checks, so a failing input leaves nothing behind.
  std::remove(path.c_str());
  for (int32_t i = 0; i < kMemoryDotCount; ++i) {
    const size_t at = 4 + 4 * static_cast<size_t>(i);
    // Flag i sits at byte 4 + 4i, after a first word that is not a flag; with 10 bytes, flag 0
    // must hold bytes 4 to 7 and every later flag must keep the marker.
    const int32_t expected = size >= at + 4 ? wordAt(data, size, at) : kept;
    if (flags[i] != expected)
      return "flag " + std::to_string(i) + " is " + std::to_string(flags[i]) + ", not " + std::to_string(expected);
  }
  return std::string();
}

}  // namespace stored_harness
