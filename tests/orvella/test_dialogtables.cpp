// Orvella's dialog tables: control descriptions, layout, label texts and the transfer between
// controls and parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "dialogtables.h"
#include "orvella_fixture.h"

namespace {

using namespace orvella_test;

TEST(OrvellaDialog, ControlInfoRows) {
  const struct {
    int32_t id, kind, editPartner, primaryId, skin, icon, labelIndex;
  } rows[] = {
      {37, kControlSlider, 86, 37, 101, -1, 0},
      {86, kControlSlider, 86, 37, 101, -1, 0},  // the edit box answers as its slider
      {41, kControlSlider, 84, 41, 102, -1, 1},
      {65, kControlSlider, 81, 65, 102, -1, 1},
      {59, kControlSlider, 92, 59, 101, -1, 0},
      {36, kControlLabel, -1, 36, -1, -1, 11},
      {54, kControlLabel, -1, 54, -1, -1, 27},
      {105, kControlLabel, -1, 105, -1, -1, 3},
      {76, kControlLabel, -1, 76, -1, -1, -1},
      {7, kControlSwatch, -1, 7, -1, -1, 35},
      {9, kControlSwatch, -1, 9, -1, -1, 37},
      {6, kControlImageButton, -1, 6, -1, 231, 0},
      {72, kControlImageButton, -1, 72, -1, 237, 0},
      {28, kControlImageButton, -1, 28, -1, 237, 0},
      {117, kControlImageButton, -1, 117, -1, 232, 0},
      {3, kControlPushButton, -1, 3, -1, -1, 0},
      {73, kControlCombo, -1, 73, -1, -1, 0},
      {119, kControlThumbnail, -1, 119, -1, -1, 0},
      {133, kControlMemoryDot, -1, 133, -1, -1, 0},
      {18, kControlNone, -1, -1, -1, -1, 0},
      {0x8000 | 37, kControlNone, -1, -1, -1, -1, 0},
  };
  for (const auto& r : rows) {
    // Every row, including the kControlNone ones, must report a range of 0 to 100.
    const ControlInfo info = controlInfo(r.id);
    EXPECT_EQ(info.kind, r.kind) << r.id;
    EXPECT_EQ(info.editPartner, r.editPartner) << r.id;
    EXPECT_EQ(info.primaryId, r.primaryId) << r.id;
    EXPECT_EQ(info.skinBitmap, r.skin) << r.id;
    EXPECT_EQ(info.icon, r.icon) << r.id;
    EXPECT_EQ(info.labelIndex, r.labelIndex) << r.id;
    EXPECT_EQ(info.minimum, 0) << r.id;
    EXPECT_EQ(info.maximum, 100) << r.id;
  }
}

TEST(OrvellaDialog, LayoutRectangles) {
  const struct {
    int32_t id;
    WindowsRect rect;  // left, top, right, bottom as returned
  } rows[] = {
      // Sliders and value boxes 13 high, centred 4 below their label's top.
      {0, {0, 0, 950, 632}},         {18, {405, 2, 933, 472}},   {37, {149, 40, 272, 53}},
      {86, {279, 40, 318, 53}},      {38, {18, 68, 140, 84}},    {59, {149, 404, 272, 417}},
      {2, {548, 585, 608, 614}},     // buttons 2 up and 2 left
      {28, {327, 38, 387, 67}},      {73, {149, 434, 283, 450}},  // combos 19 wider
      {7, {329, 11, 349, 31}},       {119, {405, 486, 501, 582}},
  };
  for (const auto& r : rows) {
    // The -9 fill makes any field that controlRect leaves unwritten show up as a mismatch.
    WindowsRect got{-9, -9, -9, -9};
    ASSERT_TRUE(controlRect(r.id, &got)) << r.id;
    EXPECT_EQ(got.left, r.rect.left) << r.id;
    EXPECT_EQ(got.top, r.rect.top) << r.id;
    EXPECT_EQ(got.right, r.rect.right) << r.id;
    EXPECT_EQ(got.bottom, r.rect.bottom) << r.id;
  }
  // Memory dots are 12 pixels square between the arc's ends; ids Orvella does not show lie
  // below the dialog; ids above 150 leave the output alone.
  WindowsRect dot, last, hidden, untouched{1, 2, 3, 4};
  controlRect(121, &dot);
  controlRect(145, &last);
  EXPECT_EQ(dot.left, 387);
  EXPECT_EQ(dot.top, 475);
  EXPECT_EQ(last.left, 503);
  EXPECT_EQ(last.top, 498);
  EXPECT_EQ(dot.right - dot.left, 12);
  controlRect(120, &hidden);
  // The dialog is 632 high, so a top of 700 or more keeps id 120 out of view.
  EXPECT_GE(hidden.top, 700);
  EXPECT_FALSE(controlRect(151, &untouched));
  EXPECT_EQ(untouched.left, 1);
}

TEST(OrvellaDialog, Labels) {
  const struct {
    int32_t index;
    const char* text;
  } rows[] = {{1, "E"},          {3, "Glue"},         {8, "Width"},   {25, "Width"}, {34, "Brightness"},
              {14, "Color that guides RGB-to-grayscale conversion"},   {27, "Harsh glow"},
              {29, "Orvella"},   {35, "Choose the filter color."},    {37, "Choose the tint color."},
              {0, "-undef string-"}, {39, "-undef string-"}};
  for (const auto& r : rows) EXPECT_STREQ(parameterLabel(r.index), r.text) << r.index;
  // Every slider's label row names its parameter.
  EXPECT_STREQ(parameterLabel(controlInfo(36).labelIndex), "Detail size");
  EXPECT_STREQ(parameterLabel(controlInfo(66).labelIndex), "Harsh glow mix");
}

TEST(OrvellaDialog, TransferBothWays) {
  OrvellaBlocks blocks;
  std::unique_ptr<ControlValues> controls(new ControlValues());
  std::memset(controls.get(), 0, sizeof *controls);
  // Direction 0 copies parameters into controls; the values checked are OrvellaBlocks' defaults.
  transferParameterControls(blocks.parameters.get(), controls.get(), 0);
  EXPECT_EQ(controls->value[37], 20);   // detail size
  EXPECT_EQ(controls->value[41], 100);  // colorize
  EXPECT_EQ(controls->value[67], 50);   // harsh glow mix
  EXPECT_EQ(controls->value[73], 1);
  EXPECT_EQ(controls->swatch[9].blue, 35980);

  controls->value[59] = 12;
  // 140 is above the slider's maximum of 100, and softGlowMix is expected to come back as 100.
  controls->value[65] = 140;  // held at the slider's range
  controls->value[73] = 4;
  controls->swatch[7] = RGBColor{1, 2, 3};
  // Direction 1 copies controls back into parameters, including the combo's 4 as the blend mode
  // and the swatch as the guide colour.
  transferParameterControls(blocks.parameters.get(), controls.get(), 1);
  EXPECT_EQ(blocks.parameters->filterFirst.contrast, 12);
  EXPECT_EQ(blocks.parameters->filterFirst.softGlowMix, 100);
  EXPECT_EQ(blocks.parameters->glueMode, 4);
  EXPECT_EQ(blocks.parameters->filterFirst.guideColor.green, 2);
}

TEST(OrvellaDialog, BlendingControlsOffFor32BitDocuments) {
  int32_t flags[kControlIdCount];
  // Every flag starts at 1, so any flag the call clears shows as 0.
  for (int32_t& f : flags) f = 1;
  // false leaves the three blending controls on. true clears them (73, 105 and 6) but leaves
  // slider 37, and the test name ties true to 32-bit documents.
  enableDependentControls(flags, false);
  EXPECT_EQ(flags[73] + flags[105] + flags[6], 3);
  enableDependentControls(flags, true);
  EXPECT_EQ(flags[73], 0);
  EXPECT_EQ(flags[105], 0);
  EXPECT_EQ(flags[6], 0);
  EXPECT_EQ(flags[37], 1);
}

}  // namespace
