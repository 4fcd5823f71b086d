// The stand-in host's own record and advanceState delivery, driven as a module would drive them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qhost/host.h"

namespace {

using qhost::Document;
using qhost::Host;
using qhost::HostOptions;

// One delivered sample in the document's scale.
float delivered(const void* data, int32_t rowBytes, int32_t planes, int32_t depth, int32_t x, int32_t y,
                int32_t plane) {
    // Finds the sample from a byte offset: row y starts at y * rowBytes, and inside it the pixels
    // are interleaved, so (x * planes + plane) samples of depth / 8 bytes come before it. For
    // example, at depth 16 with 3 planes, pixel x 2, plane 1 sits (2 * 3 + 1) * 2 = 14 bytes into
    // its row.
    const uint8_t* p = static_cast<const uint8_t*>(data) + static_cast<size_t>(y) * rowBytes +
                       (static_cast<size_t>(x) * planes + plane) * (depth / 8);
    if (depth == 8) return *p;
    // The 16-bit and 32-bit reads go through memcpy because row padding can make the address odd;
    // with rowPadding 5 at depth 16, row 1 starts at byte 29. Any depth other than 8 or 16 is read
    // as a 32-bit float.
    if (depth == 16) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// The record is packed: its pointer fields are read by value, never bound to a reference.
const void* inData(const FilterRecord& r) { return r.inData; }
const void* outData(const FilterRecord& r) { return r.outData; }
const void* maskData(const FilterRecord& r) { return r.maskData; }

// Builds a document of the given size, depth and colour count, with a transparency plane when
// alpha is set, and fills it with the test pattern so that neighbouring samples differ.
Document patterned(int32_t w, int32_t h, int32_t depth, int32_t colors, bool alpha) {
    Document doc = qhost::makeDocument(w, h, depth, colors, alpha);
    qhost::fillTestPattern(doc);
    return doc;
}

// Sets the in and out rectangles and one plane range shared by both. VRect and Rect both run top,
// left, bottom, right, and each side is narrowed to int16_t. Coordinates past that range need the
// 32-bit rectangles instead.
void request(FilterRecord& r, VRect in, VRect out, int16_t lo, int16_t hi) {
    r.inRect = Rect{int16_t(in.top), int16_t(in.left), int16_t(in.bottom), int16_t(in.right)};
    r.outRect = Rect{int16_t(out.top), int16_t(out.left), int16_t(out.bottom), int16_t(out.right)};
    r.inLoPlane = r.outLoPlane = lo;
    r.inHiPlane = r.outHiPlane = hi;
}

// Gives the index that edge replication reads, clamped to 0..n-1: clampTo(-3, 8) is 0 and
// clampTo(12, 8) is 7. n must be at least 1.
int32_t clampTo(int32_t v, int32_t n) { return v < 0 ? 0 : v >= n ? n - 1 : v; }

TEST(QhostRecord, FieldsFollowTheDocument) {
    struct Row {
        const char* name;
        int32_t depth, colors;
        bool alpha, mask;
        int16_t mode, filterCase, planes, layerPlanes;
    };
    // The expected fields for each document. filterCase follows alpha and mask: 1 with neither, 2
    // with a selection only, 4 with transparency only, and 5 with both. planes counts the colour
    // planes plus the transparency plane, and layerPlanes counts the colour planes only when there
    // is transparency.
    const Row rows[] = {
        {"grey 8", 8, 1, false, false, 1, 1, 1, 0},
        {"RGB 8 with selection", 8, 3, false, true, 3, 2, 3, 0},
        {"grey 16 with transparency", 16, 1, true, false, 10, 4, 2, 1},
        {"RGB 16 transparency and selection", 16, 3, true, true, 11, 5, 4, 3},
        {"RGB 32", 32, 3, false, false, 16, 1, 3, 0},
        {"grey 32", 32, 1, false, false, 17, 1, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc = patterned(20, 10, row.depth, row.colors, row.alpha);
        if (row.mask) qhost::makeEllipseMask(doc);
        // With no module, the constructor still builds the whole record, so its fields can be
        // checked without running anything.
        Host host(nullptr, &doc);
        const FilterRecord& r = *host.record;
        EXPECT_EQ(r.imageMode, row.mode);
        EXPECT_EQ(r.filterCase, row.filterCase);
        EXPECT_EQ(r.planes, row.planes);
        EXPECT_EQ(r.inLayerPlanes, row.layerPlanes);
        EXPECT_EQ(r.depth, row.depth);
        EXPECT_EQ(r.haveMask, row.mask ? 1 : 0);
        // With a selection the mask of the filter rectangle is on offer before Start.
        EXPECT_EQ(maskData(r) != nullptr, row.mask);
        // imageSize.h is the width (20) and imageSize.v is the height (10). With no filter
        // rectangle in the options, filterRect covers the whole document.
        EXPECT_EQ(r.imageSize.h, 20);
        EXPECT_EQ(r.imageSize.v, 10);
        EXPECT_EQ(r.filterRect.right, 20);
        EXPECT_EQ(r.filterRect.bottom, 10);
        EXPECT_EQ(r.hostSig, 0x3842494Du);
        EXPECT_NE(r.advanceState, nullptr);
        EXPECT_NE(r.displayPixels, nullptr);
        EXPECT_EQ(r.handleProcs->numHandleProcs, 8);
        EXPECT_EQ(r.bufferProcs->numBufferProcs, 5);
        EXPECT_EQ(r.supportsPadding, 1);
        EXPECT_EQ(r.samplingSupport, 1);
        EXPECT_EQ(r.bigDocumentData, nullptr);
        EXPECT_EQ(r.descriptorParameters, nullptr);
    }
}

TEST(QhostRecord, OptionsOverrideTheDocument) {
    Document doc = patterned(40, 30, 8, 3, true);
    HostOptions o;
    o.filterCase = 1;  // a layer with transparency treated as flat: colour planes only
    o.imageMode = 7;
    o.hostSig = fourCharCode("QHST");
    o.hasFilterRect = true;
    // The fields run top 5, left 6, bottom 25, right 36. floatCoord is not set here, so it is
    // expected to default to the rectangle's top-left corner, v 5 and h 6.
    o.filterRect = VRect{5, 6, 25, 36};
    o.advanceState = false;
    o.displayPixels = false;
    // With bigDocument at 1, the record carries bigDocumentData with PluginUsing32BitCoordinates
    // set and 32-bit copies of the rectangle, the size and floatCoord.
    o.bigDocument = 1;
    Host host(nullptr, &doc, o);
    const FilterRecord& r = *host.record;
    // The document has transparency, but filterCase 1 leaves only its 3 colour planes.
    EXPECT_EQ(r.planes, 3);
    EXPECT_EQ(r.imageMode, 7);
    EXPECT_EQ(r.hostSig, fourCharCode("QHST"));
    EXPECT_EQ(r.advanceState, nullptr);
    EXPECT_EQ(r.displayPixels, nullptr);
    EXPECT_EQ(r.filterRect.top, 5);
    EXPECT_EQ(r.filterRect.right, 36);
    EXPECT_EQ(r.floatCoord.v, 5);
    EXPECT_EQ(r.floatCoord.h, 6);
    ASSERT_NE(r.bigDocumentData, nullptr);
    EXPECT_EQ(r.bigDocumentData->PluginUsing32BitCoordinates, 1);
    EXPECT_EQ(r.bigDocumentData->filterRect32.bottom, 25);
    EXPECT_EQ(r.bigDocumentData->imageSize32.h, 40);
    EXPECT_EQ(r.bigDocumentData->floatCoord32.v, 5);
    EXPECT_EQ(r.bigDocumentData->floatCoord32.h, 6);
    // A host that leaves floatCoord at 0 under the same rectangle, in both records.
    o.floatCoord = VPoint{0, 0};
    // A second host is built from the same document and options, now with floatCoord set to 0.
    // Only floatCoord changes in both records; the filter rectangle still starts at top 5.
    Host zero(nullptr, &doc, o);
    EXPECT_EQ(zero.record->floatCoord.v, 0);
    EXPECT_EQ(zero.record->floatCoord.h, 0);
    EXPECT_EQ(zero.record->bigDocumentData->floatCoord32.v, 0);
    EXPECT_EQ(zero.record->bigDocumentData->floatCoord32.h, 0);
    EXPECT_EQ(zero.record->filterRect.top, 5);
}

// Every sample of an inRect that reaches past all four edges, for each padding kind and depth.
TEST(QhostDelivery, PaddingOutsideTheImage) {
    struct Row {
        const char* name;
        int16_t padding;
        int32_t depth;
    };
    // padding -1 asks for edge replication, -2 asks for no padding (zeros are expected), and any
    // other value is a constant given on the 8-bit scale.
    const Row rows[] = {
        {"edge replication 8", -1, 8},   {"edge replication 16", -1, 16}, {"edge replication 32", -1, 32},
        {"constant 200 at 8", 200, 8},   {"constant 255 at 16", 255, 16}, {"constant 51 at 32", 51, 32},
        {"no padding 8", -2, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc = patterned(8, 6, row.depth, 3, false);
        Host host(nullptr, &doc);
        FilterRecord& r = *host.record;
        // On the 8 x 6 image this inRect is 14 wide and 10 tall. It reaches 3 columns left and
        // right and 2 rows above and below. The outRect is empty, so no out buffer is expected.
        request(r, VRect{-2, -3, 8, 11}, VRect{}, 0, 2);
        r.inputPadding = row.padding;
        ASSERT_EQ(r.advanceState(), 0);
        ASSERT_NE(inData(r), nullptr);
        EXPECT_EQ(outData(r), nullptr);
        // There is no row padding here, so a row is exactly 14 pixels * 3 planes * bytes per
        // sample; at depth 16 that is 84.
        EXPECT_EQ(r.inRowBytes, 14 * 3 * row.depth / 8);
        // Rescales the 8-bit constant to the document's depth. At 16 bits, (255 * 32768 + 127) /
        // 255 truncates to 32768. At 32 bits it is a fraction, so 51 becomes 0.2.
        float constant = row.depth == 8 ? row.padding
                         : row.depth == 16 ? float((row.padding * 32768 + 127) / 255)
                                           : row.padding / 255.0f;
        for (int32_t y = 0; y < 10; ++y) {
            for (int32_t x = 0; x < 14; ++x) {
                // Buffer column 0 is document column -3, and buffer row 0 is document row -2.
                // Buffer (0, 0) is outside the image, so under edge replication it must equal
                // document pixel (0, 0).
                const int32_t dx = x - 3, dy = y - 2;
                const bool inside = dx >= 0 && dx < 8 && dy >= 0 && dy < 6;
                for (int32_t p = 0; p < 3; ++p) {
                    float expect = inside || row.padding == -1
                                       ? qhost::getSample(doc, clampTo(dx, 8), clampTo(dy, 6), p)
                                       : row.padding == -2 ? 0.0f : constant;
                    ASSERT_EQ(delivered(r.inData, r.inRowBytes, 3, row.depth, x, y, p), expect)
                        << "x " << x << " y " << y << " plane " << p;
                }
            }
        }
    }
}

// A request of the size of the last one may reuse its memory: nothing of the earlier pixels
// may show through where this one has no pixels (no padding, the row padding).
TEST(QhostDelivery, ReusedBuffersKeepNothingOfTheLastDelivery) {
    Document doc = patterned(8, 6, 8, 3, false);
    HostOptions o;
    // Three bytes of row padding give both requests rows of 4 * 3 + 3 = 15 bytes. The second
    // request has the same size as the first (5 rows of 4 pixels), so the host may hand back the
    // same memory.
    o.rowPadding = 3;
    Host host(nullptr, &doc, o);
    FilterRecord& r = *host.record;
    r.inputPadding = plugInDoesNotWantPadding;
    request(r, VRect{1, 2, 6, 6}, VRect{}, 0, 2);
    ASSERT_EQ(r.advanceState(), 0);
    // Dirties all 5 rows, padding bytes included, so any byte the second delivery fails to clear
    // would show as 0xA5.
    std::memset(r.inData, 0xA5, static_cast<size_t>(r.inRowBytes) * 5);  // as a careless module might
    request(r, VRect{-2, -3, 3, 1}, VRect{}, 0, 2);
    ASSERT_EQ(r.advanceState(), 0);
    ASSERT_EQ(r.inRowBytes, 4 * 3 + 3);
    const uint8_t* in = static_cast<const uint8_t*>(inData(r));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t b = 0; b < r.inRowBytes; ++b) {
            // Each row holds 3-byte pixels, so byte b is pixel b / 3, plane b % 3. Bytes 12 to 14
            // are row padding. The request starts 3 columns left of the image and 2 rows above it
            // and never passes its right or bottom edge. So a sample is inside only when dx and dy
            // are non-negative; for example row 2, byte 9 is document (0, 0), red.
            const int32_t x = b / 3, p = b % 3, dx = x - 3, dy = y - 2;
            const bool inside = b < 12 && dx >= 0 && dy >= 0;
            ASSERT_EQ(in[y * r.inRowBytes + b], inside ? qhost::getSample(doc, dx, dy, p) : 0.0f)
                << "row " << y << " byte " << b;
        }
}

TEST(QhostDelivery, ErrorPaddingRefusesRequestsOutsideTheImage) {
    Document doc = patterned(8, 6, 8, 1, false);
    Host host(nullptr, &doc);
    FilterRecord& r = *host.record;
    r.inputPadding = plugInWantsErrorOnBoundsException;
    // This rectangle is exactly the 8 x 6 image and is served. The next one reaches one column
    // past the right edge and must fail with paramErr and no input buffer.
    request(r, VRect{0, 0, 6, 8}, VRect{}, 0, 0);
    EXPECT_EQ(r.advanceState(), 0);
    request(r, VRect{0, 0, 6, 9}, VRect{}, 0, 0);
    EXPECT_EQ(r.advanceState(), paramErr);
    EXPECT_EQ(inData(r), nullptr);
}

TEST(QhostDelivery, RowPaddingWidensEveryRow) {
    for (int32_t depth : {8, 16, 32}) {
        SCOPED_TRACE(depth);
        Document doc = patterned(9, 7, depth, 3, false);
        HostOptions o;
        o.rowPadding = 5;
        Host host(nullptr, &doc, o);
        FilterRecord& r = *host.record;
        // The block is 5 rows and 6 columns (from left 2, top 1) over planes 1 and 2. Hence the
        // sample offsets x + 2, y + 1 and p + 1 below.
        request(r, VRect{1, 2, 6, 8}, VRect{1, 2, 6, 8}, 1, 2);
        ASSERT_EQ(r.advanceState(), 0);
        // Two planes per pixel, with 5 padding bytes added to every row: 17 bytes at depth 8, 29
        // at depth 16 and 53 at depth 32. In and out rows use the same width.
        const int32_t rowBytes = 6 * 2 * depth / 8 + 5;
        EXPECT_EQ(r.inRowBytes, rowBytes);
        EXPECT_EQ(r.outRowBytes, rowBytes);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x)
                for (int32_t p = 0; p < 2; ++p) {
                    ASSERT_EQ(delivered(r.inData, rowBytes, 2, depth, x, y, p),
                              qhost::getSample(doc, x + 2, y + 1, p + 1));
                    // The out buffer starts as the document's own pixels.
                    ASSERT_EQ(delivered(r.outData, rowBytes, 2, depth, x, y, p),
                              qhost::getSample(doc, x + 2, y + 1, p + 1));
                }
    }
}

// At rate 2 pixel (x, y) of the request is document pixel (2x, 2y); the mask follows maskRate.
TEST(QhostDelivery, InputAndMaskRatesSample) {
    Document doc = patterned(9, 7, 8, 3, false);
    qhost::makeEllipseMask(doc);
    // Replaces the ellipse with values that differ from pixel to pixel (wrapping at 256), so a
    // mask byte read from the wrong place would not match.
    for (size_t i = 0; i < doc.mask.size(); ++i) doc.mask[i] = static_cast<uint8_t>(i * 3);
    Host host(nullptr, &doc);
    FilterRecord& r = *host.record;
    request(r, VRect{0, 0, 5, 6}, VRect{}, 0, 2);
    r.maskRect = Rect{0, 0, 5, 6};
    // The rates are Fixed 16.16 values, so 2 << 16 is a rate of 2. The 5 x 6 request then spans
    // document pixels 0..10 by 0..8, past the 9 x 7 image, and edge replication fills the rest.
    r.inputRate = r.maskRate = 2 << 16;
    r.inputPadding = r.maskPadding = plugInWantsEdgeReplication;
    ASSERT_EQ(r.advanceState(), 0);
    ASSERT_NE(maskData(r), nullptr);
    EXPECT_EQ(r.maskRowBytes, 6);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            // For example, x 5 maps to 10 and clamps to 8, and y 4 maps to 8 and clamps to 6.
            const int32_t dx = clampTo(2 * x, 9), dy = clampTo(2 * y, 7);
            for (int32_t p = 0; p < 3; ++p)
                ASSERT_EQ(delivered(r.inData, r.inRowBytes, 3, 8, x, y, p), qhost::getSample(doc, dx, dy, p));
            ASSERT_EQ(static_cast<const uint8_t*>(r.maskData)[y * r.maskRowBytes + x], doc.mask[dy * 9 + dx]);
        }

    // A host without sampling support ignores the rate.
    r.samplingSupport = 0;
    ASSERT_EQ(r.advanceState(), 0);
    EXPECT_EQ(delivered(r.inData, r.inRowBytes, 3, 8, 3, 2, 0), qhost::getSample(doc, 3, 2, 0));
}

TEST(QhostDelivery, OutputIsWrittenBackAtTheNextCall) {
    struct Row {
        const char* name;
        VRect rect;
        int16_t lo, hi;
    };
    const Row rows[] = {
        {"green plane of a block", VRect{2, 3, 5, 7}, 1, 1},
        {"every plane, past the right and bottom edges", VRect{5, 7, 10, 12}, 0, 2},
        {"every plane, past the top and left edges", VRect{-1, -2, 3, 4}, 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc = patterned(10, 8, 16, 3, false);
        const Document original = doc;
        Host host(nullptr, &doc);
        FilterRecord& r = *host.record;
        // Only an out rectangle is requested; the in rectangle is empty. The second row runs past
        // the right and bottom edges of the 10 x 8 image, and the third runs above and left of it.
        request(r, VRect{}, row.rect, row.lo, row.hi);
        ASSERT_EQ(r.advanceState(), 0);
        ASSERT_NE(outData(r), nullptr);
        const int32_t planes = row.hi - row.lo + 1;
        const int32_t w = row.rect.right - row.rect.left, h = row.rect.bottom - row.rect.top;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t p = 0; p < planes; ++p) {
                    // Writes 1000 * y + 10 * x + plane index into each sample, so every written
                    // value shows where it came from. A 16-bit sample sits 2 * (x * planes + p)
                    // bytes into its row.
                    uint16_t v = static_cast<uint16_t>(1000 * y + 10 * x + p);
                    std::memcpy(static_cast<uint8_t*>(r.outData) + y * r.outRowBytes + 2 * (x * planes + p), &v, 2);
                }
        EXPECT_EQ(doc.pixels, original.pixels);  // nothing written until the module hands it back
        // An empty request hands the previous out buffer back. That write-back is what changes the
        // document, and no new out buffer is given.
        request(r, VRect{}, VRect{}, 0, 2);
        ASSERT_EQ(r.advanceState(), 0);
        EXPECT_EQ(outData(r), nullptr);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 10; ++x)
                for (int32_t p = 0; p < 3; ++p) {
                    const int32_t ox = x - row.rect.left, oy = y - row.rect.top;
                    // Only the requested planes inside the rectangle change; the loops already
                    // keep to the image. For example, in the green block, document (4, 3) plane 1
                    // has ox 1 and oy 1, so it holds 1010.
                    const bool written = p >= row.lo && p <= row.hi && ox >= 0 && ox < w && oy >= 0 && oy < h;
                    ASSERT_EQ(qhost::getSample(doc, x, y, p),
                              written ? float(1000 * oy + 10 * ox + (p - row.lo)) : qhost::getSample(original, x, y, p))
                        << x << "," << y << " plane " << p;
                }
        // Asked again, the input is still the unfiltered image; the out buffer shows what was written.
        request(r, VRect{0, 0, 8, 10}, VRect{0, 0, 8, 10}, 0, 2);
        ASSERT_EQ(r.advanceState(), 0);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 10; ++x)
                for (int32_t p = 0; p < 3; ++p) {
                    ASSERT_EQ(delivered(r.inData, r.inRowBytes, 3, 16, x, y, p), qhost::getSample(original, x, y, p));
                    ASSERT_EQ(delivered(r.outData, r.outRowBytes, 3, 16, x, y, p), qhost::getSample(doc, x, y, p));
                }
    }
}

