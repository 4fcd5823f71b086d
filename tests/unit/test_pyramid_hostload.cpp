// Loading the host document into the source image, one host request per tile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/hostload.h"
#include "imaging/reduction.h"
#include "test_pyramid_util.h"

namespace {

// A document whose sample (x, y, plane) is a fixed function of its position, delivered for
// whatever inRect the module asks for, as interleaved planes.
struct FakeDocument {
  // planes and bytes set the layout the fake delivers; bytes 1 writes single bytes, and any other
  // value takes the 16-bit path below.
  int32_t width = 0, height = 0, planes = 3, bytes = 1;
  // Counts requests only while a refusal is armed, so with failAfter at -1 it stays 0.
  int32_t requests = 0;
  int32_t failAfter = -1;  // the request that the host refuses, -1 for none
  std::vector<uint8_t> buffer;
  std::vector<Rect> asked;  // every inRect, refused ones included
  // Each plane adds its own offset of 50 and the result wraps to 0..255; for example (4, 6, 0)
  // gives 12 + 42 = 54.
  static uint32_t sample(int32_t x, int32_t y, int32_t plane) {
    return static_cast<uint32_t>((x * 3 + y * 7 + plane * 50) & 255);
  }
};
FakeDocument gDocument;

// Installed as the record's advanceState, so the loader calls it once per tile after setting
// inRect and the plane range; it answers through the global module record.
OSErr QM_CDECL deliverInput() {
  FilterRecord* r = gModule.record;
  // Recorded before the refusal check, so a refused request still shows up in asked and the tests
  // can count it.
  gDocument.asked.push_back(r->inRect);
  // Request numbers start at 0: with failAfter 1 the first request is served, and the second and
  // every later one get -108. The && short-circuit keeps the counter still when no refusal is
  // armed.
  if (gDocument.failAfter >= 0 && gDocument.requests++ >= gDocument.failAfter) return -108;
  const Rect& in = r->inRect;
  const int32_t w = in.right - in.left, h = in.bottom - in.top;
  // Planes are interleaved, so a request for planes 0..3 gives 4 samples per pixel.
  const int32_t stride = r->inHiPlane - r->inLoPlane + 1;
  // Rows are packed end to end; a 512-wide tile of 3 planes at 2 bytes gives 3072 bytes per row.
  r->inRowBytes = w * stride * gDocument.bytes;
  // The buffer is rebuilt for every request, so data from one request must not be read after the
  // next.
  gDocument.buffer.assign(static_cast<size_t>(r->inRowBytes) * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t p = 0; p < stride; ++p) {
        // Samples are taken at document coordinates, so every tile agrees with the one
        // whole-document function and seams can be checked pixel by pixel.
        const uint32_t v = FakeDocument::sample(in.left + x, in.top + y, p);
        uint8_t* at = gDocument.buffer.data() + static_cast<size_t>(y) * r->inRowBytes +
                      (static_cast<size_t>(x) * stride + p) * gDocument.bytes;
        if (gDocument.bytes == 1) {
          *at = static_cast<uint8_t>(v);
        } else {
          // 16-bit samples are the 8-bit value times 128, at most 255 * 128 = 32640, stored in
          // native byte order.
          const uint16_t s = static_cast<uint16_t>(v * 128);
          std::memcpy(at, &s, 2);
        }
      }
  // inData points into gDocument and stays usable until the next request or the next
  // setUpDocument.
  r->inData = gDocument.buffer.data();
  return 0;
}

// Resets the fake and fills the record of the given host; run it after constructing that host,
// since the host's constructor is what makes its record the module's.
void setUpDocument(ImageOpHost& host, int32_t width, int32_t height, int32_t planes, int32_t bytes,
                   int16_t filterCase) {
  gDocument = FakeDocument{};
  gDocument.width = width;
  gDocument.height = height;
  gDocument.planes = planes;
  gDocument.bytes = bytes;
  FilterRecord& r = host.record;
  // Rect is filled top, left, bottom, right here, so the document spans rows 0..height and columns
  // 0..width; both sizes must fit int16_t.
  r.filterRect = Rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
  r.planes = static_cast<int16_t>(planes);
  r.imageMode = bytes == 1 ? 3 : 11;  // RGB, RGB 48
  r.depth = bytes == 1 ? 8 : 16;
  // With a fourth plane, filter case 4 is what makes the loader take alpha from it, as
  // PixelsTakeTheirPlanes expects; other cases give opaque pixels.
  r.filterCase = filterCase;
  r.inLayerPlanes = 3;
  r.advanceState = deliverInput;
}

TEST(PyramidHostLoad, TilesTakeTheDocumentsPixels) {
  ImageOpHost host;
  // 530 x 515 needs a second tile column and row after 512, so the sampled points fall on both
  // sides of each seam.
  setUpDocument(host, 530, 515, 3, 1, 1);
  EXPECT_EQ(hostPixelFormat(), kFormatRgba8);
  TestImage image(530, 515, kFormatRgba8);
  loadHostImageTiles(image.get());
  EXPECT_EQ(host.result, 0);
  EXPECT_EQ(image->pyramidState, 1);
  // (511, 511) and (512, 0) lie on either side of a tile boundary; (529, 514) is the last pixel.
  const int32_t points[][2] = {{0, 0}, {511, 511}, {512, 0}, {529, 514}, {300, 513}};
  for (const auto& p : points) {
    int32_t c[4];
    readPixelRgba8(p[0], p[1], image.get(), 0, c);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(static_cast<uint32_t>(c[k]), FakeDocument::sample(p[0], p[1], k)) << p[0] << "," << p[1];
    EXPECT_EQ(c[3], 255);  // no editable transparency: opaque
  }
}

// Every pixel of two tiles across, the rows' last ones included, at 8 and 16 bits: colour planes
// first, alpha from a fourth plane only with editable transparency, opaque otherwise.
TEST(PyramidHostLoad, PixelsTakeTheirPlanes) {
  // Three planes never give alpha; four planes give it only with filter case 4, and with case 1
  // the fourth plane is ignored.
  const struct {
    int32_t planes;
    int16_t filterCase;
    bool alpha;
  } cases[] = {{3, 1, false}, {4, 4, true}, {4, 1, false}};
  for (int32_t bytes : {1, 2})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(bytes * 8) + "-bit, " + std::to_string(c.planes) + " planes, filter case " +
                   std::to_string(c.filterCase));
      ImageOpHost host;
      setUpDocument(host, 517, 9, c.planes, bytes, c.filterCase);
      const int32_t format = bytes == 1 ? kFormatRgba8 : kFormatRgba16;
      // Expected 16-bit values follow the fake's factor of 128; opaque alpha is 255 at 8 bits and
      // 32768 at 16.
      const uint32_t scale = bytes == 1 ? 1 : 128, opaque = bytes == 1 ? 255 : 32768;
      TestImage image(517, 9, format);
      loadHostImageTiles(image.get());
      // ASSERT leaves the whole test, so a failed load ends the remaining cases as well.
      ASSERT_EQ(host.result, 0);
      for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 517; ++x) {
          int32_t got[4];
          if (bytes == 1) readPixelRgba8(x, y, image.get(), 0, got);
          else readPixelRgba16(x, y, image.get(), 0, got);
          for (int k = 0; k < 3; ++k)
            ASSERT_EQ(static_cast<uint32_t>(got[k]), FakeDocument::sample(x, y, k) * scale) << x << "," << y;
          ASSERT_EQ(static_cast<uint32_t>(got[3]), c.alpha ? FakeDocument::sample(x, y, 3) * scale : opaque)
              << x << "," << y;
        }
    }
}

