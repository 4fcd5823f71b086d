// Merrowin's parameter set: the table, defaults, copies, the legacy integer
// fields and the version upgrade.
#include "parameters.h"

#include <cmath>
#include <cstring>

#include "files/metadata.h"
#include "files/storedvalues.h"
#include "host/hooks.h"
#include "host/hostrecord.h"

namespace {

// Turns a MerrowinParameters field into its offset within the plugin's parameter record, for the
// table rows below.
#define MW(name) QM_PARAM_OFFSET(filterFirst.merrowin.name)

// The range given to the unscripted vector rows, so that clamping never changes them.
constexpr double kUnbounded = 1e30;

// Each row gives a name, a scripting key (0 when the field is not scripted), a kind, an offset, a
// minimum, a maximum, a default and an optional enum table. Each integer twin shares the range and
// default of its float slider, so, for example, sizeInt and size both default to 88.
const ParamSpec kRows[] = {
    {"waterColour.red", fourCharCode("0001"), kParamChannel, MW(waterColour[0]), 0, 65535, 11822, nullptr},
    {"waterColour.green", fourCharCode("0002"), kParamChannel, MW(waterColour[1]), 0, 65535, 15934, nullptr},
    {"waterColour.blue", fourCharCode("0003"), kParamChannel, MW(waterColour[2]), 0, 65535, 23130, nullptr},
    {"heightInt", fourCharCode("0004"), kParamInt, MW(heightInt), 0, 100, 20, nullptr},
    {"horizonInt", fourCharCode("0005"), kParamInt, MW(horizonInt), 0, 100, 50, nullptr},
    {"perspectiveInt", fourCharCode("0006"), kParamInt, MW(perspectiveInt), 0, 100, 48, nullptr},
    {"undulationInt", fourCharCode("0007"), kParamInt, MW(undulationInt), 0, 100, 40, nullptr},
    {"sizeInt", fourCharCode("0008"), kParamInt, MW(sizeInt), 0, 100, 88, nullptr},
    {"offsetInt", fourCharCode("0009"), kParamInt, MW(offsetInt), 0, 100, 0, nullptr},
    {"wavinessInt", fourCharCode("0010"), kParamInt, MW(wavinessInt), 0, 100, 65, nullptr},
    {"blurInt", fourCharCode("0011"), kParamInt, MW(blurInt), 0, 100, 0, nullptr},
    {"complexityInt", fourCharCode("0012"), kParamInt, MW(complexityInt), 0, 100, 84, nullptr},
    {"altitudeInt", fourCharCode("0013"), kParamInt, MW(altitudeInt), 0, 100, 40, nullptr},
    {"glueMode", fourCharCode("GLUE"), kParamEnum, QM_PARAM_OFFSET(glueMode), 1, 69, 1, &kGlueModeEnum},
    {"brillianceInt", fourCharCode("0015"), kParamInt, MW(brillianceInt), 0, 100, 40, nullptr},
    {"seed", fourCharCode("0016"), kParamInt, MW(seed), 0, 2047, 1841, nullptr},
    {"centreX", fourCharCode("0017"), kParamFloat, MW(centreX), 0, 1, 0.5, nullptr},
    {"centreY", fourCharCode("0018"), kParamFloat, MW(centreY), 0, 1, 0.2, nullptr},
    {"horizon", fourCharCode("0019"), kParamFloat, MW(horizon), 0, 100, 50, nullptr},
    {"offset", fourCharCode("0020"), kParamFloat, MW(offset), 0, 100, 0, nullptr},
    {"spin", fourCharCode("0021"), kParamFloat, MW(spin), -90, 90, 0, nullptr},
    {"style", fourCharCode("0022"), kParamInt, MW(style), 1, 2, 2, nullptr},
    {"light.x", fourCharCode("0023"), kParamFloat, MW(light[0]), -1, 1, -0.4082483, nullptr},
    {"light.y", fourCharCode("0024"), kParamFloat, MW(light[1]), -1, 1, -0.4082483, nullptr},
    {"light.z", fourCharCode("0025"), kParamFloat, MW(light[2]), -1, 1, 0.8164966, nullptr},
    {"glitterColour.red", fourCharCode("0026"), kParamChannel, MW(glitterColour[0]), 0, 65535, 49858, nullptr},
    {"glitterColour.green", fourCharCode("0027"), kParamChannel, MW(glitterColour[1]), 0, 65535, 49087, nullptr},
    {"glitterColour.blue", fourCharCode("0028"), kParamChannel, MW(glitterColour[2]), 0, 65535, 46260, nullptr},
    {"perspective", fourCharCode("0029"), kParamFloat, MW(perspective), 0, 100, 48, nullptr},
    {"altitude", fourCharCode("0030"), kParamFloat, MW(altitude), 0, 100, 40, nullptr},
    {"waviness", fourCharCode("0031"), kParamFloat, MW(waviness), 0, 100, 65, nullptr},
    {"complexity", fourCharCode("0032"), kParamFloat, MW(complexity), 0, 100, 84, nullptr},
    {"brilliance", fourCharCode("0033"), kParamFloat, MW(brilliance), 0, 100, 40, nullptr},
    {"blur", fourCharCode("0034"), kParamFloat, MW(blur), 0, 100, 0, nullptr},
    {"size", fourCharCode("0035"), kParamFloat, MW(size), 0, 100, 88, nullptr},
    {"height", fourCharCode("0036"), kParamFloat, MW(height), 0, 100, 20, nullptr},
    {"undulation", fourCharCode("0037"), kParamFloat, MW(undulation), 0, 100, 40, nullptr},
    // Not scripted: kept in settings files, read by no engine.
    {"auxVectorA.x", 0, kParamFloat, MW(auxVectorA[0]), -kUnbounded, kUnbounded, -0.68, nullptr},
    {"auxVectorA.y", 0, kParamFloat, MW(auxVectorA[1]), -kUnbounded, kUnbounded, -0.68, nullptr},
    {"auxVectorA.z", 0, kParamFloat, MW(auxVectorA[2]), -kUnbounded, kUnbounded, 0.2742261, nullptr},
    {"auxVectorB.x", 0, kParamFloat, MW(auxVectorB[0]), -kUnbounded, kUnbounded, 0, nullptr},
    {"auxVectorB.y", 0, kParamFloat, MW(auxVectorB[1]), -kUnbounded, kUnbounded, -1, nullptr},
    {"auxVectorB.z", 0, kParamFloat, MW(auxVectorB[2]), -kUnbounded, kUnbounded, 0, nullptr},
    {"spareBeforeSize", 0, kParamInt, MW(spareBeforeSize), -2147483648.0, 2147483647.0, 0, nullptr},
    {"lastSpare", 0, kParamInt, MW(lastSpare), -2147483648.0, 2147483647.0, 0, nullptr},
};

#undef MW

// The integer twins keep their values on a reset; only their ranges live in the table.
bool keepsValueOnReset(const ParamSpec& row) {
  // Matched by name with strcmp. A twin that is not listed here is overwritten by its default on a
  // reset.
  static const char* const kKept[] = {"heightInt", "horizonInt", "perspectiveInt", "undulationInt",
                                      "sizeInt", "offsetInt", "wavinessInt", "blurInt",
                                      "complexityInt", "altitudeInt", "brillianceInt"};
  for (const char* name : kKept)
    if (std::strcmp(row.name, name) == 0) return true;
  return false;
}

}  // namespace

