// libjpeg glue: an error manager that abandons the operation, memory destination and source
// managers, the encoder with the framework's tables and segments, the decoder, and the writer
// of an encoded image into a file.
//
// Errors leave the library through longjmp back into encodeImageToJpeg or decodeJpegToImage.
// Those functions and every callback the library calls keep no C++ object with a destructor
// alive, and everything they allocate comes from the library's own pools, which the destroy
// call on the landing path releases.
#include "files/jpegglue.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
// after jpeglib.h, whose types its macros use
#include <jerror.h>

#include "files/filestream.h"
#include "files/metadata.h"
#include "host/memory.h"
#include "imaging/pixelaccess.h"
#include "imaging/pyramidimage.h"

namespace {

// pub must stay first: the library holds a pointer to it, and abandonJpeg casts that pointer back
// to reach escape.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf escape;
};

// Installed as error_exit. The jump means a fatal library error never returns; it lands in the
// setjmp branch of the encoder or decoder, which destroys the object and returns 1.
void abandonJpeg(j_common_ptr cinfo) {
  JpegErrorManager* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  longjmp(manager->escape, 1);
}
// Warnings and trace messages are dropped, so they never end an operation.
void dropJpegMessage(j_common_ptr, int) {}
void dropJpegOutput(j_common_ptr) {}
// Clears the warning count and last message code when the library resets its error state.
void resetJpegErrors(j_common_ptr cinfo) {
  cinfo->err->num_warnings = 0;
  cinfo->err->msg_code = 0;
}

// jpeg_std_error fills every field first; then only the exit and message hooks are replaced, and
// tracing is turned off.
jpeg_error_mgr* initJpegErrorManager(JpegErrorManager* manager) {
  jpeg_std_error(&manager->pub);
  manager->pub.error_exit = abandonJpeg;
  manager->pub.emit_message = dropJpegMessage;
  manager->pub.output_message = dropJpegOutput;
  manager->pub.reset_error_mgr = resetJpegErrors;
  manager->pub.trace_level = 0;
  return &manager->pub;
}

// ---- memory destination ----

struct MemoryDestination {
  // First member, so cinfo->dest casts back to the whole struct.
  jpeg_destination_mgr pub;
  JOCTET* output;
  int32_t capacity;
  int32_t delivered;
  // One kJpegBlockBytes block from the image pool. The library fills it; it is copied into output
  // when full and at the end.
  JOCTET* work;
};

void deliver(j_compress_ptr cinfo, MemoryDestination* dest, int32_t count) {
  // Summed in 64 bits to avoid int32 overflow. With capacity 10000 and 8192 delivered, a full 4096
  // block (12288) is refused, and encodeImageToJpeg returns 1.
  if (static_cast<int64_t>(dest->delivered) + count > dest->capacity) ERREXIT(cinfo, JERR_FILE_WRITE);
  std::memcpy(dest->output + dest->delivered, dest->work, static_cast<size_t>(count));
  dest->delivered += count;
}

void initDestination(j_compress_ptr cinfo) {
  MemoryDestination* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  // Called from jpeg_start_compress. The block lives in JPOOL_IMAGE, which the finish or destroy
  // call releases.
  dest->work = static_cast<JOCTET*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kJpegBlockBytes));
  dest->pub.next_output_byte = dest->work;
  dest->pub.free_in_buffer = kJpegBlockBytes;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
  MemoryDestination* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  // The library calls this only when the block is full, so all of it is delivered. Returning TRUE
  // means this destination never suspends.
  deliver(cinfo, dest, kJpegBlockBytes);
  dest->pub.next_output_byte = dest->work;
  dest->pub.free_in_buffer = kJpegBlockBytes;
  return TRUE;
}

// Only the bytes actually left in the work buffer count against the capacity.
void termDestination(j_compress_ptr cinfo) {
  MemoryDestination* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  // Called from jpeg_finish_compress: with 1000 bytes free of 4096, it delivers the last 3096.
  deliver(cinfo, dest, kJpegBlockBytes - static_cast<int32_t>(dest->pub.free_in_buffer));
}

