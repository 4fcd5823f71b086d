// Merrowin's main dialog through its portable logic and a stand-in window: the new-seed button
// and the ripple centre set by a press on the preview, with Undo. And the pictures kept in
// files, taken from a real preview render in process: the preview's guides stay out of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dialog/maindialog.h"
#include "files/tempstate.h"
#include "files/thumbnail.h"
#include "host/preview.h"
#include "host/renderpass.h"
#include "host/session.h"
#include "imaging/pixelaccess.h"
#include "imaging/random.h"
#include "merrowin_fixture.h"
#include "qhost/host.h"

using merrowin_test::MerrowinBlocks;

extern "C" void PluginMain(int16_t selector, void* block, intptr_t* data, int16_t* result);

namespace {

constexpr int32_t kNewSeedButton = 75;
constexpr int32_t kUndoButton = 74;

// A window whose controls are maps; it counts the preview renders.
struct FakeWindow : DialogWindow {
  std::map<int32_t, DialogRect> rects;
  std::map<int32_t, std::string> texts;
  std::map<int32_t, bool> checks;
  std::map<int32_t, int32_t> selections;
  MainDialog* dialog = nullptr;
  int32_t renders = 0;

  bool itemRect(int32_t id, DialogRect* out) override {
    auto it = rects.find(id);
    if (it == rects.end()) return false;
    *out = it->second;
    return true;
  }
  int32_t clientWidth() override { return 1006; }
  void redrawControl(int32_t) override {}
  void setItemText(int32_t id, const char* text) override { texts[id] = text; }
  std::string itemText(int32_t id) override { return texts[id]; }
  bool isChecked(int32_t id) override { return checks[id]; }
  void setChecked(int32_t id, bool c) override { checks[id] = c; }
  int32_t comboSelection(int32_t id) override {
    auto it = selections.find(id);
    return it == selections.end() ? -1 : it->second;
  }
  void selectComboItem(int32_t id, int32_t index) override { selections[id] = index; }
  void addComboText(int32_t, const char*) override {}
  void setItemEnabled(int32_t, bool) override {}
  void setButtonIcon(int32_t, int32_t) override {}
  void startEditTimer() override {}
  void killEditTimer() override {}
  void captureMouse() override {}
  void releaseMouse() override {}
  void setCursorState(int32_t) override {}
  bool ctrlKeyDown() override { return false; }
  void postCommand(int32_t id) override { mainDialogCommand(dialog, id, 0); }
  void postMouseMove(int32_t x, int32_t y) override { mainDialogMouseMove(dialog, x, y); }
  void renderPreview() override { ++renders; }
  void paintPreview() override {}
  void endDialog(int32_t) override {}
  bool chooseColor(RGBColor*, const char*) override { return false; }
  void showAboutBox() override {}
  void showInfoBox() override {}
};

// The dialog over a 320 x 200 document whose preview control (526 x 470) shows it whole at
// zoom 1, the picture centred: its top-left corner lies at (573, 145).
struct DialogFixture {
  MerrowinBlocks blocks;
  std::unique_ptr<WorkRecord> work{new WorkRecord()};
  FakeWindow window;
  std::unique_ptr<MainDialog> dialog{new MainDialog()};
  static constexpr int32_t kPictureLeft = 573, kPictureTop = 145;

