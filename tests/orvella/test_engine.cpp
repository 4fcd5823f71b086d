// Orvella's engine: the guided grey conversion, the work images, and what the pass cache spares
// from one render pass to the next.
#include <gtest/gtest.h>

#include <cstring>

#include "engine.h"
#include "equalize.h"
#include "guidedgrey.h"
#include "host/rects.h"
#include "host/session.h"
#include "imaging/blur.h"
#include "imaging/imagecopy.h"
#include "imaging/pixelaccess.h"
#include "imaging/reduction.h"
#include "orvella_fixture.h"

namespace {

using namespace orvella_test;

TEST(OrvellaGuidedGrey, WeightsByFormat) {
  OrvellaBlocks blocks;
  const struct {
    const char* name;
    RGBColor guide;
    int32_t format;
    double expected;  // for the colour (R, G, B) = (200, 100, 40) of 255, in the grey's scale
  } rows[] = {
      {"red guide keeps red", {65535, 0, 0}, kFormatRgba8, 200},
      // Each channel's third is truncated on its own: 66 + 33 + 13.
      {"black guide weighs equally", {0, 0, 0}, kFormatRgba8, 112},
      {"grey guide weighs equally", {30000, 30000, 30000}, kFormatRgba8, 112},
      {"16-bit", {0, 65535, 65535}, kFormatRgba16, (100 + 40) * 128 / 2},
      {"float", {65535, 0, 65535}, kFormatRgbaFloat, (200.0 + 40.0) / 255.0 / 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const int32_t greyFormat = greyFormatFor(r.format);
    // The 600-pixel width puts x = 550 past the first tile column.
    Image source(600, 20, r.format), grey(600, 20, greyFormat);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 600; ++x) {
        if (r.format == kFormatRgba8) writePixelRgba8(x, y, &source.record, 0, 200, 100, 40, 255);
        if (r.format == kFormatRgba16) writePixelRgba16(x, y, &source.record, 0, 200 * 128, 100 * 128, 40 * 128, 32768);
        if (r.format == kFormatRgbaFloat) writePixelRgbaFloat(x, y, &source.record, 0, 200 / 255.0f, 100 / 255.0f, 40 / 255.0f, 1);
      }
    guidedGreyConversion(&source.record, &grey.record, r.guide);
    // Beyond the first tile column, and at the pyramid's top (flat stays flat within the lift
    // of the integer reduction).
    if (greyFormat == kFormatGreyFloat) {
      EXPECT_FLOAT_EQ(readPixelGreyFloat(550, 7, &grey.record, 0), static_cast<float>(r.expected));
    } else {
      EXPECT_EQ(readPixelGreyRaw(550, 7, &grey.record, 0), static_cast<int32_t>(r.expected));
      // The top pyramid level may be rounded up by the integer reduction, so it is only required
      // not to fall below the flat value.
      EXPECT_GE(readPixelGreyRaw(1, 1, &grey.record, grey.record.topLevel), static_cast<int32_t>(r.expected));
    }
  }
  // Images of different sizes are left alone.
  Image source(64, 64, kFormatRgba8), small(32, 64, kFormatGrey8);
  writePixelGrey8(3, 3, &small.record, 0, 9);
  // The grey image is 32 wide and the source 64, so the conversion must skip it and the 9 written
  // above must remain.
  guidedGreyConversion(&source.record, &small.record, RGBColor{65535, 0, 0});
  EXPECT_EQ(readPixelGrey8(3, 3, &small.record, 0), 9);
}

// A run's engine on a 300 x 200 document: the images made once, then passes with changes.
class OrvellaPasses : public ::testing::Test {
protected:
  void SetUp() override {
    // VRect order is top, left, bottom, right, as the work rectangle checks below show, so this
    // viewport is 200 high and 300 wide, matching the document.
    setViewportRect(0, 0, 200, 300);
    ASSERT_TRUE(createImagePyramids(300, 200, blocks.data.get()));
    PyramidImage* source = &blocks.data->engineImages[kSourceImage];
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 300; ++x)
        writePixelRgba8(x, y, source, 0, (x * 3) & 255, (y * 5) & 255, (x + y) & 255, 255);
    // The pixels were written at level 0 only, so the reduced levels are rebuilt from them before
    // any pass.
    rebuildPyramid(source);
    blocks.parameters->renderTarget = kTargetHost;
    blocks.data->previewRect = VRect{0, 0, 100, 150};
  }
  // gOrvellaStageCounts keeps counting across passes and tests, so a pass's own stages are the
  // differences before and after startEngineJob.
  OrvellaStageCounts pass() {
    const OrvellaStageCounts before = gOrvellaStageCounts;
    startEngineJob(blocks.data.get());
    return OrvellaStageCounts{gOrvellaStageCounts.greyConversions - before.greyConversions,
                              gOrvellaStageCounts.equalizations - before.equalizations,
                              gOrvellaStageCounts.glowBlurs - before.glowBlurs,
                              gOrvellaStageCounts.renders - before.renders};
  }
  OrvellaBlocks blocks;
};