void jpegMemoryDest(j_compress_ptr cinfo, JOCTET* output, int32_t capacity) {
  // Allocated once from the permanent pool, so a repeat call on the same object reuses it; the
  // fields below are reset every time.
  if (!cinfo->dest) {
    cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemoryDestination)));
  }
  MemoryDestination* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  dest->pub.init_destination = initDestination;
  dest->pub.empty_output_buffer = emptyOutputBuffer;
  dest->pub.term_destination = termDestination;
  dest->output = output;
  dest->capacity = capacity;
  dest->delivered = 0;
  // Stays null until initDestination allocates the block at the start of compression.
  dest->work = nullptr;
}

int32_t jpegMemoryDestSize(j_compress_ptr cinfo) {
  // Complete only after jpeg_finish_compress, once termDestination has delivered the last partial
  // block.
  return reinterpret_cast<MemoryDestination*>(cinfo->dest)->delivered;
}

// ---- memory source ----

struct MemorySource {
  jpeg_source_mgr pub;
  const JOCTET* data;
  int32_t size;
  // How many of data's size bytes have been copied into block so far.
  int32_t offset;
  JOCTET* block;
  boolean startOfData;
};

void initSource(j_decompress_ptr cinfo) {
  reinterpret_cast<MemorySource*>(cinfo->src)->startOfData = TRUE;
}

// Whole blocks while they last, then the final partial block; past the end the read fails.
boolean fillInputBuffer(j_decompress_ptr cinfo) {
  MemorySource* src = reinterpret_cast<MemorySource*>(cinfo->src);
  const int32_t left = src->size - src->offset;
  // Running out of data raises JERR_FILE_READ, so data shorter than the picture makes the decode
  // return 1.
  if (left <= 0) ERREXIT(cinfo, JERR_FILE_READ);
  // 10000 bytes arrive as 4096, 4096 and 1808; a fourth call fails.
  const int32_t count = left < kJpegBlockBytes ? left : kJpegBlockBytes;
  std::memcpy(src->block, src->data + src->offset, static_cast<size_t>(count));
  src->offset += count;
  src->pub.next_input_byte = src->block;
  src->pub.bytes_in_buffer = static_cast<size_t>(count);
  src->startOfData = FALSE;
  return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
  // Counts of zero or less are ignored.
  if (count < 1) return;
  jpeg_source_mgr* src = cinfo->src;
  // Whole buffers are skipped by refilling. A skip past the end of the data fails inside
  // fillInputBuffer.
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    fillInputBuffer(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}

void jpegMemorySource(j_decompress_ptr cinfo, const JOCTET* data, int32_t size) {
  // The manager and its block come from the permanent pool once and serve later calls on the same
  // object.
  if (!cinfo->src) {
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    MemorySource* src = static_cast<MemorySource*>(
        (*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(MemorySource)));
    src->block = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, kJpegBlockBytes));
    cinfo->src = &src->pub;
  }
  MemorySource* src = reinterpret_cast<MemorySource*>(cinfo->src);
  src->pub.init_source = initSource;
  src->pub.fill_input_buffer = fillInputBuffer;
  src->pub.skip_input_data = skipInputData;
  // Restart-marker recovery is left to the library's default.
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = termSource;
  // With nothing buffered, the library's first read calls fillInputBuffer.
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  src->data = data;
  src->size = size;
  src->offset = 0;
}

// ---- the segments after the JFIF header ----

constexpr int32_t kMaxSegmentData = 65533;
// A segment's 16-bit length counts its own two bytes, leaving 65533 data bytes; an ICC piece
// leaves room for its 14-byte head: 65533 - 14 = 65519.
constexpr int32_t kIccPieceBytes = 65519;
constexpr int32_t kIccHeadBytes = 14;  // "ICC_PROFILE", NUL, sequence number, count

void writeBlockSegment(j_compress_ptr cinfo, int marker, const MarkerBlock* block) {
  // Missing, empty or oversize blocks are left out, not split.
  if (!block->data || block->length <= 0 || block->length > kMaxSegmentData) return;
  jpeg_write_marker(cinfo, marker, block->data, static_cast<unsigned int>(block->length));
}

