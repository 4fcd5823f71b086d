// Shows a filter module's main-dialog template with its artwork in place, for screenshots of
// the layout and the look (scripts/screenshots): the standard controls as Windows draws them,
// image buttons with their icons, and the painted placeholders filled from the control table
// (slider skins with the thumb in the middle, labels, swatches, the pad, the memory dots, the
// thumbnail frame, the pictures). Not the product's dialog: nothing responds, and it closes
// itself after a few seconds.
//
// usage: <filter>_templateview.exe <module.8bf> [seconds]
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "dialog/wicimage.h"
#include "dialogtables.h"
#if defined(QM_DIALOG_MERROWIN)
#include "dialoglayout.h"
#endif

namespace {

#if defined(QM_DIALOG_MERROWIN)
using Info = MerrowinControlInfo;
Info infoOf(int id) { return merrowinControlInfo(id); }
const char* labelOf(int index) { return merrowinParameterLabel(index); }
#else
using Info = ControlInfo;
Info infoOf(int id) { return controlInfo(id); }
const char* labelOf(int index) { return parameterLabel(index); }
#endif

HMODULE gArt;
int gSeconds = 4;

// Returns the control's rectangle in the dialog's client coordinates, or an all-zero rectangle
// when the template has no control with that id; paint relies on that empty result to skip unused
// ids.
RECT itemRect(HWND dialog, int id) {
  RECT r = {0, 0, 0, 0};
  HWND item = GetDlgItem(dialog, id);
  if (!item) return r;
  GetWindowRect(item, &r);
  // Passing two points converts both the top-left and bottom-right corners from screen coordinates
  // in one call.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Scales the whole bitmap into r; COLORONCOLOR drops pixel rows instead of blending them.
void stretch(HDC dc, HBITMAP bitmap, const RECT& r) {
  BITMAP b;
  if (!bitmap || !GetObjectA(bitmap, sizeof b, &b)) return;
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, bitmap);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, src, 0, 0, b.bmWidth,
             b.bmHeight, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
}

void drawBitmap(HDC dc, int id, const RECT& r) {
  // Bitmaps come from the loaded module's resources and are deleted right after drawing.
  HBITMAP b = LoadBitmapA(gArt, MAKEINTRESOURCEA(id));
  stretch(dc, b, r);
  if (b) DeleteObject(b);
}

void drawJpeg(HDC dc, int id, const RECT& r) {
  HBITMAP b = static_cast<HBITMAP>(
      loadResourceBitmap(id, "JPEG", gArt, r.right - r.left, r.bottom - r.top));
  stretch(dc, b, r);
  if (b) DeleteObject(b);
}

void drawText(HDC dc, const char* text, RECT r, int alignment, double scale) {
  // The height is 8 points at 96 dpi times the dialog's scale, negative so it sets character
  // height: scale 1.5 gives -16 pixels.
  HFONT font = CreateFontA(-int(8 * scale * 96 / 72), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           ANTIALIASED_QUALITY, 1, "Arial");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0);
  // Alignment 1 is left, 0 is right, and any other value centres.
  const UINT align = alignment == 1 ? DT_LEFT : alignment == 0 ? DT_RIGHT : DT_CENTER;
  DrawTextA(dc, text, -1, &r, align | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
  SelectObject(dc, old);
  DeleteObject(font);
}

void paint(HWND dialog, HDC dc) {
  RECT client;
  GetClientRect(dialog, &client);
  HBRUSH grey = CreateSolidBrush(0xE2E2E2);
  FillRect(dc, &client, grey);
  DeleteObject(grey);
  WindowsRect whole{};
  controlRect(0, &whole);
  // Scale is the client width over the template's width from controlRect(0): a 600-pixel client
  // over a 400-unit template gives 1.5.
  const double scale = double(client.right) / (whole.right - whole.left);
  for (int id = 0; id < 200; ++id) {
    const Info info = infoOf(id);
    RECT r = itemRect(dialog, id);
    if (r.right <= r.left) continue;
    // Control 18 is always a white box with a grey frame, whatever the table says.
    if (id == 18) {
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      continue;
    }
    // Only the entry's primary id draws, so controls sharing an entry are painted once.
    if (info.primaryId != id) continue;
    switch (info.kind) {
      case 0: {
        drawBitmap(dc, info.skinBitmap, r);
        // s is the skin height over 13, and the thumb, 12s wide, sits midway between x0 and x1:
        // height 26 gives s 2, and a skin from 0 to 200 gives x0 2, x1 174 and a thumb from 88 to
        // 112.
        const double s = (r.bottom - r.top) / 13.0;
        const int x0 = int(r.left + s), x1 = int(r.right - 13 * s);
        const int left = (x1 - x0) / 2 + x0;
        RECT t = {left, int(r.top + s), int(left + 12 * s), int(r.bottom - s)};
        drawBitmap(dc, 120, t);
        break;
      }
      // A negative label index draws the fixed text centred; otherwise the table label is aligned
      // by the entry's minimum.
      case 1: drawText(dc, info.labelIndex < 0 ? "plain settings" : labelOf(info.labelIndex), r,
                       info.labelIndex < 0 ? 2 : info.minimum, scale); break;
      // The bottom is moved so the drawn area is square, using the control's width.
      case 9: r.bottom = r.top + (r.right - r.left); drawBitmap(dc, info.skinBitmap, r); break;
      // Ids divisible by 4 take JPEG 334, other ids divisible by 3 take 342, the rest 332: id 12
      // gives 334, id 9 gives 342, id 10 gives 332.
      case 25: drawJpeg(dc, 331 + (id % 4 == 0 ? 3 : id % 3 == 0 ? 11 : 1), r); break;
      case 26: drawBitmap(dc, 217, r); break;
      // For this kind the label index is the JPEG resource id.
      case 28: drawJpeg(dc, info.labelIndex, r); break;
      default: break;
    }
  }
}

INT_PTR CALLBACK proc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_INITDIALOG:
      for (int id = 0; id < 200; ++id) {
        const Info info = infoOf(id);
        // Only kind 7 entries get a 16 by 16 icon from the module on their button.
        if (info.kind != 7 || info.primaryId != id) continue;
        HANDLE icon = LoadImageA(gArt, MAKEINTRESOURCEA(info.icon), IMAGE_ICON, 16, 16, 0);
        SendDlgItemMessageA(dialog, id, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
      }
      // Timer 1 ends the dialog after gSeconds.
      SetTimer(dialog, 1, gSeconds * 1000, nullptr);
      return TRUE;
    // Erasing is skipped because paint fills the whole client area itself.
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dialog, &ps);
      paint(dialog, dc);
      EndPaint(dialog, &ps);
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      // COLORREF is blue-green-red, so control 7 is filled dark red and other owner-drawn items a
      // greyish blue.
      HBRUSH b = CreateSolidBrush(item->CtlID == 7 ? 0x0000C0 : 0x8C7378);
      FillRect(item->hDC, &item->rcItem, b);
      DeleteObject(b);
      return TRUE;
    }
    // A null brush lets static controls show the painted background behind them.
    case WM_CTLCOLORSTATIC: return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
    // The timer falls through to the same close as WM_CLOSE.
    case WM_TIMER:
    case WM_CLOSE: EndDialog(dialog, 0); return TRUE;
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <module.8bf> [seconds]\n", argv[0]);
    return 2;
  }
  if (argc > 2) gSeconds = std::atoi(argv[2]);
  gArt = LoadLibraryA(argv[1]);
  if (!gArt) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  // Common controls 6 from the module's own manifest, as the dialog does it.
  ACTCTXA context = {};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.hModule = gArt;
  context.lpResourceName = MAKEINTRESOURCEA(2);
  // Activates the manifest in the module's resource 2; if that fails the dialog is still shown
  // without it.
  HANDLE actx = CreateActCtxA(&context);
  ULONG_PTR cookie = 0;
  if (actx != INVALID_HANDLE_VALUE) ActivateActCtx(actx, &cookie);
  // DialogBoxParamA returns -1 when the template can't be loaded from the module.
  const INT_PTR result = DialogBoxParamA(gArt, "DISSOLVESANSPARAM", nullptr, proc, 0);
  if (actx != INVALID_HANDLE_VALUE) {
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(actx);
  }
  std::printf("templateview: dialog %s\n", result == -1 ? "missing" : "shown");
  return result == -1 ? 1 : 0;
}
