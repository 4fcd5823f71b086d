// Orvella's main dialog driven through a stand-in window: values, drags, typing with the
// one-shot re-render, the command chain, Undo, OK and Cancel.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialog/maindialog.h"
#include "dialog/memorydots.h"
#include "files/settingsfile.h"
#include "files/tempstate.h"
#include "host/session.h"
#include "orvella_fixture.h"
#include "platform/platform.h"

using orvella_test::OrvellaBlocks;

#if !defined(_WIN32)
extern "C" void qmQueueHeadlessFileAnswer(const char* path);
#endif

namespace {

// A window whose controls are maps, whose clock is a number and whose edit timer fires when
// the test advances the clock past it.
struct FakeWindow : DialogWindow {
  std::map<int32_t, DialogRect> rects;
  std::map<int32_t, std::string> texts;
  std::map<int32_t, bool> checks;
  std::map<int32_t, int32_t> selections;
  std::map<int32_t, std::vector<std::string>> comboTexts;
  std::map<int32_t, bool> enabled;
  MainDialog* dialog = nullptr;
  double now = 0;
  EditDebounce timer{};
  std::vector<double> renders;  // the clock at each preview render
  int32_t ended = 0;
  RGBColor chosen{0, 0, 0};
  bool chooseAnswers = false;
  std::string lastPrompt;
  int32_t paints = 0;
  std::vector<std::pair<std::string, size_t>> shown;
  std::vector<int32_t> redrawn;  // since the last redrawAllNow
  std::string statusShown;

  bool itemRect(int32_t id, DialogRect* out) override {
    auto it = rects.find(id);
    if (it == rects.end()) return false;
    *out = it->second;
    return true;
  }
  int32_t clientWidth() override { return 950; }
  void redrawControl(int32_t id) override {
    redrawn.push_back(id);
    // What the status line shows: the preset name as it was when the line was last drawn.
    if (id == 76 && dialog && dialog->parameters) statusShown = dialog->parameters->presetName;
  }
  void setItemText(int32_t id, const char* text) override {
    texts[id] = text;
    // Windows reports the edit's change, as it does for typing.
    if (dialog) mainDialogCommand(dialog, id, 0x300);
  }
  std::string itemText(int32_t id) override { return texts[id]; }
  bool isChecked(int32_t id) override { return checks[id]; }
  void setChecked(int32_t id, bool c) override { checks[id] = c; }
  int32_t comboSelection(int32_t id) override {
    auto it = selections.find(id);
    return it == selections.end() ? -1 : it->second;
  }
  void selectComboItem(int32_t id, int32_t index) override { selections[id] = index; }
  void addComboText(int32_t id, const char* text) override { comboTexts[id].push_back(text); }
  void setItemEnabled(int32_t id, bool e) override { enabled[id] = e; }
  void setButtonIcon(int32_t, int32_t) override {}
  void startEditTimer() override { restartDebounce(&timer, now); }
  void killEditTimer() override { stopDebounce(&timer); }
  void captureMouse() override {}
  void releaseMouse() override {}
  void setCursorState(int32_t) override {}
  bool ctrlKeyDown() override { return false; }
  void postCommand(int32_t id) override { mainDialogCommand(dialog, id, 0); }
  void postMouseMove(int32_t x, int32_t y) override { mainDialogMouseMove(dialog, x, y); }
  void renderPreview() override { renders.push_back(now); }
  void paintPreview() override { ++paints; }
  // What the whole window shows at each redraw: the detail size's box, and the renders so far.
  void redrawAllNow() override {
    shown.push_back({texts[86], renders.size()});
    redrawn.clear();
  }
  void endDialog(int32_t result) override { ended = result; }
  bool chooseColor(RGBColor* colour, const char* prompt) override {
    lastPrompt = prompt;
    if (!chooseAnswers) return false;
    *colour = chosen;
    return true;
  }
  void showAboutBox() override {}
  void showInfoBox() override {}

