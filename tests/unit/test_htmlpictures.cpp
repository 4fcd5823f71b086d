// The presets page over presets whose names hold accented letters, characters with a meaning in
// HTML or in addresses, and names that fold to one picture name, opened in headless Chromium:
// natively (names in UTF-8) and in the Windows build under Wine (names in the ANSI code page,
// Windows-1252 in Wine's default locale), whose page the machine's Chromium opens through Wine's
// drive Z:.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/htmlexport.h"
#include "files/settingsfile.h"
#include "files/thumbnail.h"
#include "filterconfig.h"
#include "host/hostrecord.h"
#include "psd_test_util.h"
#include "qhost/host.h"
#include "standin_session.h"
#include "tests/common/outside_readers.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// One preset: its name as the browser shows it (UTF-8) and as its file is named here.
struct PresetName {
  const char* shown;
  const char* file;
};

#if defined(_WIN32)
// Windows refuses '<' and '>' in file names: the HTML characters come as '&' and '%'.
const PresetName kNames[] = {
    {"café crème", "caf\xe9 cr\xe8me"}, {"Ünïcödé ñ", "\xdcn\xef" "c\xf6" "d\xe9 \xf1"},
    {"Äpfel", "\xc4pfel"},              {"dpfel", "dpfel"},
    {"apfel", "apfel"},                 {"a&b (c)", "a&b (c)"},
    {"100%", "100%"},
};
#else
const PresetName kNames[] = {
    {"café crème", "café crème"}, {"Ünïcödé ñ", "Ünïcödé ñ"}, {"Äpfel", "Äpfel"}, {"dpfel", "dpfel"},
    {"apfel", "apfel"},           {"a&b <c>", "a&b <c>"},     {"100%", "100%"},
};
#endif

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string percentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One picture of a page as headless Chromium shows it.
struct PictureSeen {
  int width = 0;        // naturalWidth: 0 when the browser could not load or decode it
  std::string file;     // the picture's file name, as the browser resolved its address
  std::string caption;  // the text under it
};

const char* const kChromium =
    "chromium --headless --no-sandbox --disable-gpu --disable-background-networking --no-first-run "
    "--disable-component-update --disable-sync --virtual-time-budget=5000";

