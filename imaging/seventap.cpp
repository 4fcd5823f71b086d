// The 7 x 7 sampler family and its weight tables.
#include "imaging/seventap.h"

#if QM_SEVEN_TAP_KERNELS

#include "imaging/pixelaccess.h"
#include "imaging/tapsums.h"

namespace {

constexpr int kTaps = 7;

// The five-tap weights of one sub-position convolved with (1/4, 1/2, 1/4), in single precision.
void widenFiveTaps(const float w[5], float t[kTaps]) {
  t[0] = w[0] / 4.0f;
  t[1] = w[0] / 2.0f + w[1] / 4.0f;
  t[2] = (w[1] / 2.0f + w[0] / 4.0f) + w[2] / 4.0f;
  t[3] = (w[2] / 2.0f + w[1] / 4.0f) + w[3] / 4.0f;
  t[4] = (w[3] / 2.0f + w[2] / 4.0f) + w[4] / 4.0f;
  t[5] = w[4] / 2.0f + w[3] / 4.0f;
  t[6] = w[4] / 4.0f;
}

// Every tap but the middle one truncated; the middle one takes the remainder so each row sums
// exactly to the total.
void fixSevenTaps(const float t[kTaps], int32_t total, int32_t table[kTaps][kKernelSubPositions],
                  int p) {
  int32_t sum = 0;
  for (int k = 0; k < kTaps; ++k) {
    if (k == 3) continue;
    table[k][p] = static_cast<int32_t>(t[k] * static_cast<float>(total));
    sum += table[k][p];
  }
  table[3][p] = total - sum;
}

}  // namespace

void buildSevenTapKernels(ResamplingKernels* kernels) {
  for (int p = 0; p < kKernelSubPositions; ++p) {
    float w[5], t[kTaps];
    for (int k = 0; k < 5; ++k) w[k] = kernels->floatWeights[k][p];
    widenFiveTaps(w, t);
    fixSevenTaps(t, 2048, kernels->sevenTapWeights2048, p);
    fixSevenTaps(t, 32768, kernels->sevenTapWeights32768, p);

    for (int k = 0; k < 5; ++k) w[k] = kernels->floatWeightsCopy[k][p];
    widenFiveTaps(w, t);
    const float n = t[0] + t[1] + t[2] + t[3] + t[4] + t[5] + t[6];
    for (int k = 0; k < kTaps; ++k) kernels->sevenTapFloatWeights[k][p] = t[k] / n;
  }
}

// ---- one level ----

