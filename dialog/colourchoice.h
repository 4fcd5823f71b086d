// Choosing a colour through the host's colour services, and the conversions between the
// framework's 16-bit colours and 8-bit Windows colour values.
#pragma once
#include <cstdint>

#include "host/pluginabi.h"

// 0x00BBGGRR from the high byte of each component.
uint32_t windowsColourValue(const RGBColor& colour);
// Each byte x 256.
RGBColor colourFromWindowsValue(uint32_t value);

// Asks the host's colour picker (prompt as its prompt line) for a colour starting at colour:
// 1 when a colour was chosen (colour holds it, each byte x 256), 0 when the host failed or the
// user cancelled (colour unchanged), -1 when no colour services are offered.
int chooseColorWithHost(ColorServicesProc services, const char* prompt, RGBColor* colour);
