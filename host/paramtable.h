// A filter declares each of its parameters once, in a table; defaults,
// clamping of outside values and the scripting descriptor walk the table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/blocks.h"
#include "host/descriptors.h"

enum ParamType : int32_t {
  kParamInt,       // int32, written as 'long'
  kParamChannel,   // one uint16 colour component; travels as its high byte, comes back x 256
  kParamDouble,    // double, written as 'doub'
  kParamFloat,     // float, written as 'doub'
  kParamBool,      // uint8, written as 'bool'
  kParamEnum,      // int32 index 1..n, written as an enumerated code of enumType
};

struct ParamEnum {
  uint32_t type;          // e.g. 'GLty'
  const uint32_t* codes;  // codes[i] is index i + 1
  int32_t count;
};

struct ParamSpec {
  const char* name;   // field name, for messages and tests
  uint32_t key;       // scripting key; 0 when the parameter is not scripted
  ParamType type;
  size_t offset;      // within PluginParameters
  double minimum, maximum, defaultValue;
  const ParamEnum* enumeration;  // kParamEnum only
};

// offsetof into the parameter block, for table rows.
#define QM_PARAM_OFFSET(member) offsetof(PluginParameters, member)

struct ParamTable {
  const ParamSpec* rows;  // in the order the descriptor is written
  int32_t count;
};

// The field of type T at a byte offset within the parameter block (QM_PARAM_OFFSET).
template <typename T>
T* fieldAt(PluginParameters* p, size_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(p) + offset);
}
template <typename T>
const T* fieldAt(const PluginParameters* p, size_t offset) {
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(p) + offset);
}

double paramValue(const ParamSpec& spec, const PluginParameters* p);
// Stores the value clamped into the row's range (an enumeration outside its
// table takes the default).
void setParamValue(const ParamSpec& spec, PluginParameters* p, double value);
void applyParamDefaults(const ParamTable& table, PluginParameters* p);
void clampParams(const ParamTable& table, PluginParameters* p);
const ParamSpec* findParamByKey(const ParamTable& table, uint32_t key);

// The zero-terminated key list for openReadDescriptor, written into keys
// (capacity entries); returns its length.
int32_t paramScriptKeys(const ParamTable& table, uint32_t* keys, int32_t capacity);
// The key list a filter opens its reader with: each key '0001'..'9999' in the slot of its number,
// and the keys of letters (the enumerations) in the slots left free, in table order. Zero-terminated
// like the one above, at most kParamKeyListCapacity - 1 keys.
constexpr int32_t kParamKeyListCapacity = 64;
int32_t paramReadKeys(const ParamTable& table, uint32_t* keys, int32_t capacity);
// Reads one delivered key into its field; false for a key the table lacks.
bool readParamFromDescriptor(const ParamTable& table, PIReadDescriptor reader, uint32_t key,
                             PluginParameters* p);
void writeParamsToDescriptor(const ParamTable& table, DescriptorWriter* writer,
                             const PluginParameters* p);

// The two ends of copyParameterRecord: direction 0 copies the live parameters into the snapshot,
// 1 the snapshot back into the live ones. The preset name and the blend mode, which every filter
// copies, are copied already; the filter copies its own fields from `from` to `to`.
struct ParameterCopy {
  const PluginParameters* from;
  PluginParameters* to;
};
ParameterCopy copySharedParameters(PluginParameters* snapshot, int direction);

// The blend-mode enumeration shared by every filter ('GLty', 'GL01'..'GL69').
extern const ParamEnum kGlueModeEnum;
