// Nimbrel's settings files: the word order with its version gates, the writer and the reader, and
// the descriptor form of the same hook.
#include "settingsfile.h"

#include "files/filestream.h"
#include "files/settingsfile.h"
#include "files/thumbnail.h"
#include "host/descriptors.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "parameters.h"

namespace {

// Only called for field and glue words, since thumbnail words carry a null member pointer.
int32_t* settingsWordTarget(const SettingsWord& word, PluginParameters* p) {
  if (word.kind == kWordGlue) return &p->glueMode;
  return &(nimbrelParameters(p).*word.field);
}

}  // namespace

// The writer emits every word in this order whatever its version; firstVersion gates only reading.
// For example, a version-185 file yields kept4, glue and the raw thumbnail, but no blur, haze,
// dreaminess, second hues or JPEG block.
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

// Target 0 writes the descriptor only. Any other target writes the version word and then every
// word of kNimbrelSettingsWords to the file.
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

// Mode 0 stores what it reads. Other modes read the same words into a scratch value, so the file
// is walked without changing the parameters.
int16_t readSettingsFile(PluginData*, FileStream* file, int mode) {
  if (!file) return 0;
  PluginParameters* p = gModule.parameters;
  const bool load = mode == 0;
  int32_t version = 0;
  FileStatus status = readSettingsVersion(file, &version);
  // A failed version read closes the file here, because the shared close at the end is never
  // reached.
  if (status != kFileOk) {
    closeFileStream(file);
    return status;
  }
  // The loop stops once a thumbnail read reports a non-zero status.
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
    // A file without blur sets blur to 0 instead of keeping the current value. clampParams then
    // brings every table field back into its range.
    if (version < kFirstVersionWithBlur) nimbrelParameters(p).blur = 0;
    clampParams(kNimbrelParams, p);
  }
  closeFileStream(file);
  return status;
}
