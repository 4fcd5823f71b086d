// Headless stand-in of the dialogs for the native builds, so the framework
// runs end to end without a window system: the main dialog answers OK with
// the current parameters, message dialogs are recorded for the tests.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "dialog/dialogs.h"
#include "dialog/psdsizedialog.h"
#include "files/psdexport.h"
#include "host/hostrecord.h"
#include "host/preview.h"
#include "host/session.h"
#include "platform/platform.h"

namespace {
std::string gDialogLog;
std::deque<std::string> gFileAnswers;  // what the next file dialogs answer, in order
std::string gExportProgress;  // the percentages an export showed, each followed by a space

// What the main dialog does with its preview when a test or benchmark asks for one: the preview
// area's size, the zoom (0: the one the dialog opens with), how many renders, and what came out.
struct HeadlessPreview {
  int32_t width = 0, height = 0;
  int32_t zoom = 0;
  int32_t renders = 0;
  std::vector<double> milliseconds;
  std::vector<uint8_t> pixels;
  int32_t imageWidth = 0, imageHeight = 0, planes = 0, zoomShown = 0;
};
HeadlessPreview gPreview;

// The preview as the real dialog opens it (the whole image fitted into the area, no scroll),
// rendered again and again; the parameter fields it moves are put back for the final render.
void renderHeadlessPreviews(PluginData* data) {
  PluginParameters* p = gModule.parameters;
  gPreview.milliseconds.clear();
  gPreview.pixels.clear();
  gPreview.imageWidth = gPreview.imageHeight = gPreview.planes = gPreview.zoomShown = 0;
  if (gPreview.renders <= 0 || !data || !p || !p->previewPossible) return;
  const int32_t zoom = p->zoom, scrollX = p->scrollX, scrollY = p->scrollY, target = p->renderTarget;
  data->previewArea = VRect{0, 0, gPreview.height, gPreview.width};
  VRect frame = data->previewArea;
  const int32_t fitted = fitPreviewZoom(getFilterRect(), &frame, data);
  p->zoom = gPreview.zoom > 0 ? gPreview.zoom : fitted;
  p->scrollX = p->scrollY = 0;
  p->renderTarget = kTargetPreview;
  setPreviewZoom(data, p->zoom);
  if (currentResult() != 0) {
    setResult(0);  // as the dialog does: a failed request only switches the preview off
  } else {
    for (int32_t i = 0; i < gPreview.renders; ++i) {
      const auto start = std::chrono::steady_clock::now();
      renderPreview(data);
      gPreview.milliseconds.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (data->imageBuffer) {
      gPreview.pixels.assign(data->imageBuffer, data->imageBuffer + data->imageBytes);
      gPreview.imageWidth = data->imageWidth;
      gPreview.imageHeight = data->imageHeight;
      gPreview.planes = data->imagePlanes;
      gPreview.zoomShown = p->zoom;
    }
  }
  p->zoom = zoom;
  p->scrollX = scrollX;
  p->scrollY = scrollY;
  p->renderTarget = target;
}

int answerFileDialog(char* file) {
  if (gFileAnswers.empty()) return 0;
  if (file) std::snprintf(file, 260, "%s", gFileAnswers.front().c_str());
  gFileAnswers.pop_front();
  return 1;
}
}  // namespace

// Tests choose a file in the next file dialog this way; without an answer it is cancelled.
extern "C" __attribute__((visibility("default"))) void qmQueueHeadlessFileAnswer(const char* path) {
  gFileAnswers.push_back(path ? path : "");
}

// Tests and benchmarks: the next main dialogs render their preview `renders` times over a
// preview area of width x height at that zoom (0: fitted), timing each render.
extern "C" __attribute__((visibility("default"))) void qmSetHeadlessPreview(int32_t width, int32_t height,
                                                                          int32_t zoom, int32_t renders) {
  gPreview.width = width;
  gPreview.height = height;
  gPreview.zoom = zoom;
  gPreview.renders = renders;
}

// The last dialog's preview renders: their times in milliseconds, and its 8-bit planar buffer
// with the zoom it shows.
extern "C" __attribute__((visibility("default"))) int32_t qmHeadlessPreviewTimes(const double** times) {
  *times = gPreview.milliseconds.data();
  return static_cast<int32_t>(gPreview.milliseconds.size());
}

extern "C" __attribute__((visibility("default"))) const uint8_t* qmHeadlessPreviewPixels(int32_t* width,
                                                                                       int32_t* height,
                                                                                       int32_t* planes,
                                                                                       int32_t* zoom) {
  *zoom = gPreview.zoomShown;
  *width = gPreview.imageWidth;
  *height = gPreview.imageHeight;
  *planes = gPreview.planes;
  return gPreview.pixels.empty() ? nullptr : gPreview.pixels.data();
}

extern "C" __attribute__((visibility("default"))) const char* qmHeadlessDialogLog() {
  return gDialogLog.c_str();
}

extern "C" __attribute__((visibility("default"))) void qmClearHeadlessDialogLog() {
  gDialogLog.clear();
}

// The percentages the progress dialog would have shown since the log was last cleared.
extern "C" __attribute__((visibility("default"))) const char* qmHeadlessExportProgress() {
  return gExportProgress.c_str();
}

extern "C" __attribute__((visibility("default"))) void qmClearHeadlessExportProgress() {
  gExportProgress.clear();
}

// A message is recorded with its resource name and, after a colon, its non-empty placeholders
// each between brackets.
int showMessageDialog(const char* resourceName, const char* const* placeholders, int count) {
  gDialogLog += "message ";
  gDialogLog += resourceName ? resourceName : "";
  bool first = true;
  for (int i = 0; placeholders && i < count; ++i) {
    if (!placeholders[i] || !placeholders[i][0]) continue;
    gDialogLog += first ? ": [" : " [";
    gDialogLog += placeholders[i];
    gDialogLog += "]";
    first = false;
  }
  gDialogLog += "\n";
  return 2;
}

bool runMainDialog(PluginData* data) {
  gDialogLog += "main dialog\n";
  renderHeadlessPreviews(data);
  return true;
}

void showAboutBox(AboutRecord*) { gDialogLog += "about\n"; }
void showInfoBox() { gDialogLog += "info\n"; }
void resetPopupBoxes() {}

// Without a window system nobody can choose a file: the file dialogs report cancel unless a
// test queued an answer.
int openFileDialog(char* file, char*, char*, int, const char* title, void*) {
  gDialogLog += "open file ";
  gDialogLog += title ? title : "";
  gDialogLog += "\n";
  return answerFileDialog(file);
}

int saveFileDialog(char* file, char*, char*, int, const char* title, void*) {
  gDialogLog += "save file ";
  gDialogLog += title ? title : "";
  gDialogLog += "\n";
  return answerFileDialog(file);
}

void setBusyCursor(bool) {}

// No window: the size dialog is recorded and cancelled, like the file dialogs.
int showPsdSizeDialogWindow(PluginData*) {
  gDialogLog += "psd size dialog\n";
  return 2;
}

void bringPsdSizeDialogToFront() {}

// The percentage the progress dialog would show, recorded while an export runs.
void showExportProgress(double fraction) {
  if (!currentExportJob()->dialogOpen) return;
  const int64_t n = currentExportJob()->layersWritten;
  const int64_t percent = (static_cast<int64_t>(fraction * 1000) + 1000 * n) * 100 / 1000;
  gExportProgress += std::to_string(percent) + " ";
}

// No window to show progress in: the pending export runs at once on the calling thread.
void runExportProgressDialog(PluginData* data) {
  currentExportJob()->cancelled = 0;
  runPendingExportJob(data);
}

void bringExportProgressDialogToFront() {}
