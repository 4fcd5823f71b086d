// Sombrant's settings-file fields beyond the hooks: the upgrade of older files.
#pragma once
#include <cstdint>

#include "host/blocks.h"

// Brings the fields read from a file of an older version up to date.
void upgradeSombrantSettings(PluginParameters* p, int32_t version);
