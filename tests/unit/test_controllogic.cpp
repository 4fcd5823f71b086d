// The window-free rules of the main dialog's controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "dialog/controllogic.h"

namespace {

TEST(ControlLogic, SliderMapsTheMouseByTheTrackFormula) {
  const DialogRect horizontal{100, 10, 214, 23};
  struct Case {
    int32_t x, minimum, maximum, expected;
  } cases[] = {
      {105, 0, 100, 0},    {205, 0, 100, 100}, {155, 0, 100, 50},  {90, 0, 100, 0},
      {400, 0, 100, 100},  {155, -90, 90, 0},  {155, 7, 7, 7},     {106, 0, 1000, 10},
  };
  for (const Case& c : cases) {
    int32_t v = -12345;
    ASSERT_TRUE(sliderValueAt(horizontal, c.minimum, c.maximum, c.x, 15, &v));
    EXPECT_EQ(v, c.expected) << c.x << " " << c.minimum << ".." << c.maximum;
  }
  // Vertical: the top is the maximum.
  int32_t v = 0;
  ASSERT_TRUE(sliderValueAt(DialogRect{0, 100, 13, 212}, 0, 100, 5, 101, &v));
  EXPECT_EQ(v, 100);
  ASSERT_TRUE(sliderValueAt(DialogRect{0, 100, 13, 212}, 0, 100, 5, 201, &v));
  EXPECT_EQ(v, 0);
  // A track no wider than the thumb maps nothing and leaves the value alone.
  v = 42;
  EXPECT_FALSE(sliderValueAt(DialogRect{100, 10, 114, 20}, 0, 100, 105, 15, &v));
  EXPECT_FALSE(sliderValueAt(DialogRect{100, 10, 90, 20}, 0, 100, 105, 15, &v));
  EXPECT_EQ(v, 42);
}

TEST(ControlLogic, PadGivesUnitVectors) {
  const DialogRect pad{0, 0, 85, 85};
  float v[3];
  ASSERT_TRUE(padVectorAt(pad, 43, 41, false, v));  // the centre: straight up
  EXPECT_FLOAT_EQ(v[2], 1.0f);
  ASSERT_TRUE(padVectorAt(pad, 43 + 80, 41, false, v));  // far right: flat
  EXPECT_NEAR(v[0], 1.0f, 1e-6);
  EXPECT_NEAR(v[2], 0.0f, 1e-6);
  ASSERT_TRUE(padVectorAt(pad, 43, 41 - 20, false, v));  // inside the 33-unit disc
  EXPECT_NEAR(v[1], -20.0f / 33.0f, 1e-6);
  EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f, 1e-6);
  ASSERT_TRUE(padVectorAt(pad, 80, 5, true, v));  // Ctrl: straight up wherever the mouse is
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], 1.0f);
  // A pad of no width maps nothing; its drawing draws nothing.
  EXPECT_FALSE(padVectorAt(DialogRect{10, 10, 10, 95}, 10, 10, false, v));
  PadDrawing drawing;
  const float up[3] = {0, 0, 1};
  EXPECT_FALSE(padDrawing(DialogRect{10, 10, 10, 95}, up, true, &drawing));
  ASSERT_TRUE(padDrawing(DialogRect{0, 0, 170, 170}, up, true, &drawing));
  EXPECT_EQ(drawing.knobX, 84);
  EXPECT_EQ(drawing.lineX, 86);
}

TEST(ControlLogic, DialAngleRunsClockwiseFromUp) {
  const DialogRect r{0, 0, 100, 100};
  EXPECT_EQ(pointAngleInRect(r, 50, 0), 0);
  EXPECT_EQ(pointAngleInRect(r, 100, 50), 90);
  EXPECT_EQ(pointAngleInRect(r, 50, 100), 180);
  EXPECT_EQ(pointAngleInRect(r, 0, 50), 270);
  EXPECT_EQ(pointAngleInRect(r, 50, 50), 0);
}

TEST(ControlLogic, ThumbAndBitmapGeometry) {
  // A 13-pixel track: s = 1, the thumb is 12 wide and runs from L+1 to R-13.
  const DialogRect track{100, 20, 250, 33};
  EXPECT_EQ(sliderThumbRect(track, 0, 0, 100).left, 101);
  EXPECT_EQ(sliderThumbRect(track, 100, 0, 100).left, 237);
  EXPECT_EQ(sliderThumbRect(track, 100, 0, 100).right, 249);
  EXPECT_EQ(sliderThumbRect(track, 50, 0, 100).top, 21);
  // Equal minimum and maximum: a range of 1, no division by zero.
  EXPECT_EQ(sliderThumbRect(track, 5, 5, 5).left, 101);
  // A 12-pixel 1x thumb gives way to its 2x bitmap from 17 pixels on.
  EXPECT_FALSE(prefersSecondBitmap(12, 16));
  EXPECT_TRUE(prefersSecondBitmap(12, 17));
  EXPECT_FALSE(prefersSecondBitmap(12, 6));
  EXPECT_FALSE(prefersSecondBitmap(0, 17));
}

