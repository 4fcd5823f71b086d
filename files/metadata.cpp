// EXIF and IPTC builders: each block is measured first and built once into a buffer of exactly
// that size, so no count of keywords can outgrow it.
#include "files/metadata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filterconfig.h"
#include "host/strings.h"
#include "imaging/blendmodes.h"
#include "platform/platform.h"

namespace {

// Appends bytes at the cursor, or only counts them when there is no buffer.
struct ByteSink {
  // Next byte to store; null while only measuring. After a build pass it points one past the last
  // byte written.
  uint8_t* at;
  // Bytes appended so far, counted the same whether or not they are stored. A build allocates the
  // measure pass's count, so both passes must make exactly the same calls.
  int32_t count;
};

void put(ByteSink* sink, const void* bytes, int32_t n) {
  if (sink->at) {
    std::memcpy(sink->at, bytes, static_cast<size_t>(n));
    sink->at += n;
  }
  sink->count += n;
}
void putByte(ByteSink* sink, uint8_t v) { put(sink, &v, 1); }
// Big-endian, as the "MM" byte order of the TIFF structure and the IPTC lengths both need; only
// the low 16 bits of v are kept.
void put16(ByteSink* sink, uint32_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  put(sink, b, 2);
}
void put32(ByteSink* sink, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  put(sink, b, 4);
}

// A null text counts as empty, so callers can pass a missing product, date or keyword without a
// check.
int32_t textLength(const char* text) { return text ? static_cast<int32_t>(std::strlen(text)) : 0; }

// IFD0 names the program, the pixel density (72 per inch, as the PSD's resolution resource
// says) and the chroma siting the JPEG encoder uses (centred): readers that check a file for the
// tags a JPEG's IFD0 requires find them all.
void writeExif(ByteSink* sink, const char* product, bool withHeader) {
  // n includes the terminator, because the Software tag's ASCII count and the bytes written at its
  // offset both carry it.
  const int32_t n = textLength(product) + 1;
  constexpr uint32_t kEntries = 5;
  // 8 header bytes, 2 for the entry count, five 12-byte entries and 4 for the next-IFD offset give
  // 74. The two rationals then sit at 74 and 82 and the text at 90. Offsets count from "MM", so
  // the optional Exif header does not move them.
  constexpr uint32_t kValuesAt = 8 + 2 + 12 * kEntries + 4;  // after the IFD, from the "MM"
  // Writes the six bytes "Exif" and two zeros from a literal that has one more byte, its
  // terminator.
  if (withHeader) put(sink, "Exif\0\0", kExifHeaderBytes);
  put(sink, "MM", 2);
  put16(sink, 42);
  put32(sink, 8);  // first IFD
  put16(sink, kEntries);
  // Entries in ascending tag order: tag, type, count, value or offset.
  put16(sink, 282);  // XResolution
  put16(sink, 5);    // RATIONAL
  put32(sink, 1);
  put32(sink, kValuesAt);
  put16(sink, 283);  // YResolution
  put16(sink, 5);
  put32(sink, 1);
  put32(sink, kValuesAt + 8);
  put16(sink, 296);  // ResolutionUnit
  put16(sink, 3);    // SHORT, held in the entry
  put32(sink, 1);
  // A SHORT held in the entry fills the first two bytes of the value field; the second word is the
  // unused rest.
  put16(sink, 2);    // inches
  put16(sink, 0);
  put16(sink, 305);  // Software
  put16(sink, 2);    // ASCII
  put32(sink, static_cast<uint32_t>(n));
  put32(sink, kValuesAt + 16);
  put16(sink, 531);  // YCbCrPositioning
  put16(sink, 3);
  put32(sink, 1);
  put16(sink, 1);    // centred
  put16(sink, 0);
  put32(sink, 0);    // no next IFD
  // The X and Y rationals as 72/1 each, in the order their offsets name: 74 for X, 82 for Y.
  for (int i = 0; i < 2; ++i) {
    put32(sink, 72);
    put32(sink, 1);
  }
  put(sink, product ? product : "", n - 1);
  putByte(sink, 0);
  // Pads the block to an even size. A 3-character product gives n = 4 and 94 bytes without the
  // header; a 4-character one gives n = 5 and one pad byte, 96.
  if (n & 1) putByte(sink, 0);
}

// One IPTC dataset: the 0x1C tag marker, record 2, the dataset number, a 16-bit length and the
// data.
void putDataset(ByteSink* sink, uint8_t number, const void* data, int32_t length) {
  putByte(sink, 0x1C);
  putByte(sink, 2);
  putByte(sink, number);
  put16(sink, static_cast<uint32_t>(length));
  put(sink, data, length);
}

// Called twice per build, first to measure and then to write. The caption is formatted the same
// way both times, so the two passes agree on its length. snprintf truncates a long product to the
// caption buffer.
void writeDatasets(ByteSink* sink, const IptcBlock* block, const char* product, const char* date) {
  static const uint8_t kRecordVersion[2] = {0x00, 0x02};
  char caption[kIptcKeywordCapacity + 16];
  std::snprintf(caption, sizeof caption, "Made with %s", product ? product : "");
  putDataset(sink, 0, kRecordVersion, 2);
  putDataset(sink, 115, kMakerHomePage, textLength(kMakerHomePage));
  putDataset(sink, 55, date, textLength(date));
  putDataset(sink, 120, caption, textLength(caption));
  // The product is the first dataset 25; a null product still yields an empty one, in both passes
  // alike.
  putDataset(sink, 25, product ? product : "", textLength(product));
  for (int32_t i = 0; i < block->keywordCount; ++i) {
    const char* keyword = block->keywords[i];
    const int32_t length = textLength(keyword);
    // Empty keyword slots are skipped rather than written as zero-length datasets.
    if (length > 0) putDataset(sink, 25, keyword, length);
  }
}

void writeIptc(ByteSink* sink, const IptcBlock* block, const char* product, const char* date,
               bool withPrefix) {
  // The datasets are measured first because their length goes into the resource head before them.
  ByteSink measure{nullptr, 0};
  writeDatasets(&measure, block, product, date);
  // An odd dataset total gets one pad byte, and the size written below counts it.
  const int32_t pad = measure.count & 1;
  // The prefix's 14 bytes include the NUL after "Photoshop 3.0".
  if (withPrefix) put(sink, "Photoshop 3.0", kIptcPrefixBytes);
  put(sink, "8BIM", 4);
  put16(sink, 0x0404);
  // The empty Pascal name is two zero bytes, keeping the head even.
  put16(sink, 0);  // empty name
  put32(sink, static_cast<uint32_t>(measure.count + pad));
  writeDatasets(sink, block, product, date);
  if (pad) putByte(sink, 0);
}

// True when text starts with prefix, ignoring ASCII case. With a listed keyword "HDR", a new "hdr"
// matches and "HDR2" does not, because "HDR" does not begin with "HDR2".
bool beginsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++prefix, ++text)
    if (toLowerAscii(static_cast<unsigned char>(*text)) != toLowerAscii(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

}  // namespace

void initExifBlock(ExifBlock* block) {
  if (!block) return;
  block->marker.length = 0;
  block->marker.data = nullptr;
  block->cursor = nullptr;
}

int32_t buildExifBlockNamed(ExifBlock* block, const char* product, bool withHeader,
                            bool measureOnly) {
  // A block that is already built yields 0, even when only measuring, so its buffer is never
  // overwritten or leaked.
  if (!block || block->marker.data) return 0;
  ByteSink measure{nullptr, 0};
  writeExif(&measure, product, withHeader);
  // Measuring allocates nothing, so the block stays unbuilt and a later build can still run.
  if (measureOnly) return measure.count;
  uint8_t* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(measure.count)));
  if (!data) return 0;
  ByteSink sink{data, 0};
  writeExif(&sink, product, withHeader);
  block->marker.data = data;
  block->marker.length = sink.count;
  // The cursor is left at the end of the data, one past its last byte.
  block->cursor = sink.at;
  return sink.count;
}

