// The JPEG glue: tables and sampling by quality as outside decoders see them, the segments after
// the JFIF header, the memory destination's limits, the decoder and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "files/filestream.h"
#include "files/jpegglue.h"
#include "files/metadata.h"
#include "embeddedfiles.h"
#include "jpeg_test_util.h"
#include "tests/common/outside_readers.h"

namespace {

// The tables of deciles 5 and 8 as the format's documentation gives them.
const unsigned kDecile8Luminance[64] = {
    2, 2, 2, 2, 3, 4, 5, 6,     2, 2, 2, 2, 3, 4, 5, 6,     2, 2, 2, 2, 4, 5, 7, 9,
    2, 2, 2, 4, 5, 7, 9, 12,    3, 3, 4, 5, 8, 13, 12, 12,  4, 4, 5, 7, 13, 12, 12, 12,
    5, 5, 7, 9, 12, 12, 12, 12, 6, 6, 9, 12, 12, 12, 12, 12};
const unsigned kDecile8Chrominance[64] = {
    3, 3, 5, 9, 10, 15, 15, 15,     3, 4, 6, 13, 14, 12, 12, 12,    5, 6, 9, 14, 12, 12, 12, 12,
    9, 13, 14, 12, 12, 12, 12, 12,  10, 14, 12, 12, 12, 12, 12, 12, 15, 12, 12, 12, 12, 12, 12, 12,
    15, 12, 12, 12, 12, 12, 12, 12, 15, 12, 12, 12, 12, 12, 12, 12};
const unsigned kDecile5Luminance[64] = {
    13, 7, 7, 13, 15, 18, 20, 17,   7, 8, 8, 13, 10, 16, 12, 12,    7, 8, 8, 13, 16, 12, 12, 12,
    13, 13, 13, 18, 12, 12, 12, 12, 15, 10, 16, 12, 12, 12, 12, 12, 18, 16, 12, 12, 12, 12, 12, 12,
    20, 12, 12, 12, 12, 12, 12, 12, 17, 12, 12, 12, 12, 12, 12, 12};
const unsigned kDecile5Chrominance[64] = {
    11, 12, 21, 34, 20, 20, 17, 17, 12, 19, 24, 14, 14, 12, 12, 12, 21, 24, 14, 14, 12, 12, 12, 12,
    34, 14, 14, 12, 12, 12, 12, 12, 20, 14, 12, 12, 12, 12, 12, 12, 20, 12, 12, 12, 12, 12, 12, 12,
    17, 12, 12, 12, 12, 12, 12, 12, 17, 12, 12, 12, 12, 12, 12, 12};
// The first eight entries of the decile 0 and decile 9 tables: row 0 is for luminance and row 1
// for chrominance, compared against the start of each reported table.
const unsigned kDecile0FirstRows[2][8] = {{20, 17, 26, 41, 51, 39, 34, 17},
                                          {21, 26, 33, 34, 20, 20, 17, 17}};
const unsigned kDecile9FirstRows[2][8] = {{1, 1, 1, 1, 2, 2, 2, 3}, {1, 1, 2, 4, 7, 8, 8, 8}};

// For all ten deciles, both tables are symmetric about their diagonal and end in 12, except decile
// 9, which ends in 8. The first entry never grows from one decile to the next, except across the
// step from 4 to 5, which is checked separately below.
TEST(JpegTables, ShapeOfEveryDecile) {
  for (int32_t d = 0; d < 10; ++d) {
    SCOPED_TRACE(d);
    for (const unsigned* table : {jpegLuminanceTable(d), jpegChrominanceTable(d)}) {
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) EXPECT_EQ(table[i * 8 + j], table[j * 8 + i]) << i << "," << j;
      EXPECT_EQ(table[63], d == 9 ? 8u : 12u);
    }
    if (d != 4 && d < 9) {
      EXPECT_GE(jpegLuminanceTable(d)[0], jpegLuminanceTable(d + 1)[0]);
      EXPECT_GE(jpegChrominanceTable(d)[0], jpegChrominanceTable(d + 1)[0]);
    }
  }
  // Decile 5 goes with full-resolution chroma and is coarser than decile 4.
  for (int k = 0; k < 64; ++k) EXPECT_GE(jpegLuminanceTable(5)[k], jpegLuminanceTable(4)[k]);
}

