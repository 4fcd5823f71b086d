// Nimbrel's dialog tables: control descriptions, layout, labels, the transfer with clamping,
// the controls a 32-bit document disables, and the dial's needle.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "dialogtables.h"
#include "host/hooks.h"
#include "host/hostrecord.h"

namespace {

// Each row lists what controlInfo must report for one id, with -1 meaning no partner, skin or
// icon; 99 and 36 with the 0x8000 bit set both come back as kControlNone, so the lookup does not
// strip that bit.
TEST(NimbrelDialog, ControlInfoByKind) {
  const struct {
    int32_t id, kind, primary, partner, skin, icon, label, maximum;
  } rows[] = {
      {36, kControlSlider, 36, 37, 156, -1, 0, 250},  // blur slider
      {37, kControlSlider, 36, 37, 156, -1, 0, 250},  // its edit box answers the same record
      {6, kControlSlider, 6, 21, 156, -1, 0, 200},    // colorize
      {13, kControlSlider, 13, 29, 156, -1, 0, 100},  // dreaminess
      {38, kControlLabel, 38, -1, -1, -1, 6, 100},    // "Blur"
      {20, kControlLabel, 20, -1, -1, -1, 11, 100},   // "Dreaminess"
      {35, kControlLabel, 35, -1, -1, -1, -1, 100},   // status line
      {12, kControlImageButton, 12, -1, -1, 231, 0, 100},
      {23, kControlImageButton, 23, -1, -1, 237, 0, 100},
      {150, kControlImageButton, 150, -1, -1, 236, 0, 100},
      {2, kControlPushButton, 2, -1, -1, -1, 0, 100},
      {16, kControlIcon, 16, -1, -1, -1, 0, 100},
      {26, kControlCombo, 26, -1, -1, -1, 0, 100},
      {119, kControlThumbnail, 119, -1, -1, -1, 0, 100},
      {133, kControlMemoryDot, 133, -1, -1, -1, 0, 100},
      {99, kControlNone, -1, -1, -1, -1, 0, 100},
      {0x8000 | 36, kControlNone, -1, -1, -1, -1, 0, 100},
  };
  for (const auto& r : rows) {
    const ControlInfo info = controlInfo(r.id);
    EXPECT_EQ(info.kind, r.kind) << r.id;
    EXPECT_EQ(info.primaryId, r.primary) << r.id;
    EXPECT_EQ(info.editPartner, r.partner) << r.id;
    EXPECT_EQ(info.skinBitmap, r.skin) << r.id;
    EXPECT_EQ(info.icon, r.icon) << r.id;
    EXPECT_EQ(info.labelIndex, r.label) << r.id;
    // Every row expects a minimum of 0, so only the maximum tells controls apart: 250 for the blur
    // pair, 200 for colorize, 100 for the rest.
    EXPECT_EQ(info.minimum, 0) << r.id;
    EXPECT_EQ(info.maximum, r.maximum) << r.id;
  }
}

// The expected rectangles are written in WindowsRect order (left, top, right, bottom); for the
// blur slider that is 206 - 71 = 135 wide and 28 - 15 = 13 high.
TEST(NimbrelDialog, LayoutReturnsLeftTopRightBottom) {
  const struct {
    const char* name;
    int32_t id;
    WindowsRect rect;
  } rows[] = {
      {"the whole dialog", 0, {0, 0, 779, 556}},
      {"blur slider, 13 high on the row's centre line", 36, {71, 15, 206, 28}},
      {"dreaminess label", 20, {15, 185, 68, 201}},
      {"hues edit box, 13 high on the row's centre line", 7, {212, 57, 251, 70}},
      {"preview", 18, {270, 10, 764, 370}},
      {"Cancel moved 2 up and 2 left", 2, {409, 508, 479, 537}},
      {"next-blend button moved too", 12, {213, 234, 228, 248}},
      {"blend combo 19 wider", 26, {71, 233, 207, 249}},
  };
  for (const auto& r : rows) {
    WindowsRect out{};
    ASSERT_TRUE(controlRect(r.id, &out)) << r.name;
    EXPECT_EQ(out.left, r.rect.left) << r.name;
    EXPECT_EQ(out.top, r.rect.top) << r.name;
    EXPECT_EQ(out.right, r.rect.right) << r.name;
    EXPECT_EQ(out.bottom, r.rect.bottom) << r.name;
  }
  // An id with no layout entry makes controlRect return false and leave the output as it was,
  // checked here through its left edge.
  WindowsRect untouched{1, 2, 3, 4};
  EXPECT_FALSE(controlRect(151, &untouched));
  EXPECT_EQ(untouched.left, 1);
  // Every control the dialog shows lies inside it.
  for (int32_t id = 1; id < kLayoutEntries; ++id) {
    // Id 18, the preview, has a layout entry, so it is bounds-checked even if controlInfo reports
    // it as kind none.
    if (controlInfo(id).kind == kControlNone && id != 18) continue;
    WindowsRect r{};
    // The return value is ignored; an id without an entry leaves r at zero, which also passes the
    // bounds check.
    controlRect(id, &r);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 779 && r.bottom <= 556) << id;
  }
}

