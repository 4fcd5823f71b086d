// The PSD export size dialog of the modules that ask for a size, as a person uses it: opened by
// the main dialog's PSD command, worked control by control, ended with OK (the export runs at the
// chosen size) or Cancel (nothing is stored or exported). Windows builds only.
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qhost/module.h"
#include "tests/e2e/dialogdriver.h"

namespace {

using namespace dialogdriver;

struct SizeAskingFilter {
  FilterDialog main;  // the module and its main dialog's caption
  int psdCommand;
  const char* proposedFile;  // the name the save dialog proposes
};

const SizeAskingFilter kFilters[] = {{{"sombrant", "Sombrant"}, 15, "Sombrant result.psd"},
                                     {{"merrowin", "Merrowin 2"}, 69, "Merrowin result.psd"}};

constexpr const char* kSizeCaption = "Export PSD image";
constexpr const char* kSaveCaption = "Save a PSD file";
constexpr const char* kProgressCaption = "PSD file progress";
constexpr int kWidthEdit = 3, kHeightEdit = 4;
constexpr int kSameSize = 10, kSameProportions = 11, kCustomSize = 12;

// The filtered area: the whole 1000 x 600 document.
qhost::Document areaDocument() { return patternDocument(1000, 600); }

// The visible dialog with that caption, waited for up to 10 s.
HWND waitForWindow(const char* caption) {
  for (int i = 0; i < 200; ++i) {
    HWND w = FindWindowA("#32770", caption);
    if (w && IsWindowVisible(w)) return w;
    Sleep(50);
  }
  return nullptr;
}

// The PSD command of the main dialog, and the size dialog it opens.
HWND openSizeDialog(HWND main, const SizeAskingFilter& f) {
  command(main, f.psdCommand, true);
  return waitForWindow(kSizeCaption);
}

// A click on a radio button as the mouse gives it: the button checks itself and tells the dialog.
void clickRadio(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

int checkedRadio(HWND dialog) {
  for (int id : {kSameSize, kSameProportions, kCustomSize})
    if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) return id;
  return 0;
}

// Keys typed into an edit that has the keyboard focus, replacing its text.
void typeInto(HWND dialog, int id, const char* keys) {
  HWND edit = GetDlgItem(dialog, id);
  SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  for (const char* k = keys; *k; ++k) SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(*k), 1);
}

struct WindowCount {
  const char* caption;
  int n;
};

BOOL CALLBACK countCaption(HWND w, LPARAM l) {
  auto* c = reinterpret_cast<WindowCount*>(l);
  char title[64] = {};
  GetWindowTextA(w, title, sizeof title);
  if (IsWindowVisible(w) && std::string(title) == c->caption) ++c->n;
  return TRUE;
}

int countWindows(const char* caption) {
  WindowCount count{caption, 0};
  EnumWindows(countCaption, reinterpret_cast<LPARAM>(&count));
  return count.n;
}

// Whether any window with one of the captions shows up within the time.
bool anyWindowAppears(std::initializer_list<const char*> captions, int milliseconds) {
  for (int waited = 0; waited <= milliseconds; waited += 50) {
    for (const char* c : captions)
      if (countWindows(c) > 0) return true;
    Sleep(50);
  }
  return false;
}

std::string scratchPath(const char* name) {
  char folder[MAX_PATH] = {};
  GetTempPathA(sizeof folder, folder);
  return std::string(folder) + name;
}

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

uint32_t readBE32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// What the driver saw, read after the run.
struct SizeDialogSeen {
  std::string opened[2], proportional[2], customAfterTyping[2], reopened[2], proposedFile;
  int openedRadio = 0, customRadio = 0, reopenedRadio = 0;
  bool saveDialogShown = false, exported = false;
  std::string failure;
};

