// Pictures of the main dialog: the JPEG resource decoded at the control's size.
#include "dialog/win32/pictureseam.h"

#include "dialog/wicimage.h"
#include "dialog/win32/controldraw.h"

// Asks for the bitmap at the rectangle's size, then stretches from the bitmap's own size as
// GetObjectA reports it, so r is filled even when the two differ.
void drawResourcePicture(HDC dc, int32_t resourceId, RECT r) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0 || resourceId <= 0) return;
  HBITMAP bitmap = static_cast<HBITMAP>(loadResourceBitmap(resourceId, "JPEG", dialogModule(), w, h));
  if (!bitmap) return;
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  // The caller's stretch mode is restored after the copy.
  const int mode = SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, r.left, r.top, w, h, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  SetStretchBltMode(dc, mode);
  // The bitmap is deselected first, since GDI cannot delete a bitmap still selected into a device
  // context.
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(bitmap);
}
