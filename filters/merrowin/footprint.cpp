// The source footprint sampler.
#include "footprint.h"

#include <cmath>
#include <initializer_list>

#include "imaging/pyramidimage.h"
#include "imaging/samplers.h"
#include "levelpair.h"
#include "noisetables.h"
#include "imaging/portablemath.h"

namespace {

// Returned whenever a position cannot be sampled: coordinates that are not finite, no image, or a
// wrap code with its 2 bit set.
constexpr ColorRGBA kTransparent{0, 0, 0, 0};

// A footprint vector counts only when both components are finite and at least one of them is
// non-zero. sampleSourceFootprint marks any other vector as missing.
inline bool usableVector(const float f[2]) {
  return std::isfinite(f[0]) && std::isfinite(f[1]) && (f[0] != 0 || f[1] != 0);
}

inline float wrapHalf(float d) {
  if (d > 0.5f) return d - 1.0f;
  if (d < -0.5f) return d + 1.0f;
  return d;
}

inline float maxAbs(float a, float b) {
  a = std::fabs(a);
  b = std::fabs(b);
  return a > b ? a : b;
}

// A level value split into its whole level and the fraction towards the next.
inline void splitLevel(float level, int32_t* whole, float* fraction) {
  *whole = static_cast<int32_t>(level);
  *fraction = level - static_cast<float>(*whole);
}

// A two-level lookup in the doubled permutation. With first and second in 0..255, as
// truncatedIndex returns them, the inner index stays below 512 and the result is in 0..255.
inline int32_t ditherThreshold(const WaveNoiseTables& t, int32_t first, int32_t second) {
  const int32_t* p = t.noisePermutation;
  return p[p[p[first] + second]];
}

}  // namespace

// Works in two passes: the first finds the candidate with the greatest squared length, and the
// second finds the one whose cross product with it has the greatest magnitude. area starts at -1,
// so candidate 0 is taken even when all candidates are parallel. count must be at least 1, because
// c[0] is read unconditionally. Example: for (1,0), (0,2) and (3,0), the longest is (3,0) with
// squared length 9; the cross products are 0, 6 and 0, so f1 = (0,2).
void chooseFootprint(const float (*c)[2], int count, float f1[2], float f2[2]) {
  int longest = 0;
  float best = c[0][0] * c[0][0] + c[0][1] * c[0][1];
  for (int i = 1; i < count; ++i) {
    float l = c[i][0] * c[i][0] + c[i][1] * c[i][1];
    if (l > best) {
      best = l;
      longest = i;
    }
  }
  int widest = 0;
  float area = -1.0f;
  for (int i = 0; i < count; ++i) {
    float a = std::fabs(c[i][0] * c[longest][1] - c[i][1] * c[longest][0]);
    if (a > area) {
      area = a;
      widest = i;
    }
  }
  f2[0] = c[longest][0];
  f2[1] = c[longest][1];
  f1[0] = c[widest][0];
  f1[1] = c[widest][1];
}

bool classifyFootprint(const PyramidImage* image, float f1[2], float f2[2]) {
  bool large = false;
  // Wrap types 1 to 3 flag the footprint as large when any component exceeds half the texture.
  // Types 4 and 7 wrap only the u components and test only v. Types 5 and 6 wrap both components
  // and never flag. Any other type is left as it is.
  switch (image->wrapType) {
    case 1:
    case 2:
    case 3:
      large = std::fabs(f1[0]) > 0.5f || std::fabs(f1[1]) > 0.5f || std::fabs(f2[0]) > 0.5f ||
              std::fabs(f2[1]) > 0.5f;
      break;
    case 4:
    case 7:
      f1[0] = wrapHalf(f1[0]);
      f2[0] = wrapHalf(f2[0]);
      large = std::fabs(f1[1]) > 0.5f || std::fabs(f2[1]) > 0.5f;
      break;
    case 5:
    case 6:
      for (float* f : {f1, f2}) {
        f[0] = wrapHalf(f[0]);
        f[1] = wrapHalf(f[1]);
      }
      break;
    default:
      break;
  }
  // Scaling comes after the checks because those work in texture units. The vectors leave this
  // function in pixels, the units in which sampleSourceFootprint fits its ellipse and takes its
  // logarithms.
  const float w = static_cast<float>(image->width), h = static_cast<float>(image->height);
  f1[0] *= w;
  f2[0] *= w;
  f1[1] *= h;
  f2[1] *= h;
  return large;
}

