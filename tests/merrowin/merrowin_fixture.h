// Merrowin without a host process: the blocks in gModule with a descriptor
// store, default parameters, seeded tables, a patterned source image, and a
// renderer that runs the per-job passes over any tiling in any order.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "filterparams.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "tests/common/filterblocks.h"
#include "imaging/pyramidimage.h"
#include "scenesetup.h"

namespace merrowin_test {

// The scripting values, the descriptor store and the blocks every filter's tests share.
using namespace filter_test;

// The two blocks in gModule for the length of a test.
struct MerrowinBlocks : filter_test::FilterBlocks {
  // Offers the descriptor procedures with these values, played silently.
  void offerDescriptor(const std::vector<ScriptValue>& values) {
    FilterBlocks::offerDescriptor(values, plugInDialogSilent);
  }
  MerrowinParameters& merrowin() { return parameters->filterFirst.merrowin; }
};

// A zeroed parameter block with Merrowin's defaults.
MerrowinParameters defaultMerrowin();
std::unique_ptr<WaveNoiseTables> makeTables(int32_t seed);

// A smooth colour pattern in every level of an RGBA 8-bit pyramid.
struct SourceImage {
  SourceImage(int32_t width, int32_t height, int32_t format = kFormatRgba8);
  ~SourceImage();
  PyramidImage image{};
};

// A scene for an image of W x H with its source image.
void makeScene(WaterScene* scene, const MerrowinParameters& m, const WaveNoiseTables& tables,
               const PyramidImage& source, int32_t renderTarget = 0);

// The RGBA of every pixel of a W x H viewport rendered job by job with the
// given tile size, the jobs in piece order or reversed.
std::vector<float> renderByTiles(const WaterScene& sceneTemplate, int32_t width, int32_t height,
                                 int32_t tileSize, bool reverse);

}  // namespace merrowin_test
