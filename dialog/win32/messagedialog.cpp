// Message dialogs from the module's templates, whose statics 99..101 carry the placeholders
// ^0..^3, and the placement and item rectangles every dialog of the framework uses.
#include <windows.h>

#include "dialog/dialogs.h"
#include "dialog/messagetext.h"
#include "dialog/win32/controldraw.h"
#include "dialog/win32/messagedialog.h"

namespace {

INT_PTR CALLBACK messageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    centreDialog(window);
    for (int id = 99; id <= 101; ++id) {
      char text[kMessageTextMax + 1] = {};
      if (!GetDlgItemTextA(window, id, text, sizeof text)) continue;
      char expanded[kMessageTextMax + 1];
      expandPlaceholders(text, expanded, sizeof expanded);
      SetDlgItemTextA(window, id, expanded);
    }
    return FALSE;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == 0) {
    EndDialog(window, LOWORD(wParam));
    return TRUE;
  }
  if (message == WM_CLOSE) {  // the title bar's close box answers as the button would
    EndDialog(window, IDOK);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int showMessageDialog(const char* resourceName, const char* const* placeholders, int count) {
  setMessagePlaceholders(placeholders, count);
  // A name the module has no template for shows nothing (-1, as the system reports it).
  return static_cast<int>(DialogBoxParamA(dialogModule(), resourceName, nullptr, messageDialogProc, 0));
}

int showRefusal1() { return showMessageDialog("REFUSAL1", nullptr, 0); }
int showRefusal2() { return showMessageDialog("REFUSAL2", nullptr, 0); }
int showRefusal3() { return showMessageDialog("REFUSAL3", nullptr, 0); }

RECT dialogItemRect(HWND window, int id) {
  RECT r{-1, -1, -1, -1};
  HWND item = GetDlgItem(window, id);
  if (!item || !GetWindowRect(item, &r)) return RECT{-1, -1, -1, -1};
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void centreDialog(HWND window) {
  RECT area, box;
  HWND parent = GetParent(window);
  if (parent) {
    GetClientRect(parent, &area);
    MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&area), 2);
  } else {
    GetClientRect(GetDesktopWindow(), &area);
  }
  GetWindowRect(window, &box);
  const bool systemMenu = (GetWindowLongA(window, GWL_STYLE) & WS_SYSMENU) != 0;
  const DialogPlacement p = centredPlacement(
      area.left, area.top, area.right - area.left, area.bottom - area.top, box.right - box.left,
      box.bottom - box.top, GetSystemMetrics(SM_CXSIZE), systemMenu, GetSystemMetrics(SM_CXSCREEN),
      GetSystemMetrics(SM_CYSCREEN));
  SetWindowPos(window, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
