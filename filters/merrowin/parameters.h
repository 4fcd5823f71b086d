// Merrowin's parameter table and the parameter functions beyond the hooks:
// the legacy integer fields in both directions, the version upgrade and clamping.
#pragma once
#include <cstdint>

#include "host/blocks.h"
#include "host/paramtable.h"

// The scripted parameters in the order the descriptor is written, then the
// unscripted fields the defaults set.
extern const ParamTable kMerrowinParams;

inline MerrowinParameters& merrowinOf(PluginParameters* p) { return p->filterFirst.merrowin; }
inline const MerrowinParameters& merrowinOf(const PluginParameters* p) { return p->filterFirst.merrowin; }

// Writes every default; the legacy integers but two keep their values.
void applyMerrowinDefaults(PluginParameters* p);
// The integer twins from the float sliders, before every write.
void syncLegacyParameterInts(MerrowinParameters* m);
// The float sliders from the integer twins of an older settings version.
void upgradeParameterVersion(MerrowinParameters* m);
// Brings every value read from outside into its control's range.
void clampMerrowinParameters(PluginParameters* p);
// The ripple centre from a press at (pointH, pointV) in the preview, whose picture's top-left
// corner is (pictureLeft, pictureTop): the document point under it over the filtered area.
void setCentreFromPreviewPoint(PluginParameters* p, const PluginData* data, int32_t pointH,
                               int32_t pointV, int32_t pictureLeft, int32_t pictureTop);
// A seed reduced to the table's 2048 entries.
inline int32_t reduceSeed(int32_t seed) { return seed & 2047; }
// A style outside the table becomes the default, Complex.
inline int32_t validStyle(int32_t style) { return style == 1 || style == 2 ? style : 2; }