TEST_F(OrvellaPasses, CacheSparesWhatDidNotChange) {
  OrvellaParameters& o = blocks.parameters->filterFirst;
  const struct {
    const char* name;
    void (*change)(PluginParameters*);
    OrvellaStageCounts stages;  // grey, equalisation, glow, render
  } rows[] = {
      {"the first pass makes everything", [](PluginParameters*) {}, {1, 1, 1, 1}},
      {"the same settings again: only the render", [](PluginParameters*) {}, {0, 0, 0, 1}},
      {"a tint change: only the render",
       [](PluginParameters* p) { p->filterFirst.tintColor = RGBColor{1, 2, 3}; }, {0, 0, 0, 1}},
      {"a curve slider: only the render", [](PluginParameters* p) { p->filterFirst.contrast = 90; }, {0, 0, 0, 1}},
      {"a guide change: all four", [](PluginParameters* p) { p->filterFirst.guideColor = RGBColor{0, 65535, 0}; }, {1, 1, 1, 1}},
      {"detail size: the equalisation", [](PluginParameters* p) { p->filterFirst.detailSize = 7; }, {0, 1, 0, 1}},
      {"glow size: the glow", [](PluginParameters* p) { p->filterFirst.glowSize = 70; }, {0, 0, 1, 1}},
      {"a preview at zoom 2 works at level 1",
       [](PluginParameters* p) {
         p->renderTarget = kTargetPreview;
         p->zoom = 2;
       },
       {0, 1, 1, 1}},
      {"scrolling the preview moves the rectangle", [](PluginParameters* p) { p->scrollX = 20; }, {0, 1, 1, 1}},
      {"and the final render goes back to level 0",
       [](PluginParameters* p) {
         p->renderTarget = kTargetHost;
         p->zoom = 1;
         p->scrollX = 0;
       },
       {0, 1, 1, 1}},
  };
  for (const auto& r : rows) {
    r.change(blocks.parameters.get());
    const OrvellaStageCounts got = pass();
    EXPECT_EQ(got.greyConversions, r.stages.greyConversions) << r.name;
    EXPECT_EQ(got.equalizations, r.stages.equalizations) << r.name;
    EXPECT_EQ(got.glowBlurs, r.stages.glowBlurs) << r.name;
    EXPECT_EQ(got.renders, r.stages.renders) << r.name;
  }
  // The last settings give detail size 7 and glow size 70 at level 0, so radius A is 2 * 7 = 14
  // and radius B is 3 * 70 = 210.
  EXPECT_EQ(blocks.data->filterData.pass.radiusA, 14);
  EXPECT_EQ(blocks.data->filterData.pass.radiusB, 210);
  (void)o;
}

TEST_F(OrvellaPasses, PreviewLevelsReadTheReducedGreyImage) {
  pass();
  // A zoomed-out preview after the final render: the grey image's level 1 is built first.
  blocks.parameters->renderTarget = kTargetPreview;
  blocks.parameters->zoom = 2;
  blocks.data->previewRect = VRect{0, 0, 100, 150};
  pass();
  const OrvellaPass& p = blocks.data->filterData.pass;
  ASSERT_EQ(p.level, 1);
  Image grey(300, 200, kFormatGrey8), equalized(300, 200, kFormatGrey8), glow(300, 200, kFormatGrey8);
  // The references are rebuilt from scratch with a red guide, the default guide that the engine's
  // grey image is compared against in PassRecordAndCurves.
  guidedGreyConversion(&blocks.data->engineImages[kSourceImage], &grey.record, RGBColor{65535, 0, 0});
  // The reference uses the same level, rectangles and radii as the engine's pass, and only pixels
  // inside workRect are compared.
  runEqualizeJob(&grey.record, &equalized.record, 1, p.workRect, p.radiusA);
  copyImageTiles(&grey.record, &glow.record);
  ASSERT_TRUE(approxGaussianBlur(&glow.record, 1, p.blurRect, static_cast<float>(p.radiusB)));
  const struct {
    const char* name;
    OrvellaImage image;
    const PyramidImage* want;
  } rows[] = {{"equalised", kEqualizedImage, &equalized.record}, {"glow", kGlowImage, &glow.record}};
  for (const auto& r : rows)
    for (int32_t y = p.workRect.top; y < p.workRect.bottom; ++y)
      for (int32_t x = p.workRect.left; x < p.workRect.right; ++x)
        ASSERT_EQ(readPixelGrey8(x, y, &blocks.data->engineImages[r.image], 1), readPixelGrey8(x, y, r.want, 1))
            << r.name << " at " << x << ", " << y;
}

