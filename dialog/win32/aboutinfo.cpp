// The About box and the Info box: the module's pictures on white. Both run without an owner, so
// the main dialog stays usable while one is open; each is open at most once, and the main
// dialog's end closes them (the Info box also closes itself once the main dialog is gone).
#include <windows.h>

#include "aboutbox.h"
#include "dialog/dialogs.h"
#include "dialog/maindialog.h"
#include "dialog/wicimage.h"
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

// The bitmap's size in pixels (0 x 0 without one); the bitmap is deleted.
SIZE takeBitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (bitmap) {
    GetObjectA(bitmap, sizeof info, &info);
    DeleteObject(bitmap);
  }
  return SIZE{info.bmWidth, info.bmHeight};
}

SIZE jpegSize(int id) {
  return takeBitmapSize(static_cast<HBITMAP>(loadResourceBitmap(id, "JPEG", dialogModule(), 0, 0)));
}

SIZE bitmapResourceSize(int id) {
  return takeBitmapSize(LoadBitmapA(dialogModule(), MAKEINTRESOURCEA(id)));
}

int screenDpi(HWND window) {
  HDC screen = GetDC(window);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(window, screen);
  return dpi > 0 ? dpi : 96;
}

// The dialog font decides how many pixels the template's units become, differently across and
// down and from one system to the next; so that a picture is shown at its own size (crisp, and
// with its shape), the box is laid out around it: the picture's placeholder spans the box's
// width, the box takes the picture's size, what lies below moves with its lower edge and what
// lies in the right half keeps its distance from the right edge.
void fitBoxToPicture(HWND window, int item, SIZE picture) {
  const RECT r = dialogItemRect(window, item);
  if (picture.cx <= 0 || picture.cy <= 0 || r.right <= r.left) return;
  const int dpi = screenDpi(window);
  const int width = MulDiv(picture.cx, dpi, 96), height = MulDiv(picture.cy, dpi, 96);
  const int dx = width - (r.right - r.left), dy = height - (r.bottom - r.top);
  RECT client;
  GetClientRect(window, &client);
  constexpr UINT kKeep = SWP_NOZORDER | SWP_NOACTIVATE;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT c;
    GetWindowRect(child, &c);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&c), 2);
    const int x = c.left + (c.left > client.right / 2 ? dx : 0);
    const int y = c.top + (c.top >= r.bottom ? dy : 0);
    if (x != c.left || y != c.top) SetWindowPos(child, nullptr, x, y, 0, 0, kKeep | SWP_NOSIZE);
  }
  SetWindowPos(GetDlgItem(window, item), nullptr, r.left, r.top, width, height, kKeep);
  RECT box;
  GetWindowRect(window, &box);
  SetWindowPos(window, nullptr, 0, 0, box.right - box.left + dx, box.bottom - box.top + dy,
               kKeep | SWP_NOMOVE);
}

// The text bitmap at its own size too, where the template put its top-left corner.
void fitItemToBitmap(HWND window, int item, SIZE bitmap) {
  const RECT r = dialogItemRect(window, item);
  if (bitmap.cx <= 0 || bitmap.cy <= 0 || r.right <= r.left) return;
  const int dpi = screenDpi(window);
  SetWindowPos(GetDlgItem(window, item), nullptr, 0, 0, MulDiv(bitmap.cx, dpi, 96),
               MulDiv(bitmap.cy, dpi, 96), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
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
      fitBoxToPicture(window, kAboutPictureItem, jpegSize(kAboutPicture));
      fitItemToBitmap(window, kAboutTextItem, bitmapResourceSize(kAboutText));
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
      fitBoxToPicture(window, kInfoPictureItem, kInfoPicture > 0 ? jpegSize(kInfoPicture)
                                                                 : bitmapResourceSize(kInfoBitmap2x));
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
  if (DialogBoxParamA(dialogModule(), "ABOUTBOX", nullptr, aboutBoxProc, 0) == -1)
    gAboutBox = PopupBox{};
}

void showInfoBox() {
  if (gInfoBox.open) return;
  gInfoBox.open = true;
  if (DialogBoxParamA(dialogModule(), "FURBO_INFO_BOX", nullptr, infoBoxProc, 0) == -1)
    gInfoBox = PopupBox{};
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
