// Nimbrel's engine set-up and kernel plumbing: blur radius, glow region, the pass level and
// rectangle, the fold sweep into the glow image, and where the kernel samples the glow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "glowmix.h"
#include "host/engineregion.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/scheduler.h"
#include "imaging/pixelaccess.h"
#include "engine.h"
#include "tests/common/filterblocks.h"

namespace {

using filter_test::Image;

// The rows fit radius = blur / 3 / 2^level with a floor of 2: 130 / 3 = 43.33 at level 0, 43.33 /
// 8 = 5.42 at level 3, and 1.35 at level 5 is raised to 2; the integer radius drops the fraction,
// so 17 gives 5.67 and 5.
TEST(NimbrelEngine, BlurRadius) {
  const struct {
    int32_t blur, level, radius;
    float radiusF;
  } rows[] = {
      {130, 0, 43, 43.333333f}, {5, 0, 2, 2.0f}, {0, 0, 2, 2.0f},     {250, 0, 83, 83.333333f},
      {130, 3, 5, 5.4166667f},  {130, 5, 2, 2.0f}, {17, 0, 5, 5.6666667f},
  };
  for (const auto& r : rows) {
    int32_t radius = 0;
    float radiusF = 0;
    glowBlurRadius(r.blur, r.level, &radius, &radiusF);
    EXPECT_EQ(radius, r.radius) << "blur " << r.blur << " at level " << r.level;
    EXPECT_FLOAT_EQ(radiusF, r.radiusF) << "blur " << r.blur << " at level " << r.level;
  }
}

// The region grows by radius + 1 but by at least 5 and is then clipped to the level: radius 43
// grows {10, 20, 50, 60} by 44 to {-34, -24, 94, 104}, and the clip gives {0, 0, 94, 104}.
TEST(NimbrelEngine, GlowRegionCoversTheOffsetSample) {
  const VRect level{0, 0, 100, 200};
  const struct {
    const char* name;
    VRect visible;
    int32_t radius;
    VRect region;
  } rows[] = {
      {"small radius still grows by 4 + 1", {10, 20, 50, 60}, 2, {5, 15, 55, 65}},
      {"radius 10 grows by 11", {30, 40, 50, 60}, 10, {19, 29, 61, 71}},
      {"clipped to the level", {10, 20, 50, 60}, 43, {0, 0, 94, 104}},
      {"whole level stays whole", {0, 0, 100, 200}, 43, {0, 0, 100, 200}},
  };
  for (const auto& r : rows) {
    const VRect g = glowRegion(r.visible, r.radius, level);
    EXPECT_EQ(g.top, r.region.top) << r.name;
    EXPECT_EQ(g.left, r.region.left) << r.name;
    EXPECT_EQ(g.bottom, r.region.bottom) << r.name;
    EXPECT_EQ(g.right, r.region.right) << r.name;
  }
}

// The fixture zeroes both blocks and installs them in gModule before setDefaultParameters, so the
// defaults land in them; TearDown clears the globals because the unique_ptrs free the blocks
// afterwards.
class WithBlocks : public ::testing::Test {
protected:
  void SetUp() override {
    params.reset(new PluginParameters());
    std::memset(params.get(), 0, sizeof(PluginParameters));
    data.reset(new PluginData());
    std::memset(data.get(), 0, sizeof(PluginData));
    gModule.parameters = params.get();
    gModule.data = data.get();
    setDefaultParameters(data.get());
  }
  void TearDown() override {
    gModule.parameters = nullptr;
    gModule.data = nullptr;
  }
  std::unique_ptr<PluginParameters> params;
  std::unique_ptr<PluginData> data;
};

// The image is 1000 wide and 800 high, and the preview rectangle is 100 high and 200 wide.
TEST_F(WithBlocks, ZoomLevelOfAPass) {
  Image image(1000, 800, kFormatRgba8);
  data->previewRect = VRect{30, 40, 130, 240};  // 100 high, 200 wide
  const struct {
    const char* name;
    int32_t target, zoom, scrollX, scrollY;
    int32_t level;
    VRect rect;
  } rows[] = {
      {"final render: level 0, whole image", kTargetHost, 4, 7, 9, 0, {0, 0, 800, 1000}},
      {"preview at zoom 1", kTargetPreview, 1, 50, 20, 0, {20, 50, 120, 250}},
      // x 3 gives 300 x 600, moved by (50, 20), halved at level 1
      {"preview at zoom 3 works at level 1", kTargetPreview, 3, 50, 20, 1, {10, 25, 160, 325}},
      {"preview at zoom 4, clipped to level 2", kTargetPreview, 4, 600, 0, 2, {0, 150, 100, 250}},
      {"zoom beyond the top level", kTargetPreview, 4096, 0, 0, image.record.topLevel, {0, 0, 0, 0}},
  };
  for (const auto& r : rows) {
    params->renderTarget = r.target;
    params->zoom = r.zoom;
    params->scrollX = r.scrollX;
    params->scrollY = r.scrollY;
    const ZoomLevel z = setupZoomLevel(&image.record, data.get());
    EXPECT_EQ(z.level, r.level) << r.name;
    EXPECT_EQ(z.scale, 1 << r.level) << r.name;
    // At the cap only the level and scale are checked; the rectangle is left out.
    if (r.zoom == 4096) continue;  // only the cap matters there
    // A final render ignores the zoom and scroll set in the parameters and reports zoom 1 with no
    // scroll.
    EXPECT_EQ(z.zoom, r.target == kTargetPreview ? r.zoom : 1) << r.name;
    EXPECT_EQ(z.scrollX, r.target == kTargetPreview ? r.scrollX : 0) << r.name;
    EXPECT_EQ(z.visibleRect.top, r.rect.top) << r.name;
    EXPECT_EQ(z.visibleRect.left, r.rect.left) << r.name;
    EXPECT_EQ(z.visibleRect.bottom, r.rect.bottom) << r.name;
    EXPECT_EQ(z.visibleRect.right, r.rect.right) << r.name;
  }
}

// The fold sweep writes the folded source inside the rectangle only, across tile borders.
TEST(NimbrelEngine, FoldSweepByFormat) {
  // The 16-bit fold table is built from the same 8-bit table the sweep uses, so both are taken
  // from the same hue setting.
  int32_t table[256];
  buildHueFold(75, table);
  std::vector<uint16_t> fold16(65536);
  buildFold16(table, fold16.data());
  // The rectangle covers rows 1..3 and columns 500..529; 512 lies between, so the sweep must cross
  // a tile border.
  const VRect rect{1, 500, 4, 530};  // crosses the tile column at x = 512
  for (int32_t format : {kFormatRgba8, kFormatRgba16, kFormatRgbaFloat}) {
    SCOPED_TRACE(format);
    Image source(600, 6, format);
    // A float source folds into a 16-bit glow image, which is why the float path's expected values
    // are rounded integers.
    Image glow(600, 6, format == kFormatRgbaFloat ? kFormatRgba16 : format);
    const int32_t sentinel[4] = {7, 7, 7, 7};
    // The glow is filled with 7 first, so any pixel the sweep writes outside the rectangle shows
    // up as a change.
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 600; ++x) writePixelChannels(x, y, &glow.record, 0, sentinel);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 600; ++x) {
        const int32_t v = (x * 7 + y * 13) % 256;
        if (format == kFormatRgba8) writePixelRgba8(x, y, &source.record, 0, v, 255 - v, v / 2, 200);
        if (format == kFormatRgba16) writePixelRgba16(x, y, &source.record, 0, v * 128, 32768 - v * 128, v * 64, 30000);
        if (format == kFormatRgbaFloat)
          writePixelRgbaFloat(x, y, &source.record, 0, v / 255.0f, (255 - v) / 255.0f, v / 510.0f, 1.0f);
      }
    foldSourceIntoGlow(&source.record, &glow.record, 0, rect, table, fold16.data());
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 495; x < 535; ++x) {
        const bool inside = y >= rect.top && y < rect.bottom && x >= rect.left && x < rect.right;
        int32_t in[4], out[4];
        readPixelChannels(x, y, &source.record, 0, in);
        readPixelChannels(x, y, &glow.record, 0, out);
        if (!inside) {
          for (int c = 0; c < 4; ++c) ASSERT_EQ(out[c], 7) << x << "," << y;
          continue;
        }
        for (int c = 0; c < 3; ++c) {
          int32_t expected;
          if (format == kFormatRgba8) expected = table[in[c]];
          else if (format == kFormatRgba16) expected = foldChannel16(table, in[c]);
          else expected = static_cast<int32_t>(foldChannelFloat(table, bitsFloat(uint32_t(in[c]))) + 0.5f);
          ASSERT_EQ(out[c], expected) << x << "," << y << " channel " << c;
        }
        // Alpha is copied, not folded: 200 and 30000 unchanged, and the float alpha 1.0 becomes
        // 32768 in the 16-bit glow.
        ASSERT_EQ(out[3], format == kFormatRgba8 ? 200 : format == kFormatRgba16 ? 30000 : 32768);
      }
  }
}

