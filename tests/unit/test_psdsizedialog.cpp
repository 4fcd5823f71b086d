// The PSD export size dialog's procedure over a stand-in window: reading typed numbers, keeping
// the proportions, switching to a custom size, and what OK and Cancel store.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "dialog/psdsizedialog.h"
#include "files/psdexport.h"
#include "host/hostrecord.h"

namespace {

// A dialog window in memory: item texts, the checked radio, the item with the focus.
struct FakeDialog {
  // Item texts by id; reading an id that was never set gives an empty string, since the map's
  // operator[] inserts one.
  std::map<int, std::string> texts;
  int checked = 0;
  int focus = 0;
  // The callbacks the dialog procedure calls, with this object's address as their window; the view
  // holds that address, so it is valid only while this FakeDialog stays where it is.
  PsdSizeDialogView view{this, getText, setText, checkRadio, hasFocus};

  static void getText(void* w, int id, char* text, int capacity) {
    // Copies at most capacity - 1 characters and always ends the buffer with a nul, as snprintf
    // does.
    std::snprintf(text, static_cast<size_t>(capacity), "%s", static_cast<FakeDialog*>(w)->texts[id].c_str());
  }
  static void setText(void* w, int id, const char* text) { static_cast<FakeDialog*>(w)->texts[id] = text; }
  static void checkRadio(void* w, int first, int last, int id) {
    // An id outside first..last leaves the checked radio as it was.
    if (id >= first && id <= last) static_cast<FakeDialog*>(w)->checked = id;
  }
  static bool hasFocus(void* w, int id) { return static_cast<FakeDialog*>(w)->focus == id; }

  // The user types into an edit that has the focus.
  void type(PsdSizeDialog* dialog, int id, const char* text) {
    // The focus moves before the change is reported, because the procedure ignores changes to an
    // edit without the focus, as the end of SameProportionsFollowTheTypedSide shows.
    focus = id;
    texts[id] = text;
    psdSizeEditChanged(dialog, id);
  }
};

class PsdSizeDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // gModule is global: it is saved here and restored in TearDown, and meanwhile points at this
    // fixture's zeroed parameters and data.
    saved = gModule;
    std::memset(&parameters, 0, sizeof parameters);
    std::memset(&data, 0, sizeof data);
    gModule.parameters = &parameters;
    gModule.data = &data;
    // The stored request opens as Same size with 100 x 100, while the filtered area is 1000 x 600,
    // so a test can tell which of the two the dialog shows.
    const int32_t request[5] = {0, 0, kPsdSameSize, 100, 100};
    std::memcpy(parameters.exportRequest, request, sizeof request);
    setFilteredArea(1000, 600);
  }
  void TearDown() override { gModule = saved; }
  // The rectangle is top, left, bottom, right, so with a zero origin the bottom is the height and
  // the right is the width.
  void setFilteredArea(int32_t width, int32_t height) { data.exportRect = VRect{0, 0, height, width}; }
  int32_t* request() { return parameters.exportRequest; }

  ModuleState saved;
  PluginParameters parameters;
  PluginData data;
  FakeDialog window;
  PsdSizeDialog dialog;
};

