// Drawing of the main dialog's controls and of its preview with GDI.
#pragma once
#include <windows.h>

#include <cstdint>

#include "dialog/maindialog.h"

HINSTANCE dialogModule();
// Draws a bitmap resource stretched into the rectangle, from its 1x (first) or its 2x (second)
// bitmap, whichever is nearer the target's size; false when no bitmap could be loaded.
bool drawBitmapFit(HDC dc, RECT r, int32_t first, int32_t second);
// Draws one control into the device context (the dialog's client coordinates).
void drawControl(MainDialog* d, HWND window, HDC dc, int32_t id);
void drawAllControls(MainDialog* d, HWND window, HDC dc);
// The owner-drawn colour swatch, with the state bits Windows passes (ODS_*).
void drawSwatch(MainDialog* d, HDC dc, int32_t id, RECT r, UINT itemState);
void eraseDialogBackground(HWND window, HDC dc, bool whiteFirst);
// The rendered preview picture, framed and centred in the preview control; with whiteFill the
// rest of the control's inner area is painted white.
void paintPreview(MainDialog* d, HWND window, HDC dc, bool whiteFill);
