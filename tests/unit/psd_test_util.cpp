/*
 * Paints a synthetic RGBA test image at 8-bit, 16-bit or float depth, and parses PSD bytes without
 * the writer's code. parsePsd walks the header, colour mode data, image resources, layer section
 * and raw composite in file order. Along the way it records offsets and fields in a ParsedPsd for
 * tests to compare. Layer info is read from the section itself at depth 8 and from an Lr16 or Lr32
 * tagged block otherwise; parseLayerInfo handles both. The first mismatch ends parsing with a
 * reason in error and ok left false. ScratchFolder gives each test its own temporary folder and
 * deletes it in its destructor.
 */
#include "psd_test_util.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "imaging/pixelaccess.h"

double psdTestSample(int32_t bytesPerChannel, int32_t width, int32_t height, int32_t x, int32_t y,
                     int32_t channel) {
  // Each unit value lies in 0..1. fa runs in raster order: in a 3x2 image, pixel (2,1) has index
  // 5, so fa = 5 / 5 = 1. A one-pixel image gets fa = 1, which is opaque.
  const double fx = width > 1 ? static_cast<double>(x) / (width - 1) : 0.0;
  const double fy = height > 1 ? static_cast<double>(y) / (height - 1) : 0.0;
  const int64_t count = static_cast<int64_t>(width) * height;
  const double fa = count > 1 ? static_cast<double>(static_cast<int64_t>(y) * width + x) / (count - 1)
                              : 1.0;
  // channel indexes this array, so it must be 0..3.
  const double unit[4] = {fx, fy, 0.5 * (fx + fy), fa};
  switch (bytesPerChannel) {
    // Values are truncated, not rounded: fx = 0.5 gives 16384 at 16 bits and 127 at 8 bits.
    case 2: return static_cast<int32_t>(unit[channel] * 32768.0);
    // Colours are scaled to -0.125..1.625 so float samples reach outside 0..1, while alpha stays
    // in 0..1.
    case 4: return static_cast<float>(channel == 3 ? unit[3] : unit[channel] * 1.75 - 0.125);
    default: return static_cast<int32_t>(unit[channel] * 255.0);
  }
}

void paintPsdTestImage(PyramidImage* image) {
  // Any format other than RGBA16 or float is painted as 8-bit.
  const int32_t bpc = image->format == kFormatRgba16 ? 2 : image->format == kFormatRgbaFloat ? 4 : 1;
  for (int32_t y = 0; y < image->height; ++y) {
    for (int32_t x = 0; x < image->width; ++x) {
      double c[4];
      for (int k = 0; k < 4; ++k) c[k] = psdTestSample(bpc, image->width, image->height, x, y, k);
      if (bpc == 1) {
        writePixelRgba8(x, y, image, 0, static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]),
                        static_cast<int32_t>(c[2]), static_cast<int32_t>(c[3]));
      } else if (bpc == 2) {
        writePixelRgba16(x, y, image, 0, static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]),
                         static_cast<int32_t>(c[2]), static_cast<int32_t>(c[3]));
      } else {
        writePixelRgbaFloat(x, y, image, 0, static_cast<float>(c[0]), static_cast<float>(c[1]),
                            static_cast<float>(c[2]), static_cast<float>(c[3]));
      }
    }
  }
}

bool renderPsdTestImage(void*, PyramidImage* image, int32_t, const PsdExportInfo*) {
  paintPsdTestImage(image);
  return true;
}