// The count is derived from the array size, so a new row needs no other change here.
const ParamTable kMerrowinParams{kRows, sizeof kRows / sizeof kRows[0]};

// Writes the default of each row except the kept twins. Fields with no row, such as
// settingsVersion, the legacy colours and the spares, are left as they are.
void applyMerrowinDefaults(PluginParameters* p) {
  for (int32_t i = 0; i < kMerrowinParams.count; ++i) {
    const ParamSpec& row = kMerrowinParams.rows[i];
    if (!keepsValueOnReset(row)) setParamValue(row, p, row.defaultValue);
  }
}

// Truncates towards zero, so a slider at 64.9 is stored as 64. Only these nine twins are written
// here.
void syncLegacyParameterInts(MerrowinParameters* m) {
  m->heightInt = truncatedInt32(m->height);
  m->perspectiveInt = truncatedInt32(m->perspective);
  m->undulationInt = truncatedInt32(m->undulation);
  m->sizeInt = truncatedInt32(m->size);
  m->wavinessInt = truncatedInt32(m->waviness);
  m->blurInt = truncatedInt32(m->blur);
  m->complexityInt = truncatedInt32(m->complexity);
  m->altitudeInt = truncatedInt32(m->altitude);
  m->brillianceInt = truncatedInt32(m->brilliance);
}

