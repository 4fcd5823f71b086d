// Compositing of rendered colours into the host's output and the preview.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "imaging/pixelaccess.h"

namespace {

// One document row of `width` pixels delivered by a fake host.
struct CompositeFixture : ::testing::Test {
  FilterRecord record{};
  PluginParameters parameters{};
  PluginData data{};
  TileGrid region{};
  std::vector<uint8_t> in, out, mask;

  void setUpDocument(int depth, int planes, int filterCase, int width) {
    record.depth = depth;
    record.planes = static_cast<int16_t>(planes);
    record.imageMode = static_cast<int16_t>(
        depth == 8 ? (planes < 3 ? 1 : 3) : depth == 16 ? (planes < 3 ? 10 : 11) : (planes < 3 ? 17 : 16));
    record.filterCase = static_cast<int16_t>(filterCase);
    record.inLayerPlanes = static_cast<int16_t>(planes >= 3 ? 3 : 1);
    record.inLoPlane = 0;
    record.inHiPlane = static_cast<int16_t>(planes - 1);
    int bytes = depth / 8;
    record.inRowBytes = record.outRowBytes = width * planes * bytes;
    in.assign(static_cast<size_t>(record.inRowBytes), 0);
    out.assign(static_cast<size_t>(record.outRowBytes), 0);
    record.inData = in.data();
    record.outData = out.data();
    record.outRect = Rect{0, 0, 1, static_cast<int16_t>(width)};
    region.piece = VRect{0, 0, 1, width};
    gModule = ModuleState{};
    gModule.record = &record;
    gModule.parameters = &parameters;
    gModule.data = &data;
    parameters.glueMode = 1;
    parameters.renderTarget = kTargetHost;
  }
  void TearDown() override { gModule = ModuleState{}; }
};

TEST_F(CompositeFixture, SpreadsOverflowOntoTheOtherChannels) {
  struct Row {
    const char* name;
    ColorRGBA in, expected;
  } rows[] = {
      {"red only", {1.5f, 0.5f, 0.5f, 1}, {1.5f, 0.55859375f, 0.55859375f, 1}},
      {"green only", {0.5f, 1.5f, 0.5f, 1}, {0.55859375f, 1.5f, 0.55859375f, 1}},
      {"red and green", {1.5f, 1.5f, 0.0f, 1}, {1.5f, 1.5f, 0.234375f, 1}},
      {"all three", {2, 2, 2, 1}, {2, 2, 2, 1}},
      {"none", {0.2f, 0.3f, 0.4f, 1}, {0.2f, 0.3f, 0.4f, 1}},
  };
  for (const Row& row : rows) {
    ColorRGBA c = row.in;
    spreadChannelOverflow(&c);
    EXPECT_FLOAT_EQ(c.red, row.expected.red) << row.name;
    EXPECT_FLOAT_EQ(c.green, row.expected.green) << row.name;
    EXPECT_FLOAT_EQ(c.blue, row.expected.blue) << row.name;
  }
}

TEST_F(CompositeFixture, WritesIntoTheHostOutputByDepth) {
  // 8-bit RGB with editable transparency: the alpha lift makes 0.995 opaque.
  setUpDocument(8, 4, 4, 1);
  compositeOutputPixel(0, 0, ColorRGBA{1.5f, 0.5f, 0.5f, 0.995f}, 1, &region);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], static_cast<uint8_t>(static_cast<int>(0.55859375f * 32768) / 32768.0f * 255.0f + 0.5f));
  EXPECT_EQ(out[3], 255);

  // 32-bit keeps the alpha and values above 1.
  setUpDocument(32, 4, 4, 1);
  compositeOutputPixel(0, 0, ColorRGBA{1.5f, 0.25f, 3.0f, 0.995f}, 1, &region);
  const float* f = reinterpret_cast<const float*>(out.data());
  EXPECT_FLOAT_EQ(f[0], 1.5f);
  EXPECT_FLOAT_EQ(f[2], 3.0f);
  EXPECT_FLOAT_EQ(f[3], 0.995f);

  // 16-bit: 1.0 is 32768.
  setUpDocument(16, 3, 1, 1);
  compositeOutputPixel(0, 0, ColorRGBA{1.0f, 0.5f, 0.0f, 1.0f}, 1, &region);
  const uint16_t* s = reinterpret_cast<const uint16_t*>(out.data());
  EXPECT_EQ(s[0], 32768);
  EXPECT_EQ(s[1], 16384);
  EXPECT_EQ(s[2], 0);

  // A grey document stores the grey mix of the rendered colour.
  setUpDocument(8, 1, 1, 1);
  compositeOutputPixel(0, 0, ColorRGBA{1.0f, 0.0f, 0.0f, 1.0f}, 1, &region);
  EXPECT_EQ(out[0], static_cast<uint8_t>(static_cast<int>(0.3f * 32768) / 32768.0f * 255.0f + 0.5f));
}