// A 32 × 32 picture cannot fit in 200 bytes, so the encoder returns 1 and sets size to 0, over the
// 77 put there first; a null image is also refused with 1.
TEST(JpegEncoder, RefusesWhatItCannotEncode) {
  TestImage image(32, 32, kFormatRgba8);
  paintTestPicture(image.get());
  uint8_t small[200];
  int32_t size = 77;
  const VRect rect{0, 0, 32, 32};
  EXPECT_EQ(encodeImageToJpeg(image.get(), rect, small, sizeof small, 80, &size, 0, nullptr,
                              nullptr, nullptr), 1);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(encodeImageToJpeg(nullptr, rect, small, sizeof small, 80, &size, 0, nullptr, nullptr,
                              nullptr), 1);
  Bytes big(1 << 16);
  // VRect lists top, left, bottom, right (the 40 × 30 image below uses {0, 0, 30, 40}), so this
  // rectangle is 16 rows of 65501 columns, one column past 65500.
  const VRect huge{0, 0, 16, 65501};
  EXPECT_EQ(encodeImageToJpeg(image.get(), huge, big.data(), static_cast<int32_t>(big.size()), 80,
                              &size, 0, nullptr, nullptr, nullptr), 1);
}

// The destination's last check counts the bytes really left, so a buffer of exactly the
// picture's size is enough.
TEST(JpegEncoder, BufferOfExactlyThePicturesSizeIsEnough) {
  TestImage image(40, 30, kFormatRgba8);
  paintTestPicture(image.get());
  const Bytes reference = encodeToBytes(image.get(), 80);
  ASSERT_FALSE(reference.empty());
  // The reference size must not be a multiple of 4096, so the exact-size case is not one that
  // lands on a 4096-byte boundary.
  ASSERT_NE(reference.size() % 4096, 0u);
  Bytes out(reference.size());
  int32_t size = 0;
  const VRect rect{0, 0, 30, 40};
  ASSERT_EQ(encodeImageToJpeg(image.get(), rect, out.data(), static_cast<int32_t>(out.size()), 80,
                              &size, 0, nullptr, nullptr, nullptr), 0);
  // With the exact size, the bytes equal encodeToBytes's output; one byte less makes the encoder
  // fail with 1.
  EXPECT_EQ(out, reference);
  EXPECT_EQ(encodeImageToJpeg(image.get(), rect, out.data(), static_cast<int32_t>(out.size()) - 1,
                              80, &size, 0, nullptr, nullptr, nullptr), 1);
}

