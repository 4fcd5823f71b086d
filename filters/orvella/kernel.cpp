// Orvella's per-pixel kernel.
#include "kernel.h"

#include <cmath>

#include "curves.h"
#include "imaging/colorspaces.h"
#include "imaging/portablemath.h"

// Read by tintSaturationFactor, which maps an entry of 4 to a factor of 0.1 and an entry of 255 to
// 1.0.
const uint8_t kTintSaturation[256] = {
    201, 192, 184, 175, 166, 158, 149, 141, 132, 124, 116, 108, 100, 93,  86,  78,
    72,  65,  58,  52,  47,  41,  36,  31,  26,  22,  19,  15,  12,  10,  8,   6,
    5,   4,   4,   4,   5,   6,   7,   9,   11,  13,  15,  18,  21,  25,  28,  32,
    36,  40,  44,  49,  53,  58,  62,  67,  72,  76,  81,  86,  90,  95,  99,  104,
    108, 112, 116, 120, 123, 127, 130, 134, 137, 140, 143, 146, 148, 151, 154, 156,
    159, 161, 164, 166, 169, 171, 173, 176, 178, 180, 183, 185, 187, 189, 192, 194,
    196, 198, 200, 202, 204, 206, 208, 210, 212, 214, 216, 217, 219, 221, 222, 224,
    226, 227, 229, 230, 231, 233, 234, 235, 236, 237, 238, 239, 240, 241, 241, 242,
    243, 243, 244, 244, 245, 245, 246, 246, 246, 246, 247, 247, 247, 247, 247, 247,
    247, 247, 247, 247, 247, 247, 247, 246, 246, 246, 246, 245, 245, 245, 245, 244,
    244, 244, 244, 243, 243, 243, 242, 242, 242, 242, 241, 241, 241, 240, 240, 240,
    240, 240, 239, 239, 239, 239, 239, 239, 239, 239, 238, 238, 238, 238, 238, 238,
    238, 238, 238, 238, 238, 239, 239, 239, 239, 239, 239, 239, 239, 239, 240, 240,
    240, 240, 240, 241, 241, 241, 241, 241, 242, 242, 242, 242, 243, 243, 243, 244,
    244, 244, 244, 245, 245, 245, 246, 246, 246, 247, 247, 247, 248, 248, 249, 249,
    249, 250, 250, 250, 251, 251, 252, 252, 252, 253, 253, 253, 254, 254, 255, 255,
};