TEST_F(CompositeFixture, SelectionMaskMixesWithTheUnfilteredPixel) {
  setUpDocument(8, 3, 2, 3);
  in = {200, 200, 200, 200, 200, 200, 200, 200, 200};
  record.inData = in.data();
  mask = {0, 255, 128};
  record.maskData = mask.data();
  record.maskRowBytes = 3;
  for (int x = 0; x < 3; ++x) compositeOutputPixel(x, 0, ColorRGBA{0, 0, 0, 1}, 1, &region);
  EXPECT_EQ(out[0], 200);  // unselected: untouched
  EXPECT_EQ(out[3], 0);    // selected: rendered
  EXPECT_EQ(out[6], static_cast<uint8_t>(200 / 255.0f * (1 - 128 / 255.0f) * 255.0f + 0.5f));
}

TEST_F(CompositeFixture, PreviewShowsTheCheckerboardWhereUnselected) {
  setUpDocument(8, 3, 2, 16);
  parameters.renderTarget = kTargetPreview;
  std::vector<uint8_t> preview(16 * 3, 7);
  data.imageBuffer = preview.data();
  data.imageWidth = 16;
  data.imageHeight = 1;
  data.imagePlaneSize = 16;
  data.imagePlanes = 3;
  mask.assign(16, 0);
  record.maskData = mask.data();
  record.maskRowBytes = 16;
  for (int x = 0; x < 16; ++x) compositeOutputPixel(x, 0, ColorRGBA{0.1f, 0.2f, 0.3f, 1}, 1, &region);
  for (int x = 0; x < 16; ++x) {
    uint8_t expected = x < 8 ? 255 : static_cast<uint8_t>(0.8f * 255.0f);
    EXPECT_EQ(preview[x], expected) << x;
    EXPECT_EQ(preview[32 + x], expected) << x;
  }
}

TEST_F(CompositeFixture, TransparentResultsOverAnOpaqueLayerShowTheUnfilteredPixel) {
  // Without editable transparency a half-transparent result is laid over the original.
  setUpDocument(8, 3, 1, 1);
  in = {100, 100, 100};
  record.inData = in.data();
  compositeOutputPixel(0, 0, ColorRGBA{0, 0, 0, 0.0f}, 1, &region);
  EXPECT_EQ(out[0], 100);
}

