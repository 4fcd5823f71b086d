// Orvella's scripting: the keys read at Start.
#include "host/descriptors.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "parameters.h"

// Returns 0 on a PSP host without reading, and 1 when descriptor procs are missing. Otherwise it
// reads each key the table lists into the live parameters and returns the dialog flag.
int16_t readScriptParams(PluginData* data) {
  if (isPspHost()) return 0;
  if (!descriptorProcsAvailable()) return 1;
  uint32_t keys[kParamKeyListCapacity];
  paramReadKeys(kOrvellaParams, keys, kParamKeyListCapacity);
  readScriptParamsFrame(data, keys,
                        [](PluginData*, PIReadDescriptor reader, uint32_t key, uint32_t) {
                          readParamFromDescriptor(kOrvellaParams, reader, key, gModule.parameters);
                        });
  return data->showDialog;
}