namespace {

// Where one 7 x 7 sample reads: a window inside one tile, or per-tap columns and rows already
// treated by the edge mode and clamped into the level.
struct SevenTapWindow {
  int32_t level;
  int32_t px, py;
  const void* topLeft;  // fast path: the window's top-left pixel, rows 512 pixels apart
  int32_t cols[kTaps], rows[kTaps];
};

// X + 0.5; a negative position counts as 0 (it has no sub-position of its own), and a huge one
// stays inside the integer range.
inline float samplePosition(float p) {
  const float a = static_cast<float>(static_cast<double>(p) + 0.5);
  if (!(a >= 0.0f)) return 0.0f;
  return a > 1073741824.0f ? 1073741824.0f : a;
}

// A clamped axis moves the position itself into the level: beyond the last pixel it is read at
// the last pixel with sub-position 0, not with a window of repeated border pixels.
inline void clampAxis(float a, int32_t* centre, int32_t* sub, int32_t last, int32_t taps[kTaps]) {
  const int32_t c = clampToRange(*centre, last);
  if (a > static_cast<float>(last)) a = static_cast<float>(last);
  *centre = c;
  *sub = static_cast<int32_t>((a - static_cast<float>(c)) * 128.0f);
  for (int i = 0; i < kTaps; ++i) taps[i] = c - 3 + i;
}

// A wrapped axis keeps its sub-position and folds the side taps once.
inline void wrapAxis(int32_t centre, int32_t last, int32_t taps[kTaps]) {
  const int32_t size = last + 1;
  centre %= size;
  for (int i = 0; i < kTaps; ++i) {
    taps[i] = centre - 3 + i;
    if (i < 3 && taps[i] < 0) taps[i] += size;
    if (i > 3 && taps[i] > last) taps[i] -= size;
  }
}

bool resolveSevenTapWindow(const PyramidImage* image, int32_t level, float x, float y,
                           SevenTapWindow* w) {
  if (!hasImageTiles(image)) return false;
  w->level = readableLevel(image, level);
  const float a = samplePosition(x);
  const float b = samplePosition(y);
  int32_t cx = static_cast<int32_t>(a);
  int32_t cy = static_cast<int32_t>(b);
  w->px = static_cast<int32_t>((a - static_cast<float>(cx)) * 128.0f);
  w->py = static_cast<int32_t>((b - static_cast<float>(cy)) * 128.0f);
  const int32_t maxX = image->maxX[w->level];
  const int32_t maxY = image->maxY[w->level];
  const bool inside = cx >= 3 && cx <= maxX - 3 && cy >= 3 && cy <= maxY - 3;
  if (inside && ((cx - 3) & kImageTileMask) <= kImageTileSize - kTaps &&
      ((cy - 3) & kImageTileMask) <= kImageTileSize - kTaps) {
    const ImageTile& t = tileOfPixel(image, cx - 3, cy - 3, w->level);
    w->topLeft = static_cast<const uint8_t*>(t.data) +
                 pixelOffsetInTile(cx - 3, cy - 3) * static_cast<size_t>(image->bytesPerPixel);
    return true;
  }
  w->topLeft = nullptr;
  // A window that only crosses a tile seam is treated like a clamped one (which changes nothing
  // inside the level); the edge mode decides only for windows reaching past the border.
  const bool wrapX = !inside && (image->edgeMode == kEdgeWrap || image->edgeMode == kEdgeWrapX);
  const bool wrapY = !inside && image->edgeMode == kEdgeWrap;
  if (wrapX) wrapAxis(cx, maxX, w->cols);
  else clampAxis(a, &cx, &w->px, maxX, w->cols);
  if (wrapY) wrapAxis(cy, maxY, w->rows);
  else clampAxis(b, &cy, &w->py, maxY, w->rows);
  for (int i = 0; i < kTaps; ++i) {
    w->cols[i] = clampToRange(w->cols[i], maxX);
    w->rows[i] = clampToRange(w->rows[i], maxY);
  }
  return true;
}

// Column weights left to right and row weights top to bottom: tap k weighs offset 3 - k.
template <typename W>
inline void windowWeights(const W table[kTaps][kKernelSubPositions], const SevenTapWindow& w,
                          W kx[kTaps], W ky[kTaps]) {
  for (int i = 0; i < kTaps; ++i) {
    kx[i] = table[kTaps - 1 - i][w.px];
    ky[i] = table[kTaps - 1 - i][w.py];
  }
}

// Row j of the window, perPixel elements per pixel: in the tile on the fast path, else gathered.
template <typename T>
inline const T* windowRow(const PyramidImage* image, const SevenTapWindow& w, int j, int perPixel,
                          T* scratch) {
  if (w.topLeft)
    return static_cast<const T*>(w.topLeft) + static_cast<size_t>(j) * kImageTileSize * perPixel;
  for (int i = 0; i < kTaps; ++i) {
    const T* p = pixelAddress<const T>(image, w.cols[i], w.rows[j], w.level, perPixel);
    for (int c = 0; c < perPixel; ++c) scratch[i * perPixel + c] = p[c];
  }
  return scratch;
}

inline void zeroFour(float out[4]) { out[0] = out[1] = out[2] = out[3] = 0.0f; }

constexpr float kScale2048Squared = 1.0f / 4194304.0f;  // 2^-22
constexpr float kScale32768 = 1.0f / 32768.0f;          // 2^-15

}  // namespace

