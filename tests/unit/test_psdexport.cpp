// The PSD export road against the stand-in host: the filter rendered at the filter's size and at
// a chosen size into a document on disk, and a second export refused while one runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>
#include <string>
#include <tuple>

#include "dialog/dialogs.h"
#include "files/psdexport.h"
#include "files/psdexportfile.h"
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

#if !defined(_WIN32)
#include <sys/stat.h>

extern "C" void qmQueueHeadlessFileAnswer(const char* path);
extern "C" const char* qmHeadlessDialogLog();
extern "C" void qmClearHeadlessDialogLog();
extern "C" const char* qmHeadlessExportProgress();
extern "C" void qmClearHeadlessExportProgress();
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

#if !defined(_WIN32)
// The percentages the export showed, in order.
std::vector<int> shownPercentages() {
  std::vector<int> shown;
  std::istringstream in(qmHeadlessExportProgress());
  for (int percent; in >> percent;) shown.push_back(percent);
  return shown;
}

// A 24-megapixel export shows its progress as it runs: percentages between 0 and 100, rising
// within each run of the render.
TEST_F(PsdExportRoad, LargeExportShowsItsProgress) {
  doc = qhost::makeDocument(6000, 4000, 8, 3, false);
  qhost::fillTestPattern(doc);
  openSession(&doc, qhost::HostOptions(), 2);
  qmClearHeadlessExportProgress();
  FileStatus status = 1;
  const PsdBytes bytes = exportTo("large.psd", &status);
  ASSERT_EQ(status, kFileOk);
  const std::vector<int> shown = shownPercentages();
  int intermediate = 0;
  for (int percent : shown) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    if (percent > 0 && percent < 100) ++intermediate;
  }
  EXPECT_GE(intermediate, 10) << qmHeadlessExportProgress();
  EXPECT_EQ(shown.empty() ? -1 : shown.back(), 100) << qmHeadlessExportProgress();

  // Renders for other targets show nothing in the export's dialog.
  qmClearHeadlessExportProgress();
  runRenderPass(kTargetHost);
  EXPECT_STREQ(qmHeadlessExportProgress(), "");
}

