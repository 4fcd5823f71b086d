// Blocks of one Sombrant run without a host process: a zeroed host record, the two blocks in
// gModule, and a descriptor store that plays and records scripting keys.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/hooks.h"
#include "host/hostrecord.h"

namespace sombrant_test {

// One scripting value as the host holds it.
struct ScriptValue {
  uint32_t key = 0;
  uint32_t type = 0;  // 'long', 'doub', 'bool', 'enum'
  int32_t integer = 0;
  double real = 0;
  uint32_t enumType = 0;
  uint32_t enumValue = 0;
};

inline ScriptValue scriptInt(const char (&key)[5], int32_t v) {
  ScriptValue s;
  s.key = fourCharCode(key);
  s.type = fourCharCode("long");
  s.integer = v;
  return s;
}
inline ScriptValue scriptFloat(const char (&key)[5], double v) {
  ScriptValue s;
  s.key = fourCharCode(key);
  s.type = fourCharCode("doub");
  s.real = v;
  return s;
}
inline ScriptValue scriptBool(const char (&key)[5], bool v) {
  ScriptValue s;
  s.key = fourCharCode(key);
  s.type = fourCharCode("bool");
  s.integer = v ? 1 : 0;
  return s;
}
inline ScriptValue scriptEnum(const char (&key)[5], const char (&type)[5], const char (&value)[5]) {
  ScriptValue s;
  s.key = fourCharCode(key);
  s.type = fourCharCode("enum");
  s.enumType = fourCharCode(type);
  s.enumValue = fourCharCode(value);
  return s;
}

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

struct SombrantBlocks {
  SombrantBlocks();
  ~SombrantBlocks();
  // Offers the descriptor procedures, with these values to play (a descriptor handle is present).
  void offerDescriptor(const std::vector<ScriptValue>& values, int16_t playInfo);

  std::unique_ptr<FilterRecord> record;
  std::unique_ptr<PluginParameters> parameters;
  std::unique_ptr<PluginData> data;
  PIDescriptorParameters descriptorParameters{};
  ReadDescriptorProcs readProcs{};
  WriteDescriptorProcs writeProcs{};
  HandleProcs handleProcs{};
  ModuleState saved{};
};

// An image record with its tiles, every level filled with one raw value (the format's own
// scale), released at the end of the scope.
struct FlatImage {
  PyramidImage record;
  FlatImage(int32_t width, int32_t height, int32_t format, const double raw[4]);
  ~FlatImage();
  PyramidImage* get() { return &record; }
};

}  // namespace sombrant_test