// wrapTextureCoords may move u, v and the level. Its 2 bit gives a transparent result, and its 1
// bit means the moved level must be split again into a whole part and a fraction.
ColorRGBA sampleLevelBlend(const PyramidImage* image, int32_t level, float fraction, float u, float v) {
  float lifted = static_cast<float>(level) + fraction;
  int32_t code = wrapTextureCoords(&u, &v, &lifted, image->wrapType, image);
  if (code & 2) return kTransparent;
  if (code & 1) splitLevel(lifted, &level, &fraction);
  ColorRGBA a, b;
  // The next level is read only when there is a fraction to blend towards.
  sampleNormalizedPair(image, level, fraction, u, v, &a, fraction > 0 ? &b : nullptr);
  // Only the colour channels are blended; alpha stays that of the first blend.
  if (fraction > 0) {
    a.red += (b.red - a.red) * fraction;
    a.green += (b.green - a.green) * fraction;
    a.blue += (b.blue - a.blue) * fraction;
  }
  return a;
}

// Instead of blending, this picks level or level + 1 by comparing the fraction with a noise
// threshold. Example: with fraction 0.3 and a table value of 51, the threshold is 51 ×
// 0.0039215684 = 0.2, which is below 0.3, so the coarser level is read.
ColorRGBA sampleLevelDithered(const WaveNoiseTables& tables, const PyramidImage* image, int32_t level,
                              float fraction, float u, float v, int32_t hash) {
  float lifted = static_cast<float>(level) + fraction;
  int32_t code = wrapTextureCoords(&u, &v, &lifted, image->wrapType, image);
  if (code & 2) return kTransparent;
  if (code & 1) splitLevel(lifted, &level, &fraction);
  // hash offsets the first index, so probes with different k (hash 37k) get different thresholds
  // at the same position.
  int32_t first = truncatedIndex(static_cast<float>(image->width) * u + static_cast<float>(hash));
  int32_t second = truncatedIndex(static_cast<float>(image->height) * v);
  if (fraction > static_cast<float>(ditherThreshold(tables, first, second)) * 0.0039215684f) level += 1;
  if (level > image->topLevel) level = image->topLevel;
  return sampleImageBilinear(u, v, image, level);
}

// Solves a0 + t·d = b0 + s·e by Cramer's rule. A determinant below 1e-5 counts as parallel and
// gives 0.5. The value of t is not clamped here.
double segmentCrossing(const double a0[2], const double a1[2], const double b0[2], const double b1[2]) {
  double dx = a1[0] - a0[0], dy = a1[1] - a0[1];
  double ex = b1[0] - b0[0], ey = b1[1] - b0[1];
  double det = dx * ey - dy * ex;
  if (std::fabs(det) < 1e-5) return 0.5;
  return ((b0[0] - a0[0]) * ey - (b0[1] - a0[1]) * ex) / det;
}