uint32_t readBE32(const PsdBytes& b, size_t at) {
  // Reads past the end return 0, so the field checks after it fail instead of reading out of
  // bounds.
  if (at + 4 > b.size()) return 0;
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

uint32_t readBE16(const PsdBytes& b, size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<uint32_t>(b[at]) << 8 | b[at + 1];
}

namespace {

bool tagIs(const PsdBytes& b, size_t at, const char* tag) {
  return at + 4 <= b.size() && std::memcmp(b.data() + at, tag, 4) == 0;
}

// Layer info content: count, one record, the planes. Returns false on anything unexpected.
bool parseLayerInfo(const PsdBytes& b, size_t at, size_t end, ParsedPsd* p) {
  // Exactly one layer is expected. A negative count reads as a large unsigned value and fails too.
  if (readBE16(b, at) != 1) return false;
  size_t r = at + 2;
  p->layerRecordAt = r;
  p->layerTop = static_cast<int32_t>(readBE32(b, r));
  p->layerLeft = static_cast<int32_t>(readBE32(b, r + 4));
  p->layerBottom = static_cast<int32_t>(readBE32(b, r + 8));
  p->layerRight = static_cast<int32_t>(readBE32(b, r + 12));
  // The record starts with top, left, bottom and right (4 bytes each) and a channel count,
  // followed by 6 bytes per channel: a 2-byte id and a 4-byte data length.
  const uint32_t channels = readBE16(b, r + 16);
  r += 18;
  for (uint32_t c = 0; c < channels; ++c, r += 6) {
    p->channelInfo.push_back({static_cast<int16_t>(readBE16(b, r)), readBE32(b, r + 2)});
  }
  if (!tagIs(b, r, "8BIM") || !tagIs(b, r + 4, "norm")) return false;
  // Skips the blend signature, blend mode key and the 4 bytes of opacity, clipping, flags and
  // filler.
  r += 12;
  const uint32_t extra = readBE32(b, r);
  r += 4;
  const size_t extraEnd = r + extra;
  // The extra data must start with an empty layer mask and 40 bytes of blending ranges.
  if (readBE32(b, r) != 0 || readBE32(b, r + 4) != 40) return false;
  r += 8 + 40;
  const size_t nameLength = b[r];
  p->layerName.assign(reinterpret_cast<const char*>(b.data() + r + 1), nameLength);
  // Jumping to the stated end of the extra data skips the name's padding and any additional layer
  // blocks.
  r = extraEnd;
  p->layerRecordSize = r - p->layerRecordAt;
  for (const auto& info : p->channelInfo) {
    // Every channel plane must start with compression 0 (raw). Its stored length includes that
    // 2-byte word, so r advances by the whole length.
    if (readBE16(b, r) != 0) return false;
    p->planeAt.push_back(r + 2);
    r += info.second;
  }
  return r <= end;
}

}  // namespace

ParsedPsd parsePsd(const PsdBytes& b) {
  ParsedPsd p;
  // Returns a copy of p with the reason set and ok still false.
  auto fail = [&](const char* why) {
    p.error = why;
    return p;
  };
  // The header is 26 bytes: signature, version 1, six reserved bytes, channels, height, width,
  // depth and mode.
  if (b.size() < 26 || !tagIs(b, 0, "8BPS") || readBE16(b, 4) != 1) return fail("header");
  p.channels = static_cast<int32_t>(readBE16(b, 12));
  p.height = static_cast<int32_t>(readBE32(b, 14));
  p.width = static_cast<int32_t>(readBE32(b, 18));
  p.depth = static_cast<int32_t>(readBE16(b, 22));
  p.mode = static_cast<int32_t>(readBE16(b, 24));
  size_t at = 26;
  p.colourModeLength = readBE32(b, at);
  p.colourModeAt = at + 4;
  at += 4 + p.colourModeLength;
  const uint32_t resourceLength = readBE32(b, at);
  at += 4;
  const size_t resourcesEnd = at + resourceLength;
  if (resourcesEnd > b.size()) return fail("resource length");
  while (at < resourcesEnd) {
    // A resource has the signature, a 2-byte id, a Pascal name, a 4-byte size and data. The 16-bit
    // zero check means the name must be empty: a zero length byte plus its pad byte.
    if (!tagIs(b, at, "8BIM") || readBE16(b, at + 6) != 0) return fail("resource head");
    PsdResource r{static_cast<int32_t>(readBE16(b, at + 4)), readBE32(b, at + 8), at + 12};
    p.resources.push_back(r);
    // Data is padded to an even length: a size of 5 puts the next resource 6 bytes after dataAt.
    at = r.dataAt + r.size + (r.size & 1);
  }
  if (at != resourcesEnd) return fail("resources overrun their section");

  p.layerSectionLength = readBE32(b, at);
  at += 4;
  const size_t sectionEnd = at + p.layerSectionLength;
  if (sectionEnd > b.size()) return fail("layer section length");
  const uint32_t layerInfoLength = readBE32(b, at);
  if (p.depth == 8) {
    if (!parseLayerInfo(b, at + 4, at + 4 + layerInfoLength, &p)) return fail("layer info");
    at += 4 + layerInfoLength;
    if (readBE32(b, at) != 0) return fail("global mask");
    at += 4;
  } else {
    // At deeper depths the plain layer info and global mask must both have zero length. The layers
    // come from tagged blocks instead.
    if (layerInfoLength != 0 || readBE32(b, at + 4) != 0) return fail("empty layer info");
    at += 8;
    while (at < sectionEnd) {
      if (!tagIs(b, at, "8BIM")) return fail("tagged block");
      const std::string tag(reinterpret_cast<const char*>(b.data() + at + 4), 4);
      const uint32_t length = readBE32(b, at + 8);
      p.tags.push_back(tag);
      if (tag == "Lr16" || tag == "Lr32") {
        if (!parseLayerInfo(b, at + 12, at + 12 + length, &p)) return fail("layer info");
      }
      at += 12 + (length + 3) / 4 * 4;  // blocks keep to multiples of 4
    }
  }
  if (at != sectionEnd) return fail("layer section does not end where its length says");
  if (readBE16(b, at) != 0) return fail("composite compression");
  p.compositeAt = at + 2;
  // Counts depth / 8 bytes per sample: 4 channels of 3x2 at depth 16 need 4 * 6 * 2 = 48 bytes.
  // The composite must end the file exactly.
  p.end = p.compositeAt + static_cast<size_t>(p.channels) * p.width * p.height * (p.depth / 8);
  if (p.end != b.size()) return fail("file size");
  p.ok = true;
  return p;
}

ScratchFolder::ScratchFolder(const char* prefix) {
  static std::atomic<int> serial{0};
  // The clock count and the process-wide serial together keep two folders made in the same tick
  // apart.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
      (std::string(prefix) + std::to_string(stamp) + "-" + std::to_string(serial++));
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  // On failure path stays empty, and the destructor then removes nothing.
  path = error ? "" : dir.string();
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  // The error_code overload reports failures instead of throwing from a destructor.
  if (!path.empty()) std::filesystem::remove_all(path, error);
}