void sampleLevel7TapRgba8(const PyramidImage* image, int32_t level, float x, float y,
                          float out[4]) {
  SevenTapWindow w;
  if (!resolveSevenTapWindow(image, level, x, y, &w)) return zeroFour(out);
  int32_t kx[kTaps], ky[kTaps];
  windowWeights(image->kernels.sevenTapWeights2048, w, kx, ky);
  uint32_t scratch[kTaps];
#if defined(__SSE2__)
  if (tapsums::fitsInt16<kTaps>(kx)) {
    tapsums::sumRgba8Window<kTaps>(kx, ky, [&](int j) { return windowRow(image, w, j, 1, scratch); }, out);
    return;
  }
#endif
  int32_t total[4] = {0, 0, 0, 0};
  for (int j = 0; j < kTaps; ++j) {
    const uint32_t* r = windowRow(image, w, j, 1, scratch);
    int32_t rowSum[4] = {0, 0, 0, 0};
    for (int i = 0; i < kTaps; ++i) {
      const uint32_t p = r[i];
      rowSum[0] += kx[i] * static_cast<int32_t>(p >> 24);
      rowSum[1] += kx[i] * static_cast<int32_t>((p >> 16) & 255);
      rowSum[2] += kx[i] * static_cast<int32_t>((p >> 8) & 255);
      rowSum[3] += kx[i] * static_cast<int32_t>(p & 255);
    }
    for (int c = 0; c < 4; ++c) total[c] += ky[j] * rowSum[c];
  }
  for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(total[c]) * kScale2048Squared;
}

void sampleLevel7TapRgba16(const PyramidImage* image, int32_t level, float x, float y,
                           float out[4]) {
  SevenTapWindow w;
  if (!resolveSevenTapWindow(image, level, x, y, &w)) return zeroFour(out);
  int32_t kx[kTaps], ky[kTaps];
  windowWeights(image->kernels.sevenTapWeights32768, w, kx, ky);
  uint16_t scratch[kTaps * 4];
#if defined(__SSE2__)
  if (tapsums::sumRgba16<kTaps>(kx, ky, [&](int j) { return windowRow(image, w, j, 4, scratch); }, out))
    return;
#endif
  int64_t total[4] = {0, 0, 0, 0};
  for (int j = 0; j < kTaps; ++j) {
    const uint16_t* r = windowRow(image, w, j, 4, scratch);
    // 64-bit sums keep stored values above 32768 from overflowing; in range they equal the
    // 32-bit arithmetic, each row divided (truncating) before its row weight applies.
    int64_t rowSum[4] = {0, 0, 0, 0};
    for (int i = 0; i < kTaps; ++i)
      for (int c = 0; c < 4; ++c) rowSum[c] += int64_t{kx[i]} * r[i * 4 + c];
    for (int c = 0; c < 4; ++c) total[c] += ky[j] * (rowSum[c] / 32768);
  }
  for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(total[c]) * kScale32768;
}

void sampleLevel7TapRgbaFloat(const PyramidImage* image, int32_t level, float x, float y,
                              float out[4]) {
  SevenTapWindow w;
  if (!resolveSevenTapWindow(image, level, x, y, &w)) return zeroFour(out);
  float kx[kTaps], ky[kTaps];
  windowWeights(image->kernels.sevenTapFloatWeights, w, kx, ky);
  float scratch[kTaps * 4];
  float total[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int j = 0; j < kTaps; ++j) {
    const float* r = windowRow(image, w, j, 4, scratch);
    float rowSum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < kTaps; ++i)
      for (int c = 0; c < 4; ++c) rowSum[c] += kx[i] * r[i * 4 + c];
    for (int c = 0; c < 4; ++c) total[c] += ky[j] * rowSum[c];
  }
  for (int c = 0; c < 4; ++c) out[c] = total[c];
}

