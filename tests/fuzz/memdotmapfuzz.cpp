// libFuzzer target over the memory-dot map: any file is read without undefined behaviour, and
// every flag holds what the file stores for it or, past the file's end, what it held before.
#include <cstdio>
#include <cstdlib>

#include "storedharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = stored_harness::memdotMapFault(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "memory-dot map: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