// The markers are JPEG's: D8 start of image, E0 the JFIF header, FE the comment, E1 Exif, E2 the
// ICC profile, ED the IPTC block and DB the first quantisation table. The blocks go between the
// comment and the tables, and each row gives the expected order.
TEST(JpegEncoder, SegmentOrderAfterTheFileHeader) {
  TestImage image(20, 20, kFormatRgba8);
  paintTestPicture(image.get());
  IptcBlock iptc;
  clearIptcBlock(&iptc);
  ExifBlock exif;
  initExifBlock(&exif);
  ASSERT_GT(buildIptcBlock(&iptc, true, false), 0);
  ASSERT_GT(buildExifSoftwareBlock(&exif, true, false), 0);
  // A profile that needs two segments.
  Bytes icc(70000);
  // Byte i holds i × 13 cut to 8 bits, so a split, dropped or reordered piece changes the joined
  // bytes.
  for (size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<uint8_t>(i * 13);
  struct Row {
    const char* name;
    bool withBlocks, withIcc;
    std::vector<int> markers;
  } rows[] = {
      {"thumbnail", false, false, {0xD8, 0xE0, 0xFE, 0xDB}},
      {"export", true, false, {0xD8, 0xE0, 0xFE, 0xE1, 0xED, 0xDB}},
      {"with profile", true, true, {0xD8, 0xE0, 0xFE, 0xE1, 0xE2, 0xE2, 0xED, 0xDB}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes jpeg = encodeToBytes(image.get(), 80, row.withBlocks ? &iptc : nullptr,
                                     row.withBlocks ? &exif : nullptr, row.withIcc ? icc : Bytes());
    const std::vector<JpegSegment> segments = walkJpegSegments(jpeg);
    ASSERT_GE(segments.size(), row.markers.size());
    for (size_t i = 0; i < row.markers.size(); ++i) EXPECT_EQ(segments[i].marker, row.markers[i]) << i;
    const std::string comment(kMakerHomePage);
    // The comment segment holds kMakerHomePage followed by its terminating zero byte.
    EXPECT_EQ(segments[2].data, Bytes(comment.begin(), comment.end() + 1)) << "terminated address";
    if (row.withBlocks) {
      EXPECT_EQ(segments[3].data, Bytes(exif.marker.data, exif.marker.data + exif.marker.length));
      // The IPTC segment follows the Exif one, or the two profile segments when there is a
      // profile, hence index 6 or 4.
      const JpegSegment& app13 = segments[row.withIcc ? 6 : 4];
      EXPECT_EQ(app13.data, Bytes(iptc.marker.data, iptc.marker.data + iptc.marker.length));
    }
    if (row.withIcc) {
      Bytes joined;
      // Each profile piece starts with the 12-byte ICC_PROFILE tag, then its 1-based sequence
      // number and the piece count 2. That makes 14 bytes in all before the profile data.
      for (int k = 0; k < 2; ++k) {
        const Bytes& d = segments[4 + k].data;
        ASSERT_GT(d.size(), 14u);
        EXPECT_EQ(std::memcmp(d.data(), "ICC_PROFILE\0", 12), 0);
        EXPECT_EQ(d[12], k + 1);
        EXPECT_EQ(d[13], 2);
        joined.insert(joined.end(), d.begin() + 14, d.end());
      }
      // A segment carries at most 65533 data bytes, 65535 less its 2-byte length field. 65533 less
      // the 14 header bytes leaves 65519 bytes of profile in the first piece and 70000 − 65519 =
      // 4481 in the second.
      EXPECT_EQ(segments[4].data.size(), 14u + 65519u);
      EXPECT_EQ(joined, icc);
    }
  }
  freeIptcBlock(&iptc, false);
  freeExifBlock(&exif, false);
}

// Peak signal-to-noise ratio over red, green and blue of level 0, in decibels; identical pictures
// give 99 instead of an infinite value. A threshold of 38 means the mean squared error is below
// about 10.3, since 10 × log10(65025 / 10.3) ≈ 38.
double psnr(const PyramidImage* a, const PyramidImage* b) {
  double sum = 0;
  int64_t n = 0;
  for (int32_t y = 0; y < a->height; ++y)
    for (int32_t x = 0; x < a->width; ++x) {
      int32_t ca[4], cb[4];
      readPixelRgba8(x, y, a, 0, ca);
      readPixelRgba8(x, y, b, 0, cb);
      for (int c = 0; c < 3; ++c) {
        sum += (ca[c] - cb[c]) * (ca[c] - cb[c]);
        ++n;
      }
    }
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

TEST(JpegDecoder, QualityEightyRoundTrip) {
  TestImage source(128, 128, kFormatRgba8);
  paintTestPicture(source.get());
  const Bytes jpeg = encodeToBytes(source.get(), 80);
  TestImage decoded(128, 128, kFormatRgba8);
  ASSERT_EQ(decodeJpegToImage(decoded.get(), VRect{0, 0, 128, 128}, jpeg.data(),
                              static_cast<int32_t>(jpeg.size())), 0);
  EXPECT_GT(psnr(source.get(), decoded.get()), 38.0);
  int32_t c[4];
  readPixelRgba8(5, 5, decoded.get(), 0, c);
  // JPEG carries no alpha, so the decoder writes every alpha as 255.
  EXPECT_EQ(c[3], 255);
}

// A one-component picture decoded into a colour target must give equal red, green and blue,
// matching the grey target, with opaque alpha. More than 100 non-zero pixels shows the picture is
// not blank.
TEST(JpegDecoder, GreyPictureIntoBothTargets) {
  const Bytes grey = libraryJpeg(16, 16, 1);
  ASSERT_FALSE(grey.empty());
  TestImage rgba(16, 16, kFormatRgba8);
  TestImage g8(16, 16, kFormatGrey8);
  ASSERT_EQ(decodeJpegToImage(rgba.get(), VRect{0, 0, 16, 16}, grey.data(), static_cast<int32_t>(grey.size())), 0);
  ASSERT_EQ(decodeJpegToImage(g8.get(), VRect{0, 0, 16, 16}, grey.data(), static_cast<int32_t>(grey.size())), 0);
  int nonZero = 0;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      int32_t c[4];
      readPixelRgba8(x, y, rgba.get(), 0, c);
      EXPECT_EQ(c[0], c[1]);
      EXPECT_EQ(c[1], c[2]);
      EXPECT_EQ(c[3], 255);
      EXPECT_EQ(c[0], readPixelGrey8(x, y, g8.get(), 0));
      nonZero += c[0] != 0;
    }
  EXPECT_GT(nonZero, 100);
}

TEST(JpegDecoder, RefusesFourComponentsAndBrokenData) {
  TestImage image(16, 16, kFormatRgba8);
  const Bytes cmyk = libraryJpeg(16, 16, 4);
  ASSERT_FALSE(cmyk.empty());
  EXPECT_EQ(decodeJpegToImage(image.get(), VRect{0, 0, 16, 16}, cmyk.data(), static_cast<int32_t>(cmyk.size())), 1);
  // Only the start-of-image marker is valid; the next marker byte 0x00 is not a marker, and the
  // rest is zero padding up to 64 bytes.
  const uint8_t junk[64] = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3};
  EXPECT_EQ(decodeJpegToImage(image.get(), VRect{0, 0, 16, 16}, junk, sizeof junk), 1);
  // A length of 0 and a null image are refused as well.
  EXPECT_EQ(decodeJpegToImage(image.get(), VRect{0, 0, 16, 16}, junk, 0), 1);
  EXPECT_EQ(decodeJpegToImage(nullptr, VRect{0, 0, 16, 16}, junk, sizeof junk), 1);
}

// A picture whose data ends early fails, and keeps the rows decoded before the end.
TEST(JpegDecoder, TruncatedDataFailsWithTheRowsSoFar) {
  // Quality 99 on 64 × 256 gives over 8000 bytes, so half the file is still more than 4000 bytes.
  TestImage source(64, 256, kFormatRgba8);
  paintTestPicture(source.get());
  const Bytes jpeg = encodeToBytes(source.get(), 99);
  ASSERT_GT(jpeg.size(), 8000u);
  for (int32_t cut : {static_cast<int32_t>(jpeg.size()) / 2, 100, 3}) {
    SCOPED_TRACE(cut);
    TestImage decoded(64, 256, kFormatRgba8);
    // Every pixel starts with alpha 4, which no decoded pixel has, so alpha 255 marks what the
    // decoder wrote.
    for (int32_t y = 0; y < 256; ++y)
      for (int32_t x = 0; x < 64; ++x) writePixelRgba8(x, y, decoded.get(), 0, 1, 2, 3, 4);
    // The rectangle {0, 0, 256, 64} is 256 rows of 64 columns.
    EXPECT_EQ(decodeJpegToImage(decoded.get(), VRect{0, 0, 256, 64}, jpeg.data(), cut), 1);
    int32_t last[4];
    readPixelRgba8(10, 255, decoded.get(), 0, last);
    EXPECT_EQ(last[3], 4) << "the last row is never reached";
    // Only the half-file cut, over 4000 bytes, is checked for decoded first rows; the cuts at 100
    // and 3 bytes are not.
    if (cut > 1000) {
      int32_t first[4];
      readPixelRgba8(10, 0, decoded.get(), 0, first);
      EXPECT_EQ(first[3], 255) << "the first rows are decoded";
    }
  }
}

// Fills the image with a colour no decoded pixel has (alpha 4), to tell what the decoder wrote.
void markUnwritten(PyramidImage* image) {
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x) writePixelRgba8(x, y, image, 0, 1, 2, 3, 4);
}

