// Time from a parameter change in the main dialog to the preview painted, for each filter at
// its default settings over a 1000 x 600 document, with 1 and 8 workers (Windows, under a
// display). The change is the next-blend command, which renders and paints the preview before
// its message returns.
//
// usage: dialog_refresh_bench [repeats]
#include <windows.h>

#include <algorithm>
#include <chrono>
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

struct Filter {
  const char* module;
  const char* caption;
  int nextBlend;
};

const Filter kFilters[] = {{"orvella", "Orvella", 6},
                           {"nimbrel", "Nimbrel", 12},
                           {"merrowin", "Merrowin 2", 21},
                           {"sombrant", "Sombrant", 4}};

double milliseconds() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  std::printf("%-10s %8s %12s %12s %10s\n", "filter", "workers", "median ms", "min ms", "preview");
  for (const Filter& f : kFilters) {
    for (int workers : {1, 8}) {
      qhost::setEnvironment("QM_PROCESSORS", std::to_string(workers).c_str());
      std::string error;
      qhost::Module module;
      if (!qhost::loadModule(&module, qhost::moduleBesideExecutable(f.module), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
      }
      qhost::Document source, doc = qhost::makeDocument(1000, 600, 8, 3, false);
      if (!qhost::loadSamplePicture(qhost::ReadOptions(), &source, &error)) return 2;
      // The sample picture tiled over the document.
      for (int y = 0; y < doc.height; ++y)
        for (int x = 0; x < doc.width; ++x)
          for (int c = 0; c < 3; ++c)
            qhost::setSample(doc, x, y, c, qhost::getSample(source, x % source.width, y % source.height, c));
      qhost::HostOptions options;
      options.dismissDialogs = false;
      qhost::Host host(&module, &doc, options);
      qhost::DescriptorStore store;
      qhost::attachDescriptorStore(host, store, plugInDialogDisplay, 1);
      std::vector<double> times;
      std::string preview;
      std::thread driver([&] {
        HWND dialog = nullptr;
        for (int i = 0; i < 600 && !dialog; ++i) {
          dialog = FindWindowA("#32770", f.caption);
          if (!dialog || !IsWindowVisible(dialog)) dialog = nullptr, Sleep(50);
        }
        if (!dialog) return;
        Sleep(500);
        RECT r{};
        GetWindowRect(GetDlgItem(dialog, 18), &r);
        preview = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
        for (int i = 0; i < repeats; ++i) {
          const double t0 = milliseconds();
          SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(f.nextBlend, BN_CLICKED), 0);
          times.push_back(milliseconds() - t0);
        }
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), 0);
      });
      qhost::runFilter(host);
      driver.join();
      qhost::unloadModule(&module);
      if (times.empty()) {
        std::fprintf(stderr, "%s: no dialog\n", f.module);
        return 1;
      }
      std::sort(times.begin(), times.end());
      std::printf("%-10s %8d %12.1f %12.1f %10s\n", f.module, workers, times[times.size() / 2],
                  times.front(), preview.c_str());
    }
  }
  return 0;
}
