// Parameter tables: defaults, clamping and scripting from one declaration.
#include "host/paramtable.h"

#include <cmath>
#include <cstring>

#include "host/hostrecord.h"

namespace {

template <typename T>
T* field(PluginParameters* p, const ParamSpec& spec) {
  return fieldAt<T>(p, spec.offset);
}
template <typename T>
const T* field(const PluginParameters* p, const ParamSpec& spec) {
  return fieldAt<T>(p, spec.offset);
}

// NaN takes the row's default, not a bound; otherwise, with minimum 0 and maximum 100, 150 becomes
// 100 and -3 becomes 0.
double clampTo(const ParamSpec& spec, double v) {
  if (std::isnan(v)) return spec.defaultValue;
  if (v < spec.minimum) return spec.minimum;
  if (v > spec.maximum) return spec.maximum;
  return v;
}

// Indices are 1-based, so 0 is left to mean a code not in the table, or no table at all.
int32_t enumIndexOf(const ParamEnum* e, uint32_t code) {
  if (!e) return 0;
  for (int32_t i = 0; i < e->count; ++i)
    if (e->codes[i] == code) return i + 1;
  return 0;
}

struct GlueCodes {
  uint32_t codes[69];
};

// The index's two decimal digits follow 'G' and 'L': i = 7 gives '0','7' and i = 69 gives '6','9'.
constexpr GlueCodes makeGlueCodes() {
  GlueCodes g{};
  for (uint32_t i = 1; i <= 69; ++i)
    g.codes[i - 1] = (uint32_t('G') << 24) | (uint32_t('L') << 16) | ((uint32_t('0') + i / 10) << 8) | (uint32_t('0') + i % 10);
  return g;
}

constexpr GlueCodes kGlueCodes = makeGlueCodes();

}  // namespace

const ParamEnum kGlueModeEnum{fourCharCode("GLty"), kGlueCodes.codes, 69};

// Every type widens to double, so setParamValue and clampParams share one clamping path; an
// unknown type reads as 0.
double paramValue(const ParamSpec& spec, const PluginParameters* p) {
  switch (spec.type) {
    case kParamInt:
    case kParamEnum: return *field<int32_t>(p, spec);
    case kParamChannel: return *field<uint16_t>(p, spec);
    case kParamDouble: return *field<double>(p, spec);
    case kParamFloat: return *field<float>(p, spec);
    case kParamBool: return *field<uint8_t>(p, spec);
  }
  return 0;
}

void setParamValue(const ParamSpec& spec, PluginParameters* p, double value) {
  switch (spec.type) {
    case kParamInt: *field<int32_t>(p, spec) = static_cast<int32_t>(clampTo(spec, value)); break;
    case kParamEnum: {
      // A value that clamping would move lies outside the enumeration, so it takes the default
      // rather than the nearest end: with range 1 to 69, 70 stores the default, and NaN also fails
      // v == value.
      double v = clampTo(spec, value);
      *field<int32_t>(p, spec) = v == value ? static_cast<int32_t>(v) : static_cast<int32_t>(spec.defaultValue);
      break;
    }
    case kParamChannel: *field<uint16_t>(p, spec) = static_cast<uint16_t>(clampTo(spec, value)); break;
    case kParamDouble: *field<double>(p, spec) = clampTo(spec, value); break;
    case kParamFloat: *field<float>(p, spec) = static_cast<float>(clampTo(spec, value)); break;
    case kParamBool: *field<uint8_t>(p, spec) = value != 0 ? 1 : 0; break;
  }
}

void applyParamDefaults(const ParamTable& table, PluginParameters* p) {
  for (int32_t i = 0; i < table.count; ++i) setParamValue(table.rows[i], p, table.rows[i].defaultValue);
}

void clampParams(const ParamTable& table, PluginParameters* p) {
  // Reads each field and writes it back through setParamValue, which pulls an out-of-range value
  // into range; an enumeration index out of range becomes the default.
  for (int32_t i = 0; i < table.count; ++i) setParamValue(table.rows[i], p, paramValue(table.rows[i], p));
}

const ParamSpec* findParamByKey(const ParamTable& table, uint32_t key) {
  for (int32_t i = 0; i < table.count; ++i)
    if (table.rows[i].key == key && key != 0) return &table.rows[i];
  return nullptr;
}

int32_t paramScriptKeys(const ParamTable& table, uint32_t* keys, int32_t capacity) {
  int32_t n = 0;
  // The test n + 1 < capacity keeps a slot for the terminator: with capacity 4 at most 3 keys are
  // written, then keys[3] = 0, and a capacity of 0 or less writes nothing.
  for (int32_t i = 0; i < table.count && n + 1 < capacity; ++i)
    if (table.rows[i].key != 0) keys[n++] = table.rows[i].key;
  if (capacity > 0) keys[n] = 0;
  return n;
}

namespace {

// The number of a key '0001'..'9999'; 0 for a key of letters.
int32_t keyNumber(uint32_t key) {
  int32_t number = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const uint32_t c = (key >> shift) & 0xFF;
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<int32_t>(c - '0');
  }
  return number;
}

}  // namespace

