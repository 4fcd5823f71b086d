// The export's progress dialog (its runner is declared with the export, files/psdexport.h).
#pragma once
#include <windows.h>

#include <cstdint>

// Static 2 shows (a + b x layers written) x 100 / (b x c) percent while the dialog is open.
void showProgressPercent(int32_t a, int32_t b, int32_t c);
// The percentage of (layers written + fraction).
void showProgressFraction(double fraction);
// The open progress dialog, or null.
HWND exportProgressWindow();
