/*
 * Converts between the framework's 16-bit colour components and packed 8-bit Windows colour
 * values, and runs the host's colour picker. Only the high byte of each component crosses to 8
 * bits, and bytes come back multiplied by 256. For the picker, the prompt becomes a
 * length-prefixed string and the colour goes out as three 0..255 components; the result is written
 * back only when the host reports success.
 */
#include "dialog/colourchoice.h"

#include <algorithm>
#include <cstring>

uint32_t windowsColourValue(const RGBColor& colour) {
  // Example: red 0xABCD, green 0x1200, blue 0xFF00 packs to 0x00FF12AB; the low bytes are lost.
  return static_cast<uint32_t>(colour.red >> 8) | static_cast<uint32_t>(colour.green >> 8) << 8 |
         static_cast<uint32_t>(colour.blue >> 8) << 16;
}

RGBColor colourFromWindowsValue(uint32_t value) {
  RGBColor c;
  c.red = static_cast<uint16_t>((value & 0xFF) << 8);
  c.green = static_cast<uint16_t>((value >> 8 & 0xFF) << 8);
  c.blue = static_cast<uint16_t>((value >> 16 & 0xFF) << 8);
  return c;
}

int chooseColorWithHost(ColorServicesProc services, const char* prompt, RGBColor* colour) {
  if (!services) return -1;
  Str255 pascalPrompt = {};
  // A null prompt gives an empty prompt, and a prompt longer than 255 bytes is cut to 255.
  const size_t n = std::min<size_t>(prompt ? std::strlen(prompt) : 0, 255);
  pascalPrompt[0] = static_cast<unsigned char>(n);
  if (n) std::memcpy(pascalPrompt + 1, prompt, n);

  ColorServicesInfo info;
  std::memset(&info, 0, sizeof info);
  info.infoSize = static_cast<int32_t>(sizeof info);  // the host checks it against its own layout
  info.selector = plugIncolorServicesChooseColor;
  info.sourceSpace = 0;  // RGB in, RGB out
  info.resultSpace = 0;
  info.colorComponents[0] = static_cast<int16_t>(colour->red >> 8);
  info.colorComponents[1] = static_cast<int16_t>(colour->green >> 8);
  info.colorComponents[2] = static_cast<int16_t>(colour->blue >> 8);
  info.selectorParameter.pickerPrompt = &pascalPrompt;
  // The colour is written only after this check, so a failing host leaves it as it was.
  if (services(&info) != 0) return 0;
  // The components come back as 0..255; anything beyond is the host's error, kept to a byte.
  auto component = [](int16_t v) { return static_cast<uint16_t>(std::clamp<int>(v, 0, 255) << 8); };
  colour->red = component(info.colorComponents[0]);
  colour->green = component(info.colorComponents[1]);
  colour->blue = component(info.colorComponents[2]);
  return 1;
}
