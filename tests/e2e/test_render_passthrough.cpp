// A render through the whole framework with the pass-through engine: what the
// host gets back is its own document, but for the alpha lift of partly
// transparent pixels and the selection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "qhost/host.h"
#include "qhost/system.h"
#include "qhost/module.h"

namespace {

using qhost::Document;
using qhost::Host;
using qhost::HostOptions;

class PassthroughRender : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(qhost::loadModule(&module_, qhost::moduleBesideExecutable("passthrough"), &error)) << error;
  }
  static void TearDownTestSuite() { qhost::unloadModule(&module_); }
  // A small render whose run keeps its state in the given temporary folder.
  static std::vector<uint8_t> renderWithTemporaryFolder(const std::string& folder) {
#ifdef _WIN32
    qhost::setEnvironment("TMP", folder.c_str());
#else
    qhost::setEnvironment("TMPDIR", folder.c_str());
#endif
    Document doc = qhost::makeDocument(64, 48, 8, 3, false);
    qhost::fillTestPattern(doc);
    Host host(&module_, &doc, HostOptions());
    EXPECT_EQ(qhost::runFilter(host).result, 0) << folder;
    return doc.pixels;
  }
  static qhost::Module module_;
};
qhost::Module PassthroughRender::module_;

// Some pixels fully, some partly transparent, some opaque.
void fillAlpha(Document& doc) {
  if (!doc.hasAlpha) return;
  const int alphaPlane = doc.colorPlanes;
  const float full = qhost::fullSampleValue(doc);
  for (int y = 0; y < doc.height; ++y)
    for (int x = 0; x < doc.width; ++x) {
      float a = ((x + y) % 3 == 0) ? full : ((x + y) % 3 == 1 ? 0.995f * full : 0.5f * full);
      if (doc.depth == 8) a = std::floor(a);
      if (doc.depth == 16) a = std::floor(a);
      qhost::setSample(doc, x, y, alphaPlane, a);
    }
}

// What the framework writes for one sample of an unfiltered pixel.
float expectedSample(const Document& in, int x, int y, int plane, bool editable) {
  const float v = qhost::getSample(in, x, y, plane);
  const bool alpha = in.hasAlpha && plane == in.colorPlanes;
  if (in.depth == 32 || !alpha || !editable) return v;
  const float full = qhost::fullSampleValue(in);
  float a = v / full * 1.007f;
  if (a > 1.0f) a = 1.0f;
  return std::floor(a * full + 0.5f);
}

struct RenderCase {
  int depth, planes;
  bool alpha, mask;
  int16_t filterCase;
};

std::string caseName(const RenderCase& c) {
  return std::to_string(c.depth) + "-bit " + (c.planes == 1 ? "grey" : "RGB") + (c.alpha ? " +alpha" : "") +
         (c.mask ? " +mask" : "") + " case " + std::to_string(c.filterCase);
}

TEST_F(PassthroughRender, OutputEqualsInputButForTheAlphaLift) {
  std::vector<RenderCase> cases;
  for (int depth : {8, 16, 32})
    for (int planes : {1, 3})
      for (bool mask : {false, true}) {
        cases.push_back({depth, planes, false, mask, int16_t(mask ? 2 : 1)});
        cases.push_back({depth, planes, true, mask, int16_t(mask ? 5 : 4)});
        cases.push_back({depth, planes, true, mask, int16_t(mask ? 2 : 1)});  // transparency not editable
      }
  for (const RenderCase& c : cases) {
    Document cornerRender;
    // floatCoord at the rectangle's corner, then at 0 as some hosts leave it: the same document.
    for (const bool floatCoordAtZero : {false, true}) {
      SCOPED_TRACE(caseName(c) + (floatCoordAtZero ? ", floatCoord at 0" : ""));
      Document doc = qhost::makeDocument(301, 203, c.depth, c.planes, c.alpha);
      qhost::fillTestPattern(doc);
      fillAlpha(doc);
      if (c.mask) qhost::makeEllipseMask(doc);
      const Document original = doc;
      HostOptions options;
      options.rowPadding = 7;
      options.filterCase = c.filterCase;
      options.hasFilterRect = true;
      options.filterRect = VRect{11, 13, 190, 290};
      if (floatCoordAtZero) options.floatCoord = VPoint{0, 0};
      Host host(&module_, &doc, options);
      qhost::RunReport report = qhost::runFilter(host);
      ASSERT_EQ(report.result, 0);
      const bool editable = c.filterCase == 4 || c.filterCase == 5;
      int mismatches = 0;
      for (int y = 0; y < doc.height && mismatches < 5; ++y)
        for (int x = 0; x < doc.width && mismatches < 5; ++x) {
          const bool inside = y >= 11 && y < 190 && x >= 13 && x < 290;
          for (int p = 0; p < qhost::samplePlanes(doc); ++p) {
            float got = qhost::getSample(doc, x, y, p);
            float want = qhost::getSample(original, x, y, p);
            if (inside) {
              const float m = c.mask ? original.mask[size_t(y) * doc.width + x] / 255.0f : 1.0f;
              const float full = expectedSample(original, x, y, p, editable);
              if (m >= 1.0f) want = full;
              // Partly selected pixels mix rendered and unfiltered.
              const float mixed = want + (full - want) * m;
              if (m > 0.0f && m < 1.0f && std::fabs(got - mixed) <= (c.depth == 32 ? 1e-5f : 1.0f)) continue;
            }
            if (got != want) {
              ADD_FAILURE() << "pixel " << x << "," << y << " plane " << p << ": " << got << " != " << want;
              ++mismatches;
            }
          }
        }
      if (floatCoordAtZero) EXPECT_TRUE(doc.pixels == cornerRender.pixels);
      cornerRender = doc;
    }
  }
}