// A job over one piece whose cells hold black: with haze 100 and no dreaminess the output is
// the lighten mix, so each cell shows the glow sample it read.
struct PieceJob {
  RenderJob job;
  JobTileBuffer buffer;
  std::vector<float> cells;
  // The cell grid is the piece plus 2 in each direction, so a 1x1 piece gets a 3x3 grid whose
  // pixel is the cell at (1, 1).
  PieceJob(PluginData* data, VRect piece) {
    std::memset(&job, 0, sizeof job);
    std::memset(&buffer, 0, sizeof buffer);
    job.kind = kJobEngine;
    job.data = data;
    job.grid.piece = piece;
    job.grid.cellWidth = piece.right - piece.left + 2;
    job.grid.cellHeight = piece.bottom - piece.top + 2;
    cells.assign(size_t(job.grid.cellWidth) * job.grid.cellHeight * kCellWords, 0.0f);
    // Word 3 of each cell is alpha and is set to 1 while the colour stays black, giving the
    // lighten-mix premise described above.
    for (size_t i = 3; i < cells.size(); i += kCellWords) cells[i] = 1.0f;
    buffer.owner = &job;
    buffer.cells = cells.data();
    buffer.cellsWide = job.grid.cellWidth;
    buffer.cellsHigh = job.grid.cellHeight;
    job.buffers = &buffer;
    job.bufferCount = 1;
  }
  const float* cell(int32_t x, int32_t y) const { return renderCellAt(x, y, &buffer); }
};

