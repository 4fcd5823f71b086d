// Sombrant's settings-file fields: the word order with its version gates, the upgrades of older
// files, and the descriptor form of the same hook.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "files/filestream.h"
#include "files/settingsfile.h"
#include "files/storedvalues.h"
#include "files/thumbnail.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "settingsfile.h"
#include "parameters.h"

namespace {

enum SettingsWordKind {
  kWordInt,          // an int32 field
  kWordFlag,         // a check box, stored as an int32
  kWordColor,        // three int32 holding the 16-bit components
  kWordHundredths,   // a float in hundredths (hundredthsWord)
  kWordSixteenBits,  // a float stored as trunc(value x 65536), saturated
  kWordConstantOne,  // the integer 1, skipped when read
  kWordRawPicture,   // the older picture block
  kWordPicture,      // the JPEG picture block
};

struct SettingsWord {
  SettingsWordKind kind;
  size_t offset;      // within PluginParameters
  int32_t readAbove;  // read when the file's version is above this
};

#define SB_LIVE(name) QM_PARAM_OFFSET(filterFirst.name)
#define SB_KEPT(name) QM_PARAM_OFFSET(filterSecond.name)
constexpr int32_t kAlways = -2147483647 - 1;

// The file's words after the version, in order.
const SettingsWord kSettingsWords[] = {
    {kWordColor, SB_LIVE(vignetteColor), kAlways},
    {kWordColor, SB_KEPT(ca), kAlways},
    {kWordColor, SB_LIVE(sepiaColor), kAlways},
    {kWordInt, SB_KEPT(k1), kAlways},
    {kWordInt, SB_KEPT(k2), kAlways},
    {kWordInt, SB_KEPT(k3), kAlways},
    {kWordInt, SB_KEPT(k4), kAlways},
    {kWordInt, SB_LIVE(focus), kAlways},
    {kWordInt, SB_LIVE(vignette), kAlways},
    {kWordInt, SB_KEPT(k5), kAlways},
    {kWordInt, SB_KEPT(k6), kAlways},
    {kWordInt, SB_KEPT(k7), kAlways},
    {kWordInt, SB_KEPT(k8), kAlways},
    {kWordInt, SB_LIVE(dampen), kAlways},
    {kWordFlag, SB_LIVE(highQuality), kAlways},
    {kWordInt, SB_KEPT(k9), kAlways},
    {kWordInt, SB_LIVE(sepia), kAlways},
    {kWordInt, SB_LIVE(colorBlur), kAlways},
    {kWordInt, SB_LIVE(colorBlurWidth), kAlways},
    {kWordInt, SB_KEPT(k10), kAlways},
    {kWordInt, SB_KEPT(k11), kAlways},
    {kWordInt, SB_KEPT(k12), kAlways},
    {kWordInt, SB_KEPT(k13), kAlways},
    // CB twice: the second copy is the one that stands.
    {kWordColor, SB_KEPT(cb), kAlways},
    {kWordColor, SB_KEPT(cb), kAlways},
    {kWordColor, SB_KEPT(cc), 1},
    {kWordInt, SB_LIVE(saturation), 1},
    {kWordInt, SB_KEPT(k14), 1},
    {kWordFlag, SB_LIVE(uniformSepia), 1},
    {kWordInt, QM_PARAM_OFFSET(glueMode), 2},
    {kWordConstantOne, 0, 2},
    {kWordInt, SB_KEPT(k15), 3},
    {kWordInt, SB_KEPT(k16), 3},
    {kWordFlag, SB_LIVE(centerVignette), 3},
    {kWordInt, SB_LIVE(clearArea), 4},
    {kWordInt, SB_LIVE(shape), 4},
    {kWordHundredths, SB_KEPT(f1), 7},
    {kWordHundredths, SB_KEPT(f2), 7},
    {kWordHundredths, SB_KEPT(f3), 7},
    {kWordHundredths, SB_KEPT(f4), 7},
    {kWordHundredths, SB_KEPT(f5), 7},
    {kWordHundredths, SB_KEPT(f6), 7},
    {kWordInt, SB_KEPT(k18), 11},
    {kWordInt, SB_KEPT(k17), 13},
    {kWordConstantOne, 0, 15},
    {kWordInt, SB_KEPT(k19), 16},
    {kWordColor, SB_KEPT(cd), 17},
    {kWordColor, SB_KEPT(ce), 17},
    {kWordRawPicture, 0, 21},
    {kWordColor, SB_KEPT(cf), 22},
    {kWordSixteenBits, SB_LIVE(centerX), 25},
    {kWordSixteenBits, SB_LIVE(centerY), 25},
    {kWordPicture, 0, 39},
};

#undef SB_LIVE
#undef SB_KEPT

void writeWord(FileStream* file, const SettingsWord& w, const PluginParameters* p,
               int withThumbnail) {
  switch (w.kind) {
    case kWordInt: writeInt32BE(file, *fieldAt<int32_t>(p, w.offset)); break;
    case kWordFlag: writeInt32BE(file, *fieldAt<uint8_t>(p, w.offset)); break;
    case kWordColor: {
      const RGBColor* c = fieldAt<RGBColor>(p, w.offset);
      writeInt32BE(file, c->red);
      writeInt32BE(file, c->green);
      writeInt32BE(file, c->blue);
      break;
    }
    case kWordHundredths: writeInt32BE(file, hundredthsWord(*fieldAt<float>(p, w.offset))); break;
    case kWordSixteenBits: writeInt32BE(file, fixed16Word(*fieldAt<float>(p, w.offset))); break;
    case kWordConstantOne: writeInt32BE(file, 1); break;
    case kWordRawPicture: writeEmptyRawThumbnail(file); break;
    case kWordPicture: writeSettingsThumbnail(file, withThumbnail); break;
  }
}

uint16_t clampChannel(int32_t v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }

// A value missing at the end of a short file leaves its field as it was. A picture block whose
// counts cannot be right ends the read (false), so no later field is read out of place.
bool readWord(FileStream* file, const SettingsWord& w, PluginParameters* p) {
  switch (w.kind) {
    case kWordInt: readInt32BE(file, fieldAt<int32_t>(p, w.offset)); break;
    case kWordFlag: {
      int32_t v = *fieldAt<uint8_t>(p, w.offset);
      readInt32BE(file, &v);
      *fieldAt<uint8_t>(p, w.offset) = v != 0 ? 1 : 0;
      break;
    }
    case kWordColor: {
      RGBColor* c = fieldAt<RGBColor>(p, w.offset);
      uint16_t* channels[3] = {&c->red, &c->green, &c->blue};
      for (uint16_t* ch : channels) {
        int32_t v = *ch;
        readInt32BE(file, &v);
        *ch = clampChannel(v);
      }
      break;
    }
    case kWordHundredths:
    case kWordSixteenBits: {
      int32_t v = 0;
      if (readInt32BE(file, &v) != kFileOk) break;
      *fieldAt<float>(p, w.offset) = w.kind == kWordHundredths ? hundredthsValue(v) : fixed16Value(v);
      break;
    }
    case kWordConstantOne: {
      int32_t ignored;
      readInt32BE(file, &ignored);
      break;
    }
    case kWordRawPicture: return readRawThumbnail(file) == kFileOk;
    case kWordPicture: return readJpegThumbnail(file) == kFileOk;
  }
  return true;
}

}  // namespace

