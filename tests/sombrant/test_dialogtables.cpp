// Sombrant's main-dialog tables: control descriptions, layout, labels and the transfer.
#include <gtest/gtest.h>

#include <cstring>

#include "dialogtables.h"
#include "sombrant_fixture.h"

namespace {

using namespace sombrant_test;

// Each row lists what controlInfo must return for one control id, and a failing check prints that
// id. Ids 37 and 86 both report primaryId 37 with edit partner 86, so the slider and its edit box
// resolve to one control. Id 40 and 37 with bit 0x8000 set both come back as kControlNone with
// primaryId -1, so a flagged id is not read as its low bits.
TEST(SombrantDialogTables, ControlDescriptions) {
  const struct {
    int32_t id;
    int32_t kind, editPartner, primaryId, skin, icon, labelIndex, minimum, maximum;
  } rows[] = {
      {2, kControlPushButton, -1, 2, -1, -1, 0, 0, 100},
      {4, kControlImageButton, -1, 4, -1, 231, 0, 0, 100},
      {72, kControlImageButton, -1, 72, -1, 237, 0, 0, 100},
      {150, kControlImageButton, -1, 150, -1, 236, 0, 0, 100},
      {25, kControlIcon, -1, 25, -1, -1, 0, 0, 100},
      {9, kControlSwatch, -1, 9, -1, -1, 37, 0, 100},
      {105, kControlCheckbox, -1, 105, 148, 151, 3, 0, 100},  // its caption "Center vignette"
      {49, kControlLabel, -1, 49, -1, -1, 5, 1, 100},
      {58, kControlLabel, -1, 58, -1, -1, 18, 0, 100},
      {76, kControlLabel, -1, 76, -1, -1, -1, 0, 100},
      {37, kControlSlider, 86, 37, 101, -1, 1, 0, 100},
      {86, kControlSlider, 86, 37, 101, -1, 1, 0, 100},  // the edit box answers for its slider
      {65, kControlSlider, 81, 65, 102, -1, 0, 0, 100},
      {104, kControlSlider, 104, 103, 102, -1, 0, -100, 100},
      {67, kControlCombo, -1, 67, -1, -1, 0, 0, 100},
      {119, kControlThumbnail, -1, 119, -1, -1, 0, 0, 100},
      {133, kControlMemoryDot, -1, 133, -1, -1, 0, 0, 100},
      {152, kControlPicture, -1, 152, -1, -1, 277, 0, 100},
      {40, kControlNone, -1, -1, -1, -1, 0, 0, 100},
      {0x8000 | 37, kControlNone, -1, -1, -1, -1, 0, 0, 100},
  };
  for (const auto& r : rows) {
    const ControlInfo info = controlInfo(r.id);
    EXPECT_EQ(info.kind, r.kind) << r.id;
    EXPECT_EQ(info.editPartner, r.editPartner) << r.id;
    EXPECT_EQ(info.primaryId, r.primaryId) << r.id;
    EXPECT_EQ(info.skinBitmap, r.skin) << r.id;
    EXPECT_EQ(info.icon, r.icon) << r.id;
    EXPECT_EQ(info.labelIndex, r.labelIndex) << r.id;
    EXPECT_EQ(info.minimum, r.minimum) << r.id;
    EXPECT_EQ(info.maximum, r.maximum) << r.id;
  }
}

// Every rect is checked in left, top, right, bottom order. The row names record the offsets the
// table applies, such as combos 19 wider and buttons moved 2 up and 2 left.
TEST(SombrantDialogTables, LayoutReturnedLeftTopRightBottom) {
  const struct {
    const char* name;
    int32_t id;
    WindowsRect rect;
  } rows[] = {
      {"the whole dialog", 0, {0, 0, 799, 579}},
      {"preview", 18, {351, 3, 781, 423}},
      {"shape combo, 19 wider", 67, {130, 13, 264, 29}},
      {"blend combo, 19 wider", 73, {130, 383, 264, 399}},
      {"next blend mode, 2 up and 2 left", 4, {269, 384, 284, 398}},
      {"OK, 2 up and 2 left", 3, {719, 531, 779, 560}},
      {"vignette swatch", 7, {311, 241, 331, 261}},
      {"clear area slider, 13 high on the row's centre line", 65, {130, 45, 259, 58}},
      {"saturation edit, 13 high on the row's centre line", 104, {265, 188, 304, 201}},
      {"uniform sepia check box with its caption", 21, {130, 324, 265, 340}},
      {"thumbnail", 119, {351, 438, 447, 534}},
      {"status line", 76, {485, 480, 784, 498}},
  };
  for (const auto& r : rows) {
    WindowsRect out{};
    // ASSERT stops the row at once, because an unknown id would make the four comparisons below
    // meaningless.
    ASSERT_TRUE(controlRect(r.id, &out)) << r.name;
    EXPECT_EQ(out.left, r.rect.left) << r.name;
    EXPECT_EQ(out.top, r.rect.top) << r.name;
    EXPECT_EQ(out.right, r.rect.right) << r.name;
    EXPECT_EQ(out.bottom, r.rect.bottom) << r.name;
  }
  // The rect starts nonzero so the test can show that a failed lookup clears it rather than
  // leaving it unchanged.
  WindowsRect beyond{1, 2, 3, 4};
  EXPECT_FALSE(controlRect(151, &beyond));
  EXPECT_EQ(beyond.left, 0);
  EXPECT_EQ(beyond.bottom, 0);
}

// Index 38 and index 0 both return the "-undef string-" fallback, which marks them as outside the
// table.
TEST(SombrantDialogTables, LabelTexts) {
  const struct {
    int32_t index;
    const char* text;
  } rows[] = {{1, "E"},          {3, "Center vignette"}, {6, "Saturation"}, {9, "*z3"},
              {18, "CB width"},  {23, "Clear area"},     {26, "u15"},       {29, "Sombrant"},
              {30, "Sombrant"},  {33, "random settings"}, {35, "Choose the vignette color."},
              {37, "Choose the sepia color."}, {38, "-undef string-"}, {0, "-undef string-"}};
  for (const auto& r : rows) EXPECT_STREQ(parameterLabel(r.index), r.text) << r.index;
}

// Direction 0 copies the defaults into the controls, and direction 1 reads the edited controls
// back into the parameters.
TEST(SombrantDialogTables, TransferBothWays) {
  SombrantBlocks blocks;
  setDefaultParameters(blocks.data.get());
  ControlValues controls;
  std::memset(&controls, 0, sizeof controls);
  transferParameterControls(blocks.parameters.get(), &controls, 0);
  // Default clear area 42 goes to control 65, focus 36 to 37 and saturation 50 to 103.
  EXPECT_EQ(controls.value[65], 42);
  EXPECT_EQ(controls.value[37], 36);
  EXPECT_EQ(controls.value[103], 50);
  EXPECT_EQ(controls.value[67], kShapeRound);
  EXPECT_EQ(controls.value[73], 1);
  // Swatch 9 shows the default sepia colour, whose green is 25186.
  EXPECT_EQ(controls.swatch[9].green, 25186);

  controls.value[48] = 1;
  controls.value[21] = 1;
  controls.value[55] = 250;   // beyond the slider's range
  controls.value[103] = -30;
  controls.value[67] = kShapeWide;
  controls.value[73] = 30;
  controls.swatch[7] = RGBColor{10, 20, 30};
  transferParameterControls(blocks.parameters.get(), &controls, 1);
  const SombrantParameters& s = blocks.parameters->filterFirst;
  EXPECT_EQ(s.highQuality, 1);
  EXPECT_EQ(s.uniformSepia, 1);
  // The controls were zeroed and the check box is not set again, so centerVignette reads back as
  // 0.
  EXPECT_EQ(s.centerVignette, 0);
  EXPECT_EQ(s.sepia, 100);
  EXPECT_EQ(s.saturation, -30);
  EXPECT_EQ(s.shape, kShapeWide);
  EXPECT_EQ(blocks.parameters->glueMode, 30);
  EXPECT_EQ(s.vignetteColor.blue, 30);
}

// Passing true to enableDependentControls clears the flags of 73, 70 and 4, while 67 keeps its
// flag; passing false leaves 73 set.
TEST(SombrantDialogTables, ThirtyTwoBitDocumentsAndTheCentreClick) {
  int32_t flags[kControlIdCount];
  for (int32_t& f : flags) f = 1;
  enableDependentControls(flags, false);
  EXPECT_EQ(flags[73], 1);
  enableDependentControls(flags, true);
  EXPECT_EQ(flags[73], 0);
  EXPECT_EQ(flags[70], 0);
  EXPECT_EQ(flags[4], 0);
  EXPECT_EQ(flags[67], 1);

  EXPECT_STREQ(kShapeComboItems[2].text, "tall");
  SombrantBlocks blocks;
  blocks.data->maxZoom = 4;
  blocks.parameters->zoom = 4;
  // With maxZoom 4, a zoom of 4 makes a preview click set the centre at once, and a zoom of 2 does
  // not.
  EXPECT_TRUE(previewClickSetsCenterAtOnce(blocks.parameters.get(), blocks.data.get()));
  blocks.parameters->zoom = 2;
  EXPECT_FALSE(previewClickSetsCenterAtOnce(blocks.parameters.get(), blocks.data.get()));
}

}  // namespace