TEST(ControlLogic, TextAlignmentAndBars) {
  EXPECT_EQ(alignedTextLeft(1, 10, 100, 40), 10);
  EXPECT_EQ(alignedTextLeft(0, 10, 100, 40), 70);
  EXPECT_EQ(alignedTextLeft(2, 10, 100, 40), 40);
  EXPECT_EQ(alignedTextLeft(-1, 10, 100, 40), 40);
  EXPECT_EQ(barFillWidth(-5, 99), 0);
  EXPECT_EQ(barFillWidth(150, 99), 100);
  EXPECT_EQ(barFillWidth(50, 99), 50);
}

// The dot thumbnail's picture stays inside the frame's inside for every size Windows may give
// the control (the dialog scaled, a unit's rounding making it wider than high or the other way).
TEST(ControlLogic, DotThumbnailPictureStaysInsideItsFrame) {
  // The drawn 96 x 96 frame: the picture at inset 4, 88 pixels a side.
  const DialogRect square = dotThumbnailPictureRect(DialogRect{405, 486, 501, 582});
  EXPECT_EQ(square.left, 409);
  EXPECT_EQ(square.top, 490);
  EXPECT_EQ(square.right, 497);
  EXPECT_EQ(square.bottom, 578);
  for (int32_t w = 40; w <= 140; ++w)
    for (int32_t h = 40; h <= 140; ++h) {
      const DialogRect frame{300, 450, 300 + w, 450 + h};
      const DialogRect p = dotThumbnailPictureRect(frame);
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      // Inside the frame's light inside, which the frame bitmap draws at 4..92 of 96 each way.
      ASSERT_GE(p.left, frame.left + 4 * w / 96);
      ASSERT_GE(p.top, frame.top + 4 * h / 96);
      ASSERT_LE(p.right, frame.left + 92 * w / 96 + 1);
      ASSERT_LE(p.bottom, frame.top + 92 * h / 96 + 1);
      // Square (the picture is), as large as the shorter side allows, centred on the other.
      ASSERT_EQ(p.right - p.left, p.bottom - p.top);
      ASSERT_EQ(p.right - p.left, static_cast<int32_t>(88 * std::min(w, h) / 96.0));
      const int32_t slackX = (p.left - frame.left) - (frame.right - p.right);
      const int32_t slackY = (p.top - frame.top) - (frame.bottom - p.bottom);
      ASSERT_LE(std::abs(slackX), 4);
      ASSERT_LE(std::abs(slackY), 4);
    }
  const DialogRect none = dotThumbnailPictureRect(DialogRect{10, 10, 10, 40});
  EXPECT_EQ(none.right - none.left, 0);
}

TEST(ControlLogic, TypedValuesClampAndTruncate) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {{"250", 100}, {"-3", 0}, {"42.9", 42}, {"abc", 0}, {"", 0}, {"1e400", 0}, {"nan", 0},
               {" 7", 7}};
  for (const Case& c : cases)
    EXPECT_EQ(clampTypedValue(readTypedNumber(c.text), 0, 100), c.expected) << c.text;
  EXPECT_EQ(clampTypedValue(readTypedNumber("-42.9"), -90, 90), -42);
  char text[32];
  formatEditValue(100, text, sizeof text);
  EXPECT_STREQ(text, "100");
  formatEditValue(-7.5, text, sizeof text);
  EXPECT_STREQ(text, "-7.5");
}

TEST(ControlLogic, ComboTables) {
  std::unique_ptr<DialogControlState> state(new DialogControlState());
  resetComboTables(state.get());
  EXPECT_EQ(addComboEntry(state.get(), 73, 1), 2000);
  EXPECT_EQ(addComboEntry(state.get(), 73, 2), 2001);
  EXPECT_EQ(addComboEntry(state.get(), 147, 5), 2002);
  int32_t value = 0;
  EXPECT_EQ(lookupComboEntry(*state, 2002, &value), 147);
  EXPECT_EQ(value, 5);
  // An unknown item id is not taken for the first item.
  value = -1;
  EXPECT_EQ(lookupComboEntry(*state, 2999, &value), -1);
  EXPECT_EQ(value, -1);
  // Adding stops at the table's size.
  for (int32_t i = 3; i < kComboTableSize; ++i) ASSERT_GE(addComboEntry(state.get(), 1, i), 0);
  EXPECT_EQ(addComboEntry(state.get(), 1, 0), -1);
  EXPECT_EQ(state->comboCount, kComboTableSize - 1);
  resetComboTables(state.get());
  EXPECT_EQ(addComboEntry(state.get(), 73, 1), 2000);
}

