// OK pressed in the main dialog at the values it opened with renders exactly what a run without
// the dialog renders, whatever the document's size: the dialog's preview renders leave nothing of
// theirs for the final render. Documents one pixel high or wide are fitted into the preview at a
// zoom of 2 or more, where the preview shows no row (or column) of them. On Windows the real
// dialog is shown and OK pressed; natively the headless dialog renders its preview over an area
// the size of the real dialog's.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "qhost/descriptorstore.h"
#include "qhost/document.h"
#include "qhost/host.h"
#include "qhost/module.h"
#include "qhost/system.h"
#if defined(_WIN32)
#include "tests/e2e/dialogdriver.h"
#endif

namespace {

struct FilterRow {
  const char* module;
  const char* caption;  // the main dialog's
  // The inside of the real dialog's preview control in pixels (at 96 dots per inch), which the
  // whole document is fitted into when the dialog opens: the headless dialog's preview area.
  int32_t previewWidth, previewHeight;
};

const FilterRow kFilters[] = {
    {"orvella", "Orvella", 524, 430},
    {"nimbrel", "Nimbrel", 490, 329},
    {"merrowin", "Merrowin 2", 523, 430},
    {"sombrant", "Sombrant", 427, 383},
};

struct Size {
  int32_t width, height;
};

// The 32-bit modules run emulated, ten to thirty times slower: there a row and two rows, whose
// previews show nothing of the document.
std::vector<Size> sizes() {
  if (sizeof(void*) == 4) return {{600, 1}, {2000, 2}};
  return {{1, 1}, {1, 600}, {600, 1}, {601, 1}, {2000, 2}, {7, 5}, {600, 400}};
}

struct Case {
  size_t filter;
  Size size;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << kFilters[c.filter].module << ", " << c.size.width << " x " << c.size.height;
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (size_t f = 0; f < sizeof kFilters / sizeof kFilters[0]; ++f)
    for (const Size& s : sizes()) cases.push_back({f, s});
  return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(kFilters[info.param.filter].module) + "_" + std::to_string(info.param.size.width) + "x" +
         std::to_string(info.param.size.height);
}

qhost::Document patternDocument(const Size& size) {
  qhost::Document doc = qhost::makeDocument(size.width, size.height, 8, 3, false);
  qhost::fillTestPattern(doc);
  return doc;
}

// How many samples of two pictures of the same size differ.
size_t differingSamples(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return a.size() > b.size() ? a.size() : b.size();
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

class DialogOkRender : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(qhost::loadModule(&module_, qhost::moduleBesideExecutable(filter().module), &error)) << error;
  }
  void TearDown() override { qhost::unloadModule(&module_); }

  const FilterRow& filter() const { return kFilters[GetParam().filter]; }

  // A run at the defaults (an empty descriptor is played) without the dialog.
  std::vector<uint8_t> renderWithoutDialog(const qhost::Document& original) {
    qhost::Document doc = original;
    qhost::Host host(&module_, &doc);
    qhost::DescriptorStore store;
    qhost::attachDescriptorStore(host, store, plugInDialogDontDisplay);
    qhost::setPlayedDescriptor(store, qhost::makeDescriptor(host, {}));
    EXPECT_EQ(qhost::runFilter(host).result, 0);
    disposeWritten(host, store);
    return doc.pixels;
  }

  // The same run with the dialog shown (the defaults played, so that no earlier run's settings
  // are read) and OK pressed once the dialog is up and has drawn its first preview.
  std::vector<uint8_t> renderWithDialog(const qhost::Document& original);

  // The host keeps the descriptor the module wrote at Finish; here it is let go.
  static void disposeWritten(qhost::Host& host, qhost::DescriptorStore& store) {
    if (store.parameters.descriptor) host.handleProcs.disposeProc(store.parameters.descriptor);
    store.parameters.descriptor = nullptr;
    host.descriptorParameters = nullptr;
  }

  qhost::Module module_;
};

#if defined(_WIN32)

// The real dialog, found by a driver thread that presses OK.
std::vector<uint8_t> DialogOkRender::renderWithDialog(const qhost::Document& original) {
  const dialogdriver::FilterDialog dialog{filter().module, filter().caption, 0, 0, "", 0};
  dialogdriver::DialogRun run(dialog, original);
  const std::vector<qhost::DescriptorValue> defaults;
  run.run(
      dialog, [](HWND window) { dialogdriver::command(window, 3, true); }, &defaults);
  EXPECT_EQ(run.driverFailure, "");
  EXPECT_EQ(run.report.startResult, 0);
  return run.doc.pixels;
}

#else

// The headless dialog, which renders its preview over the real dialog's preview area and
// answers OK.
std::vector<uint8_t> DialogOkRender::renderWithDialog(const qhost::Document& original) {
  using SetPreviewProc = void (*)(int32_t, int32_t, int32_t, int32_t);
  auto setPreview = reinterpret_cast<SetPreviewProc>(qhost::findSymbol(module_.library, "qmSetHeadlessPreview"));
  if (!setPreview) {
    ADD_FAILURE() << filter().module << ": no headless preview";
    return {};
  }
  setPreview(filter().previewWidth, filter().previewHeight, 0, 1);
  qhost::clearHeadlessDialogLog(module_);
  qhost::Document doc = original;
  {
    qhost::Host host(&module_, &doc);
    qhost::DescriptorStore store;
    qhost::attachDescriptorStore(host, store, plugInDialogDisplay, 1);
    qhost::setPlayedDescriptor(store, qhost::makeDescriptor(host, {}));
    EXPECT_EQ(qhost::runFilter(host).result, 0);
    disposeWritten(host, store);
  }
  setPreview(0, 0, 0, 0);
  EXPECT_NE(qhost::headlessDialogLog(module_).find("main dialog"), std::string::npos);
  return doc.pixels;
}

#endif

// Three runs with the dialog, each against the one without: a leftover of the preview's would
// show as uninitialised memory does, differently from run to run.
TEST_P(DialogOkRender, OkAtTheOpeningValuesRendersTheRunWithoutDialog) {
  const Size size = GetParam().size;
  const qhost::Document doc = patternDocument(size);
  qhost::setProcessorCount(4);
  const std::vector<uint8_t> expected = renderWithoutDialog(doc);
  ASSERT_FALSE(expected.empty());
  for (int run = 1; run <= 3; ++run)
    EXPECT_EQ(differingSamples(renderWithDialog(doc), expected), 0u) << "run " << run;
  qhost::setProcessorCount(0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DialogOkRender, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
