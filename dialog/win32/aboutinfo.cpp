// The About box and the Info box: the module's pictures on white. Both run without an owner, so
// the main dialog stays usable while one is open; each is open at most once, and the main
// dialog's end closes them (the Info box also closes itself once the main dialog is gone).
#include <windows.h>

#include "aboutbox.h"
#include "dialog/dialogs.h"
#include "dialog/maindialog.h"
#include "dialog/win32/controldraw.h"
#include "dialog/win32/messagedialog.h"
#include "dialog/win32/pictureseam.h"
#include "files/htmlexport.h"

namespace {

constexpr int kAboutPictureItem = 222;
constexpr int kAboutTextItem = 223;
constexpr int kInfoPictureItem = 1;
constexpr UINT_PTR kInfoTimer = 997;

struct PopupBox {
  bool open;
  HWND window;
};
PopupBox gAboutBox{};
PopupBox gInfoBox{};

void endPopupBox(PopupBox* box, HWND window, INT_PTR result) {
  EndDialog(window, result);
  box->open = false;
  box->window = nullptr;
}

void paintAboutBox(HWND window, HDC dc) {
  drawResourcePicture(dc, kAboutPicture, dialogItemRect(window, kAboutPictureItem));
  const RECT text = dialogItemRect(window, kAboutTextItem);
  if (text.right > text.left) drawBitmapFit(dc, text, kAboutText, kAboutText2x);
}

void paintInfoBox(HWND window, HDC dc) {
  const RECT r = dialogItemRect(window, kInfoPictureItem);
  if (kInfoPicture > 0)
    drawResourcePicture(dc, kInfoPicture, r);
  else
    drawBitmapFit(dc, r, kInfoBitmap, kInfoBitmap2x);
}

// What both boxes share: a white ground under the pictures and the controls.
bool handleWhiteGround(HWND window, UINT message, WPARAM wParam, INT_PTR* result) {
  if (message == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(window, &r);
    FillRect(reinterpret_cast<HDC>(wParam), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetWindowLongPtrA(window, DWLP_MSGRESULT, 1);
    *result = TRUE;
    return true;
  }
  if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN || message == WM_CTLCOLORDLG) {
    SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
    *result = reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    return true;
  }
  return false;
}

void paintWith(HWND window, void (*paint)(HWND, HDC)) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  paint(window, dc);
  EndPaint(window, &ps);
}

INT_PTR CALLBACK aboutBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  INT_PTR result = FALSE;
  if (handleWhiteGround(window, message, wParam, &result)) return result;
  switch (message) {
    case WM_INITDIALOG:
      centreDialog(window);
      gAboutBox.window = window;
      gAboutBox.open = true;
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case WM_PAINT:
      paintWith(window, paintAboutBox);
      return TRUE;
    case WM_CLOSE:
      endPopupBox(&gAboutBox, window, 1);
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wParam) != 0) return FALSE;
      if (LOWORD(wParam) == QM_ABOUT_WEBSITE_ID) openHomePage();
      endPopupBox(&gAboutBox, window, LOWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK infoBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  INT_PTR result = FALSE;
  if (handleWhiteGround(window, message, wParam, &result)) return result;
  switch (message) {
    case WM_INITDIALOG:
      gInfoBox.window = window;
      SetTimer(window, kInfoTimer, 1000, nullptr);
      centreDialog(window);
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case WM_PAINT:
      paintWith(window, paintInfoBox);
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wParam) != 0) return FALSE;
      KillTimer(window, kInfoTimer);
      endPopupBox(&gInfoBox, window, LOWORD(wParam));
      return TRUE;
    case WM_TIMER:
      if (wParam != kInfoTimer) return FALSE;
      KillTimer(window, kInfoTimer);
      // Ownerless, the box would outlive the main dialog and keep the host's thread in its loop.
      if (gMainDialog)
        SetTimer(window, kInfoTimer, 1000, nullptr);
      else
        endPopupBox(&gInfoBox, window, 1);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

void showAboutBox(AboutRecord*) {
  if (gAboutBox.open) return;
  if (DialogBoxParamA(dialogModule(), "ABOUTBOX", nullptr, aboutBoxProc, 0) == -1) gAboutBox = PopupBox{};
}

void showInfoBox() {
  if (gInfoBox.open) return;
  gInfoBox.open = true;
  if (DialogBoxParamA(dialogModule(), "FURBO_INFO_BOX", nullptr, infoBoxProc, 0) == -1) gInfoBox = PopupBox{};
}

void showMainDialogAbout(void*) { showAboutBox(nullptr); }
void showMainDialogInfo(void*) { showInfoBox(); }

void closePopupWindows() {
  for (PopupBox* box : {&gAboutBox, &gInfoBox}) {
    if (box->open && box->window) PostMessageA(box->window, WM_CLOSE, 0, 0);
    box->open = false;
  }
  // Nothing registers this class; unregistering it fails harmlessly, as it always has.
  UnregisterClassA("LloPopupClass", dialogModule());
}

void resetPopupBoxes() {
  gAboutBox = PopupBox{};
  gInfoBox = PopupBox{};
}
