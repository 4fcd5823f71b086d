// Whole-image copies, resampling, and the size and coordinate helpers.
#include <gtest/gtest.h>

#include "imaging/imagecoords.h"
#include "imaging/imagecopy.h"
#include "imaging/hostload.h"
#include "imaging/reduction.h"
#include "test_pyramid_util.h"

namespace {

// The five pixels sit 120 columns apart on row 1 with alpha 9. After the copy each grey value
// comes only from the weighted red, green and blue. Red 255 gives 76, since 0.3 × 255 = 76.5 with
// the fraction dropped, while white and black keep the two ends of the range.
TEST(ImageCopy, ColourToGreyUsesTheGreyWeights) {
  ImageOpHost host;
  TestImage colour(600, 2, kFormatRgba8);
  TestImage grey(600, 2, kFormatGrey8);
  struct Row {
    const char* name;
    int32_t r, g, b, grey;
  } rows[] = {{"red", 255, 0, 0, 76},      {"green", 0, 255, 0, 150}, {"blue", 0, 0, 255, 28},
              {"white", 255, 255, 255, 255}, {"black", 0, 0, 0, 0}};
  int32_t x = 0;
  for (const Row& row : rows) writePixelRgba8(x++ * 120, 1, colour.get(), 0, row.r, row.g, row.b, 9);
  copyImage(colour.get(), grey.get());
  x = 0;
  for (const Row& row : rows) EXPECT_EQ(readPixelGrey8(x++ * 120, 1, grey.get(), 0), row.grey) << row.name;
  // copyImage leaves the destination's pyramid state at 2, the same value the resampling path in
  // CopyAtAnotherSizeResamplesAndClamps ends with.
  EXPECT_EQ(grey->pyramidState, 2);
}

TEST(ImageCopy, GreyToColourAndSameFormatCopies) {
  TestImage grey(520, 3, kFormatGrey8);
  // x & 255 repeats the ramp 0 to 255 twice and a bit across the 520 columns, so every grey value
  // is tried, on row 2 only.
  for (int32_t x = 0; x < 520; ++x) writePixelGrey8(x, 2, grey.get(), 0, x & 255);
  TestImage colour(520, 3, kFormatRgba8);
  // copyImageLevel reads source level 0 into destination level 0; the grey value is spread into
  // equal red, green and blue.
  copyImageLevel(grey.get(), colour.get(), 0, 0);
  for (int32_t x = 0; x < 520; ++x) {
    int32_t c[4];
    readPixelRgba8(x, 2, colour.get(), 0, c);
    ASSERT_EQ(c[0], x & 255) << x;
    ASSERT_EQ(c[1], x & 255) << x;
    ASSERT_EQ(c[2], x & 255) << x;
    // Opaque alpha is 255 in the 8-bit colour format; the 16-bit case below gives 32768 instead.
    ASSERT_EQ(c[3], 255) << x;
  }
  // Every format copies into itself unchanged, through the unit range or not.
  for (int32_t format : {kFormatGrey8, kFormatGrey16, kFormatRgba8, kFormatRgba16, kFormatGreyFloat,
                         kFormatRgbaFloat}) {
    TestImage a(530, 7, format), b(530, 7, format);
    // The random fill covers only level 0, and only level 0 is compared, so the copy must
    // reproduce every byte whether or not the format converts through a unit range.
    fillRandom(a.get(), 0, 3);
    copyImageLevel(a.get(), b.get(), 0, 0);
    EXPECT_TRUE(sameLevelBytes(a.get(), b.get(), 0)) << format;
  }
  // 16-bit grey through colour and back keeps its values.
  TestImage g16(40, 2, kFormatGrey16), c16(40, 2, kFormatRgba16), back(40, 2, kFormatGrey16);
  fillRandom(g16.get(), 0, 8);
  copyImageLevel(g16.get(), c16.get(), 0, 0);
  int32_t c[4];
  readPixelRgba16(7, 1, c16.get(), 0, c);
  // Green is checked as one of the three equal channels the grey value is spread into.
  EXPECT_EQ(c[1], readPixelGrey16(7, 1, g16.get(), 0));
  // 32768, not 65535, is full scale in the 16-bit formats, as the clamped float 2.0 in the next
  // test also shows.
  EXPECT_EQ(c[3], 32768);
}

// Each out-of-range float is clamped to 0..1 before scaling. 2.0 and alpha 1.5 become full scale,
// -0.5 becomes 0, and 0.5 × 255 = 127.5 ends as 127.
TEST(ImageCopy, FloatIntoEightAndSixteenBitsClampsToUnitRange) {
  TestImage source(4, 1, kFormatRgbaFloat);
  writePixelRgbaFloat(0, 0, source.get(), 0, 2.0f, -0.5f, 0.5f, 1.5f);
  writePixelRgbaFloat(1, 0, source.get(), 0, 1.0f, 1.0f, 1.0f, 1.0f);
  TestImage rgba8(4, 1, kFormatRgba8), rgba16(4, 1, kFormatRgba16), grey8(4, 1, kFormatGrey8);
  copyImageLevel(source.get(), rgba8.get(), 0, 0);
  copyImageLevel(source.get(), rgba16.get(), 0, 0);
  copyImageLevel(source.get(), grey8.get(), 0, 0);
  int32_t c[4];
  readPixelRgba8(0, 0, rgba8.get(), 0, c);
  EXPECT_EQ(c[0], 255);
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(c[2], 127);
  EXPECT_EQ(c[3], 255);
  readPixelRgba16(0, 0, rgba16.get(), 0, c);
  EXPECT_EQ(c[0], 32768);
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(c[3], 32768);
  EXPECT_EQ(readPixelGrey8(0, 0, grey8.get(), 0), 90);  // (0.3 x 1 + 0.11 x 0.5) x 255, clamped first
  EXPECT_EQ(readPixelGrey8(1, 0, grey8.get(), 0), 255);

  TestImage greyFloat(4, 1, kFormatGreyFloat);
  // A grey float of 7 is clamped too, then spread into every colour channel, so red reads 255.
  writePixelFloat(0, 0, greyFloat.get(), 0, 7.0f);
  copyImageLevel(greyFloat.get(), rgba8.get(), 0, 0);
  readPixelRgba8(0, 0, rgba8.get(), 0, c);
  EXPECT_EQ(c[0], 255);
}

// The 3 × 2 source fills only columns 0 to 2 and rows 0 and 1 of the 5 × 4 destination. (2, 1) is
// the last pixel copied; one step right or one step down still holds the old 1.
TEST(ImageCopy, OnlyTheCommonAreaIsCopied) {
  TestImage small(3, 2, kFormatGrey8), large(5, 4, kFormatGrey8);
  const double one[4] = {1, 0, 0, 0}, nine[4] = {9, 0, 0, 0};
  fillLevel(small.get(), 0, nine);
  fillLevel(large.get(), 0, one);
  copyImageLevel(small.get(), large.get(), 0, 0);
  EXPECT_EQ(readPixelGrey8(2, 1, large.get(), 0), 9);
  EXPECT_EQ(readPixelGrey8(3, 1, large.get(), 0), 1);
  EXPECT_EQ(readPixelGrey8(2, 2, large.get(), 0), 1);
}

// Each level l of the source has red 0.1 × l, so the red read back tells which levels were
// sampled. 0.15 is the halfway blend of level 1 (0.1) and level 2 (0.2) for a 1000-to-250 shrink,
// while 0 means level 0 alone, for enlarging or for keeping the width.
TEST(ImageResample, LevelChoiceFollowsTheWidthRatio) {
  ImageOpHost host;
  TestImage source(1000, 40, kFormatRgbaFloat);
  // topLevel is the last level, and it is included.
  for (int32_t l = 0; l <= source->topLevel; ++l) {
    const double v[4] = {0.1 * l, 0.5, 0.5, 1};
    fillLevel(source.get(), l, v);
  }
  struct Row {
    const char* name;
    int32_t width;
    float red;
  } rows[] = {{"quarter width: levels 1 and 2 halfway", 250, 0.15f},
              {"double width: level 0 alone", 2000, 0.0f},
              {"same width: level 0 alone", 1000, 0.0f}};
  for (const Row& row : rows) {
    // Edge mode -1 keeps the destination's pyramid out of the way.
    TestImage destination(row.width, 10, kFormatRgbaFloat, kEdgeKeepLevels);
    resampleImage(source.get(), destination.get(), levelRect(source.get(), 0),
                  levelRect(destination.get(), 0), 0.5f);
    ColorRGBA c;
    // Column width / 3 on row 5 lies well inside the destination, away from its edges.
    readImagePixel(row.width / 3, 5, destination.get(), 0, &c);
    EXPECT_NEAR(c.red, row.red, 1e-5f) << row.name;
    EXPECT_NEAR(c.alpha, 1.0f, 1e-5f) << row.name;
  }
}

// The source is flat on every level, so whichever levels the 64 × 64 to 32 × 20 resampling reads,
// each channel must come back within one step.
TEST(ImageResample, CopyAtAnotherSizeResamplesAndClamps) {
  ImageOpHost host;
  TestImage source(64, 64, kFormatRgba8);
  const double v[4] = {200, 100, 50, 255};
  fillAllLevels(source.get(), v);
  TestImage destination(32, 20, kFormatRgba8);
  copyImage(source.get(), destination.get());
  int32_t c[4];
  // (31, 19) is the bottom-right pixel, where samples reach the source's edge and must be clamped
  // to it.
  readPixelRgba8(31, 19, destination.get(), 0, c);
  // A flat source samples to its value; the unit round trip may lose the last step.
  EXPECT_NEAR(c[0], 200, 1);
  EXPECT_NEAR(c[1], 100, 1);
  EXPECT_NEAR(c[3], 255, 1);
  EXPECT_EQ(destination->pyramidState, 2);
  // Null images are ignored.
  resampleImage(nullptr, destination.get(), VRect{}, VRect{}, 0.5f);
  resampleImage(source.get(), nullptr, VRect{}, VRect{}, 0.5f);
}

// Levels still waiting to be built (a source loaded for the final render, or built only up to
// the level a zoomed-out preview read) are built before a resampling or a level copy reads them:
// the results equal those of a fully built twin, whatever the waiting levels' memory held.
TEST(ImageResample, WaitingLevelsAreBuiltBeforeTheyAreRead) {
  ImageOpHost host;
  // built gets the same level 0 as waiting, followed by a full rebuild, to serve as the reference.
  TestImage waiting(3500, 400, kFormatRgba8), built(3500, 400, kFormatRgba8);
  fillRandom(waiting.get(), 0, 11);
  copyImageLevel(waiting.get(), built.get(), 0, 0);
  rebuildPyramid(built.get());
  // deferPyramidLevels marks the levels as waiting; ensurePyramidLevels then builds them up to
  // level 2 only.
  deferPyramidLevels(waiting.get());
  ensurePyramidLevels(waiting.get(), 2);  // what a preview at zoom 7 reads
  const double junk[4] = {17, 200, 3, 90};
  // Junk in levels 3 and up makes any read of a level left unbuilt show up as a byte difference.
  for (int32_t l = 3; l <= waiting->topLevel; ++l) fillLevel(waiting.get(), l, junk);

  // 3500 to 600 reads levels 2 and 3.
  TestImage fromWaiting(600, 68, kFormatRgba8), fromBuilt(600, 68, kFormatRgba8);
  copyImage(waiting.get(), fromWaiting.get());
  copyImage(built.get(), fromBuilt.get());
  // Equal bytes show that level 3 was built from level 2 before the resampling read it.
  EXPECT_TRUE(sameLevelBytes(fromWaiting.get(), fromBuilt.get(), 0));
  // A copy of level 5, still waiting after that.
  ASSERT_GT(waiting->pendingLevel, 0);
  ASSERT_LE(waiting->pendingLevel, 5);
  TestImage level5(waiting->levelWidth[5], waiting->levelHeight[5], kFormatRgba8);
  TestImage level5Built(waiting->levelWidth[5], waiting->levelHeight[5], kFormatRgba8);
  // Copies source level 5 into destination level 0, which is sized to level 5; the copy has to
  // build level 5 first to match the reference.
  copyImageLevel(waiting.get(), level5.get(), 5, 0);
  copyImageLevel(built.get(), level5Built.get(), 5, 0);
  EXPECT_TRUE(sameLevelBytes(level5.get(), level5Built.get(), 0));
}

// fitSizeToSide fits the longer side to side and keeps the ratio. 300 × 200 to 128 gives 200 × 128
// / 300 = 85.3, kept as 85. The short side never drops below 1, a side of 0 changes nothing, and a
// 0 × 0 size becomes 1 × 1.
TEST(ImageCoords, SizeFittingAndProportions) {
  struct Fit {
    const char* name;
    int32_t w, h, side, w2, h2;
  } fits[] = {{"landscape", 300, 200, 128, 128, 85}, {"thin", 1, 1000, 128, 1, 128},
              {"no side", 300, 200, 0, 300, 200},    {"empty", 0, 0, 50, 1, 1},
              {"large", 60000, 40000, 30000, 30000, 20000}};
  for (const Fit& f : fits) {
    int32_t w = f.w, h = f.h;
    fitSizeToSide(&w, &h, f.side);
    EXPECT_EQ(w, f.w2) << f.name;
    EXPECT_EQ(h, f.h2) << f.name;
  }
  struct Scale {
    const char* name;
    int32_t w0, h0, w, h;
    bool widthGiven;
    int32_t w2, h2;
  } scales[] = {{"height from width", 400, 300, 200, 0, true, 200, 150},
                {"width from height", 400, 300, 0, 150, false, 200, 150},
                {"no reference width", 0, 300, 200, 7, true, 200, 7},
                {"64-bit intermediate", 100000, 100000, 50000, 0, true, 50000, 50000}};
  // proportionalScale derives the missing side from the reference size. 400 × 300 with width 200
  // gives 300 × 200 / 400 = 150. With a reference width of 0, the sizes stay as given. 100000 ×
  // 50000 = 5 × 10^9 would overflow 32 bits, so that product needs 64 bits.
  for (const Scale& s : scales) {
    int32_t w = s.w, h = s.h;
    proportionalScale(s.w0, s.h0, &w, &h, s.widthGiven);
    EXPECT_EQ(w, s.w2) << s.name;
    EXPECT_EQ(h, s.h2) << s.name;
  }
}

TEST(ImageCoords, PixelCentres) {
  float u, v;
  // Each pixel maps to its centre in unit coordinates, (x + 0.5) / width: (0 + 0.5) / 4 = 0.125
  // and (3 + 0.5) / 4 = 0.875.
  pixelToUnitUv(0, 0, 4, 4, &u, &v);
  EXPECT_EQ(u, 0.125f);
  EXPECT_EQ(v, 0.125f);
  pixelToUnitUv(3, 3, 4, 4, &u, &v);
  EXPECT_EQ(u, 0.875f);
  EXPECT_EQ(v, 0.875f);
  TestImage image(8, 2, kFormatGrey8);
  // The same rule applies with the image's own size: 1.5 / 8 = 0.1875 across and 1.5 / 2 = 0.75
  // down.
  pixelCenterToImageUv(1, 1, image.get(), &u, &v);
  EXPECT_EQ(u, 0.1875f);
  EXPECT_EQ(v, 0.75f);
}

// The source is engine image 0 and the export image lives in the work record. Both are 40 × 30;
// the source is flat at (10, 20, 30, 255) and the export image is zero, so any write into the
// export image is visible.
TEST(ImageExport, FullRenderStartsFromTheSourceAndRestoresTheSetUp) {
  ImageOpHost host;
  host.record.planes = 3;  // an RGB document: its export is not made grey
  std::unique_ptr<WorkRecord> work(new WorkRecord());
  host.data.workRecord = work.get();
  PyramidImage& source = host.data.engineImages[0];
  initPyramidImage(&source, &host.data);
  ASSERT_TRUE(createImage(&source, 40, 30, kFormatRgba8, 0));
  const double v[4] = {10, 20, 30, 255};
  fillAllLevels(&source, v);
  initPyramidImage(&work->exportImage, &host.data);
  ASSERT_TRUE(createImage(&work->exportImage, 40, 30, kFormatRgba8, 0));
  const double zero[4] = {0, 0, 0, 0};
  fillAllLevels(&work->exportImage, zero);

  // Export kinds other than 3 and 6 render nothing.
  EXPECT_TRUE(renderExportImage(&host.data, &work->exportImage, 1, 1));
  // The zero fill is still there, so kind 1 wrote nothing even though the call returns true.
  EXPECT_EQ(readPixelWord(5, 5, &work->exportImage, 0), 0u);

  // At the source's geometry the export image starts as a tile copy of the source; the
  // pass-through engine leaves it so. The render set-up comes back as it was.
  EXPECT_TRUE(renderExportImage(&host.data, &work->exportImage, 1, 3));
  EXPECT_TRUE(sameLevelBytes(&source, &work->exportImage, 0));
  // After the render, the target is 1 again and exportSource is null, the set-up the render found.
  EXPECT_EQ(host.parameters.renderTarget, 1);
  EXPECT_EQ(work->exportSource, nullptr);
  host.parameters.renderTarget = kTargetExport;
  work->exportSource = &source;
  // Both set-ups resolve to the same image here, since exportSource points at the engine's own
  // source.
  EXPECT_EQ(currentSourceImage(), &source);
  host.parameters.renderTarget = 1;
  EXPECT_EQ(currentSourceImage(), &source);

  // At another size the caller's content stays.
  PyramidImage other{};
  initPyramidImage(&other, &host.data);
  ASSERT_TRUE(createImage(&other, 20, 15, kFormatRgba8, 0));
  fillAllLevels(&other, zero);
  // The 20 × 15 image differs from the source's 40 × 30, so no tile copy happens and its zero fill
  // stays; the call with a null image is then ignored.
  renderFullImage(&host.data, &other);
  EXPECT_EQ(readPixelWord(3, 3, &other, 0), 0u);
  renderFullImage(&host.data, nullptr);

  freePyramidImage(&other);
  freePyramidImage(&work->exportImage);
  freePyramidImage(&source);
}

}  // namespace
