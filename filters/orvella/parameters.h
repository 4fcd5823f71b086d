// Orvella's parameter set: the scripted table, the kept fields' defaults, the scripting
// enumerations and the metadata keywords.
#pragma once
#include <cstdint>

#include "host/paramtable.h"

// Every scripted parameter, in the order the descriptor is written ('0001'..'0016', 'GLUE',
// '0018', '0019'; there is no '0017').
extern const ParamTable kOrvellaParams;

inline OrvellaParameters& orvellaParameters(PluginParameters* p) { return p->filterFirst; }
inline OrvellaKeptFields& orvellaKeptFields(PluginParameters* p) { return p->filterSecond; }

// Defaults of the kept fields (C2, C4 and C5 keep what the block holds).
void setKeptFieldDefaults(OrvellaKeptFields* k, const OrvellaParameters& live);

// Scripting enumerations of this build ('GLty' only): false for another type or a code outside
// the table.
bool enumIndexFromScriptCode(uint32_t type, uint32_t code, int32_t* index);
// The code of an index; '<NO>' outside the table or for an unknown type.
uint32_t scriptCodeFromEnumIndex(uint32_t type, int32_t index);

// The keywords Orvella adds to exported pictures: the blend mode's name unless it is mode 1.
// Returns how many were written (at most 1).
int32_t orvellaIptcKeywords(const PluginParameters* p, const char* keywords[1]);
