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
#include "imaging/pyramidimage.h"
#include "scenesetup.h"

namespace merrowin_test {

struct ScriptValue {
  uint32_t key = 0;
  uint32_t type = 0;  // 'long', 'doub', 'enum'
  int32_t integer = 0;
  double real = 0;
  uint32_t enumType = 0, enumValue = 0;
};
ScriptValue scriptInt(const char (&key)[5], int32_t v);
ScriptValue scriptFloat(const char (&key)[5], double v);
ScriptValue scriptEnum(const char (&key)[5], const char (&type)[5], const char (&value)[5]);

struct DescriptorStore {
  std::vector<ScriptValue> played;
  size_t next = 0;
  std::vector<ScriptValue> recorded;
  std::vector<uint32_t> requestedKeys;
  char* descriptorData = nullptr;
};
DescriptorStore& descriptorStore();

// The two blocks in gModule for the length of a test.
struct MerrowinBlocks {
  MerrowinBlocks();
  ~MerrowinBlocks();
  void offerDescriptor(const std::vector<ScriptValue>& values);
  MerrowinParameters& merrowin() { return parameters->filterFirst.merrowin; }

  std::unique_ptr<FilterRecord> record;
  std::unique_ptr<PluginParameters> parameters;
  std::unique_ptr<PluginData> data;
  PIDescriptorParameters descriptorParameters{};
  ReadDescriptorProcs readProcs{};
  WriteDescriptorProcs writeProcs{};
  HandleProcs handleProcs{};
  ModuleState saved{};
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
