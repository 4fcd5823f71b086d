// Opens a filter's main dialog over the built-in sample picture, writes what the screen shows
// of it as a PNG and cancels the dialog.
//
// usage: dialogshot <module> <caption> <out.png>
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "qhost/descriptorstore.h"
#include "qhost/host.h"
#include "qhost/imagefile.h"
#include "qhost/module.h"
#include "qhost/system.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dialogshot <module> <caption> <out.png>\n");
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
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(500);
    qhost::Document shot;
    std::vector<uint8_t> rgb;
    if (qhost::captureWindowClient(dialog, &shot.width, &shot.height, &rgb)) {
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
