// PNG (libpng) and TIFF (libtiff) reading and writing of documents.
#include "qhost/imagefile.h"

#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "qhost/sample.h"

namespace qhost {
namespace {

// A decoded file before it becomes a document: interleaved samples at the file's own scale.
struct Decoded {
    int32_t width = 0, height = 0, channels = 0;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    int32_t kind = 8;                              // 8, 16 (0..65535) or 32 (float)
    // Only one of these three vectors holds the samples: `kind` selects which. Samples are
    // interleaved per pixel, with rows in order, so pixel (x, y), channel c sits at (y * width +
    // x) * channels + c.
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> words;
    std::vector<float> floats;
};

// Integer samples become fractions of their full scale (8-bit 128 gives about 0.502). Float
// samples come back as stored and may lie outside 0..1.
double decodedValue(const Decoded& d, size_t index) {
    if (d.kind == 8) return d.bytes[index] / 255.0;
    if (d.kind == 16) return d.words[index] / 65535.0;
    return d.floats[index];
}

// A value of 0..1 (floats pass unclamped) in the document's scale.
float unitToDepth(double v, int32_t depth) {
    // Float documents keep the value as it is. Integer documents clamp it to 0..1 and scale it to
    // 255 (8-bit) or to 32768 (16-bit, whose white is 32768 and not 65535). For example, 0.5 gives
    // 128 at depth 8 and 16384 at depth 16.
    if (depth == 32) return static_cast<float>(v);
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    return static_cast<float>(std::lround(v * (depth == 8 ? 255.0 : 32768.0)));
}

// One file sample in the document's scale, with exact integer rounding where both are integers.
float convertSample(const Decoded& d, size_t index, int32_t depth) {
    // Integer-to-integer cases use unsigned arithmetic with a half-divisor bias, so they round to
    // nearest without passing through floating point.
    if (d.kind == 8 && depth == 8) return d.bytes[index];
    // 8-bit into the 0..32768 scale: 255 gives (255 * 32768 + 127) / 255 = 32768 exactly, and 1
    // gives 32895 / 255 = 129.
    if (d.kind == 8 && depth == 16) return static_cast<float>((d.bytes[index] * 32768u + 127u) / 255u);
    // 16-bit file into 8 bits: 65535 gives 255, and 32768 gives 8388607 / 65535 = 128.
    if (d.kind == 16 && depth == 8) return static_cast<float>((d.words[index] * 255u + 32767u) / 65535u);
    // The 16-bit file range 0..65535 maps onto 0..32768. The largest numerator, 65535 * 32768 +
    // 32767 = 2147483647, still fits in 32 bits.
    if (d.kind == 16 && depth == 16)
        return static_cast<float>((uint32_t(d.words[index]) * 32768u + 32767u) / 65535u);
    // Float files, and float documents, take the fraction path through `unitToDepth`.
    return unitToDepth(decodedValue(d, index), depth);
}

// Builds the document with one plane per colour, then alpha at plane index `colors` when the file
// has it. A depth of 0 in the options keeps the file's own kind (8, 16 or 32), and `grey` forces a
// single colour plane. Always returns true.
bool toDocument(const Decoded& d, const ReadOptions& options, Document* doc) {
    const bool fileAlpha = d.channels == 2 || d.channels == 4;
    const int32_t fileColors = fileAlpha ? d.channels - 1 : d.channels;
    const int32_t depth = options.depth ? options.depth : d.kind;
    const int32_t colors = options.grey ? 1 : fileColors;
    *doc = makeDocument(d.width, d.height, depth, colors, fileAlpha);
    for (int32_t y = 0; y < d.height; ++y) {
        for (int32_t x = 0; x < d.width; ++x) {
            // Example: width 10 with 4 channels, pixel (3, 2) starts at (2 * 10 + 3) * 4 = 92.
            size_t base = (static_cast<size_t>(y) * d.width + x) * d.channels;
            // An RGB file read as grey is mixed from the three fractions before scaling. Every
            // other case copies each channel through `convertSample`.
            if (colors == 1 && fileColors == 3) {
                // Luma weights; mixed at the file's scale, then converted like a file sample.
                double g = 0.299 * decodedValue(d, base) + 0.587 * decodedValue(d, base + 1) +
                           0.114 * decodedValue(d, base + 2);
                setSample(*doc, x, y, 0, unitToDepth(g, depth));
            } else {
                for (int32_t c = 0; c < colors; ++c)
                    setSample(*doc, x, y, c, convertSample(d, base + (c < fileColors ? c : 0), depth));
            }
            // The file's alpha comes right after its colour samples, at `base + fileColors`.
            if (fileAlpha) setSample(*doc, x, y, colors, convertSample(d, base + fileColors, depth));
        }
    }
    if (options.alpha) addOpaqueAlpha(*doc);
    return true;
}

// ---- PNG -----------------------------------------------------------------------------------------

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

// libpng hands back the string pointer given at creation, so the message reaches the caller's
// `message`. The handler must not return to libpng; it jumps back to the caller's setjmp point.
void pngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error) *error = message;
    png_longjmp(png, 1);
}

