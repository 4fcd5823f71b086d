// The file dialogs' filters, and (Windows only) the main dialog's Save and Load through the
// system's save and open dialogs, answered by a driver thread that types the file name and
// presses OK.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialog/filefilters.h"

TEST(OrvellaFileFilters, DescriptionPatternAndDefaultExtension) {
  const struct {
    int type;
    bool saving;
    const char* description;
    const char* extension;
  } rows[] = {
      {1, false, "Orvella presets (*.q9s)", "q9s"},
      {1, true, "Orvella presets (*.q9s)", "q9s"},
      {2, true, "Photoshop files (*.psd)", "psd"},
      {5, false, "All files (*.*)", ""},
      {7, false, "All Image Files", "bmp"},
      {2, false, nullptr, ""},
      {9, true, nullptr, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    const FileFilter f = fileDialogFilter(row.type, row.saving);
    char text[256];
    EXPECT_EQ(writeFileFilter(f, text, sizeof text), row.description != nullptr);
    if (row.description) {
      EXPECT_STREQ(text, row.description);
      EXPECT_STREQ(text + std::strlen(text) + 1, f.pattern);
      EXPECT_EQ(text[std::strlen(text) + 1 + std::strlen(f.pattern) + 1], 0);
    }
    char extension[16];
    defaultExtension(f, extension, sizeof extension);
    EXPECT_STREQ(extension, row.extension);
  }
  char small[8] = "x";
  EXPECT_FALSE(writeFileFilter(fileDialogFilter(2, true), small, sizeof small));
  EXPECT_EQ(small[0], 0);
}

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "dialog/dialogseams.h"
#include "orvella_fixture.h"

namespace {

using namespace orvella_test;

struct Driver {
  DWORD thread;
  std::string title, path;
  std::atomic<bool> answered{false};
};

BOOL CALLBACK answerFileDialog(HWND window, LPARAM context) {
  Driver* d = reinterpret_cast<Driver*>(context);
  char title[128] = {};
  GetWindowTextA(window, title, sizeof title);
  if (d->title != title || !IsWindowVisible(window)) return TRUE;
  // The file name box: the combo box of the explorer-style dialog, or the older edit.
  SetDlgItemTextA(window, 0x47C, d->path.c_str());
  SetDlgItemTextA(window, 0x480, d->path.c_str());
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  d->answered = true;
  return FALSE;
}

// Answers the dialog of that title once it shows on the test's thread (gives up after 20 s).
std::thread drive(Driver* d) {
  return std::thread([d] {
    for (int i = 0; i < 400 && !d->answered; ++i) {
      Sleep(50);
      EnumThreadWindows(d->thread, answerFileDialog, reinterpret_cast<LPARAM>(d));
    }
  });
}

TEST(OrvellaFileDialogs, SaveThroughTheSaveDialogAndLoadItBack) {
  OrvellaBlocks blocks;
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string path = std::string(temp) + "orvella-filedialog-" + std::to_string(GetCurrentProcessId()) + ".q9s";
  std::remove(path.c_str());
  std::snprintf(blocks.parameters->folderPaths[0], sizeof blocks.parameters->folderPaths[0], "%s", temp);
  blocks.parameters->filterFirst.detailSize = 11;

  Driver save{GetCurrentThreadId(), "Save a settings file", path};
  std::thread saver = drive(&save);
  const bool saved = saveSettingsWithDialog(blocks.data.get(), "ignored");
  saver.join();
  ASSERT_TRUE(save.answered);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(std::ifstream(path, std::ios::binary).good());

  blocks.parameters->filterFirst.detailSize = 40;
  Driver load{GetCurrentThreadId(), "Open a settings file", path};
  std::thread loader = drive(&load);
  const bool loaded = loadSettingsWithDialog(blocks.data.get());
  loader.join();
  ASSERT_TRUE(load.answered);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(blocks.parameters->filterFirst.detailSize, 11);
  std::remove(path.c_str());
}

}  // namespace
#endif
