// The PSD export road against the stand-in host: the filter rendered at the filter's size and at
// a chosen size into a document on disk, and a second export refused while one runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "files/psdexport.h"
#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/session.h"
#include "psd_test_util.h"
#include "qhost/delivery.h"
#include "qhost/host.h"
#include "qhost/system.h"
#include "standin_session.h"

#if defined(_WIN32)
#include <windows.h>

#include <thread>

#include "qhost/imagefile.h"
#include "qhost/system.h"
#endif

namespace {

class PsdExportRoad : public ::testing::Test, protected StandInSession {
protected:
  void SetUp() override {
    scratch.reset(new ScratchFolder("psdexport-"));
    folder = scratch->path;
  }
  void TearDown() override {
    closeSession();
    scratch.reset();
  }

  void startSession(int32_t depth) {
    doc = qhost::makeDocument(300, 200, depth, 3, true);
    qhost::fillTestPattern(doc);
    openSession(&doc, qhost::HostOptions(), 2);  // the inverting engine
  }

  PsdBytes exportTo(const char* name, FileStatus* status, bool expectDone = false) {
    FileSpec spec{};
    std::snprintf(spec.path, sizeof spec.path, "%s/%s", folder.c_str(), name);
    bool done = !expectDone;
    *status = startPsdExport(gModule.data, &spec, &done);
    EXPECT_EQ(done, expectDone);
    std::ifstream in(spec.path, std::ios::binary);
    return PsdBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::unique_ptr<ScratchFolder> scratch;
  std::string folder;
  qhost::Document doc;
};

TEST_F(PsdExportRoad, FilterSizeAndChosenSize) {
  for (int32_t depth : {8, 16}) {
    SCOPED_TRACE(depth);
    startSession(depth);
    FileStatus status = 1;
    const PsdBytes full = exportTo("full.psd", &status);
    EXPECT_EQ(status, kFileOk);
    ParsedPsd p = parsePsd(full);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.width, 300);
    EXPECT_EQ(p.height, 200);
    EXPECT_EQ(p.depth, depth);
    // The red plane holds the inverted document.
    const int32_t bpc = depth / 8;
    for (auto [x, y] : {std::pair<int, int>{0, 0}, {150, 77}, {299, 199}}) {
      const uint32_t stored = bpc == 1 ? full[p.planeAt[1] + y * 300 + x]
                                       : readBE16(full, p.planeAt[1] + 2 * (y * 300 + x));
      const float source = qhost::getSample(doc, x, y, 0);
      const float inverted = (bpc == 1 ? 255.0f : 32768.0f) - source;
      const float expected = bpc == 1 ? inverted : (inverted >= 32768 ? 65535 : 2 * inverted);
      EXPECT_NEAR(static_cast<float>(stored), expected, bpc == 1 ? 1.0f : 4.0f) << x << "," << y;
    }
    EXPECT_EQ(currentExportJob()->layersWritten, 1);

    // Export kind 6 renders at the chosen size, from a resampled copy of the source.
    gModule.parameters->exportFormat = kExportKindChosenSize;
    gModule.parameters->exportRequest[kExportRequestWidth] = 150;
    gModule.parameters->exportRequest[kExportRequestHeight] = 100;
    const PsdBytes half = exportTo("half.psd", &status);
    EXPECT_EQ(status, kFileOk);
    p = parsePsd(half);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.width, 150);
    EXPECT_EQ(p.height, 100);
    TearDown();
    SetUp();
  }
}

// The workers composite the pieces of an export without a selection themselves: any number of
// them writes the same file, at the filter's size and at a chosen one.
TEST_F(PsdExportRoad, WorkersGiveTheSameFile) {
  for (int32_t depth : {8, 16, 32}) {
    for (int kind = 0; kind < 2; ++kind) {
      SCOPED_TRACE(testing::Message() << depth << "-bit, kind " << kind);
      PsdBytes files[2];
      const int32_t workers[2] = {1, 8};
      for (int i = 0; i < 2; ++i) {
        startSession(depth);
        qhost::setProcessorCount(workers[i]);
        if (kind == 1) {
          gModule.parameters->exportFormat = kExportKindChosenSize;
          gModule.parameters->exportRequest[kExportRequestWidth] = 170;
          gModule.parameters->exportRequest[kExportRequestHeight] = 290;
        }
        FileStatus status = 1;
        files[i] = exportTo("workers.psd", &status);
        EXPECT_EQ(status, kFileOk);
        qhost::setProcessorCount(0);
        TearDown();
        SetUp();
      }
      ASSERT_TRUE(parsePsd(files[0]).ok);
      EXPECT_TRUE(files[0] == files[1]);
    }
  }
}

TEST_F(PsdExportRoad, SecondExportWhileOneRunsIsRefused) {
  startSession(8);
  currentExportJob()->dialogOpen = 1;
  FileStatus status = 0;
  const PsdBytes none = exportTo("second.psd", &status);
  currentExportJob()->dialogOpen = 0;
  EXPECT_EQ(status, kFileCancelled);
  EXPECT_TRUE(none.empty());
}

