// EXIF and IPTC blocks: golden bytes, the keyword rules, and blocks that grow with their keywords.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/metadata.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Measuring must leave the block unbuilt. A real build must give the measured size, and a second
// build must give 0. The bytes are copied out before freeing, and freeing must clear the data
// pointer.
Bytes exifBytes(const char* product, bool withHeader) {
  ExifBlock block;
  initExifBlock(&block);
  const int32_t measured = buildExifBlockNamed(&block, product, withHeader, true);
  EXPECT_EQ(block.marker.data, nullptr) << "measuring builds nothing";
  const int32_t built = buildExifBlockNamed(&block, product, withHeader, false);
  EXPECT_EQ(built, measured);
  EXPECT_EQ(buildExifBlockNamed(&block, product, withHeader, false), 0) << "built once";
  Bytes bytes(block.marker.data, block.marker.data + block.marker.length);
  freeExifBlock(&block, false);
  EXPECT_EQ(block.marker.data, nullptr);
  return bytes;
}

TEST(ExifBlock, GoldenBytes) {
  // IFD0: XResolution and YResolution 72/1, ResolutionUnit inches, Software, YCbCrPositioning
  // centred; the two rationals and the name follow the IFD.
  const Bytes head = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 5,
                      0x01, 0x1A, 0, 5, 0, 0, 0, 1, 0, 0, 0, 74,
                      0x01, 0x1B, 0, 5, 0, 0, 0, 1, 0, 0, 0, 82,
                      0x01, 0x28, 0, 3, 0, 0, 0, 1, 0, 2, 0, 0,
                      0x01, 0x31, 0, 2, 0, 0, 0, 8, 0, 0, 0, 90,
                      0x02, 0x13, 0, 3, 0, 0, 0, 1, 0, 1, 0, 0,
                      0, 0, 0, 0,
                      0, 0, 0, 72, 0, 0, 0, 1, 0, 0, 0, 72, 0, 0, 0, 1};
  Bytes seven = head;
  for (char c : std::string("Orvella")) seven.push_back(uint8_t(c));
  seven.push_back(0);
  EXPECT_EQ(exifBytes("Orvella", true), seven);
  // Without the header the bytes are the same, less the first six.
  EXPECT_EQ(exifBytes("Orvella", false), Bytes(seven.begin() + 6, seven.end()));
  // Nine bytes with the terminator: one pad byte.
  Bytes eight = head;
  // The patched byte is the count of the name's entry: eight letters plus a terminator give 9.
  eight[6 + 8 + 2 + 3 * 12 + 7] = 9;
  for (char c : std::string("Merrowin")) eight.push_back(uint8_t(c));
  eight.push_back(0);
  eight.push_back(0);
  EXPECT_EQ(exifBytes("Merrowin", true), eight);
  EXPECT_EQ(exifBytes("Merrowin", false).size(), eight.size() - 6);
  // A null first argument gives 0 bytes.
  EXPECT_EQ(buildExifSoftwareBlock(nullptr, true, false), 0);
}

std::vector<std::string> keywordsOf(const IptcBlock& block) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < block.keywordCount; ++i) out.push_back(block.keywords[i]);
  return out;
}

