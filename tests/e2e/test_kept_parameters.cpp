// Hosts that keep a module's parameters block between processes hand it back as it was stored,
// whatever module or version stored it and however much of it survived. Each filter is handed
// its own block and another filter's, cut short, whole and grown, and must render as the run that
// stored it did, or start over from the defaults with its dialog; never crash or write past the
// handle. The data slot is checked the same way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/pluginabi.h"
#include "qhost/cli.h"
#include "qhost/document.h"
#include "qhost/host.h"
#include "qhost/imagefile.h"
#include "qhost/module.h"
#include "qhost/system.h"

namespace {

namespace fs = std::filesystem;
using qhost::Document;

struct FilterCase {
  const char* module;
  std::vector<std::string> scripted;  // --param values the stored block's run was given
};

const std::vector<FilterCase>& filterCases() {
  static const std::vector<FilterCase> cases = {
      {"orvella", {"0014=77", "0007=30"}},
      {"nimbrel", {"0003=40", "0004=60"}},
      {"merrowin", {"0022=1", "0016=1234"}},
      {"sombrant", {"0007=80", "0011=60"}},
  };
  return cases;
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string streamText(std::FILE* f) {
  std::string text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

// Every state variable pointed at one folder for the commands that follow.
void useStateFolder(const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) qhost::setEnvironment(name, folder.string().c_str());
}

struct Command {
  int exitCode = -1;
  std::string said;  // standard output and error
  std::vector<uint8_t> pixels;
};

class KeptParameters : public ::testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("qm_kept_" + std::to_string(stamp));
    fs::create_directories(root_);
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? value : "", value != nullptr});
    }
    // A small picture keeps the many runs cheap.
    Document doc = qhost::makeDocument(48, 32, 8, 3, false);
    qhost::fillTestPattern(doc);
    std::string error;
    ASSERT_TRUE(qhost::writeImageFile((root_ / "input.png").string(), doc, &error)) << error;
  }
  static void TearDownTestSuite() {
    for (const Saved& s : saved_) {
#ifdef _WIN32
      qhost::setEnvironment(s.name, s.had ? s.value.c_str() : nullptr);
#else
      if (s.had) qhost::setEnvironment(s.name, s.value.c_str()); else unsetenv(s.name);
#endif
    }
    saved_.clear();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // One qhost command, as a host process would make it, on the small picture.
  static Command run(const std::string& module, std::vector<std::string> args) {
    Command result;
    const fs::path output = root_ / "output.png";
    std::error_code ignored;
    fs::remove(output, ignored);
    args.push_back("--log");
    args.insert(args.end(), {qhost::moduleBesideExecutable(module), (root_ / "input.png").string(), output.string()});
    qhost::CommandLine command;
    std::string error;
    EXPECT_TRUE(qhost::parseCommandLine(args, &command, &error)) << error;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    result.exitCode = qhost::runCommandLine(command, out, err);
    result.said = streamText(out) + streamText(err);
    std::fclose(out);
    std::fclose(err);
    Document doc;
    if (result.exitCode == 0 && qhost::readImageFile(output.string(), qhost::ReadOptions(), &doc, &error))
      result.pixels = std::move(doc.pixels);
    return result;
  }

  static bool dialogShown(const Command& c) {
    return c.said.find("main dialog\n") != std::string::npos || c.said.find("dialogs answered:") != std::string::npos;
  }

  // The host's memory line: every count of what is still alive at the end is 0, and nothing was
  // disposed twice or unknown.
  static bool nothingLeaked(const Command& c) {
    const size_t line = c.said.find("memory: ");
    if (line == std::string::npos) return false;
    const std::string memory = c.said.substr(line, c.said.find('\n', line) - line);
    for (size_t at = memory.find(" leaked"); at != std::string::npos; at = memory.find(" leaked", at + 1))
      if (at < 2 || memory.compare(at - 2, 2, " 0") != 0) return false;
    return memory.find("disposals") == std::string::npos;
  }

  // The block a run of the filter stored with its scripted values, and that run's picture.
  static void storeBlock(const FilterCase& filter, const fs::path& folder, const fs::path& block, Command* stored) {
    useStateFolder(folder);
    std::vector<std::string> args;
    for (const std::string& value : filter.scripted) args.insert(args.end(), {"--param", value});
    args.insert(args.end(), {"--params-out", block.string()});
    *stored = run(filter.module, args);
    ASSERT_EQ(stored->exitCode, 0) << stored->said;
    ASSERT_FALSE(readBytes(block).empty());
  }

  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  static fs::path root_;
  static std::vector<Saved> saved_;
};

fs::path KeptParameters::root_;
std::vector<KeptParameters::Saved> KeptParameters::saved_;