// libpng warnings are dropped.
void pngWarning(png_structp, png_const_charp) {}

// libpng read callback over a memory buffer. The bounds test runs before the copy, so `offset`
// never passes `size`. When data runs short, `png_error` jumps away before `memcpy` is reached.
void pngReadMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (src->size - src->offset < length) png_error(png, "unexpected end of PNG data");
    std::memcpy(out, src->data + src->offset, length);
    src->offset += length;
}

// The largest picture qhost takes: 2^28 pixels (16384 x 16384), a few gigabytes once held as
// the file's samples, the document and the host's copy of it.
constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 28;
// Deflate packs at most 1032 bytes into one, so a PNG holds at most that many times its size.
constexpr uint64_t kDeflateLargestRatio = 1032;

// Refuses, before anything is allocated, a header claiming more than the file can hold or than
// qhost takes.
bool pictureSizeAcceptable(uint64_t width, uint64_t height, uint64_t rowBytes, uint64_t fileBytes,
                           std::string* error) {
    // The first test applies only when `rowBytes` is known: each PNG row carries one extra filter
    // byte before compression. Example: 16384 x 16384 RGB at 8 bits needs 16384 * 49153 / 1032,
    // about 780 000 bytes of file at least. A caller passing 0 gets only the pixel cap.
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (rowBytes != 0 && height * (rowBytes + 1) / kDeflateLargestRatio > fileBytes) {
        *error = "the picture claims " + size + " pixels, more than its " + std::to_string(fileBytes) +
                 "-byte file can hold";
        return false;
    }
    // Both factors came from 32-bit values, so their product cannot overflow 64 bits. The cap is
    // 268435456 pixels.
    if (width * height > kMaxPicturePixels) {
        *error = "the picture's " + size + " pixels are more than qhost takes (" +
                 std::to_string(kMaxPicturePixels) + " pixels)";
        return false;
    }
    return true;
}

// Decodes into `out`, which lives outside the setjmp frame.
bool decodePngInto(FILE* file, PngSource* memory, Decoded* out, std::string* error) {
    // `message` collects the error text that `pngError` stores through the error pointer.
    std::string message;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, pngError, pngWarning);
    // A failed create returns false without setting `error`.
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    std::string refusal;
    // For memory input, the deflate bound uses the buffer size. For a file, the size is measured
    // after the header is read.
    uint64_t fileBytes = memory ? memory->size : 0;
    // Non-zero when `pngError` jumps back here: the structs are freed and the text libpng gave is
    // reported.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) *error = "PNG: " + message;
        return false;
    }
    if (file)
        png_init_io(png, file);
    else
        png_set_read_fn(png, memory, pngReadMemory);
    png_read_info(png, info);
    // Seeks to the end for the file size, then back to where libpng stopped, so reading resumes in
    // place.
    if (file) {
        const long at = std::ftell(file);
        if (std::fseek(file, 0, SEEK_END) == 0) fileBytes = static_cast<uint64_t>(std::ftell(file));
        std::fseek(file, at, SEEK_SET);
    }
    // Checked once the header dimensions are known and before any pixel memory is sized from them.
    if (!pictureSizeAcceptable(png_get_image_width(png, info), png_get_image_height(png, info),
                               png_get_rowbytes(png, info), fileBytes, &refusal)) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) *error = "PNG: " + refusal;
        return false;
    }
    // Expansion, byte swapping and interlace handling are set before `png_read_update_info`, so
    // the channel count and bit depth read afterwards describe the expanded output.
    png_set_expand(png);  // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
    // PNG stores 16-bit samples big-endian; swapping puts the low byte first for reading as
    // `uint16_t` words.
    if (png_get_bit_depth(png, info) == 16) png_set_swap(png);
    // Makes `png_read_image` run all Adam7 passes, so an interlaced file lands in full rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out->width = static_cast<int32_t>(png_get_image_width(png, info));
    out->height = static_cast<int32_t>(png_get_image_height(png, info));
    out->channels = png_get_channels(png, info);
    // After expansion the depth is 8 or 16, so every PNG decodes to `bytes` or `words`.
    out->kind = png_get_bit_depth(png, info) == 16 ? 16 : 8;
    size_t count = static_cast<size_t>(out->width) * out->height * out->channels;
    rows.resize(static_cast<size_t>(out->height));
    // Each row pointer addresses width * channels samples in the chosen vector, which lets libpng
    // decode straight into the final storage.
    if (out->kind == 16) {
        out->words.resize(count);
        for (int32_t y = 0; y < out->height; ++y)
            rows[y] = reinterpret_cast<png_bytep>(out->words.data() +
                                                  static_cast<size_t>(y) * out->width * out->channels);
    } else {
        out->bytes.resize(count);
        for (int32_t y = 0; y < out->height; ++y)
            rows[y] = out->bytes.data() + static_cast<size_t>(y) * out->width * out->channels;
    }
    png_read_image(png, rows.data());
    // Consumes the chunks after the image data; their contents are not kept.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The file is created before libpng is set up, so an unwritable path fails without touching