// Counts the pixels whose alpha is 255, which are the ones the decoder wrote after markUnwritten.
int32_t writtenPixels(const PyramidImage* image) {
  int32_t written = 0;
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x) {
      int32_t c[4];
      readPixelRgba8(x, y, image, 0, c);
      written += c[3] == 255;
    }
  return written;
}

// A progressive picture is read scan by scan before its first row; a picture of more scans than
// any honest one has is refused before a pixel is written, however small its frame.
TEST(JpegDecoder, ScansBeyondTheLimitAreRefused) {
  // kJpegMaxScans scans are still accepted; one scan more is refused.
  const Bytes atLimit = progressiveJpeg(128, 128, kJpegMaxScans);
  const Bytes pastLimit = progressiveJpeg(128, 128, kJpegMaxScans + 1);
  const Bytes tenScans = progressiveJpeg(128, 128, 10);
  ASSERT_FALSE(atLimit.empty());
  ASSERT_FALSE(pastLimit.empty());
  ASSERT_FALSE(tenScans.empty());
  struct Row {
    const char* name;
    Bytes jpeg;
    int result;
  } rows[] = {
      {"ten scans", tenScans, 0},
      {"as many scans as allowed", atLimit, 0},
      {"one scan more", pastLimit, 1},
      {"one scan repeated 500 times", withRepeatedScan(tenScans, 5, 500), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(row.jpeg.empty());
    TestImage image(128, 128, kFormatRgba8);
    markUnwritten(image.get());
    EXPECT_EQ(decodeJpegToImage(image.get(), VRect{0, 0, 128, 128}, row.jpeg.data(),
                                static_cast<int32_t>(row.jpeg.size())), row.result);
    // A picture is decoded whole or not at all: success writes all 128 × 128 pixels and a refusal
    // writes none, so the scan count is checked before output starts.
    EXPECT_EQ(writtenPixels(image.get()), row.result == 0 ? 128 * 128 : 0);
  }
}

// A frame far larger than the image it is decoded into is refused unread; our own pictures, at
// the target's size and at least 16 x 16, always fit.
TEST(JpegDecoder, FramesFarBeyondTheTargetAreRefused) {
  const Bytes small = libraryJpeg(16, 16, 3);
  ASSERT_FALSE(small.empty());
  // The allowance is kJpegFrameSlack times the target side, counted as at least 16. A 10 × 10
  // target still takes a frame 16 × kJpegFrameSlack wide, while one pixel more in either direction
  // fails a 16 × 16 target. Frames rewritten to 8000 × 8000 or 128 × 65500 are refused,
  // progressive or not.
  struct Row {
    int targetWidth, targetHeight;
    Bytes jpeg;
    int result;
  } rows[] = {
      {16, 16, libraryJpeg(16 * kJpegFrameSlack, 16 * kJpegFrameSlack, 3), 0},
      {10, 10, libraryJpeg(16 * kJpegFrameSlack, 16, 3), 0},
      {16, 16, libraryJpeg(16 * kJpegFrameSlack + 1, 16, 3), 1},
      {16, 16, libraryJpeg(16, 16 * kJpegFrameSlack + 1, 3), 1},
      {128, 128, libraryJpeg(128 * kJpegFrameSlack, 128, 3), 0},
      {128, 128, withFrameSize(small, 8000, 8000), 1},
      {128, 128, withFrameSize(progressiveJpeg(128, 128, 10), 8000, 8000), 1},
      {128, 128, withFrameSize(small, 128, 65500), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.targetWidth << " x " << row.targetHeight << ", jpeg of "
                                    << row.jpeg.size() << " bytes");
    ASSERT_FALSE(row.jpeg.empty());
    TestImage image(row.targetWidth, row.targetHeight, kFormatRgba8);
    markUnwritten(image.get());
    // VRect takes bottom before right, so the target's height comes before its width.
    EXPECT_EQ(decodeJpegToImage(image.get(), VRect{0, 0, row.targetHeight, row.targetWidth},
                                row.jpeg.data(), static_cast<int32_t>(row.jpeg.size())), row.result);
    // Only refusals are checked for untouched pixels.
    if (row.result != 0) {
      EXPECT_EQ(writtenPixels(image.get()), 0);
    }
  }
}

// Pictures kept from the fuzz target's findings (tests/fuzz/regressions/jpeg_decode): each is
// refused or decoded into the picture block's 128 x 128 target, and the target stays whole.
TEST(JpegDecoder, KeptFindings) {
  // Entries without bytes are skipped. Every kept picture must leave the target at width 128,
  // whatever the result; names containing "bomb" must also be refused with no pixel written.
  for (size_t i = 0; i < kEmbeddedFileCount; ++i) {
    if (!kEmbeddedFiles[i].bytes) continue;
    SCOPED_TRACE(kEmbeddedFiles[i].name);
    TestImage image(128, 128, kFormatRgba8);
    markUnwritten(image.get());
    const int result = decodeJpegToImage(image.get(), VRect{0, 0, 128, 128}, kEmbeddedFiles[i].bytes,
                                         static_cast<int32_t>(kEmbeddedFiles[i].size));
    EXPECT_EQ(image.get()->width, 128);
    // The progressive bombs are refused before their first pixel.
    if (std::strstr(kEmbeddedFiles[i].name, "bomb")) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(writtenPixels(image.get()), 0);
    }
  }
}

