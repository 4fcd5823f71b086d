// Each filter served the ways other hosts serve the interface (qhost's profiles), against qhost's
// own way: at every depth, over the whole document, a soft selection and a selection's box at an
// offset, the pictures must come out the same.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "filterrun.h"
#include "qhost/document.h"
#include "qhost/host.h"
#include "qhost/profiles.h"
#include "qhost/system.h"

namespace {

using e2e::DescriptorValue;
using e2e::integerKey;
using qhost::Document;
using qhost::Host;
using qhost::HostOptions;

constexpr int32_t kWidth = 64, kHeight = 48;
// A selection's bounding box a quarter in from the top-left, the host's filter rectangle.
constexpr VRect kBox{kHeight / 4, kWidth / 4, kHeight * 7 / 8, kWidth * 7 / 8};

enum class Shape { kWhole, kSoftSelection, kOffsetBox };

const char* shapeName(Shape s) {
  return s == Shape::kWhole ? "whole document" : s == Shape::kSoftSelection ? "soft selection" : "offset box";
}

struct FilterRow {
  const char* module;
  std::vector<DescriptorValue> values;  // whole numbers: a dialog shown keeps them as they are
};

const std::vector<FilterRow>& filterRows() {
  static const std::vector<FilterRow> rows = {
      {"orvella", {integerKey("0014", 77), integerKey("0007", 30)}},
      {"nimbrel", {integerKey("0003", 40), integerKey("0004", 60)}},
      // The simple style, the cheaper one.
      {"merrowin", {integerKey("0022", 1), integerKey("0016", 1234)}},
      {"sombrant", {integerKey("0007", 80), integerKey("0011", 60)}},
  };
  return rows;
}

struct ProfileRow {
  const char* profile;
  int runs;  // successive runs on the same host and document
  // The largest difference from qhost's own result where the selection is partial, by depth
  // 8, 16, 32; elsewhere the results are equal.
  double partialBound[3];
};

const ProfileRow kProfiles[] = {
    // The host rounds its own composite: one level at 8 and 16 bits, a few float steps at 32.
    {"host-blend", 1, {1, 1, 1e-6}},
    {"fresh-state", 2, {0, 0, 0}},
    {"late-advance", 1, {0, 0, 0}},
    {"bare", 1, {0, 0, 0}},
};

struct Case {
  ProfileRow profile;
  size_t filter;
};

// "host-blend, orvella": how a failing case is printed.
void PrintTo(const Case& c, std::ostream* out) { *out << c.profile.profile << ", " << filterRows()[c.filter].module; }

// "host_blend_orvella": the case's part of the test's name.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = std::string(info.param.profile.profile) + "_" + filterRows()[info.param.filter].module;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

Document makeShape(int32_t depth, Shape shape, HostOptions* options) {
  Document doc = qhost::makeDocument(kWidth, kHeight, depth, 3, false);
  qhost::fillTestPattern(doc);
  if (shape == Shape::kSoftSelection) qhost::makeEllipseMask(doc);
  if (shape == Shape::kOffsetBox) {
    // Soft inside the box, nothing outside it.
    Document box = qhost::makeDocument(kBox.right - kBox.left, kBox.bottom - kBox.top, 8, 1, false);
    qhost::makeEllipseMask(box);
    doc.mask.assign(static_cast<size_t>(kWidth) * kHeight, 0);
    for (int32_t y = 0; y < box.height; ++y)
      for (int32_t x = 0; x < box.width; ++x)
        doc.mask[static_cast<size_t>(y + kBox.top) * kWidth + x + kBox.left] = box.mask[static_cast<size_t>(y) * box.width + x];
    options->hasFilterRect = true;
    options->filterRect = kBox;  // floatCoord at its corner
  }
  return doc;
}

// Natively the headless dialog tells whether it was shown and whether it drew a preview.
using SetPreviewProc = void (*)(int32_t, int32_t, int32_t, int32_t);
using PreviewPixelsProc = const uint8_t* (*)(int32_t*, int32_t*, int32_t*, int32_t*);

class HostProfiles : public e2e::FilterRun, public ::testing::WithParamInterface<Case> {
 protected:
  // The run's state goes to a folder of this suite's own, so that the settings a run leaves for
  // the next (read by a host without scripting) are the ones this suite wrote.
  static void SetUpTestSuite() {
    for (size_t i = 0; i < kStateVariables; ++i) {
      const char* value = std::getenv(kStateNames[i]);
      savedState_[i] = value ? value : "";
      hadState_[i] = value != nullptr;
    }
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    stateFolder_ = std::filesystem::temp_directory_path() / ("qm_profiles_" + std::to_string(stamp));
    std::filesystem::create_directories(stateFolder_);
    for (const char* name : kStateNames) qhost::setEnvironment(name, stateFolder_.string().c_str());
  }
  static void TearDownTestSuite() {
    for (size_t i = 0; i < kStateVariables; ++i) {
      if (hadState_[i]) {
        qhost::setEnvironment(kStateNames[i], savedState_[i].c_str());
      } else {
#ifdef _WIN32
        qhost::setEnvironment(kStateNames[i], nullptr);
#else
        unsetenv(kStateNames[i]);
#endif
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(stateFolder_, ignored);
    e2e::FilterRun::TearDownTestSuite();
  }
  void SetUp() override { loadFilter(filterRows()[GetParam().filter].module); }
  void TearDown() override { qhost::unloadModule(&module_); }

  struct Outcome {
    std::vector<uint8_t> pixels;
    bool dialogShown = false, previewShown = false;
  };

  // values null: a run with no scripting record, as qhost runs without one; the module shows its
  // dialog with the values the last run left.
  static Outcome runOn(Document doc, const HostOptions& options, const std::vector<DescriptorValue>* values,
                       int runs) {
    Outcome outcome;
    auto setPreview = reinterpret_cast<SetPreviewProc>(qhost::findSymbol(module_.library, "qmSetHeadlessPreview"));
    auto previewPixels =
        reinterpret_cast<PreviewPixelsProc>(qhost::findSymbol(module_.library, "qmHeadlessPreviewPixels"));
    if (setPreview) setPreview(64, 48, 0, 1);
    qhost::clearHeadlessDialogLog(module_);
    {
      Host host(&module_, &doc, options);
      for (int run = 0; run < runs; ++run) {
        const qhost::RunReport report = values ? runScripted(host, *values) : qhost::runFilter(host);
        EXPECT_EQ(report.result, 0) << "run " << run + 1;
        EXPECT_TRUE(report.finished) << "run " << run + 1;
      }
      EXPECT_TRUE(qhost::leakReport(host).clean()) << qhost::describeLeaks(host);
      outcome.dialogShown = !host.dialogLog.empty();
    }
    const std::string headless = qhost::headlessDialogLog(module_);
    if (headless.find("main dialog") != std::string::npos) outcome.dialogShown = true;
    if (setPreview) {
      int32_t w = 0, h = 0, planes = 0, zoom = 0;
      outcome.previewShown = previewPixels && previewPixels(&w, &h, &planes, &zoom) != nullptr;
      setPreview(0, 0, 0, 0);
    }
    outcome.pixels = std::move(doc.pixels);
    return outcome;
  }

  static constexpr size_t kStateVariables = 3;
  static constexpr const char* kStateNames[kStateVariables] = {"TMPDIR", "TMP", "TEMP"};
  static std::string savedState_[kStateVariables];
  static bool hadState_[kStateVariables];
  static std::filesystem::path stateFolder_;
};

std::string HostProfiles::savedState_[HostProfiles::kStateVariables];
bool HostProfiles::hadState_[HostProfiles::kStateVariables];
std::filesystem::path HostProfiles::stateFolder_;

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// Where the two results differ by more than the profile allows: the first few, as text.
std::string differences(const Document& shape, const std::vector<uint8_t>& own, const std::vector<uint8_t>& other,
                        double partialBound) {
  Document a = shape, b = shape;
  a.pixels = own;
  b.pixels = other;
  std::string text;
  int shown = 0;
  for (int32_t y = 0; y < shape.height; ++y)
    for (int32_t x = 0; x < shape.width; ++x) {
      const int m = shape.mask.empty() ? 255 : shape.mask[static_cast<size_t>(y) * shape.width + x];
      const double bound = m > 0 && m < 255 ? partialBound : 0;
      for (int32_t p = 0; p < qhost::samplePlanes(shape); ++p) {
        const double d = std::fabs(double(qhost::getSample(a, x, y, p)) - qhost::getSample(b, x, y, p));
        if (d <= bound) continue;
        if (++shown <= 5)
          text += " (" + std::to_string(x) + "," + std::to_string(y) + ") plane " + std::to_string(p) + " selection " +
                  std::to_string(m) + ": " + number(qhost::getSample(a, x, y, p)) + " vs " +
                  number(qhost::getSample(b, x, y, p)) + ";";
      }
    }
  if (shown > 5) text += " ... " + std::to_string(shown) + " samples in all";
  return text;
}

TEST_P(HostProfiles, SamePictureAsQhostsOwnWay) {
  const ProfileRow& profile = GetParam().profile;
  const FilterRow& filter = filterRows()[GetParam().filter];
  qhost::setProcessorCount(2);
  // The 32-bit modules' tests run emulated, ten to thirty times slower: there one depth and the
  // offset box, which holds unselected, partly and fully selected pixels at an offset.
  const bool emulated = sizeof(void*) == 4;
  const int32_t depths[3] = {8, 16, 32};
  const std::vector<Shape> shapes =
      emulated ? std::vector<Shape>{Shape::kOffsetBox} : std::vector<Shape>{Shape::kWhole, Shape::kSoftSelection, Shape::kOffsetBox};
  for (int d = 0; d < (emulated ? 1 : 3); ++d)
    for (Shape shape : shapes) {
      SCOPED_TRACE(std::to_string(depths[d]) + "-bit, " + shapeName(shape));
      HostOptions own;
      const Document doc = makeShape(depths[d], shape, &own);
      HostOptions other = own;
      ASSERT_TRUE(qhost::applyHostProfile(profile.profile, &other));
      // A host without scripting is offered the values in vain: the module shows its dialog with
      // the ones the last run left. qhost's run is then one without a scripting record, after a
      // scripted run that left them.
      const bool bare = std::string(profile.profile) == "bare";
      if (bare) runOn(doc, own, &filter.values, 1);
      const Outcome expected = runOn(doc, own, bare ? nullptr : &filter.values, profile.runs);
      const Outcome got = runOn(doc, other, &filter.values, profile.runs);
      ASSERT_TRUE(expected.pixels != doc.pixels) << "the filter changed nothing";
      EXPECT_EQ(differences(doc, expected.pixels, got.pixels, profile.partialBound[d]), "");
      if (bare) {
        // No scripting record: the dialog is shown, and without displayPixels it has no preview
        // (where the dialog tells: qhost's own shows one).
        EXPECT_TRUE(got.dialogShown);
        EXPECT_FALSE(got.previewShown);
        EXPECT_EQ(expected.previewShown, qhost::findSymbol(module_.library, "qmSetHeadlessPreview") != nullptr);
      }
    }
  qhost::setProcessorCount(0);
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (const ProfileRow& profile : kProfiles)
    for (size_t f = 0; f < filterRows().size(); ++f) cases.push_back({profile, f});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Profiles, HostProfiles, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