// Brings the fields of an older file up to date, in this order. The words are the file's: the
// arithmetic saturates rather than overflow.
void upgradeSombrantSettings(PluginParameters* p, int32_t version) {
  SombrantParameters& s = p->filterFirst;
  SombrantKeptFields& k = p->filterSecond;
  if (version < 15) s.colorBlur = saturatedInt32(100 - int64_t{s.colorBlur});
  if (version >= 2 && version <= 10) s.uniformSepia = static_cast<uint8_t>(s.uniformSepia + 1);
  if (version < 25) s.centerVignette = 0;
  if (version >= 5 && version <= 12) s.shape = saturatedInt32(100 - int64_t{s.shape});
  if (version < 7) {
    k.cb = s.vignetteColor;
    s.clearArea = 100;
    s.dampen = 50;
  }
  if (version < 9) s.saturation = 0;
  if (version < 19) s.vignette = 57;
  if (version < 20) s.colorBlurWidth = 0;
  if (version <= 20) s.saturation = 50;
  if (version < 24) {
    k.k15 = 0;
    k.k1 = truncatedInt32(k.k1 / 0.3);
  }
}

int16_t writeSettings(PluginData*, FileStream* file, int target, DescriptorWriter* writer,
                      int withThumbnail) {
  const PluginParameters* p = gModule.parameters;
  if (target == 0) {
    if (writer) writeParamsToDescriptor(kSombrantParams, writer, p);
    return 0;
  }
  if (!file) return 0;
  writeInt32BE(file, kSettingsVersion);
  for (const SettingsWord& w : kSettingsWords) writeWord(file, w, p, withThumbnail);
  return file->writeFailed ? kFileWriteFailed : 0;
}

int16_t readSettingsFile(PluginData*, FileStream* file, int mode) {
  PluginParameters* live = gModule.parameters;
  if (!file) return 0;
  int32_t version = 0;
  const FileStatus status = readSettingsVersion(file, &version);
  if (status != kFileOk) {
    closeFileStream(file);
    return status;
  }
  // Mode 1 wants only the picture: the fields are read into a scratch copy and dropped.
  static PluginParameters scratch;  // host thread only
  PluginParameters* p = live;
  if (mode != 0) {
    scratch = *live;
    p = &scratch;
  }
  for (const SettingsWord& w : kSettingsWords)
    if (version > w.readAbove && !readWord(file, w, p)) break;
  if (mode == 0) {
    upgradeSombrantSettings(live, version);
    clampParams(kSombrantParams, live);
  }
  closeFileStream(file);
  return status;
}