// libpng. Each later failure closes the file.
bool writePng(const std::string& path, const Document& doc, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        if (error) *error = "cannot create " + path;
        return false;
    }
    const int32_t channels = samplePlanes(doc);
    // Both 16-bit and float documents are written as 16-bit PNG.
    const bool sixteen = doc.depth != 8;
    // One row of interleaved samples, two bytes each when sixteen.
    std::vector<uint8_t> row(static_cast<size_t>(doc.width) * channels * (sixteen ? 2 : 1));
    std::string message;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // `setjmp` sits inside the condition: a later `pngError` jump re-enters here with both structs
    // set and takes the cleanup branch.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        if (png) png_destroy_write_struct(&png, &info);
        std::fclose(file);
        if (error) *error = "PNG: " + message;
        return false;
    }
    png_init_io(png, file);
    int colorType = doc.colorPlanes == 1 ? (doc.hasAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                                         : (doc.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(doc.width), static_cast<png_uint_32>(doc.height),
                 sixteen ? 16 : 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < doc.height; ++y) {
        for (int32_t x = 0; x < doc.width; ++x) {
            for (int32_t c = 0; c < channels; ++c) {
                size_t i = static_cast<size_t>(x) * channels + c;
                float v = getSample(doc, x, y, c);
                if (!sixteen) {
                    // 8-bit document samples go out as they are.
                    row[i] = static_cast<uint8_t>(v);
                    continue;
                }
                uint32_t w;
                if (doc.depth == 16) {
                    // From the 0..32768 scale to 0..65535 with rounding: 32768 gives 65535, and
                    // 16384 gives 32768. The clamp caps anything above 32768 at 65535.
                    w = (static_cast<uint32_t>(v) * 65535u + 16384u) / 32768u;
                    if (w > 65535u) w = 65535u;
                } else {
                    // Float samples are clamped to 0..1 and then scaled to the full 16-bit range.
                    double f = v < 0 ? 0 : v > 1 ? 1 : v;
                    w = static_cast<uint32_t>(std::lround(f * 65535.0));
                }
                row[2 * i] = static_cast<uint8_t>(w >> 8);  // PNG stores big-endian
                row[2 * i + 1] = static_cast<uint8_t>(w);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may only reach the disk at close, so a failing close counts as a failed
    // write.
    if (std::fclose(file) != 0) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

// ---- TIFF ----------------------------------------------------------------------------------------

std::string gTiffMessage;

// libtiff handlers carry no context, so the formatted text goes to the shared `gTiffMessage`.
// Longer messages are cut at 511 characters, each new message replaces the last, and the module
// name is ignored.
void tiffError(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    gTiffMessage = text;
}

// libtiff warnings are dropped.
void tiffWarning(const char*, const char*, va_list) {}

// Installs the handlers process-wide; every TIFF read and write calls it before opening a file.
void quietTiff() {
    TIFFSetErrorHandler(tiffError);
    TIFFSetWarningHandler(tiffWarning);
}

// The most bytes one byte of a strip can unpack into, by compression scheme; 0 for a scheme
// whose packing has no bound relied on here.
uint64_t largestUnpackRatio(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        // A run of at most 128 equal bytes takes two: its count and its value.
        return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return kDeflateLargestRatio;
    case COMPRESSION_LZW:
        // Every code takes at least 9 bits and stands for one entry of the decoder's table, whose
        // entries are each one byte longer than an earlier one: none is longer than the table
        // (libtiff's holds 4096 codes and 1023 more for old files, 5119), so a byte carries at
        // most 5119 * 8 / 9 < 4551 bytes.
        return 4551;
    default:
        // Zero makes `tiffDataCanHoldPicture` test such a file by unpacking every row once.
        return 0;
    }
}

// Refuses a header whose picture the file's strips cannot hold: their bytes (as the header counts
// them, at most the file's) unpacked at the scheme's largest ratio. The other schemes pack without
// such a bound; there every row is unpacked once into a row's buffer, and a strip that ends early
// is refused, before the picture is allocated.
bool tiffDataCanHoldPicture(TIFF* tif, uint32_t width, uint32_t height, std::string* refusal) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // The file size comes from libtiff's own size callback on its client data.
    const uint64_t fileBytes = static_cast<uint64_t>(TIFFGetSizeProc(tif)(TIFFClientdata(tif)));
    uint64_t dataBytes = fileBytes;
    uint64_t* counts = nullptr;
    // `dataBytes` ends as the smaller of the strip total and the file size. The sum stops as soon
    // as it reaches the file size.
    if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts) {
        uint64_t sum = 0;
        for (uint32_t s = 0, n = TIFFNumberOfStrips(tif); s < n && sum < fileBytes; ++s) sum += counts[s];
        if (sum < dataBytes) dataBytes = sum;
    }
    // Example: 1000 x 1000 RGB at 8 bits needs 3 000 000 bytes. With 100 000 bytes of strips, an
    // uncompressed file is refused, while PackBits allows up to 6 400 000.
    const uint64_t pictureBytes = static_cast<uint64_t>(height) * static_cast<uint64_t>(TIFFScanlineSize64(tif));
    const std::string claim = "the picture claims " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels, more than its " + std::to_string(fileBytes) + "-byte file can hold";
    if (const uint64_t ratio = largestUnpackRatio(compression)) {
        if (pictureBytes <= dataBytes * ratio) return true;
        *refusal = claim + (compression == COMPRESSION_NONE
                                ? " uncompressed"
                                : " (" + std::to_string(dataBytes) + " bytes of strips, which unpack into at most " +
                                      std::to_string(ratio) + " times as many)");
        return false;
    }
    // Each row is unpacked into a one-row buffer, so memory stays bounded by a row. `readTiff`
    // reads the rows again afterwards.
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
            *refusal = claim + " (its row " + std::to_string(y) + " does not unpack: " + gTiffMessage + ")";
            return false;
        }
    }
    return true;
}

