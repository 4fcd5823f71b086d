// The main dialog's Save and Load through the system's save and open dialogs, as a person uses
// them: the driver finds each file dialog, types the file name and presses OK or Cancel; the open
// dialog's panel shows the selected file's picture. Windows builds only.
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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
constexpr int kPreviewControl = 18, kDotThumbnail = 119;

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

// Saves the settings as they stand through the Save command under that path; false when the
// save dialog did not come or the file was not written.
bool saveThroughDialog(HWND dialog, const std::string& path) {
  command(dialog, kSaveCommand, true);
  HWND save = waitForDialog("Save a settings file");
  if (!save) return false;
  typeNameAndPressOk(save, path);
  waitGone(save);
  bool there = false;
  for (int i = 0; i < 200 && !there; ++i, Sleep(50))
    there = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  SendMessageA(dialog, WM_NULL, 0, 0);  // answered once the Save command has returned
  return there;
}

// What the window shows each time the value box has painted itself: its text, and the pixels
// of the box and of the preview as they are on the screen at that moment. Recorded on the
// dialog's own thread (the box's window procedure is wrapped), so the paints that the folder
// refresh makes while it holds the thread are seen too.
struct ShownFrame {
  std::string text;
  std::vector<uint8_t> box, preview;
};
struct PaintWatch {
  std::mutex lock;
  std::vector<ShownFrame> frames;
  WNDPROC original = nullptr;
  HWND dialog = nullptr;
  RECT box{}, preview{};
};
PaintWatch gWatch;

std::vector<uint8_t> cropOf(const std::vector<uint8_t>& rgb, int32_t width, const RECT& r) {
  std::vector<uint8_t> out;
  for (int y = r.top; y < r.bottom; ++y)
    out.insert(out.end(), rgb.begin() + (static_cast<size_t>(y) * width + r.left) * 3,
               rgb.begin() + (static_cast<size_t>(y) * width + r.right) * 3);
  return out;
}

ShownFrame captureShown(HWND dialog, const std::string& text) {
  ShownFrame frame;
  frame.text = text;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  if (qhost::captureWindowClient(dialog, &width, &height, &rgb) && gWatch.box.right <= width &&
      gWatch.box.bottom <= height && gWatch.preview.right <= width && gWatch.preview.bottom <= height) {
    frame.box = cropOf(rgb, width, gWatch.box);
    frame.preview = cropOf(rgb, width, gWatch.preview);
  }
  return frame;
}

LRESULT CALLBACK watchedBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallWindowProcA(gWatch.original, box, message, wParam, lParam);
  if (message == WM_PAINT) {
    char text[64] = {};
    GetWindowTextA(box, text, sizeof text);
    ShownFrame frame = captureShown(gWatch.dialog, text);
    std::lock_guard<std::mutex> hold(gWatch.lock);
    gWatch.frames.push_back(std::move(frame));
  }
  return result;
}

bool shownValue(const std::string& text) {
  std::lock_guard<std::mutex> hold(gWatch.lock);
  for (const ShownFrame& frame : gWatch.frames)
    if (frame.text == text) return true;
  return false;
}

const ShownFrame* frameShowing(const std::string& text) {
  for (const ShownFrame& frame : gWatch.frames)
    if (frame.text == text && !frame.preview.empty()) return &frame;
  return nullptr;
}

int32_t differingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return -1;
  int32_t count = 0;
  for (size_t i = 0; i < a.size(); ++i) count += std::abs(a[i] - b[i]) > 8;
  return count;
}

