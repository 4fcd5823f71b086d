// The 69 blend ("glue") modes: per-pixel blend, names, scripting codes and compositing.
#include "imaging/blendmodes.h"

#include <algorithm>
#include <cmath>

#include "imaging/colorspaces.h"
#include "imaging/mathhelpers.h"

namespace {

// 1.15 fixed point, 32768 = 1.0. The arithmetic is 64-bit: the top colour may exceed 1
// (the compositing spreads channel excess rather than capping it), and its products
// would overflow 32 bits long before it reaches the limit below.
typedef int64_t Fixed15;

// Multiplying a 1.15 value by this step gives its unit float: 16384 becomes 0.5, 32768 becomes
// 1.0.
constexpr float kFixedStep = 3.0517578125e-05f;  // 2^-15
// The top is held to 0..64 and the base to 0..1 before conversion (NaN counts as 0), which
// changes nothing for the colours the compositing delivers and keeps every product of the
// modes within 64 bits and every float result finite.
constexpr float kTopLimit = 64.0f;
// In unit terms the limit is 2^25, far beyond any product of held inputs, so only infinite or
// runaway float results reach it.
constexpr Fixed15 kFloatResultLimit = Fixed15{1} << 40;

// Positive values are capped at the limit; zero, negatives and NaN all give 0, because NaN > 0 is
// false.
float limitChannel(float v, float limit) { return v > 0.0f ? std::min(v, limit) : 0.0f; }

// Truncates toward zero; the inputs are already held to 0..64, so the product stays at most 2^21
// and converts exactly. For example, 0.5 gives 16384.
Fixed15 toFixed(float v) { return static_cast<Fixed15>(v * 32768.0f); }

// Truncation toward zero of a float-mode result, held within range so the conversion of
// an extreme value stays defined.
Fixed15 truncateResult(double v) {
  // Only NaN compares unequal to itself; it becomes 0.
  if (!(v == v)) return 0;
  if (v > static_cast<double>(kFloatResultLimit)) return kFloatResultLimit;
  if (v < -static_cast<double>(kFloatResultLimit)) return -kFloatResultLimit;
  return static_cast<Fixed15>(v);
}

// The float product may be infinite or NaN for a runaway model result, so it goes through
// truncateResult rather than a plain cast.
Fixed15 unitToFixed(float v) { return truncateResult(v * 32768.0f); }

Fixed15 clampUnit(Fixed15 v) { return std::min<Fixed15>(std::max<Fixed15>(v, 0), 32768); }

// When the control c is below half, the result is 2xc; otherwise it is the screen of x with 2c -
// 1. For example, x = 16384 and c = 8192 give (16384 * 8192) >> 14 = 8192, which is 0.25.
Fixed15 hardLight(Fixed15 x, Fixed15 c) {
  return c < 16384 ? (x * c) >> 14 : 32768 - (((32768 - x) * (32768 - c)) >> 14);
}

// When c is below half, x is capped at 2c; otherwise x is floored at 2c - 1. For example, c =
// 24576 (0.75) gives max(x, 16384).
Fixed15 pinLight(Fixed15 x, Fixed15 c) {
  return c < 16384 ? std::min(x, 2 * c) : std::max(x, 2 * c - 32768);
}

// The weights sum to 255, not 256, so white (32768 in each channel) gives a luma of 32640,
// slightly below 1.0.
Fixed15 luma8(const Fixed15 c[3]) { return (77 * c[0] + 150 * c[1] + 28 * c[2]) >> 8; }

float lumaUnit(const Fixed15 c[3]) { return static_cast<float>(luma8(c)) * kFixedStep; }

// 1 - |2l - 1|^4: 1 at mid lightness, 0 at black and white.
float midLightnessWeight(float lightness) {
  // For example, lightness 0.75 gives x = 0.5, x^4 = 0.0625 and a weight of 0.9375.
  const float x = std::fabs(2.0f * lightness - 1.0f);
  const float x2 = x * x;
  return 1.0f - x2 * x2;
}

struct Unit3 {
  float c[3];
};

Unit3 unitColour(const Fixed15 v[3]) {
  return {{static_cast<float>(v[0]) * kFixedStep, static_cast<float>(v[1]) * kFixedStep,
           static_cast<float>(v[2]) * kFixedStep}};
}

void storeModelColour(float r, float g, float b, Fixed15 out[3]) {
  out[0] = unitToFixed(r);
  out[1] = unitToFixed(g);
  out[2] = unitToFixed(b);
}

void fromHueSatLuma(float hue, float saturation, float luma, Fixed15 out[3]) {
  float r, g, b;
  hueSatLumaToRgb(hue, saturation, luma, &r, &g, &b);
  storeModelColour(r, g, b, out);
}

template <typename F>
inline void eachChannel(Fixed15 out[3], const Fixed15 t[3], const Fixed15 b[3], F f) {
  for (int c = 0; c < 3; ++c) out[c] = f(t[c], b[c]);
}

template <typename F>
inline void eachFloatChannel(Fixed15 out[3], const float t[3], const float b[3], F f) {
  // Each float result goes through unitToFixed, so NaN becomes 0 and runaway values are held at
  // the limit.
  for (int c = 0; c < 3; ++c) out[c] = unitToFixed(f(t[c], b[c]));
}

// Modes 46 and 47: mix toward the top by a weight from the top's own lightness and saturation.
void lightnessWeightedMix(const Fixed15 T[3], const Fixed15 B[3], bool bySaturation,
                          Fixed15 out[3]) {
  const Unit3 t = unitColour(T);
  float hue, saturation, lightness;
  rgbToHsl(t.c[0], t.c[1], t.c[2], &hue, &saturation, &lightness);
  // Mode 46 weights by saturation and mode 47 by its complement. For example, lightness 0.5 and
  // saturation 0.6 give w = 0.6 for mode 46 and 0.4 for mode 47.
  const float w = midLightnessWeight(lightness) * (bySaturation ? saturation : 1.0f - saturation);
  for (int c = 0; c < 3; ++c) {
    // The mix works on the 1.15 values as floats, so no unit conversion is needed; the result is
    // truncated toward zero.
    out[c] = truncateResult(static_cast<float>(B[c]) * (1.0f - w) + static_cast<float>(T[c]) * w);
  }
}

// Mode 53: hue and saturation as vectors, the top's moved toward the base's.
void frontal(const Fixed15 T[3], const Fixed15 B[3], Fixed15 out[3]) {
  const Unit3 t = unitColour(T), b = unitColour(B);
  float h1, s1, l1, h2, s2, l2;
  rgbToHsl(t.c[0], t.c[1], t.c[2], &h1, &s1, &l1);
  rgbToHsl(b.c[0], b.c[1], b.c[2], &h2, &s2, &l2);
  float x1, y1, x2, y2;
  // Each hue becomes an angle and each saturation a radius, so the two colours are points that can
  // be interpolated without wrapping the hue.
  polarToCartesian(&x1, &y1, h1 * kTwoPiFloat, s1);
  polarToCartesian(&x2, &y2, h2 * kTwoPiFloat, s2);
  // If either colour is black or white, w is 0 and the top's hue and saturation are kept
  // unchanged.
  const float w = midLightnessWeight(l1) * midLightnessWeight(l2);
  float angle, length;
  cartesianToPolar(x1 + (x2 - x1) * w, y1 + (y2 - y1) * w, &angle, &length);
  float r, g, bl;
  // The result takes the darker of the two lightnesses.
  hslToRgb(angle / kTwoPiFloat, length, std::min(l1, l2), &r, &g, &bl);
  storeModelColour(r, g, bl, out);
}

// Mode 59: the top's luma against the base's, as mode 58 compares channels.
void sinister(const Fixed15 T[3], const Fixed15 B[3], Fixed15 out[3]) {
  const Unit3 t = unitColour(T);
  float hue, saturation, y1;
  rgbToHueSatLuma(t.c[0], t.c[1], t.c[2], &hue, &saturation, &y1);
  const float y2 = lumaUnit(B);
  float v;
  if (y1 <= y2) {
    // If the top's luma is at most the base's, v falls from 1 toward 0.5. For example, y1 = 0.2
    // and y2 = 0.4 give 0.75. A black base gives 1.
    v = y2 > 0.0f ? 1.0f - 0.5f * y1 / y2 : 1.0f;
  } else {
    // If the top is brighter, v falls below 0.5. For example, y1 = 0.8 and y2 = 0.4 give 0.25.
    v = 0.5f * y2 / y1;
  }
  fromHueSatLuma(hue, saturation, std::min(v, 1.0f), out);
}

// Modes 60 and 61: a screen-like product of the lumas, steered by one of them near the ends.
void anteriorPosterior(const Fixed15 T[3], const Fixed15 B[3], bool fromTop, Fixed15 out[3]) {
  const Unit3 t = unitColour(T), b = unitColour(B);
  float h1, s1, y1, h2, s2, y2;
  rgbToHueSatLuma(t.c[0], t.c[1], t.c[2], &h1, &s1, &y1);
  rgbToHueSatLuma(b.c[0], b.c[1], b.c[2], &h2, &s2, &y2);
  const float p = y1 * y2;
  // (2 - p) p equals 1 - (1 - p)^2; for example, p = 0.5 gives 0.75.
  float v = (2.0f - p) * p;
  const float r = fromTop ? y1 : y2;
  // Above 0.8 the value is pulled toward the steering luma r; at r = 1 the factor is 1, so v
  // becomes r exactly. The check below does the same near 0.
  if (r > 0.8f) v = v + (r - 0.8f) * 5.0f * (r - v);
  if (r < 0.2f) v = v + (0.2f - r) * 5.0f * (r - v);
  v = std::min(std::max(v, 0.0f), 1.0f);
  fromHueSatLuma(fromTop ? h1 : h2, fromTop ? s1 : s2, v, out);
}

struct Lab {
  int32_t l, a, b;
};

Lab labOf(const Fixed15 c[3]) {
  Lab lab;
  rgbToLab(static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]), static_cast<int32_t>(c[2]),
           &lab.l, &lab.a, &lab.b, false);
  return lab;
}

