// The framework's readers of stored bytes other than the settings fields, over any bytes: the
// JPEG picture block of a settings file and the memory-dot map. Shared by the fuzz targets, the
// program that writes their seeds and the tests that replay kept findings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/hostrecord.h"
#include "tests/common/moduleblocks.h"

namespace stored_harness {

// Zeroed blocks in gModule with the run's 128 x 128 thumbnail image, for as long as the object
// lives.
struct PictureBlocks : ModuleBlocks {
  PictureBlocks();
  ~PictureBlocks();
};

// The JPEG picture block that writeThumbnailBlock makes of a gradient thumbnail (its head
// included): the picture at width x height and quality.
std::vector<uint8_t> thumbnailBlockBytes(int32_t width, int32_t height, int32_t quality);

// readJpegThumbnail over the bytes: it must stop where the block says it ends or report an
// error, leave a stored size within the thumbnail's side and the thumbnail image whole. Needs
// PictureBlocks. Returns what went wrong, or an empty text.
std::string thumbnailBlockFault(const uint8_t* data, size_t size);

// decodeJpegToImage over the bytes into a 128 x 128 picture, as the block reader hands them to
// it: the picture stays whole. Needs PictureBlocks. Returns what went wrong, or an empty text.
std::string jpegDecodeFault(const uint8_t* data, size_t size);

// readMemdotMapFile over a file holding the bytes: every flag it reaches holds the stored word,
// and the flags past the end of the file keep their values. Returns what went wrong, or an
// empty text.
std::string memdotMapFault(const uint8_t* data, size_t size);

}  // namespace stored_harness