// Chromium's DOM of the page at the machine's path (a folder without quotes or spaces), or
// empty when it could not be run. Under Wine the machine's shell is started as a program of the
// machine; it does not report its end, so its output file is waited for.
std::string dumpDom(const std::string& machineFolder, const std::string& pageName) {
  const std::string command = std::string(kChromium) + " --user-data-dir=" + machineFolder + "profile" +
                              " --dump-dom 'file://" + machineFolder + pageName + "'";
#if defined(_WIN32)
  const std::string dom = machineFolder + "dom.txt";
  std::string line = "/bin/sh -c \"" + command + " >" + dom + ".part 2>/dev/null; mv " + dom + ".part " + dom + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return "";
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const std::string windowsDom = "Z:" + dom;
  for (int i = 0; i < 1200 && GetFileAttributesA(windowsDom.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  return readText(windowsDom);
#else
  std::string out;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
#endif
}

// Opens a copy of the page (beside it, so its pictures resolve the same way) in headless
// Chromium and reads back every picture with its cell's caption.
std::vector<PictureSeen> picturesInChromium(const std::string& folder, const std::string& machineFolder,
                                            const std::string& pageName) {
  std::ofstream(folder + "probe.html", std::ios::binary)
      << readText(folder + pageName)
      << "<script>window.onload=function(){var r=[];for(const i of document.images){"
         "var c=i.closest('td[width=\"20%\"]'),f=c?c.querySelector('div font'):null;"
         "r.push([i.naturalWidth,decodeURIComponent(i.src.split('/').pop()),f?f.textContent:'']"
         ".map(v=>encodeURIComponent(String(v))).join(','));}"
         "document.body.setAttribute('data-probe',r.join(';'));};</script>";
  const std::string out = dumpDom(machineFolder, "probe.html");
  std::vector<PictureSeen> seen;
  const size_t at = out.find("data-probe=\"");
  if (at == std::string::npos) return seen;
  const size_t begin = at + 12, end = out.find('"', begin);
  std::stringstream list(out.substr(begin, end - begin));
  for (std::string item; std::getline(list, item, ';');) {
    std::stringstream fields(item);
    std::string width, file, caption;
    std::getline(fields, width, ',');
    std::getline(fields, file, ',');
    std::getline(fields, caption, ',');
    seen.push_back(PictureSeen{std::atoi(width.c_str()), percentDecoded(file), percentDecoded(caption)});
  }
  return seen;
}

class HtmlPresetPictures : public ::testing::Test, protected StandInSession {
protected:
  void SetUp() override {
#if defined(_WIN32)
    // A folder the machine's Chromium reaches at the same path: Wine's drive Z: is the root.
    machineFolder = "/tmp/qm-htmlpictures-" + std::to_string(GetCurrentProcessId()) + "/";
    folder = "Z:" + machineFolder;
    for (char& c : folder) c = c == '/' ? '\\' : c;
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder + "presets", error);
    if (error) return;
#else
    scratch.reset(new ScratchFolder("htmlpictures-"));
    folder = machineFolder = scratch->path + "/";
    fs::create_directories(folder + "presets");
#endif
    ready = true;
    doc = qhost::makeDocument(300, 200, 8, 3, true);
    qhost::fillTestPattern(doc);
    openSession(&doc, qhost::HostOptions(), -1);
  }
  void TearDown() override {
    closeSession();
    std::error_code error;
    // scripts/screenshots keeps the page to take its picture.
    if (const char* keep = std::getenv("QM_KEEP_HTML_PAGES")) {
      fs::copy(folder, keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    }
#if defined(_WIN32)
    if (ready) fs::remove_all(folder, error);
#else
    scratch.reset();
#endif
  }

  void savePreset(const std::string& name) {
    FileSpec spec{};
    std::snprintf(spec.path, sizeof spec.path, "%spresets%c%s%s", folder.c_str(), kSeparator, name.c_str(),
                  kSettingsExtension);
    makeThumbnailFromSource();
    ASSERT_EQ(saveSettingsFile(&spec, true), kFileOk) << name;
  }

  bool ready = false;
  std::unique_ptr<ScratchFolder> scratch;
  std::string folder, machineFolder;
  qhost::Document doc;
};

// Every picture shows, each preset its own, with the preset's own name under it.
TEST_F(HtmlPresetPictures, AccentedNamesShowInChromium) {
  ASSERT_TRUE(ready) << "no folder at " << folder;
  for (const PresetName& name : kNames) savePreset(name.file);
  FileSpec page{}, source{};
  std::snprintf(page.path, sizeof page.path, "%spresets.html", folder.c_str());
  std::snprintf(source.path, sizeof source.path, "%spresets%c", folder.c_str(), kSeparator);
  ASSERT_EQ(writePresetsPage(&page, &source), kFileOk);

  // The picture files: one a preset, of letters, digits, '_' and '-' alone, distinct in any case.
  std::set<std::string> files, folded;
  for (const auto& entry : fs::directory_iterator(folder + "web_images")) {
    const std::string file = entry.path().filename().string();
    EXPECT_EQ(file.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
              file.size() - 4) << file;
    std::string lower = file;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    files.insert(file);
    folded.insert(lower);
  }
  EXPECT_EQ(files.size(), std::size(kNames));
  EXPECT_EQ(folded.size(), std::size(kNames));
  for (const char* expected : {"cafe_creme.jpg", "Unicode_n.jpg", "dpfel.jpg", "100_.jpg"}) {
    EXPECT_EQ(files.count(expected), 1u) << expected;
  }

#if defined(_WIN32)
  const bool haveChromium = GetFileAttributesA("Z:\\usr\\bin\\chromium") != INVALID_FILE_ATTRIBUTES;
#else
  const bool haveChromium = fs::exists("/usr/bin/chromium");
#endif
  if (!haveChromium) QM_SKIP_WITHOUT_READER("chromium");
  const std::vector<PictureSeen> seen = picturesInChromium(folder, machineFolder, "presets.html");
  ASSERT_EQ(seen.size(), std::size(kNames)) << readText(folder + "presets.html");
  std::set<std::string> shownFiles, captions, names;
  for (const PictureSeen& picture : seen) {
    EXPECT_GT(picture.width, 0) << picture.caption << " (" << picture.file << ")";
    shownFiles.insert(picture.file);
    captions.insert(picture.caption);
  }
  for (const PresetName& name : kNames) names.insert(name.shown);
  EXPECT_EQ(shownFiles, files) << "each preset its own picture";
  EXPECT_EQ(captions, names);
}

}  // namespace
