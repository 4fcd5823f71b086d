// The main dialog's Save and Load through the system's save and open dialogs, as a person uses
// them: the driver finds each file dialog, types the file name and presses OK or Cancel; the open
// dialog's panel shows the selected file's picture. Windows builds only.
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/dialogdriver.h"

extern "C" {
#include <jpeglib.h>
}

namespace {

using namespace dialogdriver;

const FilterDialog kFilter{"orvella", "Orvella", 37, 86, "0007", 100};
constexpr int kOkCommand = 3, kCancelCommand = 2, kSaveCommand = 26, kLoadCommand = 35, kExportPsdCommand = 117;
constexpr int kFileNameCombo = 0x47C, kFileNameEdit = 0x480;  // explorer style, older style
constexpr int kThumbnailArea = 123;

// A fresh folder of its own in the temporary folder, removed with what it holds. A file chosen
// in the system's dialogs makes its folder the process's current one, which cannot be removed:
// the current folder of the start is restored first.
struct ScratchFolder {
  std::string path;  // ends in a backslash
  char startFolder[MAX_PATH] = {};
  ScratchFolder() {
    GetCurrentDirectoryA(sizeof startFolder, startFolder);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    path = std::string(temp) + "qm-filedialogs-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(path.c_str(), nullptr);
    clear();  // what an interrupted run with the same process id left
  }
  ~ScratchFolder() {
    clear();
    if (startFolder[0]) SetCurrentDirectoryA(startFolder);
    RemoveDirectoryA(path.c_str());
  }
  void clear() const {
    for (const std::string& name : names()) DeleteFileA((path + name).c_str());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    HANDLE list = FindFirstFileA((path + "*").c_str(), &entry);
    if (list == INVALID_HANDLE_VALUE) return found;
    do {
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) found.push_back(entry.cFileName);
    } while (FindNextFileA(list, &entry));
    FindClose(list);
    return found;
  }
};

bool waitGone(HWND window) {
  for (int i = 0; i < 600 && IsWindow(window); ++i) Sleep(50);
  return !IsWindow(window);
}

// Types the text into the file name box and presses OK: a file is chosen, a folder entered.
void typeNameAndPressOk(HWND fileDialog, const std::string& text) {
  SetDlgItemTextA(fileDialog, kFileNameCombo, text.c_str());
  SetDlgItemTextA(fileDialog, kFileNameEdit, text.c_str());
  PostMessageA(fileDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(fileDialog, IDOK)));
}

// Types the folder into the file name box and presses OK, and returns once the dialog has
// entered it (false when it did not answer in time or closed). The press is sent, not posted:
// a posted OK could still wait in the dialog's queue while the messages the driver sends next
// are delivered ahead of it, and a selection in the list fills the name box with that file,
// so the late OK would open the file instead of entering the folder.
bool enterFolder(HWND fileDialog, const std::string& folder) {
  SetDlgItemTextA(fileDialog, kFileNameCombo, folder.c_str());
  SetDlgItemTextA(fileDialog, kFileNameEdit, folder.c_str());
  DWORD_PTR answer = 0;
  const LRESULT answered = SendMessageTimeoutA(fileDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                               reinterpret_cast<LPARAM>(GetDlgItem(fileDialog, IDOK)),
                                               SMTO_NORMAL, 30000, &answer);
  return answered != 0 && IsWindow(fileDialog);
}

void pressCancel(HWND fileDialog) {
  PostMessageA(fileDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(fileDialog, IDCANCEL)));
}

// Selects the named file in the dialog's list, as a click on it does.
bool selectInList(HWND fileDialog, const char* name) {
  HWND view = FindWindowExA(fileDialog, nullptr, "SHELLDLL_DefView", nullptr);
  HWND list = view ? FindWindowExA(view, nullptr, WC_LISTVIEWA, nullptr) : nullptr;
  if (!list) return false;
  int index = -1;
  for (int i = 0; i < 100 && index < 0; ++i) {  // the list fills after the folder changes
    LVFINDINFOA find{};
    find.flags = LVFI_STRING;
    find.psz = name;
    index = static_cast<int>(SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(&find)));
    if (index < 0) Sleep(50);
  }
  if (index < 0) return false;
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(list, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
  return true;
}

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The mean colour of the 5 x 5 pixels around (x, y).
std::vector<int> meanAround(const Picture& picture, int x, int y) {
  std::vector<int> sum(3, 0);
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      for (int c = 0; c < 3; ++c) sum[c] += picture.at(x + dx, y + dy)[c];
  for (int& v : sum) v /= 25;
  return sum;
}