  // Types text as a person does: the edit changes, Windows reports it.
  void type(int32_t id, const char* text) {
    texts[id] = text;
    mainDialogCommand(dialog, id, 0x300);
  }
  void advanceTo(double t) {
    now = t;
    if (debounceFires(&timer, now)) mainDialogTimer(dialog);
  }
};

struct DialogFixture {
  OrvellaBlocks blocks;
  FakeWindow window;
  std::unique_ptr<MainDialog> dialog{new MainDialog()};

  DialogFixture() {
    window.rects[37] = DialogRect{100, 40, 214, 53};  // the detail-size slider
    window.rects[kPreviewId] = DialogRect{405, 2, 933, 472};
    window.dialog = dialog.get();
    clearUndoSlots(blocks.data.get());
    initMainDialog(dialog.get(), &window, blocks.data.get(), blocks.parameters.get());
    dialog->previewEnabled = true;  // counted by the stand-in window
    pushUndo(blocks.data.get(), 1);  // as Start does before the dialog
  }
  ~DialogFixture() {
    if (gMainDialog == dialog.get()) gMainDialog = nullptr;  // as the dialog's end does
  }
  int32_t detailSize() const { return blocks.parameters->filterFirst.detailSize; }
  void drag(int32_t id, int32_t x, int32_t y) {
    mainDialogMouseDown(dialog.get(), x, y, false, false);
    mainDialogMouseUp(dialog.get(), x, y);
    (void)id;
  }
};

TEST(OrvellaMainDialog, OpensShowingTheParameters) {
  DialogFixture f;
  EXPECT_EQ(f.window.texts[86], "20");  // detail size in its edit box
  EXPECT_EQ(f.window.selections[73], 0);  // blend mode 1
  ASSERT_EQ(f.window.comboTexts[73].size(), 69u);
  EXPECT_EQ(f.window.comboTexts[73].front(), "normal");
  EXPECT_EQ(f.blocks.parameters->renderTarget, kTargetPreview);
  EXPECT_EQ(f.blocks.parameters->mouse.activeControl, -1);
}

TEST(OrvellaMainDialog, OkKeepsTheNewValueCancelRestoresTheBlock) {
  {
    DialogFixture f;
    f.drag(37, 155, 45);
    mainDialogCommand(f.dialog.get(), kOkId, 0);
    EXPECT_EQ(f.window.ended, kOkId);
    EXPECT_EQ(f.blocks.result, 0);
    EXPECT_EQ(f.detailSize(), 50);
  }
  {
    DialogFixture f;
    std::unique_ptr<PluginParameters> before(new PluginParameters());
    std::memcpy(before.get(), f.blocks.parameters.get(), sizeof *before);
    f.blocks.parameters->mouse.activeControl = 5;  // the opening snapshot is what comes back
    f.drag(37, 155, 45);
    f.window.type(86, "77");
    mainDialogCommand(f.dialog.get(), kCancelId, 0);
    EXPECT_EQ(f.window.ended, kCancelId);
    EXPECT_EQ(f.blocks.result, userCanceledErr);
    before->mouse.activeControl = -1;
    before->renderTarget = kTargetPreview;
    EXPECT_EQ(std::memcmp(before.get(), f.blocks.parameters.get(), sizeof *before), 0);
    // Nothing routes over the restored block afterwards.
    mainDialogCommand(f.dialog.get(), 6, 0);
    f.window.advanceTo(5000);
    EXPECT_EQ(f.blocks.parameters->glueMode, before->glueMode);
  }
}

TEST(OrvellaMainDialog, TypingRendersOnceASecondAfterTheLastKey) {
  DialogFixture f;
  f.window.renders.clear();
  f.window.type(86, "1");
  f.window.advanceTo(100);
  f.window.type(86, "12");
  f.window.advanceTo(600);
  f.window.type(86, "123");
  for (double t = 650; t <= 3000; t += 50) f.window.advanceTo(t);
  ASSERT_EQ(f.window.renders.size(), 1u);
  EXPECT_GE(f.window.renders[0], 1500);
  EXPECT_LE(f.window.renders[0], 1650);
  // The slider followed each key at once; the typed 123 is held at the maximum.
  EXPECT_EQ(f.dialog->controls.values.value[37], 100);
  EXPECT_EQ(f.window.texts[86], "100");
  EXPECT_EQ(f.detailSize(), 100);
}

TEST(OrvellaMainDialog, ACommandStopsThePendingRender) {
  DialogFixture f;
  f.window.renders.clear();
  f.window.type(86, "33");
  mainDialogCommand(f.dialog.get(), 116, 0);  // Info
  f.window.advanceTo(5000);
  EXPECT_TRUE(f.window.renders.empty());
  EXPECT_EQ(f.detailSize(), 33);  // the click's own control read took the typed value
}

TEST(OrvellaMainDialog, DragsShowTheFormulaAndUndoSwapsBack) {
  DialogFixture f;
  const DialogRect r = f.window.rects[37];
  struct Case {
    int32_t x;
    const char* text;
  } cases[] = {{r.left + 5, "0"}, {(r.left + r.right) / 2, "52"}, {r.right - 9, "100"}};
  for (const Case& c : cases) {
    f.drag(37, c.x, 45);
    EXPECT_EQ(f.window.texts[86], c.text) << c.x;
  }
  f.drag(37, (r.left + r.right) / 2, 45);
  EXPECT_EQ(f.detailSize(), 52);
  mainDialogCommand(f.dialog.get(), 29, 0);  // Undo
  EXPECT_EQ(f.window.texts[86], "100");
  EXPECT_EQ(f.detailSize(), 100);
  mainDialogCommand(f.dialog.get(), 29, 0);
  EXPECT_EQ(f.window.texts[86], "52");
  EXPECT_EQ(f.detailSize(), 52);
}

TEST(OrvellaMainDialog, ReleaseWithoutPressAndSliderMoveWithoutButton) {
  DialogFixture f;
  mainDialogMouseUp(f.dialog.get(), 150, 45);  // no control active: nothing happens
  mainDialogMouseMove(f.dialog.get(), 150, 45);
  EXPECT_EQ(f.detailSize(), 20);
  EXPECT_EQ(f.window.texts[86], "20");
}

TEST(OrvellaMainDialog, NextBlendWrapsAndSwatchesUseTheChooser) {
  DialogFixture f;
  f.window.selections[73] = 68;  // mode 69
  mainDialogCommand(f.dialog.get(), 73, 1);
  EXPECT_EQ(f.blocks.parameters->glueMode, 69);
  mainDialogCommand(f.dialog.get(), 6, 0);
  EXPECT_EQ(f.blocks.parameters->glueMode, 1);
  EXPECT_EQ(f.window.selections[73], 0);

  const RGBColor tint = f.blocks.parameters->filterFirst.tintColor;
  mainDialogCommand(f.dialog.get(), 9, 0);  // cancelled chooser: nothing changes
  EXPECT_EQ(f.window.lastPrompt, "Choose the tint color.");
  EXPECT_EQ(f.blocks.parameters->filterFirst.tintColor.red, tint.red);
  f.window.chooseAnswers = true;
  f.window.chosen = RGBColor{65535, 0, 32768};
  f.window.renders.clear();
  mainDialogCommand(f.dialog.get(), 9, 0);
  EXPECT_EQ(f.blocks.parameters->filterFirst.tintColor.red, 65535);
  EXPECT_EQ(f.blocks.parameters->filterFirst.tintColor.blue, 32768);
  EXPECT_EQ(f.window.renders.size(), 1u);
  // The colour buttons draw a new colour and show it as random settings.
  mainDialogCommand(f.dialog.get(), 74, 0);
  EXPECT_STREQ(f.blocks.parameters->presetName, "random settings");
}

TEST(OrvellaMainDialog, ResetBringsTheDefaults) {
  DialogFixture f;
  f.window.type(86, "90");
  mainDialogCommand(f.dialog.get(), 17, 0);
  EXPECT_EQ(f.detailSize(), 20);
  EXPECT_EQ(f.window.texts[86], "20");
  EXPECT_STREQ(f.blocks.parameters->presetName, "plain settings");
}

TEST(OrvellaMainDialog, DisabledBlendControlsFor32BitDocuments) {
  OrvellaBlocks blocks(32);
  FakeWindow window;
  std::unique_ptr<MainDialog> dialog(new MainDialog());
  window.dialog = dialog.get();
  initMainDialog(dialog.get(), &window, blocks.data.get(), blocks.parameters.get());
  EXPECT_FALSE(window.enabled[73]);
  EXPECT_FALSE(window.enabled[6]);
  EXPECT_EQ(window.enabled.count(37), 0u);
  gMainDialog = nullptr;
}

#if !defined(_WIN32)
// The dialog's temporary folder, private to the test.
struct TempFolder {
  std::string folder;
  explicit TempFolder(bool exists = true) {
    char pattern[] = "/tmp/qm_dots_XXXXXX";
    folder = mkdtemp(pattern);
    if (!exists) folder += "/missing";
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TempFolder() {
    unsetenv("TMPDIR");
    std::system(("rm -rf '" + folder.substr(0, 19) + "'").c_str());
  }
  // In the user's folder of state there.
  bool holds(const std::string& name) const {
    char state[kFileSpecPathCapacity];
    struct stat st;
    return userStateFolderPath(state, sizeof state) && stat((state + name).c_str(), &st) == 0;
  }
};

// The dots on a row under the preview, 10 pixels apart.
void placeDots(FakeWindow* w) {
  for (int32_t i = 0; i < 25; ++i)
    w->rects[memoryDotControlId(i)] = DialogRect{100 + 10 * i, 500, 108 + 10 * i, 508};
  w->rects[kDotThumbnailId] = DialogRect{100, 520, 196, 616};
}

void clickDot(DialogFixture& f, int32_t id, bool right = false, bool ctrl = false) {
  const DialogRect r = f.window.rects[id];
  mainDialogMouseDown(f.dialog.get(), r.left + 2, r.top + 2, right, ctrl);
  mainDialogMouseUp(f.dialog.get(), r.left + 2, r.top + 2);
}

TEST(OrvellaMemoryDots, StoreRecallFreeAndThumbnailRecall) {
  TempFolder temp;
  for (int32_t i = 0; i < 25; ++i) memoryDotOccupancy()[i] = 0;
  DialogFixture f;
  placeDots(&f.window);
  // The opening settings went into the first dot, for this run only.
  EXPECT_EQ(memoryDotState(121), 2);
  EXPECT_EQ(memoryDotOccupancy()[0], 0);
  EXPECT_TRUE(temp.holds("Orvella A memory dot 0.q9s"));

  f.drag(37, 155, 45);  // detail size 50
  ASSERT_EQ(f.detailSize(), 50);
  clickDot(f, 126);
  EXPECT_TRUE(temp.holds("Orvella A memory dot 5.q9s"));
  EXPECT_EQ(memoryDotOccupancy()[5], 1);
  EXPECT_EQ(memoryDotState(126), 2);
  EXPECT_EQ(memoryDotState(121), 1);

  f.drag(37, 105, 45);  // detail size 0
  ASSERT_EQ(f.detailSize(), 0);
  mainDialogCommand(f.dialog.get(), 17, 0);  // Reset
  EXPECT_EQ(f.window.statusShown, "plain settings");
  clickDot(f, 126);
  EXPECT_EQ(f.detailSize(), 50);
  EXPECT_EQ(f.window.texts[86], "50");
  EXPECT_STREQ(f.blocks.parameters->presetName, "dot 6");
  EXPECT_EQ(f.window.statusShown, "dot 6");

  // Hovering the opening dot, then a click on the thumbnail, recalls that dot.
  const DialogRect first = f.window.rects[121];
  mainDialogMouseMove(f.dialog.get(), first.left + 1, first.top + 1);
  EXPECT_EQ(memoryDots().currentDot, 0);
  clickDot(f, kDotThumbnailId);
  EXPECT_EQ(f.detailSize(), 20);
  EXPECT_EQ(f.window.statusShown, "dot 1");
  EXPECT_EQ(f.window.texts[86], "20");

  // A right-click frees a stored dot; on an empty dot it stores.
  clickDot(f, 126, true);
  EXPECT_EQ(memoryDotState(126), 0);
  EXPECT_EQ(memoryDotOccupancy()[5], 0);
  EXPECT_EQ(memoryDots().currentDot, -1);
  clickDot(f, 130, true);
  EXPECT_EQ(memoryDotOccupancy()[9], 1);
  EXPECT_EQ(memoryDotState(130), 2);
  // Ctrl on an empty dot stores it for this run only.
  clickDot(f, 131, false, true);
  EXPECT_EQ(memoryDotState(131), 2);
  EXPECT_EQ(memoryDotOccupancy()[10], 0);
}

// A Ctrl-click on the dot thumbnail refreshes a folder of presets (the file chooser answered
// with one of its files): the window shows each refreshed preset in the controls with its own
// rendered preview while the refresh runs, and the live settings and their preview afterwards.
TEST(OrvellaMemoryDots, FolderRefreshShowsEachPresetThenTheLiveSettings) {
  TempFolder temp;
  for (int32_t i = 0; i < 25; ++i) memoryDotOccupancy()[i] = 0;
  DialogFixture f;
  placeDots(&f.window);
  const std::string presets = temp.folder + "/presets/";
  ASSERT_EQ(mkdir(presets.c_str(), 0777), 0);
  for (int32_t value : {11, 33}) {
    f.blocks.parameters->filterFirst.detailSize = value;
    FileSpec spec;
    const std::string path = presets + "p" + std::to_string(value) + " q5q.q9s";
    ASSERT_EQ(setFileSpecPath(&spec, path.c_str(), kFileSpecPathCapacity), kFileOk);
    ASSERT_EQ(saveSettingsFile(&spec, true), kFileOk);
  }
  f.drag(37, 155, 45);  // the live detail size: 50
  ASSERT_EQ(f.detailSize(), 50);
  f.window.renders.clear();
  f.window.paints = 0;

  qmQueueHeadlessFileAnswer((presets + "p11 q5q.q9s").c_str());
  clickDot(f, kDotThumbnailId, false, true);
  ASSERT_EQ(f.window.shown.size(), 2u);
  std::vector<std::string> values;
  for (size_t i = 0; i < f.window.shown.size(); ++i) {
    values.push_back(f.window.shown[i].first);
    EXPECT_EQ(f.window.shown[i].second, i + 1) << "each preset's preview rendered before it is shown";
  }
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"11", "33"}));
  EXPECT_EQ(f.window.renders.size(), 3u) << "and the live settings' preview after the refresh";
  EXPECT_GE(f.window.paints, 3);
  EXPECT_EQ(f.window.texts[86], "50");
  EXPECT_EQ(f.detailSize(), 50);
  const std::vector<int32_t>& after = f.window.redrawn;
  EXPECT_NE(std::find(after.begin(), after.end(), dialogCommandIds().statusLine), after.end())
      << "the status line names the live settings again";
  mainDialogCommand(f.dialog.get(), kOkId, 0);
  EXPECT_EQ(f.detailSize(), 50);

  // A cancelled chooser shows nothing and renders nothing.
  DialogFixture g;
  placeDots(&g.window);
  g.window.renders.clear();
  clickDot(g, kDotThumbnailId, false, true);
  EXPECT_TRUE(g.window.shown.empty());
  EXPECT_TRUE(g.window.renders.empty());
}

