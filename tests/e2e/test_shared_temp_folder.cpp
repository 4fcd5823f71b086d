// Two users' runs of Orvella with one temporary folder that every user shares (sticky, as /tmp
// is): each user's runs read and keep only that user's own state. Natively, as the superuser,
// which runs each user's renders in a child process of that user's.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "filterrun.h"
#include "qhost/host.h"

namespace {

using qhost::Document;
using qhost::Host;

constexpr uid_t kUserA = 65534;
constexpr uid_t kUserB = 65533;
const char* const kCachedName = "Orvella cached settings D";
const char* const kMapName = "Orvella memdot map 3";

// Runs work in a child process as the user (its group of the same number, no others) with
// TMPDIR set to folder, and returns what work returned; -1 when the child could not run it.
int64_t asUser(uid_t user, const std::string& folder, const std::function<int64_t()>& work) {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    int64_t answer = -1;
    if (setenv("TMPDIR", folder.c_str(), 1) == 0 && setgroups(0, nullptr) == 0 &&
        setgid(user) == 0 && setuid(user) == 0)
      answer = work();
    _exit(write(channel[1], &answer, sizeof answer) == sizeof answer ? 0 : 1);
  }
  close(channel[1]);
  int64_t answer = -1;
  if (child < 0 || read(channel[0], &answer, sizeof answer) != sizeof answer) answer = -1;
  close(channel[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return answer;
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool put(const std::string& path, const std::string& bytes, uid_t owner, mode_t mode) {
  { std::ofstream(path, std::ios::binary) << bytes; }
  return chown(path.c_str(), owner, owner) == 0 && chmod(path.c_str(), mode) == 0;
}

// A folder made for the test, removed with everything in it at the end of the scope.
struct Folder {
  Folder(uid_t owner, mode_t mode) {
    char pattern[] = "/tmp/qm_users_XXXXXX";
    path = mkdtemp(pattern);
    EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
  }
  ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// Every file under the folder by its path, with its bytes (links and what they lead to left
// out); the folder's own name first, with what holds it.
std::map<std::string, std::string> contentsOf(const std::string& folder) {
  std::map<std::string, std::string> contents;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::filesystem::file_status status = it->symlink_status();
    struct stat st;
    lstat(it->path().c_str(), &st);
    contents[it->path().string()] = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " " +
                                    (std::filesystem::is_regular_file(status) ? bytesOf(it->path()) : "");
  }
  return contents;
}

class SharedTempFolder : public e2e::FilterRun {
 protected:
  static void SetUpTestSuite() { loadFilter("orvella"); }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "two users' runs need the superuser";
  }

  // A run over a small document: with scripted values, or as a host without scripting makes it,
  // where the last-used settings apply. The pixels' print, or -2 when the run failed.
  static int64_t renderRun(bool scripted) {
    Document doc = qhost::makeDocument(96, 64, 8, 3, false);
    qhost::fillTestPattern(doc);
    Host host(&module_, &doc, qhost::HostOptions());
    const int16_t result =
        scripted ? runScripted(host, {e2e::integerKey("0014", 77), e2e::integerKey("0001", 0),
                                      e2e::integerKey("0002", 255)}).result
                 : qhost::runFilter(host).result;
    return result == 0 ? static_cast<int64_t>(e2e::fingerprint(doc.pixels) >> 1) : -2;
  }
  static int64_t plainRun() { return renderRun(false); }
  static int64_t scriptedRun() { return renderRun(true); }

  // A's last-used settings, as A's scripted run left them in a folder of A's own; its pixels'
  // print in scripted.
  std::string settingsOfA(int64_t* scripted) {
    const Folder own(kUserA, 0700);
    *scripted = asUser(kUserA, own.path, scriptedRun);
    EXPECT_GT(*scripted, 0);
    for (const auto& file : std::filesystem::recursive_directory_iterator(own.path))
      if (file.path().filename() == kCachedName) return bytesOf(file.path());
    ADD_FAILURE() << "A's run kept no settings";
    return std::string();
  }
};

// User A's state at the names of the shared folder itself (last-used settings of a scripted
// run, a map with every dot stored, a lock A holds) changes nothing for user B: B's runs render
// as in a folder of B's own and take no wait, B's state is kept in B's own folder exactly as
// there, for B alone, and A's files stay A's.
TEST_F(SharedTempFolder, AnotherUsersStateChangesNothing) {
  const Folder shared(0, 01777), privateB(kUserB, 0700);
  const int64_t plain = asUser(kUserB, privateB.path, plainRun);
  ASSERT_GT(plain, 0);
  ASSERT_EQ(asUser(kUserB, privateB.path, plainRun), plain);
  int64_t scripted = 0;
  const std::string settings = settingsOfA(&scripted);
  ASSERT_NE(scripted, plain) << "A's settings show";
  std::string allStored(4, '\0');
  for (int dot = 0; dot < 25; ++dot) allStored += std::string("\0\0\0\1", 4);
  ASSERT_TRUE(put(shared / kCachedName, settings, kUserA, 0644));
  ASSERT_TRUE(put(shared / kMapName, allStored, kUserA, 0644));
  ASSERT_TRUE(put(shared / (std::string(kMapName) + " lock"), "", kUserA, 0666));
  const int held = open((shared / (std::string(kMapName) + " lock")).c_str(), O_RDWR);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::map<std::string, std::string> ofA = contentsOf(shared.path);

  for (int run = 0; run < 2; ++run) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(asUser(kUserB, shared.path, plainRun), plain) << "run " << run;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(2000)) << "the end of B's run waited for A's lock";
  }
  close(held);

