/*
 * Builds one tooltip window for the main dialog and registers a tool for each control id below
 * kControlIdCount that has both a window and text from controlToolTip. Controls of kind
 * kControlIcon become rectangle tools in dialog coordinates, and all other controls become tools
 * named by their own window handle. The tooltip window is created with the dialog as its owner.
 */
#include "dialog/win32/tooltips.h"

#include <commctrl.h>

#include "dialog/tooltips.h"
#include "dialog/win32/controldraw.h"
#include "host/hooks.h"

HWND createControlToolTips(HWND dialog, const MainDialog& d) {
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, dialogModule(), nullptr);
  if (!tip) return nullptr;
  const DialogCommandIds& ids = dialogCommandIds();
  for (int32_t id = 0; id < kControlIdCount; ++id) {
    const int32_t kind = d.controls.kind[id];
    const char* text = controlToolTip(ids, id, kind);
    HWND item = GetDlgItem(dialog, id);
    if (!text || !item) continue;
    wchar_t wide[80];
    // The tool is skipped when its text is not valid UTF-8 or needs more than 80 wide characters,
    // terminator included.
    if (!MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 80)) continue;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = dialog;
    tool.hinst = dialogModule();
    tool.lpszText = wide;  // the tooltip keeps its own copy
    if (kind == kControlIcon) {
      // An icon static lets the mouse through to the dialog: the tool is its rectangle there.
      tool.uFlags = TTF_SUBCLASS;
      tool.uId = static_cast<UINT_PTR>(id);
      GetWindowRect(item, &tool.rect);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&tool.rect), 2);
    } else {
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.uId = reinterpret_cast<UINT_PTR>(item);
    }
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  return tip;
}
