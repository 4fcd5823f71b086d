// Opens a filter's main dialog over the built-in sample picture, writes what the screen shows
// of it as a PNG and cancels the dialog. With "dots" three memory dots are stored first and the
// preview is zoomed in one step. The other modes picture the module's small dialogs instead:
// "about" the About box (the host's About call), "info <id>" the Info box opened by the main
// dialog's button of that id, "refusal" the refusal a host without advanceState gets,
// "psdsize=<id>" the PSD export size dialog opened by the main dialog's PSD command <id>, with
// "Same proportions as input" chosen and a width of 500 typed, pictured with its frame, and
// "open <file name>" the Load command's open dialog with the named file (the filter's settings
// extension included), saved first through the Save command's dialog into a folder of the
// temporary folder, selected in the list and pictured beside it, and "tooltip <id>" the dialog
// with the pointer resting on the control of that id, its tooltip shown, pictured with its frame.
//
// usage: dialogshot <module> <caption> <out.png>
//        [dots | about | info <id> | refusal | psdsize=<id> | open <file name> | tooltip <id>]
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "qhost/descriptorstore.h"
#include "qhost/host.h"
#include "qhost/imagefile.h"
#include "qhost/module.h"
#include "qhost/system.h"

namespace {

HWND waitForWindow(const char* caption) {
  for (int i = 0; i < 600; ++i) {
    HWND w = FindWindowA("#32770", caption);
    if (w && IsWindowVisible(w)) return w;
    Sleep(50);
  }
  return nullptr;
}

bool captureTo(HWND window, const char* path, std::string* error, bool withFrame = false) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
  Sleep(500);
  qhost::Document shot;
  std::vector<uint8_t> rgb;
  const bool captured = withFrame ? qhost::captureWindowWithFrame(window, &shot.width, &shot.height, &rgb)
                                  : qhost::captureWindowClient(window, &shot.width, &shot.height, &rgb);
  if (!captured) {
    *error = "the window could not be read";
    return false;
  }
  shot.depth = 8;
  shot.colorPlanes = 3;
  shot.pixels = rgb;
  return qhost::writeImageFile(path, shot, error);
}

