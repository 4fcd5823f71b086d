// The two HTML page roads against the stand-in host, on disk: the presets page of a folder and
// the memory-dots page, checked with outside tools (jpeginfo, exiftool, html5lib, Chromium when
// installed), and a page that cannot be written opening nothing and leaving nothing behind.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "files/htmlexport.h"
#include "files/settingsfile.h"
#include "files/tempstate.h"
#include "files/thumbnail.h"
#include "filterconfig.h"
#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/session.h"
#include "platform/platform.h"
#include "psd_test_util.h"
#include "qhost/delivery.h"
#include "qhost/host.h"
#include "standin_session.h"
#include "tests/common/outside_readers.h"

extern "C" void qmQueueHeadlessFileAnswer(const char* path);

namespace {

namespace fs = std::filesystem;

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Output and exit code of a shell command.
int runCommand(const std::string& command, std::string* output) {
  output->clear();
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  return pclose(pipe);
}

std::string quoted(const std::string& path) {
  std::string q = "'";
  for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

size_t countOf(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// Every picture of the folder passes jpeginfo's and exiftool's checks and carries its Software
// and IPTC fields.
void checkPictures(const std::string& folder, size_t expected) {
  size_t seen = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().string());
    ++seen;
    std::string out;
    EXPECT_EQ(runCommand("jpeginfo -c " + quoted(entry.path().string()), &out), 0) << out;
    EXPECT_NE(out.find(" OK"), std::string::npos) << out;
    EXPECT_EQ(runCommand("exiftool -Software -IPTC:All " + quoted(entry.path().string()), &out), 0);
    EXPECT_NE(out.find("Software"), std::string::npos) << out;
    EXPECT_NE(out.find("Caption-Abstract"), std::string::npos) << out;
    // exiftool's checks of the structure and the required tags find nothing to warn about.
    runCommand("exiftool -validate -warning -a -s " + quoted(entry.path().string()), &out);
    EXPECT_NE(out.find("Validate"), std::string::npos) << out;
    EXPECT_NE(out.find(": OK"), std::string::npos) << out;
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
  }
  EXPECT_EQ(seen, expected);
}

// The parse errors html5lib reports for the page, one a line.
std::string html5Errors(const std::string& page) {
  std::string out;
  const std::string script =
      "import html5lib,sys\n"
      "p=html5lib.HTMLParser()\n"
      "p.parse(open(sys.argv[1],'rb'),transport_encoding='iso-8859-1')\n"
      "print('\\n'.join(e[1] for e in p.errors))\n";
  if (runCommand("/usr/bin/python3 -c \"import html5lib\"", &out) != 0) return "html5lib missing";
  runCommand("/usr/bin/python3 -c " + quoted(script) + " " + quoted(page), &out);
  return out;
}

class HtmlExportRoad : public ::testing::Test, protected StandInSession {
protected:
  void SetUp() override {
    scratch.reset(new ScratchFolder("htmlexport-"));
    folder = scratch->path + "/";
    const char* old = std::getenv("TMPDIR");
    savedTemp = old ? old : "";
    hadTemp = old != nullptr;
    fs::create_directories(folder + "temp");
    setenv("TMPDIR", (folder + "temp").c_str(), 1);
    clearShellOpenRecord();
    startSession();
  }
  void TearDown() override {
    closeSession();
    if (hadTemp) setenv("TMPDIR", savedTemp.c_str(), 1); else unsetenv("TMPDIR");
    if (const char* keep = std::getenv("QM_KEEP_HTML_PAGES")) {
      std::error_code error;
      fs::copy(folder, keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    }
    scratch.reset();
  }

  void startSession() {
    doc = qhost::makeDocument(300, 200, 8, 3, true);
    qhost::fillTestPattern(doc);
    openSession(&doc, qhost::HostOptions(), -1);
  }

  // A settings file with the picture of the document's thumbnail.
  void savePreset(const std::string& path) {
    FileSpec spec{};
    std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
    makeThumbnailFromSource();
    ASSERT_EQ(saveSettingsFile(&spec, true), kFileOk) << path;
  }

  // Writes the presets page of the folder at the page's path; the page's text.
  std::string writePresetsPageOf(const std::string& presets, const std::string& page) {
    FileSpec pageSpec{}, source{};
    std::snprintf(pageSpec.path, sizeof pageSpec.path, "%s", page.c_str());
    std::snprintf(source.path, sizeof source.path, "%s", presets.c_str());
    EXPECT_EQ(writePresetsPage(&pageSpec, &source), kFileOk);
    return readText(page);
  }

  std::unique_ptr<ScratchFolder> scratch;
  std::string folder, savedTemp;
  bool hadTemp = false;
  qhost::Document doc;
};

TEST_F(HtmlExportRoad, PresetsPage) {
  const std::string presets = folder + "presets/";
  const std::string ext = kSettingsExtension;
  fs::create_directories(presets + "sub" + ext);  // a folder is no preset
  for (int i = 1; i <= 7; ++i) savePreset(presets + "preset " + std::to_string(i) + ext);
  const std::string odd = std::string("Caf\xe9 & \xdc");
  savePreset(presets + odd + ext);
  std::ofstream(presets + "notes.txt") << "not a preset";
  fs::create_directories(folder + "out/web_images");
  const std::string page = folder + "out/" + kProductName + " presets.html";
  // Backups beside the page and a picture are someone else's.
  std::ofstream(page + "~") << "backup";
  std::ofstream(folder + "out/web_images/preset_1.jpg~") << "backup";

  qmQueueHeadlessFileAnswer((presets + "preset 1" + ext).c_str());
  qmQueueHeadlessFileAnswer(page.c_str());
  exportPresetsPage(nullptr);

  EXPECT_EQ(std::string(shellOpenRecord()), page + "\n") << "opened once it was written";
  const std::string html = readText(page);
  EXPECT_EQ(countOf(html, "<img src="), 8u);
  EXPECT_EQ(countOf(html, "<p>&nbsp;</p>"), 10u) << "two rows, each with its spacer row";
  EXPECT_EQ(countOf(html, "<b></b>"), 2u) << "the second row padded with 2 empty cells";
  EXPECT_NE(html.find(std::string(" presets from ") + presets), std::string::npos);
  EXPECT_NE(html.find("Caf&eacute; &amp; &Uuml;</font>"), std::string::npos);
  EXPECT_NE(html.find("web_images/Cafe%5f%5f%5fU.jpg\" alt=\"Cafe___U.jpg\""), std::string::npos)
      << "the picture name holds ASCII letters and '_' alone";
  EXPECT_TRUE(fs::exists(folder + "out/web_images/Cafe___U.jpg"));
  EXPECT_EQ(readText(page + "~"), "backup");
  EXPECT_EQ(readText(folder + "out/web_images/preset_1.jpg~"), "backup");
  fs::remove(folder + "out/web_images/preset_1.jpg~");
  checkPictures(folder + "out/web_images", 8);

  EXPECT_EQ(html5Errors(page), "unknown-doctype\n") << "only the HTML 4.01 document type";

  // A second command while one runs does nothing; an empty folder gives the head, an empty
  // table and the end.
  fs::create_directories(folder + "empty");
  std::ofstream(folder + "empty/readme.txt") << "x";
  qmQueueHeadlessFileAnswer((folder + "empty/readme.txt").c_str());
  qmQueueHeadlessFileAnswer((folder + "out/empty.html").c_str());
  exportPresetsPage(nullptr);
  const std::string empty = readText(folder + "out/empty.html");
  EXPECT_NE(empty.find("align=\"center\"></table><br>\r\n</body></html>"), std::string::npos) << empty;
}

// A preset whose folder and name are longer than a path may be gets a cell that says so, with
// its name as the caption; the presets beside it keep their pictures.
TEST_F(HtmlExportRoad, PresetPathTooLongGetsACellThatSaysSo) {
  const std::string presets = folder + "presets/";
  const std::string ext = kSettingsExtension;
  fs::create_directories(presets);
  savePreset(presets + "short" + ext);
  const std::string tooLong(255 - ext.size(), 'L');
  ASSERT_GT(presets.size() + tooLong.size() + ext.size(), size_t(kFileSpecPathCapacity - 1));
  fs::copy_file(presets + "short" + ext, presets + tooLong + ext);
  const std::string page = folder + "too long.html";
  const std::string html = writePresetsPageOf(presets, page);
  EXPECT_EQ(countOf(html, "<img src="), 1u);
  EXPECT_EQ(countOf(html, "<td align=\"center\" valign=\"top\" width=\"20%\">\r\n"), 2u) << "two cells";
  EXPECT_NE(html.find(std::string(">") + kPresetPathTooLongMessage + "</font>"), std::string::npos);
  EXPECT_NE(html.find(">" + tooLong + "</font>"), std::string::npos) << "its caption is its name";
  EXPECT_EQ(html5Errors(page), "unknown-doctype\n");
}

TEST_F(HtmlExportRoad, MemoryDotsPage) {
  PluginParameters* p = gModule.parameters;
  p->filterFirst.mode = 2;
  ASSERT_EQ(writeMemoryDot(2), kFileOk);
  p->filterFirst.mode = 1;
  ASSERT_EQ(writeMemoryDot(6), kFileOk);
  p->filterFirst.mode = 2;
  setPresetName("live settings");
  int32_t filled[kMemoryDotCount] = {};
  filled[2] = filled[6] = 1;
  FileSpec page{};
  std::snprintf(page.path, sizeof page.path, "%sdots.html", folder.c_str());
  ASSERT_EQ(writeMemoryDotsPage(&page, filled), kFileOk);

  EXPECT_EQ(p->filterFirst.mode, 2) << "the live settings are back";
  EXPECT_STREQ(p->presetName, "live settings");
  const std::string html = readText(page.path);
  EXPECT_EQ(countOf(html, "<img src="), 2u);
  EXPECT_NE(html.find("web_images/dot%203.jpg\" alt=\"dot 3.jpg\" width=\"600\" height=\"400\""),
            std::string::npos);
  EXPECT_NE(html.find(">dot 7</font>"), std::string::npos);
  EXPECT_EQ(countOf(html, "<b></b>"), 2u);
  checkPictures(folder + "web_images", 2);
  std::string info;
  runCommand("jpeginfo " + quoted(folder + "web_images/dot 3.jpg"), &info);
  EXPECT_NE(info.find(" 600 x  400 "), std::string::npos) << info;
  EXPECT_EQ(html5Errors(page.path), "unknown-doctype\n") << "only the HTML 4.01 document type";

  // The command's road opens the page only after it was written.
  const std::string commandPage = folder + "dots from the command.html";
  qmQueueHeadlessFileAnswer(commandPage.c_str());
  EXPECT_EQ(exportMemoryDotsPage(nullptr), kFileOk);
  EXPECT_EQ(std::string(shellOpenRecord()), commandPage + "\n");
  EXPECT_EQ(exportMemoryDotsPage(nullptr), kFileCancelled);
}

// A preset whose picture path would not fit keeps its cell, without a picture and without a
// shortened name.
TEST_F(HtmlExportRoad, PictureNameThatDoesNotFit) {
  const std::string presets = folder + "p/";
  const std::string pages = folder + "pages/";
  fs::create_directories(presets);
  fs::create_directories(pages);
  // The settings file's path fits; the picture's, in the longer "web_images" folder, does not.
  const size_t room = kFileSpecPathCapacity - 2 - presets.size() - std::strlen(kSettingsExtension);
  const std::string name(room, 'n');
  ASSERT_GT((pages + "web_images/" + name + ".jpg").size(), size_t(kFileSpecPathCapacity - 1));
  savePreset(presets + name + kSettingsExtension);
  savePreset(presets + "short" + kSettingsExtension);
  const std::string html = writePresetsPageOf(presets, pages + "p.html");
  EXPECT_EQ(countOf(html, "<img src="), 2u);
  EXPECT_NE(html.find(">" + name + "</font>"), std::string::npos);
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(pages + "web_images")) written.insert(entry.path().filename());
  EXPECT_EQ(written, std::set<std::string>{"short.jpg"});
}

// A folder that cannot be written: no browser, no page, no half-written file.
TEST_F(HtmlExportRoad, ReadOnlyFolderOpensNothing) {
  if (geteuid() == 0) {
    // root writes anyway; a page whose name is a folder cannot be written by anyone
    fs::create_directories(folder + "locked/dots.html");
  } else {
    fs::create_directories(folder + "locked");
    chmod((folder + "locked").c_str(), 0555);
  }
  const std::string page = folder + "locked/dots.html";
  qmQueueHeadlessFileAnswer(page.c_str());
  EXPECT_NE(exportMemoryDotsPage(nullptr), kFileOk);
  EXPECT_STREQ(shellOpenRecord(), "");
  EXPECT_FALSE(fs::is_regular_file(page));
  EXPECT_FALSE(fs::exists(page + "~"));
  chmod((folder + "locked").c_str(), 0755);
}

// Opened as a file in headless Chromium every picture of the page decodes.
TEST_F(HtmlExportRoad, PicturesDecodeInChromium) {
  if (!fs::exists("/usr/bin/chromium")) QM_SKIP_WITHOUT_READER("chromium");
  int32_t filled[kMemoryDotCount] = {};
  filled[0] = filled[4] = filled[5] = 1;
  for (int i : {0, 4, 5}) ASSERT_EQ(writeMemoryDot(i), kFileOk);
  FileSpec page{};
  std::snprintf(page.path, sizeof page.path, "%sdots.html", folder.c_str());
  ASSERT_EQ(writeMemoryDotsPage(&page, filled), kFileOk);
  // A copy of the page beside it with a script that reports each picture's decoded width.
  std::ofstream(folder + "probe.html", std::ios::binary)
      << readText(page.path)
      << "<script>window.onload=function(){var r=[];for(const i of document.images)"
         "r.push(i.naturalWidth);document.body.setAttribute('data-widths',r.join(','));};</script>";
  std::string out;
  runCommand("chromium --headless --no-sandbox --disable-gpu --disable-background-networking "
             "--no-first-run --disable-component-update --disable-sync --user-data-dir=" +
                 quoted(folder + "profile") + " --virtual-time-budget=5000 --dump-dom " +
                 quoted("file://" + folder + "probe.html"),
             &out);
  EXPECT_NE(out.find("data-widths=\"600,600,600\""), std::string::npos) << out;
  EXPECT_NE(out.find(">dot 6</font>"), std::string::npos);
}

}  // namespace

#endif
