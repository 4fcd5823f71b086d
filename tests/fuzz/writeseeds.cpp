// Writes the seed corpora of the thumbnail and map fuzz targets with the framework's own
// writers: thumbnail blocks (and their JPEG data) at several sizes and qualities, "no picture", and maps.
// usage: fuzz_write_seeds tests/fuzz/corpus
#include <cstdio>
#include <string>
#include <vector>

#include "files/tempstate.h"
#include "storedharness.h"

namespace {

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string corpus = argv[1];
  stored_harness::PictureBlocks blocks;
  struct Seed {
    const char* name;
    int32_t width, height, quality;
  } seeds[] = {{"thumbnail-128x128-q80", 128, 128, 80},
               {"thumbnail-64x32-q50", 64, 32, 50},
               {"thumbnail-17x5-q100", 17, 5, 100},
               {"thumbnail-1x1-q0", 1, 1, 0}};
  bool ok = true;
  for (const Seed& seed : seeds) {
    const std::vector<uint8_t> block = stored_harness::thumbnailBlockBytes(seed.width, seed.height, seed.quality);
    ok &= writeFile(corpus + "/thumbnail/" + seed.name, block);
    // The decoder's seeds: the JPEG data after the block's head of four words.
    ok &= block.size() > 16 && writeFile(corpus + "/jpeg_decode/" + (seed.name + 10),
                                         std::vector<uint8_t>(block.begin() + 16, block.end()));
  }
  ok &= writeFile(corpus + "/thumbnail/no-picture", std::vector<uint8_t>(4, 0));

  int32_t flags[kMemoryDotCount] = {};
  uint8_t map[kMemdotMapBytes];
  encodeMemdotMap(flags, map);
  ok &= writeFile(corpus + "/memdot_map/empty", std::vector<uint8_t>(map, map + kMemdotMapBytes));
  for (int32_t i = 0; i < kMemoryDotCount; ++i) flags[i] = i % 3 == 0 ? 1 : 0;
  encodeMemdotMap(flags, map);
  ok &= writeFile(corpus + "/memdot_map/every-third", std::vector<uint8_t>(map, map + kMemdotMapBytes));
  if (!ok) std::fprintf(stderr, "cannot write the seeds under %s\n", corpus.c_str());
  return ok ? 0 : 1;
}