void writeIccSegments(j_compress_ptr cinfo, const uint8_t* icc, int32_t length) {
  if (!icc || length <= 0) return;
  // The count is rounded up: a 140000-byte profile gives segments of 65519, 65519 and 8962 bytes.
  const int32_t count = (length + kIccPieceBytes - 1) / kIccPieceBytes;
  // Sequence number and count are single bytes, so a profile needing more than 255 segments is
  // left out.
  if (count > 255) return;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t first = i * kIccPieceBytes;
    const int32_t piece = length - first < kIccPieceBytes ? length - first : kIccPieceBytes;
    // The data length is the 14-byte head plus the piece; the library adds the marker and length
    // bytes.
    jpeg_write_m_header(cinfo, JPEG_APP0 + 2, static_cast<unsigned int>(kIccHeadBytes + piece));
    for (const char* c = "ICC_PROFILE"; *c; ++c) jpeg_write_m_byte(cinfo, *c);
    jpeg_write_m_byte(cinfo, 0);
    jpeg_write_m_byte(cinfo, i + 1);
    jpeg_write_m_byte(cinfo, count);
    for (int32_t k = 0; k < piece; ++k) jpeg_write_m_byte(cinfo, icc[first + k]);
  }
}

void writeExtraSegments(j_compress_ptr cinfo, int32_t iccLength, const uint8_t* icc,
                        const IptcBlock* iptc, const ExifBlock* exif) {
  const int32_t pageLength = static_cast<int32_t>(std::strlen(kMakerHomePage)) + 1;
  // The comment's length includes its trailing NUL. Segments go COM, APP1 Exif, APP2 ICC, APP13
  // IPTC, all after jpeg_start_compress and before the first scanline.
  jpeg_write_marker(cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(kMakerHomePage),
                    static_cast<unsigned int>(pageLength));
  if (exif) writeBlockSegment(cinfo, JPEG_APP0 + 1, &exif->marker);
  // iccLength counts only when icc is non-null.
  writeIccSegments(cinfo, icc, icc ? iccLength : 0);
  if (iptc) writeBlockSegment(cinfo, JPEG_APP0 + 13, &iptc->marker);
}

JSAMPLE unitToSample(float v) {
  // !(v > 0) sends NaN, zero and negatives to 0.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  // Truncates: 0.5 gives 127.
  return static_cast<JSAMPLE>(v * 255.0f);
}

void fillRgbRow(const PyramidImage* image, int32_t left, int32_t y, int32_t width, JSAMPLE* row) {
  for (int32_t x = 0; x < width; ++x) {
    ColorRGBA c;
    readImagePixel(left + x, y, image, 0, &c);
    row[3 * x] = unitToSample(c.red);
    row[3 * x + 1] = unitToSample(c.green);
    row[3 * x + 2] = unitToSample(c.blue);
  }
}

void storeDecodedRow(PyramidImage* image, int32_t left, int32_t y, const JSAMPLE* row,
                     int32_t width, int32_t components) {
  for (int32_t x = 0; x < width; ++x) {
    const JSAMPLE* p = row + x * components;
    const int32_t r = p[0];
    // Grey samples are copied to all three channels.
    const int32_t g = components == 3 ? p[1] : r;
    const int32_t b = components == 3 ? p[2] : r;
    // Only RGBA8 and grey 8-bit images are written; other formats are left untouched.
    if (image->format == kFormatRgba8) {
      writePixelRgba8(left + x, y, image, 0, r, g, b, 255);
    } else if (image->format == kFormatGrey8) {
      // Colour becomes grey with integer weights 77, 150 and 28 over 256.
      writePixelGrey8(left + x, y, image, 0, components == 3 ? (77 * r + 150 * g + 28 * b) >> 8 : r);
    }
  }
}

// The coefficient buffers of a progressive picture are the only large allocation; a picture
// that needs more than this fails instead of exhausting memory.
constexpr long kDecoderMemoryLimit = 256L * 1024 * 1024;

// A progressive picture is read whole, every scan of it, before its first row comes out. The
// progress monitor ends the decode when the data goes on past kJpegMaxScans scans.
void stopAfterTooManyScans(j_common_ptr cinfo) {
  // Guards the cast to the decompress struct.
  if (!cinfo->is_decompressor) return;
  // The 65th scan raises JERR_BAD_SCAN_SCRIPT, which jumps to the decoder's landing path.
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kJpegMaxScans)
    ERREXIT(cinfo, JERR_BAD_SCAN_SCRIPT);
}

