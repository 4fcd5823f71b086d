// The progress dialog MONDO_PROGRESS: the export runs inside it, on the host's thread, on its
// first timer tick a second after it has appeared; the dialog closes itself when the export
// returns. Closed before that tick, the export has not run and reports a cancel.
#include <windows.h>

#include <cstdio>

#include "dialog/dialogs.h"
#include "dialog/win32/controldraw.h"
#include "dialog/win32/messagedialog.h"
#include "dialog/win32/progressdialog.h"
#include "files/psdexport.h"

namespace {

constexpr UINT_PTR kProgressTimer = 993;
constexpr int kProgressPercentId = 2;

HWND gProgressWindow = nullptr;
PluginData* gProgressData = nullptr;

void endProgress(HWND window) {
  KillTimer(window, kProgressTimer);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  EndDialog(window, 1);
  gProgressWindow = nullptr;
}

INT_PTR CALLBACK progressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      gProgressData = reinterpret_cast<PluginData*>(lParam);
      gProgressWindow = window;
      centreDialog(window);
      ShowWindow(window, SW_SHOWNORMAL);
      BringWindowToTop(window);
      SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      SetTimer(window, kProgressTimer, 1000, nullptr);
      // Until the export has run, closing the window is the user's cancel.
      currentExportJob()->cancelled = 1;
      return TRUE;
    case WM_TIMER:
      if (wParam != kProgressTimer) return FALSE;
      KillTimer(window, kProgressTimer);
      currentExportJob()->cancelled = 0;
      runPendingExportJob(gProgressData);
      endProgress(window);
      return TRUE;
    case WM_CLOSE:
      endProgress(window);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

void runExportProgressDialog(PluginData* data) {
  ExportJob* job = currentExportJob();
  job->cancelled = 0;
  if (DialogBoxParamA(dialogModule(), "MONDO_PROGRESS", nullptr, progressDialogProc,
                      reinterpret_cast<LPARAM>(data)) == -1) {
    // Without its template (or a window) the export still runs, only without progress.
    job->cancelled = 0;
    runPendingExportJob(data);
  }
  gProgressWindow = nullptr;
}

void bringExportProgressDialogToFront() {
  if (gProgressWindow) BringWindowToTop(gProgressWindow);
}

void showProgressPercent(int32_t a, int32_t b, int32_t c) {
  if (!gProgressWindow || b == 0 || c == 0) return;
  const int64_t n = currentExportJob()->layersWritten;
  const int64_t percent = (a + static_cast<int64_t>(b) * n) * 100 / (static_cast<int64_t>(b) * c);
  char text[32];
  std::snprintf(text, sizeof text, "%lld%%", static_cast<long long>(percent));
  SetDlgItemTextA(gProgressWindow, kProgressPercentId, text);
  BringWindowToTop(gProgressWindow);
}

void showProgressFraction(double fraction) {
  showProgressPercent(static_cast<int32_t>(fraction * 1000), 1000, 1);
}

void showExportProgress(double fraction) {
  if (!gProgressWindow) return;
  showProgressFraction(fraction);
  // The export holds the thread that would paint the text: paint it now.
  if (HWND percent = GetDlgItem(gProgressWindow, kProgressPercentId)) UpdateWindow(percent);
}

HWND exportProgressWindow() { return gProgressWindow; }
