// Merrowin's scripting: the keys read at Start, with the seed and style kept in range.
#include "host/descriptors.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "parameters.h"

namespace {

// Called for each key the frame reads. Seed and style go through reduceSeed and validStyle, and a
// failed integer read leaves the field as it was. Every other key goes to the table-driven reader.
void readScriptKey(PluginData*, PIReadDescriptor reader, uint32_t key, uint32_t) {
  PluginParameters* p = gModule.parameters;
  MerrowinParameters& m = merrowinOf(p);
  int32_t v = 0;
  if (key == fourCharCode("0016")) {
    if (getDescriptorInteger(reader, &v) == 0) m.seed = reduceSeed(v);
  } else if (key == fourCharCode("0022")) {
    if (getDescriptorInteger(reader, &v) == 0) m.style = validStyle(v);
  } else {
    readParamFromDescriptor(kMerrowinParams, reader, key, p);
  }
}

}  // namespace

int16_t readScriptParams(PluginData* data) {
  uint32_t keys[kParamKeyListCapacity];
  paramReadKeys(kMerrowinParams, keys, kParamKeyListCapacity);
  int16_t result = readScriptParamsFrame(data, keys, readScriptKey);
  PluginParameters* p = gModule.parameters;
  // The upgrade runs before the clamp, so any values it fills are also brought into range. Both
  // run whatever the frame returned.
  upgradeParameterVersion(&merrowinOf(p));
  clampMerrowinParameters(p);
  return result;
}