// Our pictures are encoded at the size they are decoded to (16 x 16 at the least), so a frame far
// beyond the target is not one of them, and would only cost time: it is refused unread.
bool frameFitsTarget(JDIMENSION frame, int32_t target) {
  // A target of 10 is taken as 16, allowing frames up to 64; a target of 500 allows 2000.
  const int64_t side = target < 16 ? 16 : target;
  return static_cast<int64_t>(frame) <= side * kJpegFrameSlack;
}

}  // namespace

int encodeImageToJpeg(const PyramidImage* image, VRect rect, uint8_t* output, int32_t capacity,
                      int32_t quality, int32_t* bytesOut, int32_t iccLength, const uint8_t* iccData,
                      IptcBlock* iptc, ExifBlock* exif) {
  // Cleared first, so every failure leaves 0.
  if (bytesOut) *bytesOut = 0;
  if (!hasImageTiles(image) || image->width <= 0 || image->height <= 0) return 1;
  if (!output || capacity <= 0) return 1;
  // Sides are computed in 64 bits, then raised to at least 16 each.
  int64_t width = static_cast<int64_t>(rect.right) - rect.left;
  int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
  if (width < 16) width = 16;
  if (height < 16) height = 16;
  if (width > kJpegMaxSide || height > kJpegMaxSide) return 1;
  // Clamped to 0..99, so the decile is 0..9: 73 gives decile 7 and full chroma, 42 gives decile 4
  // and 2 x 2.
  const int32_t q = quality < 0 ? 0 : quality > 99 ? 99 : quality;
  const int32_t decile = q / 10;

  jpeg_compress_struct cinfo;
  JpegErrorManager errors;
  cinfo.err = initJpegErrorManager(&errors);
  cinfo.mem = nullptr;  // so that a failure inside the create call destroys nothing
  // setjmp comes before the create call, so any library error from here on lands in this branch.
  if (setjmp(errors.escape)) {
    jpeg_destroy_compress(&cinfo);
    return 1;
  }
  jpeg_create_compress(&cinfo);
  // Installed after create because it allocates from the object's pools.
  jpegMemoryDest(&cinfo, output, capacity);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  // Must be set before jpeg_set_defaults, which picks the JPEG colour space and components from
  // it.
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Huffman tables are built for this image, at the cost of an extra pass.
  cinfo.optimize_coding = TRUE;
  // 2 x 2 chroma below quality 50, full-resolution chroma from 50 on.
  const int sampling = decile < 5 ? 2 : 1;
  // Component 0 is luma in the YCbCr set the defaults chose for RGB input.
  cinfo.comp_info[0].h_samp_factor = sampling;
  cinfo.comp_info[0].v_samp_factor = sampling;
  for (int i = 1; i < cinfo.num_components; ++i) {
    cinfo.comp_info[i].h_samp_factor = 1;
    cinfo.comp_info[i].v_samp_factor = 1;
  }
  // Scale 100 keeps the table values as given; FALSE allows values beyond baseline's 8-bit limit.
  jpeg_add_quant_table(&cinfo, 0, jpegLuminanceTable(decile), 100, FALSE);
  jpeg_add_quant_table(&cinfo, 1, jpegChrominanceTable(decile), 100, FALSE);
  jpeg_start_compress(&cinfo, TRUE);
  writeExtraSegments(&cinfo, iccLength, iccData, iptc, exif);
  // One RGB row of width x 3 samples, from the image pool.
  JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(width * 3), 1);
  while (cinfo.next_scanline < cinfo.image_height) {
    // One source row per call, at rect.top plus the library's next scanline.
    fillRgbRow(image, rect.left, rect.top + static_cast<int32_t>(cinfo.next_scanline),
               static_cast<int32_t>(width), rows[0]);
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Read before the destroy call frees the destination.
  if (bytesOut) *bytesOut = jpegMemoryDestSize(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return 0;
}

int decodeJpegToImage(PyramidImage* image, VRect rect, const uint8_t* data, int32_t size) {
  if (!hasImageTiles(image) || image->width <= 0 || image->height <= 0) return 1;
  if (!data || size <= 0) return 1;

  jpeg_decompress_struct cinfo;
  JpegErrorManager errors;
  cinfo.err = initJpegErrorManager(&errors);
  cinfo.mem = nullptr;
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&cinfo);
    return 1;
  }
  jpeg_create_decompress(&cinfo);
  // Applies the limit once the memory manager exists.
  cinfo.mem->max_memory_to_use = kDecoderMemoryLimit;
  // Lives on this stack frame, which outlasts every library call that uses it.
  jpeg_progress_mgr progress{};
  progress.progress_monitor = stopAfterTooManyScans;
  cinfo.progress = &progress;
  jpegMemorySource(&cinfo, data, size);
  // The size checks refuse an oversized frame before any decompression work.
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      !frameFitsTarget(cinfo.image_width, image->width) ||
      !frameFitsTarget(cinfo.image_height, image->height)) {
    jpeg_destroy_decompress(&cinfo);
    return 1;
  }
  jpeg_start_decompress(&cinfo);
  // After start, output_components reflects the output colour space; only 1 (grey) or 3 (colour)
  // is accepted.
  const int32_t components = cinfo.output_components;
  if ((components != 1 && components != 3) || cinfo.output_width > static_cast<JDIMENSION>(kJpegMaxSide) ||
      cinfo.output_height > static_cast<JDIMENSION>(kJpegMaxSide)) {
    jpeg_destroy_decompress(&cinfo);
    return 1;
  }
  const int32_t width = static_cast<int32_t>(cinfo.output_width);
  JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(width * components), 1);
  // Rows below the image would all be dropped: decoding stops at the image's last row.
  const int64_t lastRow = static_cast<int64_t>(image->height) - 1 - rect.top;
  while (cinfo.output_scanline < cinfo.output_height &&
         static_cast<int64_t>(cinfo.output_scanline) <= lastRow) {
    const int32_t y = static_cast<int32_t>(cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, rows, 1);
    storeDecodedRow(image, rect.left, rect.top + y, rows[0], width, components);
  }
  // jpeg_finish_decompress raises an error while rows remain unread, so it is called only after
  // the last row; after an early stop, destroy alone ends the decode.
  if (cinfo.output_scanline >= cinfo.output_height) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