// The picture a settings file carries: the JPEG after the last picture block head of a
// 128 x 128 picture (present 1, width, height, byte count, big-endian).
Picture storedPicture(const std::string& path) {
  Picture picture;
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  const uint8_t head[12] = {0, 0, 0, 1, 0, 0, 0, 128, 0, 0, 0, 128};
  size_t at = std::string::npos;
  for (size_t i = 0; i + 18 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], head, sizeof head) == 0 && bytes[i + 16] == 0xFF && bytes[i + 17] == 0xD8) at = i;
  if (at == std::string::npos) return picture;
  const size_t count = (size_t(bytes[at + 12]) << 24) | (size_t(bytes[at + 13]) << 16) |
                       (size_t(bytes[at + 14]) << 8) | bytes[at + 15];
  if (at + 16 + count > bytes.size()) return picture;
  jpeg_decompress_struct decoder;
  jpeg_error_mgr errors;
  decoder.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder, &bytes[at + 16], static_cast<unsigned long>(count));
  jpeg_read_header(&decoder, TRUE);
  decoder.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decoder);
  picture.width = decoder.output_width;
  picture.height = decoder.output_height;
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW row = &picture.rgb[static_cast<size_t>(decoder.output_scanline) * picture.width * 3];
    jpeg_read_scanlines(&decoder, &row, 1);
  }
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  return picture;
}

TEST(FileDialogs, SaveThroughTheSaveDialogAndLoadItBackWithItsThumbnail) {
  ScratchFolder folder;
  const std::string name = "orvella saved.q9s";
  // Quadrants of plain colours give the stored picture places that a misplaced or mirrored
  // panel would show wrong.
  DialogRun run(kFilter, quadrantDocument(200, 150));
  std::string savedValue, changedValue, loadedValue, failure;
  bool savedFileThere = false;
  Picture panel;
  RECT area{};
  run.run(kFilter, [&](HWND dialog) {
    const RECT r = itemRect(dialog, kFilter.slider);
    const int y = (r.top + r.bottom) / 2;
    clickAt(dialog, r.left + (r.right - r.left) / 4, y);
    savedValue = itemText(dialog, kFilter.edit);

    command(dialog, kSaveCommand, true);
    HWND save = waitForDialog("Save a settings file");
    if (!save) {
      failure = "no save dialog";
      command(dialog, kCancelCommand, true);
      return;
    }
    typeNameAndPressOk(save, folder.path + name);
    waitGone(save);
    // The file is written once the system's dialog code has returned.
    for (int i = 0; i < 200 && !savedFileThere; ++i, Sleep(50))
      savedFileThere = GetFileAttributesA((folder.path + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    SendMessageA(dialog, WM_NULL, 0, 0);  // answered once the Save command has returned

    clickAt(dialog, r.left + (r.right - r.left) * 3 / 4, y);
    changedValue = itemText(dialog, kFilter.edit);

    command(dialog, kLoadCommand, true);
    HWND open = waitForDialog("Open a settings file");
    if (!open) {
      failure = "no open dialog";
      command(dialog, kCancelCommand, true);
      return;
    }
    if (!enterFolder(open, folder.path)) {
      failure = "the open dialog did not enter the folder";
      pressCancel(open);
      waitGone(open);
      command(dialog, kCancelCommand, true);
      return;
    }
    if (!selectInList(open, name.c_str())) failure = "the saved file is not in the open dialog's list";
    Sleep(500);
    HWND panelDialog = FindWindowExA(open, nullptr, "#32770", nullptr);
    if (panelDialog && GetDlgItem(panelDialog, kThumbnailArea)) {
      area = itemRect(panelDialog, kThumbnailArea);
      qhost::captureWindowClient(panelDialog, &panel.width, &panel.height, &panel.rgb);
    }
    typeNameAndPressOk(open, folder.path + name);
    waitGone(open);
    loadedValue = itemText(dialog, kFilter.edit);
    command(dialog, kOkCommand, true);
  });
  ASSERT_EQ(run.driverFailure, "");
  ASSERT_EQ(failure, "");
  EXPECT_TRUE(savedFileThere);
  EXPECT_NE(changedValue, savedValue);
  EXPECT_EQ(loadedValue, savedValue);
  const DescriptorValue* v = findKey(run.written, kFilter.key);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::to_string(static_cast<int>(numberOf(*v))), savedValue);

  // The panel's thumbnail area shows the file's picture: at the middle of each quadrant of the
  // area the colour of the stored picture's same place (the panel resamples it to its size).
  const Picture stored = storedPicture(folder.path + name);
  ASSERT_EQ(stored.width, 128) << "no picture in the saved file";
  ASSERT_GT(panel.width, 0) << "no thumbnail panel in the open dialog";
  const int w = area.right - area.left, h = area.bottom - area.top;
  ASSERT_GT(w, 40);
  ASSERT_GT(h, 40);
  ASSERT_LE(area.right, panel.width);
  ASSERT_LE(area.bottom, panel.height);
  for (int q = 0; q < 4; ++q) {
    const int fx = 1 + (q & 1) * 2, fy = 1 + (q >> 1) * 2;  // quarters
    const std::vector<int> shown = meanAround(panel, area.left + w * fx / 4, area.top + h * fy / 4);
    const std::vector<int> expected = meanAround(stored, 128 * fx / 4, 128 * fy / 4);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(shown[c], expected[c], 16) << "quadrant " << q << " channel " << c;
  }
}

TEST(FileDialogs, CancelLeavesEverythingAsItWas) {
  ScratchFolder folder;
  DialogRun run(kFilter);
  std::string before, afterSave, afterLoad, failure;
  run.run(kFilter, [&](HWND dialog) {
    const RECT r = itemRect(dialog, kFilter.slider);
    clickAt(dialog, r.left + (r.right - r.left) / 3, (r.top + r.bottom) / 2);
    before = itemText(dialog, kFilter.edit);

    command(dialog, kSaveCommand, true);
    HWND save = waitForDialog("Save a settings file");
    if (save) {
      SetDlgItemTextA(save, kFileNameCombo, (folder.path + "not saved.q9s").c_str());
      pressCancel(save);
      waitGone(save);
    } else {
      failure = "no save dialog";
    }
    afterSave = itemText(dialog, kFilter.edit);

    command(dialog, kLoadCommand, true);
    HWND open = waitForDialog("Open a settings file");
    if (open) {
      pressCancel(open);
      waitGone(open);
    } else {
      failure = "no open dialog";
    }
    afterLoad = itemText(dialog, kFilter.edit);
    command(dialog, kOkCommand, true);
  });
  ASSERT_EQ(run.driverFailure, "");
  ASSERT_EQ(failure, "");
  EXPECT_EQ(afterSave, before);
  EXPECT_EQ(afterLoad, before);
  EXPECT_TRUE(folder.names().empty());
  const DescriptorValue* v = findKey(run.written, kFilter.key);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::to_string(static_cast<int>(numberOf(*v))), before);
}