// The file starts with four big-endian 32-bit words: 1, the width, the height and the JPEG's
// length. The JPEG itself begins at byte 16 with its start-of-image marker, and a 10 × 10 image is
// written as 16 × 16.
TEST(JpegFile, SmallPictureIsWrittenAsSixteenBySixteen) {
  TestImage image(10, 10, kFormatRgba8);
  paintTestPicture(image.get());
  MemoryFile memory;
  FileStream file;
  openMemoryFile(&file, &memory, kFileForWriting);
  EXPECT_EQ(encodeJpegToFile(image.get(), &file, true, 80, 0, nullptr, nullptr, nullptr), 0);
  setFileEnd(&file);
  ASSERT_EQ(closeFileStream(&file), 0);
  const Bytes& b = memory.bytes;
  ASSERT_GT(b.size(), 16u);
  // Reads the four bytes from offset at, most significant first.
  auto word = [&](size_t at) {
    return static_cast<int32_t>((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]);
  };
  EXPECT_EQ(word(0), 1);
  EXPECT_EQ(word(4), 16);
  EXPECT_EQ(word(8), 16);
  EXPECT_EQ(static_cast<size_t>(word(12)), b.size() - 16);
  EXPECT_EQ(b[16], 0xFF);
  EXPECT_EQ(b[17], 0xD8);
  // A null image returns 1 and an empty 0 × 0 image returns 2.
  EXPECT_EQ(encodeJpegToFile(nullptr, &file, true, 80, 0, nullptr, nullptr, nullptr), 1);
  TestImage empty(0, 0, kFormatRgba8);
  EXPECT_EQ(encodeJpegToFile(empty.get(), &file, true, 80, 0, nullptr, nullptr, nullptr), 2);
}