// An export at half the document's size makes its own images with the radii of its pixels (those
// of the preview's level 1) and leaves the document's images and the cache as the preview left
// them: the same preview afterwards renders alone.
TEST_F(OrvellaPasses, ExportAtAnotherSizeLeavesTheCacheAlone) {
  blocks.parameters->filterFirst.detailSize = 7;
  blocks.parameters->filterFirst.glowSize = 70;
  blocks.parameters->renderTarget = kTargetPreview;
  blocks.parameters->zoom = 2;
  EXPECT_EQ(pass().renders, 1);
  // These are the level-1 radii, which the half-size export must reuse for its own pixels.
  const int32_t previewRadii[2] = {blocks.data->filterData.pass.radiusA, blocks.data->filterData.pass.radiusB};

  WorkRecord* work = blocks.work.get();
  Image source(150, 100, kFormatRgba8);
  copyImage(&blocks.data->engineImages[kSourceImage], &source.record);
  initPyramidImage(&work->exportImage, blocks.data.get());
  // The export image is 150 x 100, half the document in each direction.
  ASSERT_TRUE(createImage(&work->exportImage, 150, 100, kFormatRgba8, kEdgeClamp));
  work->exportSource = &source.record;
  blocks.parameters->renderTarget = kTargetExport;
  blocks.parameters->zoom = 1;
  setViewportRect(0, 0, 100, 150);
  const OrvellaStageCounts exported = pass();
  // The export's work must not move the pass counters or touch the cached images.
  EXPECT_EQ(exported.greyConversions + exported.equalizations + exported.glowBlurs + exported.renders, 0);
  // The export runs at level 0 of its own half-size image, yet it keeps the radii of the preview's
  // level 1.
  EXPECT_EQ(blocks.data->filterData.pass.level, 0);
  EXPECT_EQ(blocks.data->filterData.pass.radiusA, previewRadii[0]);
  EXPECT_EQ(blocks.data->filterData.pass.radiusB, previewRadii[1]);
  // exportSource points at a local image, so it is cleared before the export image is freed and
  // before the local goes out of scope.
  work->exportSource = nullptr;
  freePyramidImage(&work->exportImage);

  // The viewport goes back to the document's 200 x 300, so only the render has to run for the same
  // preview.
  setViewportRect(0, 0, 200, 300);
  blocks.parameters->renderTarget = kTargetPreview;
  blocks.parameters->zoom = 2;
  const OrvellaStageCounts again = pass();
  EXPECT_EQ(again.greyConversions + again.equalizations + again.glowBlurs, 0);
  EXPECT_EQ(again.renders, 1);
}

TEST_F(OrvellaPasses, CancelledPassesLeaveNothingStale) {
  EXPECT_EQ(pass().renders, 1);
  // The user cancels; a new guide colour is converted, but nothing else runs.
  blocks.result = -128;
  blocks.parameters->filterFirst.guideColor = RGBColor{0, 0, 65535};
  const OrvellaStageCounts cancelled = pass();
  EXPECT_EQ(cancelled.greyConversions, 1);
  EXPECT_EQ(cancelled.equalizations + cancelled.glowBlurs + cancelled.renders, 0);
  // The next pass of the same settings makes what the cancelled one skipped.
  blocks.result = 0;
  // Nothing changed since the cancelled pass, yet equalisation, glow and render all run, so the
  // skipped stages were not marked as done.
  const OrvellaStageCounts next = pass();
  EXPECT_EQ(next.greyConversions, 0);
  EXPECT_EQ(next.equalizations, 1);
  EXPECT_EQ(next.glowBlurs, 1);
  EXPECT_EQ(next.renders, 1);
}