int32_t buildExifSoftwareBlock(ExifBlock* block, bool withHeader, bool measureOnly) {
  return buildExifBlockNamed(block, kProductName, withHeader, measureOnly);
}

void freeExifBlock(ExifBlock* block, bool keep) {
  if (!block || keep) return;
  std::free(block->marker.data);
  // Resetting after the free lets the same block be built again.
  initExifBlock(block);
}

void clearIptcBlock(IptcBlock* block) {
  if (!block) return;
  block->marker.length = 0;
  block->marker.data = nullptr;
  block->cursor = nullptr;
  // Unlike freeIptcBlock, this also wipes the keyword texts.
  std::memset(block->keywords, 0, sizeof block->keywords);
  block->keywordCount = 0;
}

void addIptcKeyword(IptcBlock* block, const char* text) {
  if (!block || !text || !*text) return;
  // Texts of 50 characters or more are refused, so each kept keyword fits its 50-byte slot with
  // its terminator.
  if (std::strlen(text) >= static_cast<size_t>(kIptcKeywordCapacity)) return;
  // At most 19 keywords are kept, though there are 20 slots; a count outside 0..18 adds nothing.
  if (block->keywordCount < 0 || block->keywordCount >= kIptcMaxKeywords) return;
  for (int32_t i = 0; i < block->keywordCount; ++i)
    if (beginsWithNoCase(block->keywords[i], text)) return;
  strCopyBounded(block->keywords[block->keywordCount], kIptcKeywordCapacity, text);
  ++block->keywordCount;
}

