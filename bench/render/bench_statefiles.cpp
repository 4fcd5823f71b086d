// The state a run writes at its end (the last-used settings and the memory-dot map), right after
// a large file was written to the same disk, as a paint program saving a document does: as the
// temporary state is written, and through the chosen files' road that waits for the disk. The
// folder is QM_BENCH_STATE_DIR, else /var/tmp; a folder in memory (tmpfs) shows no difference.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/filestream.h"
#include "files/settingsfile.h"
#include "files/tempstate.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "imaging/pyramidimage.h"

namespace {

constexpr size_t kLargeFileBytes = size_t(300) << 20;

// The blocks of a run installed in gModule, and a folder of its own taken as the temporary one.
struct StateSession {
  std::unique_ptr<FilterRecord> record{new FilterRecord()};
  std::unique_ptr<PluginParameters> parameters{new PluginParameters()};
  std::unique_ptr<PluginData> data{new PluginData()};
  std::unique_ptr<WorkRecord> work{new WorkRecord()};
  int16_t result = 0;
  std::string folder;

  StateSession() {
    std::memset(record.get(), 0, sizeof *record);
    std::memset(parameters.get(), 0, sizeof *parameters);
    std::memset(data.get(), 0, sizeof *data);
    std::memset(work.get(), 0, sizeof *work);
    record->depth = 8;
    record->planes = 3;
    data->workRecord = work.get();
    gModule.record = record.get();
    gModule.parameters = parameters.get();
    gModule.data = data.get();
    gModule.result = &result;
    setDefaultParameters(data.get());
    const char* base = std::getenv("QM_BENCH_STATE_DIR");
    std::string pattern = std::string(base && *base ? base : "/var/tmp") + "/qm-bench-state-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data())) folder = name.data();
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~StateSession() {
    unsetenv("TMPDIR");
    std::system(("rm -rf '" + folder + "'").c_str());
    gModule = ModuleState{};
  }
};

// A document saved elsewhere on the disk: its pages wait in the cache for the disk.
bool writeLargeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<char> piece(size_t(1) << 20, 'd');
  bool ok = true;
  for (size_t done = 0; ok && done < kLargeFileBytes; done += piece.size())
    ok = write(fd, piece.data(), piece.size()) == ssize_t(piece.size());
  return close(fd) == 0 && ok;
}

// The same two files through the chosen files' road: each flushed to the disk before its rename.
bool writeStateFlushed() {
  FileSpec spec;
  if (cachedSettingsSpec(&spec) != kFileOk || saveSettingsFile(&spec, false, kChosenFile) != kFileOk)
    return false;
  uint8_t map[kMemdotMapBytes];
  encodeMemdotMap(memoryDotOccupancy(), map);
  FileStream file;
  if (memdotMapSpec(&spec) != kFileOk || openFileSpec(&spec, &file, kFileForWriting, kChosenFile) != kFileOk)
    return false;
  int32_t count = kMemdotMapBytes;
  writeFileBytes(&file, map, &count);
  setFileEnd(&file);
  return closeFileStream(&file) == kFileOk;
}

// range(0): 0 as a run writes its state, 1 flushed as a chosen file.
void EndOfRunState(benchmark::State& state) {
  const bool flushed = state.range(0) == 1;
  StateSession session;
  if (session.folder.empty()) {
    state.SkipWithError("no folder for the state");
    return;
  }
  const std::string large = session.folder + "/document.psd";
  for (auto _ : state) {
    state.PauseTiming();
    const bool written = writeLargeFile(large);
    state.ResumeTiming();
    if (!written) {
      state.SkipWithError("the large file could not be written");
      break;
    }
    if (flushed) {
      if (!writeStateFlushed()) state.SkipWithError("the state could not be written");
    } else {
      writeCachedSettings(session.data.get());
      writeMemdotMap(session.data.get());
    }
  }
  state.SetLabel(flushed ? "flushed" : "temporary state");
}

}  // namespace

BENCHMARK(EndOfRunState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