// A version below 1 is left untouched. A file of version 40 passes both blocks: horizon and offset
// come from their twins, then the other nine floats come from theirs, and the glitter colour is
// set to the full value on every channel. settingsVersion itself is not changed here.
void upgradeParameterVersion(MerrowinParameters* m) {
  const int32_t v = m->settingsVersion;
  if (v < 1) return;
  if (v < 41) {
    m->horizon = static_cast<float>(m->horizonInt);
    m->offset = static_cast<float>(m->offsetInt);
  }
  if (v < 45) {
    m->glitterColour[0] = m->glitterColour[1] = m->glitterColour[2] = 65535;
    m->perspective = static_cast<float>(m->perspectiveInt);
    m->altitude = static_cast<float>(m->altitudeInt);
    m->waviness = static_cast<float>(m->wavinessInt);
    m->complexity = static_cast<float>(m->complexityInt);
    m->brilliance = static_cast<float>(m->brillianceInt);
    m->blur = static_cast<float>(m->blurInt);
    m->size = static_cast<float>(m->sizeInt);
    m->height = static_cast<float>(m->heightInt);
    m->undulation = static_cast<float>(m->undulationInt);
  }
}

// The seed and style are normalised before the table clamp; style has its own row in the table as
// well.
void clampMerrowinParameters(PluginParameters* p) {
  MerrowinParameters& m = merrowinOf(p);
  m.seed = reduceSeed(m.seed);
  m.style = validStyle(m.style);
  clampParams(kMerrowinParams, p);
}

void setCentreFromPreviewPoint(PluginParameters* p, const PluginData* data, int32_t pointH,
                               int32_t pointV, int32_t pictureLeft, int32_t pictureTop) {
  MerrowinParameters& m = merrowinOf(p);
  // Maps a preview point to export coordinates: the offset from the picture's top-left corner,
  // times the zoom, plus the scroll. Example: a point at 110 with the picture left at 10, zoom 2
  // and scroll 50 gives 250; with a width of 1000, centreX becomes 0.25.
  const int32_t x = (pointH - pictureLeft) * p->zoom + p->scrollX;
  const int32_t y = (pointV - pictureTop) * p->zoom + p->scrollY;
  const int32_t width = data->exportRect.right - data->exportRect.left;
  const int32_t height = data->exportRect.bottom - data->exportRect.top;
  // A press in the control's margin beside the picture takes the nearest edge: the centre stays
  // in the range that settings files and scripts carry.
  auto unit = [](int32_t v, int32_t size) {
    const float u = static_cast<float>(v) / static_cast<float>(size);
    return u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
  };
  // An empty export rectangle leaves that coordinate of the centre unchanged, so there is no
  // division by zero.
  if (width > 0) m.centreX = unit(x, width);
  if (height > 0) m.centreY = unit(y, height);
}

// ---- hooks ----

void setDefaultParameters(PluginData*) {
  // Works on the module's own parameter record; the data argument is not used.
  PluginParameters* p = gModule.parameters;
  applyMerrowinDefaults(p);
}

void finishParameterReset(PluginData*) {}

void copyParameterRecord(PluginParameters* snapshot, PluginData*, int direction) {
  // copySharedParameters chooses which record is the source and which the target for the given
  // direction.
  const ParameterCopy copy = copySharedParameters(snapshot, direction);
  const PluginParameters* from = copy.from;
  PluginParameters* to = copy.to;
  // Everything but the settings version and the last spare. The ripple centre goes with the
  // rest: a press on the preview sets it as an undo step, which Undo must be able to take back.
  MerrowinParameters& dst = merrowinOf(to);
  // The destination is saved before the whole-struct assignment, so its two fields can be put back
  // afterwards.
  const MerrowinParameters kept = dst;
  dst = merrowinOf(from);
  dst.settingsVersion = kept.settingsVersion;
  dst.lastSpare = kept.lastSpare;
}

// Adds a keyword for the blend mode stored in glueMode.
void addIptcKeywords(IptcBlock* block) { addBlendModeKeyword(block, gModule.parameters->glueMode); }
