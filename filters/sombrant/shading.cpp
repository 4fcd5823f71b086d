// Sombrant's per-pixel mathematics.
#include "shading.h"

#include <algorithm>
#include <cmath>

#include "host/hostrecord.h"
#include "imaging/colorspaces.h"
#include "imaging/rowsampler.h"
#include "imaging/samplers.h"
#include "imaging/seventap.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Pixels after their source colour, side by side: the lifted alpha, the colour's HSL (or the
// colour itself when the conversion is left to the caller), the distance and the vignette's.
template <int Lanes>
struct PixelStarts {
  alignas(16) float r[Lanes], g[Lanes], b[Lanes], a[Lanes];
  alignas(16) float h[Lanes], sat[Lanes], l[Lanes];
  alignas(16) float d[Lanes], e[Lanes];
  alignas(16) int32_t convert[Lanes];  // -1: h, sat and l are still to be worked out from r, g and b
};

// The pixel's steps up to its HSL with `sample(n, f)` the source colour at (u, v) between
// levels n and n + 1, from its distance d, focus scale m and vignette distance e. With
// `deferHsl` a pixel that needs only the plain conversion is left for the caller to convert.
template <int Lanes, typename Sample>
inline void startPixelAt(const SombrantShading& s, float u, float v, float d, float m, float e, Sample sample,
                         bool deferHsl, PixelStarts<Lanes>* out, int lane) {
  // Focus blur: a coarser pyramid level the farther the pixel lies.
  int32_t n;
  float f;
  // The whole clear area has scale 1, whose log2 is exactly 0: level 0, no call needed.
  splitLevel(m == 1.0f ? 0.0f : focusLevel(m, s.topLevel), &n, &f);
  ColorRGBA c{0.0f, 0.0f, 0.0f, 0.0f};
  if (s.highQuality) sampleImage7Tap(s.source, n, f, u, v, &c);
  else c = sample(n, f);
  float r = c.red, g = c.green, b = c.blue, a = c.alpha;

  // The alpha is lifted here and once more when the framework composites the pixel.
  float h = 0.0f, sat = 0.0f, l = 0.0f;
  bool convert = false;
  a *= 1.007f;
  if (a < 0.0f) {
    a = 0.0f;
  } else {
    if (a > 1.0f) a = 1.0f;
    if (a > 0.0f) {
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
      } else if (deferHsl) {
        convert = true;
      } else {
        rgbToHsl(r, g, b, &h, &sat, &l);
      }
    }
  }
  out->r[lane] = r, out->g[lane] = g, out->b[lane] = b, out->a[lane] = a;
  out->h[lane] = h, out->sat[lane] = sat, out->l[lane] = l;
  out->d[lane] = d;
  out->e[lane] = e;
  out->convert[lane] = convert ? -1 : 0;
}

template <int Lanes, typename Sample>
inline void startPixel(const SombrantShading& s, float u, float v, Sample sample, bool deferHsl,
                       PixelStarts<Lanes>* out, int lane) {
  const float d = shapeDistance(s.shape, u, v, s.centerX, s.centerY, s.clearRadius);
  const float e = s.centerVignette ? shapeDistance(s.shape, u, v, 0.5f, 0.5f, s.clearRadius) : d;
  startPixelAt(s, u, v, d, focusScale(s, d), e, sample, deferHsl, out, lane);
}

// The steps after the HSL: saturation, dampening, vignette and sepia.
inline ColorRGBA finishPixel(const SombrantShading& s, const PixelStarts<1>& p) {
  const float d = p.d[0];
  float h = p.h[0], sat = p.sat[0], r, g, b;

  // Saturation: a negative factor flips the hue to its complement.
  sat *= d * s.saturationFactor + 1.0f;
  if (sat < 0.0f) {
    sat = -sat;
    h += 0.5f;
  }
  sat = clampUnit(sat);
  h -= std::trunc(h);
  hslToRgb(h, sat, p.l[0], &r, &g, &b);

  // Dampen: saturated colours darken with distance.
  const float s2 = hslSaturation(r * 0.5f, g * 0.5f, b * 0.5f);
  const float dampen = clampUnit(d * s.dampenAmount * 7.0f * s2);
  r *= 1.0f - dampen;
  g *= 1.0f - dampen;
  b *= 1.0f - dampen;

  // Vignette, mixed in the square-root space.
  const float vig = clampUnit(p.e[0] * s.vignetteAmount);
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

  return ColorRGBA{r, g, b, p.a[0]};
}

template <typename Sample>
inline ColorRGBA shadePixel(const SombrantShading& s, float u, float v, Sample sample) {
  PixelStarts<1> p;
  startPixel(s, u, v, sample, false, &p, 0);
  return finishPixel(s, p);
}

