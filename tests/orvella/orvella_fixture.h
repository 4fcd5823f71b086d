// The blocks of one Orvella run without a host process: a zeroed host record, the two blocks
// and a work record in gModule, and descriptor procedures that play and record keys.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/hooks.h"
#include "host/hostrecord.h"

namespace orvella_test {

// One scripting value as the host holds it: an integer, or an enumeration code.
struct ScriptValue {
  uint32_t key = 0;
  uint32_t type = 0;  // 'long' or 'enum'
  int32_t integer = 0;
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
inline ScriptValue scriptEnum(const char (&key)[5], const char (&type)[5], const char (&value)[5]) {
  ScriptValue s;
  s.key = fourCharCode(key);
  s.type = fourCharCode("enum");
  s.enumType = fourCharCode(type);
  s.enumValue = fourCharCode(value);
  return s;
}

// `played` is what the host hands the reader; `recorded` is what the module wrote.
struct DescriptorStore {
  std::vector<ScriptValue> played;
  size_t next = 0;
  std::vector<ScriptValue> recorded;
  std::vector<uint32_t> requestedKeys;
  char* descriptorData = nullptr;
};
DescriptorStore& descriptorStore();

struct OrvellaBlocks {
  // depth 8, 16 or 32; planes 3 (RGB) or 1 (grey).
  explicit OrvellaBlocks(int32_t depth = 8, int16_t planes = 3);
  ~OrvellaBlocks();
  void offerDescriptor(const std::vector<ScriptValue>& values, int16_t playInfo);

  std::unique_ptr<FilterRecord> record;
  std::unique_ptr<PluginParameters> parameters;
  std::unique_ptr<PluginData> data;
  std::unique_ptr<WorkRecord> work;
  int16_t result = 0;
  PIDescriptorParameters descriptorParameters{};
  ReadDescriptorProcs readProcs{};
  WriteDescriptorProcs writeProcs{};
  HandleProcs handleProcs{};
  ModuleState saved{};
};

}  // namespace orvella_test
