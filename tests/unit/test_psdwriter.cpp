// The PSD document writer: the table of depths, sizes and profiles read back by our own reader,
// the fixed pieces byte for byte, outside readers, and the refusals and failed writes that must
// leave any old file as it was.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/filestream.h"
#include "files/metadata.h"
#include "files/psdwriter.h"
#include "imaging/pixelaccess.h"
#include "psd_test_util.h"
#include "tests/common/outside_readers.h"

namespace {

// The 74-byte colour mode block that 32-bit documents must carry, compared byte for byte at the
// colour mode offset; 8- and 16-bit documents carry none.
const uint8_t kHdrToning[74] = {
    0x68, 0x64, 0x72, 0x74, 0x00, 0x00, 0x00, 0x03, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x08, 0x00, 0x44, 0x00, 0x65, 0x00, 0x66, 0x00, 0x61, 0x00, 0x75, 0x00, 0x6C,
    0x00, 0x74, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF,
    0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x80, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00};

// The 60 big-endian 16-bit words expected in resource 1001, read back as signed so that the
// negative entries compare equal.
const int32_t kPrintWords[60] = {
    40, 0, 72, 72, 0, 0, 743, 594, -9, -9, 783, 603, 8194, 1320, 1020, 0, 0, 360, 360, 0,
    0, 3715, 2970, 372, 50, 2970, 18600, 75, 1, 257, 0, 1, 9999, 1, 1, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 1, 100, 768, 0, 0, 0, 515, 8369, 1024, 4608, 768, 17664, 0, 13892, 24864};

// Export settings for one 4-channel layer of the given sample size and dimensions; every field not
// set here is zero from the value-initialisation.
PsdExportInfo exportInfo(int32_t bytesPerChannel, int32_t width, int32_t height) {
  PsdExportInfo info{};
  info.channels = 4;
  info.layerCount = 1;
  info.width = width;
  info.height = height;
  info.firstLayer = 1;
  info.exportKind = 3;
  info.reserved = -1;
  info.bytesPerChannel = bytesPerChannel;
  info.layerIndex = -1;
  return info;
}

// Each profile byte is i x 7 + 3 kept to its low eight bits (i = 37 gives 262, stored as 6), so a
// shifted or truncated copy fails the byte comparison.
PsdBytes iccProfile(int32_t size) {
  PsdBytes icc(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) icc[i] = static_cast<uint8_t>(i * 7 + 3);
  return icc;
}

// A document written into memory through the whole road: export image, metadata, render.
struct WrittenPsd {
  // Receives the written bytes; the failed-write tests fill it with an old document first, to see
  // that it stays.
  MemoryFile memory;
  int32_t result = 0;
  int32_t layersWritten = 0;
};

// A renderer that always reports failure, for a layer the filter could not render.
bool failPsdTestRender(void*, PyramidImage*, int32_t, const PsdExportInfo*) { return false; }

void writeToMemory(WrittenPsd* out, const PsdExportInfo& info, const PsdBytes& icc,
                   int64_t failWritesAt = -1, PsdLayerRenderer render = renderPsdTestImage) {
  PyramidImage image;
  std::memset(&image, 0, sizeof image);
  initPyramidImage(&image, nullptr);
  // An ASSERT in this void helper returns from the helper only; result then stays 0, and the
  // calling test fails on its own check of it.
  ASSERT_TRUE(createImage(&image, info.width, info.height, psdImageFormat(info.bytesPerChannel), 0));
  IptcBlock iptc;
  ExifBlock exif;
  // The IPTC and EXIF blocks are built from the export settings and are freed below, after the
  // write.
  setUpPsdMetadata(&iptc, &exif, &info);
  PsdDocumentParts parts{&image, render, nullptr, icc.empty() ? nullptr : icc.data(),
                         static_cast<int32_t>(icc.size()), &iptc, &exif, 0};
  FileStream file;
  openMemoryFile(&file, &out->memory, kFileForWriting);
  // A negative value leaves writes unlimited; any other value makes the stream fail at that byte
  // offset.
  file.failWritesAt = failWritesAt;
  out->result = writePsdDocument(&file, &info, &parts);
  // The count is copied out because parts lives only inside this function.
  out->layersWritten = parts.layersWritten;
  freeIptcBlock(&iptc, false);
  freeExifBlock(&exif, false);
  freePyramidImage(&image);
}

// What the layer plane of a channel id (-1 alpha, 0..2 colour) must hold at (x, y).
uint32_t expectedLayerSample(int32_t bpc, int32_t w, int32_t h, int32_t x, int32_t y, int32_t id) {
  // Alpha, id -1, is the fourth channel of the test image.
  const int32_t channel = id < 0 ? 3 : id;
  const double v = psdTestSample(bpc, w, h, x, y, channel);
  if (bpc == 1) return static_cast<uint32_t>(v);
  // 16-bit samples run 0..32768 and are doubled into 0..65535, with 32768 itself written as 65535;
  // 16384 becomes 32768.
  if (bpc == 2) return v >= 32768 ? 65535u : static_cast<uint32_t>(2 * v);
  // 32-bit planes hold the float's bit pattern, compared as an integer.
  return floatBits(static_cast<float>(v));
}

// What the composite plane k must hold: colour over the 8-pixel checkerboard, raw floats for
// 32-bit documents, and an opaque 16-bit alpha plane.
uint32_t expectedCompositeSample(int32_t bpc, int32_t w, int32_t h, int32_t x, int32_t y, int32_t k) {
  // 32-bit composites hold the raw colour, with no blending.
  if (bpc == 4) return floatBits(static_cast<float>(psdTestSample(4, w, h, x, y, k)));
  if (bpc == 2 && k == 3) return 65535u;
  // The squares are 8 pixels wide: bit 3 of x XOR y is 0 on the light ones, so (0,0) is light and
  // (8,0) is dark.
  const bool light = ((x ^ y) & 8) == 0;
  const int32_t c = static_cast<int32_t>(psdTestSample(bpc, w, h, x, y, k));
  const int32_t a = static_cast<int32_t>(psdTestSample(bpc, w, h, x, y, 3));
  // 8-bit: alpha blends the colour over 255 or 204; with a = 0 the pixel is the background, and
  // with a = 255 it is the colour.
  if (bpc == 1) return static_cast<uint32_t>(((255 - a) * (light ? 255 : 204) + c * a) / 255);
  // 16-bit: the backgrounds 32640 and 26112 are 255 and 204 times 128. They are blended on the
  // 0..32768 scale, then doubled with the same clamp as layer samples.
  const int32_t v = (a * c + (light ? 32640 : 26112) * (32768 - a)) >> 15;
  return v >= 32768 ? 65535u : static_cast<uint32_t>(2 * v);
}

// 2- and 4-byte samples are read big-endian.
uint32_t sampleAt(const PsdBytes& b, size_t at, int32_t bpc) {
  if (bpc == 1) return b[at];
  if (bpc == 2) return readBE16(b, at);
  return readBE32(b, at);
}

struct PsdCase {
  int32_t bpc, width, height, icc;
};

std::string caseName(const PsdCase& c) {
  return std::to_string(8 * c.bpc) + "-bit " + std::to_string(c.width) + "x" +
         std::to_string(c.height) + " icc " + std::to_string(c.icc);
}

TEST(PsdWriter, EveryDepthSizeAndProfileReadsBack) {
  std::vector<PsdCase> cases;
  // Three sample sizes, two document sizes (100 x 50 and 3 x 3), and three profiles (none, an even
  // length, an odd length): 18 cases.
  for (int32_t bpc : {1, 2, 4})
    for (auto size : {std::pair<int32_t, int32_t>{100, 50}, {3, 3}})
      for (int32_t icc : {0, 3000, 3001}) cases.push_back({bpc, size.first, size.second, icc});

  for (const PsdCase& c : cases) {
    SCOPED_TRACE(caseName(c));
    const PsdExportInfo info = exportInfo(c.bpc, c.width, c.height);
    const PsdBytes icc = iccProfile(c.icc);
    WrittenPsd written;
    writeToMemory(&written, info, icc);
    ASSERT_EQ(written.result, kPsdWritten);
    EXPECT_EQ(written.layersWritten, 1);
    const PsdBytes& b = written.memory.bytes;
    const ParsedPsd p = parsePsd(b);
    ASSERT_TRUE(p.ok) << p.error;
    int32_t iptcSize = 0, exifSize = 0;
    for (const PsdResource& r : p.resources) {
      // measurePsdDocument is given the IPTC size as 12 bytes more than the data, plus a pad byte
      // when the data length is odd (201 bytes of data give 214); the EXIF size is the data alone.
      if (r.id == 1028) iptcSize = static_cast<int32_t>(12 + r.size + (r.size & 1));
      if (r.id == 1058) exifSize = static_cast<int32_t>(r.size);
    }
    // The measured total must equal the written size exactly, so any disagreement between
    // measuring and writing shows here.
    EXPECT_EQ(static_cast<int64_t>(b.size()),
              measurePsdDocument(&info, c.icc, iptcSize, exifSize).total);

    // The header, byte for byte.
    const uint8_t header[26] = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0,
                                0, static_cast<uint8_t>(c.bpc == 2 ? 4 : 3),
                                0, 0, 0, static_cast<uint8_t>(c.height),
                                0, 0, 0, static_cast<uint8_t>(c.width),
                                0, static_cast<uint8_t>(8 * c.bpc), 0, 3};
    // The header holds the signature, version 1 and six zero bytes. Then come the channel count (4
    // for 16-bit, 3 otherwise) and the height and width, with only the low byte set since every
    // size here is below 256. Last come the depth in bits and colour mode 3.
    EXPECT_EQ(0, std::memcmp(b.data(), header, 26));

    // The colour mode data: the HDR toning block of 32-bit documents only.
    if (c.bpc == 4) {
      // Only 32-bit documents carry the 74-byte block.
      ASSERT_EQ(p.colourModeLength, 74u);
      EXPECT_EQ(0, std::memcmp(b.data() + p.colourModeAt, kHdrToning, 74));
    } else {
      EXPECT_EQ(p.colourModeLength, 0u);
    }

    // The resources in order, with the fixed ones byte for byte.
    std::vector<int32_t> order = {1001, 1005, 1011, 1016, 1035};
    // 1039 holds the ICC profile and appears only when one is given; 1069 and 1072 appear only in
    // 32-bit documents.
    if (c.icc) order.push_back(1039);
    order.insert(order.end(), {1028, 1058});
    if (c.bpc == 4) order.insert(order.end(), {1069, 1072});
    order.insert(order.end(), {1024, 1026});
    std::vector<int32_t> ids;
    for (const PsdResource& r : p.resources) ids.push_back(r.id);
    EXPECT_EQ(ids, order);
    for (const PsdResource& r : p.resources) {
      SCOPED_TRACE(r.id);
      switch (r.id) {
        case 1001:
          // 120 bytes are the 60 words; each is compared as signed against kPrintWords.
          ASSERT_EQ(r.size, 120u);
          for (int i = 0; i < 60; ++i)
            EXPECT_EQ(static_cast<int16_t>(readBE16(b, r.dataAt + 2 * i)), kPrintWords[i]) << i;
          break;
        case 1005: {
          ASSERT_EQ(r.size, 16u);
          const uint8_t res[16] = {0, 0x48, 0, 0, 0, 1, 0, 1, 0, 0x48, 0, 0, 0, 1, 0, 1};
          EXPECT_EQ(0, std::memcmp(b.data() + r.dataAt, res, 16));
          break;
        }
        case 1011:
          ASSERT_EQ(r.size, 9u);
          EXPECT_EQ(b[r.dataAt + 8], 1);
          // Nine data bytes is an odd length, so a zero pad byte follows.
          EXPECT_EQ(b[r.dataAt + 9], 0);  // pad
          break;
        case 1016:
          // Four channels of 14 words, 28 bytes per channel: 0 at the first and last, 1000 at
          // index 12, and -1 elsewhere.
          ASSERT_EQ(r.size, 112u);
          for (int ch = 0; ch < 4; ++ch)
            for (int k = 0; k < 14; ++k) {
              const int32_t want = k == 0 || k == 13 ? 0 : k == 12 ? 1000 : -1;
              EXPECT_EQ(static_cast<int16_t>(readBE16(b, r.dataAt + 28 * ch + 2 * k)), want);
            }
          break;
        case 1035:
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + r.dataAt), r.size),
                    kMakerHomePage);
          break;
        case 1039:
          ASSERT_EQ(r.size, static_cast<uint32_t>(c.icc));
          // The profile is copied as given; the odd 3001-byte profile needs a pad byte for the
          // resources after it to parse.
          EXPECT_EQ(0, std::memcmp(b.data() + r.dataAt, icc.data(), icc.size()));
          break;
        case 1058:
          // The EXIF data opens with a big-endian TIFF header.
          EXPECT_EQ(0, std::memcmp(b.data() + r.dataAt, "MM\0*", 4));
          break;
        case 1069:
          ASSERT_EQ(r.size, 6u);
          EXPECT_EQ(readBE16(b, r.dataAt), 1u);
          EXPECT_EQ(readBE32(b, r.dataAt + 2), 12u);
          break;
        case 1072:
          ASSERT_EQ(r.size, 1u);
          EXPECT_EQ(b[r.dataAt], 1);
          break;
        case 1024:
          ASSERT_EQ(r.size, 2u);
          EXPECT_EQ(readBE16(b, r.dataAt), 1u);
          break;
        case 1026:
          ASSERT_EQ(r.size, 2u);
          EXPECT_EQ(readBE16(b, r.dataAt), 0u);
          break;
      }
    }

    // The layer section: the tagged blocks of 16- and 32-bit documents, one record, the planes.
    const std::vector<std::string> tags =
        c.bpc == 1 ? std::vector<std::string>{}
        : c.bpc == 2 ? std::vector<std::string>{"Mt16", "Lr16"}
                     : std::vector<std::string>{"Mt32", "Lr32", "LMsk", "Pat3"};
    // 8-bit documents have no tagged blocks; 16- and 32-bit documents list theirs in this order.
    EXPECT_EQ(p.tags, tags);
    EXPECT_EQ(p.layerRecordSize, 114u);
    EXPECT_EQ(p.layerName, kPsdLayerName);
    // The flags byte follows the bounds and channel count (18 bytes), four 6-byte channel entries
    // (24), the blend signature and key (8), and opacity and clipping (2). 32-bit documents write
    // 8 there; the others write 40.
    EXPECT_EQ(b[p.layerRecordAt + 18 + 24 + 8 + 2], c.bpc == 4 ? 8 : 40);  // flags
    EXPECT_EQ(p.layerBottom, c.height);
    EXPECT_EQ(p.layerRight, c.width);
    // Each plane is its samples plus 2 more bytes: 100 x 50 at 16 bits gives 10002.
    const uint32_t planeLength = static_cast<uint32_t>(c.bpc * c.width * c.height + 2);
    ASSERT_EQ(p.channelInfo.size(), 4u);
    const int32_t channelIds[4] = {-1, 0, 1, 2};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(p.channelInfo[k].first, channelIds[k]);
      EXPECT_EQ(p.channelInfo[k].second, planeLength);
    }
    // Mismatches are counted rather than asserted per sample, so a wrong plane gives one failure
    // instead of thousands.
    int mismatches = 0;
    for (int k = 0; k < 4; ++k) {
      for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
          // The layer planes follow the channel ids above, alpha first, each from its own
          // planeAt[k].
          const size_t at = p.planeAt[k] + static_cast<size_t>(c.bpc) * (y * c.width + x);
          mismatches += sampleAt(b, at, c.bpc) !=
                        expectedLayerSample(c.bpc, c.width, c.height, x, y, channelIds[k]);
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    // p.channels is 4 for 16-bit documents, whose composite includes the opaque alpha plane
    // checked as 65535.
    for (int k = 0; k < p.channels; ++k) {
      for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
          // The composite is planar: plane k starts k x height x width samples after compositeAt.
          const size_t at =
              p.compositeAt + static_cast<size_t>(c.bpc) * ((k * c.height + y) * c.width + x);
          mismatches += sampleAt(b, at, c.bpc) !=
                        expectedCompositeSample(c.bpc, c.width, c.height, x, y, k);
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// The corner cases of the samples: 32768 is written as 65535, a transparent pixel shows the
// checkerboard square it lies on.
TEST(PsdWriter, SampleEdgesOfPlanes) {
  PsdExportInfo info = exportInfo(2, 16, 1);
  PyramidImage image;
  std::memset(&image, 0, sizeof image);
  initPyramidImage(&image, nullptr);
  ASSERT_TRUE(createImage(&image, 16, 1, kFormatRgba16, 0));
  for (int32_t x = 0; x < 16; ++x) writePixelRgba16(x, 0, &image, 0, 32768, 16384, 1, 32768);
  MemoryFile memory;
  FileStream file;
  openMemoryFile(&file, &memory, kFileForWriting);
  writePsdChannel(1, false, &image, &info, &file, false, false);
  writePsdChannel(2, false, &image, &info, &file, false, false);
  setFileEnd(&file);
  closeFileStream(&file);
  ASSERT_EQ(memory.bytes.size(), 64u);
  // The first plane's first sample reads 65535, the clamp for 32768; the second plane's reads
  // 32768, a doubled 16384. Each plane is 16 two-byte samples, so the second plane starts at byte
  // 32.
  EXPECT_EQ(readBE16(memory.bytes, 0), 65535u);
  EXPECT_EQ(readBE16(memory.bytes, 32), 32768u);
  freePyramidImage(&image);

  info = exportInfo(1, 16, 1);
  ASSERT_TRUE(createImage(&image, 16, 1, kFormatRgba8, 0));
  // Alpha 0 makes every pixel transparent, so the composite plane shows only the checkerboard: 255
  // for x 0..7 and 204 for x 8..15 on row 0.
  for (int32_t x = 0; x < 16; ++x) writePixelRgba8(x, 0, &image, 0, 10, 20, 30, 0);
  openMemoryFile(&file, &memory, kFileForWriting);
  writePsdChannel(1, false, &image, &info, &file, false, true);
  setFileEnd(&file);
  closeFileStream(&file);
  ASSERT_EQ(memory.bytes.size(), 16u);
  for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(memory.bytes[x], x < 8 ? 255 : 204) << x;
  // Measuring gives the plane's size without writing.
  EXPECT_EQ(writePsdChannel(1, true, &image, &info, nullptr, true, false), 18);
  freePyramidImage(&image);
}

// Planes leave through the 400-byte stream, not one write per sample.
TEST(PsdWriter, PlanesAreWrittenInPieces) {
  WrittenPsd written;
  writeToMemory(&written, exportInfo(1, 100, 50), PsdBytes());
  ASSERT_EQ(written.result, kPsdWritten);
  int pieces = 0;
  for (uint32_t size : written.memory.writeSizes) pieces += size == 400;
  // Seven planes of 5000 bytes (four layer, three composite) make 35000 bytes, or 87 whole
  // 400-byte pieces; allowing one short piece per plane leaves at least 80.
  EXPECT_GE(pieces, 7 * 5000 / 400 - 7);
  // One write per sample would mean 35000 writes; fewer than 1000 shows that the planes are
  // buffered.
  EXPECT_LT(written.memory.writeSizes.size(), 1000u);
}

TEST(PsdWriter, DocumentsBeyondTheFormatAreRefused) {
  struct Row {
    const char* name;
    int32_t bpc, width, height;
    bool fits;
  } rows[] = {
      {"30000 x 30000 at 8 bits", 1, 30000, 30000, true},
      {"30001 pixels wide", 1, 30001, 10, false},
      {"30001 pixels high", 2, 10, 30001, false},
      {"16-bit layer section past 32 bits", 2, 30000, 18000, false},
      {"16-bit just below", 2, 30000, 17800, true},
      {"32-bit at 30000 x 30000", 4, 30000, 30000, false},
      {"no pixels", 1, 0, 10, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PsdExportInfo info = exportInfo(row.bpc, row.width, row.height);
    // Each document is measured with a 3000-byte profile, 200 bytes of IPTC and 40 of EXIF. A side
    // past 30000 or a zero side is refused, and so is a 16-bit layer section past 32 bits. 30000 x
    // 18000 x 4 channels x 2 bytes is about 4.32 billion, above 4294967295, while 17800 rows give
    // about 4.27 billion.
    EXPECT_EQ(psdDocumentFits(&info, measurePsdDocument(&info, 3000, 200, 40)), row.fits);
  }
}

PsdBytes fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return PsdBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// Saves to a file on disk through savePsdDocument, with the same parts as writeToMemory; the
// caller's image is passed in, so a test can see afterwards whether anything was made in it.
FileStatus saveTestDocument(const std::string& path, const PsdExportInfo& info, const PsdBytes& icc,
                            PyramidImage* image) {
  FileSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  IptcBlock iptc;
  ExifBlock exif;
  setUpPsdMetadata(&iptc, &exif, &info);
  PsdDocumentParts parts{image, renderPsdTestImage, nullptr, icc.empty() ? nullptr : icc.data(),
                         static_cast<int32_t>(icc.size()), &iptc, &exif, 0};
  const FileStatus status = savePsdDocument(&spec, &info, &parts);
  freeIptcBlock(&iptc, false);
  freeExifBlock(&exif, false);
  return status;
}

// A refused document touches no file: the old one stays, no replacement appears, and no export
// image is made (a 16-bit 30000 x 18000 image would need 4 GB).
TEST(PsdWriter, RefusalTouchesNoFile) {
  const ScratchFolder scratch("psdwriter-");
  const std::string dir = scratch.path;
  const std::string path = dir + "/old.psd";
  const PsdBytes old = {'o', 'l', 'd'};
  { std::ofstream(path, std::ios::binary).write("old", 3); }
  for (const PsdExportInfo& info : {exportInfo(1, 30001, 10), exportInfo(2, 30000, 18000)}) {
    PyramidImage image;
    std::memset(&image, 0, sizeof image);
    initPyramidImage(&image, nullptr);
    // The refusal reports kFileWriteFailed, and the image is never given tiles.
    EXPECT_EQ(saveTestDocument(path, info, PsdBytes(), &image), kFileWriteFailed);
    EXPECT_FALSE(hasImageTiles(&image));
    EXPECT_EQ(fileBytes(path), old);
    // No sibling named with '~' appears beside the kept file.
    EXPECT_FALSE(fileExists(path + "~"));
    const std::string fresh = dir + "/new.psd";
    // A refused document is not created at a new path either.
    EXPECT_EQ(saveTestDocument(fresh, info, PsdBytes(), &image), kFileWriteFailed);
    EXPECT_FALSE(fileExists(fresh));
  }
}

// A read-only document is refused before a layer is rendered or a byte written (a large export
// would otherwise be made in full only to be dropped), with the status of a failed write.
TEST(PsdWriter, AReadOnlyDocumentIsRefusedBeforeAnythingIsMade) {
  const ScratchFolder scratch("psdwriter-");
  const std::string path = scratch.path + "/locked.psd";
  const PsdBytes old = {'o', 'l', 'd'};
  { std::ofstream(path, std::ios::binary).write("old", 3); }
#ifdef _WIN32
  // _S_IREAD alone makes the file read-only on Windows.
  ASSERT_EQ(_chmod(path.c_str(), _S_IREAD), 0);
#else
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
#endif
  FileSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  const PsdExportInfo info = exportInfo(1, 300, 200);
  IptcBlock iptc;
  ExifBlock exif;
  setUpPsdMetadata(&iptc, &exif, &info);
  PyramidImage image;
  std::memset(&image, 0, sizeof image);
  initPyramidImage(&image, nullptr);
  int32_t rendered = 0;
  // A captureless lambda converts to the renderer's function pointer; it counts each call through
  // the context, then renders.
  const PsdLayerRenderer counting = [](void* context, PyramidImage* layer, int32_t index,
                                       const PsdExportInfo* layerInfo) {
    ++*static_cast<int32_t*>(context);
    return renderPsdTestImage(nullptr, layer, index, layerInfo);
  };
  PsdDocumentParts parts{&image, counting, &rendered, nullptr, 0, &iptc, &exif, 0};
  EXPECT_EQ(savePsdDocument(&spec, &info, &parts), kFileWriteFailed);
  freeIptcBlock(&iptc, false);
  freeExifBlock(&exif, false);
  // The count stays 0 because the read-only target is refused before any layer is rendered.
  EXPECT_EQ(rendered, 0);
  EXPECT_EQ(fileBytes(path), old);
  const auto entries = std::distance(std::filesystem::directory_iterator(scratch.path),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1) << "no replacement was made";
#ifdef _WIN32
  // Write permission is given back, because Windows will not delete a read-only file.
  _chmod(path.c_str(), _S_IREAD | _S_IWRITE);
#endif
}

// A write that fails part-way keeps the old document byte for byte and leaves no temporary file:
// in memory at every section boundary, and on disk with the process's file-size limit.
TEST(PsdWriter, FailedWriteKeepsTheOldDocument) {
  const PsdExportInfo info = exportInfo(2, 100, 50);
  WrittenPsd good;
  writeToMemory(&good, info, iccProfile(3001));
  ASSERT_EQ(good.result, kPsdWritten);
  const PsdBytes old = good.memory.bytes;
  // Writes fail at 0, at 26 (just past the 26-byte header), at 400 (the stream's piece size), deep
  // in the data, and on the last byte.
  for (int64_t failAt : {int64_t{0}, int64_t{26}, int64_t{400}, int64_t{20000},
                         static_cast<int64_t>(old.size()) - 1}) {
    SCOPED_TRACE(failAt);
    WrittenPsd failed;
    // The memory file starts out holding the good document, which is the old document that must
    // survive.
    failed.memory.bytes = old;
    writeToMemory(&failed, exportInfo(2, 100, 50), iccProfile(3001), failAt);
    EXPECT_EQ(failed.result, kFileWriteFailed);
    EXPECT_EQ(failed.memory.bytes, old);
    // pending must be empty, so no partial output is left waiting.
    EXPECT_TRUE(failed.memory.pending.empty());
  }
  // A layer the filter could not render ends the document unwritten, at every sample size.
  for (int32_t bytes : {1, 2, 4}) {
    SCOPED_TRACE(bytes);
    WrittenPsd failed;
    failed.memory.bytes = old;
    // No write failure is set; only the renderer fails.
    writeToMemory(&failed, exportInfo(bytes, 100, 50), iccProfile(3001), -1, failPsdTestRender);
    EXPECT_EQ(failed.result, kFileWriteFailed);
    // No layer is counted as written when its render fails.
    EXPECT_EQ(failed.layersWritten, 0);
    EXPECT_EQ(failed.memory.bytes, old);
    EXPECT_TRUE(failed.memory.pending.empty());
  }

#ifndef _WIN32  // the file-size limit of POSIX processes
  const ScratchFolder scratch("psdwriter-");
  const std::string path = scratch.path + "/kept.psd";
  // A backup of the same name with "~" belongs to someone else: it survives both writes.
  { std::ofstream(path + "~", std::ios::binary).write("old", 3); }
  PyramidImage image;
  std::memset(&image, 0, sizeof image);
  initPyramidImage(&image, nullptr);
  // A 3 x 3 document is saved first, so there is an old file to keep.
  ASSERT_EQ(saveTestDocument(path, exportInfo(1, 3, 3), PsdBytes(), &image), kFileOk);
  const PsdBytes before = fileBytes(path);
  ASSERT_TRUE(parsePsd(before).ok);
  // Only the child gets the file-size limit, so the parent's later reads and checks run without
  // it.
  const pid_t child = fork();
  if (child == 0) {
    // Ignoring SIGXFSZ turns the over-limit write into an ordinary failed write instead of killing
    // the child.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit is 30000 bytes, while the four 200 x 100 8-bit layer planes alone need 4 x 20000 =
    // 80000.
    struct rlimit limit = {30000, 30000};
    setrlimit(RLIMIT_FSIZE, &limit);
    PyramidImage big;
    std::memset(&big, 0, sizeof big);
    initPyramidImage(&big, nullptr);
    // The exit status carries the result: 0 only when the save reported kFileWriteFailed. _exit
    // skips the atexit handlers and stream flushing the child inherited from the parent.
    _exit(saveTestDocument(path, exportInfo(1, 200, 100), PsdBytes(), &big) == kFileWriteFailed
              ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(fileBytes(path), before);
  // The '~' file keeps its three bytes, so the save never took that name.
  EXPECT_EQ(fileBytes(path + "~"), (PsdBytes{'o', 'l', 'd'}));
  const auto entries = std::distance(std::filesystem::directory_iterator(scratch.path),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 2) << "only the document and its neighbour";
#endif
}

}  // namespace

namespace {

// Runs a shell command with stderr merged into stdout and returns all of its output; if popen
// fails, the result is empty.
std::string runTool(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

bool haveTool(const char* name) {
  // command -v succeeds only when the shell finds the name.
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The value after "key " on its own line of a tool's output.
std::string factOf(const std::string& out, const std::string& key) {
  // The key must begin the output or follow a newline. Only its first occurrence is looked at, so
  // a key found first inside a line gives an empty answer.
  const size_t at = out.find(key + " ");
  if (at == std::string::npos || (at > 0 && out[at - 1] != '\n')) return "";
  const size_t end = out.find('\n', at);
  // From 'layers 1\nname x\n', the key 'name' gives 'x'; on a last line with no newline, the rest
  // of the output is taken.
  return out.substr(at + key.size() + 1, end == std::string::npos ? end : end - at - key.size() - 1);
}

void writeFloats(const std::string& path, const std::vector<float>& values) {
  // The floats are written raw, in the machine's byte order, for the checking script to read.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(values.data()),
             static_cast<std::streamsize>(values.size() * sizeof(float)));
}

// psd-tools finds one layer named "layer 1" over the whole document, its channels equal to the
// export image and the composite equal to the checkerboard flattening; ImageMagick reads the 8-
// and 16-bit documents; exiftool finds the resolution, the home page, the keywords and Software.
TEST(PsdWriterOutside, ReadersAgree) {
#if defined(_WIN32)
  GTEST_SKIP() << "the outside readers check the native build's documents";
#else
  if (!haveTool("identify") || !haveTool("exiftool") || !havePsdTools()) {
    QM_SKIP_WITHOUT_READER("psd-tools, ImageMagick or exiftool");
  }
#endif
  const ScratchFolder scratch("psdwriter-");
  const std::string dir = scratch.path;
  const std::string script = std::string(QM_TEST_SOURCE_DIR) + "/unit/psd_outside_check.py";
  const int32_t w = 100, h = 50;
  for (int32_t bpc : {1, 2, 4}) {
    SCOPED_TRACE(8 * bpc);
    const std::string base = dir + "/doc" + std::to_string(8 * bpc);
    const PsdExportInfo info = exportInfo(bpc, w, h);
    PyramidImage image;
    std::memset(&image, 0, sizeof image);
    initPyramidImage(&image, nullptr);
    ASSERT_EQ(saveTestDocument(base + ".psd", info, iccProfile(3001), &image), kFileOk);

    // 8- and 16-bit samples are divided by their maximum to give 0..1; 32-bit samples are already
    // floats and are read from their bits.
    const double scale = bpc == 1 ? 255.0 : bpc == 2 ? 65535.0 : 1.0;
    auto unit = [&](uint32_t sample) {
      return bpc == 4 ? static_cast<double>(bitsFloat(sample)) : sample / scale;
    };
    std::vector<float> layer, composite;
    // The order 0, 1, 2, -1 interleaves each pixel as colour then alpha: four floats per layer
    // pixel and three per composite pixel.
    const int32_t ids[4] = {0, 1, 2, -1};
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        for (int32_t id : ids) layer.push_back(static_cast<float>(unit(expectedLayerSample(bpc, w, h, x, y, id))));
        for (int32_t k = 0; k < 3; ++k)
          composite.push_back(static_cast<float>(unit(expectedCompositeSample(bpc, w, h, x, y, k))));
      }
    }
    writeFloats(base + ".layer", layer);
    writeFloats(base + ".composite", composite);
    const std::string out = runTool("/usr/bin/python3 " + script + " " + base + ".psd " + base +
                                    ".layer " + base + ".composite");
    EXPECT_EQ(factOf(out, "layers"), "1") << out;
    EXPECT_EQ(factOf(out, "name"), kPsdLayerName) << out;
    EXPECT_EQ(factOf(out, "bbox"), "0 0 100 50") << out;
    EXPECT_EQ(factOf(out, "depth"), std::to_string(8 * bpc)) << out;
    EXPECT_LT(std::atof(factOf(out, "layer_diff").c_str()), 1e-6) << out;
    EXPECT_LT(std::atof(factOf(out, "composite_diff").c_str()), 1e-6) << out;
    // atof of a missing value is 0, which would pass the check above, so the value must also be
    // present.
    EXPECT_FALSE(factOf(out, "composite_diff").empty()) << out;

    // ImageMagick is asked only about the 8- and 16-bit documents.
    if (bpc != 4) {
      // %w %h %z prints width, height and depth; only the first line of output is compared.
      const std::string magick = runTool("identify -format '%w %h %z\\n' " + base + ".psd");
      EXPECT_EQ(magick.substr(0, magick.find('\n')), "100 50 " + std::to_string(8 * bpc)) << magick;
    }
    const std::string exif = runTool("exiftool -S -XResolution -URL -Keywords -Software " + base + ".psd");
    EXPECT_NE(exif.find("XResolution: 72"), std::string::npos) << exif;
    EXPECT_NE(exif.find(std::string("URL: ") + kMakerHomePage), std::string::npos) << exif;
    EXPECT_NE(exif.find("Keywords: "), std::string::npos) << exif;
    if (bpc == 4) {
      // 32-bit documents must also show this text among the fields asked for.
      EXPECT_NE(exif.find("HDR, high dynamic range"), std::string::npos) << exif;
    }
    EXPECT_NE(exif.find("Software: "), std::string::npos) << exif;
  }
}

}  // namespace