#if defined(__SSE2__)
// finishPixel (and the plain rgbToHsl before it) for four pixels side by side: each lane the
// scalar steps in their order, every branch a selection between both of its results.
namespace four {

inline __m128 select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
// std::max(a, b) is a < b ? b : a, std::min(a, b) b < a ? b : a: maxps and minps with the
// operands swapped give the same lane for ties and unordered lanes.
inline __m128 maxOf(__m128 a, __m128 b) { return _mm_max_ps(b, a); }
inline __m128 minOf(__m128 a, __m128 b) { return _mm_min_ps(b, a); }
inline __m128 number(float v) { return _mm_set1_ps(v); }

inline __m128 clampUnit(__m128 v) {
  const __m128 zero = _mm_setzero_ps(), one = number(1.0f);
  return select(_mm_cmplt_ps(v, zero), zero, select(_mm_cmpgt_ps(v, one), one, v));
}

// std::trunc: whole numbers from the integer conversion below 2^23 in magnitude, the sign
// kept for results of zero; larger values and non-numbers are their own truncation.
inline __m128 truncate(__m128 v) {
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(0x80000000u)));
  const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, v), number(8388608.0f));
  const __m128 whole = _mm_or_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(v)), _mm_and_ps(v, sign));
  return select(small, whole, v);
}

// The HSL saturation from the largest and smallest channels and the lightness.
inline __m128 saturation(__m128 mx, __m128 mn, __m128 lightness) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 d = _mm_sub_ps(mx, mn);
  const __m128 divisor = select(_mm_cmple_ps(lightness, number(0.5f)), _mm_add_ps(mx, mn),
                                _mm_sub_ps(_mm_sub_ps(number(2.0f), mx), mn));
  const __m128 divided = select(_mm_cmpgt_ps(divisor, zero), _mm_div_ps(d, divisor), number(1.0f));
  return select(_mm_cmple_ps(lightness, zero), zero, select(_mm_cmple_ps(d, zero), d, divided));
}

inline void rgbToHsl(__m128 r, __m128 g, __m128 b, __m128* hue, __m128* sat, __m128* lightness) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 mx = maxOf(r, maxOf(g, b));
  const __m128 mn = minOf(r, minOf(g, b));
  const __m128 l = _mm_mul_ps(_mm_add_ps(mn, mx), number(0.5f));
  const __m128 d = _mm_sub_ps(mx, mn);
  const __m128 rc = _mm_div_ps(_mm_sub_ps(mx, r), d);
  const __m128 gc = _mm_div_ps(_mm_sub_ps(mx, g), d);
  const __m128 bc = _mm_div_ps(_mm_sub_ps(mx, b), d);
  const __m128 redMost = select(_mm_cmpneq_ps(g, mn), _mm_sub_ps(number(1.0f), gc), _mm_add_ps(number(5.0f), bc));
  const __m128 greenMost = select(_mm_cmpneq_ps(b, mn), _mm_sub_ps(number(3.0f), bc), _mm_add_ps(number(1.0f), rc));
  const __m128 blueMost = select(_mm_cmpeq_ps(r, mn), _mm_add_ps(number(3.0f), gc), _mm_sub_ps(number(5.0f), rc));
  const __m128 h = select(_mm_cmpeq_ps(r, mx), redMost, select(_mm_cmpeq_ps(g, mx), greenMost, blueMost));
  const __m128 noHue = _mm_or_ps(_mm_cmple_ps(l, zero), _mm_cmple_ps(d, zero));
  *hue = select(noHue, zero, _mm_mul_ps(h, number(0.16666667f)));
  *sat = saturation(mx, mn, l);
  *lightness = l;
}

