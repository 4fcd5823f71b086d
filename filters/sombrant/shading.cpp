// Sombrant's per-pixel mathematics.
#include "shading.h"

#include <algorithm>
#include <cmath>

#include "host/hostrecord.h"
#include "imaging/colorspaces.h"
#include "imaging/rowsampler.h"
#include "imaging/samplers.h"
#include "imaging/seventap.h"

namespace {

constexpr double kChannelScale = 1.5259022e-5;  // 1/65535
constexpr double kSqrtTwo = 1.414213562373095;
// log2 scaled once more by 1/ln 2: the focus level grows 1.4427 times faster than a plain
// octave per doubling of m.
constexpr double kFocusLevelFactor = 1.442695040888963;

inline float clampUnit(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// A level split into its integer part and fraction.
inline void splitLevel(float level, int32_t* n, float* f) {
  const float whole = std::floor(level);
  *n = static_cast<int32_t>(whole);
  *f = level - whole;
}

inline float clampLevel(float level, int32_t topLevel) {
  if (!(level > 0.0f)) return 0.0f;
  const float top = static_cast<float>(topLevel);
  return level > top ? top : level;
}

// HSL saturation of a colour: rgbToHsl's steps up to its saturation, the hue left out.
inline float hslSaturation(float r, float g, float b) {
  const float mx = std::max(r, std::max(g, b));
  const float mn = std::min(r, std::min(g, b));
  const float lightness = (mn + mx) * 0.5f;
  if (lightness <= 0.0f) return 0.0f;
  const float d = mx - mn;
  if (d <= 0.0f) return d;
  const float divisor = lightness <= 0.5f ? mx + mn : 2.0f - mx - mn;
  return divisor > 0.0f ? d / divisor : 1.0f;
}

}  // namespace

void imageAspectRatio(const PluginData* data, const PyramidImage* source, int32_t* width,
                      int32_t* height) {
  if (gModule.parameters->renderTarget == kTargetExport && source) {
    *width = source->width;
    *height = source->height;
    return;
  }
  *width = data->exportRect.right - data->exportRect.left;
  *height = data->exportRect.bottom - data->exportRect.top;
}

void pixelToCenteredUv(int32_t x, int32_t y, int32_t zoom, int32_t scrollX, int32_t scrollY,
                       int32_t width0, int32_t height0, float* u, float* v) {
  const double px = (x - 0.5) * zoom + scrollX + 0.5;
  const double py = (y - 0.5) * zoom + scrollY + 0.5;
  *u = static_cast<float>((2.0 * px + 1.0) / (2.0 * width0));
  *v = static_cast<float>((2.0 * py + 1.0) / (2.0 * height0));
}

void initSombrantShading(SombrantShading* s, const SombrantParameters& p,
                         const PyramidImage* source, int32_t width, int32_t height) {
  s->source = source;
  s->topLevel = source ? source->topLevel : 0;
  s->shape = p.shape;
  s->centerX = p.centerX;
  s->centerY = p.centerY;
  const bool band = p.shape == kShapeWide || p.shape == kShapeTall;
  s->clearRadius = static_cast<float>(band ? p.clearArea * 0.01 * 0.5 : p.clearArea * 0.01 / kSqrtTwo);
  const double focus = p.focus * 0.01;
  const double strength = focus * focus * 5.120000000000001;
  const int32_t side = width > height ? width : height;
  s->focusScale = static_cast<float>(side * 30 * 0.0009765625 * strength);
  s->colorBlurAmount = static_cast<float>(p.colorBlur * 0.01 * 2);
  s->colorBlurWidth = static_cast<float>(p.colorBlurWidth * 0.01 * 120);
  s->saturationFactor = static_cast<float>(p.saturation * 0.01 * 4 - 2);
  s->vignetteAmount = static_cast<float>(p.vignette * 0.01 * 4);
  s->dampenAmount = static_cast<float>(p.dampen * 0.01);
  s->sepiaAmount = static_cast<float>(p.sepia * 0.01);
  const uint16_t vignette[3] = {p.vignetteColor.red, p.vignetteColor.green, p.vignetteColor.blue};
  const uint16_t sepia[3] = {p.sepiaColor.red, p.sepiaColor.green, p.sepiaColor.blue};
  for (int c = 0; c < 3; ++c) {
    const float vc = static_cast<float>(vignette[c] * kChannelScale);
    s->vignetteSquared[c] = vc * vc;
    s->sepiaColor[c] = static_cast<float>(sepia[c] * kChannelScale);
  }
  s->highQuality = p.highQuality == 1;
  s->centerVignette = p.centerVignette != 0;
  s->uniformSepia = p.uniformSepia != 0;
}

float shapeDistance(int32_t shape, float u, float v, float centerX, float centerY, float clear) {
  float d;
  if (shape == kShapeWide) {
    d = std::fabs(v - centerY) - clear;
  } else if (shape == kShapeTall) {
    d = std::fabs(u - centerX) - clear;
  } else {
    const float du = u - centerX, dv = v - centerY;
    d = std::sqrt(du * du + dv * dv) - clear;
  }
  return d < 0.0f ? 0.0f : d;
}

float focusScale(const SombrantShading& s, float d) {
  const float m = d * s.focusScale + 1.0f;
  return m < 1.0f ? 1.0f : m;
}

float focusLevel(float m, int32_t topLevel) {
  return clampLevel(static_cast<float>(std::log2(static_cast<double>(m)) * kFocusLevelFactor),
                    topLevel);
}

namespace {

// The pixel's colour with `sample(n, f)` the source colour at (u, v) between levels n and n + 1.
template <typename Sample>
inline ColorRGBA shadePixel(const SombrantShading& s, float u, float v, Sample sample) {
  const float d = shapeDistance(s.shape, u, v, s.centerX, s.centerY, s.clearRadius);

  // Focus blur: a coarser pyramid level the farther the pixel lies.
  const float m = focusScale(s, d);
  int32_t n;
  float f;
  splitLevel(focusLevel(m, s.topLevel), &n, &f);
  ColorRGBA c{0.0f, 0.0f, 0.0f, 0.0f};
  if (s.highQuality) sampleImage7Tap(s.source, n, f, u, v, &c);
  else c = sample(n, f);
  float r = c.red, g = c.green, b = c.blue, a = c.alpha;

  // The alpha is lifted here and once more when the framework composites the pixel.
  float h = 0.0f, sat = 0.0f, l = 0.0f;
  a *= 1.007f;
  if (a < 0.0f) {
    a = 0.0f;
  } else {
    if (a > 1.0f) a = 1.0f;
    if (a > 0.0f) {
      rgbToHsl(r, g, b, &h, &sat, &l);
      float w = d * s.colorBlurAmount;
      if (w > 0.0f) {
        // Colour blur: the hue and saturation of a much wider neighbourhood.
        if (w > 1.0f) w = 1.0f;
        const float wide = s.colorBlurWidth + m;
        const float level =
            clampLevel(static_cast<float>(std::log2(static_cast<double>(wide > 1.0f ? wide : 1.0f))),
                       s.topLevel);
        int32_t bn;
        float bf;
        splitLevel(level, &bn, &bf);
        const ColorRGBA blurred = sample(bn, bf);
        float bh, bs, bl;
        rgbToHsl(blurred.red, blurred.green, blurred.blue, &bh, &bs, &bl);
        float br, bg, bb;
        hslToRgb(clampUnit(bh), clampUnit(bs), clampUnit(bl), &br, &bg, &bb);
        r += (br - r) * w;
        g += (bg - g) * w;
        b += (bb - b) * w;
        rgbToHsl(r, g, b, &h, &sat, &l);
      }
    }
  }

  // Saturation: a negative factor flips the hue to its complement.
  sat *= d * s.saturationFactor + 1.0f;
  if (sat < 0.0f) {
    sat = -sat;
    h += 0.5f;
  }
  sat = clampUnit(sat);
  h -= std::trunc(h);
  hslToRgb(h, sat, l, &r, &g, &b);

  // Dampen: saturated colours darken with distance.
  const float s2 = hslSaturation(r * 0.5f, g * 0.5f, b * 0.5f);
  const float dampen = clampUnit(d * s.dampenAmount * 7.0f * s2);
  r *= 1.0f - dampen;
  g *= 1.0f - dampen;
  b *= 1.0f - dampen;

  // Vignette, mixed in the square-root space.
  float e = d;
  if (s.centerVignette) e = shapeDistance(s.shape, u, v, 0.5f, 0.5f, s.clearRadius);
  const float vig = clampUnit(e * s.vignetteAmount);
  r = std::sqrt(r * r + (s.vignetteSquared[0] - r * r) * vig);
  g = std::sqrt(g * g + (s.vignetteSquared[1] - g * g) * vig);
  b = std::sqrt(b * b + (s.vignetteSquared[2] - b * b) * vig);

  // Sepia: the quadratic through black, the sepia colour at mid grey, and white.
  const float y = 0.3f * r + 0.59f * g + 0.11f * b;
  const float q = 4.0f * y * (1.0f - y);
  const float base = 2.0f * y * y - y;
  const float amount = clampUnit(s.uniformSepia ? s.sepiaAmount : d * s.sepiaAmount * 2.5f);
  r += (s.sepiaColor[0] * q + base - r) * amount;
  g += (s.sepiaColor[1] * q + base - g) * amount;
  b += (s.sepiaColor[2] * q + base - b) * amount;

  return ColorRGBA{r, g, b, a};
}

}  // namespace

ColorRGBA shadeSombrantPixel(const SombrantShading& s, float u, float v) {
  return shadePixel(s, u, v, [&](int32_t n, float f) { return sampleImageNormalized(s.source, n, f, u, v); });
}

ColorRGBA shadeSombrantPixelOnRow(const SombrantShading& s, RowSampler* row, float u, float v) {
  return shadePixel(s, u, v, [&](int32_t n, float f) { return sampleRowNormalized(row, n, f, u); });
}