TEST_F(WithBlocks, KernelSamplesTheGlowFourPixelsUpAndLeft) {
  NimbrelParameters& n = params->filterFirst.nimbrel;
  n.haze = 100;
  n.dreaminess = 0;
  PyramidImage& glow = data->engineImages[1];
  initPyramidImage(&glow, data.get());
  ASSERT_TRUE(createPyramidImage(&glow, 64, 40, kFormatRgba8, kEdgeClamp, false));
  // Each glow pixel stores x * 3, y * 5 and 100 + level, so the output reveals which coordinates
  // and which level the kernel read.
  for (int32_t level = 0; level <= 1; ++level)
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 64; ++x) writePixelRgba8(x, y, &glow, level, x * 3, y * 5, 100 + level, 255);

  FilterDataFields& f = data->filterData;
  f.mixKind = kMixGlow8;
  const struct {
    const char* name;
    int32_t level, zoom, scrollX, scrollY;
    int32_t x, y, glowX, glowY;
  } rows[] = {
      {"inside", 0, 1, 0, 0, 10, 12, 6, 8},
      {"near the corner the sample clamps to the edge", 0, 1, 0, 0, 2, 1, 0, 0},
      {"preview at zoom 2, level 1, scrolled", 1, 2, 6, 10, 5, 3, (6 + 10 - 4) >> 1, (10 + 6 - 4) >> 1},
  };
  for (const auto& r : rows) {
    f.level = r.level;
    f.zoom = r.zoom;
    f.scrollX = r.scrollX;
    f.scrollY = r.scrollY;
    PieceJob piece(data.get(), VRect{r.y, r.x, r.y + 1, r.x + 1});
    renderBand(&piece.job);
    const float* c = piece.cell(r.x, r.y);
    // glowFrom8 maps 255 to 16000, and the factor 6.25e-5 is 1 / 16000, bringing the expected
    // value to the unit scale.
    EXPECT_FLOAT_EQ(c[0], glowFrom8(r.glowX * 3) * 6.25e-5f) << r.name;
    EXPECT_FLOAT_EQ(c[1], glowFrom8(r.glowY * 5) * 6.25e-5f) << r.name;
    EXPECT_FLOAT_EQ(c[2], glowFrom8(100 + r.level) * 6.25e-5f) << r.name;
    EXPECT_FLOAT_EQ(c[3], 1.0f) << r.name << ": alpha passes through";
  }
  freePyramidImage(&glow);
}

