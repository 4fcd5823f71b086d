// Merrowin's settings-file words with their version gates, and the descriptor form of the same
// hook.
#include <cstddef>
#include <cstring>

#include "files/filestream.h"
#include "files/settingsfile.h"
#include "files/storedvalues.h"
#include "files/thumbnail.h"
#include "host/descriptors.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "parameters.h"

namespace {

enum SettingsWordKind {
  kWordInt,          // an int32 field
  kWordChannel,      // a uint16 field stored as an int32
  kWordFloat,        // the raw bits of a float
  kWordHundredths,   // a float in hundredths (hundredthsWord)
  kWordSixteenBits,  // a float stored as trunc(value x 65536), saturated
  kWordConstantOne,  // the integer 1, skipped when read
  kWordRawPicture,   // the older picture block
  kWordPicture,      // the JPEG picture block
};

struct SettingsWord {
  SettingsWordKind kind;
  size_t offset;         // within PluginParameters
  int32_t sinceVersion;  // read when the file's version is at least this
};

#define MW(name) QM_PARAM_OFFSET(filterFirst.merrowin.name)

// The file's words after the version, in order.
const SettingsWord kSettingsWords[] = {
    {kWordChannel, MW(waterColour[0]), 0},
    {kWordChannel, MW(waterColour[1]), 0},
    {kWordChannel, MW(waterColour[2]), 0},
    {kWordChannel, MW(legacyColours[0]), 0},
    {kWordChannel, MW(legacyColours[1]), 0},
    {kWordChannel, MW(legacyColours[2]), 0},
    {kWordChannel, MW(legacyColours[3]), 0},
    {kWordChannel, MW(legacyColours[4]), 0},
    {kWordChannel, MW(legacyColours[5]), 0},
    {kWordInt, MW(heightInt), 0},  // word 10
    {kWordInt, MW(spareA[0]), 0},
    {kWordInt, MW(spareA[1]), 0},
    {kWordInt, MW(spareA[2]), 0},
    {kWordInt, MW(horizonInt), 0},
    {kWordInt, MW(perspectiveInt), 0},
    {kWordInt, MW(spareB[0]), 0},
    {kWordInt, MW(spareB[1]), 0},
    {kWordInt, MW(spareB[2]), 0},
    {kWordInt, MW(spareB[3]), 0},
    {kWordInt, MW(undulationInt), 0},  // word 20
    {kWordInt, MW(spareC[0]), 0},
    {kWordInt, MW(spareC[1]), 0},
    {kWordInt, MW(sizeInt), 0},
    {kWordInt, MW(offsetInt), 0},
    {kWordInt, MW(wavinessInt), 0},
    {kWordInt, MW(blurInt), 0},
    {kWordInt, MW(complexityInt), 0},
    {kWordInt, MW(spareS[1]), 0},
    {kWordInt, MW(spareS[2]), 0},
    // legacyColourC twice: the second copy is the one that stands.
    {kWordChannel, MW(legacyColourC[0]), 0},  // word 30
    {kWordChannel, MW(legacyColourC[1]), 0},
    {kWordChannel, MW(legacyColourC[2]), 0},
    {kWordChannel, MW(legacyColourC[0]), 0},
    {kWordChannel, MW(legacyColourC[1]), 0},
    {kWordChannel, MW(legacyColourC[2]), 0},
    {kWordChannel, MW(legacyColourE[0]), 2},
    {kWordChannel, MW(legacyColourE[1]), 2},
    {kWordChannel, MW(legacyColourE[2]), 2},
    {kWordInt, MW(altitudeInt), 2},
    {kWordInt, MW(spareS[0]), 2},  // word 40
    {kWordInt, MW(spareBeforeSize), 2},
    {kWordInt, QM_PARAM_OFFSET(glueMode), 3},
    {kWordConstantOne, 0, 3},
    {kWordInt, MW(spareS[3]), 4},
    {kWordInt, MW(spareS[4]), 4},
    {kWordInt, MW(spareS[6]), 4},
    {kWordInt, MW(brillianceInt), 5},
    {kWordInt, MW(spareAfterBrilliance), 5},
    {kWordHundredths, MW(auxVectorA[0]), 8},
    {kWordHundredths, MW(auxVectorA[1]), 8},  // word 50
    {kWordHundredths, MW(auxVectorA[2]), 8},
    {kWordHundredths, MW(auxVectorB[0]), 8},
    {kWordHundredths, MW(auxVectorB[1]), 8},
    {kWordHundredths, MW(auxVectorB[2]), 8},
    {kWordInt, MW(seed), 12},
    {kWordInt, MW(spareS[5]), 14},
    {kWordConstantOne, 0, 16},
    {kWordInt, MW(lastSpare), 17},
    {kWordChannel, MW(legacyWords[0]), 18},
    {kWordChannel, MW(legacyWords[1]), 18},  // word 60
    {kWordChannel, MW(legacyWords[2]), 18},
    {kWordChannel, MW(legacyWords[3]), 18},
    {kWordChannel, MW(legacyWords[4]), 18},
    {kWordChannel, MW(legacyWords[5]), 18},
    {kWordRawPicture, 0, 22},
    {kWordChannel, MW(legacyColourD[0]), 23},
    {kWordChannel, MW(legacyColourD[1]), 23},
    {kWordChannel, MW(legacyColourD[2]), 23},
    {kWordSixteenBits, MW(centreX), 26},
    {kWordSixteenBits, MW(centreY), 26},  // word 70
    {kWordPicture, 0, 40},
    {kWordFloat, MW(horizon), 41},
    {kWordFloat, MW(offset), 41},
    {kWordFloat, MW(spin), 42},
    {kWordInt, MW(style), 42},
    {kWordHundredths, MW(light[0]), 43},
    {kWordHundredths, MW(light[1]), 43},
    {kWordHundredths, MW(light[2]), 43},
    {kWordChannel, MW(glitterColour[0]), 44},
    {kWordChannel, MW(glitterColour[1]), 44},
    {kWordChannel, MW(glitterColour[2]), 44},
    {kWordFloat, MW(perspective), 45},
    {kWordFloat, MW(altitude), 45},
    {kWordFloat, MW(waviness), 45},
    {kWordFloat, MW(complexity), 45},
    {kWordFloat, MW(brilliance), 45},
    {kWordFloat, MW(blur), 45},
    {kWordFloat, MW(size), 45},
    {kWordFloat, MW(height), 45},
    {kWordFloat, MW(undulation), 45},
};

#undef MW

void writeWord(FileStream* file, const SettingsWord& w, const PluginParameters* p,
               int withThumbnail) {
  switch (w.kind) {
    case kWordInt: writeInt32BE(file, *fieldAt<int32_t>(p, w.offset)); break;
    case kWordChannel: writeInt32BE(file, *fieldAt<uint16_t>(p, w.offset)); break;
    case kWordFloat: writeFloatBE(file, *fieldAt<float>(p, w.offset)); break;
    case kWordHundredths: writeInt32BE(file, hundredthsWord(*fieldAt<float>(p, w.offset))); break;
    case kWordSixteenBits: writeInt32BE(file, fixed16Word(*fieldAt<float>(p, w.offset))); break;
    case kWordConstantOne: writeInt32BE(file, 1); break;
    case kWordRawPicture: writeEmptyRawThumbnail(file); break;
    case kWordPicture: writeSettingsThumbnail(file, withThumbnail); break;
  }
}

// A whole word, or false at the end of the file or on a failed read.
bool readWholeWord(FileStream* file, int32_t* value) {
  const int64_t before = file->position;
  return readInt32BE(file, value) == kFileOk && file->position == before + 4;
}

// A value missing at the end of a short file leaves its field as it was.
bool readWord(FileStream* file, const SettingsWord& w, PluginParameters* p) {
  if (w.kind == kWordRawPicture) return readRawThumbnail(file) == kFileOk;
  if (w.kind == kWordPicture) return readJpegThumbnail(file) == kFileOk;
  int32_t v = 0;
  if (!readWholeWord(file, &v)) return false;
  switch (w.kind) {
    case kWordInt: *fieldAt<int32_t>(p, w.offset) = v; break;
    case kWordChannel: *fieldAt<uint16_t>(p, w.offset) = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); break;
    case kWordFloat: {
      float f;
      std::memcpy(&f, &v, sizeof f);
      *fieldAt<float>(p, w.offset) = f;
      break;
    }
    case kWordHundredths: *fieldAt<float>(p, w.offset) = hundredthsValue(v); break;
    case kWordSixteenBits: *fieldAt<float>(p, w.offset) = fixed16Value(v); break;
    default: break;
  }
  return true;
}

