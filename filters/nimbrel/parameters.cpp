// Nimbrel's parameter hooks: defaults, random settings, copies, settings fields and scripting.
#include "parameters.h"

#include <cstring>

#include "files/filestream.h"
#include "files/thumbnail.h"
#include "host/descriptors.h"
#include "files/metadata.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "imaging/random.h"

namespace {
#define NIMBREL_FIELD(name) QM_PARAM_OFFSET(filterFirst.nimbrel.name)
const ParamSpec kParamRows[] = {
    {"colorize", fourCharCode("0001"), kParamInt, NIMBREL_FIELD(colorize), 0, 200, 100, nullptr},
    {"glueMode", fourCharCode("GLUE"), kParamEnum, QM_PARAM_OFFSET(glueMode), 1, 69, 1, &kGlueModeEnum},
    {"blur", fourCharCode("0003"), kParamInt, NIMBREL_FIELD(blur), 0, 250, 130, nullptr},
    {"haze", fourCharCode("0004"), kParamInt, NIMBREL_FIELD(haze), 0, 100, 75, nullptr},
    {"dreaminess", fourCharCode("0005"), kParamInt, NIMBREL_FIELD(dreaminess), 0, 100, 30, nullptr},
    {"hues", fourCharCode("0006"), kParamInt, NIMBREL_FIELD(hues), 0, 100, 75, nullptr},
};
#undef NIMBREL_FIELD

constexpr int32_t kKept2Default = 75;
constexpr int32_t kKept4Default = 1;

void readScriptKey(PluginData*, PIReadDescriptor reader, uint32_t key, uint32_t) {
  readParamFromDescriptor(kNimbrelParams, reader, key, gModule.parameters);
}

int32_t* settingsWordTarget(const SettingsWord& word, PluginParameters* p) {
  if (word.kind == kWordGlue) return &p->glueMode;
  return &(nimbrelParameters(p).*word.field);
}

}  // namespace

const ParamTable kNimbrelParams{kParamRows, sizeof kParamRows / sizeof kParamRows[0]};

const SettingsWord kNimbrelSettingsWords[] = {
    {kWordField, &NimbrelParameters::hues, 0},
    {kWordField, &NimbrelParameters::kept1, 0},
    {kWordField, &NimbrelParameters::kept2, 0},
    {kWordField, &NimbrelParameters::colorize, 0},
    {kWordField, &NimbrelParameters::kept3, 0},
    {kWordField, &NimbrelParameters::kept4, 181},
    {kWordGlue, nullptr, 182},
    {kWordField, &NimbrelParameters::blur, kFirstVersionWithBlur},
    {kWordField, &NimbrelParameters::haze, kFirstVersionWithBlur},
    {kWordField, &NimbrelParameters::dreaminess, 187},
    {kWordRawThumbnail, nullptr, 0},
    // A second copy of the hues, which replaces the first from version 192 on.
    {kWordField, &NimbrelParameters::hues, 192},
    {kWordJpegThumbnail, nullptr, 200},
};
const int32_t kNimbrelSettingsWordCount = sizeof kNimbrelSettingsWords / sizeof kNimbrelSettingsWords[0];

void setDefaultParameters(PluginData*) {
  PluginParameters* p = gModule.parameters;
  applyParamDefaults(kNimbrelParams, p);
  nimbrelParameters(p).kept2 = kKept2Default;
  nimbrelParameters(p).kept4 = kKept4Default;
}

void finishParameterReset(PluginData*) {}

void randomizeParameters(PluginData*) {
  PluginParameters* p = gModule.parameters;
  NimbrelParameters& n = nimbrelParameters(p);
  // The early colourise draws are overwritten below; they stay so that the sequence of
  // draws, and with it every later value, is the same as ever.
  n.colorize = randomInRange(0, 100);
  if (randomInRange(0, 100) > 50) n.colorize = randomInRange(0, 40);
  if (randomInRange(0, 100) > 90) n.colorize = 20;
  p->glueMode = 1;
  if (randomInRange(0, 100) > 90) p->glueMode = randomInRange(1, 69);
  n.colorize = randomInRange(0, 200);
  n.hues = randomInRange(20, 100);
  n.blur = randomInRange(10, 160);
  n.haze = randomInRange(0, 75);
  if (randomInRange(0, 100) > 40) n.haze = 0;
  n.dreaminess = randomInRange(0, 100);
}

void copyParameterRecord(PluginParameters* snapshot, PluginData*, int direction) {
  PluginParameters* live = gModule.parameters;
  PluginParameters* from = direction == 0 ? live : snapshot;
  PluginParameters* to = direction == 0 ? snapshot : live;
  std::memcpy(to->presetName, from->presetName, sizeof to->presetName);
  to->filterFirst.nimbrel = from->filterFirst.nimbrel;
  to->glueMode = from->glueMode;
}

int16_t writeSettings(PluginData*, FileStream* file, int target, DescriptorWriter* writer,
                      int withThumbnail) {
  PluginParameters* p = gModule.parameters;
  if (target == 0) {
    if (writer) writeParamsToDescriptor(kNimbrelParams, writer, p);
    return 0;
  }
  if (!file) return 0;
  FileStatus status = writeInt32BE(file, kSettingsVersion);
  for (int32_t i = 0; i < kNimbrelSettingsWordCount; ++i) {
    const SettingsWord& word = kNimbrelSettingsWords[i];
    if (word.kind == kWordRawThumbnail)
      status = writeEmptyRawThumbnail(file);
    else if (word.kind == kWordJpegThumbnail)
      status = writeSettingsThumbnail(file, withThumbnail);
    else
      status = writeInt32BE(file, *settingsWordTarget(word, p));
  }
  return status;
}

int16_t readSettingsFile(PluginData*, FileStream* file, int mode) {
  if (!file) return 0;
  PluginParameters* p = gModule.parameters;
  const bool load = mode == 0;
  int32_t version = 0;
  FileStatus status = readInt32BE(file, &version);
  for (int32_t i = 0; i < kNimbrelSettingsWordCount && status == 0; ++i) {
    const SettingsWord& word = kNimbrelSettingsWords[i];
    if (version < word.firstVersion) continue;
    if (word.kind == kWordRawThumbnail) {
      status = readRawThumbnail(file);
    } else if (word.kind == kWordJpegThumbnail) {
      status = readJpegThumbnail(file);
    } else {
      // A word past the end of the file leaves its field as it was; mode 1 drops the fields.
      int32_t dropped = 0;
      readInt32BE(file, load ? settingsWordTarget(word, p) : &dropped);
    }
  }
  if (load) {
    if (version < kFirstVersionWithBlur) nimbrelParameters(p).blur = 0;
    clampParams(kNimbrelParams, p);
  }
  closeFileStream(file);
  return status;
}

int16_t readScriptParams(PluginData* data) {
  uint32_t keys[8];
  paramScriptKeys(kNimbrelParams, keys, 8);
  return readScriptParamsFrame(data, keys, readScriptKey);
}

void addIptcKeywords(IptcBlock* block) { addBlendModeKeyword(block, gModule.parameters->glueMode); }