// A Ctrl-click on the dot thumbnail refreshes a folder of presets chosen in the open dialog.
// While the refresh runs the window shows each preset: its value in the value box and the
// preview rendered with it; afterwards the live settings and their preview are back, and OK
// keeps them. The presets keep their names, now with the document's picture.
TEST(FileDialogs, FolderRefreshShowsEachPresetThenTheLiveSettings) {
  ScratchFolder folder;
  DialogRun run(kFilter, quadrantDocument(200, 150));
  const std::vector<std::string> names = {"first q5q.q9s", "second q5q.q9s"};
  std::vector<std::string> presetValues;
  std::string liveValue, afterValue, failure;
  ShownFrame before, after;
  gWatch.frames.clear();
  run.run(kFilter, [&](HWND dialog) {
    const RECT r = itemRect(dialog, kFilter.slider);
    const int y = (r.top + r.bottom) / 2;
    for (size_t i = 0; i < names.size(); ++i) {
      clickAt(dialog, r.left + (r.right - r.left) * (1 + 2 * static_cast<int>(i)) / 5, y);
      presetValues.push_back(itemText(dialog, kFilter.edit));
      if (!saveThroughDialog(dialog, folder.path + names[i])) failure = "preset not saved";
    }
    clickAt(dialog, r.left + (r.right - r.left) * 9 / 10, y);
    liveValue = itemText(dialog, kFilter.edit);
    gWatch.dialog = dialog;
    gWatch.box = itemRect(dialog, kFilter.edit);
    gWatch.preview = itemRect(dialog, kPreviewControl);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    SendMessageA(dialog, WM_NULL, 0, 0);
    Sleep(300);
    before = captureShown(dialog, liveValue);

    HWND box = GetDlgItem(dialog, kFilter.edit);
    gWatch.original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchedBoxProc)));
    const RECT t = itemRect(dialog, kDotThumbnail);
    clickAt(dialog, (t.left + t.right) / 2, (t.top + t.bottom) / 2, MK_CONTROL);
    HWND chooser = waitForDialog("Choose any file in the source folder");
    if (!chooser) {
      failure = "no chooser";
    } else if (!enterFolder(chooser, folder.path)) {
      failure = "the chooser did not enter the folder";
      pressCancel(chooser);
      waitGone(chooser);
    } else {
      typeNameAndPressOk(chooser, folder.path + names[0]);
      waitGone(chooser);
      // The dialog answers again once the refresh has shown the last preset and returned.
      for (int i = 0; i < 400 && !(shownValue(presetValues[0]) && shownValue(presetValues[1])); ++i) Sleep(50);
      SendMessageA(dialog, WM_NULL, 0, 0);
      Sleep(300);
      SendMessageA(dialog, WM_NULL, 0, 0);
      afterValue = itemText(dialog, kFilter.edit);
      after = captureShown(dialog, afterValue);
    }
    SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gWatch.original));
    command(dialog, kOkCommand, true);
  });
  ASSERT_EQ(run.driverFailure, "");
  ASSERT_EQ(failure, "");
  ASSERT_EQ(presetValues.size(), 2u);
  ASSERT_NE(presetValues[0], presetValues[1]);
  ASSERT_NE(liveValue, presetValues[0]);
  ASSERT_NE(liveValue, presetValues[1]);

  // Each preset was on the screen: its value in the box, and a preview of its own.
  const ShownFrame* first = frameShowing(presetValues[0]);
  const ShownFrame* second = frameShowing(presetValues[1]);
  ASSERT_NE(first, nullptr) << "the first preset's value was never shown";
  ASSERT_NE(second, nullptr) << "the second preset's value was never shown";
  ASSERT_FALSE(before.preview.empty());
  EXPECT_GT(differingBytes(first->box, second->box), 0) << "the box's pixels show the values";
  EXPECT_GT(differingBytes(first->preview, second->preview), 0) << "each preset's preview rendered";
  EXPECT_GT(differingBytes(first->preview, before.preview), 0);

  // Afterwards: the live settings in the box and in the preview, and OK keeps them.
  EXPECT_EQ(afterValue, liveValue);
  EXPECT_EQ(differingBytes(after.preview, before.preview), 0);
  EXPECT_EQ(differingBytes(after.box, before.box), 0);
  const DescriptorValue* v = findKey(run.written, kFilter.key);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::to_string(static_cast<int>(numberOf(*v))), liveValue);
  for (const std::string& name : names) EXPECT_EQ(storedPicture(folder.path + name).width, 128) << name;
  std::vector<std::string> left = folder.names();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, names) << "the presets keep the names the Load command lists";
}

}  // namespace
#endif