bool readTiff(const std::string& path, Decoded* out, std::string* error) {
    // The handlers are installed and the message cleared, so any error text reported comes from
    // this file.
    quietTiff();
    gTiffMessage.clear();
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        if (error) *error = "TIFF: cannot open " + path + " " + gTiffMessage;
        return false;
    }
    uint32_t width = 0, height = 0;
    uint16_t spp = 1, bits = 8, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // Accepts strips with interleaved samples, 1 to 4 samples per pixel, 8- or 16-bit unsigned or
    // 32-bit float, and 1 to 1 000 000 pixels on each side.
    bool supported = !TIFFIsTiled(tif) && planar == PLANARCONFIG_CONTIG && spp >= 1 && spp <= 4 &&
                     ((format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16)) ||
                      (format == SAMPLEFORMAT_IEEEFP && bits == 32)) &&
                     width > 0 && height > 0 && width <= 1000000 && height <= 1000000;
    if (!supported) {
        TIFFClose(tif);
        if (error) *error = "TIFF: only strip-based 8/16-bit integer or 32-bit float images";
        return false;
    }
    std::string refusal;
    // qhost's own limit first: it bounds the rows a codec without a packing bound is tried on.
    if (!pictureSizeAcceptable(width, height, 0, 0, &refusal) ||
        !tiffDataCanHoldPicture(tif, width, height, &refusal)) {
        TIFFClose(tif);
        if (error) *error = "TIFF: " + refusal;
        return false;
    }
    out->width = static_cast<int32_t>(width);
    out->height = static_cast<int32_t>(height);
    out->channels = spp;
    // `kind` equals the bit count, so it selects `bytes`, `words` or `floats` like `bits` does.
    out->kind = bits == 32 ? 32 : bits;
    size_t perRow = static_cast<size_t>(width) * spp;
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
    // The row buffer is grown to at least one packed row, so each `memcpy` below copies whole rows
    // without reading past it.
    if (line.size() < perRow * (bits / 8)) line.resize(perRow * (bits / 8));
    if (bits == 8) out->bytes.resize(perRow * height);
    if (bits == 16) out->words.resize(perRow * height);
    if (bits == 32) out->floats.resize(perRow * height);
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
            TIFFClose(tif);
            if (error) *error = "TIFF: read error " + gTiffMessage;
            return false;
        }
        // Rows are copied as raw bytes into the vector matching the sample size.
        size_t bytes = perRow * (bits / 8);
        if (bits == 8) std::memcpy(out->bytes.data() + y * perRow, line.data(), bytes);
        if (bits == 16) std::memcpy(out->words.data() + y * perRow, line.data(), bytes);
        if (bits == 32) std::memcpy(out->floats.data() + y * perRow, line.data(), bytes);
    }
    TIFFClose(tif);
    return true;
}