TEST(OrvellaMemoryDots, AFailedWriteLeavesTheDotAsItWas) {
  TempFolder temp(false);
  for (int32_t i = 0; i < 25; ++i) memoryDotOccupancy()[i] = 0;
  DialogFixture f;
  placeDots(&f.window);
  EXPECT_EQ(memoryDotState(121), 0);
  clickDot(f, 126);
  EXPECT_EQ(memoryDotState(126), 0);
  EXPECT_EQ(memoryDotOccupancy()[5], 0);
}

#endif

OSErr QM_CDECL displayNothing(const PSPixelMap*, const VRect*, int32_t, int32_t, void*) { return 0; }

// A 2000 x 1500 image in the fixture's 528 x 470 preview (inside 524 x 466): the dialog opens at
// zoom 4; "+" gives 3 ("33%"); a drag of 10 pixels at zoom 3 moves the view 30 image pixels.
TEST(OrvellaMainDialog, ZoomAndPanOverALargeImage) {
  OrvellaBlocks blocks;
  blocks.record->filterRect = Rect{0, 0, 1500, 2000};
  blocks.record->displayPixels = displayNothing;
  blocks.record->samplingSupport = 1;
  blocks.parameters->previewPossible = 1;
  FakeWindow window;
  window.rects[kPreviewId] = DialogRect{405, 2, 933, 472};
  std::unique_ptr<MainDialog> dialog(new MainDialog());
  window.dialog = dialog.get();
  initMainDialog(dialog.get(), &window, blocks.data.get(), blocks.parameters.get());
  PluginParameters* p = blocks.parameters.get();
  EXPECT_EQ(blocks.data->maxZoom, 4);
  EXPECT_EQ(p->zoom, 4);
  EXPECT_EQ(window.texts[34], "25%");
  EXPECT_TRUE(window.enabled[32]);
  EXPECT_FALSE(window.enabled[33]);
  mainDialogCommand(dialog.get(), kZoomInId, 0);
  EXPECT_EQ(p->zoom, 3);
  EXPECT_EQ(window.texts[34], "33%");
  EXPECT_TRUE(window.enabled[32]);
  EXPECT_TRUE(window.enabled[33]);
  EXPECT_TRUE(window.enabled[34]);
  // The middle of the image stays in the middle: the whole 2000 x 1500 at zoom 4, a view of
  // 524 x 466 of 666 x 500 at zoom 3, that is 1572 x 1398 image pixels around the middle.
  EXPECT_EQ(p->scrollX, (2000 - 1572) / 2);
  EXPECT_EQ(p->scrollY, (1500 - 1398) / 2);
  const int32_t x0 = p->scrollX, y0 = p->scrollY;
  mainDialogMouseDown(dialog.get(), 700, 200, false, false);
  mainDialogMouseMove(dialog.get(), 690, 190);
  EXPECT_EQ(p->scrollX, x0 + 30);
  EXPECT_EQ(p->scrollY, y0 + 30);
  mainDialogMouseMove(dialog.get(), 500, 100);  // far past the image's edge
  EXPECT_EQ(p->scrollX, 3 * (666 - 524));
  EXPECT_EQ(p->scrollY, 3 * (500 - 466));
  mainDialogMouseUp(dialog.get(), 500, 100);
  EXPECT_EQ(p->mouse.activeControl, -1);
  gMainDialog = nullptr;
}