inline void hslToRgb(__m128 hue, __m128 sat, __m128 l, __m128* r, __m128* g, __m128* b) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 m2 = select(_mm_cmple_ps(l, number(0.5f)), _mm_mul_ps(_mm_add_ps(number(1.0f), sat), l),
                           _mm_sub_ps(_mm_add_ps(l, sat), _mm_mul_ps(l, sat)));
  const __m128 black = _mm_cmple_ps(m2, zero);
  const __m128 m1 = _mm_sub_ps(_mm_mul_ps(number(2.0f), l), m2);
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(0x80000000u)));
  const __m128 h6 = select(_mm_cmplt_ps(_mm_andnot_ps(sign, hue), number(1e8f)), _mm_mul_ps(number(6.0f), hue), zero);
  __m128i sector = _mm_cvttps_epi32(h6);
  const __m128 f = _mm_sub_ps(h6, _mm_cvtepi32_ps(sector));
  sector = _mm_andnot_si128(_mm_cmpgt_epi32(sector, _mm_set1_epi32(5)), sector);
  const __m128 v = _mm_mul_ps(_mm_sub_ps(m2, m1), f);
  const __m128 q = _mm_sub_ps(m2, v);
  const __m128 t = _mm_add_ps(m1, v);
  const __m128 s0 = _mm_castsi128_ps(_mm_cmpeq_epi32(sector, _mm_setzero_si128()));
  const __m128 s1 = _mm_castsi128_ps(_mm_cmpeq_epi32(sector, _mm_set1_epi32(1)));
  const __m128 s2 = _mm_castsi128_ps(_mm_cmpeq_epi32(sector, _mm_set1_epi32(2)));
  const __m128 s3 = _mm_castsi128_ps(_mm_cmpeq_epi32(sector, _mm_set1_epi32(3)));
  const __m128 s4 = _mm_castsi128_ps(_mm_cmpeq_epi32(sector, _mm_set1_epi32(4)));
  // Sectors 0 to 4 by name; 5, and any other, as the default case.
  __m128 red = select(s0, m2, select(s1, q, select(s2, m1, select(s3, m1, select(s4, t, m2)))));
  __m128 green = select(s0, t, select(s1, m2, select(s2, m2, select(s3, q, select(s4, m1, m1)))));
  __m128 blue = select(s0, m1, select(s1, m1, select(s2, t, select(s3, m2, select(s4, m2, q)))));
  *r = _mm_andnot_ps(black, red);
  *g = _mm_andnot_ps(black, green);
  *b = _mm_andnot_ps(black, blue);
}

// shapeDistance for four pixels of one row.
inline __m128 distance(int32_t shape, __m128 u, float v, float centerX, float centerY, float clear) {
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(0x80000000u)));
  __m128 d;
  if (shape == kShapeWide) {
    d = _mm_sub_ps(number(std::fabs(v - centerY)), number(clear));
  } else if (shape == kShapeTall) {
    d = _mm_sub_ps(_mm_andnot_ps(sign, _mm_sub_ps(u, number(centerX))), number(clear));
  } else {
    const __m128 du = _mm_sub_ps(u, number(centerX));
    const float dv = v - centerY;
    d = _mm_sub_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(du, du), number(dv * dv))), number(clear));
  }
  const __m128 zero = _mm_setzero_ps();
  return select(_mm_cmplt_ps(d, zero), zero, d);
}

// The distances, focus scales and vignette distances of four pixels of one row.
inline void startDistances(const SombrantShading& s, const float* us, float v, PixelStarts<4>* p,
                           float m[4]) {
  const __m128 u = _mm_loadu_ps(us);
  const __m128 d = distance(s.shape, u, v, s.centerX, s.centerY, s.clearRadius);
  __m128 scale = _mm_add_ps(_mm_mul_ps(d, number(s.focusScale)), number(1.0f));
  scale = select(_mm_cmplt_ps(scale, number(1.0f)), number(1.0f), scale);
  _mm_store_ps(p->d, d);
  _mm_storeu_ps(m, scale);
  _mm_store_ps(p->e, s.centerVignette ? distance(s.shape, u, v, 0.5f, 0.5f, s.clearRadius) : d);
}