TEST_F(OrvellaPasses, PassRecordAndCurves) {
  pass();
  // The banded conversion on the workers gives what the whole-image one does, every level; a
  // pass at level 0 leaves the levels above it to be built when first read.
  PyramidImage* grey = &blocks.data->engineImages[kGuidedGreyImage];
  // Only level 0 is built by this pass; pendingLevel 1 marks where the unbuilt levels start.
  // ensurePyramidLevels builds them up to the top before the comparison.
  EXPECT_EQ(grey->pendingLevel, 1);
  ensurePyramidLevels(grey, grey->topLevel);
  Image reference(300, 200, kFormatGrey8);
  guidedGreyConversion(&blocks.data->engineImages[kSourceImage], &reference.record, RGBColor{65535, 0, 0});
  // Every third row and every fifth column of each level are sampled against the whole-image
  // conversion.
  for (int32_t level = 0; level <= grey->topLevel; ++level)
    for (int32_t y = 0; y < grey->levelHeight[level]; y += 3)
      for (int32_t x = 0; x < grey->levelWidth[level]; x += 5)
        ASSERT_EQ(readPixelGrey8(x, y, grey, level), readPixelGrey8(x, y, &reference.record, level))
            << x << ", " << y << " at level " << level;
  const OrvellaPass& p = blocks.data->filterData.pass;
  EXPECT_EQ(p.level, 0);
  // The default detail size of 20 and glow size of 35 give 40 and 105 at level 0, as in the Radii
  // test.
  EXPECT_EQ(p.radiusA, 40);
  EXPECT_EQ(p.radiusB, 105);
  EXPECT_TRUE(rectsEqual(p.workRect, VRect{0, 0, 200, 300}));
  EXPECT_TRUE(rectsEqual(p.blurRect, VRect{0, 0, 200, 300}));
  // Entry 750 of the 1500-step table is the input 0.5, and 0.66 is the gamma-70 value from the
  // curve tests.
  EXPECT_NEAR(blocks.work->filterTables.gammaCurve[750], 0.66f, 1e-5f);
  EXPECT_EQ(blocks.data->engineRunState[kCachedLevel], 0);
  EXPECT_EQ(blocks.parameters->passCount, 4);

  // The preview's blur rectangle grows by radius B above and below only.
  blocks.parameters->renderTarget = kTargetPreview;
  blocks.parameters->zoom = 1;
  blocks.parameters->scrollX = 100;
  blocks.parameters->scrollY = 60;
  blocks.parameters->filterFirst.glowSize = 10;  // radius 30
  blocks.data->previewRect = VRect{0, 0, 50, 80};
  // Expected rectangles: scrollY 60 and scrollX 100 move the 50 x 80 preview to {60, 100, 110,
  // 180}. Glow size 10 gives radius 30, so the blur rectangle grows to 30 at the top and 140 at
  // the bottom.
  pass();
  EXPECT_TRUE(rectsEqual(p.workRect, VRect{60, 100, 110, 180}));
  EXPECT_TRUE(rectsEqual(p.blurRect, VRect{30, 100, 140, 180}));
}

TEST(OrvellaWorkImages, FormatsFollowTheDocument) {
  const struct {
    int32_t depth, source, grey;
  } rows[] = {{8, kFormatRgba8, kFormatGrey8}, {16, kFormatRgba16, kFormatGrey16}, {32, kFormatRgbaFloat, kFormatGreyFloat}};
  for (const auto& r : rows) {
    OrvellaBlocks blocks(r.depth);
    ASSERT_TRUE(createImagePyramids(40, 30, blocks.data.get()));
    EXPECT_EQ(blocks.data->engineImages[kSourceImage].format, r.source) << r.depth;
    // Each of the three grey work images takes the document's grey format and its full width at
    // level 0.
    for (int i : {kGuidedGreyImage, kEqualizedImage, kGlowImage}) {
      EXPECT_EQ(blocks.data->engineImages[i].format, r.grey) << r.depth;
      EXPECT_EQ(blocks.data->engineImages[i].levelWidth[0], 40);
    }
  }
}

}  // namespace
