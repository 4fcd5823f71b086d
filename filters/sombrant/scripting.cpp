// Sombrant's scripting: the keys read at Start.
#include "host/descriptors.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "parameters.h"

namespace {

// Passed to readScriptParamsFrame as the per-key callback; the last argument is unused, and the
// value goes into the live parameters through the Sombrant parameter table.
void readScriptKey(PluginData*, PIReadDescriptor reader, uint32_t key, uint32_t) {
  readParamFromDescriptor(kSombrantParams, reader, key, gModule.parameters);
}

}  // namespace

int16_t readScriptParams(PluginData* data) {
  // A PSP host reads nothing and gets 0; without descriptor procedures the result is 1, otherwise
  // it is showDialog after the keys are read.
  if (isPspHost()) return 0;
  if (!descriptorProcsAvailable()) return 1;
  uint32_t keys[kParamKeyListCapacity];
  paramReadKeys(kSombrantParams, keys, kParamKeyListCapacity);
  readScriptParamsFrame(data, keys, readScriptKey);
  return data->showDialog;
}
