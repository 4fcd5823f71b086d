// Nimbrel's per-pixel maths: hue fold and glow mix.
#include "glowmix.h"

#include "imaging/colorspaces.h"

GlowWeights glowWeights(const NimbrelParameters& p) {
  GlowWeights w;
  w.colorize = p.colorize * 256 / 100;
  w.haze = p.haze * 256 / 100;
  w.dream = p.dreaminess * 768 / 100;
  w.keep = 256 - w.dream;
  return w;
}

void buildHueFold(int32_t hues, int32_t table[256]) {
  for (int32_t i = 0; i < 256; ++i) {
    int32_t k = static_cast<int32_t>(static_cast<int64_t>(i) * (hues + 20) * 5 / 100) % 512;
    if (k < 0) k += 512;
    table[i] = k < 256 ? k : 511 - k;
  }
}

int32_t foldChannel16(const int32_t table[256], int32_t value) {
  return interpolateTable256(table, static_cast<int32_t>((static_cast<int64_t>(value) * 255) >> 8));
}

float foldChannelFloat(const int32_t table[256], float value) {
  float position = value * static_cast<float>(kFold16Scale);
  if (!(position > 0.0f)) position = 0.0f;  // negatives and NaN take the first entry
  if (position > static_cast<float>(kFold16Scale)) position = static_cast<float>(kFold16Scale);
  int32_t n = static_cast<int32_t>(position * (1.0f / 128.0f));
  if (n > 255) n = 255;
  const int32_t next = n + 1 > 255 ? 255 : n + 1;
  const float f = position - static_cast<float>(n * 128);
  const float r = (128.0f - f) * static_cast<float>(table[n]) + f * static_cast<float>(table[next]);
  return r < 0.0f ? 0.0f : r;
}

ExactDivider makeExactDivider(int64_t divisor) {
  return ExactDivider{divisor, divisor != 0 ? 1.0 / static_cast<double>(divisor) : 0.0};
}

int64_t divideExactly(const ExactDivider& d, int64_t a) {
  // The double estimate lies within one of the quotient below this limit.
  constexpr int64_t kExactLimit = int64_t{1} << 40;
  if (d.divisor > 0 && a >= 0 && a < kExactLimit) {
    int64_t q = static_cast<int64_t>(static_cast<double>(a) * d.reciprocal);
    q -= q * d.divisor > a ? 1 : 0;
    q += (q + 1) * d.divisor <= a ? 1 : 0;
    return q;
  }
  return a / d.divisor;
}

int32_t overlayGlow(int32_t base, int32_t blend) {
  // Both halves are computed so the choice compiles to a select, not a branch that smooth
  // pictures and noisy ones predict differently.
  const int64_t u = base, q = blend;
  const int64_t multiply = u * q / kGlowHalf;
  const int64_t screen = kGlowUnit - (kGlowUnit - q) * (kGlowUnit - u) / kGlowHalf;
  return static_cast<int32_t>(q < kGlowHalf ? multiply : screen);
}

int32_t glowLuma(const int32_t rgb[3]) {
  return static_cast<int32_t>((static_cast<int64_t>(rgb[0]) * 77 + static_cast<int64_t>(rgb[1]) * 150 +
                               static_cast<int64_t>(rgb[2]) * 28) >> 8);
}

void mixGlowPixel(const int32_t u[3], const int32_t q[3], const GlowWeights& w, int32_t out[3]) {
  int32_t ov[3];
  for (int c = 0; c < 3; ++c) ov[c] = overlayGlow(u[c], q[c]);
  const int64_t y = glowLuma(ov);
  int64_t y0 = glowLuma(u);
  if (y0 == 0) y0 = 1;
  const ExactDivider byY0 = makeExactDivider(y0);
  for (int c = 0; c < 3; ++c) {
    const int64_t lighten = u[c] > q[c] ? u[c] : q[c];
    const int64_t carried = divideExactly(byY0, y * u[c]);
    const int64_t m = (ov[c] * int64_t{w.colorize} + carried * (256 - w.colorize)) >> 8;
    int64_t h = (lighten * w.haze + m * (256 - w.haze)) >> 8;
    h = h < 0 ? 0 : h;
    // The luminance overlay splits on the luminance, not on the glow.
    const int64_t d = overlayGlow(q[c], static_cast<int32_t>(y0));
    int64_t o = (w.keep * h + w.dream * d) >> 8;
    out[c] = static_cast<int32_t>(o < 0 ? 0 : o);
  }
}

void mixGlowPixelUnit(const float u[3], const float q[3], const GlowWeights& w, float out[3]) {
  const float a = w.colorize * (1.0f / 256.0f), c = w.haze * (1.0f / 256.0f);
  const float j = w.dream * (1.0f / 256.0f), k = w.keep * (1.0f / 256.0f);
  float ov[3];
  for (int i = 0; i < 3; ++i)
    ov[i] = q[i] < 0.5f ? 2.0f * u[i] * q[i] : 1.0f - 2.0f * (1.0f - q[i]) * (1.0f - u[i]);
  const float y = (ov[0] * 77.0f + ov[1] * 150.0f + ov[2] * 28.0f) * (1.0f / 256.0f);
  float y0 = (u[0] * 77.0f + u[1] * 150.0f + u[2] * 28.0f) * (1.0f / 256.0f);
  // The integer mix takes a zero luminance as one step of its scale; so does this one, and
  // it never divides by a smaller or negative luminance.
  if (!(y0 >= 1.0f / kGlowUnit)) y0 = 1.0f / kGlowUnit;
  for (int i = 0; i < 3; ++i) {
    const float lighten = u[i] > q[i] ? u[i] : q[i];
    const float m = ov[i] * a + (y * u[i] / y0) * (1.0f - a);
    float h = lighten * c + m * (1.0f - c);
    if (h < 0.0f) h = 0.0f;
    const float d = y0 < 0.5f ? 2.0f * y0 * q[i] : 1.0f - 2.0f * (1.0f - y0) * (1.0f - q[i]);
    const float o = k * h + j * d;
    out[i] = o > 0.0f ? o : 0.0f;
  }
}
