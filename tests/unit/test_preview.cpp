// Preview zoom, placement and the 8-bit copy of host samples.
#include <gtest/gtest.h>

#include <vector>

#include "host/hostrecord.h"
#include "host/preview.h"

namespace {

// These stub callbacks always succeed, so the preview code can run without a host.
int16_t QM_CDECL advanceOk() { return 0; }
int16_t QM_CDECL displayStub(const PSPixelMap*, const VRect*, int32_t, int32_t, void*) { return 0; }

struct PreviewFixture : ::testing::Test {
  FilterRecord record{};
  PluginParameters parameters{};
  PluginData data{};
  void SetUp() override {
    gModule = ModuleState{};
    gModule.record = &record;
    gModule.parameters = &parameters;
    gModule.data = &data;
    record.advanceState = advanceOk;
    record.displayPixels = displayStub;
    record.samplingSupport = 1;
  }
  void TearDown() override { gModule = ModuleState{}; }
};

TEST_F(PreviewFixture, ZoomFitsTheImageIntoTheFrame) {
  struct Row {
    const char* name;
    VRect filter, frame;
    bool sampling;
    int zoom, maxZoom;
    VRect fitted;
  } rows[] = {
      {"1000x600 in 300x300", {0, 0, 600, 1000}, {0, 0, 300, 300}, true, 4, 4, {0, 0, 150, 250}},
      {"small image", {0, 0, 100, 80}, {0, 0, 300, 300}, true, 1, 1, {0, 0, 100, 80}},
      {"no sampling", {0, 0, 600, 1000}, {0, 0, 300, 300}, false, 1, 4, {0, 0, 150, 250}},
      {"empty frame", {0, 0, 600, 1000}, {0, 0, 0, 0}, true, 1, 1, {0, 0, 600, 1000}},
      {"empty image", {0, 0, 0, 0}, {0, 0, 300, 300}, true, 1, 1, {0, 0, 0, 0}},
  };
  // Zoom 4 is the smallest that fits 1000 × 600 into 300 × 300, which leaves the frame at 250 ×
  // 150. Without sampling, the zoom stays 1 but the largest zoom is still 4. An empty frame takes
  // the image's own size.
  for (const Row& row : rows) {
    record.samplingSupport = row.sampling ? 1 : 0;
    VRect frame = row.frame;
    EXPECT_EQ(fitPreviewZoom(row.filter, &frame, &data), row.zoom) << row.name;
    EXPECT_EQ(data.maxZoom, row.maxZoom) << row.name;
    EXPECT_EQ(frame.bottom - frame.top, row.fitted.bottom - row.fitted.top) << row.name;
    EXPECT_EQ(frame.right - frame.left, row.fitted.right - row.fitted.left) << row.name;
  }
}

TEST_F(PreviewFixture, ZoomSetsThePreviewBufferGeometry) {
  record.filterRect = Rect{0, 0, 600, 1000};
  data.previewArea = VRect{5, 7, 305, 207};
  parameters.zoom = 4;
  // At zoom 4 the picture is 250 × 150. Placed at (5, 7), it ends at 155 and 257, and the right
  // edge is clipped to the area's 207. That leaves a 200 × 150 image whose plane is 30000 samples.
  setPreviewZoom(&data, 4);
  EXPECT_EQ(data.previewRect.top, 5);
  EXPECT_EQ(data.previewRect.left, 7);
  EXPECT_EQ(data.previewRect.bottom, 155);
  EXPECT_EQ(data.previewRect.right, 207);  // clipped to the area
  EXPECT_EQ(data.imageWidth, 200);
  EXPECT_EQ(data.imageHeight, 150);
  EXPECT_EQ(data.imagePlaneSize, 30000);

  record.samplingSupport = 0;
  // Without sampling support the zoom falls back to 1. The 600 rows are then clipped to the area's
  // 300.
  setPreviewZoom(&data, 4);
  EXPECT_EQ(parameters.zoom, 1);
  EXPECT_EQ(data.imageHeight, 300);
}

// The preview's source is asked for where the filter rectangle lies in the document, at the
// preview's zoom, whatever floatCoord the host states (some leave it at 0), in the 16-bit fields
// and in the big-document record alike.
TEST_F(PreviewFixture, SourceIsAskedForAtTheFilterRectangle) {
  const struct {
    const char* name;
    VRect filter;
    VPoint floatCoord;
    bool big;
    int32_t zoom;
    VRect asked;
  } rows[] = {
      {"whole document", {0, 0, 200, 300}, {0, 0}, false, 1, {0, 0, 200, 300}},
      {"box, floatCoord at its corner", {50, 76, 200, 300}, {50, 76}, false, 1, {50, 76, 200, 300}},
      {"box, floatCoord at 0", {50, 76, 200, 300}, {0, 0}, false, 1, {50, 76, 200, 300}},
      {"box, floatCoord at 0, zoom 2", {50, 76, 200, 300}, {0, 0}, false, 2, {25, 38, 100, 150}},
      {"box, floatCoord at 0, big-document record", {50, 76, 200, 300}, {0, 0}, true, 1, {50, 76, 200, 300}},
  };
  BigDocumentStruct bigDocument{};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    record.imageSize = Point{200, 300};
    const VRect& f = row.filter;
    record.filterRect = Rect{int16_t(f.top), int16_t(f.left), int16_t(f.bottom), int16_t(f.right)};
    record.floatCoord = Point{int16_t(row.floatCoord.v), int16_t(row.floatCoord.h)};
    // The big-document record is rebuilt for each row, but the record points to it only in the big
    // rows.
    bigDocument = BigDocumentStruct{};
    bigDocument.PluginUsing32BitCoordinates = 1;
    bigDocument.imageSize32 = VPoint{200, 300};
    bigDocument.filterRect32 = f;
    bigDocument.floatCoord32 = row.floatCoord;
    record.bigDocumentData = row.big ? &bigDocument : nullptr;
    record.planes = 3;
    data.previewArea = VRect{0, 0, 400, 400};
    parameters.zoom = row.zoom;
    loadPreviewSource();
    // At zoom 2 each edge of the filter rectangle is halved: 50, 76, 200 and 300 become 25, 38,
    // 100 and 150.
    const VRect asked = getInRect();
    EXPECT_EQ(asked.top, row.asked.top);
    EXPECT_EQ(asked.left, row.asked.left);
    EXPECT_EQ(asked.bottom, row.asked.bottom);
    EXPECT_EQ(asked.right, row.asked.right);
  }
}