// A failed export reaches the caller as the export's own status, never as success, and leaves
// no file behind.
TEST_F(PsdExportRoad, FailedExportIsReportedToTheCaller) {
  startSession(8);
  const struct {
    const char* name;
    int32_t chosenWidth;  // 0: the filter's size
    FileStatus status;
  } rows[] = {
      {"missing-folder/out.psd", 0, kFileCannotOpen},
      {"too-wide.psd", kPsdMaxSide + 1, kFileWriteFailed},
      {"fits.psd", kPsdMaxSide, kFileOk},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    gModule.parameters->exportFormat = row.chosenWidth ? kExportKindChosenSize : kExportKindFilterSize;
    gModule.parameters->exportRequest[kExportRequestWidth] = row.chosenWidth;
    gModule.parameters->exportRequest[kExportRequestHeight] = 2;
    FileStatus status = 1;
    const PsdBytes bytes = exportTo(row.name, &status);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(bytes.empty(), row.status != kFileOk);
    EXPECT_EQ(currentExportJob()->dialogOpen, 0);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // fits.psd alone
}

// With a selection, every piece of the export is blended by its own part of the selection, so
// the file is the same whatever the number of workers: the filtered colour inside the ellipse,
// the document outside it.
TEST_F(PsdExportRoad, SelectionBlendsEachPieceByItsOwnPart) {
  PsdBytes files[2];
  const int workers[2] = {1, 8};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(workers[i]);
    qhost::setProcessorCount(workers[i]);
    doc = qhost::makeDocument(300, 200, 8, 3, true);
    qhost::fillTestPattern(doc);
    qhost::makeEllipseMask(doc);
    openSession(&doc, qhost::HostOptions(), 2);  // the inverting engine
    FileStatus status = 1;
    files[i] = exportTo(i ? "eight.psd" : "one.psd", &status);
    EXPECT_EQ(status, kFileOk);
    closeSession();
    ParsedPsd p = parsePsd(files[i]);
    ASSERT_TRUE(p.ok) << p.error;
    for (auto [x, y, inside] : {std::tuple<int, int, bool>{150, 100, true}, {150, 30, true}, {40, 100, true},
                                {2, 2, false}, {297, 197, false}, {5, 100, false}}) {
      const int source = qhost::getSample(doc, x, y, 0);
      EXPECT_NEAR(files[i][p.planeAt[1] + y * 300 + x], inside ? 255 - source : source, 1) << x << "," << y;
    }
  }
  qhost::setProcessorCount(0);
  EXPECT_TRUE(files[0] == files[1]);
}

#if defined(_WIN32)
// The progress dialog as it is activated: its caption, and whether the test closes it at once.
struct ProgressSeen {
  std::string title;
  bool closeAtOnce = false;
};
ProgressSeen gProgressSeen;

LRESULT CALLBACK watchProgress(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && gProgressSeen.title.empty()) {
    HWND window = reinterpret_cast<HWND>(wParam);
    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    gProgressSeen.title = title;
    if (gProgressSeen.closeAtOnce) PostMessageA(window, WM_CLOSE, 0, 0);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// With QM_PROGRESS_SHOT naming a PNG file (scripts/screenshots), what the screen shows of the
// progress dialog while it waits for its first tick.
void captureProgressDialog(const char* path) {
  HWND window = nullptr;
  for (int i = 0; i < 100 && !window; ++i) {
    window = FindWindowA("#32770", "PSD file progress");
    if (!window || !IsWindowVisible(window)) window = nullptr, Sleep(20);
  }
  if (!window) return;
  Sleep(300);
  qhost::Document shot;
  std::vector<uint8_t> rgb;
  if (!qhost::captureWindowClient(window, &shot.width, &shot.height, &rgb)) return;
  shot.depth = 8;
  shot.colorPlanes = 3;
  shot.pixels = rgb;
  std::string error;
  qhost::writeImageFile(path, shot, &error);
}

TEST_F(PsdExportRoad, ProgressDialogRunsTheExportOrIsClosedBeforeIt) {
  startSession(8);
  for (bool closeAtOnce : {false, true}) {
    SCOPED_TRACE(closeAtOnce);
    gProgressSeen = ProgressSeen{};
    gProgressSeen.closeAtOnce = closeAtOnce;
    HHOOK hook = SetWindowsHookExA(WH_CBT, watchProgress, nullptr, GetCurrentThreadId());
    const char* shot = std::getenv("QM_PROGRESS_SHOT");
    std::thread camera;
    if (shot && !closeAtOnce) camera = std::thread(captureProgressDialog, shot);
    FileStatus status = 1;
    const PsdBytes bytes = exportTo(closeAtOnce ? "closed.psd" : "shown.psd", &status, closeAtOnce);
    if (camera.joinable()) camera.join();
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(gProgressSeen.title, "PSD file progress");
    EXPECT_EQ(status, closeAtOnce ? kFileCancelled : kFileOk);
    EXPECT_EQ(bytes.empty(), closeAtOnce);
    EXPECT_EQ(currentExportJob()->dialogOpen, 0);
  }
}
#endif

}  // namespace