TEST(PsdSizeEditNumber, TypedTextReadsAsItsDigits) {
  const struct {
    const char* text;
    int32_t value;
  } rows[] = {{"12a3", 123}, {"", 0}, {"500", 500}, {"-5", -5}, {"+7", 7}, {"1-2", 1},
              {"3.9", 39}, {" 4 0 ", 40}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
  // Only the digits count, after a leading sign. '12a3' reads 123, '3.9' reads 39 and ' 4 0 '
  // reads 40, but '1-2' stops at the minus and reads 1. Values past 32 bits clamp to INT32_MAX or
  // INT32_MIN.
  for (const auto& row : rows) EXPECT_EQ(editTextNumber(row.text), row.value) << row.text;
  FakeDialog window;
  window.texts[3] = "x12a3";
  EXPECT_EQ(readEditNumber(&window.view, 3), 123);
  // A negative id or a null view reads as 0 instead of touching the window.
  EXPECT_EQ(readEditNumber(&window.view, -1), 0);
  EXPECT_EQ(readEditNumber(nullptr, 3), 0);
  writeEditInt(&window.view, 4, -17);
  EXPECT_EQ(window.texts[4], "-17");
}

TEST_F(PsdSizeDialogTest, OpensWithTheFilteredSizeOrTheStoredCustomOne) {
  initPsdSizeDialog(&dialog, &data, &window.view);
  // With Same size stored, the edits show the filtered area, 1000 x 600, not the stored 100 x 100.
  EXPECT_EQ(window.checked, kPsdSizeRadioSame);
  EXPECT_EQ(window.texts[3], "1000");
  EXPECT_EQ(window.texts[4], "600");

  const int32_t custom[5] = {0, 0, kPsdCustomSize, 320, 240};
  std::memcpy(parameters.exportRequest, custom, sizeof custom);
  initPsdSizeDialog(&dialog, &data, &window.view);
  EXPECT_EQ(window.checked, kPsdSizeRadioCustom);
  EXPECT_EQ(window.texts[3], "320");
  EXPECT_EQ(window.texts[4], "240");
}

TEST_F(PsdSizeDialogTest, SameProportionsFollowTheTypedSide) {
  initPsdSizeDialog(&dialog, &data, &window.view);
  psdSizeRadioClicked(&dialog, kPsdSizeRadioProportions);
  window.type(&dialog, kPsdSizeWidthEdit, "500");
  // A width of 500 out of 1000 keeps 600 in proportion: 600 x 500 / 1000 = 300.
  EXPECT_EQ(window.texts[4], "300");
  window.type(&dialog, kPsdSizeHeightEdit, "12a3");
  EXPECT_EQ(window.texts[3], "205");  // 1000 x 123 / 600, truncated
  // OK returns 1 and stores the choice together with both sides, the typed one and the derived
  // one.
  EXPECT_EQ(psdSizeDialogOk(&dialog), 1);
  EXPECT_EQ(request()[kExportRequestChoice], kPsdSameProportions);
  EXPECT_EQ(request()[kExportRequestWidth], 205);
  EXPECT_EQ(request()[kExportRequestHeight], 123);

  setFilteredArea(6000, 4000);
  initPsdSizeDialog(&dialog, &data, &window.view);
  psdSizeRadioClicked(&dialog, kPsdSizeRadioProportions);
  window.type(&dialog, kPsdSizeWidthEdit, "3000");
  // 4000 x 3000 / 6000 = 2000.
  EXPECT_EQ(window.texts[4], "2000");
  // A change without the focus (the dialog's own writing) moves nothing.
  window.focus = 0;
  window.texts[4] = "10";
  psdSizeEditChanged(&dialog, kPsdSizeHeightEdit);
  EXPECT_EQ(window.texts[3], "3000");
}

TEST_F(PsdSizeDialogTest, TypingUnderSameSizeMeansACustomSize) {
  initPsdSizeDialog(&dialog, &data, &window.view);
  window.type(&dialog, kPsdSizeWidthEdit, "640");
  // Typing while Same size is checked switches to Custom and leaves the other side, 600, alone.
  EXPECT_EQ(window.checked, kPsdSizeRadioCustom);
  EXPECT_EQ(window.texts[4], "600");
  psdSizeDialogOk(&dialog);
  EXPECT_EQ(request()[kExportRequestChoice], kPsdCustomSize);
  EXPECT_EQ(request()[kExportRequestWidth], 640);
}

TEST_F(PsdSizeDialogTest, OkClampsAndCancelStoresNothing) {
  const struct {
    const char* width;
    const char* height;
    int32_t storedWidth, storedHeight;
  } rows[] = {{"1", "50000", 2, 30000}, {"", "-4", 2, 2}, {"30000", "2", 30000, 2}};
  // 1 and an empty width (read as 0) rise to 2, -4 rises to 2, and 50000 falls to 30000, so OK
  // stores sides within 2..30000.
  for (const auto& row : rows) {
    initPsdSizeDialog(&dialog, &data, &window.view);
    psdSizeRadioClicked(&dialog, kPsdSizeRadioCustom);
    window.type(&dialog, kPsdSizeWidthEdit, row.width);
    window.type(&dialog, kPsdSizeHeightEdit, row.height);
    EXPECT_EQ(psdSizeDialogOk(&dialog), 1);
    EXPECT_EQ(request()[kExportRequestWidth], row.storedWidth) << row.width;
    EXPECT_EQ(request()[kExportRequestHeight], row.storedHeight) << row.height;
  }

  // "Same size as input" and OK store the filtered area's size exactly.
  initPsdSizeDialog(&dialog, &data, &window.view);
  window.type(&dialog, kPsdSizeWidthEdit, "77");
  // Choosing Same size after typing 77 discards the typed width.
  psdSizeRadioClicked(&dialog, kPsdSizeRadioSame);
  psdSizeDialogOk(&dialog);
  EXPECT_EQ(request()[kExportRequestChoice], kPsdSameSize);
  EXPECT_EQ(request()[kExportRequestWidth], 1000);
  EXPECT_EQ(request()[kExportRequestHeight], 600);

  int32_t before[5];
  std::memcpy(before, request(), sizeof before);
  initPsdSizeDialog(&dialog, &data, &window.view);
  psdSizeRadioClicked(&dialog, kPsdSizeRadioCustom);
  window.type(&dialog, kPsdSizeWidthEdit, "12");
  // Cancel returns 2 and leaves all five request words as they were.
  EXPECT_EQ(psdSizeDialogCancel(&dialog), 2);
  EXPECT_EQ(0, std::memcmp(before, request(), sizeof before));
}

}  // namespace
