// The PSD export size dialog's window: CHOOSEPSDWITHSIZE from the module's resources, driven by
// the portable procedure.
#include <windows.h>

#include "dialog/psdsizedialog.h"

namespace {

// The open dialog's window: set at WM_INITDIALOG and cleared once DialogBoxParamA returns, so
// bringPsdSizeDialogToFront does nothing while no dialog is shown.
HWND gSizeWindow = nullptr;
// The portable dialog state and its view of callbacks live at file level, so the state set up at
// WM_INITDIALOG is still there for every later message of the same dialog.
PsdSizeDialog gSizeDialog;
PsdSizeDialogView gSizeView;

void getItemText(void* window, int id, char* text, int capacity) {
  // Clears the buffer first, so the caller still gets a terminated string when GetDlgItemTextA
  // copies nothing.
  if (capacity > 0) text[0] = 0;
  GetDlgItemTextA(static_cast<HWND>(window), id, text, capacity);
}
void setItemText(void* window, int id, const char* text) {
  SetDlgItemTextA(static_cast<HWND>(window), id, text);
}
void checkRadio(void* window, int first, int last, int id) {
  CheckRadioButton(static_cast<HWND>(window), first, last, id);
}
bool itemHasFocus(void* window, int id) {
  return GetFocus() == GetDlgItem(static_cast<HWND>(window), id);
}

// The module holding this code, found from this function's own address rather than the host's
// executable; the reference count is left unchanged, so nothing has to free it.
HMODULE ownModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ownModule), &module);
  return module;
}

// Horizontally centred and a third of the way down the desktop's work area, as the framework's
// other dialogs without an owner are placed.
void placeOnDesktop(HWND window) {
  RECT area, box;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(window, &box);
  const int w = box.right - box.left, h = box.bottom - box.top;
  // Example: a 1920-pixel-wide area and a 400-pixel dialog give x = area.left + 760; a dialog
  // wider than the area starts at area.left.
  const int x = area.left + (area.right - area.left - w > 0 ? (area.right - area.left - w) / 2 : 0);
  const int y = area.top + (area.bottom - area.top - h > 0 ? (area.bottom - area.top - h) / 3 : 0);
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

INT_PTR CALLBACK psdSizeDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      gSizeWindow = window;
      gSizeView = PsdSizeDialogView{window, getItemText, setItemText, checkRadio, itemHasFocus};
      placeOnDesktop(window);
      // lParam is the PluginData that showPsdSizeDialogWindow passed to DialogBoxParamA. The
      // window is placed before the portable set-up runs.
      initPsdSizeDialog(&gSizeDialog, reinterpret_cast<PluginData*>(lParam), &gSizeView);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      // The radio ids form one range from kPsdSizeRadioSame to kPsdSizeRadioCustom.
      if (id >= kPsdSizeRadioSame && id <= kPsdSizeRadioCustom && code == BN_CLICKED) {
        psdSizeRadioClicked(&gSizeDialog, id);
      } else if ((id == kPsdSizeWidthEdit || id == kPsdSizeHeightEdit) && code == EN_CHANGE) {
        psdSizeEditChanged(&gSizeDialog, id);
      } else if (id == IDOK) {
        // Whatever the portable OK handler returns becomes DialogBoxParamA's result.
        EndDialog(window, psdSizeDialogOk(&gSizeDialog));
      } else if (id == IDCANCEL) {
        EndDialog(window, psdSizeDialogCancel(&gSizeDialog));
      }
      // Every WM_COMMAND is reported as handled, including ids that match none of the cases.
      return TRUE;
    }
    case WM_CLOSE:
      EndDialog(window, psdSizeDialogCancel(&gSizeDialog));
      return TRUE;
  }
  return FALSE;
}

}  // namespace

int showPsdSizeDialogWindow(PluginData* data) {
  const INT_PTR ended = DialogBoxParamA(ownModule(), "CHOOSEPSDWITHSIZE", nullptr, psdSizeDialogProc,
                                        reinterpret_cast<LPARAM>(data));
  // The dialog has ended by now; DialogBoxParamA gives -1 when the dialog could not be made at
  // all.
  gSizeWindow = nullptr;
  return static_cast<int>(ended);
}

void bringPsdSizeDialogToFront() {
  if (gSizeWindow) SetForegroundWindow(gSizeWindow);
}
