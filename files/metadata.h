// The EXIF and IPTC blocks that exported JPEGs (APP1, APP13) and PSD files carry: the product
// name as the EXIF Software tag, and an IPTC record with source, date, caption and keywords.
#pragma once
#include <cstdint>

// The maker's home page: the COM segment of every JPEG and the IPTC source.
constexpr const char* kMakerHomePage = "https://quillmark.example/";

// The common head of both blocks, and the form in which the JPEG header and the PSD writer take
// them: length bytes at data, or no data before the block is built.
struct MarkerBlock {
  int32_t length;
  uint8_t* data;  // owned by the block; allocated at the measured size when built
};

struct ExifBlock {
  MarkerBlock marker;
  uint8_t* cursor;
};

constexpr int kIptcKeywordSlots = 20;
constexpr int kIptcKeywordCapacity = 50;  // characters with the terminator
constexpr int kIptcMaxKeywords = 19;

struct IptcBlock {
  MarkerBlock marker;
  uint8_t* cursor;
  char keywords[kIptcKeywordSlots][kIptcKeywordCapacity];
  int32_t keywordCount;  // 0..19
};

constexpr int32_t kExifHeaderBytes = 6;     // "Exif" and two zero bytes
constexpr int32_t kIptcPrefixBytes = 14;    // "Photoshop 3.0" and its NUL

void initExifBlock(ExifBlock* block);
// Builds (or, measuring, only counts) the TIFF structure with the product name as Software and
// a density of 72 pixels per inch and centred chroma.
// Returns its size; 0 for a missing or already built block or when no buffer can be had.
int32_t buildExifSoftwareBlock(ExifBlock* block, bool withHeader, bool measureOnly);
int32_t buildExifBlockNamed(ExifBlock* block, const char* product, bool withHeader,
                            bool measureOnly);
// Frees the data unless keep is set.
void freeExifBlock(ExifBlock* block, bool keep);

void clearIptcBlock(IptcBlock* block);
// Appends a keyword unless it is null, empty, 50 characters or longer, the list is full, or a
// listed keyword already begins with it (ASCII case ignored).
void addIptcKeyword(IptcBlock* block, const char* text);
// The blend mode's name, unless it is mode 1 (normal).
void addBlendModeKeyword(IptcBlock* block, int32_t mode);
// For documents of 4 bytes per channel: "HDR", then "high dynamic range".
void addHdrKeywords(IptcBlock* block, int32_t bytesPerChannel);
// The record of this product with today's UTC date. Returns its size; 0 for a missing or already
// built block or when no buffer can be had.
int32_t buildIptcBlock(IptcBlock* block, bool withPrefix, bool measureOnly);
// The same with the product name and the date text ("YYYYMMDD") given.
int32_t buildIptcBlockFor(IptcBlock* block, const char* product, const char* date,
                          bool withPrefix, bool measureOnly);
void freeIptcBlock(IptcBlock* block, bool keep);

// Today's UTC date as "%04d%02d%02d" into 9 characters.
void utcDateText(char out[9], int64_t secondsSince1970);