void pressButton(HWND window, int id) {
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

void pressOkWithName(HWND fileDialog, const std::string& text) {
  SetDlgItemTextA(fileDialog, 0x47C, text.c_str());
  SetDlgItemTextA(fileDialog, 0x480, text.c_str());
  pressButton(fileDialog, IDOK);
}

// Saves the settings through the Save command's dialog, then opens the Load command's dialog in
// that folder with the file selected; returns the open dialog (null when a step failed).
HWND openDialogWithSavedFile(HWND dialog, int saveId, int loadId, const std::string& folder,
                             const std::string& name) {
  pressButton(dialog, saveId);
  HWND save = waitForWindow("Save a settings file");
  if (!save) return nullptr;
  DeleteFileA((folder + name).c_str());
  pressOkWithName(save, folder + name);
  for (int i = 0; i < 200 && GetFileAttributesA((folder + name).c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  SendMessageA(dialog, WM_NULL, 0, 0);
  pressButton(dialog, loadId);
  HWND open = waitForWindow("Open a settings file");
  if (!open) return nullptr;
  pressOkWithName(open, folder);
  HWND list = nullptr;
  int index = -1;
  for (int i = 0; i < 100 && index < 0; ++i, Sleep(50)) {
    HWND view = FindWindowExA(open, nullptr, "SHELLDLL_DefView", nullptr);
    list = view ? FindWindowExA(view, nullptr, WC_LISTVIEWA, nullptr) : nullptr;
    LVFINDINFOA find{};
    find.flags = LVFI_STRING;
    find.psz = name.c_str();
    if (list) index = static_cast<int>(SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1),
                                                    reinterpret_cast<LPARAM>(&find)));
  }
  if (index < 0) return open;
  LVITEMA item{};
  item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(list, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
  return open;
}

// The size dialog opened by the PSD command, with "Same proportions as input" and a typed width.
HWND openPsdSizeDialog(HWND main, int psdCommand) {
  PostMessageA(main, WM_COMMAND, MAKEWPARAM(psdCommand, BN_CLICKED), 0);
  HWND size = nullptr;
  // Visible only once its controls exist and its procedure has set them up.
  for (int i = 0; i < 200 && !size; ++i) {
    size = FindWindowA("#32770", "Export PSD image");
    if (!size || !IsWindowVisible(size)) size = nullptr, Sleep(50);
  }
  if (!size) return nullptr;
  SendMessageA(GetDlgItem(size, 11), BM_CLICK, 0, 0);
  HWND width = GetDlgItem(size, 3);
  SendMessageA(size, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(width), TRUE);
  SendMessageA(width, EM_SETSEL, 0, -1);
  for (char c : std::string("500")) SendMessageA(width, WM_CHAR, static_cast<WPARAM>(c), 1);
  Sleep(300);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 5 ? argv[4] : "";
  const int psdCommand = mode.rfind("psdsize=", 0) == 0 ? std::atoi(mode.c_str() + 8) : 0;
  if (!(argc == 4 || (argc == 5 && (mode == "dots" || mode == "about" || mode == "refusal" || psdCommand > 0)) ||
        (argc == 6 && (mode == "info" || mode == "open" || mode == "tooltip")))) {
    std::fprintf(stderr, "usage: dialogshot <module> <caption> <out.png>\n"
                         "       [dots | about | info <id> | refusal | psdsize=<id> | open <file name>"
                         " | tooltip <id>]\n");
    return 2;
  }
  // The file dialogs change the current folder: the picture's path is made whole first.
  char outPath[MAX_PATH];
  if (!GetFullPathNameA(argv[3], sizeof outPath, outPath, nullptr)) return 2;
  std::string error;
  qhost::Module module;
  if (!qhost::loadModule(&module, argv[1], &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  qhost::Document doc;
  if (!qhost::loadSamplePicture(qhost::ReadOptions(), &doc, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (mode == "dots" && doc.width > 0 && doc.height > 0 && doc.mask.empty()) {
    // Three times the sample's size, so the preview opens zoomed out and can zoom in.
    const size_t pixel = doc.pixels.size() / (static_cast<size_t>(doc.width) * doc.height);
    std::vector<uint8_t> large(doc.pixels.size() * 9);
    for (int32_t y = 0; y < doc.height * 3; ++y)
      for (int32_t x = 0; x < doc.width * 3; ++x)
        std::copy_n(&doc.pixels[(static_cast<size_t>(y / 3) * doc.width + x / 3) * pixel], pixel,
                    &large[(static_cast<size_t>(y) * doc.width * 3 + x) * pixel]);
    doc.pixels.swap(large);
    doc.width *= 3;
    doc.height *= 3;
  }
  qhost::HostOptions options;
  options.dismissDialogs = false;
  options.advanceState = mode != "refusal";
  qhost::Host host(&module, &doc, options);
  qhost::DescriptorStore store;
  qhost::attachDescriptorStore(host, store, plugInDialogDisplay, 1);
  bool written = false;
  std::thread driver;
  if (mode == "about" || mode == "refusal") {
    driver = std::thread([&] {
      HWND box = waitForWindow(mode == "about" ? "About" : "Plug-in error");
      if (!box) return;
      Sleep(1000);
      written = captureTo(box, outPath, &error);
      pressButton(box, 1);
    });
    if (mode == "about")
      qhost::callAbout(host);
    else
      qhost::runFilter(host);
    driver.join();
    qhost::unloadModule(&module);
    if (!written) std::fprintf(stderr, "no capture of the %s box: %s\n", mode.c_str(), error.c_str());
    return written ? 0 : 1;
  }
  driver = std::thread([&] {
    HWND dialog = waitForWindow(argv[2]);
    if (!dialog) return;
    // The first preview, then a full repaint of the dialog and its controls.
    Sleep(2000);
    if (mode == "dots") {
      for (int id : {125, 131, 137}) {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog, id), &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(dialog, WM_LBUTTONUP, 0, at);
        Sleep(300);
      }
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(32, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 32)));
      Sleep(1500);
    }
    if (mode == "info") {
      pressButton(dialog, std::atoi(argv[5]));
      HWND box = waitForWindow("Info");
      if (box) {
        Sleep(1000);
        written = captureTo(box, outPath, &error);
        pressButton(box, 2);
      }
    } else if (psdCommand > 0) {
      if (HWND size = openPsdSizeDialog(dialog, psdCommand)) {
        written = captureTo(size, outPath, &error, true);
        pressButton(size, IDCANCEL);
        for (int i = 0; i < 100 && IsWindow(size); ++i) Sleep(50);
      }
    } else if (mode == "tooltip") {
      // The picture is read off the screen, tooltip and all: the dialog, which opens centred over
      // the small host window and may reach past the screen's left edge, is moved wholly onto it.
      SetWindowPos(dialog, nullptr, 8, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      RECT r{};
      GetWindowRect(GetDlgItem(dialog, std::atoi(argv[5])), &r);
      SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      Sleep(1500);
      written = captureTo(dialog, outPath, &error, true);
      SetCursorPos(0, 0);
    } else if (mode == "open") {
      char temp[MAX_PATH];
      GetTempPathA(sizeof temp, temp);
      const std::string folder = std::string(temp) + "qm-dialogshot\\";
      CreateDirectoryA(folder.c_str(), nullptr);
      // Every filter's Save and Load commands are 26 and 35.
      HWND open = openDialogWithSavedFile(dialog, 26, 35, folder, argv[5]);
      if (open) {
        Sleep(1000);
        written = captureTo(open, outPath, &error);
        pressButton(open, IDCANCEL);
        for (int i = 0; i < 200 && IsWindow(open); ++i) Sleep(50);
        SendMessageA(dialog, WM_NULL, 0, 0);
      }
    } else {
      written = captureTo(dialog, outPath, &error);
    }
    pressButton(dialog, 2);
  });
  qhost::runFilter(host);
  driver.join();
  qhost::unloadModule(&module);
  if (!written) std::fprintf(stderr, "no capture of \"%s\": %s\n", argv[2], error.c_str());
  return written ? 0 : 1;
}