#ifndef _WIN32
// Runs in a temporary folder other users share (sticky, as /tmp is) where links are at the names
// of the run's state in the user's folder there, leading to files outside it: the run renders as
// anywhere else, and the files outside and the links stay as they were.
TEST_F(PassthroughRender, RendersWhereLinksWerePlantedAtItsStateNames) {
  char sharedPattern[] = "/tmp/qm_shared_XXXXXX";
  char outsidePattern[] = "/tmp/qm_outside_XXXXXX";
  const std::string shared = mkdtemp(sharedPattern);
  const std::string outside = mkdtemp(outsidePattern);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string state = shared + "/quillmark-" + std::to_string(geteuid());
  ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
  const char* const names[] = {"Passthrough cached settings D", "Passthrough memdot map 3",
                               "Passthrough memdot map 3 lock"};
  for (const char* name : names) {
    std::ofstream(outside + "/" + name, std::ios::binary) << "kept";
    ASSERT_EQ(symlink((outside + "/" + name).c_str(), (state + "/" + name).c_str()), 0) << name;
  }
  const char* saved = std::getenv("TMPDIR");
  const std::string savedFolder = saved ? saved : "";
  const std::vector<uint8_t> there = renderWithTemporaryFolder(shared);
  char ownPattern[] = "/tmp/qm_own_XXXXXX";
  const std::string own = mkdtemp(ownPattern);
  EXPECT_EQ(there, renderWithTemporaryFolder(own));
  if (saved) setenv("TMPDIR", savedFolder.c_str(), 1); else unsetenv("TMPDIR");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::ifstream in(outside + "/" + name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "kept");
    char to[4096] = {};
    EXPECT_GT(readlink((state + "/" + name).c_str(), to, sizeof to - 1), 0);
    EXPECT_EQ(outside + "/" + name, to);
  }
  for (const std::string& folder : {shared, outside, own}) std::system(("rm -rf '" + folder + "'").c_str());
}
#endif

#ifdef _WIN32
// Under Wine, the path of the unix file system that a Windows path names; empty on Windows.
std::string unixPathOf(const std::string& path) {
  typedef char*(CDECL * UnixFileName)(const WCHAR*);
  const auto unixFileName = reinterpret_cast<UnixFileName>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
  if (!unixFileName) return "";
  const std::wstring wide(path.begin(), path.end());
  char* name = unixFileName(wide.c_str());
  if (!name) return "";
  const std::string unixPath = name;
  HeapFree(GetProcessHeap(), 0, name);
  return unixPath;
}

// Starts a program of the unix side, as Wine does, though with no process handle to wait on.
void startUnixProgram(std::string commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return;
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
}

// The path of the file a name leads to, links followed; empty when it leads nowhere.
std::string finalPathOf(const std::string& path) {
  const DWORD anyone = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileA(path.c_str(), 0, anyone, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "";
  char final[1024] = {};
  const DWORD length = GetFinalPathNameByHandleA(handle, final, sizeof final, 0);
  CloseHandle(handle);
  return length > 0 && length < sizeof final ? final : "";
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A symbolic link from link to target: the system's own, or under Wine, which makes none, a
// POSIX link (Wine takes it for the file it leads to, and opening the name opens that file).
bool makeFileLink(const std::string& link, const std::string& target) {
  const DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), unprivileged) ||
      finalPathOf(link).empty()) {
    const std::string unixTarget = unixPathOf(target), unixLink = unixPathOf(link);
    if (unixTarget.empty() || unixLink.empty()) return false;
    startUnixProgram("/bin/ln -s \"" + unixTarget + "\" \"" + unixLink + "\"");
  }
  const std::string reached = finalPathOf(target);
  for (int wait = 0; wait < 200 && finalPathOf(link) != reached; ++wait) Sleep(50);
  return !reached.empty() && finalPathOf(link) == reached;
}