// A keyword is refused when it is null, empty, or 50 characters or longer. It is also refused when
// a listed keyword begins with it, ignoring case. A keyword that only extends a listed one is
// kept.
TEST(IptcKeywords, Rules) {
  const std::string fifty(50, 'k'), fortyNine(49, 'k');
  struct Row {
    const char* name;
    std::vector<const char*> listed;
    const char* added;
    bool kept;
  } rows[] = {
      {"plain", {}, "sepia", true},
      {"null", {}, nullptr, false},
      {"empty", {}, "", false},
      {"49 characters", {}, fortyNine.c_str(), true},
      {"50 characters", {}, fifty.c_str(), false},
      {"a listed keyword begins with it", {"HDR images"}, "HDR", false},
      {"case ignored", {"Soft Light"}, "soft", false},
      {"it begins with a listed keyword", {"HDR"}, "hdr images", true},
      {"the same again", {"vignette"}, "VIGNETTE", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IptcBlock block;
    clearIptcBlock(&block);
    for (const char* k : row.listed) addIptcKeyword(&block, k);
    const int32_t before = block.keywordCount;
    addIptcKeyword(&block, row.added);
    // ASSERT_EQ is used so that a wrong count stops the row before the keyword is read at that
    // index.
    ASSERT_EQ(block.keywordCount, before + (row.kept ? 1 : 0));
    if (row.kept) {
      EXPECT_STREQ(block.keywords[before], row.added);
    }
  }
  IptcBlock full;
  clearIptcBlock(&full);
  for (int i = 0; i < 20; ++i) addIptcKeyword(&full, ("keyword " + std::to_string(100 + i)).c_str());
  // Twenty keywords are offered, but the block keeps 19.
  EXPECT_EQ(full.keywordCount, 19) << "a twentieth keyword is refused";

  IptcBlock hdr;
  clearIptcBlock(&hdr);
  addHdrKeywords(&hdr, 2);
  EXPECT_TRUE(keywordsOf(hdr).empty());
  addHdrKeywords(&hdr, 4);
  EXPECT_EQ(keywordsOf(hdr), (std::vector<std::string>{"HDR", "high dynamic range"}));
  addBlendModeKeyword(&hdr, 1);
  // Blend mode 1 adds no keyword, so the count stays at the two added for the HDR keywords.
  EXPECT_EQ(hdr.keywordCount, 2) << "normal is no keyword";
}

// Dataset numbers and data in the order written.
std::vector<std::pair<int, std::string>> datasetsOf(const uint8_t* data, int32_t length) {
  std::vector<std::pair<int, std::string>> out;
  int32_t at = 0;
  // Each dataset is 0x1C, record 2, its number, a two-byte big-endian length, then the data.
  // Reading stops at the first byte that does not start a dataset, such as a pad byte, or when
  // fewer than five bytes remain.
  while (at + 5 <= length && data[at] == 0x1C && data[at + 1] == 2) {
    const int32_t n = (data[at + 3] << 8) | data[at + 4];
    out.push_back({data[at + 2], std::string(reinterpret_cast<const char*>(data + at + 5), n)});
    at += 5 + n;
  }
  return out;
}

TEST(IptcBlock, DatasetsInOrderWithPrefixHeadAndPad) {
  IptcBlock block;
  clearIptcBlock(&block);
  const int32_t size = buildIptcBlockFor(&block, "Nimbrel", "20261214", true, false);
  ASSERT_EQ(size, block.marker.length);
  const uint8_t* d = block.marker.data;
  // The head is 26 bytes: the prefix string with its terminator, the resource signature, its id,
  // an empty name, and a four-byte big-endian length.
  EXPECT_EQ(std::memcmp(d, "Photoshop 3.0\0008BIM\004\004\0\0", 22), 0);
  const int32_t stated = (d[22] << 24) | (d[23] << 16) | (d[24] << 8) | d[25];
  EXPECT_EQ(stated, size - 26);
  // The stated length excludes the 26 head bytes and is always even, because odd data gets a pad
  // byte.
  EXPECT_EQ(stated % 2, 0);
  const auto sets = datasetsOf(d + 26, stated);
  const std::vector<std::pair<int, std::string>> expected = {
      {0, std::string("\0\002", 2)}, {115, kMakerHomePage}, {55, "20261214"},
      {120, "Made with Nimbrel"},    {25, "Nimbrel"}};
  EXPECT_EQ(sets, expected);
  freeIptcBlock(&block, false);

  // Without the prefix, with keywords; an odd total gets one pad byte.
  clearIptcBlock(&block);
  addIptcKeyword(&block, "a");
  addIptcKeyword(&block, "bb");
  const int32_t plain = buildIptcBlockFor(&block, "Nimbrel", "20261214", false, false);
  EXPECT_EQ(std::memcmp(block.marker.data, "8BIM", 4), 0);
  // Seven datasets, five fixed and two keywords, each have a five-byte head. Their data is 2
  // bytes, the home page text, 8, 17, 7, 1 and 2 bytes. The 12 bytes before them are the
  // signature, the id, the empty name and the length.
  const int32_t datasets = 5 * 7 + 2 + static_cast<int32_t>(std::strlen(kMakerHomePage)) + 8 + 17 + 7 + 1 + 2;
  EXPECT_EQ(plain, 12 + datasets + (datasets & 1));
  EXPECT_EQ(datasetsOf(block.marker.data + 12, datasets).back().second, "bb");
  freeIptcBlock(&block, false);
}

TEST(IptcBlock, FullListFitsTheMeasuredBuffer) {
  IptcBlock block;
  clearIptcBlock(&block);
  // The keywords are 47 or 48 characters long, just under the limit, so all 19 are kept.
  for (int i = 0; i < 19; ++i) addIptcKeyword(&block, (std::to_string(i) + std::string(46, 'x')).c_str());
  ASSERT_EQ(block.keywordCount, 19);
  const int32_t measured = buildIptcBlockFor(&block, "Sombrant", "20261214", true, true);
  EXPECT_GT(measured, 1000);
  EXPECT_EQ(buildIptcBlockFor(&block, "Sombrant", "20261214", true, false), measured);
  // The 24 datasets are the five fixed ones plus the 19 keywords.
  EXPECT_EQ(datasetsOf(block.marker.data + 26, measured - 26).size(), 24u);
  freeIptcBlock(&block, false);
}

TEST(IptcBlock, UtcDates) {
  char text[9];
  utcDateText(text, 0);
  EXPECT_STREQ(text, "19700101");
  // These checks cover time zero, a leap day and the last second of a day, so the day must not
  // roll over early.
  utcDateText(text, 951782400);  // 2000-02-29
  EXPECT_STREQ(text, "20000229");
  utcDateText(text, 1797292800 - 1);  // the last second of 2026-12-14
  EXPECT_STREQ(text, "20261214");
}

}  // namespace