#ifndef _WIN32

}  // namespace
#include <unistd.h>
namespace {

// Runs the command through the shell with standard error merged into the output and returns all of
// it; a pipe that fails to open gives an empty string.
std::string runTool(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool haveTool(const char* name) {
  // command -v exits with 0 only when the shell finds the name.
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string tempJpegPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  // Uses TMPDIR, or /tmp when it is unset or empty, and puts the process id and the given name in
  // the file name, so concurrent runs do not share files.
  return std::string(dir && *dir ? dir : "/tmp") + "/qm_jpegglue_" + std::to_string(getpid()) + "_" + name + ".jpg";
}

// The quantisation tables that djpeg reports, in natural order.
std::vector<std::vector<unsigned>> djpegTables(const std::string& path) {
  // With -verbose given twice, djpeg lists each quantisation table it reads; the decoded image
  // itself goes to /dev/null.
  std::istringstream lines(runTool("djpeg -verbose -verbose -outfile /dev/null '" + path + "'"));
  std::vector<std::vector<unsigned>> tables;
  std::string line;
  std::vector<unsigned>* current = nullptr;
  while (std::getline(lines, line)) {
    // Each table heading starts a new table. The numbers on the following lines fill it until it
    // holds 64; lines before the first heading or after a full table are skipped.
    if (line.find("Define Quantization Table") != std::string::npos) {
      tables.emplace_back();
      current = &tables.back();
      continue;
    }
    if (!current || current->size() >= 64) continue;
    std::istringstream values(line);
    unsigned v;
    while (values >> v) current->push_back(v);
  }
  return tables;
}

TEST(JpegOutsideTools, DecileAndSamplingByQuality) {
  if (!haveTool("djpeg") || !haveTool("identify")) QM_SKIP_WITHOUT_READER("djpeg or identify");
  TestImage image(48, 40, kFormatRgba8);
  paintTestPicture(image.get());
  struct Row {
    // The decile is the quality divided by ten, kept within 0 to 9: -5 gives 0, 49 gives 4, and
    // 99, 100 and 150 all give 9. Below 50 the chroma is halved both ways, with luminance sampled
    // 2 × 2 against chroma 1 × 1; from 50 up, all three components are 1 × 1.
    int32_t quality, decile;
    const char* sampling;
  } rows[] = {{-5, 0, "2x2,1x1,1x1"}, {0, 0, "2x2,1x1,1x1"},  {49, 4, "2x2,1x1,1x1"},
              {50, 5, "1x1,1x1,1x1"}, {80, 8, "1x1,1x1,1x1"}, {99, 9, "1x1,1x1,1x1"},
              {100, 9, "1x1,1x1,1x1"}, {150, 9, "1x1,1x1,1x1"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.quality);
    const std::string path = tempJpegPath("quality");
    ASSERT_TRUE(writeWholeFile(path, encodeToBytes(image.get(), row.quality)));
    const std::vector<std::vector<unsigned>> tables = djpegTables(path);
    // Exactly two tables must be reported: luminance first, then chrominance.
    ASSERT_EQ(tables.size(), 2u);
    ASSERT_EQ(tables[0].size(), 64u);
    ASSERT_EQ(tables[1].size(), 64u);
    EXPECT_EQ(tables[0], std::vector<unsigned>(jpegLuminanceTable(row.decile), jpegLuminanceTable(row.decile) + 64));
    EXPECT_EQ(tables[1], std::vector<unsigned>(jpegChrominanceTable(row.decile), jpegChrominanceTable(row.decile) + 64));
    // For deciles 5 and 8 the whole tables are checked against the documented ones; for deciles 0
    // and 9, only the first row of each.
    if (row.decile == 5 || row.decile == 8) {
      const unsigned* lum = row.decile == 5 ? kDecile5Luminance : kDecile8Luminance;
      const unsigned* chrom = row.decile == 5 ? kDecile5Chrominance : kDecile8Chrominance;
      EXPECT_EQ(tables[0], std::vector<unsigned>(lum, lum + 64));
      EXPECT_EQ(tables[1], std::vector<unsigned>(chrom, chrom + 64));
    }
    if (row.decile == 0 || row.decile == 9) {
      const unsigned(*first)[8] = row.decile == 0 ? kDecile0FirstRows : kDecile9FirstRows;
      EXPECT_EQ(std::vector<unsigned>(tables[0].begin(), tables[0].begin() + 8), std::vector<unsigned>(first[0], first[0] + 8));
      EXPECT_EQ(std::vector<unsigned>(tables[1].begin(), tables[1].begin() + 8), std::vector<unsigned>(first[1], first[1] + 8));
    }
    std::string sampling = runTool("identify -format '%[jpeg:sampling-factor]' '" + path + "'");
    EXPECT_EQ(sampling, row.sampling);
    // Each pass writes the same path, so the file is removed before the next quality.
    std::remove(path.c_str());
  }
}

TEST(JpegOutsideTools, MetadataReadByExiftoolExiv2AndJpeginfo) {
  // The test is skipped unless all three tools are installed.
  if (!haveTool("exiftool") || !haveTool("exiv2") || !haveTool("jpeginfo")) {
    QM_SKIP_WITHOUT_READER("exiftool, exiv2 or jpeginfo");
  }
  TestImage image(64, 48, kFormatRgba8);
  paintTestPicture(image.get());
  IptcBlock iptc;
  clearIptcBlock(&iptc);
  // The expected keyword list shows the order: the name given to buildIptcBlockFor comes first,
  // then the two keywords added here, then the ones addHdrKeywords adds.
  addIptcKeyword(&iptc, "vignette");
  addIptcKeyword(&iptc, "Soft light");
  addHdrKeywords(&iptc, 4);
  ExifBlock exif;
  initExifBlock(&exif);
  ASSERT_GT(buildIptcBlockFor(&iptc, "Merrowin", "20261214", true, false), 0);
  ASSERT_GT(buildExifBlockNamed(&exif, "Merrowin", true, false), 0);
  const std::string path = tempJpegPath("metadata");
  ASSERT_TRUE(writeWholeFile(path, encodeToBytes(image.get(), 80, &iptc, &exif)));
  // The blocks can be freed here because the file already holds their bytes.
  freeIptcBlock(&iptc, false);
  freeExifBlock(&exif, false);

  const std::string tool = runTool("exiftool -S -Software -ApplicationRecordVersion -Source "
                                   "-DateCreated -Caption-Abstract -Keywords -Comment '" + path + "'");
  for (const char* expected :
       {"Software: Merrowin", "ApplicationRecordVersion: 2", "Source: https://quillmark.example/",
        "DateCreated: 2026:12:14", "Caption-Abstract: Made with Merrowin",
        "Keywords: Merrowin, vignette, Soft light, HDR, high dynamic range",
        "Comment: https://quillmark.example/"})
    EXPECT_NE(tool.find(expected), std::string::npos) << expected << "\n" << tool;
  // exiftool must report no warning about the file.
  EXPECT_EQ(tool.find("Warning"), std::string::npos) << tool;

  // exiv2 -pa prints every Exif and IPTC entry, and each expected key and value must appear
  // somewhere in its output.
  const std::string exiv = runTool("exiv2 -pa '" + path + "'");
  for (const char* expected :
       {"Exif.Image.Software", "Merrowin", "Iptc.Application2.RecordVersion", "Iptc.Application2.Source",
        "https://quillmark.example/", "Iptc.Application2.DateCreated", "2026-12-14",
        "Iptc.Application2.Caption", "Made with Merrowin", "Iptc.Application2.Keywords",
        "high dynamic range"})
    EXPECT_NE(exiv.find(expected), std::string::npos) << expected << "\n" << exiv;

  const std::string info = runTool("jpeginfo -c '" + path + "'");
  // jpeginfo -c checks the whole file and must report OK, with no error or warning.
  EXPECT_NE(info.find(" OK"), std::string::npos) << info;
  EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
  EXPECT_EQ(info.find("WARNING"), std::string::npos) << info;
  std::remove(path.c_str());
}

#endif

}  // namespace
