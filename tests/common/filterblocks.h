// The blocks of one filter run without a host process, for the filters' unit tests: a zeroed
// host record, the two blocks in gModule for the length of a test, and descriptor procedures
// that play scripting values to the module and record what it writes.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/hooks.h"
#include "host/hostrecord.h"
#include "imaging/pyramidimage.h"
#include "tests/common/moduleblocks.h"

namespace filter_test {

// One scripting value as the host holds it.
struct ScriptValue {
  uint32_t key = 0;
  uint32_t type = 0;  // 'long', 'doub', 'bool', 'enum'
  int32_t integer = 0;
  double real = 0;
  uint32_t enumType = 0;
  uint32_t enumValue = 0;
};

ScriptValue scriptInt(const char (&key)[5], int32_t v);
ScriptValue scriptFloat(const char (&key)[5], double v);
ScriptValue scriptBool(const char (&key)[5], bool v);
ScriptValue scriptEnum(const char (&key)[5], const char (&type)[5], const char (&value)[5]);

// The store behind the descriptor procedures: `played` is read at Start, `recorded` is what the
// module wrote; `requestedKeys` is the key list it opened the reader with.
struct DescriptorStore {
  std::vector<ScriptValue> played;
  size_t next = 0;
  std::vector<ScriptValue> recorded;
  std::vector<uint32_t> requestedKeys;
  char* descriptorData = nullptr;
};
DescriptorStore& descriptorStore();

// The blocks with a host record of signature '8BIM' and handle procedures, at zoom 1.
struct FilterBlocks : ModuleBlocks {
  FilterBlocks();
  // Offers the descriptor procedures, with these values to play (a descriptor handle is present).
  void offerDescriptor(const std::vector<ScriptValue>& values, int16_t playInfo);

  PIDescriptorParameters descriptorParameters{};
  ReadDescriptorProcs readProcs{};
  WriteDescriptorProcs writeProcs{};
  HandleProcs handleProcs{};
};

// A pyramid image with its tiles and edge clamping for the length of a test; creating it must
// succeed.
struct Image {
  Image(int32_t width, int32_t height, int32_t format);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  PyramidImage record;
};

}  // namespace filter_test
