// Float RGBA colour, the pixel value that travels through the framework.
#pragma once

struct ColorRGBA {
  float red, green, blue, alpha;
};
