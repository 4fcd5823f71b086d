// The main dialog's tooltips on Windows.
#pragma once
#include <windows.h>

#include "dialog/maindialog.h"

// One tooltip control for the dialog, owned by it (and so destroyed with it), holding a tool
// for every icon-only button; the dialog's set-up calls it once. Returns the tooltip window,
// or null when none could be made.
HWND createControlToolTips(HWND dialog, const MainDialog& d);
