// Sombrant's parameter set: the table, defaults, copies, enumerations and the centre click.
#include "parameters.h"

#include <cmath>
#include <cstring>

#include "files/metadata.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "imaging/blendmodes.h"

namespace {

// The codes follow VignetteShape: codes[i] belongs to the 1-based value i + 1.
const uint32_t kShapeCodes[3] = {fourCharCode("SB01"), fourCharCode("SB02"), fourCharCode("SB03")};

// Expands to the byte offset of a Sombrant field inside PluginParameters.
#define SB_FIELD(name) QM_PARAM_OFFSET(filterFirst.name)

// Each row gives the name, script key, kind, offset, minimum, maximum, default and enumeration.
// applyParamDefaults and the descriptor code work from these rows. Saturation defaults to 50
// within -100 to 100. The centre defaults to the middle of the area, 0.5 and 0.5.
const ParamSpec kRows[] = {
    {"vignetteColor.red", fourCharCode("0001"), kParamChannel, SB_FIELD(vignetteColor.red), 0, 65535, 0, nullptr},
    {"vignetteColor.green", fourCharCode("0002"), kParamChannel, SB_FIELD(vignetteColor.green), 0, 65535, 0, nullptr},
    {"vignetteColor.blue", fourCharCode("0003"), kParamChannel, SB_FIELD(vignetteColor.blue), 0, 65535, 0, nullptr},
    {"sepiaColor.red", fourCharCode("0004"), kParamChannel, SB_FIELD(sepiaColor.red), 0, 65535, 32639, nullptr},
    {"sepiaColor.green", fourCharCode("0005"), kParamChannel, SB_FIELD(sepiaColor.green), 0, 65535, 25186, nullptr},
    {"sepiaColor.blue", fourCharCode("0006"), kParamChannel, SB_FIELD(sepiaColor.blue), 0, 65535, 17476, nullptr},
    {"focus", fourCharCode("0007"), kParamInt, SB_FIELD(focus), 0, 100, 36, nullptr},
    {"vignette", fourCharCode("0008"), kParamInt, SB_FIELD(vignette), 0, 100, 57, nullptr},
    {"dampen", fourCharCode("0009"), kParamInt, SB_FIELD(dampen), 0, 100, 40, nullptr},
    {"highQuality", fourCharCode("0021"), kParamBool, SB_FIELD(highQuality), 0, 1, 0, nullptr},
    {"sepia", fourCharCode("0010"), kParamInt, SB_FIELD(sepia), 0, 100, 0, nullptr},
    {"colorBlur", fourCharCode("0011"), kParamInt, SB_FIELD(colorBlur), 0, 100, 0, nullptr},
    {"colorBlurWidth", fourCharCode("0012"), kParamInt, SB_FIELD(colorBlurWidth), 0, 100, 40, nullptr},
    {"saturation", fourCharCode("0013"), kParamInt, SB_FIELD(saturation), -100, 100, 50, nullptr},
    {"uniformSepia", fourCharCode("0014"), kParamBool, SB_FIELD(uniformSepia), 0, 1, 0, nullptr},
    {"glueMode", fourCharCode("GLUE"), kParamEnum, QM_PARAM_OFFSET(glueMode), 1, 69, 1, &kGlueModeEnum},
    {"centerVignette", fourCharCode("0016"), kParamBool, SB_FIELD(centerVignette), 0, 1, 0, nullptr},
    {"clearArea", fourCharCode("0017"), kParamInt, SB_FIELD(clearArea), 0, 100, 42, nullptr},
    {"shape", fourCharCode("SBky"), kParamEnum, SB_FIELD(shape), 1, 3, 1, &kShapeEnum},
    {"centerX", fourCharCode("0019"), kParamFloat, SB_FIELD(centerX), 0, 1, 0.5, nullptr},
    {"centerY", fourCharCode("0020"), kParamFloat, SB_FIELD(centerY), 0, 1, 0.5, nullptr},
};

#undef SB_FIELD

// Only the blend-mode and shape enumerations are known. Any other type returns null, which makes
// both conversions fail.
const ParamEnum* enumOfType(uint32_t type) {
  if (type == kGlueModeEnum.type) return &kGlueModeEnum;
  if (type == kShapeEnum.type) return &kShapeEnum;
  return nullptr;
}

RGBColor rgb(uint16_t r, uint16_t g, uint16_t b) { return RGBColor{r, g, b}; }

}  // namespace

const ParamEnum kShapeEnum{fourCharCode("SBty"), kShapeCodes, 3};
const ParamTable kSombrantParams{kRows, sizeof kRows / sizeof kRows[0]};

