// Placement and item rectangles shared by the framework's dialogs, and the refusal dialogs.
#pragma once
#include <windows.h>

// The item's window rectangle in the dialog's client coordinates; (-1, -1, -1, -1) without it.
RECT dialogItemRect(HWND window, int id);
// Centred across the parent's client area (the desktop's without a parent), a third down.
void centreDialog(HWND window);

int showRefusal1();
int showRefusal2();
int showRefusal3();
