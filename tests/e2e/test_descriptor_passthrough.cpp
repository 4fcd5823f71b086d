// Scripting descriptors end to end: what a host plays at Start reaches the
// parameters, and what the module writes at Finish can be played again.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "qhost/descriptorstore.h"
#include "qhost/host.h"
#include "qhost/module.h"

namespace {

using qhost::DescriptorStore;
using qhost::DescriptorValue;
using qhost::Host;

// Parses "key=value" text into one entry. A parse failure is a non-fatal expectation, so the
// caller still gets a default-constructed value.
DescriptorValue value(const char* assignment) {
  DescriptorValue v;
  std::string error;
  EXPECT_TRUE(qhost::parseScriptedValue(assignment, &v, &error)) << error;
  return v;
}

// The module is loaded once for the suite. Each test gets a fresh 40 by 30 pattern document and an
// empty dialog log, so dialogShown sees only its own run.
class DescriptorRuns : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(qhost::loadModule(&module_, qhost::moduleBesideExecutable("passthrough"), &error)) << error;
  }
  static void TearDownTestSuite() { qhost::unloadModule(&module_); }
  void SetUp() override {
    doc = qhost::makeDocument(40, 30, 8, 3, false);
    qhost::fillTestPattern(doc);
    qhost::clearHeadlessDialogLog(module_);
  }

  // One run with the descriptor (null: none) played; returns what the module wrote at Finish.
  std::vector<DescriptorValue> run(Host& host, DescriptorStore& store, const std::vector<DescriptorValue>* played,
                                   int16_t playInfo) {
    qhost::attachDescriptorStore(host, store, playInfo, 1);
    // With null nothing is set, so the module finds no played descriptor.
    if (played) qhost::setPlayedDescriptor(store, qhost::makeDescriptor(host, *played));
    qhost::RunReport report = qhost::runFilter(host);
    EXPECT_EQ(report.result, 0);
    std::vector<DescriptorValue> written = qhost::descriptorValues(host, store.parameters.descriptor);
    // Disposed and cleared so the next run on the same store starts without it, and the handle
    // statistics see one disposal.
    if (store.parameters.descriptor) host.handleProcs.disposeProc(store.parameters.descriptor);
    store.parameters.descriptor = nullptr;
    return written;
  }

  // The headless dialog logs "main dialog" when it opens. The tests check this only off Windows.
  bool dialogShown() const {
    return qhost::headlessDialogLog(module_).find("main dialog") != std::string::npos;
  }

  static qhost::Module module_;
  qhost::Document doc;
};
qhost::Module DescriptorRuns::module_;

std::string text(const std::vector<DescriptorValue>& values) { return qhost::formatDescriptor(values); }

// Each descriptor type is covered: long, doub, bool, enum (also under the GLUE key) and text. The
// written descriptor must equal the scripted one, and played again it must give the same values.
TEST_F(DescriptorRuns, WrittenDescriptorPlaysBackEveryValue) {
  const std::vector<DescriptorValue> scripted = {value("0001=77"), value("0002=0.25"), value("0003=false"),
                                                 value("0004=QPmd:QPm1"), value("GLUE=GLty:GL07"),
                                                 value("0005=a label")};
  Host host(&module_, &doc);
  DescriptorStore store;
  std::vector<DescriptorValue> first = run(host, store, &scripted, plugInDialogDontDisplay);
  EXPECT_EQ(text(first), text(scripted));
  EXPECT_EQ(store.parameters.recordInfo, 0);
  // Every reader the module opened must also have been closed.
  EXPECT_EQ(store.stats.readersOpened, store.stats.readersClosed);
#if !defined(_WIN32)
  EXPECT_FALSE(dialogShown());
#endif
  // The played descriptor was consumed and disposed once; the recorded one plays back the same.
  EXPECT_EQ(host.handles.stats.doubleDisposals, 0);
  // The recorded values are built into a new handle and played as the host would replay a recorded
  // step.
  std::vector<DescriptorValue> second = run(host, store, &first, plugInDialogDontDisplay);
  EXPECT_EQ(text(second), text(scripted));
  EXPECT_EQ(host.handles.stats.doubleDisposals, 0);
  EXPECT_EQ(host.handles.stats.unknownDisposals, 0);
  EXPECT_TRUE(qhost::leakReport(host).clean()) << qhost::describeLeaks(host);
}

// An empty descriptor is played with the dialog requested. All six keys are still written, each at
// its default.
TEST_F(DescriptorRuns, MissingKeysTakeTheirDefaults) {
  Host host(&module_, &doc);
  DescriptorStore store;
  const std::vector<DescriptorValue> none;
  std::vector<DescriptorValue> written = run(host, store, &none, plugInDialogDisplay);
  EXPECT_EQ(text(written), "0001 long 50\n0002 doub 0.5\n0003 bool true\n0004 enum QPmd QPm0\n"
                           "GLUE enum GLty GL01\n0005 TEXT \n");
#if !defined(_WIN32)
  EXPECT_TRUE(dialogShown());  // the host asked for it
#endif
}

// 250 is held to 100, -3.5 to 0.0 and the unknown GL70 falls back to GL01. The 300-character text
// is cut to 255. All six keys are written, although only four were played.
TEST_F(DescriptorRuns, OutsideValuesAreClampedAndLongTextsCut) {
  Host host(&module_, &doc);
  DescriptorStore store;
  const std::vector<DescriptorValue> scripted = {value("0001=250"), value("0002=-3.5"), value("GLUE=GLty:GL70"),
                                                 value(("0005=" + std::string(300, 'x')).c_str())};
  std::vector<DescriptorValue> written = run(host, store, &scripted, plugInDialogDontDisplay);
  ASSERT_EQ(written.size(), 6u);
  EXPECT_EQ(written[0].integer, 100);
  EXPECT_EQ(written[1].number, 0.0);
  // Index 4 is the GLUE entry, by the written order shown in the defaults test.
  EXPECT_EQ(written[4].enumValue, fourCharCode("GL01"));
  EXPECT_EQ(written[5].text, std::string(255, 'x'));
}

