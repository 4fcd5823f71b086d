// Sombrant's parameter table, its shape enumeration and the small parameter functions the
// dialog and the exports call.
#pragma once
#include <cstdint>

#include "host/paramtable.h"

// The scripted parameters, in the order the descriptor is written.
extern const ParamTable kSombrantParams;
// The shape enumeration 'SBty': 'SB01' round, 'SB02' wide, 'SB03' tall.
extern const ParamEnum kShapeEnum;

// Scripting enumerations of this build ('GLty' and 'SBty'): false for a type this build does
// not know or a code outside its table.
bool enumIndexFromScriptCode(uint32_t type, uint32_t code, int32_t* index);
// The code of an index; '<NO>' outside the table or for an unknown type.
uint32_t scriptCodeFromEnumIndex(uint32_t type, int32_t index);

// The texts of the shape combo's items 1..3, "*" for any other value.
const char* shapeItemText(int32_t shape);

// The centre point from a mouse point in the preview: (pictureLeft, pictureTop) is the
// top-left corner of the picture inside the preview control.
void setCenterFromPreviewPoint(PluginParameters* p, const PluginData* data, int32_t pointH,
                               int32_t pointV, int32_t pictureLeft, int32_t pictureTop);

// The keywords Sombrant adds to exported pictures ("vignette", "sepia", the blend mode's name);
// returns how many were written (at most 3).
int32_t sombrantIptcKeywords(const PluginParameters* p, const char* keywords[3]);