namespace {

constexpr float kColorUnit = 1.5259022e-5f;  // 1 / 65535

float clampUnit(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

}  // namespace

// Mix sliders are used directly as weights. When all three are 0, only the dry grey counts, so the
// tone never divides by zero. colorSaturation 50 gives a factor of 1.0 (colours unchanged) and 40
// gives 0.8; harshGlowMix 50 gives a full-strength overlay.
OrvellaKernel makeOrvellaKernel(const OrvellaParameters& p, const FilterWorkTables& tables) {
  OrvellaKernel k;
  k.detailWeight = static_cast<float>(p.detailMix);
  k.dryWeight = static_cast<float>(p.dryMix);
  k.softGlowWeight = static_cast<float>(p.softGlowMix);
  k.weightSum = k.detailWeight + k.dryWeight + k.softGlowWeight;
  if (k.weightSum == 0.0f) {
    k.dryWeight = 1.0f;
    k.weightSum = 1.0f;
  }
  k.saturation = static_cast<float>(p.colorSaturation * 0.01 * 2);
  k.softGlow = static_cast<float>(p.softGlow * 0.01);
  k.harshGlowMix = static_cast<float>(2 * p.harshGlowMix * 0.01);
  k.tint[0] = static_cast<float>(p.tintColor.red) * kColorUnit;
  k.tint[1] = static_cast<float>(p.tintColor.green) * kColorUnit;
  k.tint[2] = static_cast<float>(p.tintColor.blue) * kColorUnit;
  k.colorize = static_cast<float>(p.colorize * 0.01);
  k.harshGlowCurve = tables.harshGlowCurve;
  k.contrastCurve = tables.contrastCurve;
  k.gammaCurve = tables.gammaCurve;
  return k;
}

// The inputs are squared first. lift moves from the darker of g and b towards the brighter one, by
// g itself, and soft then moves towards g + b by softGlow. After the weighted mean comes an
// overlay blend with the harsh-glow curve at b: with tone 0.25 and h 0.5 the overlay is 0.25, so
// nothing changes, while with tone 0.75 and h 1 it reaches 1.
float orvellaTone(const OrvellaKernel& k, float g, float e, float b) {
  g = g * g;
  e = e * e;
  b = b * b;
  const float low = g < b ? g : b;
  const float high = g < b ? b : g;
  const float lift = low + (high - low) * g;
  const float soft = lift + ((g + b) - lift) * k.softGlow;
  float tone = (e * k.detailWeight + g * k.dryWeight + soft * k.softGlowWeight) / k.weightSum;
  const float h = curveAt(k.harshGlowCurve, b);
  const float overlay = tone < 0.5f ? 2.0f * h * tone : 1.0f - 2.0f * (1.0f - h) * (1.0f - tone);
  tone = tone + (overlay - tone) * k.harshGlowMix;
  return clampUnit(tone);
}

// The contrast curve is applied first and the gamma curve to its result.
float orvellaLightness(const OrvellaKernel& k, float tone) {
  return std::sqrt(curveAt(k.gammaCurve, curveAt(k.contrastCurve, tone)));
}

float tintHueTurn(float l) {
  // At l = 1 the log is ln 10.1, about 2.3125, so the turn is 0. At l = 0 it is ln 0.1, about
  // -2.30, giving (-2.30 - 2.31) / 4.61 x 0.3, about -0.3.
  const double ln = logOf(static_cast<double>(10.0f * l + 0.1f));
  return static_cast<float>(0.3 * (ln - 2.312535524368286) / 4.61);
}

float tintSaturationFactor(float l) {
  // Clamping keeps the index within 0..255; l = 1 reads entry 255.
  const int32_t index = static_cast<int32_t>(255.0f * clampUnit(l));
  return 0.1f + 0.9f * static_cast<float>(kTintSaturation[index] - 4) / 251.0f;
}

void orvellaColor(const OrvellaKernel& k, float tone, float rgb[3]) {
  // s is a luma-weighted grey, and each channel is pushed away from or towards it; a saturation of
  // 0 leaves plain grey.
  const float s = 0.3f * rgb[0] + 0.59f * rgb[1] + 0.11f * rgb[2];
  for (int c = 0; c < 3; ++c) rgb[c] = s + (rgb[c] - s) * k.saturation;

  const float l = orvellaLightness(k, tone);
  float hue, saturation, lightness;
  rgbToHsl(rgb[0], rgb[1], rgb[2], &hue, &saturation, &lightness);
  // The pixel keeps its own hue and saturation, but its lightness is replaced by the one the tone
  // gives.
  hslToRgb(hue, saturation, l, &rgb[0], &rgb[1], &rgb[2]);

  // The tint at this lightness: a quadratic through black, the tint colour at 0.5 and white.
  const float q = 4.0f * l * (1.0f - l);
  const float base = 2.0f * l * l - l;
  float tinted[3] = {k.tint[0] * q + base, k.tint[1] * q + base, k.tint[2] * q + base};
  float tintHue, tintSaturation, tintLightness;
  rgbToHsl(tinted[0], tinted[1], tinted[2], &tintHue, &tintSaturation, &tintLightness);
  tintHue += tintHueTurn(l);
  // The hue is wrapped into 0..1 by dropping its integer part and lifting negatives: 0.1 - 0.3 =
  // -0.2 keeps integer part 0 and becomes 0.8.
  tintHue -= static_cast<float>(static_cast<int32_t>(tintHue));
  if (tintHue < 0.0f) tintHue += 1.0f;
  tintSaturation = clampUnit(tintSaturation * tintSaturationFactor(l));
  hslToRgb(tintHue, tintSaturation, clampUnit(l), &tinted[0], &tinted[1], &tinted[2]);
  // colorize 0 keeps the recoloured pixel, 1 replaces it with the tint.
  for (int c = 0; c < 3; ++c) rgb[c] = rgb[c] + (tinted[c] - rgb[c]) * k.colorize;

  rollOffHighlights(rgb);
}