  // B's state: a folder of B's own, none but B may enter, holding what a run in a private
  // folder keeps, byte for byte, in files none but B may read.
  const std::string ownB = shared / ("quillmark-" + std::to_string(kUserB));
  struct stat st;
  ASSERT_EQ(lstat(ownB.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, kUserB);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  const std::string reference = privateB / ("quillmark-" + std::to_string(kUserB));
  std::map<std::string, std::string> kept, expected;
  for (const auto& file : contentsOf(ownB)) kept[file.first.substr(ownB.size())] = file.second;
  for (const auto& file : contentsOf(reference)) expected[file.first.substr(reference.size())] = file.second;
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(kept.count(std::string("/") + kCachedName) + kept.count(std::string("/") + kMapName), 2u);
  for (const auto& file : kept) {
    SCOPED_TRACE(file.first);
    ASSERT_EQ(lstat((ownB + file.first).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUserB);
    EXPECT_EQ(st.st_mode, S_IFREG | 0600u);
  }
  const int64_t readByA = asUser(kUserA, shared.path, [&] {
    int64_t opened = 0;
    std::vector<std::string> paths = {ownB};
    for (const auto& file : kept) paths.push_back(ownB + file.first);
    for (const std::string& path : paths) {
      const int fd = open(path.c_str(), O_RDONLY);
      if (fd >= 0) ++opened, close(fd);
    }
    return opened;
  });
  EXPECT_EQ(readByA, 0) << "files of B's that A opened";

  // A's files are as A left them, and nothing else is new.
  std::map<std::string, std::string> now = contentsOf(shared.path);
  for (auto it = now.begin(); it != now.end();) it = it->first.rfind(ownB, 0) == 0 ? now.erase(it) : std::next(it);
  EXPECT_EQ(now, ofA);
}

// Where B's folder name holds anything but a real folder of B's own that no one else may write
// (a link A made, though to a folder of B's; a folder of A's or one others may write, with A's
// last-used settings at B's state name; a file), B's runs keep no state, read none, and render
// as in a folder of B's own.
TEST_F(SharedTempFolder, WhatHoldsTheUsersFolderNameIsLeftAlone) {
  int64_t scripted = 0;
  const std::string settings = settingsOfA(&scripted);
  const Folder privateB(kUserB, 0700);
  const int64_t plain = asUser(kUserB, privateB.path, plainRun);
  ASSERT_GT(plain, 0);
  ASSERT_NE(scripted, plain) << "A's settings show";
  const std::string name = "quillmark-" + std::to_string(kUserB);
  const struct {
    const char* what;
    std::function<bool(const std::string& at, const std::string& elsewhere)> plant;
  } rows[] = {
      {"a link of A's to another folder of B's", [&](const std::string& at, const std::string& elsewhere) {
         return symlink(elsewhere.c_str(), at.c_str()) == 0 && lchown(at.c_str(), kUserA, kUserA) == 0;
       }},
      {"a folder of A's that all may read", [&](const std::string& at, const std::string&) {
         return mkdir(at.c_str(), 0755) == 0 && chown(at.c_str(), kUserA, kUserA) == 0 && chmod(at.c_str(), 0755) == 0 &&
                put(at + "/" + kCachedName, settings, kUserA, 0644);
       }},
      {"a folder of B's that others may write", [&](const std::string& at, const std::string&) {
         return mkdir(at.c_str(), 0777) == 0 && chown(at.c_str(), kUserB, kUserB) == 0 && chmod(at.c_str(), 0770) == 0 &&
                put(at + "/" + kCachedName, settings, kUserA, 0644);
       }},
      {"a plain file of A's", [&](const std::string& at, const std::string&) {
         return put(at, settings, kUserA, 0644);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Folder shared(0, 01777), elsewhere(kUserB, 0700);
    // And at the names the state once had in the shared folder itself.
    ASSERT_TRUE(put(shared / kCachedName, settings, kUserA, 0644));
    ASSERT_TRUE(row.plant(shared / name, elsewhere.path));
    const std::map<std::string, std::string> before = contentsOf(shared.path), beforeElsewhere = contentsOf(elsewhere.path);
    EXPECT_EQ(asUser(kUserB, shared.path, plainRun), plain);
    EXPECT_EQ(asUser(kUserB, shared.path, plainRun), plain);
    EXPECT_EQ(contentsOf(shared.path), before);
    EXPECT_EQ(contentsOf(elsewhere.path), beforeElsewhere);
  }
}

}  // namespace
#endif
