// The footprint sampler's two neighbouring level blends against the library's sampler: the
// same values in every format, at every level the blends clamp to, inside and off the image.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/samplers.h"
#include "levelpair.h"
#include "merrowin_fixture.h"

namespace {

using namespace merrowin_test;

bool sameColour(const ColorRGBA& a, const ColorRGBA& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(LevelPair, MatchesTheLibrarysBlendsInEveryFormat) {
  const int32_t formats[] = {kFormatGrey8, kFormatGrey16, kFormatRgba8, kFormatRgba16, kFormatRgbaFloat};
  const float fractions[] = {0.0f, 0.3f, 0.999f};
  const float positions[][2] = {{0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {0.013f, 0.97f}, {-0.2f, 0.4f}, {0.6f, 1.3f}};
  for (int32_t format : formats) {
    SourceImage source(37, 21, format);
    const PyramidImage& image = source.image;
    for (int32_t n = -2; n <= image.topLevel + 2; ++n)
      for (float f : fractions)
        for (const auto& p : positions) {
          ColorRGBA first, second, alone;
          sampleNormalizedPair(&image, n, f, p[0], p[1], &first, &second);
          EXPECT_TRUE(sameColour(first, sampleImageNormalized(&image, n, f, p[0], p[1])))
              << "format " << format << " level " << n << " fraction " << f;
          EXPECT_TRUE(sameColour(second, sampleImageNormalized(&image, n + 1, f, p[0], p[1])))
              << "format " << format << " level " << n + 1 << " fraction " << f;
          sampleNormalizedPair(&image, n, f, p[0], p[1], &alone, nullptr);
          EXPECT_TRUE(sameColour(alone, first));
        }
  }
}

}  // namespace
