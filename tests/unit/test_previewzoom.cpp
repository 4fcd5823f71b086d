// The preview's zoom and view arithmetic: button states and text, the offsets' limits, keeping
// the middle point when zooming, panning, and where the picture is copied.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dialog/controls.h"
#include "dialog/previewzoom.h"

namespace {

// A 2000 x 1500 image in a 500 x 400 preview area: the largest zoom is 4.
struct View {
  std::unique_ptr<PluginData> data{new PluginData()};
  std::unique_ptr<PluginParameters> p{new PluginParameters()};
  VRect image{0, 0, 1500, 2000};
  View() { data->previewArea = VRect{0, 0, 400, 500}; }
};

TEST(PreviewZoom, ButtonStatesAndText) {
  struct Case {
    int32_t zoom, largest;
    bool noSupport;
    bool in, out, hundred;
    const char* text;
  } cases[] = {
      {4, 4, false, true, false, true, "25%"},
      {3, 4, false, true, true, true, "33%"},
      {1, 4, false, false, true, true, "100%"},
      {1, 1, false, false, false, false, "100%"},  // an image smaller than the preview
      {2, 4, true, false, false, false, "50%"},    // a host without zoom support
  };
  for (const Case& c : cases) {
    bool states[3];
    zoomButtonStates(c.zoom, c.largest, c.noSupport, states);
    EXPECT_EQ(states[0], c.in) << c.zoom << "/" << c.largest;
    EXPECT_EQ(states[1], c.out) << c.zoom << "/" << c.largest;
    EXPECT_EQ(states[2], c.hundred) << c.zoom << "/" << c.largest;
    char text[16];
    zoomButtonText(c.zoom, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  EXPECT_EQ(zoomAfterCommand(kZoomInId, 4, 4), 3);
  EXPECT_EQ(zoomAfterCommand(kZoomInId, 1, 4), 1);
  EXPECT_EQ(zoomAfterCommand(kZoomOutId, 3, 4), 4);
  EXPECT_EQ(zoomAfterCommand(kZoomOutId, 4, 4), 4);
  EXPECT_EQ(zoomAfterCommand(kZoomTextId, 3, 4), 1);
}

TEST(PreviewZoom, OffsetsStayInsideTheImage) {
  View v;
  // At zoom 2 the image is 1000 x 750 preview pixels and the view 500 x 400: offsets up to
  // 2 x 500 = 1000 and 2 x 350 = 700.
  struct Case {
    int32_t x, y, zoom, wantX, wantY;
  } cases[] = {{-5, -9, 2, 0, 0}, {5000, 5000, 2, 1000, 700}, {300, 200, 2, 300, 200},
               {300, 200, 4, 0, 0}, {5000, 5000, 1, 1500, 1100}};
  for (const Case& c : cases) {
    v.p->scrollX = c.x, v.p->scrollY = c.y;
    clampPreviewOffset(v.data.get(), v.p.get(), v.image, c.zoom);
    EXPECT_EQ(v.p->scrollX, c.wantX) << c.x << " at " << c.zoom;
    EXPECT_EQ(v.p->scrollY, c.wantY) << c.y << " at " << c.zoom;
  }
}

TEST(PreviewZoom, ZoomingKeepsTheMiddlePoint) {
  View v;
  // From the whole image (zoom 4, middle at 1000, 750) in to 3: the view is 500 x 400 preview
  // pixels, 1500 x 1200 image pixels, so it starts at 250, 150.
  v.p->scrollX = v.p->scrollY = 0;
  recentreZoom(v.data.get(), v.p.get(), v.image, 4, 3);
  EXPECT_EQ(v.p->scrollX, 250);
  EXPECT_EQ(v.p->scrollY, 150);
  // On to 100 %: the middle is still at 1000, 750.
  recentreZoom(v.data.get(), v.p.get(), v.image, 3, 1);
  EXPECT_EQ(v.p->scrollX + 250, 1000);
  EXPECT_EQ(v.p->scrollY + 200, 750);
  // Near an edge the view stops at the image's end.
  v.p->scrollX = 1500, v.p->scrollY = 1100;
  recentreZoom(v.data.get(), v.p.get(), v.image, 1, 2);
  EXPECT_EQ(v.p->scrollX, 1000);
  EXPECT_EQ(v.p->scrollY, 700);
}

TEST(PreviewZoom, PanningAtZoom3MovesThirtyImagePixelsPerTen) {
  View v;
  v.p->scrollX = 300, v.p->scrollY = 200;
  panOffsets(v.p.get(), -10, -10, 3);
  clampPreviewOffset(v.data.get(), v.p.get(), v.image, 3);
  EXPECT_EQ(v.p->scrollX, 330);
  EXPECT_EQ(v.p->scrollY, 230);
  // At zoom 3 the view is 500 x 400 of 666 x 500: the offsets end at 498 and 300.
  panOffsets(v.p.get(), -100, -100, 3);
  clampPreviewOffset(v.data.get(), v.p.get(), v.image, 3);
  EXPECT_EQ(v.p->scrollX, 498);
  EXPECT_EQ(v.p->scrollY, 300);
}

TEST(PreviewZoom, PictureCentredAndClippedToTheInnerArea) {
  struct Case {
    const char* name;
    int32_t w, h;
    PreviewPlacement want;
  } cases[] = {
      // A 200 x 150 picture in a control (10, 20)-(410, 320): centred, all of it.
      {"small", 200, 150, {110, 95, 0, 0, 200, 150}},
      // Wider and taller than the inside (396 x 296): only the middle is copied.
      {"large", 500, 400, {12, 22, 52, 52, 396, 296}},
      {"empty", 0, 150, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const PreviewPlacement at = placePreviewImage(10, 20, 410, 320, c.w, c.h);
    EXPECT_EQ(at.left, c.want.left) << c.name;
    EXPECT_EQ(at.top, c.want.top) << c.name;
    EXPECT_EQ(at.sourceX, c.want.sourceX) << c.name;
    EXPECT_EQ(at.sourceY, c.want.sourceY) << c.name;
    EXPECT_EQ(at.width, c.want.width) << c.name;
    EXPECT_EQ(at.height, c.want.height) << c.name;
  }
}

}  // namespace