TEST(ControlLogic, ControlAtPointTakesTheFirstEnabledPointerControl) {
  std::unique_ptr<DialogControlState> state(new DialogControlState());
  DialogRect rects[kControlIdCount] = {};
  for (int32_t id = 0; id < kControlIdCount; ++id) state->kind[id] = -1, state->enabled[id] = 1;
  state->kind[10] = kControlPushButton;  // Windows handles buttons
  rects[10] = {0, 0, 50, 50};
  state->kind[20] = kControlSlider;
  rects[20] = {0, 0, 50, 50};
  state->kind[30] = kControlMemoryDot;
  rects[30] = {0, 0, 50, 50};
  rects[kPreviewId] = {100, 100, 200, 200};
  EXPECT_EQ(controlAtPoint(*state, rects, 10, 10), 20);
  state->enabled[20] = 0;
  EXPECT_EQ(controlAtPoint(*state, rects, 10, 10), 30);
  EXPECT_EQ(controlAtPoint(*state, rects, 150, 150), kPreviewId);
  EXPECT_EQ(controlAtPoint(*state, rects, 50, 50), -1);  // right and bottom edges are outside
}

TEST(ControlLogic, UndoClassesAndTheCurrentDot) {
  const DialogCommandIds orvella{17, 29, 6, 72, 117, 116, 25, 26, 35, 150, 73, 76, 1, 311, 950, "O"};
  const DialogCommandIds merrowin{98, 74, 21, 72, 69, 27, 25, 26, 35, 40, 73, 76, 1, 200, 1006, "M"};
  struct Case {
    const DialogCommandIds* ids;
    int32_t id, kind, dotState;
    bool ctrl, thumbShown;
    int32_t expected;
  } cases[] = {
      {&orvella, 3, kControlPushButton, 0, false, false, 0},
      {&orvella, 26, kControlImageButton, 0, false, false, 0},    // Save
      {&orvella, 29, kControlImageButton, 0, false, false, 0},    // Undo
      {&orvella, 150, kControlImageButton, 0, false, false, 0},   // presets page
      {&orvella, 35, kControlImageButton, 0, false, false, 2},    // Load
      {&orvella, 777, -1, 0, false, false, 1},                    // the edit timer
      {&orvella, 121, kControlMemoryDot, 0, false, false, 0},     // empty dot
      {&orvella, 122, kControlMemoryDot, 1, false, false, 2},
      {&orvella, 122, kControlMemoryDot, 2, true, false, 0},
      {&orvella, 119, kControlThumbnail, 0, false, true, 2},
      {&orvella, 119, kControlThumbnail, 0, false, false, 0},
      {&orvella, 37, kControlSlider, 0, false, false, 1},
      {&orvella, 116, kControlImageButton, 0, false, false, 1},   // Info leaves a snapshot
      {&orvella, 25, kControlIcon, 0, false, false, 0},           // About does not
      {&orvella, 18, -1, 0, false, false, 0},                     // the preview
      {&merrowin, 150, kControlPad, 0, false, false, 1},          // Merrowin's pad is a value
      {&merrowin, 40, kControlImageButton, 0, false, false, 0},   // its presets page
      {&merrowin, 74, kControlImageButton, 0, false, false, 0},   // its Undo
  };
  for (const Case& c : cases)
    EXPECT_EQ(undoClass(*c.ids, c.id, c.kind, c.dotState, c.ctrl, c.thumbShown), c.expected) << c.id;
  EXPECT_TRUE(commandClearsCurrentDot(orvella, 29, 0));
  EXPECT_TRUE(commandClearsCurrentDot(orvella, 116, 1));
  EXPECT_FALSE(commandClearsCurrentDot(orvella, 25, 0));
  EXPECT_FALSE(commandClearsCurrentDot(orvella, 122, 2));
}

TEST(ControlLogic, CommandRouting) {
  struct Case {
    int32_t id, kind, code;
    CommandRoute expected;
  } cases[] = {
      {105, kControlCheckbox, 0, {true, false, false, false, true}},
      {73, kControlCombo, 1, {false, true, false, false, false}},
      {73, kControlCombo, 9, {false, false, false, false, false}},
      {2003, -1, 0, {false, false, true, false, false}},
      {86, kControlEdit, 0x300, {false, false, false, true, false}},
      {86, kControlEdit, 0x100, {false, false, false, false, false}},
      {17, kControlImageButton, 0, {false, false, false, false, true}},
  };
  for (const Case& c : cases) {
    const CommandRoute r = routeCommand(c.id, c.kind, c.code);
    EXPECT_EQ(r.checkboxRefresh, c.expected.checkboxRefresh) << c.id;
    EXPECT_EQ(r.selectionChange, c.expected.selectionChange) << c.id;
    EXPECT_EQ(r.comboItem, c.expected.comboItem) << c.id;
    EXPECT_EQ(r.editChange, c.expected.editChange) << c.id;
    EXPECT_EQ(r.click, c.expected.click) << c.id;
  }
}

TEST(ControlLogic, DebounceFiresOnceASecondAfterTheLastKeystroke) {
  EditDebounce d{};
  restartDebounce(&d, 0);
  restartDebounce(&d, 100);
  restartDebounce(&d, 600);
  EXPECT_FALSE(debounceFires(&d, 1100));
  EXPECT_FALSE(debounceFires(&d, 1599));
  EXPECT_TRUE(debounceFires(&d, 1600));
  EXPECT_FALSE(debounceFires(&d, 5000));
  restartDebounce(&d, 0);
  stopDebounce(&d);
  EXPECT_FALSE(debounceFires(&d, 2000));
}

}  // namespace