int32_t paramReadKeys(const ParamTable& table, uint32_t* keys, int32_t capacity) {
  uint32_t written[kParamKeyListCapacity];
  // Capping at kParamKeyListCapacity keeps written in bounds, and n stays below capacity, so
  // keys[n] can take the terminator.
  const int32_t n =
      paramScriptKeys(table, written, capacity < kParamKeyListCapacity ? capacity : kParamKeyListCapacity);
  if (capacity <= 0) return 0;
  for (int32_t i = 0; i <= n; ++i) keys[i] = 0;
  bool placed[kParamKeyListCapacity] = {};
  // Example: '0002', '0001', 'GLty' (n = 3) put '0002' in slot 1 and '0001' in slot 0; 'GLty' has
  // number 0 and waits for the next loop.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t slot = keyNumber(written[i]) - 1;
    // A number above n, or a slot already filled by a key with the same number, leaves the key for
    // the free-slot pass.
    if (slot >= 0 && slot < n && keys[slot] == 0) {
      keys[slot] = written[i];
      placed[i] = true;
    }
  }
  // The unplaced keys equal the zero slots below n in number, so the scan always finds one; in the
  // example 'GLty' lands in slot 2.
  int32_t free = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (placed[i]) continue;
    while (keys[free] != 0) ++free;
    keys[free] = written[i];
  }
  return n;
}

bool readParamFromDescriptor(const ParamTable& table, PIReadDescriptor reader, uint32_t key,
                             PluginParameters* p) {
  const ParamSpec* spec = findParamByKey(table, key);
  // An unknown key returns false; a known key whose value cannot be read leaves its field
  // unchanged and still returns true.
  if (!spec) return false;
  switch (spec->type) {
    case kParamInt: {
      int32_t v = 0;
      if (getDescriptorInteger(reader, &v) == 0) setParamValue(*spec, p, v);
      break;
    }
    case kParamChannel: {
      int32_t v = 0;
      // The descriptor carries the high byte, so 200 is stored as 51200, and
      // writeParamsToDescriptor shifts 51200 right by 8 to get back 200.
      if (getDescriptorInteger(reader, &v) == 0) setParamValue(*spec, p, static_cast<double>(v) * 256.0);
      break;
    }
    case kParamDouble:
    case kParamFloat: {
      double v = 0;
      if (getDescriptorFloat(reader, &v) == 0) setParamValue(*spec, p, v);
      break;
    }
    case kParamBool: {
      uint8_t v = 0;
      if (getDescriptorBoolean(reader, &v) == 0) setParamValue(*spec, p, v);
      break;
    }
    case kParamEnum: {
      uint32_t code = 0;
      if (getDescriptorEnum(reader, &code) == 0) {
        int32_t index = enumIndexOf(spec->enumeration, code);
        // A code missing from the enumeration gives index 0, and the field takes the row's
        // default.
        setParamValue(*spec, p, index > 0 ? index : spec->defaultValue);
      }
      break;
    }
  }
  return true;
}

void writeParamsToDescriptor(const ParamTable& table, DescriptorWriter* writer,
                             const PluginParameters* p) {
  for (int32_t i = 0; i < table.count; ++i) {
    const ParamSpec& spec = table.rows[i];
    if (spec.key == 0) continue;
    switch (spec.type) {
      case kParamInt: putDescriptorInteger(writer, spec.key, *field<int32_t>(p, spec)); break;
      case kParamChannel: putDescriptorInteger(writer, spec.key, *field<uint16_t>(p, spec) >> 8); break;
      case kParamDouble: putDescriptorFloat(writer, spec.key, *field<double>(p, spec)); break;
      case kParamFloat: putDescriptorFloat(writer, spec.key, *field<float>(p, spec)); break;
      case kParamBool: putDescriptorBoolean(writer, spec.key, *field<uint8_t>(p, spec)); break;
      case kParamEnum: {
        int32_t index = *field<int32_t>(p, spec);
        const ParamEnum* e = spec.enumeration;
        // An index outside 1 to count, or a row with no enumeration, writes '<NO>' instead of
        // reading past the codes; with no enumeration the type is also written as 0.
        uint32_t code = (e && index >= 1 && index <= e->count) ? e->codes[index - 1] : fourCharCode("<NO>");
        putDescriptorEnum(writer, spec.key, e ? e->type : 0, code);
        break;
      }
    }
  }
}

ParameterCopy copySharedParameters(PluginParameters* snapshot, int direction) {
  PluginParameters* live = gModule.parameters;
  // Only direction 0 copies live into the snapshot; any other value copies the snapshot into the
  // live block.
  PluginParameters* from = direction == 0 ? live : snapshot;
  PluginParameters* to = direction == 0 ? snapshot : live;
  std::memcpy(to->presetName, from->presetName, sizeof to->presetName);
  to->glueMode = from->glueMode;
  return ParameterCopy{from, to};
}