// Four pixels' finished colours into out, four floats each.
void finishPixels(const SombrantShading& s, const PixelStarts<4>& p, float* out) {
  const __m128 zero = _mm_setzero_ps(), one = number(1.0f);
  const __m128 dv = _mm_load_ps(p.d);
  __m128 hue, sv, lv;
  {
    __m128 ch, cs, cl;
    rgbToHsl(_mm_load_ps(p.r), _mm_load_ps(p.g), _mm_load_ps(p.b), &ch, &cs, &cl);
    const __m128 mask = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(p.convert)));
    hue = select(mask, ch, _mm_load_ps(p.h));
    sv = select(mask, cs, _mm_load_ps(p.sat));
    lv = select(mask, cl, _mm_load_ps(p.l));
  }

  // Saturation.
  sv = _mm_mul_ps(sv, _mm_add_ps(_mm_mul_ps(dv, number(s.saturationFactor)), one));
  const __m128 flip = _mm_cmplt_ps(sv, zero);
  sv = select(flip, _mm_xor_ps(sv, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(0x80000000u)))), sv);
  hue = select(flip, _mm_add_ps(hue, number(0.5f)), hue);
  sv = clampUnit(sv);
  hue = _mm_sub_ps(hue, truncate(hue));
  __m128 rv, gv, bv;
  hslToRgb(hue, sv, lv, &rv, &gv, &bv);

  // Dampen.
  {
    const __m128 half = number(0.5f);
    const __m128 hr = _mm_mul_ps(rv, half), hg = _mm_mul_ps(gv, half), hb = _mm_mul_ps(bv, half);
    const __m128 mx = maxOf(hr, maxOf(hg, hb));
    const __m128 mn = minOf(hr, minOf(hg, hb));
    const __m128 s2 = saturation(mx, mn, _mm_mul_ps(_mm_add_ps(mn, mx), half));
    const __m128 dampen = clampUnit(
        _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(dv, number(s.dampenAmount)), number(7.0f)), s2));
    const __m128 keep = _mm_sub_ps(one, dampen);
    rv = _mm_mul_ps(rv, keep);
    gv = _mm_mul_ps(gv, keep);
    bv = _mm_mul_ps(bv, keep);
  }

  // Vignette.
  {
    const __m128 vig = clampUnit(_mm_mul_ps(_mm_load_ps(p.e), number(s.vignetteAmount)));
    const __m128 rr = _mm_mul_ps(rv, rv), gg = _mm_mul_ps(gv, gv), bb = _mm_mul_ps(bv, bv);
    rv = _mm_sqrt_ps(_mm_add_ps(rr, _mm_mul_ps(_mm_sub_ps(number(s.vignetteSquared[0]), rr), vig)));
    gv = _mm_sqrt_ps(_mm_add_ps(gg, _mm_mul_ps(_mm_sub_ps(number(s.vignetteSquared[1]), gg), vig)));
    bv = _mm_sqrt_ps(_mm_add_ps(bb, _mm_mul_ps(_mm_sub_ps(number(s.vignetteSquared[2]), bb), vig)));
  }

  // Sepia.
  {
    const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(number(0.3f), rv), _mm_mul_ps(number(0.59f), gv)),
                                _mm_mul_ps(number(0.11f), bv));
    const __m128 q = _mm_mul_ps(_mm_mul_ps(number(4.0f), y), _mm_sub_ps(one, y));
    const __m128 base = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(number(2.0f), y), y), y);
    const __m128 amount = clampUnit(s.uniformSepia ? number(s.sepiaAmount)
                                                   : _mm_mul_ps(_mm_mul_ps(dv, number(s.sepiaAmount)), number(2.5f)));
    rv = _mm_add_ps(rv, _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(number(s.sepiaColor[0]), q), base), rv), amount));
    gv = _mm_add_ps(gv, _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(number(s.sepiaColor[1]), q), base), gv), amount));
    bv = _mm_add_ps(bv, _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(number(s.sepiaColor[2]), q), base), bv), amount));
  }

  // Back to one colour per pixel.
  __m128 av = _mm_load_ps(p.a);
  _MM_TRANSPOSE4_PS(rv, gv, bv, av);
  _mm_storeu_ps(out, rv);
  _mm_storeu_ps(out + 4, gv);
  _mm_storeu_ps(out + 8, bv);
  _mm_storeu_ps(out + 12, av);
}

}  // namespace four
#endif

}  // namespace

ColorRGBA shadeSombrantPixel(const SombrantShading& s, float u, float v) {
  return shadePixel(s, u, v, [&](int32_t n, float f) { return sampleImageNormalized(s.source, n, f, u, v); });
}

ColorRGBA shadeSombrantPixelOnRow(const SombrantShading& s, RowSampler* row, float u, float v) {
  return shadePixel(s, u, v, [&](int32_t n, float f) { return sampleRowNormalized(row, n, f, u); });
}

void shadeSombrantRun(const SombrantShading& s, RowSampler* row, RowSamplerColumn* columns, const float* us,
                      int32_t count, float v, float* out) {
  auto sample = [&](int32_t i) {
    RowSamplerColumn* column = columns ? columns + i : nullptr;
    return [row, column, us, i](int32_t n, float f) { return sampleRowColumn(row, column, n, f, us[i]); };
  };
  auto one = [&](int32_t i) {
    const ColorRGBA c = shadePixel(s, us[i], v, sample(i));
    float* o = out + 4 * i;
    o[0] = c.red, o[1] = c.green, o[2] = c.blue, o[3] = c.alpha;
  };
#if defined(__SSE2__)
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    PixelStarts<4> p;
    alignas(16) float m[4];
    four::startDistances(s, us + i, v, &p, m);
    for (int k = 0; k < 4; ++k) startPixelAt(s, us[i + k], v, p.d[k], m[k], p.e[k], sample(i + k), true, &p, k);
    four::finishPixels(s, p, out + 4 * i);
  }
  for (; i < count; ++i) one(i);
#else
  for (int32_t i = 0; i < count; ++i) one(i);
#endif
}