void fromLab(Fixed15 l, Fixed15 a, Fixed15 b, Fixed15 out[3]) {
  int32_t r, g, bl;
  labToRgb(static_cast<int32_t>(l), static_cast<int32_t>(a), static_cast<int32_t>(b), &r, &g, &bl,
           false);
  out[0] = r;
  out[1] = g;
  out[2] = bl;
}

// The three 1.15 results of a mode, each before the final floor at 0.
void blendFixed(const Fixed15 T[3], const Fixed15 B[3], const float tf[3], const float bf[3],
                BlendMode mode, Fixed15 R[3]) {
  switch (mode) {
    case 2:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        // The weight w runs from 0 at a base of 0 or 1 up to 8192 (half, in 1.14 terms) at a base
        // of 0.5. So b = 0.5 averages top and base, while an extreme base returns the base itself.
        const Fixed15 w = b < 16384 ? b >> 1 : 16384 - (b >> 1);
        return (w * t + (16384 - w) * b) >> 14;
      });
      break;
    case 3:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        return std::min<Fixed15>(t + ((t * b) >> 15), 32768);
      });
      break;
    case 4:
    case 14:
      eachChannel(R, T, B,
                  [](Fixed15 t, Fixed15 b) { return ((32768 - t) * b + (32768 - b) * t) >> 15; });
      break;
    case 5:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return std::max(t, b); });
      break;
    case 6:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return std::min(t, b); });
      break;
    case 7:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return std::min<Fixed15>(t + b, 32768); });
      break;
    case 8:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return std::max<Fixed15>(t - b, 0); });
      break;
    case 9:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return (t * b) >> 15; });
      break;
    case 10:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return t + (((32768 - t) * b) >> 15); });
      break;
    case 11:
      // Modes 11 and 12 are the same curve with roles swapped. Here the top is the control; in
      // mode 12 the base is.
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return hardLight(b, t); });
      break;
    case 12:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return hardLight(t, b); });
      break;
    case 13:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        // m is 1 - tb, q is m², x is 1 - q, s is (1 - t)(1 - b) and u is s². The result is then
        // chosen by whether x is below half. For example, t = b = 0.5 gives x = 14336 and u =
        // 2048, so the result is (30720 * 14336) >> 14 = 26880, about 0.82.
        const Fixed15 m = 32768 - ((t * b) >> 15);
        const Fixed15 q = (m * m) >> 15;
        const Fixed15 x = 32768 - q;
        const Fixed15 s = 32768 - (((32768 - t) * b) >> 15) - t;
        const Fixed15 u = (s * s) >> 15;
        return x < 16384 ? ((32768 - u) * x) >> 14 : 32768 - ((u * q) >> 14);
      });
      break;
    case 15: {
      const Unit3 t = unitColour(T);
      float hue, saturation, luma;
      rgbToHueSatLuma(t.c[0], t.c[1], t.c[2], &hue, &saturation, &luma);
      // Keeps the top's hue and saturation but takes the base's luma; mode 16 below reverses the
      // roles.
      fromHueSatLuma(hue, saturation, lumaUnit(B), R);
      break;
    }
    case 16: {
      const Unit3 b = unitColour(B);
      float hue, saturation, luma;
      rgbToHueSatLuma(b.c[0], b.c[1], b.c[2], &hue, &saturation, &luma);
      fromHueSatLuma(hue, saturation, lumaUnit(T), R);
      break;
    }
    case 17:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        // u = b + 2t - 1; a dark top only floors it, a light top only caps it. For example, t =
        // 0.75 and b = 0.5 give 1.0.
        const Fixed15 u = b + 2 * t - 32768;
        return t < 16384 ? std::max<Fixed15>(u, 0) : std::min<Fixed15>(u, 32768);
      });
      break;
    case 18:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return pinLight(b, t); });
      break;
    case 19:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return pinLight(t, b); });
      break;
    case 20:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        // The mode works in 8-bit levels, with each capped at 255. The cap keeps both divisors at
        // least 1: 2a + 1 >= 1, and 511 - 2a >= 1.
        const Fixed15 a = std::min<Fixed15>((t + 1) >> 7, 255);
        const Fixed15 c = std::min<Fixed15>((b + 1) >> 7, 255);
        const Fixed15 v =
            a < 128 ? ((c - 255) * 256) / (2 * a + 1) + 255 : (c * 256) / (511 - 2 * a);
        if (v < 0) return Fixed15{0};
        // Levels below 255 are spread back to 15 bits, so 254 becomes 32512 | 127 = 32639. Levels
        // of 255 or more give exactly 1.0, and negative levels give 0.
        return v < 255 ? (v * 128) | (v >> 1) : Fixed15{32768};
      });
      break;
    case 21:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return clampUnit(2 * t - b); });
      break;
    case 22:
    case 23: {
      const Unit3 t = unitColour(T), b = unitColour(B);
      float tHue, tSaturation, tLuma, bHue, bSaturation, bLuma;
      rgbToHueSatLuma(t.c[0], t.c[1], t.c[2], &tHue, &tSaturation, &tLuma);
      rgbToHueSatLuma(b.c[0], b.c[1], b.c[2], &bHue, &bSaturation, &bLuma);
      if (mode == 22) {
        // Mode 22 takes the top's saturation with the base's hue and luma. Mode 23 takes the top's
        // hue with the base's saturation and luma.
        fromHueSatLuma(bHue, tSaturation, bLuma, R);
      } else {
        fromHueSatLuma(tHue, bSaturation, bLuma, R);
      }
      break;
    }
    case 24:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        // The result peaks at 1 where t + b = 1. For example, t = b = 0.25 give 0.5.
        const Fixed15 d = t + b - 32768;
        return 32768 - (d < 0 ? -d : d);
      });
      break;
    case 25:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        // Each term is (2v - 1)² in 1.15 form, so 0 and 1 both map to 1.0 and 0.5 maps to 0. For
        // example, t = 0 and b = 0.5 give d = 32768 and a result of 0.
        const Fixed15 d = (((t - 16384) * (t - 16384)) >> 13) - (((b - 16384) * (b - 16384)) >> 13);
        return clampUnit(32768 - (d < 0 ? -d : d));
      });
      break;
    case 26:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return t > b ? t - b : b - t; });
      break;
    case 27:
      // From half a top upward the mode works in 8-bit steps; its results can pass 1.0.
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        // Below half, the top moves the result from b² (at t = 0) to b (at t = 0.5).
        if (t < 16384) return ((((b * b) >> 15) * (16384 - t)) + b * t) >> 14;
        const Fixed15 e = 255 - (b >> 7);
        const Fixed15 a = t >> 7;
        return (255 - (((((e * e) >> 8) * (a - 130)) + (258 - a) * e) >> 7)) * 128;
      });
      break;
    case 28:
    case 29: {
      const Fixed15 yt = luma8(T), yb = luma8(B);
      // Mode 28 takes the whole base pixel when the top's luma is lower; mode 29 takes it when the
      // base's luma is lower. Equal lumas keep the top in both modes.
      const bool takeBase = mode == 28 ? yt < yb : yb < yt;
      for (int c = 0; c < 3; ++c) R[c] = takeBase ? B[c] : T[c];
      break;
    }
    case 30:
      // Computes b / (1 - t); for example, t = 0.5 and b = 0.25 give 0.5. A top of exactly 1 gives
      // 1.0, even over black.
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        // A top above 1 makes the divisor negative and the result clamps to 0.
        return t == 32768 ? Fixed15{32768} : clampUnit((b << 15) / (32768 - t));
      });
      break;
    case 31:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        // The + 1 keeps the divisor at least 1 for a black top, and the result then clamps to 0.
        // For example, t = 0.5 and b = 0.75 give about 0.5.
        return clampUnit(((b - 32768) * 32768) / (t + 1) + 32768);
      });
      break;
    case 32:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return ((32768 - t) * b + t * t) >> 15; });
      break;
    case 33:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return ((t - b + 32768) * b) >> 15; });
      break;
    case 34:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return ((b - t + 32768) * t) >> 15; });
      break;
    case 35:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return ((32768 - b) * t + b * b) >> 15; });
      break;
    // The bitwise modes work on the 1.15 bit patterns; "or" and "xor" can pass 1.0.
    case 36:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return t & b; });
      break;
    case 37:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return t | b; });
      break;
    case 38:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) { return t ^ b; });
      break;
    case 39:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        // The factor is 2^-30, which turns a product of two 1.15 values into a unit float. For
        // example, t = b = 0.5 give p = 0.25 and a result of 0.4375.
        const float p = static_cast<float>(static_cast<double>(t * b) * 9.3132257462e-10);
        return truncateResult((2.0 - p) * 32768.0 * p);
      });
      break;
    case 40:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        // Modes 40 to 45 nest pin light and hard light with different roles and inversions; each
        // stays within 0..1 for inputs within 0..1.
        return pinLight(pinLight(32768 - t, b), pinLight(t, b));
      });
      break;
    case 41:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        return pinLight(pinLight(32768 - b, t), pinLight(b, t));
      });
      break;
    case 42:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        return pinLight(32768 - hardLight(32768 - b, t), hardLight(t, b));
      });
      break;
    case 43:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        return pinLight(32768 - hardLight(32768 - b, 32768 - t), hardLight(32768 - t, b));
      });
      break;
    case 44:
      eachChannel(R, T, B,
                  [](Fixed15 t, Fixed15 b) { return pinLight(hardLight(t, b), hardLight(b, t)); });
      break;
    case 45:
      eachChannel(R, T, B,
                  [](Fixed15 t, Fixed15 b) { return pinLight(hardLight(b, t), hardLight(t, b)); });
      break;
    case 46:
    case 47:
      lightnessWeightedMix(T, B, mode == 46, R);
      break;
    // 48 to 51 mix each channel by a neighbouring channel of the top or the base.
    case 48:
      // The weight for red is the top's green, for green the top's blue, and for blue the top's
      // red. A zero weight keeps the top channel, and a full weight gives the base channel.
      R[0] = ((32768 - T[1]) * T[0] + T[1] * B[0]) >> 15;
      R[1] = ((32768 - T[2]) * T[1] + T[2] * B[1]) >> 15;
      R[2] = ((32768 - T[0]) * T[2] + T[0] * B[2]) >> 15;
      break;
    case 49:
      R[0] = ((32768 - T[2]) * T[0] + T[2] * B[0]) >> 15;
      R[1] = ((32768 - T[0]) * T[1] + T[0] * B[1]) >> 15;
      R[2] = ((32768 - T[1]) * T[2] + T[1] * B[2]) >> 15;
      break;
    case 50:
      // The weights come from the base's next channel; mode 51 below uses its previous channel.
      R[0] = ((32768 - B[1]) * T[0] + B[0] * B[1]) >> 15;
      R[1] = ((32768 - B[2]) * T[1] + B[1] * B[2]) >> 15;
      R[2] = ((32768 - B[0]) * T[2] + B[0] * B[2]) >> 15;
      break;
    case 51:
      R[0] = ((32768 - B[2]) * T[0] + B[0] * B[2]) >> 15;
      R[1] = ((32768 - B[0]) * T[1] + B[0] * B[1]) >> 15;
      R[2] = ((32768 - B[1]) * T[2] + B[1] * B[2]) >> 15;
      break;
    case 52:
      eachChannel(R, T, B,
                  [](Fixed15 t, Fixed15 b) { return t + b > 32768 ? Fixed15{32768} : Fixed15{0}; });
      break;
    case 53:
      frontal(T, B, R);
      break;
    case 54:
    case 55: {
      const Lab t = labOf(T), b = labOf(B);
      // Mode 54 multiplies the lightnesses and mode 55 screens them. In both, a and b are hard-lit
      // with the base's value as the control.
      const Fixed15 l = mode == 54 ? (Fixed15{t.l} * b.l) >> 15
                                   : 32768 - (((32768 - Fixed15{b.l}) * (32768 - t.l)) >> 15);
      fromLab(l, hardLight(t.a, b.a), hardLight(t.b, b.b), R);
      break;
    }
    case 56: {
      const Lab t = labOf(T), b = labOf(B);
      // Mode 56 pins the base by the top; mode 57 below pins the top by the base.
      fromLab(pinLight(b.l, t.l), pinLight(b.a, t.a), pinLight(b.b, t.b), R);
      break;
    }
    case 57: {
      const Lab t = labOf(T), b = labOf(B);
      fromLab(pinLight(t.l, b.l), pinLight(t.a, b.a), pinLight(t.b, b.b), R);
      break;
    }
    case 58: {
      const Unit3 t = unitColour(T), b = unitColour(B);
      eachFloatChannel(R, t.c, b.c, [](float tc, float bc) {
        float v;
        if (tc <= bc) {
          // This is the per-channel form of sinister's rule; for example, t = 0.25 and b = 0.5
          // give 0.75.
          v = bc > 0.0f ? 1.0f - tc / (2.0f * bc) : 1.0f;
        } else {
          v = bc / (2.0f * tc);
        }
        return std::min(v, 1.0f);
      });
      break;
    }
    case 59:
      sinister(T, B, R);
      break;
    case 60:
    case 61:
      anteriorPosterior(T, B, mode == 60, R);
      break;
    case 62:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        // Computes the screen s = 1 - (1 - t)(1 - b) and then squares it; for example, t = b = 0.5
        // give s = 0.75 and a result of 0.5625.
        const double product = static_cast<double>((32768 - t) * (32768 - b));
        const float s = static_cast<float>(1.0 - product * 9.3132257462e-10);
        return truncateResult(s * s * 32768.0f);
      });
      break;
    // 64 to 67 read the unquantised channels.
    case 64:
      eachFloatChannel(R, tf, bf, [](float t, float b) {
        const float u = 1.0f - b;
        // A base of 1 (or more) gives 1 directly rather than dividing by zero. For example, t = b
        // = 0.5 give 0.5.
        return u <= 0.0f ? 1.0f : std::min(t * t / u, 1.0f);
      });
      break;
    case 65:
      eachFloatChannel(R, tf, bf, [](float t, float b) {
        const float u = 1.0f - t;
        return u <= 0.0f ? 1.0f : std::min(b * b / u, 1.0f);
      });
      break;
    case 66:
    case 67: {
      const bool overBase = mode == 66;
      eachFloatChannel(R, tf, bf, [overBase](float t, float b) {
        const float x = overBase ? t : b;
        const float u = static_cast<float>(1.0 - static_cast<double>(overBase ? b : t));
        if (u <= 0.0f) return 1.0f;
        float v = static_cast<float>(0.5 * x * x / u);
        // Above 0.5, v is remapped to 1 - 0.25 / v, which meets the lower branch at 0.5 and
        // approaches 1. For example, x = 0.8 and u = 0.4 give v = 0.8 and a result of 0.6875.
        if (v > 0.5f) v = static_cast<float>(1.0 - 0.25 / v);
        return v;
      });
      break;
    }
    case 68:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        const Fixed15 s = t + b;
        // A sum above 1 is reflected back below 1; for example, 0.75 + 0.5 gives 0.75.
        return s > 32768 ? 65536 - s : s;
      });
      break;
    case 69:
      eachChannel(R, T, B, [](Fixed15 t, Fixed15 b) {
        // f is the top's distance to the nearer end; a base above half keeps f, and any other base
        // inverts it.
        const Fixed15 f = t > 16384 ? 32768 - t : t;
        return b > 16384 ? f : 32768 - f;
      });
      break;
    default:  // 1 and every value outside 2..69
      for (int c = 0; c < 3; ++c) R[c] = T[c];
      break;
  }
}