// Indexes are 1-based: 'SB02' gives 2, which is kShapeWide. On false, *index is left untouched.
bool enumIndexFromScriptCode(uint32_t type, uint32_t code, int32_t* index) {
  const ParamEnum* e = enumOfType(type);
  if (!e) return false;
  for (int32_t i = 0; i < e->count; ++i) {
    if (e->codes[i] == code) {
      *index = i + 1;
      return true;
    }
  }
  return false;
}

// Index 3 gives codes[2], 'SB03'. Index 0 or 4 gives '<NO>'.
uint32_t scriptCodeFromEnumIndex(uint32_t type, int32_t index) {
  const ParamEnum* e = enumOfType(type);
  if (!e || index < 1 || index > e->count) return fourCharCode("<NO>");
  return e->codes[index - 1];
}

const char* shapeItemText(int32_t shape) {
  switch (shape) {
    case kShapeRound: return "round";
    case kShapeWide: return "wide";
    case kShapeTall: return "tall";
    default: return "*";
  }
}

// Image pixel = preview offset × zoom + scroll. For example, a point at 150 with pictureLeft 50,
// zoom 2 and scrollX 100 gives x = 300, and over an export width of 600 that makes centerX 0.5. An
// empty or inverted export rectangle leaves that coordinate as it was.
void setCenterFromPreviewPoint(PluginParameters* p, const PluginData* data, int32_t pointH,
                               int32_t pointV, int32_t pictureLeft, int32_t pictureTop) {
  const int32_t x = (pointH - pictureLeft) * p->zoom + p->scrollX;
  const int32_t y = (pointV - pictureTop) * p->zoom + p->scrollY;
  const int32_t width = data->exportRect.right - data->exportRect.left;
  const int32_t height = data->exportRect.bottom - data->exportRect.top;
  if (width > 0) p->filterFirst.centerX = static_cast<float>(x) / static_cast<float>(width);
  if (height > 0) p->filterFirst.centerY = static_cast<float>(y) / static_cast<float>(height);
}

// The keywords are added in a fixed order, at most one per test, so the count never exceeds 3.
// Blend mode 1 is the default and adds no keyword.
int32_t sombrantIptcKeywords(const PluginParameters* p, const char* keywords[3]) {
  int32_t n = 0;
  if (p->filterFirst.vignette > 0) keywords[n++] = "vignette";
  if (p->filterFirst.sepia > 0) keywords[n++] = "sepia";
  if (p->glueMode != 1) keywords[n++] = blendModeName(p->glueMode);
  return n;
}

// ---- hooks ----

void setDefaultParameters(PluginData*) {
  // The table sets every scripted field. The kept fields are not in the table, so they are set by
  // hand here.
  PluginParameters* p = gModule.parameters;
  applyParamDefaults(kSombrantParams, p);
  SombrantKeptFields& k = p->filterSecond;
  k.k1 = 33, k.k2 = 50, k.k3 = 80, k.k4 = 80;
  k.k5 = 0, k.k6 = 30, k.k7 = 4, k.k8 = 50, k.k9 = 0;
  k.k10 = 25, k.k11 = 50, k.k12 = 50, k.k13 = 4, k.k14 = 50;
  k.k15 = 0, k.k16 = 57, k.k17 = 100, k.k18 = 21, k.k19 = 0;
  k.ca = rgb(27632, 33553, 40133);
  k.cb = rgb(65535, 65535, 65535);
  k.cd = rgb(58339, 51400, 37265);
  k.ce = rgb(57825, 58339, 61423);
  k.cf = rgb(28835, 24903, 13107);
  // CC keeps whatever the block holds: the defaults never set it.
  k.f1 = -0.68f;
  k.f2 = -0.68f;
  // 0.68² = 0.4624, so f3 = sqrt(0.0752) ≈ 0.2742. Then f1² + f2² + f3² ≈ 0.4624 + 0.4624 + 0.0752
  // = 1.
  k.f3 = static_cast<float>(std::sqrt(0.5375999808311462 - 0.68 * 0.68));
  k.f4 = 0.0f;
  k.f5 = -1.0f;
  k.f6 = 0.0f;
}

// Sombrant has nothing to finish after a reset.
void finishParameterReset(PluginData*) {}

// copySharedParameters chooses the source and destination from direction and copies the shared
// part. Both Sombrant blocks are then copied whole, kept fields included.
void copyParameterRecord(PluginParameters* snapshot, PluginData*, int direction) {
  const ParameterCopy copy = copySharedParameters(snapshot, direction);
  const PluginParameters* from = copy.from;
  PluginParameters* to = copy.to;
  to->filterFirst = from->filterFirst;
  to->filterSecond = from->filterSecond;
}

void addIptcKeywords(IptcBlock* block) {
  // Three slots, the most sombrantIptcKeywords writes.
  const char* keywords[3];
  const int32_t count = sombrantIptcKeywords(gModule.parameters, keywords);
  for (int32_t i = 0; i < count; ++i) addIptcKeyword(block, keywords[i]);
}