  DialogFixture() {
    std::memset(work.get(), 0, sizeof *work);
    blocks.data->workRecord = work.get();
    setDefaultParameters(blocks.data.get());
    blocks.data->exportRect = VRect{0, 0, 200, 320};
    blocks.data->previewRect = VRect{0, 0, 200, 320};
    blocks.data->maxZoom = 1;
    blocks.parameters->zoom = 1;
    window.rects[kPreviewId] = DialogRect{470, 10, 996, 480};
    window.dialog = dialog.get();
    clearUndoSlots(blocks.data.get());
    initMainDialog(dialog.get(), &window, blocks.data.get(), blocks.parameters.get());
    dialog->previewEnabled = true;
    pushUndo(blocks.data.get(), 0);  // Start's snapshot of the opening settings
  }
  ~DialogFixture() {
    if (gMainDialog == dialog.get()) gMainDialog = nullptr;  // as the dialog's end does
  }
  MerrowinParameters& m() { return blocks.merrowin(); }
  void press(int32_t x, int32_t y) {
    mainDialogMouseDown(dialog.get(), x, y, false, false);
    mainDialogMouseUp(dialog.get(), x, y);
  }
};

// The button draws the next number of the module's generator, which every run seeds: two runs
// seeded alike draw alike (on every build), differently seeded runs differ.
TEST(MerrowinMainDialog, NewSeedButtonDrawsFromTheSeededGenerator) {
  for (uint32_t runSeed : {7u, 20261215u, 123456789u}) {
    SCOPED_TRACE(runSeed);
    DialogFixture f;
    const MerrowinParameters before = f.m();
    seedRandom(runSeed);
    const int32_t expected = nextRandom() & 2047;
    seedRandom(runSeed);
    const int32_t rendersBefore = f.window.renders;
    mainDialogCommand(f.dialog.get(), kNewSeedButton, 0);
    EXPECT_EQ(f.m().seed, expected);
    EXPECT_GT(f.window.renders, rendersBefore);
    EXPECT_STREQ(f.blocks.parameters->presetName, "random settings");
    MerrowinParameters after = f.m();
    after.seed = before.seed;
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "only the seed changes";
  }
  DialogFixture f;
  seedRandom(1);
  mainDialogCommand(f.dialog.get(), kNewSeedButton, 0);
  const int32_t first = f.m().seed;
  seedRandom(2);
  mainDialogCommand(f.dialog.get(), kNewSeedButton, 0);
  EXPECT_NE(f.m().seed, first);
}

// A press on the whole-image preview puts the ripple centre under the pointer and renders; each
// press is an undo step, and Undo and Undo again go back and forth between the last two centres.
TEST(MerrowinMainDialog, PressOnThePreviewSetsTheCentreWithUndo) {
  DialogFixture f;
  EXPECT_FLOAT_EQ(f.m().centreX, 0.5f);
  EXPECT_FLOAT_EQ(f.m().centreY, 0.2f);
  int32_t renders = f.window.renders;
  f.press(DialogFixture::kPictureLeft + 80, DialogFixture::kPictureTop + 50);
  EXPECT_FLOAT_EQ(f.m().centreX, 0.25f);
  EXPECT_FLOAT_EQ(f.m().centreY, 0.25f);
  EXPECT_GT(f.window.renders, renders);
  // Undo right after the press brings back the opening centre.
  mainDialogCommand(f.dialog.get(), kUndoButton, 0);
  EXPECT_FLOAT_EQ(f.m().centreX, 0.5f);
  EXPECT_FLOAT_EQ(f.m().centreY, 0.2f);
  mainDialogCommand(f.dialog.get(), kUndoButton, 0);
  EXPECT_FLOAT_EQ(f.m().centreX, 0.25f);

  // Two presses: Undo gives the first one's centre (kept by the snapshot alone, no undo file).
  f.press(DialogFixture::kPictureLeft + 240, DialogFixture::kPictureTop + 150);
  EXPECT_FLOAT_EQ(f.m().centreX, 0.75f);
  EXPECT_FLOAT_EQ(f.m().centreY, 0.75f);
  renders = f.window.renders;
  mainDialogCommand(f.dialog.get(), kUndoButton, 0);
  EXPECT_FLOAT_EQ(f.m().centreX, 0.25f);
  EXPECT_FLOAT_EQ(f.m().centreY, 0.25f);
  EXPECT_GT(f.window.renders, renders);

  // A press in the control's margin beside the picture takes the picture's edge.
  f.press(DialogFixture::kPictureLeft - 30, DialogFixture::kPictureTop + 200 + 40);
  EXPECT_FLOAT_EQ(f.m().centreX, 0.0f);
  EXPECT_FLOAT_EQ(f.m().centreY, 1.0f);
  // The right button sets nothing.
  mainDialogMouseDown(f.dialog.get(), DialogFixture::kPictureLeft + 80, DialogFixture::kPictureTop + 50, true,
                      false);
  mainDialogMouseUp(f.dialog.get(), DialogFixture::kPictureLeft + 80, DialogFixture::kPictureTop + 50);
  EXPECT_FLOAT_EQ(f.m().centreX, 0.0f);
}

// Zoomed in, a press pans the preview; neither the press nor its release moves the centre.
TEST(MerrowinMainDialog, PressOnAZoomedInPreviewLeavesTheCentre) {
  DialogFixture f;
  f.blocks.data->maxZoom = 3;
  f.blocks.parameters->zoom = 2;
  f.press(DialogFixture::kPictureLeft + 80, DialogFixture::kPictureTop + 50);
  EXPECT_FLOAT_EQ(f.m().centreX, 0.5f);
  EXPECT_FLOAT_EQ(f.m().centreY, 0.2f);
  EXPECT_EQ(f.blocks.parameters->mouse.activeControl, -1);
}

// ---- pictures kept in files ----

// A Merrowin session opened in process against the stand-in host, as Start opens it, with the
// preview of a 128 x 128 document rendered at zoom 1: exactly the size of the settings picture.
class StoredPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = qhost::makeDocument(128, 128, 8, 3, false);
    qhost::fillTestPattern(doc);
    module.entry = PluginMain;
    host.reset(new qhost::Host(&module, &doc, qhost::HostOptions()));
    qhost::prepareRecord(*host);
    ASSERT_EQ(qhost::callSelector(*host, filterSelectorParameters), 0);
    ASSERT_EQ(qhost::callSelector(*host, filterSelectorPrepare), 0);
    gModule.record = host->record.get();
    gModule.dataSlot = &host->dataSlot;
    gModule.result = &result;
    ASSERT_TRUE(lockPluginHandles());
    ASSERT_TRUE(allocWorkMemory(gModule.data));
    beginFilterSession(gModule.data);
    opened = true;
    PluginData* data = gModule.data;
    PluginParameters* p = gModule.parameters;
    // The defaults, whatever settings an earlier run left in the cache; the ripple centre where
    // the picture is plain to see: a quarter in, below the horizon.
    setDefaultParameters(data);
    p->filterFirst.merrowin.centreX = 0.25f;
    p->filterFirst.merrowin.centreY = 0.75f;
    data->previewArea = VRect{0, 0, 200, 200};
    VRect frame = data->previewArea;
    data->maxZoom = p->zoom = fitPreviewZoom(getFilterRect(), &frame, data);
    ASSERT_EQ(p->zoom, 1);
    p->scrollX = p->scrollY = 0;
    renderPreview(data);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(data->imageWidth, 128);
    ASSERT_EQ(data->imageHeight, 128);
  }
  void TearDown() override {
    if (opened) {
      endFilterSession(gModule.data);
      host->handleProcs.unlockProc(host->record->parameters);
      host->handleProcs.unlockProc(reinterpret_cast<Handle>(host->dataSlot));
    }
    host.reset();
    gModule = ModuleState{};
  }
  std::vector<uint8_t> previewPixels() const {
    const PluginData* data = gModule.data;
    return std::vector<uint8_t>(data->imageBuffer, data->imageBuffer + data->imageBytes);
  }

  qhost::Document doc;
  qhost::Module module;
  std::unique_ptr<qhost::Host> host;
  int16_t result = 0;
  bool opened = false;
};