TEST(PyramidHostLoad, SixteenBitWithTransparencyAndAStopAtTheFirstRefusal) {
  ImageOpHost host;
  // 40 x 30 fits one tile; 4 planes at 2 bytes with filter case 4 take alpha from the fourth
  // plane, checked on all four channels of the last pixel.
  setUpDocument(host, 40, 30, 4, 2, 4);
  EXPECT_EQ(hostPixelFormat(), kFormatRgba16);
  TestImage image(40, 30, kFormatRgba16);
  loadHostImageTiles(image.get());
  int32_t c[4];
  readPixelRgba16(39, 29, image.get(), 0, c);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<uint32_t>(c[k]), FakeDocument::sample(39, 29, k) * 128) << k;

  // Constructing a second host points the global module at its record, so from here the loader
  // works with refusing, not host.
  ImageOpHost refusing;
  setUpDocument(refusing, 600, 20, 3, 1, 1);
  // 600 wide needs two tiles across; the second request, index 1, is refused.
  gDocument.failAfter = 1;
  TestImage second(600, 20, kFormatRgba8);
  loadHostImageTiles(second.get());
  // The host's error code becomes the loader's result, and the image keeps its created state
  // instead of counting as filled.
  EXPECT_EQ(refusing.result, -108);
  EXPECT_EQ(second->pyramidState, 0);
}

