// The main dialog on Windows: the modal dialog around the portable dialog behaviour, its
// messages, cursors and timers, with the module's own common-controls activation context.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog/dialogs.h"
#include "dialog/maindialog.h"
#include "dialog/win32/controldraw.h"
#include "dialog/win32/messagedialog.h"
#include "dialog/win32/tooltips.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/preview.h"

namespace {

constexpr UINT_PTR kEditTimerId = 8064;
constexpr UINT kEditTimerMs = 1000;
constexpr WORD kManifestResourceId = 2;
constexpr int32_t kDragCursor = 107;
constexpr int32_t kHoverCursor = 108;

struct Win32DialogWindow : DialogWindow {
  HWND window = nullptr;
  bool shown = false;  // painting before the window is shown only invalidates
  std::vector<HICON> icons;  // the image buttons' icons, destroyed with the dialog

  ~Win32DialogWindow() override {
    for (HICON icon : icons) DestroyIcon(icon);
  }

  HWND item(int32_t id) { return GetDlgItem(window, id); }

  void* nativeHandle() override { return window; }

  bool itemRect(int32_t id, DialogRect* out) override {
    HWND h = item(id);
    RECT r;
    if (!h || !GetWindowRect(h, &r)) return false;
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    *out = DialogRect{r.left, r.top, r.right, r.bottom};
    return true;
  }
  int32_t clientWidth() override {
    RECT r;
    return GetClientRect(window, &r) ? r.right - r.left : 0;
  }
  void redrawControl(int32_t id) override {
    if (!gMainDialog) return;
    if (!shown || !IsWindowVisible(window)) {
      DialogRect r;
      if (itemRect(id, &r)) {
        RECT rect{r.left, r.top, r.right, r.bottom};
        InvalidateRect(window, &rect, FALSE);
      }
      if (HWND h = item(id)) InvalidateRect(h, nullptr, FALSE);
      return;
    }
    HDC dc = GetDC(window);
    drawControl(gMainDialog, window, dc, id);
    ReleaseDC(window, dc);
  }
  void setItemText(int32_t id, const char* text) override { SetDlgItemTextA(window, id, text); }
  std::string itemText(int32_t id) override {
    char text[257] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
  }
  bool isChecked(int32_t id) override { return IsDlgButtonChecked(window, id) == BST_CHECKED; }
  void setChecked(int32_t id, bool checked) override {
    CheckDlgButton(window, id, checked ? BST_CHECKED : BST_UNCHECKED);
  }
  int32_t comboSelection(int32_t id) override {
    const LRESULT sel = SendDlgItemMessageA(window, id, CB_GETCURSEL, 0, 0);
    return sel == CB_ERR ? -1 : static_cast<int32_t>(sel);
  }
  void selectComboItem(int32_t id, int32_t index) override {
    SendDlgItemMessageA(window, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  void addComboText(int32_t id, const char* text) override {
    SendDlgItemMessageA(window, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  void setItemEnabled(int32_t id, bool enabled) override {
    if (HWND h = item(id)) EnableWindow(h, enabled);
  }
  void setButtonIcon(int32_t id, int32_t icon) override {
    HWND h = item(id);
    if (!h) return;
    const int size = gMainDialog ? static_cast<int>(dialogScale(gMainDialog, 16.0)) : 16;
    HICON image = static_cast<HICON>(
        LoadImageA(dialogModule(), MAKEINTRESOURCEA(icon), IMAGE_ICON, size, size, 0));
    if (!image) return;
    icons.push_back(image);
    SendMessageA(h, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(image));
    SetWindowTextA(h, "");
  }
  void startEditTimer() override { SetTimer(window, kEditTimerId, kEditTimerMs, nullptr); }
  void killEditTimer() override { KillTimer(window, kEditTimerId); }
  void captureMouse() override { SetCapture(window); }
  void releaseMouse() override {
    if (GetCapture() == window) ReleaseCapture();
  }
  void setCursorState(int32_t state) override {
    HCURSOR cursor = nullptr;
    if (state == 1) cursor = LoadCursorA(dialogModule(), MAKEINTRESOURCEA(kHoverCursor));
    if (state == 2) cursor = LoadCursorA(dialogModule(), MAKEINTRESOURCEA(kDragCursor));
    if (state == 4) cursor = LoadCursor(nullptr, IDC_WAIT);
    if (!cursor) cursor = LoadCursor(nullptr, IDC_ARROW);
    SetCursor(cursor);
  }
  bool ctrlKeyDown() override { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
  void postCommand(int32_t id) override {
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(item(id)));
  }
  void postMouseMove(int32_t x, int32_t y) override {
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  }
  void renderPreview() override {
    setCursorState(4);
    ::renderPreview(gModule.data);
    setCursorState(0);
  }
  void paintPreview() override {
    if (!gMainDialog) return;
    if (!shown) {
      InvalidateRect(window, nullptr, FALSE);
      return;
    }
    HDC dc = GetDC(window);
    ::paintPreview(gMainDialog, window, dc, true);
    ReleaseDC(window, dc);
  }
  // Sent paints, not queued ones: the dialog and its controls (the value boxes too) are drawn
  // before this returns.
  void redrawAllNow() override {
    if (!shown) return;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  void endDialog(int32_t result) override {
    closePopupWindows();
    EndDialog(window, result);
  }
  bool chooseColor(RGBColor* colour, const char* prompt) override {
    return chooseDialogColor(window, colour, prompt);
  }
  void showAboutBox() override { showMainDialogAbout(window); }
  void showInfoBox() override { showMainDialogInfo(window); }
};

struct OpenDialog {
  Win32DialogWindow window;
  MainDialog dialog;
};

int32_t pointX(LPARAM l) { return static_cast<int16_t>(LOWORD(l)); }
int32_t pointY(LPARAM l) { return static_cast<int16_t>(HIWORD(l)); }

// The value boxes take the height their font needs: a single-line edit control draws its text
// at the top of its formatting rectangle, one pixel inside the client area, so a box one line
// plus two pixels high (and its frame) shows the number whole and centred, whatever the dialog
// font's units make of the template's rows. Each box keeps its vertical centre.
void fitValueBoxes(HWND window) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[16] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Edit") != 0) continue;
    HDC dc = GetDC(child);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(child, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics{};
    const bool measured = GetTextMetricsA(dc, &metrics) != FALSE;
    SelectObject(dc, old);
    ReleaseDC(child, dc);
    RECT outer, inner;
    if (!measured || !GetWindowRect(child, &outer) || !GetClientRect(child, &inner)) continue;
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&outer), 2);
    const int frame = (outer.bottom - outer.top) - (inner.bottom - inner.top);
    const int height = metrics.tmHeight + 2 + frame;
    const int top = (outer.top + outer.bottom - height) / 2;
    SetWindowPos(child, nullptr, outer.left, top, outer.right - outer.left, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Enter means OK wherever the focus is. The dialog manager makes a push button that takes the
// focus the default one, so Enter would click it (Reset, Undo, Cancel...) instead; the buttons
// answer it as plain buttons, so Enter goes to the dialog's default button, OK, and OK keeps
// its default look throughout.
LRESULT CALLBACK enterMeansOkProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR id, DWORD_PTR) {
  if (message == WM_NCDESTROY) RemoveWindowSubclass(button, enterMeansOkProc, id);
  LRESULT result = DefSubclassProc(button, message, wParam, lParam);
  if (message == WM_GETDLGCODE) result &= ~static_cast<LRESULT>(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
  return result;
}

// The keyboard: Enter is OK from any control (Escape is Cancel by the dialog manager), and the
// focus starts on the first control in Tab order, the first value control, with an edit box's
// text selected for typing over.
void setUpKeyboard(HWND window) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[16] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Button") == 0) SetWindowSubclass(child, enterMeansOkProc, 0, 0);
  }
  if (HWND first = GetNextDlgTabItem(window, nullptr, FALSE))
    SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
}

OpenDialog* openDialogOf(HWND window) {
  return reinterpret_cast<OpenDialog*>(GetWindowLongPtrA(window, DWLP_USER));
}

INT_PTR CALLBACK mainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  OpenDialog* open = openDialogOf(window);
  MainDialog* d = open ? &open->dialog : nullptr;
  switch (message) {
    case WM_INITDIALOG: {
      auto* fresh = new OpenDialog();
      fresh->window.window = window;
      SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(fresh));
      fitValueBoxes(window);
      centreDialog(window);
      SendMessageA(window, DM_SETDEFID, kOkId, 0);
      initMainDialog(&fresh->dialog, &fresh->window, reinterpret_cast<PluginData*>(lParam),
                     gModule.parameters);
      setUpKeyboard(window);
      createControlToolTips(window, fresh->dialog);
      fresh->window.shown = true;
      InvalidateRect(window, nullptr, TRUE);
      return FALSE;
    }
    case WM_ERASEBKGND:
      eraseDialogBackground(window, reinterpret_cast<HDC>(wParam), true);
      SetWindowLongPtrA(window, DWLP_MSGRESULT, 1);
      return TRUE;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (d && item && item->CtlID < static_cast<UINT>(kControlIdCount) &&
          d->controls.kind[item->CtlID] == kControlSwatch)
        drawSwatch(d, item->hDC, static_cast<int32_t>(item->CtlID), item->rcItem, item->itemState);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (d) {
        if (d->previewEnabled) paintPreview(d, window, dc, true);
        drawAllControls(d, window, dc);
      }
      EndPaint(window, &ps);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkMode(dc, TRANSPARENT);
      SetDCBrushColor(dc, 0xE2E2E2);
      return reinterpret_cast<INT_PTR>(GetStockObject(DC_BRUSH));
    }
    case WM_COMMAND:
      if (d) mainDialogCommand(d, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_TIMER:
      if (wParam == kEditTimerId) {
        KillTimer(window, kEditTimerId);
        if (d) mainDialogTimer(d);
      }
      return TRUE;
    case WM_SETCURSOR:
      if (d && d->cursorState != 0 && LOWORD(lParam) == HTCLIENT) {
        open->window.setCursorState(d->cursorState);
        SetWindowLongPtrA(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    case WM_MOUSEMOVE:
      if (d) mainDialogMouseMove(d, pointX(lParam), pointY(lParam));
      return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (d) mainDialogMouseDown(d, pointX(lParam), pointY(lParam), false, (wParam & MK_CONTROL) != 0);
      return TRUE;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      if (d) mainDialogMouseDown(d, pointX(lParam), pointY(lParam), true, false);
      return TRUE;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (d) mainDialogMouseUp(d, pointX(lParam), pointY(lParam));
      return TRUE;
    case WM_DPICHANGED: return TRUE;
    case WM_DESTROY:
      if (open) {
        if (gMainDialog == &open->dialog) gMainDialog = nullptr;
        SetWindowLongPtrA(window, DWLP_USER, 0);
        delete open;
      }
      return FALSE;
    default: return FALSE;
  }
}

// The module's manifest asks for version 6 of the common controls; the module activates it
// itself around the dialog, since the host's process may run with the old ones.
struct ActivationScope {
  HANDLE context = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie = 0;
  bool active = false;
  ActivationScope() {
    ACTCTXA act{};
    act.cbSize = sizeof act;
    act.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    act.hModule = dialogModule();
    act.lpResourceName = MAKEINTRESOURCEA(kManifestResourceId);
    context = CreateActCtxA(&act);
    if (context != INVALID_HANDLE_VALUE) active = ActivateActCtx(context, &cookie) != FALSE;
  }
  ~ActivationScope() {
    if (active) DeactivateActCtx(0, cookie);
    if (context != INVALID_HANDLE_VALUE) ReleaseActCtx(context);
  }
};

// Image decoding needs COM on this thread; an apartment the host set up differently is used
// as it is.
struct ComScope {
  bool owned = false;
  ComScope() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    owned = hr == S_OK || hr == S_FALSE;
  }
  ~ComScope() {
    if (owned) CoUninitialize();
  }
};

}  // namespace

bool runMainDialog(PluginData* data) {
  ComScope com;
  ActivationScope activation;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  HWND parent = nullptr;
  if (gModule.record) {
    PlatformData* platform = hostPlatformData();
    parent = platform ? static_cast<HWND>(platform->hwnd) : nullptr;
  }
  const INT_PTR result = DialogBoxParamA(dialogModule(), "DISSOLVESANSPARAM", parent, mainDialogProc,
                                         reinterpret_cast<LPARAM>(data));
  gMainDialog = nullptr;
  return result == kOkId;
}
