// libFuzzer target over the JPEG picture block of settings files: any bytes are read without
// undefined behaviour, and the block ends where its head says or with an error.
#include <cstdio>
#include <cstdlib>

#include "storedharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static stored_harness::PictureBlocks blocks;
  const std::string fault = stored_harness::thumbnailBlockFault(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "thumbnail block: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
