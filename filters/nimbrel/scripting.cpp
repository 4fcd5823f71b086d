// Nimbrel's scripting: the keys read at Start.
#include "host/descriptors.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "parameters.h"

namespace {

// Every key the frame reads goes through the table, which writes into gModule.parameters.
void readScriptKey(PluginData*, PIReadDescriptor reader, uint32_t key, uint32_t) {
  readParamFromDescriptor(kNimbrelParams, reader, key, gModule.parameters);
}

}  // namespace

int16_t readScriptParams(PluginData* data) {
  uint32_t keys[kParamKeyListCapacity];
  // The key list comes from the table, at most kParamKeyListCapacity keys.
  paramReadKeys(kNimbrelParams, keys, kParamKeyListCapacity);
  return readScriptParamsFrame(data, keys, readScriptKey);
}
