// Orvella's settings files: the word table, the writer, the version-gated reader and the
// upgrades of older versions.
#include "settingsfile.h"

#include <cstddef>

#include "files/filestream.h"
#include "files/settingsfile.h"
#include "files/storedvalues.h"
#include "files/thumbnail.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/paramtable.h"
#include "parameters.h"

namespace {

// LIVE and KEPT turn a field of filterFirst or filterSecond into its byte offset within
// PluginParameters, which is the offset each table row keeps for fieldAt.
#define LIVE(name) QM_PARAM_OFFSET(filterFirst.name)
#define KEPT(name) QM_PARAM_OFFSET(filterSecond.name)

// Each word goes out as big-endian 32-bit integers. A colour takes three of them, one per 16-bit
// channel. kWordOne always writes 1, whatever field the row names. The raw picture block is always
// written as "no picture".
FileStatus writeWord(FileStream* file, const SettingsWord& word, PluginParameters* p,
                     int withThumbnail) {
  switch (word.kind) {
    case kWordInt: return writeInt32BE(file, *fieldAt<int32_t>(p, word.offset));
    case kWordColor: {
      const RGBColor& c = *fieldAt<RGBColor>(p, word.offset);
      writeInt32BE(file, c.red);
      writeInt32BE(file, c.green);
      return writeInt32BE(file, c.blue);
    }
    case kWordGlue: return writeInt32BE(file, p->glueMode);
    case kWordOne: return writeInt32BE(file, 1);
    case kWordHundredths: return writeInt32BE(file, hundredthsWord(*fieldAt<float>(p, word.offset)));
    case kWordFixed16: return writeInt32BE(file, fixed16Word(*fieldAt<float>(p, word.offset)));
    case kWordRawThumbnail: return writeEmptyRawThumbnail(file);
    case kWordJpegThumbnail: return writeSettingsThumbnail(file, withThumbnail);
  }
  return 0;
}

// One integer of the file; false when the file ended before it (the value is then unread).
bool readValue(FileStream* file, int32_t* value, FileStatus* status) {
  // A short read at the end of the file can still return status 0, so the position must also have
  // moved by exactly 4. Moving from 100 to 104 counts as a value; stopping at 102 does not.
  const int64_t before = file->position;
  *status = readInt32BE(file, value);
  return *status == 0 && file->position == before + 4;
}

// Reads one word; a value past the end of the file leaves its field as it was, and without keep
// (the picture-only mode) the fields are read and dropped.
FileStatus readWord(FileStream* file, const SettingsWord& word, PluginParameters* p, bool keep) {
  // The two picture blocks are consumed whether or not keep is set, so the words after them stay
  // in step. A colour reads each channel on its own, and any channel past the end of the file
  // keeps its old value.
  FileStatus status = 0;
  int32_t v = 0;
  switch (word.kind) {
    case kWordRawThumbnail: return readRawThumbnail(file);
    case kWordJpegThumbnail: return readJpegThumbnail(file);
    case kWordColor: {
      RGBColor* c = fieldAt<RGBColor>(p, word.offset);
      uint16_t* channels[3] = {&c->red, &c->green, &c->blue};
      for (uint16_t* channel : channels)
        if (readValue(file, &v, &status) && keep) *channel = static_cast<uint16_t>(v);
      return status;
    }
    default: break;
  }
  // Any kind not handled above takes one word. kWordOne is consumed here and then dropped, because
  // the switch below has no case for it.
  if (!readValue(file, &v, &status) || !keep) return status;
  switch (word.kind) {
    case kWordInt: *fieldAt<int32_t>(p, word.offset) = v; break;
    case kWordGlue: p->glueMode = v; break;
    case kWordHundredths: *fieldAt<float>(p, word.offset) = hundredthsValue(v); break;
    case kWordFixed16: *fieldAt<float>(p, word.offset) = fixed16Value(v); break;
    default: break;
  }
  return status;
}

}  // namespace

