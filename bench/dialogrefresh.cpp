// Time from a parameter change in the main dialog to the preview painted, for each filter at
// its default settings, with 1 and 8 workers (Windows, under a display): a 1000 x 600 document at
// the zoom the dialog opens with (the whole picture fitted into the preview) and at zoom 1, and
// a 24-megapixel (6000 x 4000) document at the zoom the dialog opens with and at zoom 1 (its
// top-left corner). The change is the next-blend command, which renders and paints the preview
// before its message returns.
//
// usage: dialog_refresh_bench [repeats] [filter ...] [case ...]
//   cases: small-fit, small-1 (1000 x 600 fitted, at zoom 1), large-fit, large-1 (6000 x 4000);
//   no filter or case named: all of them
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

struct Picture {
  const char* name;
  int32_t width, height;
  bool zoomOne;  // the preview switched to 100 % before the timed changes
};

const Picture kPictures[] = {{"small-fit", 1000, 600, false},
                             {"small-1", 1000, 600, true},
                             {"large-fit", 6000, 4000, false},
                             {"large-1", 6000, 4000, true}};

constexpr int kZoomTextButton = 34;  // "100%": zoom 1

double milliseconds() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The sample picture tiled over a document of that size.
qhost::Document tiledSample(int32_t width, int32_t height) {
  qhost::Document source, doc = qhost::makeDocument(width, height, 8, 3, false);
  std::string error;
  if (!qhost::loadSamplePicture(qhost::ReadOptions(), &source, &error)) std::exit(2);
  for (int y = 0; y < doc.height; ++y)
    for (int x = 0; x < doc.width; ++x)
      std::memcpy(qhost::sampleAddress(doc, x, y, 0),
                  qhost::sampleAddress(source, x % source.width, y % source.height, 0), 3);
  return doc;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  std::vector<std::string> chosen(argv + (argc > 1 ? 2 : 1), argv + argc);
  auto named = [&](const char* name) { return std::find(chosen.begin(), chosen.end(), name) != chosen.end(); };
  bool anyFilter = false, anyCase = false;
  for (const Filter& f : kFilters) anyFilter = anyFilter || named(f.module);
  for (const Picture& p : kPictures) anyCase = anyCase || named(p.name);
  std::printf("%-10s %-10s %5s %8s %12s %12s %10s\n", "filter", "case", "shown", "workers", "median ms",
              "min ms", "preview");
  for (const Picture& picture : kPictures) {
    if (anyCase && !named(picture.name)) continue;
    const qhost::Document original = tiledSample(picture.width, picture.height);
    for (const Filter& f : kFilters) {
      if (anyFilter && !named(f.module)) continue;
      for (int workers : {1, 8}) {
        qhost::setProcessorCount(workers);
        std::string error;
        qhost::Module module;
        if (!qhost::loadModule(&module, qhost::moduleBesideExecutable(f.module), &error)) {
          std::fprintf(stderr, "%s\n", error.c_str());
          return 2;
        }
        qhost::Document doc = original;
        qhost::HostOptions options;
        options.dismissDialogs = false;
        qhost::Host host(&module, &doc, options);
        qhost::DescriptorStore store;
        qhost::attachDescriptorStore(host, store, plugInDialogDisplay, 1);
        std::vector<double> times;
        std::string preview, zoom;
        std::thread driver([&] {
          HWND dialog = nullptr;
          for (int i = 0; i < 600 && !dialog; ++i) {
            dialog = FindWindowA("#32770", f.caption);
            if (!dialog || !IsWindowVisible(dialog)) dialog = nullptr, Sleep(50);
          }
          if (!dialog) return;
          Sleep(500);
          if (picture.zoomOne) SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kZoomTextButton, BN_CLICKED), 0);
          RECT r{};
          GetWindowRect(GetDlgItem(dialog, 18), &r);
          preview = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
          char text[16] = {};
          GetDlgItemTextA(dialog, kZoomTextButton, text, sizeof text);
          zoom = text;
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
        std::printf("%-10s %-10s %5s %8d %12.1f %12.1f %10s\n", f.module, picture.name, zoom.c_str(), workers,
                    times[times.size() / 2], times.front(), preview.c_str());
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
