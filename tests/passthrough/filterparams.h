// Parameters of the test-only pass-through module: one of each scripting type.
#pragma once
#include <cstdint>

struct FilterParamsFirst {
  int32_t amount;
  double strength;
  uint8_t enabled;
  int32_t mode;  // 1 or 2
};

struct FilterParamsSecond {
  char label[256];
};

struct FilterDataFields {
  int32_t unused;
};

struct FilterWorkTables {
  int32_t unused;
};