// A flat grey v through the fold and the mix at each document depth, with the cells holding v
// as the host transfer delivers it (v8 / 255, v16 / 32768, the float): the three outputs agree
// within one 8-bit step wherever they lie in 0..1, over a grid of the four sliders.
TEST_F(WithBlocks, FlatGreyGivesTheSameOutputAtEveryDepth) {
  struct Depth {
    int32_t sourceFormat, glowFormat, mixKind;
  };
  const Depth depths[] = {{kFormatRgba8, kFormatRgba8, kMixGlow8},
                          {kFormatRgba16, kFormatRgba16, kMixGlow16},
                          {kFormatRgbaFloat, kFormatRgba16, kMixFloat}};
  std::vector<uint16_t> fold16(65536);
  NimbrelParameters& n = params->filterFirst.nimbrel;
  FilterDataFields& f = data->filterData;
  f.level = 0;
  f.zoom = 1;
  f.scrollX = f.scrollY = 0;
  double worst = 0;
  for (int32_t v8 : {0, 1, 37, 64, 100, 127, 128, 180, 230, 254, 255}) {
    // Rounding puts the 16-bit grey on the same unit level: v8 128 gives 128 x 32768 / 255 =
    // 16448.25, stored as 16448.
    const int32_t v16 = static_cast<int32_t>(v8 * 32768.0 / 255.0 + 0.5);
    for (int32_t hues : {0, 30, 75, 100}) {
      buildHueFold(hues, f.hueFold);
      buildFold16(f.hueFold, fold16.data());
      float outputs[3][3][3][3];  // depth, colorize, haze, dreaminess
      for (int d = 0; d < 3; ++d) {
        PyramidImage& source = data->engineImages[0];
        PyramidImage& glow = data->engineImages[1];
        initPyramidImage(&source, data.get());
        initPyramidImage(&glow, data.get());
        // The pyramids are created and freed again for each depth, because the source and glow
        // formats change from depth to depth.
        ASSERT_TRUE(createPyramidImage(&source, 8, 8, depths[d].sourceFormat, kEdgeClamp, false));
        ASSERT_TRUE(createPyramidImage(&glow, 8, 8, depths[d].glowFormat, kEdgeClamp, false));
        float cellValue = 0;
        for (int32_t y = 0; y < 8; ++y)
          for (int32_t x = 0; x < 8; ++x) {
            if (d == 0) writePixelRgba8(x, y, &source, 0, v8, v8, v8, 255);
            if (d == 1) writePixelRgba16(x, y, &source, 0, v16, v16, v16, 32768);
            if (d == 2) writePixelRgbaFloat(x, y, &source, 0, v8 / 255.0f, v8 / 255.0f, v8 / 255.0f, 1.0f);
          }
        // The cell holds the value the host transfer would deliver for that depth, not the grey
        // from the source image.
        cellValue = d == 0 ? v8 / 255.0f : d == 1 ? v16 / 32768.0f : v8 / 255.0f;
        foldSourceIntoGlow(&source, &glow, 0, VRect{0, 0, 8, 8}, f.hueFold, fold16.data());
        f.mixKind = depths[d].mixKind;
        const int32_t sliders[3] = {0, 50, 100};
        for (int a = 0; a < 3; ++a)
          for (int c = 0; c < 3; ++c)
            for (int j = 0; j < 3; ++j) {
              // Colorize runs 0..200 while haze and dreaminess run 0..100, so the slider steps are
              // doubled for colorize.
              n.colorize = 2 * sliders[a];
              n.haze = sliders[c];
              n.dreaminess = sliders[j];
              PieceJob piece(data.get(), VRect{4, 4, 5, 5});
              // With cellWidth 3, the pixel's cell at row 1, column 1 begins 4 cells, 4 x
              // kCellWords words, into the grid.
              float* cell = piece.cells.data() + ((1 * piece.job.grid.cellWidth) + 1) * kCellWords;
              cell[0] = cell[1] = cell[2] = cellValue;
              renderBand(&piece.job);
              // Only green is compared, and it is cut at 1 so a depth that keeps values above one
              // compares on the 8-bit range.
              outputs[d][a][c][j] = cell[1] < 1.0f ? cell[1] : 1.0f;
            }
        freePyramidImage(&source);
        freePyramidImage(&glow);
      }
      for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c)
          for (int j = 0; j < 3; ++j)
            for (int d = 1; d < 3; ++d) {
              const double step = std::fabs(outputs[d][a][c][j] - outputs[0][a][c][j]) * 255.0;
              if (step > worst) worst = step;
              EXPECT_LE(step, 1.0) << "grey " << v8 << ", hues " << hues << ", colorize " << 100 * a
                                   << ", haze " << 50 * c << ", dreaminess " << 50 * j << ", depth "
                                   << (d == 1 ? 16 : 32);
            }
    }
  }
  // The largest difference seen across all the combinations, in 8-bit steps, is recorded as a test
  // property.
  RecordProperty("worstSteps", std::to_string(worst));
}

}  // namespace