// The settings picture (which memory dots, saved settings and the presets page all keep) is the
// preview without its guides, while the preview shown keeps them; without the guides a preview
// differs from the shown one only at the centre cross and along the two water lines.
TEST_F(StoredPictures, LeaveThePreviewGuidesOut) {
  PluginData* data = gModule.data;
  const std::vector<uint8_t> shown = previewPixels();
  makeThumbnailFromSource();
  EXPECT_TRUE(previewPixels() == shown) << "the preview shown keeps its guides";

  setPreviewGuidesShown(false);
  renderToPreview();
  setPreviewGuidesShown(true);
  const std::vector<uint8_t> plain = previewPixels();
  ASSERT_EQ(result, 0);

  const int32_t w = data->imageWidth, h = data->imageHeight, plane = data->imagePlaneSize;
  // The cross: white arms of 11 pixels through the centre pixel (32, 96), framed in black.
  int32_t crossChanged = 0;
  std::set<int32_t> rowsChangedElsewhere;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      bool differs = false;
      for (int32_t c = 0; c < 3; ++c) differs |= shown[c * plane + y * w + x] != plain[c * plane + y * w + x];
      if (!differs) continue;
      if (std::abs(x - 32) < 7 && std::abs(y - 96) < 7) ++crossChanged;
      else rowsChangedElsewhere.insert(y);
    }
  EXPECT_GE(crossChanged, 20) << "the shown preview carries the cross";
  EXPECT_LE(rowsChangedElsewhere.size(), 8u) << "beyond the cross only the two lines' rows differ";

  // The stored picture is the plain preview, pixel for pixel.
  int32_t mismatched = 0;
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 128; ++x) {
      int32_t t[4];
      readPixelRgba8(x, y, &data->thumbnailImage, 0, t);
      for (int32_t c = 0; c < 3; ++c)
        if (t[c] != plain[c * plane + y * w + x]) ++mismatched;
    }
  EXPECT_EQ(mismatched, 0);
}

}  // namespace
