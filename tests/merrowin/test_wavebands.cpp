// The wave bands in SSE2 registers against the plain form: every bit the same, on ordinary
// points and on the ones where floors, lattice cells and conversions take their other routes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "merrowin_fixture.h"
#include "wavebands.h"

namespace {

using namespace merrowin_test;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Bands {
  Bands() : m(defaultMerrowin()), tables(makeTables(m.seed)), source(64, 64), scene(new WaterScene()) {
    makeScene(scene.get(), m, *tables, source.image);
  }
  MerrowinParameters m;
  std::unique_ptr<WaveNoiseTables> tables;
  SourceImage source;
  std::unique_ptr<WaterScene> scene;
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Coordinates for one axis of a wave: lattice and wave-period edges, signed zeros, the floats
// that are integers already (2^23), lattice cells past int32 (2^31 and more), non-numbers.
const double kCoordinates[] = {0.0,         -0.0,        0.3,          -0.3,        1.0,
                               -1.0,        255.0,       256.0,        -256.5,      0.99999999,
                               -1e-12,      3.14159265,  -6.2831853,   12.566370614, 1000.25,
                               8388607.5,   8388608.0,   -8388609.0,   2147483520.0, 2147483648.0,
                               -2147483904.0, 5e9,       -7.5e12,      1e30,        kInf,
                               -kInf,       kNaN};

TEST(WaveBands, PairedFormMatchesThePlainOneOnEveryRoute) {
  Bands f;
  std::vector<BandPoint> points;
  const int n = static_cast<int>(sizeof kCoordinates / sizeof kCoordinates[0]);
  // Each coordinate once in every axis, with a different one beside it in the other lanes.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; j += 5)
      points.push_back(BandPoint{kCoordinates[i], kCoordinates[(i + j + 1) % n], kCoordinates[j],
                                 kCoordinates[(3 * i + 2) % n]});
  for (size_t start = 0; start < points.size(); start += kMaxPairs) {
    const int count = static_cast<int>(points.size() - start < kMaxPairs ? points.size() - start : kMaxPairs);
    int bands[kMaxPairs];
    for (int i = 0; i < count; ++i) bands[i] = static_cast<int>((start + i) % kBandCount);
    double paired[kMaxPairs];
    bandPairs(*f.scene, &points[start], bands, count, paired);
    for (int i = 0; i < count; ++i) {
      const BandPoint& q = points[start + i];
      const double plain = bandPairPlain(*f.scene, q, bands[i]);
      EXPECT_TRUE(sameBits(paired[i], plain) || (std::isnan(paired[i]) && std::isnan(plain)))
          << "band " << bands[i] << " at " << q.ux << ", " << q.uz << " / " << q.vx << ", " << q.vz
          << ": " << paired[i] << " against " << plain;
    }
  }
}

bool sameSum(double a, double b) { return sameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

// The field's own entries: bands of one point, a later part of them, two points at once, and
// several points' chosen bands. Points with both coordinates below 10^7 take the floors without
// their range choices: the ones just inside that bound reach band points past 2^23, and the ones
// at or past it (or not numbers) go the other way, alone or beside a near point; at 2 10^8 the
// band points pass 2^31, where the choices matter.
TEST(WaveBands, SumsAtPointsMatchThePlainForm) {
  Bands f;
  const Vec3 points[] = {{0.0, 0.0, 0.0},         {-3.25, 1.0, 17.5},       {0.001, -0.2, 2.0},
                         {120.0, 0.0, 4000.0},    {-9e6, 0.0, 3e7},         {1e12, 0.0, -1e12},
                         {9.99e6, 0.0, -9.99e6},  {-1e7, 0.0, 2.5},         {2e8, 0.0, -2e8},
                         {3.5, 0.0, kNaN}};
  for (const Vec3& p : points) {
    double plain[kBandCount], paired[kBandCount], tail[kBandCount];
    bandSumsPlain(*f.scene, p, 0, kBandCount, plain);
    bandSumsPaired(*f.scene, p, 0, kBandCount, paired);
    bandSumsPaired(*f.scene, p, 4, kBandCount, tail);
    for (int k = 0; k < kBandCount; ++k) EXPECT_TRUE(sameSum(paired[k], plain[k])) << p.x << " band " << k;
    EXPECT_TRUE(sameSum(tail[4], plain[4])) << p.x;
    for (const Vec3& q : points) {
      double atP[kBandCount], atQ[kBandCount], plainQ[kBandCount];
      bandSumsTwice(*f.scene, p, q, kBandCount, atP, atQ);
      bandSumsPlain(*f.scene, q, 0, kBandCount, plainQ);
      for (int k = 0; k < kBandCount; ++k) {
        EXPECT_TRUE(sameSum(atP[k], plain[k])) << p.x << " band " << k;
        EXPECT_TRUE(sameSum(atQ[k], plainQ[k])) << q.x << " band " << k;
      }
      // As the normals ask: the fifth band at p, then every band at q, then two of them at p.
      const BandRequest requests[3] = {{p, 4, kBandCount}, {q, 0, kBandCount}, {p, 1, 3}};
      double sums[kBandCount + 3];
      bandSumsOf(*f.scene, requests, 3, sums);
      EXPECT_TRUE(sameSum(sums[0], plain[4])) << p.x;
      for (int k = 0; k < kBandCount; ++k) EXPECT_TRUE(sameSum(sums[1 + k], plainQ[k])) << q.x << " band " << k;
      EXPECT_TRUE(sameSum(sums[6], plain[1]) && sameSum(sums[7], plain[2])) << p.x;
    }
  }
}

}  // namespace