// A link planted at the name of the memory-dot map's lock, leading to a file outside the
// temporary folder: the run renders as anywhere else, the lock neither follows the link nor
// removes the file it leads to, and the link stays. Where nothing is planted the lock leaves
// no file behind.
TEST_F(PassthroughRender, RendersWhereALinkWasPlantedAtTheMapLock) {
  char temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
  const std::string root = std::string(temp) + "qm_lock_" + std::to_string(GetTickCount64());
  const std::string shared = root + "\\shared\\", outside = root + "\\outside\\";
  const std::string own = root + "\\own\\";
  for (const std::string& folder : {root, shared, outside, own})
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  const std::string lockName = "Passthrough memdot map 3 lock";
  const std::string target = outside + lockName, link = shared + lockName;
  std::ofstream(target, std::ios::binary) << "kept";
  const bool linked = makeFileLink(link, target);
  const std::string reached = finalPathOf(target);

  char saved[MAX_PATH] = {};
  const bool hadTemp = GetEnvironmentVariableA("TMP", saved, sizeof saved) > 0;
  if (linked) {
    const std::vector<uint8_t> there = renderWithTemporaryFolder(shared);
    EXPECT_EQ(there, renderWithTemporaryFolder(own));
    EXPECT_EQ(fileText(target), "kept");
    EXPECT_EQ(finalPathOf(link), reached);
    EXPECT_EQ(GetFileAttributesA((own + lockName).c_str()), INVALID_FILE_ATTRIBUTES);
  }
  SetEnvironmentVariableA("TMP", hadTemp ? saved : nullptr);

  // Under Wine a POSIX link is removed only from the unix side: deleting its name would delete
  // the file it leads to.
  const std::string unixRoot = unixPathOf(root);
  if (!unixRoot.empty()) {
    startUnixProgram("/bin/rm -rf \"" + unixRoot + "\"");
  } else {
    for (const std::string& folder : {shared, outside, own}) {
      WIN32_FIND_DATAA found;
      HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) continue;
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          DeleteFileA((folder + found.cFileName).c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
      RemoveDirectoryA(folder.c_str());
    }
    RemoveDirectoryA(root.c_str());
  }
  if (!linked) GTEST_SKIP() << "no symbolic link can be made here";
}
#endif

TEST_F(PassthroughRender, SameResultWithOneAndEightWorkers) {
  std::vector<uint8_t> results[2];
  const int counts[2] = {1, 8};
  for (int i = 0; i < 2; ++i) {
    qhost::setProcessorCount(counts[i]);
    Document doc = qhost::makeDocument(517, 259, 16, 3, true);
    qhost::fillTestPattern(doc);
    fillAlpha(doc);
    HostOptions options;
    options.filterCase = 4;
    Host host(&module_, &doc, options);
    ASSERT_EQ(qhost::runFilter(host).result, 0);
    results[i] = doc.pixels;
  }
  qhost::setProcessorCount(0);
  EXPECT_TRUE(results[0] == results[1]);
}

}  // namespace

namespace {

// How many pieces the final render asked for before it wrote the first one back: one per
// worker. The source image's 512-pixel tiles loaded before the render are not pieces, nor are
// the sampled requests of a preview that a module's dialog renders before the final pass.
int piecesRequestedBeforeTheFirstWrite(const Host& host) {
  std::vector<VRect> seen;
  for (const qhost::AdvanceRecord& r : host.advanceLog) {
    if (r.hostLoop || r.inRect.right - r.inRect.left > 128 || r.inRect.bottom - r.inRect.top > 128) continue;
    if (r.inputRate > (1 << 16)) continue;
    for (const VRect& s : seen)
      if (s.top == r.inRect.top && s.left == r.inRect.left && s.bottom == r.inRect.bottom && s.right == r.inRect.right)
        return static_cast<int>(seen.size());
    seen.push_back(r.inRect);
  }
  return static_cast<int>(seen.size());
}

}  // namespace

TEST_F(PassthroughRender, WorkersFollowTheProcessorCountTheSystemReports) {
  // The module asks the system, never the environment a test runs in.
  qhost::setEnvironment("QM_PROCESSORS", "2");
  const struct {
    int processors, workers;
  } rows[] = {{1, 1}, {3, 3}, {64, 64}, {100, 64}};  // 72 pieces; at most 64 workers
  for (const auto& row : rows) {
    qhost::setProcessorCount(row.processors);
    Document doc = qhost::makeDocument(1030, 900, 8, 3, false);
    Host host(&module_, &doc, HostOptions());
    ASSERT_EQ(qhost::runFilter(host).result, 0);
    EXPECT_EQ(piecesRequestedBeforeTheFirstWrite(host), row.workers) << row.processors << " processors";
  }
  qhost::setProcessorCount(0);
  qhost::setEnvironment("QM_PROCESSORS", "");
}
