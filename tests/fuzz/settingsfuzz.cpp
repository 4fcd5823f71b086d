// libFuzzer target over the settings reader of the filter it is linked with: any bytes are
// read without undefined behaviour, and the file saved from them saves again unchanged.
#include <cstdio>
#include <cstdlib>

#include "settingsharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static settings_harness::SettingsBlocks blocks;
  const std::string fault = settings_harness::settingsRoundTripFault(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "settings round trip: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
