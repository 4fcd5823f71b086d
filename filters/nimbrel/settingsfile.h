// Nimbrel's settings-file layout: the words after the version and the version each appeared in.
#pragma once
#include <cstdint>

#include "host/blocks.h"

// The settings file after its version word: which value each word holds and from which
// format version on a reader takes it.
enum SettingsWordKind : int32_t {
  kWordField,            // a 32-bit field of NimbrelParameters
  kWordGlue,             // the framework's blend mode
  kWordRawThumbnail,     // the older picture block (written as "no picture")
  kWordJpegThumbnail,    // the JPEG picture block
};
struct SettingsWord {
  SettingsWordKind kind;
  int32_t NimbrelParameters::*field;
  int32_t firstVersion;  // read when the file's version is at least this
};
extern const SettingsWord kNimbrelSettingsWords[];
extern const int32_t kNimbrelSettingsWordCount;

// Files before this version carry no blur, which then reads as 0.
constexpr int32_t kFirstVersionWithBlur = 186;