void addBlendModeKeyword(IptcBlock* block, int32_t mode) {
  // A null name from blendModeName is dropped by addIptcKeyword's own null check.
  if (mode != 1) addIptcKeyword(block, blendModeName(mode));
}

void addHdrKeywords(IptcBlock* block, int32_t bytesPerChannel) {
  if (bytesPerChannel != 4) return;
  addIptcKeyword(block, "HDR");
  addIptcKeyword(block, "high dynamic range");
}

int32_t buildIptcBlockFor(IptcBlock* block, const char* product, const char* date,
                          bool withPrefix, bool measureOnly) {
  if (!block || block->marker.data) return 0;
  // An out-of-range count is reset before measuring, so the keyword loop never runs past the
  // array.
  if (block->keywordCount < 0 || block->keywordCount > kIptcMaxKeywords) block->keywordCount = 0;
  ByteSink measure{nullptr, 0};
  writeIptc(&measure, block, product, date, withPrefix);
  if (measureOnly) return measure.count;
  uint8_t* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(measure.count)));
  if (!data) return 0;
  ByteSink sink{data, 0};
  writeIptc(&sink, block, product, date, withPrefix);
  block->marker.data = data;
  block->marker.length = sink.count;
  block->cursor = sink.at;
  return sink.count;
}

int32_t buildIptcBlock(IptcBlock* block, bool withPrefix, bool measureOnly) {
  // Eight digits and the terminator.
  char date[9];
  utcDateText(date, calendarTimeSeconds());
  return buildIptcBlockFor(block, kProductName, date, withPrefix, measureOnly);
}

void freeIptcBlock(IptcBlock* block, bool keep) {
  // The keyword list is kept, so the block can be built again with the same keywords.
  if (!block || keep) return;
  std::free(block->marker.data);
  block->marker.data = nullptr;
  block->marker.length = 0;
  block->cursor = nullptr;
}

void utcDateText(char out[9], int64_t seconds) {
  // Civil date from days since 1970-01-01 (proleptic Gregorian), without the C library's
  // shared gmtime state.
  int64_t days = seconds / 86400;
  // Rounds toward minus infinity for times before 1970: -1 s gives day -1, not day 0.
  if (seconds % 86400 < 0) --days;
  // Shifts the day count so it starts on 0000-03-01, putting the leap day at the end of each
  // counted year.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Year within the 400-year era, taking out the leap days of every 4th, 100th and 400th year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index counted from March, 0..11.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next civil year.
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[32];
  // For seconds 0: days 0, z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, day 1, month 1,
  // year 1970, giving "19700101".
  std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(year % 10000),
                static_cast<int>(month), static_cast<int>(day));
  // Only the first eight characters are copied.
  std::memcpy(out, text, 8);
  out[8] = 0;
}