TEST(OrvellaMemoryDots, SkinsAndIds) {
  struct Case {
    int32_t state, occupancy;
    bool pressed;
    int32_t skin;
  } cases[] = {{0, 0, true, 341}, {0, 1, false, 342}, {1, 0, true, 331}, {1, 0, false, 332},
               {1, 1, true, 337}, {1, 1, false, 338}, {2, 0, true, 333}, {2, 0, false, 334},
               {2, 1, true, 339}, {2, 1, false, 340}};
  for (const Case& c : cases)
    EXPECT_EQ(memoryDotSkin(c.state, c.occupancy, c.pressed), c.skin) << c.state << c.occupancy << c.pressed;
  EXPECT_EQ(memoryDotControlId(-3), 121);
  EXPECT_EQ(memoryDotControlId(30), 145);
  EXPECT_EQ(memoryDotIndex(145), 24);
  EXPECT_EQ(memoryDotIndex(119), -1);
}


#if !defined(_WIN32)
extern "C" const char* qmHeadlessDialogLog();
extern "C" void qmClearHeadlessDialogLog();

// Orvella's PSD command asks for the file at once (the headless file dialog answers cancel).
TEST(OrvellaMainDialog, PsdCommandAsksForTheFile) {
  DialogFixture f;
  qmClearHeadlessDialogLog();
  mainDialogCommand(f.dialog.get(), dialogCommandIds().exportPsd, 0);
  EXPECT_STREQ(qmHeadlessDialogLog(), "save file Save a PSD file\n");
  EXPECT_EQ(f.window.ended, 0);
}
#endif

}  // namespace