// The changes of meaning between older versions, applied to a word as it is read. The words
// are the file's: the arithmetic saturates rather than overflow.
void convertOlderWord(PluginParameters* p, size_t offset, int32_t v) {
  MerrowinParameters* m = &merrowinOf(p);
#define MW(name) QM_PARAM_OFFSET(filterFirst.merrowin.name)
  if (offset == MW(heightInt) && v < 24) m->heightInt = truncatedInt32(m->heightInt / 0.3);
  if (offset == MW(perspectiveInt) && v < 19) m->perspectiveInt = 57;
  if (offset == MW(undulationInt) && v < 7) m->undulationInt = 50;
  if (offset == MW(offsetInt) && v < 15) m->offsetInt = saturatedInt32(100 - int64_t{m->offsetInt});
  if (offset == MW(wavinessInt) && v < 20) m->wavinessInt = 0;
  if (offset == MW(altitudeInt) && v < 21) m->altitudeInt = 50;
  if (offset == MW(spareBeforeSize) && v < 11) m->spareBeforeSize = saturatedInt32(int64_t{m->spareBeforeSize} + 1);
  if (offset == MW(spareS[6]) && v < 25) m->spareS[6] = 0;
  if (offset == MW(spareS[3]) && v < 24) m->spareS[3] = 0;
  if (offset == MW(brillianceInt) && v < 7) m->brillianceInt = 100;
  if (offset == MW(spareAfterBrilliance) && v <= 12)
    m->spareAfterBrilliance = saturatedInt32(100 - int64_t{m->spareAfterBrilliance});
#undef MW
}