// Mode 63: the top normalised by its largest channel, which becomes the alpha.
void starbright(const float tf[3], ColorRGBA* out) {
  // The largest channel is capped at 1, so channels of a top above 1 are divided by at most 1. For
  // example, (0.5, 0.25, 0) gives (1, 0.5, 0) with alpha 0.5. All-zero channels give transparent
  // black.
  const float m = std::min(std::max(tf[0], std::max(tf[1], tf[2])), 1.0f);
  if (m <= 0.0f) {
    *out = ColorRGBA{0.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  *out = ColorRGBA{tf[0] / m, tf[1] / m, tf[2] / m, m};
}

// Entry 0 is empty so that a mode indexes its own name directly.
const char* const kBlendModeNames[kBlendModeCount + 1] = {
    "",
    "normal", "procedural +", "procedural -", "difference", "lighten", "darken", "add",
    "subtract", "multiply", "screen", "hard light", "overlay", "superlay", "exclusion", "color",
    "luminance", "linear light", "pin light", "spin light", "vivid a", "vivid b", "saturation",
    "hue", "similarity", "cross", "hard diff", "soft light", "bright", "dim", "dodge", "burn",
    "ace", "king", "queen", "jack", "and", "or", "xor", "multibright", "hot", "cold", "wet",
    "dry", "up", "down", "wax", "wane", "north", "south", "east", "west", "hard mix", "frontal",
    "parietal", "temporal", "occipital", "limbic", "dextrous", "sinister", "anterior",
    "posterior", "screendim", "starbright", "glow", "reflect", "shimmer", "lustre", "negation",
    "contrast negate",
};

// The upper two bytes hold "GL"; the lower two bytes hold the mode's tens and ones digits in
// ASCII.
constexpr uint32_t kCodePrefix = (uint32_t{'G'} << 24) | (uint32_t{'L'} << 16);

}  // namespace

void blendColors(const ColorRGBA& top, const ColorRGBA& base, ColorRGBA* out, BlendMode mode) {
  const float tf[3] = {limitChannel(top.red, kTopLimit), limitChannel(top.green, kTopLimit),
                       limitChannel(top.blue, kTopLimit)};
  // Mode 63 reads only the top and sets its own alpha, so it returns before the base is limited or
  // converted.
  if (mode == 63) {
    starbright(tf, out);
    return;
  }
  const float bf[3] = {limitChannel(base.red, 1.0f), limitChannel(base.green, 1.0f),
                       limitChannel(base.blue, 1.0f)};
  const Fixed15 T[3] = {toFixed(tf[0]), toFixed(tf[1]), toFixed(tf[2])};
  const Fixed15 B[3] = {toFixed(bf[0]), toFixed(bf[1]), toFixed(bf[2])};
  Fixed15 R[3];
  // The unquantised floats go along for modes 64 to 67.
  blendFixed(T, B, tf, bf, mode, R);
  // Tops above 1 drive several formulas below 0; the compositing caps results at 1 but
  // not at 0, so they are floored here. Colours within 0..1 never reach this.
  out->red = static_cast<float>(std::max<Fixed15>(R[0], 0)) * kFixedStep;
  out->green = static_cast<float>(std::max<Fixed15>(R[1], 0)) * kFixedStep;
  out->blue = static_cast<float>(std::max<Fixed15>(R[2], 0)) * kFixedStep;
  out->alpha = top.alpha;
}

const char* blendModeName(BlendMode mode) {
  return mode >= 1 && mode <= kBlendModeCount ? kBlendModeNames[mode] : "";
}

bool blendModeFromScriptCode(uint32_t type, uint32_t value, BlendMode* mode) {
  *mode = 0;
  if (type != kBlendModeScriptType || (value & 0xFFFF0000u) != kCodePrefix) return false;
  // Bits 8 to 15 hold the tens digit and bits 0 to 7 the ones digit, so "GL12" gives 12. "GL00"
  // and "GL70" to "GL99" are rejected by the range check below.
  const int tens = static_cast<int>((value >> 8) & 0xFF) - '0';
  const int ones = static_cast<int>(value & 0xFF) - '0';
  if (tens < 0 || tens > 9 || ones < 0 || ones > 9) return false;
  const int index = tens * 10 + ones;
  if (index < 1 || index > kBlendModeCount) return false;
  *mode = index;
  return true;
}

void scriptCodeFromBlendMode(BlendMode mode, uint32_t type, uint32_t* code) {
  *code = kNoBlendModeCode;
  if (type != kBlendModeScriptType || mode < 1 || mode > kBlendModeCount) return;
  *code = kCodePrefix | (uint32_t('0' + mode / 10) << 8) | uint32_t('0' + mode % 10);
}

void compositeOver(const ColorRGBA& source, ColorRGBA* destination) {
  // A source with zero or negative alpha leaves the destination unchanged.
  if (source.alpha <= 0.0f) return;
  // The divisor is the resulting alpha, da + sa - da·sa, the same value as the alpha written at
  // the end.
  const float divisor =
      destination->alpha + source.alpha - destination->alpha * source.alpha;
  // Only alphas outside 0..1 can make the divisor vanish; nothing is composited then.
  if (!(divisor > 0.0f)) return;
  // A transparent destination gives k = 1, so the source colour replaces it. An opaque destination
  // gives k = sa, a plain linear mix.
  const float k = source.alpha / divisor;
  destination->red = destination->red + (source.red - destination->red) * k;
  destination->green = destination->green + (source.green - destination->green) * k;
  destination->blue = destination->blue + (source.blue - destination->blue) * k;
  destination->alpha = (1.0f - destination->alpha) * source.alpha + destination->alpha;
}