// Whole rows of the host's output store what compositing pixel by pixel stores, for colours on
// every side of the cases a row may take a shorter way for: channels below 0, at 1 and above,
// not numbers, alpha just below and at 1 once lifted, without and with a selection.
TEST_F(CompositeFixture, RowsStoreWhatPixelsStore) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::vector<ColorRGBA> colours = {
      {0.2f, 0.3f, 0.4f, 1},        {0, 0, 0, 1},          {-0.0f, 0.5f, 1, 1},
      {1, 1, 1, 1},                 {nan, 0.5f, 0.25f, 1}, {-1, 2, 0.5f, 1},
      {0.5f, 1.0000001f, 0.5f, 1},  {inf, 0, 0, 1},        {0.5f, 0.6f, 0.7f, 0.993f},
      {0.5f, 0.6f, 0.7f, 0.9931f},  {0.7f, 0.1f, 0.9f, nan}, {0.999999f, 1e-7f, 0.5f, 2},
      {0.1f, 0.2f, 0.3f, -1},       {0.3f, 0.3f, 0.3f, 0},  {1e-30f, 0.00001f, 0.99998f, inf},
      {0, 0, 0, 0.99f},             {0, 0, 0, 0.5f},
  };
  const int n = static_cast<int>(colours.size());
  for (int depth : {8, 16}) {
    for (bool selection : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + (selection ? " with a selection" : ""));
      setUpDocument(depth, 3, selection ? 2 : 1, n);
      for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(37 * i + 11);
      if (depth == 16)
        for (size_t i = 1; i < in.size(); i += 2) in[i] &= 0x7f;  // samples up to 32768
      if (selection) {
        mask.resize(static_cast<size_t>(n));
        for (int x = 0; x < n; ++x) mask[x] = static_cast<uint8_t>(x % 4 == 0 ? 255 : x % 4 == 1 ? 254 : x % 4 == 2 ? 0 : 128);
        record.maskData = mask.data();
        record.maskRowBytes = n;
      }
      for (int x = 0; x < n; ++x) compositeOutputPixel(x, 0, colours[x], 1, &region);
      const std::vector<uint8_t> pixels = out;
      std::fill(out.begin(), out.end(), 0);
      PixelTransfer t;
      loadPixelTransfer(&t, &region);
      transferCompositeRow(t, 0, 0, n, &colours[0].red, 4);
      for (int x = 0; x < n; ++x)
        for (int b = 0; b < 3 * depth / 8; ++b)
          ASSERT_EQ(out[x * 3 * depth / 8 + b], pixels[x * 3 * depth / 8 + b]) << "pixel " << x << " byte " << b;
    }
  }
}

// Long rows of mostly plain colours, which a row stores several pixels at a time, store what
// pixel by pixel compositing stores: other pixels sprinkled at every position a group of them can
// start at, selections partly full, a row starting inside the piece, cells of five words, and
// output columns ending before the piece does (nothing stored past them).
TEST_F(CompositeFixture, MostlyPlainRowsStoreWhatPixelsStore) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const int n = 71, stride = 5;
  std::vector<float> cells(static_cast<size_t>(n) * stride);
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int x = 0; x < n; ++x) {
    float* cell = &cells[static_cast<size_t>(x) * stride];
    for (int c = 0; c < 3; ++c) cell[c] = static_cast<float>(next() % 100001) / 100000.0f;
    cell[3] = x % 7 == 3 ? nan : x % 5 == 1 ? 0.9931f : 1.0f;
    cell[4] = -7.0f;  // the cell's own word, never a colour
  }
  const struct {
    int x;
    ColorRGBA colour;
  } others[] = {{0, {0.5f, 1.5f, 0.5f, 1}}, {6, {0.2f, 0.2f, 0.2f, 0.993f}}, {11, {-0.0f, 1, 0, 1}},
                {12, {0.3f, -2, 0.4f, 1}},  {21, {nan, 0.1f, 0.1f, 1}},       {22, {0.4f, 0.4f, 1.0000001f, 1}},
                {35, {0.1f, 0.1f, 0.1f, 0}}, {50, {1, 1, 1, 2}},              {70, {0.6f, 0.6f, 0.6f, 0.5f}}};
  for (const auto& other : others)
    std::memcpy(&cells[static_cast<size_t>(other.x) * stride], &other.colour, sizeof other.colour);

  for (int depth : {8, 16})
    for (bool selection : {false, true})
      for (int outWidth : {n, n - 5, n - 6, n - 7, n - 8}) {
        SCOPED_TRACE(std::to_string(depth) + (selection ? " with a selection, " : ", ") + std::to_string(outWidth) +
                     " columns written");
        setUpDocument(depth, 3, selection ? 2 : 1, n);
        record.outRect.right = static_cast<int16_t>(outWidth);
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(29 * i + 3);
        if (depth == 16)
          for (size_t i = 1; i < in.size(); i += 2) in[i] &= 0x7f;
        if (selection) {
          mask.assign(static_cast<size_t>(n), 255);
          for (int x : {4, 17, 18, 40, 41, 42, 43, 60}) mask[static_cast<size_t>(x)] = x % 2 ? 254 : 0;
          record.maskData = mask.data();
          record.maskRowBytes = n;
        }
        for (int x0 = 0; x0 < 4; ++x0) {
          std::fill(out.begin(), out.end(), 0xA5);
          for (int x = x0; x < n; ++x) {
            const float* cell = &cells[static_cast<size_t>(x) * stride];
            compositeOutputPixel(x, 0, ColorRGBA{cell[0], cell[1], cell[2], cell[3]}, 1, &region);
          }
          const std::vector<uint8_t> pixels = out;
          std::fill(out.begin(), out.end(), 0xA5);
          PixelTransfer t;
          loadPixelTransfer(&t, &region);
          transferCompositeRow(t, 0, x0, n, &cells[static_cast<size_t>(x0) * stride], stride);
          for (size_t b = 0; b < out.size(); ++b) ASSERT_EQ(out[b], pixels[b]) << "from " << x0 << ", byte " << b;
        }
      }
}

