// Sombrant's random settings (the Dice command).
#include <cmath>

#include "host/hooks.h"
#include "host/hostrecord.h"
#include "imaging/colorspaces.h"
#include "imaging/random.h"

void randomizeParameters(PluginData*) {
  PluginParameters* p = gModule.parameters;
  SombrantParameters& s = p->filterFirst;
  SombrantKeptFields& k = p->filterSecond;
  // The order of the draws is part of the behaviour: the same seed gives the same settings.
  s.colorBlurWidth = randomInRange(0, 70);
  k.k11 = randomInRange(0, 60);
  s.clearArea = randomInRange(30, 60);
  const int32_t a = randomInRange(0, 70);
  const int32_t b = randomInRange(0, 70);
  k.k10 = a * b / 100;
  s.vignette = randomInRange(20, 80);
  s.saturation = randomInRange(1, 90);
  s.sepia = randomInRange(20, 100);
  k.k1 = randomInRange(0, 60);
  s.dampen = randomInRange(3, 80);

  // A vignette colour around a dark blue: hue, saturation and lightness varied, and more often
  // than not plain black.
  float h, sat, l;
  rgbToHsl(0.04f, 0.05f, 0.21f, &h, &sat, &l);
  h = static_cast<float>(h + (randomInRange(0, 100) - 50) * 0.05);
  h -= std::floor(h);
  sat = static_cast<float>(randomInRange(0, 100) * 0.01 * sat);
  l = static_cast<float>(randomInRange(0, 100) * 0.02 * l);
  if (randomInRange(0, 100) > 40) l = 0.0f;
  float r, g, bl;
  hslToRgb(h, sat, l, &r, &g, &bl);
  s.vignetteColor.red = static_cast<uint16_t>(static_cast<int32_t>(r * 65535.0f));
  s.vignetteColor.green = static_cast<uint16_t>(static_cast<int32_t>(g * 65535.0f));
  s.vignetteColor.blue = static_cast<uint16_t>(static_cast<int32_t>(bl * 65535.0f));
}