TEST(NimbrelDialog, Labels) {
  EXPECT_STREQ(parameterLabel(2), "Colorize");
  EXPECT_STREQ(parameterLabel(11), "Dreaminess");
  EXPECT_STREQ(parameterLabel(10), "random settings");
  // Index 0 and index 12 both fall outside the labels and give the same placeholder text.
  EXPECT_STREQ(parameterLabel(0), "-undef string-");
  EXPECT_STREQ(parameterLabel(12), "-undef string-");
}

TEST(NimbrelDialog, TransferBothWaysWithClamping) {
  std::unique_ptr<PluginParameters> p(new PluginParameters());
  std::memset(p.get(), 0, sizeof(PluginParameters));
  // The global must point at p before setDefaultParameters runs, and it is cleared at the end
  // because p is freed when the test returns.
  gModule.parameters = p.get();
  setDefaultParameters(nullptr);
  ControlValues controls{};
  transferParameterControls(p.get(), &controls, 0);
  EXPECT_EQ(controls.value[6], 100);
  EXPECT_EQ(controls.value[10], 75);
  EXPECT_EQ(controls.value[36], 130);
  EXPECT_EQ(controls.value[41], 75);
  EXPECT_EQ(controls.value[13], 30);
  EXPECT_EQ(controls.value[26], 1);

  controls.value[6] = 300;
  controls.value[10] = 20;
  controls.value[36] = -4;
  controls.value[26] = 70;
  // Direction 1 writes the controls back with clamping: colorize 300 becomes its maximum 200, blur
  // -4 becomes 0, hues 20 is in range and kept, and the combo value 70 gives glueMode 1.
  transferParameterControls(p.get(), &controls, 1);
  const NimbrelParameters& n = p->filterFirst.nimbrel;
  EXPECT_EQ(n.colorize, 200);
  EXPECT_EQ(n.hues, 20);
  EXPECT_EQ(n.blur, 0);
  EXPECT_EQ(p->glueMode, 1);
  gModule.parameters = nullptr;
}

TEST(NimbrelDialog, ThirtyTwoBitDocumentsDisableTheBlendControls) {
  int32_t flags[kControlIdCount];
  for (bool deep : {false, true}) {
    // Every flag is set back to 1 before each call, so the checks see only what this call cleared
    // for this depth.
    for (int32_t& f : flags) f = 1;
    enableDependentControls(flags, deep);
    EXPECT_EQ(flags[26], deep ? 0 : 1);
    EXPECT_EQ(flags[12], deep ? 0 : 1);
    EXPECT_EQ(flags[25], 1) << "the Glue label stays enabled";
  }
}

TEST(NimbrelDialog, DialNeedle) {
  // Angle 0 points straight up: the needle runs from (126, 77) to (126, 53), 24 pixels long; at
  // 180 it ends 24 below, at y 101.
  const DialNeedle up = dialNeedle(100, 50, 0);
  EXPECT_EQ(up.fromX, 126);
  EXPECT_EQ(up.fromY, 77);
  EXPECT_EQ(up.toX, 126);
  EXPECT_EQ(up.toY, 53);
  const DialNeedle down = dialNeedle(100, 50, 180);
  EXPECT_EQ(down.toX, 126);
  EXPECT_EQ(down.toY, 101);
}

}  // namespace
