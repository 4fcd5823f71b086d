// Orvella's parameter hooks: defaults, random settings, copies and the scripting enumerations.
#include "parameters.h"

#include <cstring>

#include "files/metadata.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "imaging/blendmodes.h"
#include "imaging/colorspaces.h"
#include "imaging/random.h"

namespace {

#define OV_FIELD(name) QM_PARAM_OFFSET(filterFirst.name)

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

uint16_t channelFromUnit(float v) { return static_cast<uint16_t>(v * 65535.0f); }

}  // namespace

const ParamTable kOrvellaParams{kRows, sizeof kRows / sizeof kRows[0]};

const uint32_t kOrvellaReadKeys[] = {
    fourCharCode("0001"), fourCharCode("0002"), fourCharCode("0003"), fourCharCode("0004"),
    fourCharCode("0005"), fourCharCode("0006"), fourCharCode("0007"), fourCharCode("0008"),
    fourCharCode("0009"), fourCharCode("0010"), fourCharCode("0011"), fourCharCode("0012"),
    fourCharCode("0013"), fourCharCode("0014"), fourCharCode("0015"), fourCharCode("0016"),
    fourCharCode("GLUE"), fourCharCode("0018"), fourCharCode("0019"), 0};

void setKeptFieldDefaults(OrvellaKeptFields* k, const OrvellaParameters& live) {
  k->k1 = 57, k->k2 = 58, k->k3 = 59, k->k4 = 60;
  k->k5 = 66, k->k6 = 1, k->k7 = 1, k->k8 = 1, k->k9 = 70;
  k->k10 = 56, k->k11 = 53, k->k12 = 76, k->k13 = 77;
  k->k14 = 25, k->k15 = 54, k->k16 = 55, k->k17 = 0, k->k18 = 21;
  k->c3 = live.tintColor;
  k->f1 = k->f2 = k->f3 = k->f4 = k->f5 = k->f6 = 0.0f;
  k->f7 = k->f8 = 0.5f;
}

RGBColor randomHueColor(int32_t b, float saturation) {
  float r = 0, g = 0, bl = 0;
  hslToRgb(static_cast<float>(b) / 255.0f, saturation, 0.5f, &r, &g, &bl);
  return RGBColor{channelFromUnit(r), channelFromUnit(g), channelFromUnit(bl)};
}

void randomizeTintColor(PluginParameters* p) {
  const int32_t a = randomInRange(0, 255);
  const int32_t b = randomInRange(0, 255);
  orvellaParameters(p).tintColor = randomHueColor(b, static_cast<float>(a) / 255.0f * 0.14f);
}

void randomizeGuideColor(PluginParameters* p) {
  const int32_t a = randomInRange(0, 255);
  const int32_t b = randomInRange(0, 255);
  orvellaParameters(p).guideColor =
      randomHueColor(b, static_cast<float>(a) / 255.0f * 0.2f + 0.8f);
}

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

uint32_t scriptCodeFromEnumIndex(uint32_t type, int32_t index) {
  if (type != kGlueModeEnum.type || index < 1 || index > kGlueModeEnum.count)
    return kNoBlendModeCode;
  return kGlueModeEnum.codes[index - 1];
}

int32_t orvellaIptcKeywords(const PluginParameters* p, const char* keywords[1]) {
  if (p->glueMode == 1) return 0;
  const char* name = blendModeName(p->glueMode);
  if (!name || !*name) return 0;
  keywords[0] = name;
  return 1;
}

// ---- hooks ----

void setDefaultParameters(PluginData*) {
  PluginParameters* p = gModule.parameters;
  applyParamDefaults(kOrvellaParams, p);
  setKeptFieldDefaults(&orvellaKeptFields(p), orvellaParameters(p));
}

void finishParameterReset(PluginData*) {}

void randomizeParameters(PluginData*) {
  PluginParameters* p = gModule.parameters;
  OrvellaParameters& o = orvellaParameters(p);
  OrvellaKeptFields& k = orvellaKeptFields(p);
  // The draws run in this fixed order, so one seed always gives the same settings.
  k.k1 = randomInRange(0, 100);
  k.k2 = randomInRange(0, 100);
  k.k3 = randomInRange(0, 100);
  k.k4 = randomInRange(0, 100);
  o.detailSize = randomInRange(0, 50);
  o.glowSize = randomInRange(0, 100);
  o.colorize = 100;
  if (randomInRange(0, 100) > 90) o.colorize = randomInRange(0, 100);
  o.colorSaturation = 50 + randomInRange(0, 50);
  o.softGlow = randomInRange(5, 50);
  k.k5 = randomInRange(0, 30);
  o.gamma = randomInRange(0, 100);
  k.k6 = randomInRange(0, 1);
  k.k7 = randomInRange(0, 1);
  o.harshGlow = randomInRange(0, 100);
  k.k9 = randomInRange(30, 70);
  o.contrast = randomInRange(0, 100);
  o.dryMix = randomInRange(0, 100);
  k.k14 = randomInRange(25, 37);
  k.k15 = 25;
  k.k16 = 50 + randomInRange(0, 50);
  k.k17 = randomInRange(0, 1);
  o.detailMix = randomInRange(0, 100);
  k.k12 = randomInRange(0, 100);
  k.k13 = randomInRange(0, 20);
  o.softGlowMix = randomInRange(0, 100);
  o.harshGlowMix = randomInRange(20, 80);
  k.k10 = randomInRange(0, 100);
  k.k11 = randomInRange(0, 50);
}

void copyParameterRecord(PluginParameters* snapshot, PluginData*, int direction) {
  PluginParameters* live = gModule.parameters;
  PluginParameters* from = direction == 0 ? live : snapshot;
  PluginParameters* to = direction == 0 ? snapshot : live;
  std::memcpy(to->presetName, from->presetName, sizeof to->presetName);
  to->filterFirst = from->filterFirst;
  to->glueMode = from->glueMode;
  // F7 and F8 stay with the block they belong to.
  const float f7 = to->filterSecond.f7, f8 = to->filterSecond.f8;
  to->filterSecond = from->filterSecond;
  to->filterSecond.f7 = f7;
  to->filterSecond.f8 = f8;
}

int16_t readScriptParams(PluginData* data) {
  if (isPspHost()) return 0;
  if (!descriptorProcsAvailable()) return 1;
  readScriptParamsFrame(data, kOrvellaReadKeys,
                        [](PluginData*, PIReadDescriptor reader, uint32_t key, uint32_t) {
                          readParamFromDescriptor(kOrvellaParams, reader, key, gModule.parameters);
                        });
  return data->showDialog;
}

void addIptcKeywords(IptcBlock* block) {
  const char* keywords[1];
  const int32_t count = orvellaIptcKeywords(gModule.parameters, keywords);
  for (int32_t i = 0; i < count; ++i) addIptcKeyword(block, keywords[i]);
}