TEST_F(DescriptorRuns, ScriptingHostsThatCannotBeRead) {
  const std::vector<DescriptorValue> scripted = {value("0001=77")};
  {
    // Under this host signature the played 77 is ignored and the default 50 is written. No reader
    // is opened.
    SCOPED_TRACE("a PSP9 host: nothing read, a descriptor still written");
    qhost::HostOptions options;
    options.hostSig = fourCharCode("PSP9");
    Host host(&module_, &doc, options);
    DescriptorStore store;
    std::vector<DescriptorValue> written = run(host, store, &scripted, plugInDialogDontDisplay);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written[0].integer, 50);
    EXPECT_EQ(store.stats.readersOpened, 0);
    // The played descriptor stays the host's; let it go.
  }
  {
    SCOPED_TRACE("incomplete procedure tables: skipped silently");
    Host host(&module_, &doc);
    DescriptorStore store;
    qhost::attachDescriptorStore(host, store, plugInDialogDontDisplay, 1);
    // Set after attaching, so the run sees a table of 10 read procedures. The module then opens
    // neither a reader nor a writer, and the played handle stays in place.
    store.readProcs.numReadDescriptorProcs = 10;
    Handle played = qhost::makeDescriptor(host, scripted);
    qhost::setPlayedDescriptor(store, played);
    EXPECT_EQ(qhost::runFilter(host).result, 0);
    EXPECT_EQ(store.stats.readersOpened, 0);
    EXPECT_EQ(store.stats.writersOpened, 0);
    EXPECT_EQ(store.parameters.descriptor, played);  // untouched
    // The module neither consumed nor replaced the handle, so the test disposes it.
    host.handleProcs.disposeProc(played);
  }
}

// Numbers read through the integer procedure convert the same way on every platform: truncated,
// held to 32 bits, not-a-number as 0. Integer text beyond 32 bits stays a number.
TEST(QhostDescriptors, NumbersReadAsIntegers) {
  // Worked rows: -2.9 truncates toward zero to -2. 2147483647.5 truncates to INT32_MAX. 4294967296
  // parses as a number and is held to INT32_MAX.
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* assignment;
    int32_t integer;
  } rows[] = {
      {"0001=nan", 0},           {"0001=inf", INT32_MAX},          {"0001=-inf", INT32_MIN},
      {"0001=1e243", INT32_MAX}, {"0001=-1e300", INT32_MIN},       {"0001=4294967296", INT32_MAX},
      {"0001=-2.9", -2},         {"0001=2147483647.5", INT32_MAX}, {"0001=-2147483648", INT32_MIN},
  };
  // No module is loaded. The read procedures are called directly, without a filter run.
  qhost::Module none;
  qhost::Document doc = qhost::makeDocument(2, 2, 8, 3, false);
  Host host(&none, &doc);
  DescriptorStore store;
  qhost::attachDescriptorStore(host, store, plugInDialogDontDisplay);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.assignment);
    const std::vector<DescriptorValue> played = {value(row.assignment)};
    // The text form keeps the value exactly, infinities and not-a-number included.
    std::vector<DescriptorValue> reread;
    std::string error;
    // The text form must round-trip exactly before the integer read is checked.
    ASSERT_TRUE(qhost::parseDescriptor(text(played), &reread, &error)) << error;
    ASSERT_EQ(text(reread), text(played));
    Handle h = qhost::makeDescriptor(host, played);
    // The list of keys to read ends with a zero entry.
    uint32_t keys[] = {fourCharCode("0001"), 0};
    PIReadDescriptor reader = store.readProcs.openReadDescriptorProc(h, keys);
    uint32_t key = 0, type = 0;
    // 12345 matches no row, so an integer that was never written fails the comparison.
    int32_t flags = 0, integer = 12345;
    // The key must be fetched first; only then does the integer read apply to it.
    ASSERT_TRUE(store.readProcs.getKeyProc(reader, &key, &type, &flags));
    EXPECT_EQ(store.readProcs.getIntegerProc(reader, &integer), 0);
    EXPECT_EQ(integer, row.integer);
    store.readProcs.closeReadDescriptorProc(reader);
    host.handleProcs.disposeProc(h);
  }
  // Parsing keeps -infinity as a number. The clamp to 32 bits happens only in the integer read.
  EXPECT_EQ(value("0001=-inf").number, -inf);
}

// Descriptor files written on Windows (CR LF line ends) read as written elsewhere.
TEST(QhostDescriptors, LineEnds) {
  std::vector<DescriptorValue> lf, crlf;
  std::string error;
  // The text entry "a b" keeps its inner space.
  ASSERT_TRUE(qhost::parseDescriptor("0001 long 5\n0002 doub 0.5\n0005 TEXT a b\n", &lf, &error)) << error;
  ASSERT_TRUE(qhost::parseDescriptor("0001 long 5\r\n0002 doub 0.5\r\n0005 TEXT a b\r\n", &crlf, &error)) << error;
  EXPECT_EQ(text(crlf), text(lf));
  EXPECT_EQ(crlf[2].text, "a b");
  // Trailing characters after an integer make the whole parse fail.
  EXPECT_FALSE(qhost::parseDescriptor("0001 long 5x\n", &crlf, &error));
}

}  // namespace
