// Nimbrel's parameter hooks: the table, defaults, copies and the picture keywords.
#include "parameters.h"

#include <cstring>

#include "files/metadata.h"
#include "host/hooks.h"
#include "host/hostrecord.h"

namespace {
// Each Nimbrel row's offset points into filterFirst.nimbrel of the shared parameter record, while
// the glue row points at the record's own glueMode.
#define NIMBREL_FIELD(name) QM_PARAM_OFFSET(filterFirst.nimbrel.name)
// The rows are kept in descriptor order; the glue row's 1..69 is the same range
// randomizeParameters draws glueMode from.
const ParamSpec kParamRows[] = {
    {"colorize", fourCharCode("0001"), kParamInt, NIMBREL_FIELD(colorize), 0, 200, 100, nullptr},
    {"glueMode", fourCharCode("GLUE"), kParamEnum, QM_PARAM_OFFSET(glueMode), 1, 69, 1, &kGlueModeEnum},
    {"blur", fourCharCode("0003"), kParamInt, NIMBREL_FIELD(blur), 0, 250, 130, nullptr},
    {"haze", fourCharCode("0004"), kParamInt, NIMBREL_FIELD(haze), 0, 100, 75, nullptr},
    {"dreaminess", fourCharCode("0005"), kParamInt, NIMBREL_FIELD(dreaminess), 0, 100, 30, nullptr},
    {"hues", fourCharCode("0006"), kParamInt, NIMBREL_FIELD(hues), 0, 100, 75, nullptr},
};
#undef NIMBREL_FIELD

// kept2 and kept4 have no table row, so applyParamDefaults never sets them; they still travel in
// settings files as their own words.
constexpr int32_t kKept2Default = 75;
constexpr int32_t kKept4Default = 1;

}  // namespace

const ParamTable kNimbrelParams{kParamRows, sizeof kParamRows / sizeof kParamRows[0]};

// The table defaults go in first, then the two kept fields that the table cannot reach.
void setDefaultParameters(PluginData*) {
  PluginParameters* p = gModule.parameters;
  applyParamDefaults(kNimbrelParams, p);
  nimbrelParameters(p).kept2 = kKept2Default;
  nimbrelParameters(p).kept4 = kKept4Default;
}

void finishParameterReset(PluginData*) {}

// copySharedParameters chooses source and target by direction; the whole Nimbrel block is then
// copied as one struct, kept fields included.
void copyParameterRecord(PluginParameters* snapshot, PluginData*, int direction) {
  const ParameterCopy copy = copySharedParameters(snapshot, direction);
  const PluginParameters* from = copy.from;
  PluginParameters* to = copy.to;
  to->filterFirst.nimbrel = from->filterFirst.nimbrel;
}

// The blend mode is the only keyword Nimbrel adds.
void addIptcKeywords(IptcBlock* block) { addBlendModeKeyword(block, gModule.parameters->glueMode); }