// The document load's packed rows give the cells the host's own rows give: four samples a pixel,
// 8-bit ones in a word with red in its high byte; without transparency alpha is read as opaque.
TEST_F(CompositeFixture, PackedInputRowsReadAsHostRows) {
  const int n = 9;
  for (int depth : {8, 16}) {
    for (bool transparency : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + (transparency ? " with transparency" : ""));
      const int planes = transparency ? 4 : 3, full = depth == 8 ? 255 : 32768;
      setUpDocument(depth, planes, transparency ? 4 : 1, n);
      std::vector<uint8_t> packed(static_cast<size_t>(n) * 4 * depth / 8);
      for (int x = 0; x < n; ++x) {
        int32_t v[4];
        for (int p = 0; p < 4; ++p) v[p] = x == 0 ? 0 : x == 1 ? full : (x * 53 + p * 71) % (full + 1);
        if (!transparency) v[3] = 77;  // read as opaque, whatever the word holds
        for (int p = 0; p < planes; ++p) {
          if (depth == 8) in[x * planes + p] = static_cast<uint8_t>(v[p]);
          else std::memcpy(&in[(x * planes + p) * 2], &v[p], 2);  // little-endian hosts
        }
        if (depth == 8) {
          const uint32_t word = packRgba8(v[0], v[1], v[2], v[3]);
          std::memcpy(&packed[x * 4], &word, 4);
        } else {
          for (int p = 0; p < 4; ++p) std::memcpy(&packed[(x * 4 + p) * 2], &v[p], 2);
        }
      }
      PixelTransfer host;
      loadPixelTransfer(&host, &region);
      PixelTransfer load = host;
      load.packedInput = true;
      load.inData = packed.data();
      load.inRowBytes = static_cast<int32_t>(packed.size());
      std::vector<float> fromHost(static_cast<size_t>(n) * 5, -1.0f), fromLoad(fromHost);
      transferReadInputRow(host, 0, 0, n, fromHost.data(), 5);
      transferReadInputRow(load, 0, 0, n, fromLoad.data(), 5);
      EXPECT_EQ(std::memcmp(fromHost.data(), fromLoad.data(), fromHost.size() * sizeof(float)), 0);
      EXPECT_EQ(fromLoad[4], -1.0f);  // a cell's further words are left alone
      EXPECT_EQ(fromLoad[5 + 0], 1.0f);
      // Unless asked to clear them, whatever the input: the colour words come out the same.
      PixelTransfer none = host;
      none.inData = nullptr;
      for (const PixelTransfer* from : {&host, &load, &none}) {
        std::vector<float> kept(static_cast<size_t>(n) * 5, -1.0f), cleared(kept);
        transferReadInputRow(*from, 0, 0, n, kept.data(), 5);
        transferReadInputRow(*from, 0, 0, n, cleared.data(), 5, true);
        for (int x = 0; x < n; ++x) {
          for (int k = 0; k < 4; ++k) ASSERT_EQ(cleared[x * 5 + k], kept[x * 5 + k]) << x;
          ASSERT_EQ(cleared[x * 5 + 4], 0.0f) << x;
        }
      }
    }
  }
}

}  // namespace