// With several workers packing, the host still sees one request per tile in the tiles' order,
// and none after the one it refused.
TEST(PyramidHostLoad, OneRequestPerTileInOrderWithSeveralWorkers) {
  // Order is top, left, bottom, right: tiles run left to right along rows of 512, then down, with
  // the last column 76 wide and the last row 188 tall.
  const Rect tiles[] = {{0, 0, 512, 512},   {0, 512, 512, 1024},   {0, 1024, 512, 1100},
                        {512, 0, 700, 512}, {512, 512, 700, 1024}, {512, 1024, 700, 1100}};
  // -1 loads all six tiles; 4 and 1 refuse the fifth and the second request, so 5 and 2 requests
  // are expected.
  for (int32_t failAfter : {-1, 4, 1}) {
    SCOPED_TRACE(failAfter);
    ImageOpHost host;
    host.useProcessors(4);
    setUpDocument(host, 1100, 700, 3, 1, 1);
    gDocument.failAfter = failAfter;
    TestImage image(1100, 700, kFormatRgba8);
    loadHostImageTiles(image.get());
    const size_t expected = failAfter < 0 ? 6 : static_cast<size_t>(failAfter) + 1;
    ASSERT_EQ(gDocument.asked.size(), expected);
    for (size_t i = 0; i < expected; ++i) {
      EXPECT_EQ(gDocument.asked[i].top, tiles[i].top) << i;
      EXPECT_EQ(gDocument.asked[i].left, tiles[i].left) << i;
      EXPECT_EQ(gDocument.asked[i].bottom, tiles[i].bottom) << i;
      EXPECT_EQ(gDocument.asked[i].right, tiles[i].right) << i;
    }
    // A refused load leaves the image created but not filled.
    EXPECT_EQ(image->pyramidState, failAfter < 0 ? kPyramidLevel0Filled : kPyramidCreated);
    if (failAfter >= 0) continue;
    // Steps of 37 and 29 reach into every tile without reading every pixel.
    for (int32_t y = 0; y < 700; y += 37)
      for (int32_t x = 0; x < 1100; x += 29) {
        int32_t c[4];
        readPixelRgba8(x, y, image.get(), 0, c);
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(static_cast<uint32_t>(c[k]), FakeDocument::sample(x, y, k)) << x << "," << y;
      }
  }
}

TEST(PyramidHostLoad, AnInterruptedLoadIsDoneAgainByTheNextPass) {
  struct Row {
    const char* name;
    int32_t failAfter;  // the refused host request, -1 for none
    int16_t pending;    // the result when the load starts
    // pyramidState expected after loadSourceImage.
    int32_t state;
    // Whether engineImagesLoaded should still be 1 afterwards.
    bool loaded;
  } rows[] = {
      {"whole", -1, 0, kPyramidRebuilt, true},
      {"host error left by an earlier step", -1, -1, kPyramidRebuilt, true},
      {"refused request", 1, 0, kPyramidCreated, false},
      {"cancelled rebuild", -1, userCanceledErr, kPyramidLevel0Filled, false},
  };
  for (const Row& row : rows) {
    ImageOpHost host;
    host.useProcessors(1);
    setUpDocument(host, 700, 300, 3, 1, 1);
    gDocument.failAfter = row.failAfter;
    // A pending -1 does not stop the load; a pending userCanceledErr leaves level 0 filled but the
    // image not counted as loaded.
    host.result = row.pending;
    PyramidImage* image = &host.data.engineImages[0];
    initPyramidImage(image, nullptr);
    ASSERT_TRUE(createPyramidImage(image, 700, 300, kFormatRgba8, kEdgeClamp, false));
    // Set beforehand so the rows show that a refused or cancelled load clears it.
    host.parameters.engineImagesLoaded = 1;  // from an earlier load
    loadSourceImage(&host.data);
    EXPECT_EQ(image->pyramidState, row.state) << row.name;
    EXPECT_EQ(host.parameters.engineImagesLoaded, row.loaded ? 1 : 0) << row.name;
    freePyramidImage(image);
  }
}