TEST(PreviewBytes, HostSamplesBecomePreviewBytes) {
  const struct {
    uint16_t sample;
    uint8_t byte;
  } deep[] = {{128, 0},    {129, 1},      {32767, 254}, {32768, 255},
              {0, 0},      {32769, 255},  {32896, 255}, {65535, 255}};  // above 1.0 saturates
  // The rows fit rounding down sample × 255 / 32768. For example, 129 × 255 = 32895, just over
  // 32768, gives 1.
  for (const auto& row : deep) EXPECT_EQ(previewByteFrom16(row.sample), row.byte) << row.sample;
  const struct {
    float sample;
    uint8_t byte;
  } floats[] = {{1.7f, 255}, {-0.2f, 0}, {0.5f, 127}, {1.0f, 255}};
  // The rows show that 0.5 gives 127, so the product 127.5 is cut rather than rounded. Values
  // outside 0 to 1 are clamped.
  for (const auto& row : floats) EXPECT_EQ(previewByteFromFloat(row.sample), row.byte) << row.sample;
}

TEST(PreviewGeometry, AnchorsInsideTheInsetFrame) {
  VRect out;
  // The frame is inset by 2 on each side, to 12, 12, 38 and 98. The 60 × 50 rectangle is placed at
  // its corner, so its right edge falls at 72. Its bottom is clipped to the inset edge at 38.
  anchorRectInFrame(&out, VRect{0, 0, 50, 60}, VRect{10, 10, 40, 100});
  EXPECT_EQ(out.top, 12);
  EXPECT_EQ(out.left, 12);
  EXPECT_EQ(out.bottom, 38);
  EXPECT_EQ(out.right, 72);
}

}  // namespace
