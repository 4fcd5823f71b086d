// Orvella's random settings: the Dice command and the two colour draws.
#include "randomsettings.h"

#include "host/hooks.h"
#include "host/hostrecord.h"
#include "imaging/colorspaces.h"
#include "imaging/random.h"
#include "parameters.h"

namespace {

// Truncates: 1.0 gives 65535 and 0.5 gives 32767.
uint16_t channelFromUnit(float v) { return static_cast<uint16_t>(v * 65535.0f); }

}  // namespace

RGBColor randomHueColor(int32_t b, float saturation) {
  float r = 0, g = 0, bl = 0;
  hslToRgb(static_cast<float>(b) / 255.0f, saturation, 0.5f, &r, &g, &bl);
  return RGBColor{channelFromUnit(r), channelFromUnit(g), channelFromUnit(bl)};
}

void randomizeTintColor(PluginParameters* p) {
  // Saturation is at most 0.14, which keeps the tint pale.
  const int32_t a = randomInRange(0, 255);
  const int32_t b = randomInRange(0, 255);
  orvellaParameters(p).tintColor = randomHueColor(b, static_cast<float>(a) / 255.0f * 0.14f);
}

void randomizeGuideColor(PluginParameters* p) {
  // Saturation lies in 0.8..1.0, which keeps the guide vivid.
  const int32_t a = randomInRange(0, 255);
  const int32_t b = randomInRange(0, 255);
  orvellaParameters(p).guideColor =
      randomHueColor(b, static_cast<float>(a) / 255.0f * 0.2f + 0.8f);
}

void randomizeParameters(PluginData*) {
  PluginParameters* p = gModule.parameters;
  OrvellaParameters& o = orvellaParameters(p);
  OrvellaKeptFields& k = orvellaKeptFields(p);
  // The draws run in this fixed order, so one seed always gives the same settings.
  k.k1 = randomInRange(0, 100);
  k.k2 = randomInRange(0, 100);
  k.k3 = randomInRange(0, 100);
  k.k4 = randomInRange(0, 100);
  // detailSize is drawn from only the lower half of its 0..100 slider.
  o.detailSize = randomInRange(0, 50);
  o.glowSize = randomInRange(0, 100);
  o.colorize = 100;
  // Colorize stays at full strength unless this extra draw exceeds 90.
  if (randomInRange(0, 100) > 90) o.colorize = randomInRange(0, 100);
  o.colorSaturation = 50 + randomInRange(0, 50);
  o.softGlow = randomInRange(5, 50);
  k.k5 = randomInRange(0, 30);
  o.gamma = randomInRange(0, 100);
  // K8 and K18 are never drawn here and keep their values; the two colours are left to their own
  // buttons.
  k.k6 = randomInRange(0, 1);
  k.k7 = randomInRange(0, 1);
  o.harshGlow = randomInRange(0, 100);
  k.k9 = randomInRange(30, 70);
  o.contrast = randomInRange(0, 100);
  o.dryMix = randomInRange(0, 100);
  k.k14 = randomInRange(25, 37);
  k.k15 = 25;
  k.k16 = 50 + randomInRange(0, 50);
  k.k17 = randomInRange(0, 1);
  o.detailMix = randomInRange(0, 100);
  k.k12 = randomInRange(0, 100);
  k.k13 = randomInRange(0, 20);
  o.softGlowMix = randomInRange(0, 100);
  o.harshGlowMix = randomInRange(20, 80);
  k.k10 = randomInRange(0, 100);
  k.k11 = randomInRange(0, 50);
}
