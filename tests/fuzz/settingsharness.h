// Settings files of the filter a program is linked with, kept in memory: saving, loading, and
// the round-trip check that the fuzz targets and the filters' tests share. The hooks work on
// the parameter block in gModule, which the caller sets up (SettingsBlocks, or a test fixture).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "embeddedfiles.h"
#include "host/hostrecord.h"
#include "tests/common/moduleblocks.h"

namespace settings_harness {

// Zeroed blocks in gModule for as long as the object lives, with the filter's defaults.
struct SettingsBlocks : ModuleBlocks {
  SettingsBlocks();
};

// The big-endian 32-bit words of a settings file (a short tail left out), and the file of the
// words.
std::vector<int32_t> wordsOf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> bytesOf(const std::vector<int32_t>& words);

// The settings file writeSettings makes of the current parameters.
std::vector<uint8_t> saveSettingsBytes();
// readSettingsFile over the bytes in the mode; position out: the bytes the reader took.
int16_t loadSettingsBytes(const std::vector<uint8_t>& bytes, int mode, int64_t* position = nullptr);
// The defaults, the bytes loaded over them, and the file saved from the result.
std::vector<uint8_t> resaveSettingsBytes(const std::vector<uint8_t>& bytes);

// Loads any bytes and saves them, then loads and saves that file again: the two saved files
// must be byte-identical, and the first must read without error to its last byte. Also reads
// the bytes in the picture-only mode. Returns what went wrong, or an empty text.
std::string settingsRoundTripFault(const uint8_t* data, size_t size);
// settingsRoundTripFault over every file, with the file's name.
std::string keptFindingsFault(const EmbeddedFile* files, size_t count);

// The file of the current parameters with one word replaced: saved after loading, that word
// must read `saved`, and the saved file must save again unchanged.
struct StoredWordCase {
  size_t word;  // counted from the version word
  int32_t stored, saved;
};
std::string resavedWordFault(const StoredWordCase& c);
// The file of the current parameters: its word must read `saved`, and loaded, it must save
// again unchanged.
std::string savedWordFault(size_t word, int32_t saved);

// Values a float kept in hundredths may hold, and the word each is saved as.
struct HundredthsCase {
  float value;
  int32_t word;
};
extern const HundredthsCase kHundredthsCases[];
extern const size_t kHundredthsCaseCount;

}  // namespace settings_harness