// Output written back and then handed back as it was before: each out buffer shows the document
// as written so far, and the document ends as it started. Covers rectangles whose in and out
// requests match (the out buffer then starts as a copy of the input while nothing was written).
TEST(QhostDelivery, OutputWrittenAndRestoredShowsEveryStep) {
    struct Row {
        const char* name;
        VRect rect;
        int16_t lo, hi;
    };
    const Row rows[] = {
        {"every plane", VRect{3, 30, 40, 70}, 0, 2},
        {"one plane", VRect{3, 30, 40, 70}, 1, 1},
        {"every plane, across the right edge", VRect{30, 60, 45, 80}, 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The third rectangle runs from column 60 to 80 on a 75-wide image. expectOut therefore
        // checks only the columns below 75.
        Document doc = patterned(75, 50, 8, 3, false);
        const Document original = doc;
        Host host(nullptr, &doc);
        FilterRecord& r = *host.record;
        const int32_t planes = row.hi - row.lo + 1;
        const int32_t w = row.rect.right - row.rect.left, h = row.rect.bottom - row.rect.top;
        auto expectOut = [&](const Document& expected) {
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w && row.rect.left + x < 75; ++x)
                    for (int32_t p = 0; p < planes; ++p)
                        ASSERT_EQ(delivered(r.outData, r.outRowBytes, planes, 8, x, y, p),
                                  qhost::getSample(expected, row.rect.left + x, row.rect.top + y, row.lo + p))
                            << x << "," << y << " plane " << p;
        };
        request(r, row.rect, row.rect, row.lo, row.hi);
        ASSERT_EQ(r.advanceState(), 0);
        expectOut(original);
        // Keeps the first delivery's bytes so they can be handed back later to undo the change.
        const std::vector<uint8_t> before(static_cast<uint8_t*>(r.outData),
                                          static_cast<uint8_t*>(r.outData) + r.outRowBytes * h);
        // XOR with 0x5A changes every byte, so every sample in the block differs from the
        // original.
        for (int32_t i = 0; i < r.outRowBytes * h; ++i) static_cast<uint8_t*>(r.outData)[i] ^= 0x5A;
        // The request is left unchanged, so this call writes the buffer back and delivers the same
        // rectangle again, now showing the written pixels.
        ASSERT_EQ(r.advanceState(), 0);  // writes the changed pixels, delivers them
        ASSERT_NE(doc.pixels, original.pixels);
        const Document written = doc;
        expectOut(written);
        std::memcpy(r.outData, before.data(), before.size());
        ASSERT_EQ(r.advanceState(), 0);  // writes the old pixels back
        expectOut(original);
        // The empty request flushes the restored buffer. After it, the document must match the
        // original byte for byte.
        request(r, VRect{}, VRect{}, 0, 2);
        ASSERT_EQ(r.advanceState(), 0);
        EXPECT_EQ(doc.pixels, original.pixels);
    }
}

