// Documents as image files (sample conversions, PNG and TIFF round trips) and the qhost command line.
#include <gtest/gtest.h>
#include <tiffio.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qhost/cli.h"
#include "qhost/imagefile.h"
#include "qhost/module.h"

namespace {

using qhost::Document;
using qhost::ReadOptions;

// Named by this process too: another test program on the machine may use the same names at once.
std::string tempPath(const std::string& name) {
#if defined(_WIN32)
    const unsigned long process = GetCurrentProcessId();
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    return ::testing::TempDir() + "qhost_" + std::to_string(process) + "_" + name;
}

Document roundTrip(const Document& doc, const std::string& name, int32_t depth = 0) {
    std::string error;
    const std::string path = tempPath(name);
    // Uses EXPECT rather than ASSERT so that a failed write still goes on to the read and the
    // cleanup; on failure the caller gets whatever the read left in the returned document.
    EXPECT_TRUE(qhost::writeImageFile(path, doc, &error)) << error;
    Document back;
    ReadOptions options;
    // With the default depth of 0 the read keeps the file's own depth, as RoundTrips checks by
    // comparing back.depth with the depth that was written.
    options.depth = depth;
    EXPECT_TRUE(qhost::readImageFile(path, options, &back, &error)) << error;
    // The file is removed before returning, so repeated calls with the same name inside one test
    // do not collide.
    std::remove(path.c_str());
    return back;
}

TEST(QhostFiles, SampleDecodesAtEveryDepth) {
    std::string error;
    Document eight;
    ASSERT_TRUE(qhost::loadSamplePicture(ReadOptions(), &eight, &error)) << error;
    EXPECT_EQ(eight.width, 600);
    EXPECT_EQ(eight.height, 400);
    EXPECT_EQ(eight.depth, 8);
    EXPECT_EQ(eight.colorPlanes, 3);
    EXPECT_FALSE(eight.hasAlpha);
    // Each deeper decode of the same sample must equal the 8-bit decode scaled: 16-bit to
    // 0..32768, and 32-bit to 0..1.
    for (int32_t depth : {16, 32}) {
        SCOPED_TRACE(depth);
        ReadOptions options;
        options.depth = depth;
        Document deep;
        ASSERT_TRUE(qhost::loadSamplePicture(options, &deep, &error)) << error;
        ASSERT_EQ(deep.depth, depth);
        // Samples a sparse grid, every 7th row and every 5th column, to keep the nested loops
        // short while still covering the whole picture.
        for (int32_t y = 0; y < 400; y += 7)
            for (int32_t x = 0; x < 600; x += 5)
                for (int32_t p = 0; p < 3; ++p) {
                    const uint32_t v = static_cast<uint32_t>(qhost::getSample(eight, x, y, p));
                    // The +127 rounds to nearest. For v = 255: (255·32768 + 127) / 255 = 32768.
                    // For v = 1: 32895 / 255 = 129. Floats are plain v / 255.
                    const float want = depth == 16 ? float((v * 32768 + 127) / 255) : float(v) / 255.0f;
                    ASSERT_EQ(qhost::getSample(deep, x, y, p), want) << x << "," << y;
                }
    }
    // Requests grey plus alpha together: the sample has no alpha, so the decoder must add an
    // opaque plane.
    ReadOptions grey;
    grey.grey = true;
    grey.alpha = true;
    Document g;
    ASSERT_TRUE(qhost::loadSamplePicture(grey, &g, &error)) << error;
    EXPECT_EQ(g.colorPlanes, 1);
    EXPECT_TRUE(g.hasAlpha);
    // Uses the standard luma weights 0.299, 0.587 and 0.114; the 0.5 tolerance allows for the
    // rounding of the grey sample to an 8-bit integer.
    const double mix = 0.299 * qhost::getSample(eight, 10, 20, 0) + 0.587 * qhost::getSample(eight, 10, 20, 1) +
                       0.114 * qhost::getSample(eight, 10, 20, 2);
    EXPECT_NEAR(qhost::getSample(g, 10, 20, 0), mix, 0.5);
    // The added alpha plane is opaque, which is 255 at 8 bits.
    EXPECT_EQ(qhost::getSample(g, 10, 20, 1), 255.0f);
}

TEST(QhostFiles, RoundTrips) {
    struct Row {
        const char* name;
        const char* file;
        int32_t depth, colors;
        bool alpha;
    };
    // Covers PNG at 8 and 16 bits and TIFF at 16 and 32 bits, with and without alpha; the two TIFF
    // file name suffixes differ between rows.
    const Row rows[] = {
        {"8-bit RGB PNG", "rgb8.png", 8, 3, false},     {"8-bit grey+alpha PNG", "ga8.png", 8, 1, true},
        {"16-bit RGBA PNG", "rgba16.png", 16, 3, true}, {"16-bit grey PNG", "g16.png", 16, 1, false},
        {"float RGBA TIFF", "rgba32.tif", 32, 3, true}, {"float grey TIFF", "g32.tiff", 32, 1, false},
        {"16-bit RGB TIFF", "rgb16.tif", 16, 3, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The 37 × 23 size is odd in both directions, so rows do not line up with any power-of-two
        // packing.
        Document doc = qhost::makeDocument(37, 23, row.depth, row.colors, row.alpha);
        qhost::fillTestPattern(doc);
        // The extremes of each scale, and floats outside 0..1 that only a float file keeps.
        qhost::setSample(doc, 0, 0, 0, qhost::fullSampleValue(doc));
        qhost::setSample(doc, 1, 0, 0, 0);
        // For 16-bit rows, x = 2 holds 1, the smallest non-zero step, so it must survive the
        // scaling both ways.
        qhost::setSample(doc, 2, 0, 0, row.depth == 32 ? 1.5f : 1.0f);
        if (row.depth == 32) qhost::setSample(doc, 3, 0, 0, -0.25f);
        Document back = roundTrip(doc, row.file);
        EXPECT_EQ(back.width, 37);
        EXPECT_EQ(back.colorPlanes, row.colors);
        EXPECT_EQ(back.hasAlpha, row.alpha);
        EXPECT_EQ(back.depth, row.depth);
        // Exact equality of the whole pixel buffer: every format here must be lossless at its own
        // depth, including the out-of-range floats.
        EXPECT_EQ(back.pixels, doc.pixels);
    }
}

// A 16-bit document's 0..32768 fills the file's whole 0..65535.
TEST(QhostFiles, SixteenBitScale) {
    Document doc = qhost::makeDocument(3, 1, 16, 1, false);
    // Expected results after writing at 16 bits and reading as float. 32768 becomes 65535 in the
    // file, so it reads as 1.0. 16384 gives 32767.5, which rounds to 32768. 1 gives 1.99997, which
    // rounds to 2.
    qhost::setSample(doc, 0, 0, 0, 32768);
    qhost::setSample(doc, 1, 0, 0, 16384);
    qhost::setSample(doc, 2, 0, 0, 1);
    Document asFloat = roundTrip(doc, "scale16.png", 32);
    EXPECT_EQ(qhost::getSample(asFloat, 0, 0, 0), 1.0f);
    EXPECT_EQ(qhost::getSample(asFloat, 1, 0, 0), 32768.0f / 65535.0f);
    EXPECT_EQ(qhost::getSample(asFloat, 2, 0, 0), 2.0f / 65535.0f);
}

TEST(QhostFiles, UnreadableInputs) {
    std::string error;
    Document doc;
    // The path is only named and never written, so the read fails on a missing file.
    EXPECT_FALSE(qhost::readImageFile(tempPath("missing.png"), ReadOptions(), &doc, &error));
    // Only the first four bytes are set and the other twelve are zero, so the buffer starts like a
    // PNG but cannot be decoded.
    const uint8_t notPng[16] = {0x89, 'P', 'N', 'G', 1, 2, 3, 4};
    EXPECT_FALSE(qhost::decodePng(notPng, sizeof notPng, ReadOptions(), &doc, &error));
    // A failed decode must also leave a message.
    EXPECT_FALSE(error.empty());
}

// CRC-32 of PNG chunks, for patching a header.
uint32_t chunkCrc(const uint8_t* data, size_t size) {
    // Standard reflected CRC-32: start from all ones, run over the data, and invert at the end.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// A header claiming more pixels than the file holds is refused with a message, before anything of
// that size is allocated.
TEST(QhostFiles, HeadersClaimingMoreThanTheFileHolds) {
    // A 1 × 1 file is written, so the real file is tiny compared with any patched size.
    Document tiny = qhost::makeDocument(1, 1, 8, 1, false);
    const std::string path = tempPath("tiny.png");
    std::string error;
    ASSERT_TRUE(qhost::writeImageFile(path, tiny, &error)) << error;
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        // Reads the whole file byte by byte; if the open fails, bytes stays empty and the ASSERT
        // below stops the test.
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    std::remove(path.c_str());
    // A PNG needs its 8-byte signature plus the IHDR length, type, 13 data bytes and CRC; the last
    // of those ends at byte 33.
    ASSERT_GT(bytes.size(), 33u);
    // The patched sizes are 10^12 pixels, 3.6·10^9 pixels, and a thin 1 × 100000 strip. Each
    // claims more than the tiny file can hold.
    const uint32_t sides[][2] = {{1000000, 1000000}, {60000, 60000}, {1, 100000}};
    for (const auto& side : sides) {
        SCOPED_TRACE(std::to_string(side[0]) + " x " + std::to_string(side[1]));
        std::vector<uint8_t> b = bytes;
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 4; ++k) b[16 + 4 * i + k] = static_cast<uint8_t>(side[i] >> (24 - 8 * k));
        // The CRC covers the 4-byte chunk type and the 13 data bytes, starting at offset 12. It is
        // recomputed so that the decoder reaches its size check instead of failing on a bad
        // checksum.
        const uint32_t crc = chunkCrc(&b[12], 17);
        for (int k = 0; k < 4; ++k) b[29 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
        Document doc;
        error.clear();
        EXPECT_FALSE(qhost::decodePng(b.data(), b.size(), ReadOptions(), &doc, &error));
        // The refusal is identified by the text of its message, not just by the false result.
        EXPECT_NE(error.find("more than its"), std::string::npos) << error;
    }
}

// A TIFF of 162 bytes whose header claims 16384 x 16384 uncompressed float RGB pixels (over three
// gigabytes), within qhost's pixel limit: its one strip says it holds 16 bytes.
const uint8_t kTiffClaimingGigabytes[] = {
    0x49, 0x49, 0x2a, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x01, 0x04, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x01, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x40,
    0x00, 0x00, 0x02, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x03, 0x01,
    0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00,
    0x00, 0x00, 0x15, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x16, 0x01,
    0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x17, 0x01, 0x04, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x1c, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x53, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00,
};

void writeFile(const std::string& path, const void* bytes, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT inside a void helper only returns from the helper; the calling test carries on.
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(bytes, 1, size, f), size);
    std::fclose(f);
}

std::string fileText(std::FILE* f) {
    std::string text;
    // Rewinds first, because the command has just written to the stream and its position is at the
    // end.
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}

// Inputs no user means to give: each is refused with a message before anything of the size it
// claims is read or allocated, and the command ends with 2 (a file that could not be used).
TEST(QhostCommandLine, HostileInputsAreRefused) {
    const std::string tiff = tempPath("claims-gigabytes.tif");
    // The crafted bytes are written out, because the command line reads its input from a path.
    writeFile(tiff, kTiffClaimingGigabytes, sizeof kTiffClaimingGigabytes);
    const std::string descriptor = tempPath("good.descriptor"), badBool = tempPath("bad-bool.descriptor"),
                      huge = tempPath("huge.descriptor");
    const std::string good = "0001 long 5\n0002 bool true\n0003 bool false\n";
    writeFile(descriptor, good.data(), good.size());
    const std::string maybe = "0001 long 5\n0002 bool maybe\n";
    writeFile(badBool, maybe.data(), maybe.size());
    // One byte more than 1048576, the limit quoted in the expected messages.
    const std::string megabyte((1 << 20) + 1, '\n');
    writeFile(huge, megabyte.data(), megabyte.size());
    std::string folder = ::testing::TempDir();
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();

    struct Row {
        const char* name;
        std::vector<std::string> args;  // before the module
        std::string input;              // "" the sample
        int exitCode;
        const char* message;            // a part of what the command says on its error stream
    };
    const std::vector<Row> rows = {
        {"a 162-byte TIFF claiming 16384 x 16384 float pixels", {}, tiff, 2,
         "more than its 162-byte file can hold"},
        {"a descriptor with a bool that is neither true nor false", {"--load-descriptor", badBool}, "", 2,
         "malformed boolean (true or false): 0002 bool maybe"},
        {"a folder as the descriptor", {"--load-descriptor", folder}, "", 2, "is not a regular file"},
#if !defined(_WIN32)
        {"a device without end as the descriptor", {"--load-descriptor", "/dev/zero"}, "", 2,
         "/dev/zero is not a regular file"},
#endif
        {"a descriptor file over a megabyte", {"--load-descriptor", huge}, "", 2,
         "is larger than a descriptor file (1048576 bytes)"},
        {"a missing descriptor", {"--load-descriptor", tempPath("no-such.descriptor")}, "", 2, "cannot read"},
        {"a folder as the kept parameters block", {"--params-in", folder}, "", 2,
         "is not a regular file: a parameters block is read from a file"},
        {"a kept parameters block over a megabyte", {"--params-in", huge}, "", 2,
         "is larger than a parameters block file (1048576 bytes)"},
        {"a sound descriptor still plays", {"--load-descriptor", descriptor}, "", 0, ""},
    };
    // The same passthrough module and output path are reused for every row; the output is removed
    // after each one.
    const std::string module = qhost::moduleBesideExecutable("passthrough");
    const std::string output = tempPath("hostile-out.png");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        // The options come first, then the module, then the input (or --sample when the row gives
        // none), and last the output.
        args.insert(args.end(), {module, row.input.empty() ? "--sample" : row.input, output});
        qhost::CommandLine command;
        std::string error;
        ASSERT_TRUE(qhost::parseCommandLine(args, &command, &error)) << error;
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        // Separate temporary streams are used for out and err, so only the error stream is
        // searched for the message.
        EXPECT_EQ(qhost::runCommandLine(command, out, err), row.exitCode);
        const std::string said = fileText(err);
        // For the sound row the message is empty, which find always matches, so the next check
        // requires the error stream to be empty as well.
        EXPECT_NE(said.find(row.message), std::string::npos) << said;
        if (row.exitCode == 0) {
            EXPECT_EQ(said, "");
        }
        std::fclose(out);
        std::fclose(err);
        std::remove(output.c_str());
    }
    // Removes the files made at the start; the output was already removed inside the loop.
    for (const std::string& path : {tiff, descriptor, badBool, huge}) std::remove(path.c_str());
}

// The 162-byte header above with another compression scheme: its one strip of 16 bytes cannot
// unpack into the three gigabytes it claims under any of them.
std::vector<uint8_t> tiffClaimingGigabytes(uint16_t compression) {
    // Copies the fixed header so that each compression patches its own vector.
    std::vector<uint8_t> b(kTiffClaimingGigabytes, kTiffClaimingGigabytes + sizeof kTiffClaimingGigabytes);
    // The fourth directory entry is the compression's; its value follows tag, type and count.
    b[0x1a + 3 * 12 + 8] = static_cast<uint8_t>(compression);
    // The value is written low byte first, matching the byte order of the rest of the header.
    b[0x1a + 3 * 12 + 9] = static_cast<uint8_t>(compression >> 8);
    return b;
}

struct CraftedTiff {
    const char* name;
    uint16_t compression;
};
// The header differs between these entries only in its compression value.
const CraftedTiff kCraftedTiffs[] = {
    {"uncompressed", COMPRESSION_NONE},   {"PackBits", COMPRESSION_PACKBITS},
    {"LZW", COMPRESSION_LZW},             {"Deflate", COMPRESSION_ADOBE_DEFLATE},
    {"old Deflate", COMPRESSION_DEFLATE}, {"Zstandard, whose packing has no bound", COMPRESSION_ZSTD},
};

// Reads every crafted header; the names of those not refused with the file's size in the message.
std::string craftedTiffsNotRefused() {
    std::string wrong;
    // All entries reuse one temporary path, which is safe because each file is written, read and
    // removed before the next.
    for (const CraftedTiff& crafted : kCraftedTiffs) {
        const std::vector<uint8_t> bytes = tiffClaimingGigabytes(crafted.compression);
        const std::string path = tempPath("crafted.tif");
        writeFile(path, bytes.data(), bytes.size());
        Document doc;
        std::string error;
        const bool read = qhost::readImageFile(path, ReadOptions(), &doc, &error);
        std::remove(path.c_str());
        // A header counts as wrong if it was read at all, or if it was refused without the
        // file-size message.
        if (read || error.find("more than its 162-byte file can hold") == std::string::npos)
            wrong += std::string(crafted.name) + ": " + (read ? "read" : error) + "\n";
    }
    return wrong;
}

// A TIFF header whose strips cannot unpack into the picture it claims is refused at once, with a
// message, whatever its compression.
TEST(QhostFiles, TiffStripsThatCannotHoldTheirPicture) {
    for (const CraftedTiff& crafted : kCraftedTiffs) {
        SCOPED_TRACE(crafted.name);
        const std::vector<uint8_t> bytes = tiffClaimingGigabytes(crafted.compression);
        const std::string path = tempPath("crafted.tif");
        writeFile(path, bytes.data(), bytes.size());
        Document doc;
        std::string error;
        // Times the read: a refusal that comes from the header alone should be far under a second,
        // while unpacking gigabytes would not.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(qhost::readImageFile(path, ReadOptions(), &doc, &error));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::remove(path.c_str());
        // A 32-bit libtiff refuses these headers itself when it opens them: their strip size
        // does not fit its sizes.
        const bool refused =
            error.find("TIFF: the picture claims 16384 x 16384 pixels, more than its 162-byte file can hold") !=
                std::string::npos ||
            (sizeof(void*) == 4 && error.find("TIFF: cannot open") != std::string::npos);
        EXPECT_TRUE(refused) << error;
        EXPECT_LT(seconds, 1.0);
        // A refused read must leave no pixels in the document.
        EXPECT_TRUE(doc.pixels.empty());
    }
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Reads the crafted headers with the address space capped at what is mapped plus 256 MB (a
// twelfth of one claimed picture); prints those not refused and returns the exit code.
int readCraftedTiffsWithCappedAddressSpace() {
    long pages = 0;
    // The first field of /proc/self/statm is the process's total size in pages. If it cannot be
    // read, pages stays 0 and the cap becomes 256 MB alone.
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    // The cap applies to the whole process, which is why this runs only inside the child of
    // EXPECT_EXIT.
    setrlimit(RLIMIT_AS, &limit);
    const std::string wrong = craftedTiffsNotRefused();
    // The list is printed even when empty, because the test's regular expression matches the exact
    // text "not refused: []".
    std::fprintf(stderr, "not refused: [%s]\n", wrong.c_str());
    return wrong.empty() ? 0 : 1;
}

// The refusals come before anything of the picture's size is allocated: with little address space
// left, every crafted header is still refused with its message.
TEST(QhostFiles, TiffRefusalsAllocateNothingLarge) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::exit(readCraftedTiffsWithCappedAddressSpace()), ::testing::ExitedWithCode(0),
                "not refused: \\[\\]");
}
#endif

// Writes the document as a TIFF of one strip (the most a strip packs) in the given compression.
bool writeTiffWith(const std::string& path, const Document& doc, uint16_t compression) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    // The sample count includes alpha, so an RGBA document writes four floats per pixel and grey
    // with alpha writes two.
    const uint16_t spp = static_cast<uint16_t>(doc.colorPlanes + (doc.hasAlpha ? 1 : 0));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(doc.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(doc.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(32));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, static_cast<uint16_t>(SAMPLEFORMAT_IEEEFP));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG));
    // Two samples (grey plus alpha) still count as MINISBLACK; only three or more are treated as
    // RGB.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // Setting rows per strip to the full height makes the whole picture a single strip, the case
    // in which a compression packs the most into one strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(doc.height));
    std::vector<float> row(static_cast<size_t>(doc.width) * spp);
    bool ok = true;
    for (int32_t y = 0; y < doc.height && ok; ++y) {
        for (int32_t x = 0; x < doc.width; ++x)
            for (int32_t c = 0; c < spp; ++c) row[static_cast<size_t>(x) * spp + c] = qhost::getSample(doc, x, y, c);
        // TIFFWriteScanline returns -1 on error; the loop stops at the first failed row, and the
        // file is still closed.
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// Ordinary TIFFs still read: a blank picture, which each scheme packs as tightly as it can, and a
// pattern, in every compression, and the large files qhost itself writes at each depth.
TEST(QhostFiles, OrdinaryTiffsStillRead) {
    for (const CraftedTiff& scheme : kCraftedTiffs) {
        // Skips schemes that this libtiff build was compiled without, such as one that may lack
        // Zstandard.
        if (!TIFFIsCODECConfigured(scheme.compression)) continue;
        for (bool blank : {true, false}) {
            SCOPED_TRACE(std::string(scheme.name) + (blank ? ", blank" : ", pattern"));
            // An 800 × 600 float RGB picture is 5,760,000 bytes. A blank one packs far smaller
            // than that, so a real file with a high ratio must pass the size checks that refuse
            // the crafted headers.
            Document doc = qhost::makeDocument(800, 600, 32, 3, false);
            if (!blank) qhost::fillTestPattern(doc);
            const std::string path = tempPath("scheme.tif");
            ASSERT_TRUE(writeTiffWith(path, doc, scheme.compression));
            Document back;
            std::string error;
            EXPECT_TRUE(qhost::readImageFile(path, ReadOptions(), &back, &error)) << error;
            std::remove(path.c_str());
            EXPECT_EQ(back.pixels, doc.pixels);
        }
    }
    for (int32_t depth : {8, 16, 32}) {
        SCOPED_TRACE(depth);
        // 2000 × 1500 RGBA files are written by qhost itself at each depth, so its own output must
        // not trip its reader's limits.
        Document doc = qhost::makeDocument(2000, 1500, depth, 3, true);
        qhost::fillTestPattern(doc);
        Document back = roundTrip(doc, "large.tif");
        EXPECT_EQ(back.width, 2000);
        // EXPECT_TRUE on == is used here rather than EXPECT_EQ, so a failure does not print
        // millions of samples.
        EXPECT_TRUE(back.pixels == doc.pixels);
    }
}

TEST(QhostCommandLine, Parsing) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool ok;
    };
    const Row rows[] = {
        {"module only", {"m.so"}, true},
        {"every option", {"--depth", "16", "--grey", "--alpha", "--filter-case", "4", "--mask", "ellipse", "--rect",
                          "1,2,30,40", "--float-coord", "0,-3", "--padding", "3", "--processors", "2", "--no-advance-state", "--image-mode",
                          "7", "--host-sig", "QHST", "--runs", "2", "--about", "--timing", "--before", "b.png",
                          "--log", "m.so", "in.png", "out.png"},
         true},
        {"sample by name", {"m.so", "--sample", "out.png"}, true},
        {"no module", {"--grey"}, false},
        {"bad depth", {"--depth", "12", "m.so"}, false},
        {"missing value", {"m.so", "--depth"}, false},
        {"empty rectangle", {"--rect", "5,5,5,9", "m.so"}, false},
        {"floatCoord of one number", {"--float-coord", "5", "m.so"}, false},
        {"floatCoord of three numbers", {"--float-coord", "5,6,7", "m.so"}, false},
        {"unknown option", {"--frobnicate", "m.so"}, false},
        {"four arguments", {"m.so", "a", "b", "c"}, false},
        {"short host signature", {"--host-sig", "8BI", "m.so"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qhost::CommandLine command;
        std::string error;
        EXPECT_EQ(qhost::parseCommandLine(row.args, &command, &error), row.ok) << error;
    }
    qhost::CommandLine command;
    std::string error;
    // Reparses the every-option row to check that each value lands in its field.
    ASSERT_TRUE(qhost::parseCommandLine(rows[1].args, &command, &error)) << error;
    EXPECT_EQ(command.read.depth, 16);
    EXPECT_TRUE(command.read.grey);
    EXPECT_EQ(command.host.filterCase, 4);
    // In "1,2,30,40", the fourth number is the rectangle's right edge.
    EXPECT_EQ(command.host.filterRect.right, 40);
    EXPECT_TRUE(command.host.hasFilterRect);
    ASSERT_TRUE(command.host.floatCoord.has_value());
    // In "0,-3", the first number is v and the second is h, and a negative h is accepted.
    EXPECT_EQ(command.host.floatCoord->v, 0);
    EXPECT_EQ(command.host.floatCoord->h, -3);
    EXPECT_EQ(command.host.rowPadding, 3);
    EXPECT_FALSE(command.host.advanceState);
    EXPECT_EQ(command.host.imageMode, 7);
    EXPECT_EQ(command.host.hostSig, fourCharCode("QHST"));
    EXPECT_EQ(command.runs, 2);
    EXPECT_EQ(command.input, "in.png");
    EXPECT_EQ(command.output, "out.png");
}

// A profile is a preset of its host's options, which the other options given change wherever
// they stand: before the profile or after it, the same options. An unknown one is refused.
TEST(QhostCommandLine, ProfilesArePresetsOfHostOptions) {
    qhost::CommandLine command;
    std::string error;
    // The --padding given before the profile survives it: 3 is kept while the profile turns off
    // the three suites.
    ASSERT_TRUE(qhost::parseCommandLine({"--padding", "3", "--profile", "bare", "m.so"}, &command, &error)) << error;
    EXPECT_FALSE(command.host.bufferSuite);
    EXPECT_FALSE(command.host.scriptingRecord);
    EXPECT_FALSE(command.host.displayPixels);
    EXPECT_EQ(command.host.rowPadding, 3);
    // host-blend sets floatCoord to 0; --float-coord given beside it sets it to 2,3.
    const std::vector<std::string> orders[] = {
        {"--float-coord", "2,3", "--profile", "host-blend", "m.so"},
        {"--profile", "host-blend", "--float-coord", "2,3", "m.so"},
    };
    for (const std::vector<std::string>& args : orders) {
        SCOPED_TRACE(args[0]);
        ASSERT_TRUE(qhost::parseCommandLine(args, &command, &error)) << error;
        EXPECT_TRUE(command.host.hostBlendsSelection);
        ASSERT_TRUE(command.host.floatCoord.has_value());
        EXPECT_EQ(command.host.floatCoord->v, 2);
        EXPECT_EQ(command.host.floatCoord->h, 3);
    }
    // The rejected name must appear in the message.
    EXPECT_FALSE(qhost::parseCommandLine({"--profile", "nope", "m.so"}, &command, &error));
    EXPECT_NE(error.find("nope"), std::string::npos) << error;
    // The usage text must list the profile names.
    EXPECT_NE(qhost::usageText().find("host-blend"), std::string::npos);
}

TEST(QhostCommandLine, RunsTheModule) {
    const std::string module = qhost::moduleBesideExecutable("passthrough");
    struct Row {
        const char* name;
        std::vector<std::string> options;
        int exitCode;
        int32_t depth, planes;
    };
    const Row rows[] = {
        {"sample at 8 bits", {}, 0, 8, 3},
        {"16-bit grey with a selection, twice", {"--depth", "16", "--grey", "--mask", "ellipse", "--runs", "2"}, 0, 16, 1},
        {"32-bit with transparency and padded rows", {"--depth", "32", "--alpha", "--padding", "8"}, 0, 32, 4},
        {"multichannel refused", {"--image-mode", "7"}, 1, 8, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Float output goes to TIFF and the other depths to PNG.
        const std::string output = tempPath(row.depth == 32 ? "cli.tif" : "cli.png");
        const std::string before = tempPath("before.png");
        std::vector<std::string> args = row.options;
        // --before stores the picture that was handed to the module, and that file is read back
        // below.
        args.insert(args.end(), {"--before", before, module, "--sample", output});
        qhost::CommandLine command;
        std::string error;
        ASSERT_TRUE(qhost::parseCommandLine(args, &command, &error)) << error;
        std::FILE* sink = std::tmpfile();
        // One sink takes both streams, because only the exit code and the files are checked.
        EXPECT_EQ(qhost::runCommandLine(command, sink, sink), row.exitCode);
        std::fclose(sink);
        Document result;
        // Even in the refused row, an output file must exist at the sample's size and depth.
        ASSERT_TRUE(qhost::readImageFile(output, ReadOptions(), &result, &error)) << error;
        EXPECT_EQ(result.width, 600);
        EXPECT_EQ(result.depth, row.depth);
        // 4 planes for RGB plus alpha, and 1 for grey without alpha.
        EXPECT_EQ(qhost::samplePlanes(result), row.planes);
        Document given;
        EXPECT_TRUE(qhost::readImageFile(before, ReadOptions(), &given, &error)) << error;
        std::remove(output.c_str());
        std::remove(before.c_str());
    }
    qhost::CommandLine missing;
    std::string error;
    // Parsing only checks the shape of the arguments, so a missing module is accepted here and
    // fails only when the command runs.
    ASSERT_TRUE(qhost::parseCommandLine({tempPath("no-such-module")}, &missing, &error));
    std::FILE* sink = std::tmpfile();
    // A module that cannot be loaded ends with 2, the same code as an unusable file.
    EXPECT_EQ(qhost::runCommandLine(missing, sink, sink), 2);
    std::fclose(sink);
}

}  // namespace
