// The seeded wave tables, the rotated noise permutation and 2D gradient noise.
#include "noisetables.h"

#include <cmath>

// buildNoiseGradients reads this table at (i + seed) mod 256, so the seed rotates the permutation.
const uint8_t kNoiseReferencePermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103,
    30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,
    197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174,
    20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231,
    83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143,
    54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196,
    135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124,
    123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,
    182, 189, 28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101,
    155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185,
    112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,
    51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176,
    115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243,
    141, 128, 195, 78,  66,  215, 61,  156, 180};

namespace {

// There are sixteen gradients, chosen by the low four bits of a hash. Entries 12 to 15 repeat
// entries 0, 1, 8 and 9.
const float kGradX[16] = {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, -1, 0, 0};
const float kGradY[16] = {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, 1, 1, -1};

// The fade 6t⁵ − 15t⁴ + 10t³ is 0 at t = 0 and 1 at t = 1, and its first and second derivatives
// vanish at both ends.
inline double fadeQuintic(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

}  // namespace

// Truncating first lets latticeIndex reduce huge or non-finite values without an out-of-range
// conversion. Negative values wrap: -1.7 truncates to -1, which gives 255.
int32_t truncatedIndex(double value) { return latticeIndex(std::trunc(value)); }

void buildWaveNoiseTables(WaveNoiseTables* tables, int32_t seed) {
  const uint16_t* F = kWaveSourceTable;
  int32_t* bytes = tables->waveBytes;
  for (int j = 0; j < kWaveTableSize; ++j) bytes[j] = F[j] % 256;
  // The shuffle depends on the order of its steps: every step moves the entry
  // as it stands at that moment.
  for (int j = 0; j < kWaveTableSize; ++j) {
    // Each step copies the current entry j into slot k, which is read from the source table at
    // (seed + j) mod size, and then resets slot j from the source table.
    int32_t k = F[wrapIndex(static_cast<int64_t>(seed) + j, kWaveTableSize)];
    bytes[k] = bytes[j];
    bytes[j] = F[j] % 256;
  }
  // Maps each byte to the range 0 to 1, with 255 becoming 1.0.
  for (int j = 0; j < kWaveTableSize; ++j)
    tables->waveValues[j] = static_cast<float>(bytes[j] * 0.003921568627451);
}

void buildNoiseGradients(WaveNoiseTables* tables, int32_t seed) {
  // The permutation is stored twice over 512 entries, so sums such as p[X + 1] + Y, with X and Y
  // in 0..255, index the table without wrapping.
  for (int i = 0; i < 256; ++i) {
    int32_t value = kNoiseReferencePermutation[wrapIndex(static_cast<int64_t>(i) + seed, 256)];
    tables->noisePermutation[i] = value;
    tables->noisePermutation[i + 256] = value;
  }
  for (int h = 0; h < 16; ++h) {
    tables->noiseGradX[h] = kGradX[h];
    tables->noiseGradY[h] = kGradY[h];
    tables->gradX[h] = tables->noiseGradX[h];
    tables->gradY[h] = tables->noiseGradY[h];
  }
  // Caches the gradient of each of the 512 entries, chosen by the same double-lookup hash that
  // latticeNoise uses.
  for (int i = 0; i < 512; ++i) {
    const int32_t h = tables->noisePermutation[tables->noisePermutation[i]] & 15;
    tables->cornerGrad[i][0] = tables->gradX[h];
    tables->cornerGrad[i][1] = tables->gradY[h];
  }
  // There are 257 rows, 0 to 256 inclusive, each holding the permutation value times 16.
  for (int i = 0; i <= 256; ++i)
    tables->cornerRow[i] = WaveNoiseTables::CornerRow{static_cast<uint32_t>(tables->noisePermutation[i]) * 16u, {}};
}

// The floor is taken in double, so fx and fy stay in [0, 1) even for large coordinates.
double gradientNoise(const WaveNoiseTables& tables, double x, double y) {
  double x0 = floorOf(x), y0 = floorOf(y);
  double fx = x - x0, fy = y - y0;
  return latticeNoise(tables, latticeIndex(x0), latticeIndex(y0), fx, fy, fadeQuintic(fx),
                      fadeQuintic(fy));
}
