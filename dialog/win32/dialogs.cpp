// Windows dialog entry points: the colour chooser and the folder refresh's cursor.
#include <windows.h>
#include <commdlg.h>


#include "dialog/colourchoice.h"
#include "dialog/dialogs.h"
#include "dialog/win32/controldraw.h"
#include "host/hostrecord.h"

// The host's colour picker when it offers one, else the system's colour dialog.
bool chooseDialogColor(void* owner, RGBColor* colour, const char* prompt) {
  const int byHost = chooseColorWithHost(gModule.record ? hostColorServices() : nullptr, prompt, colour);
  if (byHost >= 0) return byHost == 1;
  static COLORREF custom[16];
  CHOOSECOLORA choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = static_cast<HWND>(owner);
  choose.hInstance = reinterpret_cast<HWND>(dialogModule());
  choose.rgbResult = windowsColourValue(*colour);
  choose.lpCustColors = custom;
  choose.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;  // the system chooser has no prompt line
  if (!ChooseColorA(&choose)) return false;
  *colour = colourFromWindowsValue(choose.rgbResult);
  return true;
}

void setBusyCursor(bool busy) { SetCursor(LoadCursorA(nullptr, busy ? IDC_WAIT : IDC_ARROW)); }
