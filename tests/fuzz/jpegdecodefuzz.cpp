// libFuzzer target over the JPEG decoder as the picture block hands it bytes: any bytes are decoded
// without undefined behaviour into a picture that stays whole.
#include <cstdio>
#include <cstdlib>

#include "storedharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static stored_harness::PictureBlocks blocks;
  const std::string fault = stored_harness::jpegDecodeFault(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "jpeg decode: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