// The rows are in file order after the version word. firstVersion never decreases down the table,
// so a file of version v holds exactly a prefix of the rows: a version-5 file ends with
// harshGlowMix. A new word must go at the end with a firstVersion no lower than the last.
const SettingsWord kOrvellaSettingsWords[] = {
    {kWordColor, LIVE(guideColor), 0},
    {kWordColor, KEPT(c2), 0},
    {kWordColor, LIVE(tintColor), 0},
    {kWordInt, KEPT(k1), 0},
    {kWordInt, KEPT(k2), 0},
    {kWordInt, KEPT(k3), 0},
    {kWordInt, KEPT(k4), 0},
    {kWordInt, LIVE(detailSize), 0},
    {kWordInt, LIVE(glowSize), 0},
    {kWordInt, LIVE(colorize), 0},
    {kWordInt, LIVE(softGlow), 0},
    {kWordInt, KEPT(k5), 0},
    {kWordInt, LIVE(colorSaturation), 0},
    {kWordInt, LIVE(gamma), 0},
    {kWordInt, KEPT(k6), 0},
    {kWordInt, KEPT(k7), 0},
    {kWordInt, LIVE(harshGlow), 0},
    {kWordInt, KEPT(k9), 0},
    {kWordInt, LIVE(contrast), 0},
    {kWordInt, LIVE(dryMix), 0},
    {kWordInt, LIVE(detailMix), 0},
    {kWordInt, KEPT(k12), 0},
    {kWordInt, KEPT(k13), 0},
    {kWordColor, KEPT(c3), 0},
    {kWordColor, KEPT(c4), 0},
    {kWordColor, KEPT(c5), 2},
    {kWordInt, KEPT(k10), 2},
    {kWordInt, KEPT(k11), 2},
    {kWordInt, KEPT(k8), 2},
    {kWordGlue, 0, 3},
    {kWordOne, 0, 3},
    {kWordInt, KEPT(k14), 4},
    {kWordInt, KEPT(k15), 4},
    {kWordInt, KEPT(k17), 4},
    {kWordInt, LIVE(softGlowMix), 5},
    {kWordInt, LIVE(harshGlowMix), 5},
    {kWordHundredths, KEPT(f1), 8},
    {kWordHundredths, KEPT(f2), 8},
    {kWordHundredths, KEPT(f3), 8},
    {kWordHundredths, KEPT(f4), 8},
    {kWordHundredths, KEPT(f5), 8},
    {kWordHundredths, KEPT(f6), 8},
    {kWordInt, KEPT(k18), 12},
    {kWordInt, KEPT(k16), 14},
    {kWordOne, 0, 16},
    {kWordFixed16, KEPT(f7), 20},
    {kWordFixed16, KEPT(f8), 20},
    {kWordRawThumbnail, 0, 22},
    {kWordJpegThumbnail, 0, 40},
};
const int32_t kOrvellaSettingsWordCount =
    sizeof kOrvellaSettingsWords / sizeof kOrvellaSettingsWords[0];

#undef LIVE
#undef KEPT

// Runs only when loading, after every word the file holds has been read. Each step covers only the
// versions that carry the field in its old sense. For example, a version-10 file with k9 = 30 gets
// 70, and an extreme value such as k9 = INT32_MIN clamps to INT32_MAX instead of wrapping.
void upgradeSettings(PluginParameters* p, int32_t version) {
  OrvellaParameters& o = orvellaParameters(p);
  OrvellaKeptFields& k = orvellaKeptFields(p);
  // The words are the file's: the arithmetic saturates rather than overflow.
  if (version < 15) k.k9 = saturatedInt32(100 - int64_t{k.k9});
  // k8 first appears in version 2, so only files of versions 2 to 10 get the increment, turning 4
  // into 5.
  if (version >= 2 && version < 11) k.k8 = saturatedInt32(int64_t{k.k8} + 1);
  // harshGlowMix first appears in version 5, so only files of versions 5 to 12 are flipped: 20
  // becomes 80.
  if (version >= 5 && version < 13) o.harshGlowMix = saturatedInt32(100 - int64_t{o.harshGlowMix});
  // Before version 7, c4 is copied from the guide colour. For files of versions 5 and 6 this also
  // replaces the softGlowMix they stored.
  if (version < 7) {
    k.c4 = o.guideColor;
    o.softGlowMix = 100;
    o.gamma = 50;
  }
  // k10 is read from version 2 on, so files of versions 2 to 8 also lose the value they stored.
  if (version < 9) k.k10 = 0;
}

// Target 0 writes only the scripting descriptor, and only when a writer is given. Any other target
// writes the binary file.
int16_t writeSettings(PluginData*, FileStream* file, int target, DescriptorWriter* writer,
                      int withThumbnail) {
  PluginParameters* p = gModule.parameters;
  if (target == 0) {
    if (writer) writeParamsToDescriptor(kOrvellaParams, writer, p);
    return 0;
  }
  if (!file) return 0;
  // The version word comes first, then every row in table order, whatever its firstVersion.
  FileStatus status = writeInt32BE(file, kSettingsVersion);
  for (int32_t i = 0; i < kOrvellaSettingsWordCount; ++i)
    status = writeWord(file, kOrvellaSettingsWords[i], p, withThumbnail);
  return status;
}

// Mode 0 loads into the live parameters; any other mode reads and drops every value. The stream is
// closed on every path after the null check. The loop stops at the first non-zero status. A file
// that simply ends early keeps status 0, so the remaining fields keep their values.
int16_t readSettingsFile(PluginData*, FileStream* file, int mode) {
  if (!file) return 0;
  PluginParameters* p = gModule.parameters;
  const bool load = mode == 0;
  int32_t version = 0;
  FileStatus status = readSettingsVersion(file, &version);
  if (status != kFileOk) {
    closeFileStream(file);
    return status;
  }
  for (int32_t i = 0; i < kOrvellaSettingsWordCount && status == 0; ++i) {
    const SettingsWord& word = kOrvellaSettingsWords[i];
    if (version < word.firstVersion) continue;
    status = readWord(file, word, p, load);
  }
  // The upgrades run before the clamp, so the clamp sees the upgraded values.
  if (load) {
    upgradeSettings(p, version);
    // Sliders outside their range would reach the curves as NaN; clamp before any use.
    clampParams(kOrvellaParams, p);
  }
  closeFileStream(file);
  return status;
}
