// Helpers of the PSD tests: the synthetic export image, and a small reader of the documents the
// writer makes, independent of the writer's code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/psdwriter.h"
#include "imaging/pyramidimage.h"

typedef std::vector<uint8_t> PsdBytes;

// A gradient in red and green, a diagonal in blue, and an alpha ramp from fully transparent to
// opaque, at the sample scale of the image's format (16-bit up to 32768, float beyond 1).
void paintPsdTestImage(PyramidImage* image);
// The renderer form of the same, for PsdDocumentParts.
bool renderPsdTestImage(void* context, PyramidImage* image, int32_t layer, const PsdExportInfo* info);

// The stored value of a channel (0 red .. 3 alpha) of the synthetic image at (x, y), as the
// image holds it: 0..255, 0..32768, or a float.
double psdTestSample(int32_t bytesPerChannel, int32_t width, int32_t height, int32_t x, int32_t y,
                     int32_t channel);

struct PsdResource {
  int32_t id;
  uint32_t size;
  size_t dataAt;  // offset of the data in the file
};

struct ParsedPsd {
  bool ok = false;
  std::string error;
  int32_t channels = 0, height = 0, width = 0, depth = 0, mode = 0;
  uint32_t colourModeLength = 0;
  size_t colourModeAt = 0;
  std::vector<PsdResource> resources;
  uint32_t layerSectionLength = 0;
  std::vector<std::string> tags;  // tagged blocks of the layer section, in order
  size_t layerRecordAt = 0, layerRecordSize = 0;
  int32_t layerTop = 0, layerLeft = 0, layerBottom = 0, layerRight = 0;
  std::vector<std::pair<int32_t, uint32_t>> channelInfo;  // id, length
  std::string layerName;
  std::vector<size_t> planeAt;  // layer planes after their compression word, in channel order
  size_t compositeAt = 0;       // after the compression word
  size_t end = 0;
};

ParsedPsd parsePsd(const PsdBytes& bytes);

// A fresh folder in the temporary folder, removed with everything in it at the end of the scope.
struct ScratchFolder {
  std::string path;
  explicit ScratchFolder(const char* prefix);
  ~ScratchFolder();
};

uint32_t readBE32(const PsdBytes& bytes, size_t at);
uint32_t readBE16(const PsdBytes& bytes, size_t at);