// Word index of the second copy of legacyColourC's last channel.
constexpr int32_t kLastColourCWord = 35;

}  // namespace

int16_t writeSettings(PluginData*, FileStream* file, int target, DescriptorWriter* writer,
                      int withThumbnail) {
  PluginParameters* p = gModule.parameters;
  MerrowinParameters& m = merrowinOf(p);
  syncLegacyParameterInts(&m);
  m.settingsVersion = kSettingsVersion;
  if (target == 0) {
    if (!writer) return 0;
    putDescriptorInteger(writer, fourCharCode("Vers"), kSettingsVersion);
    writeParamsToDescriptor(kMerrowinParams, writer, p);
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
  const FileStatus versionRead = readSettingsVersion(file, &version);
  if (versionRead != kFileOk) {
    closeFileStream(file);
    return versionRead;
  }
  // Modes other than 0 read every field into a scratch copy and drop it.
  static PluginParameters scratch;  // host thread only
  PluginParameters* p = live;
  if (mode != 0) {
    scratch = *live;
    p = &scratch;
  }
  merrowinOf(live).settingsVersion = version;
  merrowinOf(p).settingsVersion = version;
  bool complete = true;
  int32_t lastWord = 0;
  for (const SettingsWord& w : kSettingsWords) {
    if (version >= w.sinceVersion) {
      if (!readWord(file, w, p)) {
        complete = false;
        break;  // past a short or broken block nothing more can be placed
      }
      convertOlderWord(p, w.offset, version);
    }
    ++lastWord;
  }
  if (version < 7 && lastWord >= kLastColourCWord) {
    MerrowinParameters& m = merrowinOf(p);
    std::memcpy(m.legacyColourC, m.waterColour, sizeof m.legacyColourC);
  }
  closeFileStream(file);
  if (mode == 0) {
    // The upgrade fills the sliders from the integer twins: only a whole file has them all.
    if (complete) upgradeParameterVersion(&merrowinOf(live));
    clampMerrowinParameters(live);
  }
  return complete ? 0 : kFileReadFailed;
}
