// Nimbrel's parameter set: the scripted parameters' table.
#pragma once
#include <cstdint>

#include "host/paramtable.h"

// Every scripted parameter, in the order the descriptor is written.
extern const ParamTable kNimbrelParams;

inline NimbrelParameters& nimbrelParameters(PluginParameters* p) { return p->filterFirst.nimbrel; }