// An export that cannot be written tells the user so in the message dialog, names the file
// and says it is unchanged; a written one says nothing.
TEST_F(PsdExportRoad, FailedExportIsToldToTheUser) {
  startSession(8);
  const struct {
    const char* name;
    bool fails;
  } rows[] = {{"missing-folder/out.psd", true}, {"written.psd", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    qmClearHeadlessDialogLog();
    const std::string path = folder + "/" + row.name;
    qmQueueHeadlessFileAnswer(path.c_str());
    const FileStatus status = savePsdWithDialog(gModule.data, "proposed.psd", nullptr);
    EXPECT_EQ(status != kFileOk, row.fails);
    const std::string log = qmHeadlessDialogLog();
    const std::string name = std::string(row.name).substr(std::string(row.name).rfind('/') + 1);
    const std::string told = std::string("message ") + kPsdExportFailedMessage +
                             ": [The PSD file could not be written:] [" + name +
                             "] [The export failed and nothing was saved;] [the file on disk is unchanged.]\n";
    EXPECT_EQ(log.find(told) != std::string::npos, row.fails) << log;
    EXPECT_EQ(log.find("message ") != std::string::npos, row.fails) << log;
  }
  // Cancelled in the save dialog: nothing to tell.
  qmClearHeadlessDialogLog();
  EXPECT_EQ(savePsdWithDialog(gModule.data, "proposed.psd", nullptr), kFileCancelled);
  EXPECT_EQ(std::string(qmHeadlessDialogLog()).find("message "), std::string::npos);
}

// Run by tests/scripts/export-full-disk with QM_FULL_DISK_FOLDER naming a 2 MB file system of
// its own: an export that does not fit fails, tells the user, keeps the old file byte for byte
// and leaves nothing else behind.
TEST_F(PsdExportRoad, FullDiskKeepsTheOldFileAndSaysSo) {
  const char* full = std::getenv("QM_FULL_DISK_FOLDER");
  if (!full || !*full) GTEST_SKIP() << "run by tests/scripts/export-full-disk in a 2 MB file system";
  doc = qhost::makeDocument(1000, 1000, 8, 3, true);
  qhost::fillTestPattern(doc);
  openSession(&doc, qhost::HostOptions(), 2);
  const std::string old = std::string(full) + "/result.psd";
  gModule.parameters->exportFormat = kExportKindChosenSize;
  gModule.parameters->exportRequest[kExportRequestWidth] = 200;
  gModule.parameters->exportRequest[kExportRequestHeight] = 200;
  qmQueueHeadlessFileAnswer(old.c_str());
  ASSERT_EQ(savePsdWithDialog(gModule.data, "result.psd", nullptr), kFileOk);
  std::ifstream in(old, std::ios::binary);
  const PsdBytes before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(parsePsd(before).ok);

  // 1000 x 1000 at four channels, twice over (layer and composite): far beyond 2 MB.
  gModule.parameters->exportRequest[kExportRequestWidth] = 1000;
  gModule.parameters->exportRequest[kExportRequestHeight] = 1000;
  for (const std::string& path : {old, std::string(full) + "/new.psd"}) {
    SCOPED_TRACE(path);
    qmClearHeadlessDialogLog();
    qmQueueHeadlessFileAnswer(path.c_str());
    EXPECT_EQ(savePsdWithDialog(gModule.data, "result.psd", nullptr), kFileWriteFailed);
    EXPECT_NE(std::string(qmHeadlessDialogLog()).find("[the file on disk is unchanged.]"), std::string::npos)
        << qmHeadlessDialogLog();
    std::ifstream again(old, std::ios::binary);
    EXPECT_TRUE(PsdBytes((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()) == before);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(full)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"result.psd"});
  }
}

// The JPEG export opens its target before it renders, as the PSD export does: a read-only file
// is refused (-20) with nothing rendered, no progress shown, and its bytes kept; a writable one
// is rendered and replaced.
TEST_F(PsdExportRoad, AReadOnlyJpegIsRefusedBeforeARender) {
  startSession(8);
  for (bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "writable");
    const std::string path = folder + (readOnly ? "/locked.jpg" : "/written.jpg");
    { std::ofstream(path, std::ios::binary) << "old"; }
    if (readOnly) {
      ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    }
    FileSpec spec{};
    std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
    qmClearHeadlessExportProgress();
    bool done = false;
    EXPECT_EQ(runExportWithProgress(gModule.data, &spec, &done, kExportJobJpeg),
              readOnly ? kFileWriteFailed : kFileOk);
    EXPECT_EQ(shownPercentages().empty(), readOnly) << qmHeadlessExportProgress();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, readOnly ? 3 : 2), readOnly ? "old" : "\xFF\xD8");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}
#endif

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

// What the screen shows of the visible dialog with that caption, written to path as PNG; the
// dialog's window, or null when none appeared.
HWND captureDialog(const char* caption, const char* path) {
  HWND window = nullptr;
  for (int i = 0; i < 500 && !window; ++i) {
    window = FindWindowA("#32770", caption);
    if (!window || !IsWindowVisible(window)) window = nullptr, Sleep(20);
  }
  if (!window) return nullptr;
  Sleep(300);
  qhost::Document shot;
  std::vector<uint8_t> rgb;
  if (qhost::captureWindowClient(window, &shot.width, &shot.height, &rgb)) {
    shot.depth = 8;
    shot.colorPlanes = 3;
    shot.pixels = rgb;
    std::string error;
    qhost::writeImageFile(path, shot, &error);
  }
  return window;
}