TEST(PsdSizeDialog, ProportionsTypedDigitsAndOkExportAtTheChosenSize) {
  for (const SizeAskingFilter& f : kFilters) {
    SCOPED_TRACE(f.main.module);
    const std::string target = scratchPath((std::string("qm-psdsize-") + f.main.module + ".psd").c_str());
    DeleteFileA(target.c_str());
    DialogRun run(f.main, areaDocument());
    SizeDialogSeen seen;
    run.run(f.main, [&](HWND main) {
      HWND size = openSizeDialog(main, f);
      if (!size) {
        seen.failure = "no size dialog";
        command(main, 2, true);
        return;
      }
      seen.opened[0] = itemText(size, kWidthEdit);
      seen.opened[1] = itemText(size, kHeightEdit);
      seen.openedRadio = checkedRadio(size);
      clickRadio(size, kSameProportions);
      typeInto(size, kWidthEdit, "500");
      seen.proportional[0] = itemText(size, kWidthEdit);
      seen.proportional[1] = itemText(size, kHeightEdit);
      clickRadio(size, kCustomSize);
      typeInto(size, kWidthEdit, "12a3");
      seen.customAfterTyping[0] = itemText(size, kWidthEdit);
      seen.customAfterTyping[1] = itemText(size, kHeightEdit);
      seen.customRadio = checkedRadio(size);
      command(size, IDOK, true);

      HWND save = waitForWindow(kSaveCaption);
      seen.saveDialogShown = save != nullptr;
      if (save) {
        // The explorer-style dialog's file name box (older layouts: a plain edit).
        const int nameBox = GetDlgItem(save, 0x47c) ? 0x47c : 0x480;
        seen.proposedFile = itemText(save, nameBox);
        SetDlgItemTextA(save, nameBox, target.c_str());
        command(save, IDOK, true);
        // The progress dialog runs the export on its first tick and closes when it returns.
        for (int i = 0; i < 1200 && !(fileExists(target) && countWindows(kProgressCaption) == 0); ++i)
          Sleep(50);
        seen.exported = fileExists(target);
      }
      // The stored choice and size, as the dialog shows them when it opens again.
      for (int i = 0; i < 200 && FindWindowA("#32770", kSizeCaption); ++i) Sleep(50);
      size = openSizeDialog(main, f);
      if (size) {
        seen.reopened[0] = itemText(size, kWidthEdit);
        seen.reopened[1] = itemText(size, kHeightEdit);
        seen.reopenedRadio = checkedRadio(size);
        command(size, IDCANCEL, true);
        for (int i = 0; i < 200 && IsWindow(size); ++i) Sleep(50);
      }
      command(main, 2, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    ASSERT_EQ(seen.failure, "");
    EXPECT_EQ(seen.opened[0], "1000");
    EXPECT_EQ(seen.opened[1], "600");
    EXPECT_EQ(seen.openedRadio, kSameSize);
    EXPECT_EQ(seen.proportional[0], "500");
    EXPECT_EQ(seen.proportional[1], "300");
    // Under a custom size the other side stays as it is.
    EXPECT_EQ(seen.customAfterTyping[0], "12a3");
    EXPECT_EQ(seen.customAfterTyping[1], "300");
    EXPECT_EQ(seen.customRadio, kCustomSize);
    EXPECT_EQ(seen.reopenedRadio, kCustomSize);
    EXPECT_EQ(seen.reopened[0], "123");
    EXPECT_EQ(seen.reopened[1], "300");

    EXPECT_TRUE(seen.saveDialogShown);
    EXPECT_EQ(seen.proposedFile, f.proposedFile);
    ASSERT_TRUE(seen.exported);
    std::ifstream in(target, std::ios::binary);
    const std::vector<uint8_t> header((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileA(target.c_str());
    ASSERT_GE(header.size(), 26u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "8BPS");
    EXPECT_EQ(readBE32(header, 14), 300u);  // height
    EXPECT_EQ(readBE32(header, 18), 123u);  // width
    EXPECT_EQ((header[22] << 8) | header[23], 8);
  }
}

// Cancel stores nothing and asks for no file; a second PSD command while the dialog is open only
// brings it to the front.
TEST(PsdSizeDialog, CancelStoresAndExportsNothing) {
  const SizeAskingFilter& f = kFilters[0];
  DialogRun run(f.main, areaDocument());
  int shownAfterSecondCommand = -1, reopenedRadio = 0;
  bool askedForAFile = true;
  std::string reopened[2];
  run.run(f.main, [&](HWND main) {
    HWND size = openSizeDialog(main, f);
    if (!size) {
      command(main, 2, true);
      return;
    }
    command(main, f.psdCommand, true);
    Sleep(500);
    shownAfterSecondCommand = countWindows(kSizeCaption);
    typeInto(size, kWidthEdit, "640");  // a custom size, under "Same size as input"
    typeInto(size, kHeightEdit, "480");
    command(size, IDCANCEL, true);
    askedForAFile = anyWindowAppears({kSaveCaption, kProgressCaption}, 1500);
    size = openSizeDialog(main, f);
    if (size) {
      reopened[0] = itemText(size, kWidthEdit);
      reopened[1] = itemText(size, kHeightEdit);
      reopenedRadio = checkedRadio(size);
      command(size, IDCANCEL, true);
      for (int i = 0; i < 200 && IsWindow(size); ++i) Sleep(50);
    }
    command(main, 2, true);
  });
  ASSERT_EQ(run.driverFailure, "");
  EXPECT_EQ(shownAfterSecondCommand, 1);
  EXPECT_FALSE(askedForAFile);
  EXPECT_EQ(reopenedRadio, kSameSize);
  EXPECT_EQ(reopened[0], "1000");
  EXPECT_EQ(reopened[1], "600");
}

}  // namespace
#endif
