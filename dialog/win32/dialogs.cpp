// Windows dialog entry points: the about and information boxes, the colour chooser and the
// file dialogs.
#include <windows.h>
#include <commdlg.h>


#include "dialog/dialogs.h"
#include "host/hostrecord.h"

void showAboutBox(AboutRecord* about) {
  HWND parent = about && about->platformData ? static_cast<HWND>(about->platformData->hwnd) : nullptr;
  MessageBoxA(parent, kProductName, kProductName, MB_OK | MB_TASKMODAL);
}

bool chooseDialogColor(void* owner, RGBColor* colour, const char* prompt) {
  static COLORREF custom[16];
  CHOOSECOLORA choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = static_cast<HWND>(owner);
  choose.rgbResult = RGB(colour->red >> 8, colour->green >> 8, colour->blue >> 8);
  choose.lpCustColors = custom;
  choose.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
  (void)prompt;  // the system chooser has no prompt line
  if (!ChooseColorA(&choose)) return false;
  // Each 8-bit channel spreads over the full 16-bit range (255 -> 65535).
  colour->red = static_cast<uint16_t>(GetRValue(choose.rgbResult) * 257);
  colour->green = static_cast<uint16_t>(GetGValue(choose.rgbResult) * 257);
  colour->blue = static_cast<uint16_t>(GetBValue(choose.rgbResult) * 257);
  return true;
}

void showMainDialogAbout(void* owner) {
  MessageBoxA(static_cast<HWND>(owner), kProductName, kProductName, MB_OK | MB_ICONINFORMATION);
}

void showMainDialogInfo(void* owner) {
  MessageBoxA(static_cast<HWND>(owner),
              "Drag a slider or type a value; the preview follows. Undo swaps the last change.",
              kProductName, MB_OK | MB_ICONINFORMATION);
}

void closePopupWindows() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&closePopupWindows), &module);
  UnregisterClassA("LloPopupClass", module);
}
// Until the main dialog's controls are part of this build there is nothing to show or redraw.
void showPresetInDialog(PluginData*, void*) {}
void setBusyCursor(bool busy) { SetCursor(LoadCursorA(nullptr, busy ? IDC_WAIT : IDC_ARROW)); }
