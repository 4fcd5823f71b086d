// Headless stand-in of the dialogs for the native builds, so the framework
// runs end to end without a window system: the main dialog answers OK with
// the current parameters, message dialogs are recorded for the tests.
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "dialog/dialogs.h"
#include "dialog/psdsizedialog.h"
#include "files/psdexport.h"
#include "platform/platform.h"

namespace {
std::string gDialogLog;
std::deque<std::string> gFileAnswers;  // what the next file dialogs answer, in order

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

extern "C" __attribute__((visibility("default"))) const char* qmHeadlessDialogLog() {
  return gDialogLog.c_str();
}

extern "C" __attribute__((visibility("default"))) void qmClearHeadlessDialogLog() {
  gDialogLog.clear();
}

int showMessageDialog(const char* resourceName, const char* const* placeholders, int count) {
  gDialogLog += "message ";
  gDialogLog += resourceName ? resourceName : "";
  gDialogLog += "\n";
  return 2;
}

bool runMainDialog(PluginData*) {
  gDialogLog += "main dialog\n";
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

void showPresetInDialog(PluginData*, void*) {}
void setBusyCursor(bool) {}

// No window: the size dialog is recorded and cancelled, like the file dialogs.
int showPsdSizeDialogWindow(PluginData*) {
  gDialogLog += "psd size dialog\n";
  return 2;
}

void bringPsdSizeDialogToFront() {}

// No window to show progress in: the pending export runs at once on the calling thread.
void runExportProgressDialog(PluginData* data) {
  currentExportJob()->cancelled = 0;
  runPendingExportJob(data);
}

void bringExportProgressDialogToFront() {}
