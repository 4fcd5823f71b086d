// Row-buffer and render-area arithmetic of the run set-up.
#include <gtest/gtest.h>

#include "host/hostrecord.h"
#include "host/session.h"

namespace {

// Before each test the module-wide state is pointed at this fixture's record, parameters and data,
// and afterwards it is reset. The functions under test therefore work only on these members, and
// no state carries over into later tests.
struct RecordFixture : ::testing::Test {
  FilterRecord record{};
  PluginParameters parameters{};
  PluginData data{};
  void SetUp() override {
    gModule = ModuleState{};
    gModule.record = &record;
    gModule.parameters = &parameters;
    gModule.data = &data;
  }
  void TearDown() override { gModule = ModuleState{}; }
};

TEST_F(RecordFixture, RowBufferSizesFollowTheRenderArea) {
  struct Row {
    const char* name;
    int width, height, line0, line1, line2, line3, stride;
  } rows[] = {
      {"wide", 300, 200, 303, 606, 203, 2478, 3084},
      {"tall", 10, 5000, 13, 26, 5003, 2188, 10008},
      {"empty", 0, 0, 3, 6, 3, 2178, 2184},
  };
  for (const Row& row : rows) {
    setRenderArea(&data, VRect{0, 0, row.height, row.width}, 1);
    computeRowBufferSizes(&data);
    EXPECT_EQ(data.lineLengths[0], row.line0) << row.name;
    EXPECT_EQ(data.lineLengths[1], row.line1) << row.name;
    EXPECT_EQ(data.lineLengths[2], row.line2) << row.name;
    EXPECT_EQ(data.lineLengths[3], row.line3) << row.name;
    EXPECT_EQ(data.rowStride, row.stride) << row.name;
    EXPECT_EQ(data.renderLastRow, row.height - 1) << row.name;
    EXPECT_EQ(data.renderLastColumn, row.width - 1) << row.name;
  }
}

}  // namespace