float sampleLevel7TapGreyFloat(const PyramidImage* image, int32_t level, float x, float y) {
  SevenTapWindow w;
  if (!resolveSevenTapWindow(image, level, x, y, &w)) return 0.0f;
  float kx[kTaps], ky[kTaps];
  windowWeights(image->kernels.sevenTapFloatWeights, w, kx, ky);
  float scratch[kTaps];
  float total = 0.0f;
  for (int j = 0; j < kTaps; ++j) {
    const float* r = windowRow(image, w, j, 1, scratch);
    float rowSum = 0.0f;
    for (int i = 0; i < kTaps; ++i) rowSum += kx[i] * r[i];
    total += ky[j] * rowSum;
  }
  return total;
}

// ---- between levels ----

namespace {

// The colour members pair level c with the finer level c - 1, so any fraction above 0 starts
// from the level below the one named. Level 0 pairs with itself; a one-level image uses level 0.
template <typename Sample>
void trilinearFinerPair(const PyramidImage* image, int32_t n, float f, float u, float v,
                        float out[4], Sample sample) {
  if (!hasImageTiles(image)) return zeroFour(out);
  int32_t c = n < image->topLevel - 1 ? n : image->topLevel - 1;
  if (c < 0) c = 0;
  if (f == 0.0f || c == 0) {
    sample(image, c, u * image->levelScaleX[c] - 0.5f, v * image->levelScaleY[c] - 0.5f, out);
    return;
  }
  const int32_t lo = c - 1;
  float high[4];
  sample(image, lo, u * image->levelScaleX[lo] - 0.5f, v * image->levelScaleY[lo] - 0.5f, out);
  sample(image, c, u * image->levelScaleX[c] - 0.5f, v * image->levelScaleY[c] - 0.5f, high);
  for (int k = 0; k < 4; ++k) out[k] = out[k] + (high[k] - out[k]) * f;
}

}  // namespace

void sampleTrilinear7TapRgba8(const PyramidImage* image, int32_t n, float f, float u, float v,
                              float out[4]) {
  trilinearFinerPair(image, n, f, u, v, out, sampleLevel7TapRgba8);
}
void sampleTrilinear7TapRgba16(const PyramidImage* image, int32_t n, float f, float u, float v,
                               float out[4]) {
  trilinearFinerPair(image, n, f, u, v, out, sampleLevel7TapRgba16);
}
void sampleTrilinear7TapRgbaFloat(const PyramidImage* image, int32_t n, float f, float u, float v,
                                  float out[4]) {
  trilinearFinerPair(image, n, f, u, v, out, sampleLevel7TapRgbaFloat);
}

float sampleTrilinear7TapGreyFloat(const PyramidImage* image, int32_t n, float f, float u,
                                   float v) {
  if (!hasImageTiles(image)) return 0.0f;
  int32_t c = n < 0 ? 0 : (n < image->topLevel - 1 ? n : image->topLevel - 1);
  if (c < 0) c = 0;
  const float s0 = sampleLevel7TapGreyFloat(image, c, u * image->levelScaleX[c] - 0.5f,
                                            v * image->levelScaleY[c] - 0.5f);
  if (f == 0.0f) return s0;
  const int32_t d = c + 1 <= image->topLevel ? c + 1 : image->topLevel;
  const float s1 = sampleLevel7TapGreyFloat(image, d, u * image->levelScaleX[d] - 0.5f,
                                            v * image->levelScaleY[d] - 0.5f);
  return s0 + (s1 - s0) * f;
}

void sampleImage7Tap(const PyramidImage* image, int32_t n, float f, float u, float v,
                     ColorRGBA* result) {
  float s[4];
  switch (image->format) {
    case kFormatRgba8: sampleTrilinear7TapRgba8(image, n, f, u, v, s); break;
    case kFormatRgba16: sampleTrilinear7TapRgba16(image, n, f, u, v, s); break;
    case kFormatRgbaFloat: sampleTrilinear7TapRgbaFloat(image, n, f, u, v, s); break;
    case kFormatGreyFloat: {
      const float g = sampleTrilinear7TapGreyFloat(image, n, f, u, v);
      *result = ColorRGBA{g, g, g, 1.0f};
      return;
    }
    default: return;
  }
  const float k = image->invMaxValue;
  *result = ColorRGBA{s[0] * k, s[1] * k, s[2] * k, s[3] * k};
}

#endif
