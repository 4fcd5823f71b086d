// Parameter tables: defaults and the clamping of values from outside.
#include <gtest/gtest.h>

#include <cmath>

#include "host/paramtable.h"

namespace {

// The fields are the name, the key (0 when the row is not scripted), the type, the offset into
// PluginParameters, the minimum, the maximum, the default and the enumeration table.
const ParamSpec kRows[] = {
    {"amount", fourCharCode("0001"), kParamInt, QM_PARAM_OFFSET(filterFirst.amount), 0, 100, 50, nullptr},
    {"strength", fourCharCode("0002"), kParamDouble, QM_PARAM_OFFSET(filterFirst.strength), 0, 1, 0.5, nullptr},
    {"enabled", 0, kParamBool, QM_PARAM_OFFSET(filterFirst.enabled), 0, 1, 1, nullptr},
    {"glueMode", fourCharCode("GLUE"), kParamEnum, QM_PARAM_OFFSET(glueMode), 1, 69, 1, &kGlueModeEnum},
};
// The count must match the number of rows above.
const ParamTable kTable{kRows, 4};

TEST(ParamTable, DefaultsAndClampsFromOneDeclaration) {
  PluginParameters p{};
  applyParamDefaults(kTable, &p);
  EXPECT_EQ(p.filterFirst.amount, 50);
  EXPECT_DOUBLE_EQ(p.filterFirst.strength, 0.5);
  EXPECT_EQ(p.filterFirst.enabled, 1);
  EXPECT_EQ(p.glueMode, 1);

  const struct {
    const char* name;
    int row;
    double value, stored;
  } cases[] = {
      {"slider above range", 0, 250, 100}, {"slider below range", 0, -13, 0},
      {"float above range", 1, 7.5, 1},    {"blend mode outside its table", 3, 70, 1},
      {"blend mode inside", 3, 42, 42},    {"NaN takes the default", 1, std::nan(""), 0.5},
  };
  // The cases run in order on the same parameters. A value outside the enumeration's range, such
  // as 70, takes the default 1, not the maximum. NaN takes the default 0.5, even though the
  // previous case left 1 stored.
  for (const auto& c : cases) {
    setParamValue(kRows[c.row], &p, c.value);
    EXPECT_DOUBLE_EQ(paramValue(kRows[c.row], &p), c.stored) << c.name;
  }
}

TEST(ParamTable, ReadKeysSitInTheSlotsOfTheirNumbers) {
  // Written in another order than numbered, with two enumerations and an unscripted row between.
  auto row = [](uint32_t key) {
    return ParamSpec{"row", key, kParamInt, QM_PARAM_OFFSET(filterFirst.amount), 0, 100, 0, nullptr};
  };
  const ParamSpec rows[] = {row(fourCharCode("0001")), row(fourCharCode("0004")), row(fourCharCode("GLUE")),
                            row(fourCharCode("0002")), row(0),                    row(fourCharCode("SBky"))};
  uint32_t keys[kParamKeyListCapacity];
  // The zero key is skipped, so five keys are returned.
  ASSERT_EQ(paramReadKeys(ParamTable{rows, 6}, keys, kParamKeyListCapacity), 5);
  const uint32_t expected[] = {fourCharCode("0001"), fourCharCode("0002"), fourCharCode("GLUE"),
                               fourCharCode("0004"), fourCharCode("SBky"), 0};
  // Numbered keys go to the slot of their number minus one. The other keys fill the free slots in
  // table order, and a 0 follows the last one.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(keys[i], expected[i]) << i;
}

TEST(ParamTable, ScriptKeysSkipUnscriptedRows) {
  uint32_t keys[8];
  ASSERT_EQ(paramScriptKeys(kTable, keys, 8), 3);
  EXPECT_EQ(keys[0], fourCharCode("0001"));
  EXPECT_EQ(keys[2], fourCharCode("GLUE"));
  EXPECT_EQ(keys[3], 0u);
  // Index n holds the code for n + 1: 6 gives GL07 and 68 gives GL69.
  EXPECT_EQ(kGlueModeEnum.codes[6], fourCharCode("GL07"));
  EXPECT_EQ(kGlueModeEnum.codes[68], fourCharCode("GL69"));
}

}  // namespace
