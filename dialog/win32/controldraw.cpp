// Drawing of the main dialog's controls with GDI. Every drawing makes its own fonts, brushes,
// pens and bitmaps and deletes them at once.
#include "dialog/win32/controldraw.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "dialog/bitmapdraw.h"
#include "dialog/memorydots.h"
#include "dialog/win32/pictureseam.h"
#include "dialog/previewzoom.h"
#include "host/hooks.h"
#include "host/preview.h"

namespace {

// COLORREF values are stored as 0x00BBGGRR. kTrack, 0xFFDEDE, therefore has blue at 0xFF with red
// and green at 0xDE.
constexpr COLORREF kBackground = 0xE2E2E2;
constexpr COLORREF kDisabledGrey = 0x8C8C8C;
constexpr COLORREF kTrack = 0xFFDEDE;
constexpr COLORREF kDisabledTrack = 0xDEDEDE;
constexpr COLORREF kColoredLabelText = 0x967766;
constexpr int32_t kThumbBitmap = 120;
constexpr int32_t kFrameBitmap = 217;
constexpr int32_t kPadKnobIcon = 258;
constexpr int32_t kMerrowinPadKnobIcon = 308;

RECT toRect(const DialogRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Every fill and frame creates its brush and deletes it straight away, so no brush outlives the
// call.
void fillRect(HDC dc, RECT r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void frameRect(HDC dc, RECT r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

// A frame with one colour on the top and left edges and another on the bottom and right.
void bevelRect(HDC dc, RECT r, COLORREF topLeft, COLORREF bottomRight) {
  // Four one-pixel strips are drawn. The bottom and right strips come last, so the top-right and
  // bottom-left corner pixels end up in the bottomRight colour.
  fillRect(dc, RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
  fillRect(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
  fillRect(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  fillRect(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

// The rect shrinks by n on each side. Nothing stops it inverting when n is more than half its
// width or height.
void inset(RECT* r, int n) { r->left += n, r->top += n, r->right -= n, r->bottom -= n; }

HBITMAP loadBitmapResource(int32_t id) {
  // Ids of zero or below mean "no bitmap", which is why callers pass -1 for an absent second
  // image. LR_CREATEDIBSECTION loads the bitmap as a DIB section.
  if (id <= 0) return nullptr;
  return static_cast<HBITMAP>(LoadImageA(dialogModule(), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0,
                                         LR_CREATEDIBSECTION));
}

// Returns 0 when GetObjectA fails, for example for a null handle.
int32_t bitmapWidth(HBITMAP bitmap) {
  BITMAP info{};
  return GetObjectA(bitmap, sizeof info, &info) ? info.bmWidth : 0;
}

void stretchBitmap(HDC dc, HBITMAP bitmap, RECT r) {
  BITMAP info{};
  if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  // COLORONCOLOR drops rows and columns rather than blending them. The old mode is restored
  // afterwards, so the caller's DC is left unchanged.
  const int mode = SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0, info.bmWidth,
             info.bmHeight, SRCCOPY);
  SetStretchBltMode(dc, mode);
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace

// The second bitmap is only considered when its id is positive, differs from the first, and the
// first bitmap loaded; prefersSecondBitmap then decides from the first's width and the target
// width. If the first is missing, false is returned and the second is never tried.
bool drawBitmapFit(HDC dc, RECT r, int32_t first, int32_t second) {
  HBITMAP b1 = loadBitmapResource(first);
  int32_t chosen = first;
  if (second > 0 && second != first && b1 && prefersSecondBitmap(bitmapWidth(b1), r.right - r.left))
    chosen = second;
  HBITMAP bitmap = chosen == first ? b1 : loadBitmapResource(chosen);
  if (!bitmap) bitmap = b1;  // a missing 2x bitmap falls back to the 1x one
  const bool drawn = bitmap != nullptr;
  stretchBitmap(dc, bitmap, r);
  // The chosen bitmap may be b1 itself, so b1 is deleted only once, at the end.
  if (bitmap && bitmap != b1) DeleteObject(bitmap);
  if (b1) DeleteObject(b1);
  return drawn;
}

namespace {

HFONT createDialogFont(MainDialog* d, double points) {
  // The scaled size is truncated to whole points and then converted at 96 pixels per 72 points. At
  // scale 1, 8 points gives -(768 / 72) = -10. The negative height requests a character height
  // rather than a cell height.
  const int32_t scaled = static_cast<int32_t>(dialogScale(d, points));
  return CreateFontA(-(scaled * 96 / 72), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                     1, "Arial");
}

// One line of text in the rectangle, centred vertically, aligned by the label alignment.
void drawScaledText(MainDialog* d, HDC dc, RECT r, int32_t alignment, const char* text,
                    int32_t lineOffset, COLORREF colour, bool large) {
  if (!text) return;
  const double s = dialogScale(d, 1.0);
  // For small text the bottom edge is lifted by 2 scaled units and the whole rect is moved by
  // lineOffset. Labels pass -2, which lifts the rect two units.
  if (!large) {
    r.bottom -= static_cast<LONG>(2 * s);
    const LONG shift = static_cast<LONG>(lineOffset * s);
    r.top += shift, r.bottom += shift;
  }
  const LONG lineHeight = large ? static_cast<LONG>(std::trunc(10 * s)) : static_cast<LONG>(std::trunc(7 * s));
  // Worked example at scale 1 for a label 20 pixels high. The bottom drops to 18 high and the rect
  // shifts by -2. lineHeight is 7, so centre is (18 - 14) / 2 = 2, and the text's top lands back
  // on the original top.
  const LONG centre = ((r.bottom - r.top) - 2 * lineHeight) / 2;
  r.top += centre, r.bottom += centre;
  HFONT font = createDialogFont(d, large ? 10.0 : 8.0);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const COLORREF oldColour = SetTextColor(dc, colour);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const int length = static_cast<int>(std::strlen(text));
  SIZE size{};
  GetTextExtentPoint32A(dc, text, length, &size);
  // Large text always uses alignment 1, whatever the caller passed in.
  const int32_t left = alignedTextLeft(large ? 1 : alignment, r.left, r.right - r.left, size.cx);
  // Only r.top and the computed left are used, so the text is not clipped and may run past r.
  TextOutA(dc, left, r.top, text, length);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
  // The font is deselected before it is deleted, so the DC is never left holding a deleted font.
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

// The status line: the preset name centred in the line's rectangle by the font's own height and
// clipped to it, so every glyph lies inside the rectangle that the next text erases first.
void drawStatusLine(MainDialog* d, HDC dc, RECT r) {
  // The background is erased even when there is no text, so a cleared preset name leaves nothing
  // behind.
  fillRect(dc, r, kBackground);
  const char* text = d->parameters ? d->parameters->presetName : nullptr;
  if (!text || !text[0] || r.right <= r.left || r.bottom <= r.top) return;
  HFONT font = createDialogFont(d, 8.0);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const COLORREF oldColour = SetTextColor(dc, 0x000000);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const int length = static_cast<int>(std::strlen(text));
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SIZE size{};
  GetTextExtentPoint32A(dc, text, length, &size);
  const int32_t left = alignedTextLeft(2, r.left, r.right - r.left, size.cx);
  // The text is centred on the font's own height. A 16-pixel line with a 12-pixel font puts the
  // top at r.top + 2.
  const LONG top = r.top + ((r.bottom - r.top) - metrics.tmHeight) / 2;
  // ETO_CLIPPED clips the glyphs to r.
  ExtTextOutA(dc, left, top, ETO_CLIPPED, &r, text, static_cast<UINT>(length), nullptr);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

void drawSlider(MainDialog* d, HDC dc, int32_t id, RECT r) {
  const DialogControlState& c = d->controls;
  const bool enabled = c.enabled[id] != 0;
  if (r.right <= r.left || r.bottom <= r.top) return;
  fillRect(dc, r, kBackground);
  // A positive skin id is only tried for an enabled slider. If that bitmap is missing, or the
  // slider is disabled, a plain track is drawn instead; it is 2 pixels narrower and 1 pixel
  // shorter than the control.
  if (!(enabled && c.skin[id] > 0 && drawBitmapFit(dc, r, c.skin[id], -1))) {
    RECT track{r.left, r.top, r.right - 2, r.bottom - 1};
    if (enabled) {
      fillRect(dc, track, kTrack);
      frameRect(dc, track, 0x000000);
      RECT inner = track;
      inset(&inner, 1);
      bevelRect(dc, inner, kDisabledGrey, 0xFFFFFF);
    } else {
      // The disabled track reaches one pixel further right than the enabled one.
      track.right += 1;
      fillRect(dc, track, kDisabledTrack);
      frameRect(dc, track, kDisabledGrey);
    }
  }
  // A slider taller than it is wide counts as vertical and gets no thumb. A disabled slider gets
  // no thumb either.
  const bool vertical = (r.bottom - r.top) > (r.right - r.left);
  if (!enabled || vertical) return;
  // The thumb's place comes from the value within the control's minimum and maximum.
  const DialogRect thumb = sliderThumbRect(DialogRect{r.left, r.top, r.right, r.bottom},
                                           c.values.value[id], c.minimum[id], c.maximum[id]);
  RECT t = toRect(thumb);
  if (!drawBitmapFit(dc, t, kThumbBitmap, dialogCommandIds().thumbBitmap2x)) {
    fillRect(dc, t, 0x505050);  // the skins are missing: a plain thumb still shows the value
  }
}

void drawLabel(MainDialog* d, HDC dc, int32_t id, RECT r) {
  fillRect(dc, r, kBackground);
  const ControlInfo info = controlInfo(id);
  const COLORREF colour = d->controls.enabled[id] ? 0x000000 : kDisabledGrey;
  // The control info's minimum field serves as the alignment, and labelIndex picks the text. The
  // -2 lifts the line as traced in drawScaledText.
  drawScaledText(d, dc, r, info.minimum, parameterLabel(info.labelIndex), -2, colour, false);
}

void drawBar(MainDialog* d, HDC dc, int32_t id, RECT r) {
  frameRect(dc, r, 0x000000);
  RECT inner{r.left + 1, r.top + 1, r.right, r.bottom};
  // The filled width is worked out for one pixel less than the inner width. Black fills from the
  // left and white fills the rest.
  const int32_t filled = barFillWidth(d->controls.values.value[id], inner.right - inner.left - 1);
  fillRect(dc, RECT{inner.left, inner.top, inner.left + filled, inner.bottom}, 0x000000);
  fillRect(dc, RECT{inner.left + filled, inner.top, inner.right, inner.bottom}, 0xFFFFFF);
}

void drawIconInBox(HDC dc, int32_t icon, int x, int y, int size) {
  // LoadImageA picks the icon image that best fits the requested size. The icon is destroyed after
  // each draw.
  HICON h = static_cast<HICON>(
      LoadImageA(dialogModule(), MAKEINTRESOURCEA(icon), IMAGE_ICON, size, size, 0));
  if (!h) return;
  DrawIconEx(dc, x, y, h, size, size, 0, nullptr, DI_NORMAL);
  DestroyIcon(h);
}

void drawLine(HDC dc, int x0, int y0, int x1, int y1, int width, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, width, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void drawPad(MainDialog* d, HDC dc, int32_t id, RECT r) {
  const DialogControlState& c = d->controls;
  const bool enabled = c.enabled[id] != 0;
  // The pad is forced square, with its height equal to its width.
  r.bottom = r.top + (r.right - r.left);
  // Merrowin's pad carries a 2x face and draws its line from the centre.
  const bool merrowinLook = c.second[id] > 0;
  fillRect(dc, r, kBackground);
  if (enabled)
    drawBitmapFit(dc, r, c.skin[id], merrowinLook ? 304 : -1);
  else
    drawBitmapFit(dc, r, merrowinLook ? c.second[id] : c.disabledSkin[id], merrowinLook ? 305 : -1);
  if (!enabled) return;
  PadDrawing pad;
  // If padDrawing fails, the face stays drawn but there is no line and no knob.
  if (!padDrawing(DialogRect{r.left, r.top, r.right, r.bottom}, c.values.pad[id], merrowinLook, &pad))
    return;
  const COLORREF up = merrowinLook ? 0xBA6D43 : 0x00FFFF;
  // pad.upward chooses between the look's own colour and 0xFF00FF.
  drawLine(dc, pad.lineX, pad.lineY, pad.knobX, pad.knobY, 2, pad.upward ? up : 0xFF00FF);
  // The knob box is 6 scaled units, and at least 1 pixel. Its top-left sits 2 scaled units above
  // and to the left of the knob point.
  const int box = static_cast<int>(6 * pad.scale);
  drawIconInBox(dc, merrowinLook ? kMerrowinPadKnobIcon : kPadKnobIcon,
                static_cast<int>(pad.knobX - 2 * pad.scale), static_cast<int>(pad.knobY - 2 * pad.scale),
                box > 0 ? box : 1);
}

void drawDial(MainDialog* d, HDC dc, int32_t id, RECT r) {
  const bool enabled = d->controls.enabled[id] != 0;
  int32_t needle[4];
  // The needle's two end points come from the control's top-left and its value. If that fails, not
  // even the face is drawn.
  if (!dialNeedleFor(r.left, r.top, d->controls.values.value[id], needle)) return;
  // The face is drawn at its own size from the top-left corner. r's width and height are not used.
  HBITMAP face = loadBitmapResource(enabled ? 110 : 109);
  if (face) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, face);
    BITMAP info{};
    GetObjectA(face, sizeof info, &info);
    BitBlt(dc, r.left, r.top, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(face);
  }
  if (enabled) drawLine(dc, needle[0], needle[1], needle[2], needle[3], 2, RGB(64, 64, 128));
}

// A memory dot: its skin by state, persistent flag and the pressed bit of the tracking.
void drawMemoryDot(MainDialog* d, HDC dc, int32_t id, RECT r) {
  const int32_t index = memoryDotIndex(id);
  if (index < 0) return;
  // Bit 1 of the value is the pressed flag.
  const bool pressed = (d->controls.values.value[id] & 2) != 0;
  // The skin is picked from the dot's state, its occupancy slot and the pressed flag.
  drawResourcePicture(dc, memoryDotSkin(memoryDotState(id), memoryDotOccupancy()[index], pressed), r);
}

// The frame card, and the shown dot's picture inside it. The picture never leaves the control,
// so the frame drawn again over the control is all it takes to take a picture away.
void drawThumbnail(MainDialog* d, HDC dc, RECT r) {
  // If the frame bitmap is missing, a grey frame is drawn in its place.
  if (!drawBitmapFit(dc, r, kFrameBitmap, -1)) frameRect(dc, r, kDisabledGrey);
  const WorkRecord* work = d->data ? d->data->workRecord : nullptr;
  // A picture is drawn only when the work record holds an image and the thumbnail is set to show.
  if (!work || !work->memoryDotImage || !memoryDots().thumbnailShown) return;
  const DialogRect p = dotThumbnailPictureRect(DialogRect{r.left, r.top, r.right, r.bottom});
  if (p.right <= p.left) return;
  // VRect takes its fields in the order top, left, bottom, right, unlike DialogRect.
  drawImageResampledToDc(dc, work->memoryDotImage, VRect{p.top, p.left, p.bottom, p.right});
}

bool rectOf(HWND window, int32_t id, RECT* out) {
  // The item's screen rect is converted into the dialog's client coordinates; a RECT maps as two
  // points.
  HWND item = GetDlgItem(window, id);
  if (!item || !GetWindowRect(item, out)) return false;
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(out), 2);
  return true;
}

}  // namespace

HINSTANCE dialogModule() {
  HMODULE module = nullptr;
  // This gets the module that contains this function rather than the host's executable. With
  // UNCHANGED_REFCOUNT there is nothing to free. If the lookup fails, the result is null.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&dialogModule), &module);
  return module;
}

void eraseDialogBackground(HWND window, HDC dc, bool whiteFirst) {
  RECT r;
  GetClientRect(window, &r);
  if (whiteFirst) fillRect(dc, r, 0xFFFFFF);
  fillRect(dc, r, kBackground);
}

void drawSwatch(MainDialog* d, HDC dc, int32_t id, RECT r, UINT state) {
  const bool disabled = (state & ODS_DISABLED) != 0;
  const bool focused = (state & ODS_FOCUS) != 0;
  const bool pressed = (state & ODS_SELECTED) != 0;
  RECT frame = r;
  // Disabled: one grey frame. Focused: an extra outer black frame, and everything moves in one
  // pixel. Not pressed: two raised bevels. Pressed: flat black and grey frames.
  if (disabled) {
    frameRect(dc, frame, kDisabledGrey);
  } else {
    if (focused) {
      frameRect(dc, frame, 0x000000);
      inset(&frame, 1);
    }
    if (!pressed) {
      bevelRect(dc, frame, 0xF0F0F0, 0x000000);
      RECT inner = frame;
      inset(&inner, 1);
      bevelRect(dc, inner, 0xFFFFFF, 0x808080);
    } else {
      frameRect(dc, frame, 0x000000);
      RECT inner = frame;
      inset(&inner, 1);
      frameRect(dc, inner, 0x808080);
    }
  }
  // Net effect: the face lies 2 pixels inside the frame at the left and top, and 1 pixel inside at
  // the right and bottom.
  RECT face = frame;
  inset(&face, 1);
  face.right += 1, face.bottom += 1;
  inset(&face, 1);
  fillRect(dc, face, 0xDEDEDE);
  const RGBColor c = d->controls.values.swatch[id];
  // The colour area is measured from r, not from the frame. Unfocused, r (0,0,20,20) becomes
  // (2,2,19,19).
  RECT colour = r;
  inset(&colour, focused ? 3 : 2);
  colour.right += 1, colour.bottom += 1;
  // Swatch channels are 16-bit, so shifting right by 8 keeps the high byte; 0xFFFF becomes 255.
  fillRect(dc, colour, RGB(c.red >> 8, c.green >> 8, c.blue >> 8));
  if (focused) {
    RECT f = r;
    inset(&f, 4);
    DrawFocusRect(dc, &f);
  }
}

void drawControl(MainDialog* d, HWND window, HDC dc, int32_t id) {
  // The id indexes the control arrays, so ids out of range return here, as does the zoom text.
  if (id == kZoomTextId || id < 0 || id >= kControlIdCount) return;
  RECT r;
  if (!rectOf(window, id, &r)) return;
  const DialogCommandIds& ids = dialogCommandIds();
  // The special ids are handled before the switch on kind, so their kind entries are never used
  // here.
  if (id == ids.statusLine) {
    drawStatusLine(d, dc, r);
    // Memory dots that reach into the line's rectangle are drawn over it again, as a whole
    // repaint (dots after the line) leaves them.
    for (int32_t dot = kFirstMemoryDotId; dot <= kLastMemoryDotId; ++dot) {
      RECT dr, common;
      if (rectOf(window, dot, &dr) && IntersectRect(&common, &dr, &r)) drawMemoryDot(d, dc, dot, dr);
    }
    return;
  }
  if (id == kDotThumbnailId) {
    drawThumbnail(d, dc, r);
    return;
  }
  if (id >= kFirstMemoryDotId && id <= kLastMemoryDotId) {
    drawMemoryDot(d, dc, id, r);
    return;
  }
  switch (d->controls.kind[id]) {
    case kControlSlider: drawSlider(d, dc, id, r); break;
    case kControlLabel: drawLabel(d, dc, id, r); break;
    case kControlBlank: fillRect(dc, r, kBackground); break;
    case kControlColoredLabel:
      fillRect(dc, r, kBackground);
      // Colored labels use large text, alignment 1 and no offset. The control's label field picks
      // the text.
      drawScaledText(d, dc, r, 1, parameterLabel(d->controls.label[id]), 0, kColoredLabelText, true);
      break;
    // Here the label field is used as the picture's resource id.
    case kControlPicture: drawResourcePicture(dc, d->controls.label[id], r); break;
    case kControlTwoState: drawBitmapFit(dc, r, d->controls.skin[id], d->controls.second[id]); break;
    case kControlBar: drawBar(d, dc, id, r); break;
    case kControlPad: drawPad(d, dc, id, r); break;
    case kControlDial: drawDial(d, dc, id, r); break;
    case kControlSwatch: {
      // The swatch is drawn on its own window's DC, in client coordinates, rather than at r in dc.
      // Only the disabled state is passed; focus and pressed are never set here.
      UINT state = IsWindowEnabled(GetDlgItem(window, id)) ? 0 : ODS_DISABLED;
      HDC own = GetDC(GetDlgItem(window, id));
      if (own) {
        RECT client;
        GetClientRect(GetDlgItem(window, id), &client);
        drawSwatch(d, own, id, client, state);
        ReleaseDC(GetDlgItem(window, id), own);
      }
      break;
    }
    default: break;
  }
}

void drawAllControls(MainDialog* d, HWND window, HDC dc) {
  // Ids are drawn in ascending order, so where rects overlap a later control paints over an
  // earlier one.
  for (int32_t id = 0; id < kControlIdCount; ++id) drawControl(d, window, dc, id);
}

// The planar 8-bit preview buffer as a top-down 24-bit bitmap at (left, top): the rows and
// columns of the placement only, read with the buffer's own width, so a buffer smaller than the
// area is never read past its end.
static void drawPreviewBuffer(HDC dc, const PluginData* data, int32_t bufferWidth, int32_t planeSize,
                       const PreviewPlacement& at) {
  const int32_t w = at.width, h = at.height;
  // DIB rows are padded to 4 bytes. A width of 5 needs 15 bytes, which rounds up to 16.
  const int32_t rowBytes = (w * 3 + 3) & ~3;
  std::vector<uint8_t> pixels;
  try {
    // If the allocation fails, the exception is caught and nothing is drawn.
    pixels.resize(static_cast<size_t>(rowBytes) * h);
  } catch (...) {
    return;
  }
  const uint8_t* planes = data->imageBuffer;
  // With more than two planes, red, green and blue follow one another, each planeSize bytes long.
  // Otherwise the first plane is used for all three channels.
  const bool colour = data->imagePlanes > 2;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = pixels.data() + static_cast<size_t>(y) * rowBytes;
    // Each row reads from (sourceY + y) * bufferWidth + sourceX in every plane, using the buffer's
    // own width.
    const size_t first = static_cast<size_t>(at.sourceY + y) * bufferWidth + at.sourceX;
    const uint8_t* red = planes + first;
    const uint8_t* green = colour ? red + planeSize : red;
    const uint8_t* blue = colour ? red + 2 * static_cast<size_t>(planeSize) : red;
    for (int32_t x = 0; x < w; ++x) {
      // DIB pixels are stored in blue, green, red order.
      row[3 * x + 0] = blue[x];
      row[3 * x + 1] = green[x];
      row[3 * x + 2] = red[x];
    }
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  // A negative height makes the DIB top-down, so row 0 is the top row.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biXPelsPerMeter = info.bmiHeader.biYPelsPerMeter = 10;
  // SetDIBits converts the rows into a bitmap compatible with the device, which is then blitted at
  // the placement.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  if (!bitmap) return;
  SetDIBits(dc, bitmap, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  BitBlt(dc, at.left, at.top, w, h, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(bitmap);
}

void paintPreview(MainDialog* d, HWND window, HDC dc, bool whiteFill) {
  RECT control;
  // If there is no preview control, nothing is drawn and previewArea is left unchanged.
  if (!rectOf(window, kPreviewId, &control)) return;
  RECT inner = control;
  inset(&inner, 2);
  // The frame lies one pixel outside the inner area on every side, so the white fill of the
  // inner area leaves all four edges standing.
  frameRect(dc, RECT{inner.left - 1, inner.top - 1, inner.right + 1, inner.bottom + 1}, 0x000000);
  PluginData* data = d->data;
  // The buffer keeps the size it was rendered at; the geometry below may describe another.
  const int32_t bufferWidth = data->imageWidth, bufferHeight = data->imageHeight;
  const int32_t planeSize = data->imagePlaneSize;
  // The buffer is only used when its planes are each width x height bytes and all of them fit
  // within imageBytes. Otherwise the frame and the white fill are still drawn, but no image.
  const bool whole = data->imageBuffer && bufferWidth > 0 && bufferHeight > 0 &&
                     data->imagePlanes >= 1 && planeSize == bufferWidth * bufferHeight &&
                     static_cast<int64_t>(planeSize) * data->imagePlanes <= data->imageBytes;
  // previewArea takes the inner area's size at the origin, in VRect's top, left, bottom, right
  // order.
  data->previewArea = VRect{0, 0, inner.bottom - inner.top, inner.right - inner.left};
  setPreviewZoom(data, d->parameters->zoom);
  // With no image the placement stays all zero, so the subtracted region is empty and the whole
  // inner area turns white.
  PreviewPlacement at{0, 0, 0, 0, 0, 0};
  if (whole && hostCanShowPreview()) {
    at = placePreviewImage(control.left, control.top, control.right, control.bottom, bufferWidth,
                           bufferHeight);
    if (at.width > 0) drawPreviewBuffer(dc, data, bufferWidth, planeSize, at);
  }
  if (!whiteFill) return;
  HRGN around = CreateRectRgn(inner.left, inner.top, inner.right, inner.bottom);
  HRGN image = CreateRectRgn(at.left, at.top, at.left + at.width, at.top + at.height);
  // Subtracting the image's rect means the white never covers the picture that was just drawn.
  CombineRgn(around, around, image, RGN_DIFF);
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  FillRgn(dc, around, white);
  DeleteObject(white);
  DeleteObject(image);
  DeleteObject(around);
}
