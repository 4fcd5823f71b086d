// What the dialog tests share: a real Start of a module through the stand-in host with its
// dialog shown, and a driver thread that finds the dialog and works its controls as a person
// would (clicks, commands, typed text). Windows builds only.
#pragma once
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qhost/descriptorstore.h"
#include "qhost/host.h"
#include "qhost/imagefile.h"
#include "qhost/module.h"
#include "qhost/system.h"

namespace dialogdriver {

using qhost::DescriptorStore;
using qhost::DescriptorValue;
using qhost::Host;

struct FilterDialog {
  const char* module;
  const char* caption;
  int slider, edit;
  const char* key;  // the slider's scripting key
  int maximum;
};

inline double secondsNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline HWND waitForDialog(const char* caption) {
  for (int i = 0; i < 600; ++i) {
    HWND w = FindWindowA("#32770", caption);
    if (w && IsWindowVisible(w)) return w;
    Sleep(50);
  }
  return nullptr;
}

inline RECT itemRect(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

inline std::string itemText(HWND dialog, int id) {
  char text[64] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// A press, a move and a release at one point, as the mouse gives them.
inline void clickAt(HWND dialog, int x, int y, WPARAM keys = 0) {
  const LPARAM at = MAKELPARAM(x, y);
  SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
  SendMessageA(dialog, WM_MOUSEMOVE, MK_LBUTTON | keys, at);
  SendMessageA(dialog, WM_LBUTTONUP, keys, at);
}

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

inline const DescriptorValue* findKey(const std::vector<DescriptorValue>& values, const char* key) {
  const uint32_t code = (uint32_t(uint8_t(key[0])) << 24) | (uint32_t(uint8_t(key[1])) << 16) |
                        (uint32_t(uint8_t(key[2])) << 8) | uint32_t(uint8_t(key[3]));
  for (const DescriptorValue& v : values)
    if (v.key == code) return &v;
  return nullptr;
}

inline double numberOf(const DescriptorValue& v) { return v.type == fourCharCode("long") ? v.integer : v.number; }

inline qhost::Document patternDocument(int32_t width, int32_t height) {
  qhost::Document doc = qhost::makeDocument(width, height, 8, 3, false);
  qhost::fillTestPattern(doc);
  return doc;
}

// Red, green, blue and white quadrants (top left, top right, bottom left, bottom right).
inline qhost::Document quadrantDocument(int32_t width, int32_t height) {
  qhost::Document doc = qhost::makeDocument(width, height, 8, 3, false);
  const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int q = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
      for (int c = 0; c < 3; ++c) doc.pixels[(static_cast<size_t>(y) * width + x) * 3 + c] = colours[q][c];
    }
  return doc;
}

// One run with the dialog shown; the driver works the dialog on its own thread and must end it.
struct DialogRun {
  qhost::Module module;
  qhost::Document doc;
  std::unique_ptr<Host> host;
  DescriptorStore store;
  qhost::RunReport report;
  std::vector<uint8_t> blockBeforeStart, blockAfter;
  std::vector<DescriptorValue> written;
  std::string driverFailure;

  explicit DialogRun(const FilterDialog& f) : DialogRun(f, patternDocument(320, 200)) {}
  DialogRun(const FilterDialog& f, const qhost::Document& picture,
            qhost::HostOptions options = qhost::HostOptions()) {
    std::string error;
    EXPECT_TRUE(qhost::loadModule(&module, qhost::moduleBesideExecutable(f.module), &error)) << error;
    doc = picture;
    options.dismissDialogs = false;
    host.reset(new Host(&module, &doc, options));
  }
  ~DialogRun() { qhost::unloadModule(&module); }

  // played: the values the host plays with the dialog shown (null: none, so the module opens
  // its dialog with the settings the last run left).
  void run(const FilterDialog& f, const std::function<void(HWND)>& drive,
           const std::vector<DescriptorValue>* played = nullptr) {
    qhost::attachDescriptorStore(*host, store, plugInDialogDisplay, 1);
    if (played) qhost::setPlayedDescriptor(store, qhost::makeDescriptor(*host, *played));
    std::atomic<bool> done{false};
    std::thread driver([&] {
      HWND dialog = waitForDialog(f.caption);
      if (!dialog) {
        driverFailure = "no dialog";
        return;
      }
      drive(dialog);
      done = true;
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
