// Opens a filter's main dialog over the built-in sample picture, writes what the screen shows
// of it as a PNG and cancels the dialog. With "dots" three memory dots are stored first and the
// preview is zoomed in one step. With "psdsize=<id>" the main dialog's PSD command <id> opens the
// PSD export size dialog, "Same proportions as input" is chosen and a width of 500 typed, and the
// picture is of the size dialog with its frame.
//
// usage: dialogshot <module> <caption> <out.png> [dots | psdsize=<command id>]
#include <windows.h>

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
  if (argc != 4 && !(argc == 5 && (mode == "dots" || psdCommand > 0))) {
    std::fprintf(stderr, "usage: dialogshot <module> <caption> <out.png> [dots | psdsize=<command id>]\n");
    return 2;
  }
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
  qhost::Host host(&module, &doc, options);
  qhost::DescriptorStore store;
  qhost::attachDescriptorStore(host, store, plugInDialogDisplay, 1);
  bool written = false;
  std::thread driver([&] {
    HWND dialog = nullptr;
    for (int i = 0; i < 600 && !dialog; ++i) {
      dialog = FindWindowA("#32770", argv[2]);
      if (!dialog || !IsWindowVisible(dialog)) dialog = nullptr, Sleep(50);
    }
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
    HWND size = psdCommand > 0 ? openPsdSizeDialog(dialog, psdCommand) : nullptr;
    HWND shown = size ? size : dialog;
    RedrawWindow(shown, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    Sleep(500);
    qhost::Document shot;
    std::vector<uint8_t> rgb;
    const bool captured = size ? qhost::captureWindowWithFrame(size, &shot.width, &shot.height, &rgb)
                               : psdCommand == 0 && qhost::captureWindowClient(dialog, &shot.width, &shot.height, &rgb);
    if (size) {
      PostMessageA(size, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      for (int i = 0; i < 100 && IsWindow(size); ++i) Sleep(50);
    }
    if (captured) {
      shot.depth = 8;
      shot.colorPlanes = 3;
      shot.pixels = rgb;
      written = qhost::writeImageFile(argv[3], shot, &error);
    }
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), 0);
  });
  qhost::runFilter(host);
  driver.join();
  qhost::unloadModule(&module);
  if (!written) std::fprintf(stderr, "no capture of \"%s\": %s\n", argv[2], error.c_str());
  return written ? 0 : 1;
}