// With QM_PROGRESS_SHOT naming a PNG file (scripts/screenshots), what the screen shows of the
// progress dialog while it waits for its first tick.
void captureProgressDialog(const char* path) { captureDialog("PSD file progress", path); }

// What the progress dialog's percentage showed, as the module set it.
std::vector<std::string> gPercentTexts;

LRESULT CALLBACK watchPercent(int code, WPARAM wParam, LPARAM lParam) {
  const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && call->message == WM_SETTEXT && GetDlgCtrlID(call->hwnd) == 2) {
    char title[64] = {};
    GetWindowTextA(GetParent(call->hwnd), title, sizeof title);
    if (std::string(title) == "PSD file progress") gPercentTexts.push_back(reinterpret_cast<const char*>(call->lParam));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A 24-megapixel export shows its progress in the dialog as it runs.
TEST_F(PsdExportRoad, ProgressDialogShowsThePercentages) {
  doc = qhost::makeDocument(6000, 4000, 8, 3, false);
  qhost::fillTestPattern(doc);
  openSession(&doc, qhost::HostOptions(), 2);
  gPercentTexts.clear();
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, watchPercent, nullptr, GetCurrentThreadId());
  FileStatus status = 1;
  exportTo("large.psd", &status);
  UnhookWindowsHookEx(hook);
  ASSERT_EQ(status, kFileOk);
  int intermediate = 0;
  std::string all;
  for (const std::string& text : gPercentTexts) {
    all += text + " ";
    const int percent = std::atoi(text.c_str());
    EXPECT_EQ(text, std::to_string(percent) + "%");
    if (percent > 0 && percent < 100) ++intermediate;
  }
  EXPECT_GE(intermediate, 10) << all;
  EXPECT_EQ(gPercentTexts.empty() ? "" : gPercentTexts.back(), "100%") << all;
}

// The message dialog as it opens: its caption and the texts of its statics 99..101. It is
// closed at once unless a picture of it is to be taken first.
std::string gMessageSeen;
bool gMessageKeptOpen = false;

LRESULT CALLBACK watchMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wParam);
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    if (std::string(text) == "Error" && gMessageSeen.empty()) {
      gMessageSeen = text;
      for (int id = 99; id <= 101; ++id) {
        GetDlgItemTextA(window, id, text, sizeof text);
        gMessageSeen += std::string("|") + text;
      }
      if (!gMessageKeptOpen) PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// With QM_MESSAGE_SHOT naming a PNG file (scripts/screenshots), the message dialog as the
// screen shows it; then it is closed.
void captureMessageDialog(const char* path) {
  if (HWND window = captureDialog("Error", path)) PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
}

// An export into a folder that is gone fails, and the module's message dialog tells the user,
// naming the file.
TEST_F(PsdExportRoad, FailedExportShowsTheMessageDialog) {
  startSession(8);
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails);
    gMessageSeen.clear();
    const char* shot = std::getenv("QM_MESSAGE_SHOT");
    gMessageKeptOpen = shot && fails;
    std::thread camera;
    if (gMessageKeptOpen) camera = std::thread(captureMessageDialog, shot);
    HHOOK hook = SetWindowsHookExA(WH_CBT, watchMessage, nullptr, GetCurrentThreadId());
    FileSpec spec{};
    std::snprintf(spec.path, sizeof spec.path, "%s\\%s", folder.c_str(), fails ? "gone\\out.psd" : "out.psd");
    // What the save dialog's answer starts: the system's save dialog itself is not driven here.
    const FileStatus status = exportPsdTellingFailure(gModule.data, &spec);
    UnhookWindowsHookEx(hook);
    if (camera.joinable()) camera.join();
    EXPECT_EQ(status != kFileOk, fails);
    EXPECT_EQ(gMessageSeen, fails ? "Error|The PSD file could not be written:\nout.psd|"
                                    "The export failed and nothing was saved;|the file on disk is unchanged."
                                  : "");
  }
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
