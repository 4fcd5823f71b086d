// The user's folder of state natively: what was checked is what every state file call reaches.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "files/filespec.h"
#include "files/filestream.h"
#include "files/tempstate.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

typedef std::map<std::string, std::string> Contents;  // name -> bytes

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Contents contentsOf(const std::string& folder) {
  Contents contents;
  listFolder((folder + "/").c_str(), [](const FolderEntry& e, void* c) {
    (*static_cast<Contents*>(c))[e.name];
  }, &contents);
  for (auto& entry : contents) entry.second = bytesOf(folder + "/" + entry.first);
  return contents;
}

// Someone who may rename entries of the temporary folder: right after each check of the user's
// folder they move it aside and put a link to a folder of theirs at its name, and once the file
// call is over they put it back.
struct FolderSwapper {
  static FolderSwapper* active;
  std::string folder, aside, theirs;
  int swaps = 0;

  static void swapAfterTheCheck(const char* checked) {
    FolderSwapper& self = *active;
    self.folder = checked;
    if (!self.folder.empty() && self.folder.back() == '/') self.folder.pop_back();
    if (rename(self.folder.c_str(), self.aside.c_str()) == 0 &&
        symlink(self.theirs.c_str(), self.folder.c_str()) == 0)
      ++self.swaps;
  }
  void putBack() {
    struct stat st;
    if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && unlink(folder.c_str()) == 0)
      rename(aside.c_str(), folder.c_str());
  }
};
FolderSwapper* FolderSwapper::active = nullptr;

// A temporary folder of the test's own for the scope, and the swapper set to work in it.
struct TestTemporaryFolder {
  TestTemporaryFolder() {
    const char* old = std::getenv("TMPDIR");
    hadOld = old != nullptr;
    if (old) saved = old;
    char temporaryPattern[] = "/tmp/qm_swap_XXXXXX";
    char theirsPattern[] = "/tmp/qm_theirs_XXXXXX";
    temporary = mkdtemp(temporaryPattern);
    swapper.theirs = mkdtemp(theirsPattern);
    swapper.aside = temporary + "/moved";
    setenv("TMPDIR", temporary.c_str(), 1);
  }
  void startSwapping() {
    FolderSwapper::active = &swapper;
    setStateFolderCheckedHookForTesting(FolderSwapper::swapAfterTheCheck);
  }
  void stopSwapping() {
    setStateFolderCheckedHookForTesting(nullptr);
    FolderSwapper::active = nullptr;
  }
  ~TestTemporaryFolder() {
    stopSwapping();
    if (hadOld) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
    std::system(("rm -rf '" + temporary + "' '" + swapper.theirs + "'").c_str());
  }
  FolderSwapper swapper;
  std::string temporary, saved;
  bool hadOld = false;
};

FileStatus writeWhole(const FileSpec& spec, const std::string& bytes) {
  FileStream file;
  const FileStatus opened = openFileSpec(&spec, &file, kFileForWriting, kTemporaryStateFile);
  if (opened != kFileOk) return opened;
  int32_t count = static_cast<int32_t>(bytes.size());
  writeFileBytes(&file, bytes.data(), &count);
  setFileEnd(&file);
  return closeFileStream(&file);
}

std::string readWhole(const FileSpec& spec) {
  FileStream file;
  if (openFileSpec(&spec, &file, kFileForReading, kTemporaryStateFile) != kFileOk) return "(none)";
  std::string bytes(static_cast<size_t>(file.size), '\0');
  int32_t count = static_cast<int32_t>(bytes.size());
  readFileBytes(&file, &bytes[0], &count);
  closeFileStream(&file);
  return bytes;
}

// Every kind of state file call, each right after a swap: the state stays in the user's own
// folder wherever it was moved, nothing is read through the link, and the folder it leads to
// keeps what it held.
TEST(UserStateFolder, ASwapForALinkRightAfterTheCheckReachesNothingThroughIt) {
  TestTemporaryFolder temp;
  FolderSwapper& swapper = temp.swapper;
  const std::string cached = "Passthrough cached settings D";
  const std::string map = "Passthrough memdot map 3";
  const std::string undo = "Passthrough undo 0";
  char own[kFileSpecPathCapacity];
  ASSERT_TRUE(userStateFolderPath(own, sizeof own));
  std::ofstream(own + cached, std::ios::binary) << "mine";
  for (const std::string& name : {cached, map, undo, map + " lock"})
    std::ofstream(swapper.theirs + "/" + name, std::ios::binary) << "theirs";
  const Contents theirs = contentsOf(swapper.theirs);

  temp.startSwapping();
  FileSpec spec{};
  auto stateFile = [&](const std::string& name) {
    swapper.putBack();
    EXPECT_EQ(tempFolderSpec(&spec, name.c_str()), kFileOk) << name;
    return spec;
  };
  EXPECT_EQ(readWhole(stateFile(cached)), "mine");
  EXPECT_EQ(writeWhole(stateFile(cached), "replaced"), kFileOk);
  EXPECT_EQ(writeWhole(stateFile(undo), "new"), kFileOk);
  int32_t flags[kMemoryDotCount] = {1, 0, 3}, asRead[kMemoryDotCount] = {};
  const FileSpec mapFile = stateFile(map);
  EXPECT_EQ(writeMemdotMapChanges(&mapFile, flags, asRead), kFileOk);
  EXPECT_TRUE(deleteFileAtPath(stateFile(undo).path));
  swapper.putBack();
  temp.stopSwapping();

  EXPECT_EQ(swapper.swaps, 5);
  EXPECT_EQ(contentsOf(swapper.theirs), theirs);
  const Contents kept = contentsOf(swapper.folder);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept.count(cached) ? kept.at(cached) : "", "replaced");
  EXPECT_EQ(kept.count(map) ? kept.at(map).size() : 0u, static_cast<size_t>(kMemdotMapBytes));
}

// A folder removed while the module stays loaded (as a cleaner of the temporary folder does) is
// made again at the next use, and the state is kept there.
TEST(UserStateFolder, AFolderRemovedMeanwhileIsMadeAgain) {
  TestTemporaryFolder temp;
  char own[kFileSpecPathCapacity];
  ASSERT_TRUE(userStateFolderPath(own, sizeof own));
  FileSpec spec{};
  ASSERT_EQ(tempFolderSpec(&spec, "Passthrough cached settings D"), kFileOk);
  EXPECT_EQ(writeWhole(spec, "before"), kFileOk);
  ASSERT_EQ(std::system(("rm -r '" + std::string(own) + "'").c_str()), 0);
  ASSERT_EQ(tempFolderSpec(&spec, "Passthrough cached settings D"), kFileOk);
  EXPECT_EQ(writeWhole(spec, "again"), kFileOk);
  EXPECT_EQ(bytesOf(spec.path), "again");
}

}  // namespace
#endif