// Orvella's PSD export asks for the file in the save dialog, which proposes "Orvella
// result.psd"; the export then runs inside the progress dialog and writes the file.
TEST(FileDialogs, PsdExportWritesTheFileChosenInTheSaveDialog) {
  ScratchFolder folder;
  DialogRun run(kFilter, quadrantDocument(64, 48));
  std::string proposed, failure;
  run.run(kFilter, [&](HWND dialog) {
    command(dialog, kExportPsdCommand, true);
    HWND save = waitForDialog("Save a PSD file");
    if (!save) {
      failure = "no save dialog";
    } else {
      char text[MAX_PATH] = {};
      GetDlgItemTextA(save, kFileNameCombo, text, sizeof text);
      if (!text[0]) GetDlgItemTextA(save, kFileNameEdit, text, sizeof text);
      proposed = text;
      typeNameAndPressOk(save, folder.path + "exported.psd");
      waitGone(save);
      // The progress dialog comes and goes by itself; the command has returned after it.
      for (int i = 0; i < 200 && folder.names().empty(); ++i) Sleep(50);
      HWND progress = FindWindowA("#32770", "PSD file progress");
      if (progress) waitGone(progress);
      SendMessageA(dialog, WM_NULL, 0, 0);
    }
    command(dialog, kCancelCommand, true);
  });
  ASSERT_EQ(run.driverFailure, "");
  ASSERT_EQ(failure, "");
  EXPECT_EQ(proposed, "Orvella result.psd");
  char signature[4] = {};
  if (FILE* f = std::fopen((folder.path + "exported.psd").c_str(), "rb")) {
    EXPECT_EQ(std::fread(signature, 1, 4, f), 4u);
    std::fclose(f);
  }
  EXPECT_EQ(std::string(signature, 4), "8BPS");
}

}  // namespace
#endif
