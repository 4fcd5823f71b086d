// The picture controls wait for the module's image decoding: they draw nothing meanwhile.
#include "dialog/win32/pictureseam.h"

void drawResourcePicture(HDC, int32_t, RECT) {}