bool writeTiff(const std::string& path, const Document& doc, std::string* error) {
    quietTiff();
    gTiffMessage.clear();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) {
        if (error) *error = "TIFF: cannot create " + path + " " + gTiffMessage;
        return false;
    }
    // Samples per pixel include alpha.
    const uint16_t spp = static_cast<uint16_t>(samplePlanes(doc));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(doc.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(doc.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(doc.depth));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                 static_cast<uint16_t>(doc.depth == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 static_cast<uint16_t>(doc.colorPlanes == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(COMPRESSION_NONE));
    // Passing 0 lets libtiff choose the rows per strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    // Alpha is declared as one unassociated extra sample.
    if (doc.hasAlpha) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(1), &extra);
    }
    std::vector<uint8_t> row(documentRowBytes(doc));
    bool ok = true;
    for (int32_t y = 0; y < doc.height && ok; ++y) {
        std::memcpy(row.data(), sampleAddress(doc, 0, y, 0), row.size());
        // 16-bit documents hold 0..32768, rescaled to 0..65535 with the same rounding as
        // `writePng` (32768 gives 65535).
        if (doc.depth == 16) {
            // Integer TIFFs use the full 16-bit range like PNG.
            for (size_t i = 0; i + 1 < row.size(); i += 2) {
                uint16_t v;
                std::memcpy(&v, &row[i], 2);
                uint32_t w = (uint32_t(v) * 65535u + 16384u) / 32768u;
                v = static_cast<uint16_t>(w > 65535u ? 65535u : w);
                std::memcpy(&row[i], &v, 2);
            }
        }
        // Writing stops at the first failed row; the file is still closed.
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
    TIFFClose(tif);
    // The returned value reflects only the row writes.
    if (!ok && error) *error = "TIFF: write error " + gTiffMessage;
    return ok;
}

// Compares the tail of `path` case-insensitively for ASCII letters; `suffix` must be given in
// lower case. For example, "A.TIFF" matches ".tiff".
bool hasSuffix(const std::string& path, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (path.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = path[path.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// Any other path, whatever its extension, is handled as PNG by `readImageFile` and
// `writeImageFile`.
bool isTiffPath(const std::string& path) { return hasSuffix(path, ".tif") || hasSuffix(path, ".tiff"); }

}  // namespace

bool readImageFile(const std::string& path, const ReadOptions& options, Document* doc,
                   std::string* error) {
    // Held in a `unique_ptr`, so the sample vectors are freed on every return path.
    auto decoded = std::make_unique<Decoded>();
    if (isTiffPath(path)) {
        if (!readTiff(path, decoded.get(), error)) return false;
    } else {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            if (error) *error = "cannot open " + path;
            return false;
        }
        // The file is closed whether or not decoding succeeded.
        bool ok = decodePngInto(file, nullptr, decoded.get(), error);
        std::fclose(file);
        if (!ok) return false;
    }
    return toDocument(*decoded, options, doc);
}

// Decodes PNG bytes already in memory. The buffer size serves as the file size for the deflate
// bound.
bool decodePng(const uint8_t* data, size_t size, const ReadOptions& options, Document* doc,
               std::string* error) {
    auto decoded = std::make_unique<Decoded>();
    PngSource source{data, size, 0};
    if (!decodePngInto(nullptr, &source, decoded.get(), error)) return false;
    return toDocument(*decoded, options, doc);
}

// Only the extension chooses the format: .tif or .tiff gives TIFF, anything else PNG.
bool writeImageFile(const std::string& path, const Document& doc, std::string* error) {
    if (isTiffPath(path)) return writeTiff(path, doc, error);
    return writePng(path, doc, error);
}

// The built-in picture goes through the same in-memory PNG path as `decodePng`, with the same
// options.
bool loadSamplePicture(const ReadOptions& options, Document* doc, std::string* error) {
    return decodePng(kSamplePicture, kSamplePictureSize, options, doc, error);
}

}  // namespace qhost