TEST(QhostDelivery, AutoMaskBlendsOutputBySelection) {
    Document doc = qhost::makeDocument(3, 1, 8, 1, false);
    // The document is filled with zeros, so each result is just 200 scaled by its selection value.
    // Mask 0 keeps 0, mask 128 gives 200 * 128 / 255, about 100.4, stored as 100, and mask 255
    // gives the full 200.
    doc.mask = {0, 128, 255};
    Host host(nullptr, &doc);
    FilterRecord& r = *host.record;
    EXPECT_EQ(r.autoMask, 1);
    request(r, VRect{}, VRect{0, 0, 1, 3}, 0, 0);
    ASSERT_EQ(r.advanceState(), 0);
    std::memset(r.outData, 200, 3);
    request(r, VRect{}, VRect{}, 0, 0);
    ASSERT_EQ(r.advanceState(), 0);
    EXPECT_EQ(doc.pixels, (std::vector<uint8_t>{0, 100, 200}));
}

TEST(QhostDelivery, TransparencyPlaneOnlyForEditableTransparency) {
    Document doc = patterned(6, 4, 8, 3, true);
    struct Row {
        const char* name;
        int16_t filterCase, planes;
    };
    const Row rows[] = {{"flat", 1, 3}, {"editable transparency", 4, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostOptions o;
        o.filterCase = row.filterCase;
        Host host(nullptr, &doc, o);
        FilterRecord& r = *host.record;
        EXPECT_EQ(r.planes, row.planes);
        // Plane 3 exists only under editable transparency. With the flat case the range is cut to
        // planes 0..2, so a row is 6 pixels * 3 planes = 18 bytes.
        request(r, VRect{0, 0, 4, 6}, VRect{}, 0, 3);  // planes past the last are not delivered
        ASSERT_EQ(r.advanceState(), 0);
        EXPECT_EQ(r.inRowBytes, 6 * row.planes);
        EXPECT_EQ(delivered(r.inData, r.inRowBytes, row.planes, 8, 5, 3, row.planes - 1),
                  qhost::getSample(doc, 5, 3, row.planes - 1));
    }
}

TEST(QhostDelivery, EmptyRequestsDeliverNothing) {
    Document doc = patterned(6, 4, 8, 3, false);
    qhost::makeEllipseMask(doc);
    Host host(nullptr, &doc);
    FilterRecord& r = *host.record;
    // The rows from 2 to 2 are empty. The plane range lo 2 > hi 1 makes even the valid out
    // rectangle empty, and the mask rectangle has no area.
    request(r, VRect{2, 2, 2, 5}, VRect{0, 0, 4, 6}, 2, 1);  // empty rows; inverted plane range
    r.maskRect = Rect{0, 0, 0, 0};
    ASSERT_EQ(r.advanceState(), 0);
    EXPECT_EQ(inData(r), nullptr);
    EXPECT_EQ(outData(r), nullptr);
    EXPECT_EQ(maskData(r), nullptr);
}

TEST(QhostDelivery, MaskOnlyWhenTheHostHasOne) {
    Document doc = patterned(6, 4, 8, 3, false);
    Host host(nullptr, &doc);
    FilterRecord& r = *host.record;
    // The document has no selection, so a mask rectangle alone must not produce mask data.
    r.maskRect = Rect{0, 0, 4, 6};
    ASSERT_EQ(r.advanceState(), 0);
    EXPECT_EQ(r.haveMask, 0);
    EXPECT_EQ(maskData(r), nullptr);
}

// The 32-bit rectangles are read only when the module says it uses them.
TEST(QhostDelivery, CoordinateSourceFollowsTheBigDocumentFlag) {
    // At 40010 pixels the width exceeds what the 16-bit Rect fields can hold. Columns 40000 to
    // 40010 can only be asked for through inRect32.
    Document doc = patterned(40010, 2, 8, 1, false);
    for (int32_t flag : {-1, 0, 1}) {
        SCOPED_TRACE(flag);
        HostOptions o;
        o.bigDocument = flag;
        Host host(nullptr, &doc, o);
        FilterRecord& r = *host.record;
        r.inRect = Rect{0, 0, 1, 4};
        // bigDocumentData is written only when the host built one for this flag. The 16-bit and
        // 32-bit rectangles then differ, which shows which one was read.
        if (r.bigDocumentData) r.bigDocumentData->inRect32 = VRect{1, 40000, 2, 40010};
        r.inLoPlane = r.inHiPlane = 0;
        ASSERT_EQ(r.advanceState(), 0);
        ASSERT_NE(inData(r), nullptr);
        const VRect want = flag == 1 ? VRect{1, 40000, 2, 40010} : VRect{0, 0, 1, 4};
        // advanceLog records the rectangle the host actually used, so its right edge shows the
        // source directly: 40010 with flag 1, 4 otherwise.
        EXPECT_EQ(host.advanceLog.back().inRect.right, want.right);
        EXPECT_EQ(delivered(r.inData, r.inRowBytes, 1, 8, 0, 0, 0), qhost::getSample(doc, want.left, want.top, 0));
        EXPECT_EQ(delivered(r.inData, r.inRowBytes, 1, 8, want.right - want.left - 1, 0, 0),
                  qhost::getSample(doc, want.right - 1, want.top, 0));
    }
}

// Reports whether p points into the vector's storage. This is how the tests tell a buffer served
// in place from a copy; a null pointer gives false.
bool within(const void* p, const std::vector<uint8_t>& bytes) {
    const uint8_t* at = static_cast<const uint8_t*>(p);
    return at >= bytes.data() && at < bytes.data() + bytes.size();
}

// Requests the host's own layout serves in place (in buffers in the unfiltered copy, out buffers
// in the document, masks in the selection) and those it copies: the module gets the same samples
// either way, rows honoured as the record gives them.
TEST(QhostDelivery, InPlaceWhereTheLayoutMatchesElseCopied) {
    struct Row {
        const char* name;
        VRect rect;
        int16_t lo, hi;
        Fixed rate;
        int32_t rowPadding;
        bool selection, faults;
        bool inPlace, outPlace, maskPlace;
    };
    const Row rows[] = {
        {"whole image", VRect{0, 0, 9, 13}, 0, 3, 1 << 16, 0, false, false, true, true, false},
        {"block inside", VRect{2, 3, 7, 11}, 0, 3, 1 << 16, 0, false, false, true, true, false},
        {"past the right edge", VRect{2, 3, 7, 14}, 0, 3, 1 << 16, 0, false, false, false, false, false},
        {"above the top edge", VRect{-1, 3, 7, 11}, 0, 3, 1 << 16, 0, false, false, false, false, false},
        {"some planes", VRect{2, 3, 7, 11}, 0, 2, 1 << 16, 0, false, false, false, false, false},
        {"last planes", VRect{2, 3, 7, 11}, 1, 3, 1 << 16, 0, false, false, false, false, false},
        {"rate 2", VRect{1, 1, 4, 6}, 0, 3, 2 << 16, 0, false, false, false, true, false},
        {"padded rows, selection", VRect{2, 3, 7, 11}, 0, 3, 1 << 16, 4, true, false, false, false, false},
        // The host blends output by the selection as it writes it back.
        {"selection", VRect{2, 3, 7, 11}, 0, 3, 1 << 16, 0, true, false, true, false, true},
        {"selection sampled", VRect{1, 1, 4, 6}, 0, 3, 2 << 16, 0, true, false, false, false, false},
        {"faults injected", VRect{2, 3, 7, 11}, 0, 3, 1 << 16, 0, false, true, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc = patterned(13, 9, 16, 3, true);
        // Adds one selection byte per pixel of the 13 x 9 document; i * 7 wraps at 256, so
        // neighbouring bytes differ.
        if (row.selection)
            for (size_t i = 0; i < 13 * 9; ++i) doc.mask.push_back(static_cast<uint8_t>(i * 7));
        HostOptions o;
        o.rowPadding = row.rowPadding;
        // With the abort trigger set far beyond the calls made here, the row expects the input to
        // be copied while the output stays in place.
        if (row.faults) o.abortFromCall = 1000;
        Host host(nullptr, &doc, o);
        FilterRecord& r = *host.record;
        request(r, row.rect, row.rect, row.lo, row.hi);
        // The mask uses the same rectangle and rate as the input, so its bytes are read at the
        // same sampled position (sx, sy).
        r.maskRect = r.inRect;
        r.inputRate = r.maskRate = row.rate;
        r.inputPadding = r.outputPadding = r.maskPadding = plugInWantsEdgeReplication;
        ASSERT_EQ(r.advanceState(), 0);
        // host.source is the host's unfiltered copy. Input served in place lies in it, while
        // output served in place lies in the document itself.
        EXPECT_EQ(within(inData(r), host.source), row.inPlace);
        EXPECT_EQ(within(outData(r), doc.pixels), row.outPlace);
        EXPECT_EQ(within(maskData(r), doc.mask), row.maskPlace);
        // step is the integer part of the rate. At rate 2 the input is sampled at twice the
        // coordinates.
        const int32_t planes = row.hi - row.lo + 1, step = row.rate >> 16;
        for (int32_t y = 0; y < row.rect.bottom - row.rect.top; ++y)
            for (int32_t x = 0; x < row.rect.right - row.rect.left; ++x) {
                // The out buffer is never sampled, so it reads (dx, dy). The input and mask read
                // (sx, sy). For rect {1, 1, 4, 6} at rate 2, buffer column 0 is out column 1 but
                // input column 2.
                const int32_t dx = clampTo(row.rect.left + x, 13), dy = clampTo(row.rect.top + y, 9);
                const int32_t sx = clampTo(step * (row.rect.left + x), 13), sy = clampTo(step * (row.rect.top + y), 9);
                for (int32_t p = 0; p < planes; ++p) {
                    ASSERT_EQ(delivered(r.inData, r.inRowBytes, planes, 16, x, y, p),
                              qhost::getSample(doc, sx, sy, row.lo + p));
                    ASSERT_EQ(delivered(r.outData, r.outRowBytes, planes, 16, x, y, p),
                              qhost::getSample(doc, dx, dy, row.lo + p));
                }
                if (row.selection)
                    ASSERT_EQ(static_cast<const uint8_t*>(maskData(r))[y * r.maskRowBytes + x],
                              doc.mask[static_cast<size_t>(sy) * 13 + sx]);
            }
    }
}

// Output written in place is in the document at once and counts as written: the copies the host
// makes later (an out buffer of some planes, the write-back of a buffer reaching past the edge)
// read the document there, not the unfiltered copy; input stays the unfiltered image.
TEST(QhostDelivery, OutputInPlaceCountsAsWritten) {
    Document doc = patterned(40, 20, 8, 3, false);
    const Document original = doc;
    Host host(nullptr, &doc);
    FilterRecord& r = *host.record;
    // The block is 8 rows by 24 columns, and with 3 planes each row holds 72 bytes. It lies inside
    // the 40 x 20 image, so the out buffer is expected to be in the document.
    const VRect block{4, 6, 12, 30};
    request(r, block, block, 0, 2);
    ASSERT_EQ(r.advanceState(), 0);
    ASSERT_TRUE(within(outData(r), doc.pixels));
    // Fills each row with its own value, 0x11 for row 0 up to 0x88 for row 7. The document changes
    // at once: its pixel (6, 4), the block's top-left, reads 0x11 before any further call.
    for (int32_t y = 0; y < 8; ++y)
        std::memset(static_cast<uint8_t*>(r.outData) + y * r.outRowBytes, 0x11 * (y + 1), 24 * 3);
    EXPECT_EQ(qhost::getSample(doc, 6, 4, 0), 0x11);
    const Document written = doc;

    // Asking for a single plane cannot be served in place, so this out buffer is copied. It must
    // take the written block from the document, while the input still comes from the original.
    request(r, block, block, 1, 1);  // copied: the green plane of the written block
    ASSERT_EQ(r.advanceState(), 0);
    ASSERT_FALSE(within(outData(r), doc.pixels));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            ASSERT_EQ(delivered(r.inData, r.inRowBytes, 1, 8, x, y, 0), qhost::getSample(original, x + 6, y + 4, 1));
            ASSERT_EQ(delivered(r.outData, r.outRowBytes, 1, 8, x, y, 0), qhost::getSample(written, x + 6, y + 4, 1));
        }

    // Handed back as the unfiltered image, past the right edge: the host compares with and
    // writes over the document, so the block is restored.
    request(r, VRect{0, 0, 20, 41}, VRect{0, 0, 20, 41}, 0, 2);
    r.inputPadding = r.outputPadding = plugInWantsEdgeReplication;
    ASSERT_EQ(r.advanceState(), 0);
    ASSERT_FALSE(within(outData(r), doc.pixels));
    for (int32_t y = 0; y < 20; ++y)
        std::memcpy(static_cast<uint8_t*>(r.outData) + y * r.outRowBytes, r.inData + y * r.inRowBytes, 41 * 3);
    request(r, VRect{}, VRect{}, 0, 2);
    ASSERT_EQ(r.advanceState(), 0);
    EXPECT_EQ(doc.pixels, original.pixels);
}

// A module that writes its whole image and then fails: the host restores the document.
void* gWrittenAt = nullptr;
// Module entry for the failure test. On Start it requests the whole image over every plane; on
// Continue it records the out pointer, overwrites every sample with 0x77 and returns -30. Every
// other selector just succeeds.
void QM_CDECL failAfterWriting(int16_t selector, void* block, intptr_t*, int16_t* result) {
    FilterRecord* r = static_cast<FilterRecord*>(block);
    *result = 0;
    if (selector == filterSelectorStart) {
        // VRect fields run top, left, bottom, right, so bottom is the height (imageSize.v) and
        // right is the width (imageSize.h).
        request(*r, VRect{0, 0, r->imageSize.v, r->imageSize.h}, VRect{0, 0, r->imageSize.v, r->imageSize.h}, 0,
                static_cast<int16_t>(r->planes - 1));
    } else if (selector == filterSelectorContinue) {
        gWrittenAt = r->outData;
        for (int32_t y = 0; y < r->imageSize.v; ++y)
            std::memset(static_cast<uint8_t*>(r->outData) + y * r->outRowBytes, 0x77, r->imageSize.h * r->planes);
        *result = -30;
    }
}

TEST(QhostDelivery, FailedRunRestoresOutputWrittenInPlace) {
    Document doc = patterned(12, 7, 8, 3, false);
    const Document original = doc;
    qhost::Module module;
    module.entry = failAfterWriting;
    Host host(&module, &doc);
    const qhost::RunReport report = qhost::runFilter(host);
    EXPECT_EQ(report.result, -30);
    // The recorded pointer proves the 0x77 bytes went straight into the document. The check after
    // it shows the failed run still left the original pixels.
    EXPECT_TRUE(within(gWrittenAt, doc.pixels));
    EXPECT_EQ(doc.pixels, original.pixels);
}

TEST(QhostDelivery, InjectedAdvanceStateError) {
    Document doc = patterned(6, 4, 8, 3, false);
    HostOptions o;
    // Only the second advanceState call fails, with -108. It leaves no buffers, and the third call
    // succeeds again.
    o.advanceStateFailAt = 2;
    o.advanceStateError = -108;
    Host host(nullptr, &doc, o);
    FilterRecord& r = *host.record;
    request(r, VRect{0, 0, 4, 6}, VRect{0, 0, 4, 6}, 0, 2);
    EXPECT_EQ(r.advanceState(), 0);
    EXPECT_EQ(r.advanceState(), -108);
    EXPECT_EQ(inData(r), nullptr);
    EXPECT_EQ(outData(r), nullptr);
    EXPECT_EQ(r.advanceState(), 0);
    // The failed call is logged too, so the log holds all three calls, with the error at index 1.
    ASSERT_EQ(host.advanceLog.size(), 3u);
    EXPECT_EQ(host.advanceLog[1].result, -108);
}

TEST(QhostCallbacks, AbortFromTheNthCallAndProgressLog) {
    Document doc = patterned(4, 4, 8, 1, false);
    HostOptions o;
    // Calls 1 and 2 do not abort. Call 3 and every call after it do, and abortCalls counts all
    // four calls.
    o.abortFromCall = 3;
    Host host(nullptr, &doc, o);
    FilterRecord& r = *host.record;
    EXPECT_FALSE(r.abortProc());
    EXPECT_FALSE(r.abortProc());
    EXPECT_TRUE(r.abortProc());
    EXPECT_TRUE(r.abortProc());
    EXPECT_EQ(host.abortCalls, 4);
    // Each progress call is logged as a (done, total) pair, in call order.
    r.progressProc(1, 10);
    r.progressProc(10, 10);
    ASSERT_EQ(host.progressLog.size(), 2u);
    EXPECT_EQ(host.progressLog[1], std::make_pair(10, 10));
    // With null arguments displayPixels still returns 0, and colorServices returns a non-zero
    // result.
    EXPECT_EQ(r.displayPixels(nullptr, nullptr, 0, 0, nullptr), 0);
    ColorServicesInfo info{};
    EXPECT_NE(r.colorServices(&info), 0);
}

}  // namespace