ColorRGBA sampleSourceFootprint(WaterScene* scene, const PyramidImage* image, const float f1In[2],
                                const float f2In[2], float u, float v, int missing) {
  if (!std::isfinite(u) || !std::isfinite(v) || !image) return kTransparent;
  float f1[2] = {f1In[0], f1In[1]}, f2[2] = {f2In[0], f2In[1]};
  // A vector that is not usable counts as missing. When only one vector is missing, it takes the
  // other's value.
  if (!(missing & kMissingFirst) && !usableVector(f1)) missing |= kMissingFirst;
  if (!(missing & kMissingSecond) && !usableVector(f2)) missing |= kMissingSecond;
  if ((missing & kMissingFirst) && !(missing & kMissingSecond)) {
    f1[0] = f2[0];
    f1[1] = f2[1];
  } else if ((missing & kMissingSecond) && !(missing & kMissingFirst)) {
    f2[0] = f1[0];
    f2[1] = f1[1];
  }

  const float top = static_cast<float>(image->topLevel);
  float level = 0, major = 0, minor = 0, qa = 0, qb = 0, qc = 0;
  bool onlyOne = false;
  // When both vectors are missing, the level from the previous call is reused after wrapping and
  // is stored back for the next call.
  if ((missing & kMissingFirst) && (missing & kMissingSecond)) {
    level = scene->lastLevel;
    int32_t code = wrapTextureCoords(&u, &v, &level, image->wrapType, image);
    if (code & 2) return kTransparent;
    scene->lastLevel = level;
    onlyOne = true;
  } else {
    bool large = classifyFootprint(image, f1, f2);
    // In the simple style, the level is log2 of the largest pixel component (0 when that component
    // is at most 1), and one blended read follows.
    if (scene->simpleStyle) {
      float largest = maxAbs(maxAbs(f1[0], f1[1]), maxAbs(f2[0], f2[1]));
      level = largest > 1 ? fastLog2(largest) : 0.0f;
      scene->lastLevel = 0;
      onlyOne = true;
    } else {
      // Inverts the footprint into the conic qa·x² + qb·xy + qc·y² = 1. lo and hi are twice the
      // eigenvalues of that form, so major and minor are its semi-axes. Example: f1 = (2,0) and f2
      // = (0,8) give qa = 0.25, qc = 1/64, qb = 0, lo = 0.03125 and hi = 0.5, hence major = 8 and
      // minor = 2.
      float A = f1[0] * f1[0] + f2[0] * f2[0];
      float C = f1[1] * f1[1] + f2[1] * f2[1];
      float E = -2.0f * (f1[0] * f1[1] + f2[0] * f2[1]);
      float F = A * C - E * E / 4.0f;
      // The negated comparison also turns a NaN into the 1e-6 floor, so the divisions that follow
      // stay finite.
      if (!(F > 9.999999974752427e-7f)) F = 9.999999974752427e-7f;
      qa = C / F;
      qc = A / F;
      qb = E / F;
      float G = std::sqrt((qa - qc) * (qa - qc) + qb * qb);
      float lo = qa + qc - G, hi = qa + qc + G;
      major = std::sqrt(2.0f / (lo > 1e-6f ? lo : 1e-6f));
      minor = std::sqrt(2.0f / (hi > 1e-6f ? hi : 1e-6f));
      if (!(minor >= 0.5f)) minor = 0.5f;
      level = static_cast<float>(log2Of(minor));
      scene->lastLevel = level;
      // A footprint that classifyFootprint flags as large skips the probes along the axis and gets
      // one blended read.
      onlyOne = large;
    }
  }
  // sampleBlur moves the level towards the top level: 0 leaves it where it is, and 1 puts it at
  // the top. The result is then clamped to [0, top], and a NaN becomes 0.
  level += (top - level) * scene->sampleBlur;
  if (!(level > 0)) level = 0;
  if (level > top) level = top;
  int32_t whole;
  float fraction;
  splitLevel(level, &whole, &fraction);

  const float ratio = onlyOne ? 1.0f : major / minor;
  // A single read is enough when the ellipse is less than 1.25 times as long as it is wide (or the
  // ratio is NaN), or when both axes fit within a pixel.
  if (onlyOne || !(ratio >= 1.25f) || (major <= 1 && minor <= 1))
    return sampleLevelBlend(image, whole, fraction, u, v);

  // The probe count is the ratio rounded. Between ratios of 1.25 and 1.5, two probes are used, and
  // their spread shrinks to nothing as the ratio nears 1.25; for example, a ratio of 1.375 gives a
  // weight of 0.5. The budget caps n, but n never falls below 2, so n − 1 is never zero.
  int32_t n = static_cast<int32_t>(std::floor(ratio + 0.5f));
  float weight = 1.0f;
  if (ratio > 1.25f && ratio < 1.5f) {
    n = 2;
    weight = (ratio - 1.25f) * 4.0f;
  }
  if (n > scene->sampleBudget) n = scene->sampleBudget;
  if (n < 2) n = 2;
  // The angle of the major axis. In the example above, atan(0)/2 = 0, and because qc < qa, a
  // quarter turn is added, so the probes run along v, the direction of f2.
  float phi = static_cast<float>(atanOf(qb / (qa - qc))) / 2.0f;
  if (qc < qa) phi += 1.5707964f;
  // The n probes are centred on (u, v) and span weight × major pixels in all, converted back into
  // texture units along each axis.
  const float length = weight * major / static_cast<float>(n - 1);
  const double stepU = cosOf(phi) * length / static_cast<float>(image->width);
  const double stepV = sinOf(phi) * length / static_cast<float>(image->height);
  const double half = (n - 1) * 0.5;
  auto probeAt = [&](int k, double out[2]) {
    out[0] = u + (k - half) * stepU;
    out[1] = v + (k - half) * stepV;
  };

  // Probes that would cross the offset line read what lies below it: keep the side above,
  // where the line's direction turned onto the probe gives a cross product that is not positive.
  const double lineStart[2] = {scene->offsetLine[2], scene->offsetLine[3]};
  const double lineEnd[2] = {scene->offsetLine[4], scene->offsetLine[5]};
  auto side = [&](const double p[2]) {
    return scene->offsetLine[0] * (p[1] - lineStart[1]) - scene->offsetLine[1] * (p[0] - lineStart[0]);
  };
  double first[2], last[2];
  probeAt(0, first);
  probeAt(n - 1, last);
  int32_t from = 0, to = n - 1;
  bool cut = false, forwards = true;
  // When the first and last probes lie on opposite sides of the offset line, the run is cut where
  // it crosses the line, and only the probes on the non-positive side are kept. Example: with n =
  // 5, t = 0.6 and the first probe kept, to = floor(4 × 0.6) = 2, so probes 0 to 2 are read.
  if ((side(first) > 0) != (side(last) > 0)) {
    double t = segmentCrossing(first, last, lineStart, lineEnd);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    cut = true;
    forwards = !(side(first) > 0);
    if (forwards)
      to = static_cast<int32_t>(std::floor((n - 1) * t));
    else
      from = static_cast<int32_t>(std::ceil((n - 1) * t));
  }

  const WaveNoiseTables& tables = *scene->tables;
  double sum[3] = {0, 0, 0}, alpha = 0;
  int32_t taken = 0;
  for (int32_t k = from; k <= to; ++k) {
    double p[2];
    probeAt(k, p);
    float pu = static_cast<float>(p[0]), pv = static_cast<float>(p[1]);
    ColorRGBA c;
    if (scene->dither) {
      // In a cut run, each probe is pushed by a noise fraction of one step towards the cut, which
      // softens the edge of the cut.
      if (cut) {
        int32_t i = truncatedIndex(pu * 30000.0 + 79.0 * k);
        int32_t j = truncatedIndex(pv * 40000.0);
        double shift = ditherThreshold(tables, i, j) * 0.0039215684 * (forwards ? 1.0 : -1.0);
        pu = static_cast<float>(p[0] + shift * stepU);
        pv = static_cast<float>(p[1] + shift * stepV);
      }
      c = sampleLevelDithered(tables, image, whole, fraction, pu, pv, 37 * k);
    } else {
      c = sampleLevelBlend(image, whole, fraction, pu, pv);
    }
    // The colour channels are averaged as a root mean square; alpha is averaged as a plain mean.
    sum[0] += static_cast<double>(c.red) * c.red;
    sum[1] += static_cast<double>(c.green) * c.green;
    sum[2] += static_cast<double>(c.blue) * c.blue;
    alpha += c.alpha;
    ++taken;
  }
  if (taken == 0) return kTransparent;
  return ColorRGBA{static_cast<float>(std::sqrt(sum[0] / taken)), static_cast<float>(std::sqrt(sum[1] / taken)),
                   static_cast<float>(std::sqrt(sum[2] / taken)), static_cast<float>(alpha / taken)};
}
