// Orvella's settings-file layout: the words after the version, the version each appeared in,
// and the upgrades that bring older files up to date.
#pragma once
#include <cstdint>

#include "host/blocks.h"

enum SettingsWordKind : int32_t {
  kWordInt,            // a 32-bit field
  kWordColor,          // three words R, G, B holding the 16-bit components
  kWordGlue,           // the framework's blend mode
  kWordOne,            // the integer 1, skipped by the reader
  kWordHundredths,     // a float written as trunc(value x 100)
  kWordFixed16,        // a float written as trunc(value x 65536)
  kWordRawThumbnail,   // the older picture block (written as "no picture")
  kWordJpegThumbnail,  // the JPEG picture block
};

struct SettingsWord {
  SettingsWordKind kind;
  size_t offset;         // of the field within PluginParameters
  int32_t firstVersion;  // read when the file's version is at least this
};

extern const SettingsWord kOrvellaSettingsWords[];
extern const int32_t kOrvellaSettingsWordCount;

// The changes a file of an older version needs after it was read in full.
void upgradeSettings(PluginParameters* p, int32_t version);
