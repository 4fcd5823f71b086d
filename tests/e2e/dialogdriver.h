// Working a module's dialogs as a person does: a real run of the module with its dialog shown,
// and a driver thread that finds the dialog by its caption and works its controls. Windows only.
#pragma once
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qhost/descriptorstore.h"
#include "qhost/host.h"
#include "qhost/module.h"

namespace dialogdriver {

// The visible dialog with that caption, waited for up to 30 s; null when none appears.
inline HWND waitForDialog(const char* caption, int tries = 600) {
  for (int i = 0; i < tries; ++i) {
    HWND w = FindWindowA("#32770", caption);
    if (w && IsWindowVisible(w)) return w;
    Sleep(50);
  }
  return nullptr;
}

inline std::string itemText(HWND dialog, int id) {
  char text[64] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// A button's command; posted when it opens something modal, so the driver is not held up.
inline void command(HWND dialog, int id, bool post = false) {
  const WPARAM w = MAKEWPARAM(id, BN_CLICKED);
  const LPARAM l = reinterpret_cast<LPARAM>(GetDlgItem(dialog, id));
  if (post)
    PostMessageA(dialog, WM_COMMAND, w, l);
  else
    SendMessageA(dialog, WM_COMMAND, w, l);
}

inline std::vector<uint8_t> blockBytes(Handle h) {
  if (!h) return {};
  auto* cell = reinterpret_cast<qhost::MemoryCell*>(h);
  return std::vector<uint8_t>(cell->data, cell->data + cell->size);
}

inline qhost::Document patternDocument(int32_t width, int32_t height) {
  qhost::Document doc = qhost::makeDocument(width, height, 8, 3, false);
  qhost::fillTestPattern(doc);
  return doc;
}

// One run with the dialog shown; the driver works the dialog on its own thread and must end it.
struct DialogRun {
  qhost::Module module;
  qhost::Document doc;
  std::unique_ptr<qhost::Host> host;
  qhost::DescriptorStore store;
  qhost::RunReport report;
  std::vector<uint8_t> blockAfter;
  std::vector<qhost::DescriptorValue> written;
  std::string driverFailure;

  explicit DialogRun(const char* moduleName) : DialogRun(moduleName, patternDocument(320, 200)) {}
  DialogRun(const char* moduleName, const qhost::Document& picture) {
    std::string error;
    EXPECT_TRUE(qhost::loadModule(&module, qhost::moduleBesideExecutable(moduleName), &error)) << error;
    doc = picture;
    qhost::HostOptions options;
    options.dismissDialogs = false;
    host.reset(new qhost::Host(&module, &doc, options));
  }
  ~DialogRun() { qhost::unloadModule(&module); }

  void run(const char* caption, const std::function<void(HWND)>& drive) {
    qhost::attachDescriptorStore(*host, store, plugInDialogDisplay, 1);
    std::thread driver([&] {
      HWND dialog = waitForDialog(caption);
      if (!dialog) {
        driverFailure = "no dialog";
        return;
      }
      drive(dialog);
    });
    // Parameters and Prepare first, so the block exists before Start opens the dialog.
    report = qhost::runFilter(*host);
    driver.join();
    blockAfter = blockBytes(host->record->parameters);
    written = qhost::descriptorValues(*host, store.parameters.descriptor);
  }
};

}  // namespace dialogdriver
#endif
