// The in-memory settings files of settingsharness.h.
#include "settingsharness.h"

#include <cmath>
#include <cstring>

#include "files/filestream.h"
#include "host/hooks.h"

namespace settings_harness {

// ModuleBlocks supplies zeroed blocks, and this fills the parameter block with the filter's
// defaults so that saving works before anything is loaded.
SettingsBlocks::SettingsBlocks() { setDefaultParameters(data.get()); }

// Reads four bytes at a time, most significant first; the condition i + 4 <= size drops a tail of
// one to three bytes, so bytes 00 00 01 02 give one word, 258, and empty input gives no words.
std::vector<int32_t> wordsOf(const std::vector<uint8_t>& bytes) {
  std::vector<int32_t> words;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    words.push_back(static_cast<int32_t>((uint32_t(bytes[i]) << 24) | (uint32_t(bytes[i + 1]) << 16) |
                                         (uint32_t(bytes[i + 2]) << 8) | uint32_t(bytes[i + 3])));
  return words;
}

// Writes each word most significant byte first, so bytesOf(wordsOf(b)) equals b whenever b's size
// is a multiple of four.
std::vector<uint8_t> bytesOf(const std::vector<int32_t>& words) {
  std::vector<uint8_t> bytes;
  for (int32_t w : words)
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(uint32_t(w) >> shift));
  return bytes;
}

std::vector<uint8_t> saveSettingsBytes() {
  MemoryFile memory;
  FileStream file{};
  openMemoryFile(&file, &memory, kFileForWriting);
  writeSettings(gModule.data, &file, 1, nullptr, 1);
  // Marks the end at the writer's position before the stream is closed, so the returned bytes stop
  // where writeSettings stopped.
  setFileEnd(&file);
  closeFileStream(&file);
  return memory.bytes;
}

int16_t loadSettingsBytes(const std::vector<uint8_t>& bytes, int mode, int64_t* position) {
  MemoryFile memory;
  memory.bytes = bytes;
  FileStream file{};
  openMemoryFile(&file, &memory, kFileForReading);
  const int16_t status = readSettingsFile(gModule.data, &file, mode);
  // The position is read before the stream goes out of scope and tells the caller how many bytes
  // the reader consumed.
  if (position) *position = file.position;
  return status;
}

std::vector<uint8_t> resaveSettingsBytes(const std::vector<uint8_t>& bytes) {
  // Resetting first means any value the bytes do not hold comes from the defaults rather than from
  // an earlier input; the load status is ignored, so even unreadable bytes yield a saved file.
  setDefaultParameters(gModule.data);
  loadSettingsBytes(bytes, 0);
  return saveSettingsBytes();
}

std::string settingsRoundTripFault(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> input(data, data + size);
  setDefaultParameters(gModule.data);
  // This read only has to run without undefined behaviour; its result is discarded because
  // resaveSettingsBytes resets the parameters.
  loadSettingsBytes(input, 1);
  const std::vector<uint8_t> first = resaveSettingsBytes(input);
  setDefaultParameters(gModule.data);
  int64_t position = 0;
  // The first saved file must now read cleanly and be consumed to its last byte.
  const int16_t status = loadSettingsBytes(first, 0, &position);
  if (status != 0) return "the saved file reads with status " + std::to_string(status);
  if (position != static_cast<int64_t>(first.size()))
    return "the reader stopped at byte " + std::to_string(position) + " of " + std::to_string(first.size());
  const std::vector<uint8_t> second = saveSettingsBytes();
  // The sizes are compared first, so the byte loop below indexes within both files.
  if (second.size() != first.size())
    return "saved again, the file has " + std::to_string(second.size()) + " bytes, not " +
           std::to_string(first.size());
  for (size_t i = 0; i < first.size(); ++i)
    if (first[i] != second[i]) return "saved again, the file differs at byte " + std::to_string(i);
  return std::string();
}

// Stops at the first file that fails; with a count of zero it returns empty.
std::string keptFindingsFault(const EmbeddedFile* files, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const std::string fault = settingsRoundTripFault(files[i].bytes, files[i].size);
    if (!fault.empty()) return std::string(files[i].name) + ": " + fault;
  }
  return std::string();
}

namespace {

int32_t wordAt(const std::vector<uint8_t>& bytes, size_t word) {
  // A file too short for the word reads as 0, so a missing word cannot be told apart from a stored
  // 0.
  if (bytes.size() < (word + 1) * 4) return 0;
  const uint8_t* b = &bytes[word * 4];
  return static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
}

std::string resavedFault(const std::vector<uint8_t>& saved, size_t word, int32_t expected) {
  if (wordAt(saved, word) != expected)
    return "word " + std::to_string(word) + " is saved as " + std::to_string(wordAt(saved, word)) +
           ", not " + std::to_string(expected);
  if (resaveSettingsBytes(saved) != saved) return "the saved file does not save again unchanged";
  return std::string();
}

}  // namespace

std::string resavedWordFault(const StoredWordCase& c) {
  std::vector<uint8_t> bytes = saveSettingsBytes();
  if (bytes.size() < (c.word + 1) * 4) return "the file has no word " + std::to_string(c.word);
  // Overwrites the word most significant byte first, at byte offsets word*4 through word*4+3, then
  // loads the edited file over the defaults and saves it.
  for (int i = 0; i < 4; ++i) bytes[c.word * 4 + i] = static_cast<uint8_t>(uint32_t(c.stored) >> (24 - 8 * i));
  return resavedFault(resaveSettingsBytes(bytes), c.word, c.saved);
}

std::string savedWordFault(size_t word, int32_t saved) { return resavedFault(saveSettingsBytes(), word, saved); }

// The last two rows show that values beyond the range are saved as plus or minus 2147483600.
const HundredthsCase kHundredthsCases[] = {
    {0.83f, 83},         // held as 0.829999983: truncated it would be 82, then 81
    {-0.41f, -41},       {0.57f, 57},
    {-0.4082483f, -40},  // between two hundredths: truncated toward zero
    {1234.57f, 123457},  {83886.07f, 8388607},
    {1e9f, 2147483600},  {-INFINITY, -2147483600},
};
// The count follows from the array itself, so adding a row needs no other change.
const size_t kHundredthsCaseCount = sizeof kHundredthsCases / sizeof kHundredthsCases[0];

}  // namespace settings_harness