int encodeJpegToFile(PyramidImage* image, FileStream* file, bool withHeader, int32_t quality,
                     int32_t iccLength, const uint8_t* iccData, IptcBlock* iptc, ExifBlock* exif) {
  if (!image) return 1;
  if (!hasImageTiles(image)) return 2;
  // Missing IPTC and Exif blocks are built before encoding.
  if (iptc && !iptc->marker.data) buildIptcBlock(iptc, true, false);
  if (exif && !exif->marker.data) buildExifSoftwareBlock(exif, true, false);
  const int32_t width = image->width < 16 ? 16 : image->width;
  const int32_t height = image->height < 16 ? 16 : image->height;
  // Capacity is 6 bytes per pixel of the raised sides: 100 x 80 gives 48000. Above INT32_MAX
  // nothing is allocated and the call fails.
  const int64_t bytes = static_cast<int64_t>(width) * height * 6;
  BufferId id = 0;
  void* buffer = bytes <= INT32_MAX ? allocHostBuffer(static_cast<int32_t>(bytes), &id) : nullptr;
  int32_t count = 0;
  const VRect whole{0, 0, image->height, image->width};
  if (!buffer || encodeImageToJpeg(image, whole, static_cast<uint8_t*>(buffer),
                                   static_cast<int32_t>(bytes), quality, &count, iccLength, iccData,
                                   iptc, exif) != 0) {
    freeHostBuffer(&buffer, &id);
    // The int32 0 tells a reader that no picture follows.
    if (withHeader) writeInt32BE(file, 0);
    return 1;
  }
  if (withHeader) {
    writeInt32BE(file, 1);
    // The sides written are the raised ones, at least 16.
    writeInt32BE(file, width);
    writeInt32BE(file, height);
    writeInt32BE(file, count);
  }
  // The byte count is passed by address; the FileStatus is returned as an int.
  const FileStatus status = writeFileBytes(file, buffer, &count);
  freeHostBuffer(&buffer, &id);
  return status;
}
