// Pictures of the main dialog decoded from the module's JPEG resources.
#pragma once
#include <windows.h>

#include <cstdint>

// Draws the JPEG resource stretched over the rectangle; nothing when it is missing.
void drawResourcePicture(HDC dc, int32_t resourceId, RECT r);
