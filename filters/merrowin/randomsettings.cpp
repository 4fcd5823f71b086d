// Merrowin's random settings (the dice) and the new-seed command.
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "imaging/colorspaces.h"
#include "imaging/random.h"
#include "parameters.h"
#include "randomsettings.h"

namespace {

// Two draws, in this order, multiplied and divided in integers.
int32_t drawProduct(int32_t hi) {
  // Draws a and b in that order, then truncates their product over 100, so the result runs from 0
  // to hi*hi/100: 0..49 for hi = 70 and 0..64 for hi = 80.
  int32_t a = randomInRange(0, hi);
  int32_t b = randomInRange(0, hi);
  return a * b / 100;
}

// Keeps the last three decimal digits of a non-negative draw and scales them into 0..0.999; for
// example, 12345 gives 0.345.
inline float fromDraw(int32_t draw) { return static_cast<float>(draw % 1000) * 0.001f; }

// The negated test sends NaN as well as zero and negative values to 0, and values at or above the
// top to 65535; the rest truncate, so 0.5 gives 32767.
inline uint16_t toChannel(float v) {
  float scaled = v * 65535.0f;
  if (!(scaled > 0)) return 0;
  if (scaled >= 65535.0f) return 65535;
  return static_cast<uint16_t>(scaled);
}

}  // namespace

// Picks a sector from the whole part of 6*hue and blends with its fraction f; for example, hue
// 0.55 gives 3.3, sector 3, f 0.3 and pure colour (0, 0.7, 1).
void hsvToRgb(float hue, float saturation, float value, float rgb[3]) {
  float six = 6.0f * hue;
  int32_t sector = static_cast<int32_t>(six);
  float f = six - static_cast<float>(sector);
  // Hue 1.0 lands in sector 6 with f = 0 and so gives the red of hue 0.
  if (sector >= 6 || sector < 0) sector = 0;
  float pure[3];
  switch (sector) {
    case 0: pure[0] = 1; pure[1] = f; pure[2] = 0; break;
    case 1: pure[0] = 1 - f; pure[1] = 1; pure[2] = 0; break;
    case 2: pure[0] = 0; pure[1] = 1; pure[2] = f; break;
    case 3: pure[0] = 0; pure[1] = 1 - f; pure[2] = 1; break;
    case 4: pure[0] = f; pure[1] = 0; pure[2] = 1; break;
    default: pure[0] = 1; pure[1] = 0; pure[2] = 1 - f; break;
  }
  // Saturation 0 gives grey at the given value, and saturation 1 gives the pure colour times
  // value.
  for (int i = 0; i < 3; ++i) rgb[i] = (1.0f - saturation * (1.0f - pure[i])) * value;
}

// The order of the draws is fixed, so a given random state always gives the same settings.
void randomizeMerrowin(MerrowinParameters* m) {
  const bool complex = m->style == kStyleComplex;
  m->waviness = static_cast<float>(randomInRange(10, 70));
  m->complexity = static_cast<float>(randomInRange(0, 60));
  m->brilliance = static_cast<float>(randomInRange(30, 60));
  m->blur = static_cast<float>(drawProduct(70));
  m->perspective = static_cast<float>(randomInRange(20, 80));
  m->altitude = static_cast<float>(randomInRange(1, 90));
  // Complex draws the shared values first and then replaces four of them, so those earlier draws
  // are used up in both styles.
  if (complex) {
    m->complexity = static_cast<float>(randomInRange(10, 90));
    m->brilliance = static_cast<float>(randomInRange(20, 80));
    m->blur = static_cast<float>(drawProduct(80));
    // Scales the product draw by a second fraction of up to 0.8, so blur can be fractional, up to
    // 51.2.
    m->blur = static_cast<float>(randomInRange(0, 80)) * m->blur / 100.0f;
    m->altitude = static_cast<float>(randomInRange(1, 50));
  }
  m->size = static_cast<float>(randomInRange(20, 100));
  m->height = static_cast<float>(randomInRange(0, 60));
  m->undulation = static_cast<float>(randomInRange(3, 80));
  m->seed = nextRandom() & 2047;

  // All six colour draws are taken before either conversion. Water hue runs 0.375..0.725, with
  // saturation 0.2..0.7 and value 0.1..0.3. Glitter hue runs 0.083..0.167, with saturation 0..0.4
  // and value 0.5..1.
  if (complex) {
    int32_t r[6];
    for (int32_t& draw : r) draw = nextRandom();
    float water[3], glitter[3];
    hsvToRgb((fromDraw(r[0]) - 0.5f) * 0.35f + 0.55f, fromDraw(r[1]) * 0.5f + 0.2f,
             fromDraw(r[2]) * 0.2f + 0.1f, water);
    hsvToRgb(static_cast<float>(fromDraw(r[3]) / 12.0 + 0.08333333333333333), fromDraw(r[4]) * 0.4f,
             fromDraw(r[5]) * 0.5f + 0.5f, glitter);
    for (int i = 0; i < 3; ++i) {
      m->waterColour[i] = toChannel(water[i]);
      m->glitterColour[i] = toChannel(glitter[i]);
    }
    // The early return means only Complex writes glitterColour; Simple leaves it as it was.
    return;
  }
  // Simple: a dark blue varied in hue, saturation and lightness, often black.
  float hue, saturation, lightness;
  rgbToHsl(0.04f, 0.05f, 0.21f, &hue, &saturation, &lightness);
  // All four draws are taken every time, so c is used up even when the colour ends up black.
  const int32_t a = randomInRange(0, 100);
  const int32_t b = randomInRange(0, 100);
  const int32_t c = randomInRange(0, 100);
  const int32_t d = randomInRange(0, 100);
  hue += static_cast<float>(a - 50) * 0.05f;
  saturation = static_cast<float>(b) * 0.01f * saturation;
  // d from 41 to 100 gives black; otherwise c scales the base lightness by 0..2.
  lightness = d < 41 ? static_cast<float>(c) * 0.02f * lightness : 0.0f;
  float rgb[3];
  hslToRgb(hue, saturation, lightness, &rgb[0], &rgb[1], &rgb[2]);
  for (int i = 0; i < 3; ++i) m->waterColour[i] = toChannel(rgb[i]);
}

bool handleNewSeedCommand(int32_t command) {
  if (command != kNewSeedCommand) return false;
  merrowinOf(gModule.parameters).seed = nextRandom() & 2047;
  return true;
}

// The PluginData argument is unused; only the global parameters change.
void randomizeParameters(PluginData*) { randomizeMerrowin(&merrowinOf(gModule.parameters)); }
