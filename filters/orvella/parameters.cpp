// Orvella's parameter hooks: the table, defaults, copies, the scripting enumerations and the picture
// keywords.
#include "parameters.h"

#include <cstring>

#include "files/metadata.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "imaging/blendmodes.h"

namespace {

// Turns a field of filterFirst into its offset within the parameter record, for the table rows.
#define OV_FIELD(name) QM_PARAM_OFFSET(filterFirst.name)

// Each row gives the name, four-character script code, kind, offset, minimum, maximum, default and
// enumeration. glueMode lives outside filterFirst and is the only enumerated row; its values start
// at 1. The default guide is pure red (65535, 0, 0), which makes the grey follow the red channel
// alone.
const ParamSpec kRows[] = {
    {"guideColor.red", fourCharCode("0001"), kParamChannel, OV_FIELD(guideColor.red), 0, 65535, 65535, nullptr},
    {"guideColor.green", fourCharCode("0002"), kParamChannel, OV_FIELD(guideColor.green), 0, 65535, 0, nullptr},
    {"guideColor.blue", fourCharCode("0003"), kParamChannel, OV_FIELD(guideColor.blue), 0, 65535, 0, nullptr},
    {"tintColor.red", fourCharCode("0004"), kParamChannel, OV_FIELD(tintColor.red), 0, 65535, 30840, nullptr},
    {"tintColor.green", fourCharCode("0005"), kParamChannel, OV_FIELD(tintColor.green), 0, 65535, 29555, nullptr},
    {"tintColor.blue", fourCharCode("0006"), kParamChannel, OV_FIELD(tintColor.blue), 0, 65535, 35980, nullptr},
    {"detailSize", fourCharCode("0007"), kParamInt, OV_FIELD(detailSize), 0, 100, 20, nullptr},
    {"glowSize", fourCharCode("0008"), kParamInt, OV_FIELD(glowSize), 0, 100, 35, nullptr},
    {"colorize", fourCharCode("0009"), kParamInt, OV_FIELD(colorize), 0, 100, 100, nullptr},
    {"softGlow", fourCharCode("0010"), kParamInt, OV_FIELD(softGlow), 0, 100, 45, nullptr},
    {"colorSaturation", fourCharCode("0011"), kParamInt, OV_FIELD(colorSaturation), 0, 100, 40, nullptr},
    {"gamma", fourCharCode("0012"), kParamInt, OV_FIELD(gamma), 0, 100, 70, nullptr},
    {"harshGlow", fourCharCode("0013"), kParamInt, OV_FIELD(harshGlow), 0, 100, 60, nullptr},
    {"contrast", fourCharCode("0014"), kParamInt, OV_FIELD(contrast), 0, 100, 40, nullptr},
    {"dryMix", fourCharCode("0015"), kParamInt, OV_FIELD(dryMix), 0, 100, 0, nullptr},
    {"detailMix", fourCharCode("0016"), kParamInt, OV_FIELD(detailMix), 0, 100, 100, nullptr},
    {"glueMode", fourCharCode("GLUE"), kParamEnum, QM_PARAM_OFFSET(glueMode), 1, 69, 1, &kGlueModeEnum},
    {"softGlowMix", fourCharCode("0018"), kParamInt, OV_FIELD(softGlowMix), 0, 100, 30, nullptr},
    {"harshGlowMix", fourCharCode("0019"), kParamInt, OV_FIELD(harshGlowMix), 0, 100, 50, nullptr},
};

#undef OV_FIELD

}  // namespace

// The row count comes from the array size, so adding a row needs no other change here.
const ParamTable kOrvellaParams{kRows, sizeof kRows / sizeof kRows[0]};

// C3 takes the live tint, so the defaults should run after the live parameters have theirs.
void setKeptFieldDefaults(OrvellaKeptFields* k, const OrvellaParameters& live) {
  k->k1 = 57, k->k2 = 58, k->k3 = 59, k->k4 = 60;
  k->k5 = 66, k->k6 = 1, k->k7 = 1, k->k8 = 1, k->k9 = 70;
  k->k10 = 56, k->k11 = 53, k->k12 = 76, k->k13 = 77;
  k->k14 = 25, k->k15 = 54, k->k16 = 55, k->k17 = 0, k->k18 = 21;
  k->c3 = live.tintColor;
  k->f1 = k->f2 = k->f3 = k->f4 = k->f5 = k->f6 = 0.0f;
  k->f7 = k->f8 = 0.5f;
}

// Indexes are 1-based, matching glueMode's minimum of 1: the first code in the enumeration gives
// index 1. When no code matches, *index is left untouched.
bool enumIndexFromScriptCode(uint32_t type, uint32_t code, int32_t* index) {
  if (type != kGlueModeEnum.type) return false;
  for (int32_t i = 0; i < kGlueModeEnum.count; ++i) {
    if (kGlueModeEnum.codes[i] == code) {
      *index = i + 1;
      return true;
    }
  }
  return false;
}

// Index 0, negative indexes and indexes above count all give kNoBlendModeCode.
uint32_t scriptCodeFromEnumIndex(uint32_t type, int32_t index) {
  if (type != kGlueModeEnum.type || index < 1 || index > kGlueModeEnum.count)
    return kNoBlendModeCode;
  return kGlueModeEnum.codes[index - 1];
}

int32_t orvellaIptcKeywords(const PluginParameters* p, const char* keywords[1]) {
  // Mode 1, the table's default, adds no keyword; neither does a mode whose name is null or empty.
  if (p->glueMode == 1) return 0;
  const char* name = blendModeName(p->glueMode);
  if (!name || !*name) return 0;
  keywords[0] = name;
  return 1;
}

// ---- hooks ----

void setDefaultParameters(PluginData*) {
  PluginParameters* p = gModule.parameters;
  // The table defaults come first, so the kept C3 copies the default tint.
  applyParamDefaults(kOrvellaParams, p);
  setKeptFieldDefaults(&orvellaKeptFields(p), orvellaParameters(p));
}

void finishParameterReset(PluginData*) {}

void copyParameterRecord(PluginParameters* snapshot, PluginData*, int direction) {
  // copySharedParameters decides from direction which record is the source and which the target.
  const ParameterCopy copy = copySharedParameters(snapshot, direction);
  const PluginParameters* from = copy.from;
  PluginParameters* to = copy.to;
  to->filterFirst = from->filterFirst;
  // F7 and F8 stay with the block they belong to.
  const float f7 = to->filterSecond.f7, f8 = to->filterSecond.f8;
  to->filterSecond = from->filterSecond;
  to->filterSecond.f7 = f7;
  to->filterSecond.f8 = f8;
}

void addIptcKeywords(IptcBlock* block) {
  const char* keywords[1];
  const int32_t count = orvellaIptcKeywords(gModule.parameters, keywords);
  for (int32_t i = 0; i < count; ++i) addIptcKeyword(block, keywords[i]);
}