// The source's levels above 0 are built when a pass first reads them, level by level, and come
// out as a rebuild of the whole pyramid at load time would make them.
TEST(PyramidHostLoad, UpperLevelsWaitForTheirFirstReader) {
  for (int16_t bytes : {1, 2}) {
    ImageOpHost host;
    host.useProcessors(3);
    setUpDocument(host, 1100, 700, 3, bytes, 1);
    // Follows the depth just set up: RGBA 8 for one byte, RGBA 16 for two.
    const int32_t format = hostPixelFormat();
    PyramidImage* image = &host.data.engineImages[0];
    initPyramidImage(image, nullptr);
    ASSERT_TRUE(createPyramidImage(image, 1100, 700, format, kEdgeClamp, false));
    loadSourceImage(&host.data);
    EXPECT_EQ(host.parameters.engineImagesLoaded, 1);
    EXPECT_EQ(image->pyramidState, kPyramidRebuilt);
    // Only level 0 is filled by the load; pendingLevel names the next level still to build.
    EXPECT_EQ(image->pendingLevel, 1);

    // A second copy loaded the same way and rebuilt at once gives the reference levels.
    TestImage eager(1100, 700, format);
    loadHostImageTiles(eager.get());
    rebuildPyramid(eager.get());

    // Asking for level 2 builds levels 1 and 2 and leaves 3 pending.
    ensurePyramidLevels(image, 2);
    EXPECT_EQ(image->pendingLevel, 3);
    ensurePyramidLevels(image, 1);  // already there: nothing to do
    EXPECT_EQ(image->pendingLevel, 3);
    ensurePyramidLevels(image, image->topLevel);
    // 0 once every level up to topLevel has been built.
    EXPECT_EQ(image->pendingLevel, 0);
    for (int32_t l = 1; l <= image->topLevel; ++l)
      for (int32_t y = 0; y < image->levelHeight[l]; y += 7)
        for (int32_t x = 0; x < image->levelWidth[l]; x += 5) {
          double a[4], e[4];
          getRaw(image, l, x, y, a);
          getRaw(eager.get(), l, x, y, e);
          for (int k = 0; k < 4; ++k) ASSERT_EQ(a[k], e[k]) << bytes << " level " << l << " " << x << "," << y;
        }
    freePyramidImage(image);
  }
}

TEST(PyramidHostLoad, GreyDocumentsRepeatTheirSample) {
  ImageOpHost host;
  // A single-plane document.
  setUpDocument(host, 10, 10, 1, 1, 1);
  TestImage image(10, 10, kFormatRgba8);
  loadHostImageTiles(image.get());
  int32_t c[4];
  readPixelRgba8(4, 6, image.get(), 0, c);
  EXPECT_EQ(static_cast<uint32_t>(c[0]), FakeDocument::sample(4, 6, 0));
  EXPECT_EQ(c[1], c[0]);
  EXPECT_EQ(c[2], c[0]);
  // A format that does not match the document's depth is not filled.
  TestImage wrong(10, 10, kFormatRgba16);
  const double zero[4] = {0, 0, 0, 0};
  // Zeroing first means any write by the loader would show as a non-zero sample.
  fillLevel(wrong.get(), 0, zero);
  loadHostImageTiles(wrong.get());
  readPixelRgba16(4, 6, wrong.get(), 0, c);
  EXPECT_EQ(c[0], 0);
}

}  // namespace
