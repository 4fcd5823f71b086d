// The PSD document writer. Every block that starts with its length is measured first and then
// written by the same code; planes go through the 400-byte write-behind stream.
#include "files/psdwriter.h"

#include <cstring>

#include "files/metadata.h"
#include "host/hooks.h"
#include "imaging/pixelaccess.h"
#include "imaging/pyramidimage.h"

namespace {

// The largest value a 32-bit length field holds; psdDocumentFits checks each such field against
// it.
constexpr int64_t kMaxLength32 = 0xFFFFFFFFll;

// Either counts bytes or writes them; the file keeps the first failure.
struct PsdSink {
  // The stream written to; unused while measuring.
  FileStream* file;
  // True to count only, false to count and write.
  bool measure;
  // A 64-bit total, so a document too large for a 32-bit field is detected instead of wrapping.
  int64_t count;
};

void putBytes(PsdSink* sink, const void* data, int32_t count) {
  // Counted in both modes, so a measure pass and a write pass through the same code reach the same
  // total.
  sink->count += count;
  if (!sink->measure) writeFileBytes(sink->file, data, &count);
}
void put8(PsdSink* sink, int32_t value) {
  uint8_t byte = static_cast<uint8_t>(value);
  putBytes(sink, &byte, 1);
}
void put16(PsdSink* sink, int32_t value) {
  uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  putBytes(sink, bytes, 2);
}
// Keeps only the low 32 bits; psdDocumentFits rules out larger lengths before any write.
void put32(PsdSink* sink, int64_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                      static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  putBytes(sink, bytes, 4);
}
void putText(PsdSink* sink, const char* text) {
  putBytes(sink, text, static_cast<int32_t>(std::strlen(text)));
}
// Writes in pieces of up to 64 bytes; a zero or negative count writes nothing.
void putZeros(PsdSink* sink, int64_t count) {
  static const uint8_t zeros[64] = {};
  while (count > 0) {
    int32_t piece = count < 64 ? static_cast<int32_t>(count) : 64;
    putBytes(sink, zeros, piece);
    count -= piece;
  }
}

// Rounds up to a positive multiple: roundUp(6, 4) = 8, roundUp(8, 4) = 8.
int64_t roundUp(int64_t value, int64_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

// ---- fixed blocks ----

// HDR toning of 32-bit documents: "hdrt", version 3, the name "Default" and its settings.
const uint8_t kHdrToningBlock[74] = {
    0x68, 0x64, 0x72, 0x74, 0x00, 0x00, 0x00, 0x03, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x08, 0x00, 0x44, 0x00, 0x65, 0x00, 0x66, 0x00, 0x61, 0x00, 0x75, 0x00, 0x6C,
    0x00, 0x74, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF,
    0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x80, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00};

// Written verbatim as 60 big-endian words, the 120 bytes of resource 1001.
const int16_t kPrintRecord[60] = {
    40, 0, 72, 72, 0, 0, 743, 594, -9, -9, 783, 603, 8194, 1320, 1020, 0, 0, 360, 360, 0,
    0, 3715, 2970, 372, 50, 2970, 18600, 75, 1, 257, 0, 1, 9999, 1, 1, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 1, 100, 768, 0, 0, 0, 515, 8369, 1024, 4608, 768, 17664, 0, 13892, 24864};

// ---- image resources ----

void putResourceHead(PsdSink* sink, int32_t id, int64_t size) {
  // A 12-byte head: signature, id, the empty name as two zero bytes, and the 32-bit size. The size
  // excludes any pad byte.
  putText(sink, "8BIM");
  put16(sink, id);
  put16(sink, 0);  // empty name
  put32(sink, size);
}

// A resource whose data the caller has in memory; every resource, the ICC profile included,
// ends on an even length.
void putResource(PsdSink* sink, int32_t id, const void* data, int32_t size) {
  // The size field keeps the unpadded length. The 9 print-flag bytes of resource 1011 take 12 + 9
  // + 1 pad = 22 bytes.
  putResourceHead(sink, id, size);
  putBytes(sink, data, size);
  if (size & 1) put8(sink, 0);
}

void putWordsResource(PsdSink* sink, int32_t id, const int16_t* words, int32_t count) {
  // Word data is always even, so no pad is needed.
  putResourceHead(sink, id, 2 * count);
  for (int32_t i = 0; i < count; ++i) put16(sink, words[i]);
}

// The data the writer places into resources; a size of 0 leaves that resource out.
struct PsdBlocks {
  const uint8_t* iccData;
  int32_t iccSize;
  const uint8_t* iptc;  // a complete resource
  int32_t iptcSize;
  const uint8_t* exif;
  int32_t exifSize;
};

// Used both by measurePsdDocument, with placeholder data, and by writePsdDocument. Every branch
// depends only on sizes and info, never on the bytes, so the measured size matches what is
// written.
void putImageResources(PsdSink* sink, const PsdExportInfo* info, const PsdBlocks& blocks) {
  putWordsResource(sink, 1001, kPrintRecord, 60);

  // Two groups of four words, one per axis, each beginning with 0x0048 and a zero word.
  const int16_t resolution[8] = {0x0048, 0, 1, 1, 0x0048, 0, 1, 1};
  putWordsResource(sink, 1005, resolution, 8);

  const uint8_t printFlags[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
  putResource(sink, 1011, printFlags, 9);

  int16_t transfer[56];
  // Four curves of 14 words each, 56 words in all: 0, eleven -1 words, 1000 and 0.
  for (int c = 0; c < 4; ++c) {
    int16_t* curve = transfer + 14 * c;
    curve[0] = 0;
    for (int k = 1; k <= 11; ++k) curve[k] = -1;
    curve[12] = 1000;
    curve[13] = 0;
  }
  putWordsResource(sink, 1016, transfer, 56);

  putResource(sink, 1035, kMakerHomePage, static_cast<int32_t>(std::strlen(kMakerHomePage)));
  // The ICC profile goes in only when there are bytes and a positive size.
  if (blocks.iccData && blocks.iccSize > 0) putResource(sink, 1039, blocks.iccData, blocks.iccSize);
  if (blocks.iptcSize > 0) {
    // The IPTC data already begins with its own resource head, built without the Photoshop prefix,
    // so it is copied as it stands.
    putBytes(sink, blocks.iptc, blocks.iptcSize);
    if (blocks.iptcSize & 1) put8(sink, 0);
  }
  // The EXIF data is wrapped in resource 1058 and padded there if odd.
  if (blocks.exifSize > 0) putResource(sink, 1058, blocks.exif, blocks.exifSize);

  if (info->bytesPerChannel == 4) {
    // For 32-bit documents only: resource 1069 with one word and one long, then resource 1072 with
    // one byte per layer, padded to even.
    putResourceHead(sink, 1069, 6);
    put16(sink, 1);
    put32(sink, 12);
    putResourceHead(sink, 1072, info->layerCount);
    for (int32_t i = 0; i < info->layerCount; ++i) put8(sink, 1);
    if (info->layerCount & 1) put8(sink, 0);
  }
  // The layer count as the layer state, as the documents of this family have always carried it.
  putResourceHead(sink, 1024, 2);
  put16(sink, info->layerCount);
  // Two zero bytes per layer; the product is widened first so a large count cannot overflow.
  putResourceHead(sink, 1026, 2 * static_cast<int64_t>(info->layerCount));
  putZeros(sink, 2 * static_cast<int64_t>(info->layerCount));
}

// ---- layers ----

int64_t planeBytes(const PsdExportInfo* info) {
  // 64-bit, since one plane can exceed 32 bits: 2 bytes per channel at 1000 x 1000 is 2,000,000
  // bytes.
  return static_cast<int64_t>(info->bytesPerChannel) * info->width * info->height;
}

int64_t nameFieldBytes(const char* name) {
  // A length byte plus the characters, rounded up to 4: a 5-character name takes roundUp(6, 4) = 8
  // bytes.
  return roundUp(1 + static_cast<int64_t>(std::strlen(name)), 4);
}

void putLayerRecord(PsdSink* sink, const PsdExportInfo* info, const char* name, int32_t opacity) {
  // The rectangle as top, left, bottom, right: 0, 0, height, width.
  put32(sink, 0);
  put32(sink, 0);
  put32(sink, info->height);
  put32(sink, info->width);
  put16(sink, 4);
  const int64_t length = planeBytes(info) + 2;
  // Channel ids -1 (alpha), 0, 1 and 2. Each length counts the plane and its 2-byte compression
  // word.
  for (int32_t id : {-1, 0, 1, 2}) {
    put16(sink, id);
    put32(sink, length);
  }
  putText(sink, "8BIM");
  putText(sink, "norm");
  put8(sink, opacity);
  put8(sink, 0);                                    // clipping
  put8(sink, info->bytesPerChannel == 4 ? 8 : 40);  // flags
  put8(sink, 0);
  const int64_t nameBytes = nameFieldBytes(name);
  // The extra data is 4 bytes of mask length, 4 of blending-ranges length and 40 of ranges, 48 in
  // all, plus the name field.
  put32(sink, 48 + nameBytes);
  put32(sink, 0);  // no layer mask
  put32(sink, 40);
  // Five 8-byte range pairs make the 40 bytes announced just above.
  for (int i = 0; i < 5; ++i) {
    const uint8_t range[8] = {0, 0, 255, 255, 0, 0, 255, 255};
    putBytes(sink, range, 8);
  }
  const size_t nameLength = std::strlen(name);
  put8(sink, static_cast<int32_t>(nameLength));
  putBytes(sink, name, static_cast<int32_t>(nameLength));
  // Pads the name out to its rounded field size.
  putZeros(sink, nameBytes - 1 - static_cast<int64_t>(nameLength));
}

int64_t layerInfoContentBytes(const PsdExportInfo* info) {
  // One record is measured with the same name and opacity putLayerInfoContent writes, so every
  // record has that size.
  PsdSink measure{nullptr, true, 0};
  putLayerRecord(&measure, info, kPsdLayerName, 255);
  // 2 bytes for the count, then each layer's record and its four planes. One 8-bit 10 x 10 layer
  // gives planes of 4 x 102 = 408 bytes.
  return 2 + info->layerCount * (measure.count + 4 * (planeBytes(info) + 2));
}

// The layer info content; each layer's image is rendered just before its planes. False when a
// layer could not be rendered: nothing more is written.
bool putLayerInfoContent(PsdSink* sink, const PsdExportInfo* info, PsdDocumentParts* parts) {
  put16(sink, info->layerCount);
  // Every layer's record is written before any channel data.
  for (int32_t i = 0; i < info->layerCount; ++i) {
    putLayerRecord(sink, info, kPsdLayerName, 255);
  }
  for (int32_t i = 0; i < info->layerCount; ++i) {
    // A single layer marked already rendered is written as it stands; any other layer is rendered
    // into the shared image first.
    const bool render = !(info->alreadyRendered && info->layerCount == 1);
    if (render && parts->renderLayer && !parts->renderLayer(parts->context, parts->image, info->firstLayer + i, info))
      return false;
    // writePsdChannel maps channel 0 to the stored alpha, so the planes follow the record's order
    // -1, 0, 1, 2. They are written raw, without the checkerboard.
    for (int32_t channel : {0, 1, 2, 3}) {
      sink->count += writePsdChannel(channel, true, parts->image, info, sink->file, sink->measure,
                                     false);
    }
    // Counts finished layers for the progress display and the caller.
    ++parts->layersWritten;
  }
  return true;
}

bool putLayerAndMaskSection(PsdSink* sink, const PsdExportInfo* info, PsdDocumentParts* parts,
                            int64_t sectionLength) {
  // The same content size the section length was derived from, so the two stay consistent.
  const int64_t content = layerInfoContentBytes(info);
  put32(sink, sectionLength);
  // At 8 bits the layers sit in the layer info itself. The section is its length field, the
  // content and the empty global mask: content + 8 bytes, matching layerSectionLength.
  if (info->bytesPerChannel == 1) {
    put32(sink, content);
    if (!putLayerInfoContent(sink, info, parts)) return false;
    put32(sink, 0);  // global mask
    return true;
  }
  const bool hdr = info->bytesPerChannel == 4;
  // Deeper documents leave both classic parts empty and put the layer info in a depth-specific
  // tagged block.
  put32(sink, 0);  // the layers live in the tagged block below
  put32(sink, 0);  // global mask
  putText(sink, "8BIM");
  putText(sink, hdr ? "Mt32" : "Mt16");
  put32(sink, 0);
  putText(sink, "8BIM");
  putText(sink, hdr ? "Lr32" : "Lr16");
  put32(sink, content);
  if (!putLayerInfoContent(sink, info, parts)) return false;
  // Pads the tagged block so the content plus its 4-byte length reaches a multiple of 4: content
  // 102 takes 2 pad bytes.
  putZeros(sink, roundUp(content + 4, 4) - (content + 4));
  if (hdr) {
    putText(sink, "8BIM");
    putText(sink, "LMsk");
    put32(sink, 14);
    put16(sink, 0);  // colour space
    for (int32_t word : {65535, 0, 0, 0}) put16(sink, word);
    put16(sink, 50);    // opacity
    put8(sink, 0x80);   // flags
    putZeros(sink, 3);  // a zero byte and two more
    putText(sink, "8BIM");
    putText(sink, "Pat3");
    put32(sink, 0);
  }
  return true;
}

// Must mirror putLayerAndMaskSection byte for byte, since it becomes that section's length field.
// For 16 bits: 8 empty-part bytes, 12 for Mt16, 12 for the Lr16 head, and the padded content give
// roundUp(content + 4, 4) + 28.
int64_t layerSectionLength(const PsdExportInfo* info) {
  const int64_t content = layerInfoContentBytes(info);
  if (info->bytesPerChannel == 1) return content + 8;
  // The 32-bit case adds the 40 bytes of the LMsk and Pat3 blocks to the 28.
  return roundUp(content + 4, 4) + (info->bytesPerChannel == 4 ? 68 : 28);
}

// ---- planes ----

inline void putStreamByte(BufferedStream* stream, uint8_t value) {
  // Flushes whenever the buffer fills, so at most kBufferedStreamBytes bytes wait in memory.
  stream->data[stream->pendingWrite++] = value;
  if (stream->pendingWrite >= kBufferedStreamBytes) flushBufferedStream(stream);
}

// Turns the stored 0..32768 scale into 0..65535: 16384 becomes 32768, 32768 and above become
// 65535, negatives 0.
inline int32_t sample16(int32_t v) { return v >= 32768 ? 65535 : 2 * (v < 0 ? 0 : v); }

// Squares of 8 pixels, from bit 3 of x ^ y: (0,0) is light, (8,0) dark, (8,8) light.
inline bool lightSquare(int32_t x, int32_t y) { return ((x ^ y) & 8) == 0; }

// Index of the channel within a stored pixel (R, G, B, A order) for channel 1..3 and alpha.
inline int32_t storedIndex(int32_t channel) {
  // Channel 0, or any value outside 1..3, selects the stored alpha.
  return channel >= 1 && channel <= 3 ? channel - 1 : 3;
}

void putPlane8(BufferedStream* stream, const PyramidImage* image, const PsdExportInfo* info,
               int32_t channel, bool checkerboard) {
  // Red is the top byte of the stored word and alpha the bottom one, at shift 0.
  const int32_t shift = 24 - 8 * storedIndex(channel);
  // The checkerboard flattens only colour planes; alpha stays raw.
  const bool flatten = checkerboard && storedIndex(channel) != 3;
  for (int32_t y = 0; y < info->height; ++y) {
    // Runs are read one tile span at a time, since x0 steps by kImageTileSize and each run ends at
    // the next multiple or at the width.
    for (int32_t x0 = 0; x0 < info->width; x0 += kImageTileSize) {
      const int32_t run = info->width - x0 < kImageTileSize ? info->width - x0 : kImageTileSize;
      const uint32_t* row = pixelAddress<const uint32_t>(image, x0, y, 0);
      for (int32_t i = 0; i < run; ++i) {
        const uint32_t pixel = row[i];
        int32_t value = static_cast<int32_t>(pixel >> shift & 0xFF);
        if (flatten) {
          const int32_t a = static_cast<int32_t>(pixel & 0xFF);
          const int32_t board = lightSquare(x0 + i, y) ? 255 : 204;
          // Composites over a light 255 or dark 204 square: value 0 at alpha 128 on a light square
          // gives (127 x 255) / 255 = 127.
          value = ((255 - a) * board + value * a) / 255;
        }
        putStreamByte(stream, static_cast<uint8_t>(value));
      }
    }
  }
}

void putPlane16(BufferedStream* stream, const PyramidImage* image, const PsdExportInfo* info,
                int32_t channel, bool checkerboard) {
  const int32_t index = storedIndex(channel);
  // In the flattened composite the alpha plane is written fully opaque.
  const bool opaqueAlpha = checkerboard && index == 3;
  for (int32_t y = 0; y < info->height; ++y) {
    for (int32_t x0 = 0; x0 < info->width; x0 += kImageTileSize) {
      const int32_t run = info->width - x0 < kImageTileSize ? info->width - x0 : kImageTileSize;
      const uint16_t* row = pixelAddress<const uint16_t>(image, x0, y, 0, 4);
      for (int32_t i = 0; i < run; ++i) {
        int32_t v = row[4 * i + index];
        if (opaqueAlpha) {
          v = 32768;
        } else if (checkerboard) {
          const int32_t a = row[4 * i + 3];
          const int32_t board = lightSquare(x0 + i, y) ? 32640 : 26112;
          // Blends over squares of 32640 or 26112 with alpha on the 32768 scale (>> 15). Alpha
          // 32768 keeps v; alpha 0 on a light square gives 32640, written as 65280.
          v = (a * v + board * (32768 - a)) >> 15;
        }
        const int32_t sample = sample16(v);
        putStreamByte(stream, static_cast<uint8_t>(sample >> 8));
        putStreamByte(stream, static_cast<uint8_t>(sample));
      }
    }
  }
}

void putPlaneFloat(BufferedStream* stream, const PyramidImage* image, const PsdExportInfo* info,
                   int32_t channel) {
  const int32_t index = storedIndex(channel);
  for (int32_t y = 0; y < info->height; ++y) {
    for (int32_t x0 = 0; x0 < info->width; x0 += kImageTileSize) {
      const int32_t run = info->width - x0 < kImageTileSize ? info->width - x0 : kImageTileSize;
      const float* row = pixelAddress<const float>(image, x0, y, 0, 4);
      for (int32_t i = 0; i < run; ++i) {
        // Float samples are written as their raw IEEE bits, big-endian, with no checkerboard.
        const uint32_t bits = floatBits(row[4 * i + index]);
        for (int shift = 24; shift >= 0; shift -= 8) {
          putStreamByte(stream, static_cast<uint8_t>(bits >> shift));
        }
      }
    }
  }
}

bool imageMatches(const PyramidImage* image, const PsdExportInfo* info) {
  // The image must have tiles, be at least the document's size and have the format its depth
  // needs.
  return hasImageTiles(image) && image->width >= info->width && image->height >= info->height &&
         image->format == psdImageFormat(info->bytesPerChannel);
}

}  // namespace

int32_t psdImageFormat(int32_t bytesPerChannel) {
  // Depths other than 2 or 4 bytes map to 8-bit RGBA.
  return bytesPerChannel == 2 ? kFormatRgba16 : bytesPerChannel == 4 ? kFormatRgbaFloat
                                                                      : kFormatRgba8;
}

PsdDocumentMeasure measurePsdDocument(const PsdExportInfo* info, int32_t iccSize,
                                      int32_t iptcSize, int32_t exifSize) {
  PsdDocumentMeasure m{};
  PsdSink sink{nullptr, true, 0};
  static const uint8_t none[1] = {0};
  // Measuring reads no block data, so the one-byte placeholder stands in for all three.
  PsdBlocks blocks{none, iccSize, none, iptcSize, none, exifSize};
  // Measuring reads no data, so any pointer stands for the blocks.
  putImageResources(&sink, info, blocks);
  m.resources = sink.count;
  m.channelLength = planeBytes(info) + 2;
  m.layerInfoContent = layerInfoContentBytes(info);
  m.layerSection = layerSectionLength(info);
  // The composite is its 2-byte compression word plus four planes at 16 bits and three otherwise,
  // as writePsdDocument writes.
  const int64_t composite = 2 + static_cast<int64_t>(info->bytesPerChannel == 2 ? 4 : 3) *
                                    planeBytes(info);
  // 26 header bytes, the 4-byte colour-data length and the 74 toning bytes at 32 bits, the 4-byte
  // resource length and the resources, the 4-byte section length and the section, then the
  // composite.
  m.total = 26 + 4 + (info->bytesPerChannel == 4 ? 74 : 0) + 4 + m.resources + 4 +
            m.layerSection + composite;
  return m;
}

bool psdDocumentFits(const PsdExportInfo* info, const PsdDocumentMeasure& m) {
  if (!info) return false;
  // Bad sides are refused here, before any image is allocated or file opened.
  if (info->width < 1 || info->height < 1 || info->width > kPsdMaxSide ||
      info->height > kPsdMaxSide) {
    return false;
  }
  if (info->bytesPerChannel != 1 && info->bytesPerChannel != 2 && info->bytesPerChannel != 4) {
    return false;
  }
  // The count is written as a 16-bit word, so at most 0x7FFF layers are allowed.
  if (info->layerCount < 1 || info->layerCount > 0x7FFF) return false;
  // Each 32-bit length field is checked; the total itself has no such field and is not checked.
  return m.resources <= kMaxLength32 && m.layerInfoContent <= kMaxLength32 &&
         m.layerSection <= kMaxLength32 && m.channelLength <= kMaxLength32;
}

void setUpPsdMetadata(IptcBlock* iptc, ExifBlock* exif, const PsdExportInfo* info) {
  clearIptcBlock(iptc);
  // The HDR keywords are added first, ahead of the shared keywords.
  addHdrKeywords(iptc, info->bytesPerChannel);
  addIptcKeywords(iptc);
  // EXIF stays unbuilt so savePsdDocument can measure it and writePsdDocument build it.
  initExifBlock(exif);
}

int64_t writePsdChannel(int32_t channel, bool withCompressionWord, const PyramidImage* image,
                        const PsdExportInfo* info, FileStream* file, bool measureOnly,
                        bool checkerboard) {
  const int64_t size = planeBytes(info) + (withCompressionWord ? 2 : 0);
  // Measuring returns the size without touching the file.
  if (measureOnly) return size;
  BufferedStream stream;
  initBufferedStream(&stream, file);
  if (withCompressionWord) {
    putStreamByte(&stream, 0);
    putStreamByte(&stream, 0);
  }
  if (!imageMatches(image, info)) {
    // The compression word is flushed before the plane is marked failed; the full size is still
    // returned so counts stay aligned.
    flushBufferedStream(&stream);
    if (file) file->writeFailed = true;  // a plane that cannot be had spoils the document
    return size;
  }
  switch (info->bytesPerChannel) {
    case 2: putPlane16(&stream, image, info, channel, checkerboard); break;
    case 4: putPlaneFloat(&stream, image, info, channel); break;
    default: putPlane8(&stream, image, info, channel, checkerboard); break;
  }
  flushBufferedStream(&stream);
  return size;
}

FileStatus writePsdFloatChannel(int32_t channel, bool withCompressionWord,
                                const PyramidImage* image, const PsdExportInfo* info,
                                FileStream* file) {
  FileStatus status = kFileOk;
  if (withCompressionWord) status = writeInt16BE(file, 0);
  if (!imageMatches(image, info)) {
    if (file) file->writeFailed = true;
    return kFileWriteFailed;
  }
  constexpr int32_t kPieceFloats = 100;  // 400 bytes
  uint8_t piece[4 * kPieceFloats];
  int32_t filled = 0;
  const int32_t index = storedIndex(channel);
  // Writes the filled floats and resets the piece; status keeps the result of the most recent
  // write.
  auto flush = [&]() {
    int32_t count = 4 * filled;
    status = writeFileBytes(file, piece, &count);
    filled = 0;
  };
  for (int32_t y = 0; y < info->height; ++y) {
    for (int32_t x0 = 0; x0 < info->width; x0 += kImageTileSize) {
      const int32_t run = info->width - x0 < kImageTileSize ? info->width - x0 : kImageTileSize;
      const float* row = pixelAddress<const float>(image, x0, y, 0, 4);
      for (int32_t i = 0; i < run; ++i) {
        const uint32_t bits = floatBits(row[4 * i + index]);
        uint8_t* at = piece + 4 * filled;
        at[0] = static_cast<uint8_t>(bits >> 24);
        at[1] = static_cast<uint8_t>(bits >> 16);
        at[2] = static_cast<uint8_t>(bits >> 8);
        at[3] = static_cast<uint8_t>(bits);
        if (++filled == kPieceFloats) flush();
      }
    }
  }
  if (filled > 0) flush();
  return status;
}

int64_t writePsdLayerRecord(int32_t layer, const PsdExportInfo* info, FileStream* file,
                            bool measureOnly, const char* name, int32_t opacity) {
  PsdSink sink{file, measureOnly, 0};
  // A null name falls back to the default layer name.
  putLayerRecord(&sink, info, name ? name : kPsdLayerName, opacity);
  return sink.count;
}

int32_t writePsdDocument(FileStream* file, const PsdExportInfo* info, PsdDocumentParts* parts) {
  if (!parts || !info || !imageMatches(parts->image, info)) {
    closeFileStream(file);
    return kPsdNoExportImage;
  }
  // Built now, after savePsdDocument measured them without allocating. A block that cannot be
  // built keeps no data and is left out below.
  buildIptcBlock(parts->iptc, false, false);
  buildExifSoftwareBlock(parts->exif, false, false);
  PsdBlocks blocks{parts->iccData, parts->iccData ? parts->iccSize : 0, nullptr, 0, nullptr, 0};
  if (parts->iptc && parts->iptc->marker.data) {
    blocks.iptc = parts->iptc->marker.data;
    blocks.iptcSize = parts->iptc->marker.length;
  }
  if (parts->exif && parts->exif->marker.data) {
    blocks.exif = parts->exif->marker.data;
    blocks.exifSize = parts->exif->marker.length;
  }
  // Measured again from the blocks as built, so the lengths written below match what is written.
  const PsdDocumentMeasure measure =
      measurePsdDocument(info, blocks.iccSize, blocks.iptcSize, blocks.exifSize);
  if (!psdDocumentFits(info, measure)) {
    closeFileStream(file);  // nothing written: the replacement is discarded
    return kFileWriteFailed;
  }
  // Reset so the count reflects only this write.
  parts->layersWritten = 0;

  PsdSink sink{file, false, 0};
  const bool hdr = info->bytesPerChannel == 4;
  putText(&sink, "8BPS");
  put16(&sink, 1);
  putZeros(&sink, 6);
  put16(&sink, info->bytesPerChannel == 2 ? 4 : 3);
  put32(&sink, info->height);
  put32(&sink, info->width);
  put16(&sink, 8 * info->bytesPerChannel);
  put16(&sink, 3);  // RGB

  // The colour-mode data length: 74 for the toning block at 32 bits, otherwise 0.
  put32(&sink, hdr ? 74 : 0);
  if (hdr) putBytes(&sink, kHdrToningBlock, 74);

  // The measured length goes first, then putImageResources writes exactly those bytes.
  put32(&sink, measure.resources);
  putImageResources(&sink, info, blocks);

  if (!putLayerAndMaskSection(&sink, info, parts, measure.layerSection)) {
    closeFileStream(file);  // not completed: the replacement is discarded
    return kFileWriteFailed;
  }

  put16(&sink, 0);  // raw composite
  if (hdr) {
    // The 32-bit composite is its three colour planes as raw floats, without the checkerboard or
    // an alpha plane.
    for (int32_t channel : {1, 2, 3}) writePsdFloatChannel(channel, false, parts->image, info, file);
  } else {
    const int32_t planes = info->bytesPerChannel == 2 ? 4 : 3;
    for (int32_t channel = 1; channel <= planes; ++channel) {
      // The 8- and 16-bit composites are flattened over the checkerboard; 16 bits also add the
      // opaque alpha as a fourth plane.
      writePsdChannel(channel, false, parts->image, info, file, false, true);
    }
  }
  setFileEnd(file);
  const FileStatus status = closeFileStream(file);
  // A good close maps to kPsdWritten, anything else to a write failure.
  return status == kFileOk ? kPsdWritten : kFileWriteFailed;
}

FileStatus savePsdDocument(const FileSpec* spec, const PsdExportInfo* info,
                           PsdDocumentParts* parts) {
  if (!info || !parts || !parts->image) return kPsdNoExportImage;
  // Measured without building, so the blocks stay free for writePsdDocument to build.
  const int32_t iptcSize = buildIptcBlock(parts->iptc, false, true);
  const int32_t exifSize = buildExifSoftwareBlock(parts->exif, false, true);
  const int32_t iccSize = parts->iccData && parts->iccSize > 0 ? parts->iccSize : 0;
  // An oversize document is refused before the image is allocated or the target opened.
  if (!psdDocumentFits(info, measurePsdDocument(info, iccSize, iptcSize, exifSize))) {
    return kFileWriteFailed;
  }
  if (!createImage(parts->image, info->width, info->height, psdImageFormat(info->bytesPerChannel),
                   kEdgeClamp)) {
    // A failed creation is freed at once.
    freePyramidImage(parts->image);
    return kPsdNoExportImage;
  }
  FileStream file;
  FileStatus status = openFileSpec(spec, &file, kFileForWriting, 0);
  if (status == kFileOk) {
    const int32_t written = writePsdDocument(&file, info, parts);
    // kPsdWritten becomes kFileOk; any other result is passed on as a file status.
    status = written == kPsdWritten ? kFileOk : static_cast<FileStatus>(written);
  }
  // The export image is freed after every attempt, written or not.
  freePyramidImage(parts->image);
  return status;
}