TEST_P(KeptParameters, BlocksOfAnySizeHandedBack) {
  const FilterCase& filter = filterCases()[GetParam()];
  const FilterCase& other = filterCases()[(GetParam() + 1) % filterCases().size()];
  const fs::path own = root_ / (std::string(filter.module) + ".block");
  const fs::path foreign = root_ / (std::string(other.module) + ".block");
  const fs::path storedFolder = root_ / (std::string(filter.module) + "-stored");
  Command stored, ignored;
  storeBlock(filter, storedFolder, own, &stored);
  storeBlock(other, root_ / (std::string(other.module) + "-stored"), foreign, &ignored);
  useStateFolder(root_ / (std::string(filter.module) + "-defaults"));
  const Command defaults = run(filter.module, {});
  ASSERT_EQ(defaults.exitCode, 0) << defaults.said;
  ASSERT_TRUE(dialogShown(defaults)) << defaults.said;
  ASSERT_NE(stored.pixels, defaults.pixels) << "the scripted values change nothing";

  const std::string ownBytes = readBytes(own), foreignBytes = readBytes(foreign);
  const size_t size = ownBytes.size();
  struct Row {
    std::string name;
    std::string bytes;
  };
  auto cut = [](const std::string& bytes, size_t n) {
    std::string b = bytes.substr(0, n);
    b.resize(n, '\x5a');  // a block grown past what was stored
    return b;
  };
  std::vector<Row> rows = {{"an empty file", ""}};
  // The emulated 32-bit lane takes a subset of the sizes, its own block only.
  const bool emulated = sizeof(void*) == 4;
  const std::vector<size_t> sizes =
      emulated ? std::vector<size_t>{1, size / 2, size + 16} : std::vector<size_t>{1, size / 2, size - 1, size, size + 16};
  for (size_t n : sizes) {
    rows.push_back({"its own block, " + std::to_string(n) + " bytes", cut(ownBytes, n)});
    if (!emulated) rows.push_back({other.module + std::string("'s block, ") + std::to_string(n) + " bytes",
                                   cut(foreignBytes, n)});
  }
  if (!emulated) {
    std::mt19937 random(46);
    std::string noise(size + 16, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    rows.push_back({"random bytes", noise});
  }

  int shortRow = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path handedBack = root_ / "handed-back.block", keptAfter = root_ / "kept-after.block";
    writeBytes(handedBack, row.bytes);
    const bool shorter = row.bytes.size() < size;
    // A block too short to hold settings starts over: in a folder with no settings of a last run,
    // so that the picture is the defaults'. Any other block goes to where it was stored.
    useStateFolder(shorter ? root_ / ("short-" + std::to_string(shortRow++)) : storedFolder);
    const Command c = run(filter.module, {"--params-in", handedBack.string(), "--params-out", keptAfter.string()});
    ASSERT_EQ(c.exitCode, 0) << c.said;
    EXPECT_TRUE(nothingLeaked(c)) << c.said;
    const std::string after = readBytes(keptAfter);
    if (shorter) {
      EXPECT_TRUE(dialogShown(c)) << c.said;
      EXPECT_TRUE(c.pixels == defaults.pixels) << "not the defaults' picture";
      EXPECT_EQ(after.size(), size) << "the kept block was not made the module's own size";
    } else {
      EXPECT_EQ(after.size(), row.bytes.size()) << "a block large enough is used as it is";
      // Only the module's own block is known to hold the stored run's settings.
      if (row.bytes.compare(0, size, ownBytes) == 0) {
        EXPECT_TRUE(c.pixels == stored.pixels) << "not the stored run's picture";
      }
    }
  }
}

std::string filterName(const ::testing::TestParamInfo<size_t>& info) { return filterCases()[info.param].module; }

INSTANTIATE_TEST_SUITE_P(Filters, KeptParameters, ::testing::Range<size_t>(0, 4), filterName);

// The data slot handed back with a handle smaller than the module's data block (a host that
// kept another module's), with the parameters handle as the last run left it or as small, from
// a host that can resize a handle and one that cannot; and a parameters handle made small under
// the data block the last run left, which would show no dialog of its own.
TEST(KeptDataSlot, SmallerThanTheBlockIsMadeNew) {
  qhost::Module module;
  std::string error;
  ASSERT_TRUE(qhost::loadModule(&module, qhost::moduleBesideExecutable("passthrough"), &error)) << error;
  constexpr int32_t kLastRuns = -1;  // the data handle the last run left
  // The emulated 32-bit lane takes a subset: a 1-byte data handle and the last run's.
  const bool emulated = sizeof(void*) == 4;
  const std::vector<int32_t> sizes = emulated ? std::vector<int32_t>{kLastRuns, 1} : std::vector<int32_t>{kLastRuns, 0, 1, 64};
  for (int32_t size : sizes)
    for (bool smallParameters : {false, true})
      for (bool canResize : {true, false}) {
        if (emulated && !canResize) continue;
        if (size == kLastRuns && !smallParameters) continue;  // nothing handed back short
        SCOPED_TRACE((size == kLastRuns ? std::string("the last run's data handle")
                                        : "data handle of " + std::to_string(size) + " bytes") +
                     (smallParameters ? ", a 1-byte parameters handle" : "") +
                     (canResize ? "" : ", host without a resize call"));
        Document doc = qhost::makeDocument(24, 16, 8, 3, false);
        qhost::fillTestPattern(doc);
        Document expected = doc;
        {
          qhost::Host plain(&module, &expected);
          ASSERT_EQ(qhost::runFilter(plain).result, 0);
        }
        qhost::Host host(&module, &doc);
        if (!canResize) host.handleProcs.setSizeProc = nullptr;
        if (size == kLastRuns) {
          const Document original = doc;
          ASSERT_EQ(qhost::runFilter(host).result, 0);
          doc = original;
        } else {
          host.dataSlot = reinterpret_cast<intptr_t>(host.handleProcs.newProc(size));
        }
        if (smallParameters) {
          if (host.record->parameters) host.handleProcs.disposeProc(host.record->parameters);
          host.record->parameters = host.handleProcs.newProc(1);
        }
        host.options.skipParameters = true;
        qhost::clearHeadlessDialogLog(module);
        host.dialogLog.clear();
        const qhost::RunReport report = qhost::runFilter(host);
        EXPECT_EQ(report.result, 0);
        EXPECT_TRUE(report.finished);
        EXPECT_TRUE(doc.pixels == expected.pixels);
        const bool shown =
            qhost::headlessDialogLog(module).find("main dialog") != std::string::npos || !host.dialogLog.empty();
        EXPECT_TRUE(shown) << "a block made new shows the dialog";
        EXPECT_TRUE(qhost::leakReport(host).clean()) << qhost::describeLeaks(host);
      }
  qhost::unloadModule(&module);
}

}  // namespace
