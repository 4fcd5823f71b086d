// A filter run end to end through the stand-in host with the pass-through module: the selector
// protocol, the two kept blocks, the failure results and the memory negotiation.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qhost/host.h"
#include "qhost/module.h"

#if !defined(_WIN32)
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#endif
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of bytes its allocator hands out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using qhost::Document;
using qhost::Host;
using qhost::HostOptions;

class Lifecycle : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(qhost::loadModule(&module_, qhost::moduleBesideExecutable("passthrough"), &error)) << error;
    }
    static void TearDownTestSuite() { qhost::unloadModule(&module_); }
    void SetUp() override {
        ASSERT_NE(module_.entry, nullptr);
        qhost::clearHeadlessDialogLog(module_);
        doc = qhost::makeDocument(64, 48, 8, 3, false);
        qhost::fillTestPattern(doc);
    }

    static qhost::Module module_;
    Document doc;
};

qhost::Module Lifecycle::module_;

bool isEmpty(const Rect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }
bool isEmpty(const VRect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }

// The record is packed: its misaligned parameters field is read by value.
Handle parametersOf(const Host& host) { return host.record->parameters; }

// Every call leaves no handle locked.
void expectBalancedLocks(const std::vector<qhost::SelectorCall>& calls) {
    for (const qhost::SelectorCall& call : calls)
        EXPECT_EQ(call.handleLocksHeld, 0) << "after selector " << call.selector;
}

TEST_F(Lifecycle, TwoRunsOnTheSameBlocks) {
    for (bool withMask : {false, true}) {
        SCOPED_TRACE(withMask ? "with a selection" : "without a selection");
        if (withMask) qhost::makeEllipseMask(doc);
        Host host(&module_, &doc);
        Handle parameters = nullptr;
        intptr_t data = 0;
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            qhost::RunReport report = qhost::runFilter(host);
            EXPECT_EQ(report.result, 0);
            EXPECT_TRUE(report.finished);
            std::vector<int16_t> selectors;
            for (const qhost::SelectorCall& call : report.calls) selectors.push_back(call.selector);
            // A selection is on offer as the mask rectangle: the host's loop asks Continue once.
            std::vector<int16_t> expected = {1, 2, 3};
            if (withMask) expected.push_back(4);
            expected.push_back(5);
            EXPECT_EQ(selectors, expected);
            expectBalancedLocks(report.calls);
            EXPECT_EQ(host.handles.stats.allocations, 2);  // both blocks, allocated once
            if (run == 1) {
                parameters = host.record->parameters;
                data = host.dataSlot;
                EXPECT_NE(parameters, nullptr);
                EXPECT_NE(data, 0);
            } else {
                EXPECT_EQ(parametersOf(host), parameters);
                EXPECT_EQ(host.dataSlot, data);
            }
            EXPECT_TRUE(isEmpty(host.record->inRect));
            EXPECT_TRUE(isEmpty(host.record->outRect));
            EXPECT_TRUE(isEmpty(host.record->maskRect));
        }
        qhost::LeakReport leaks = qhost::leakReport(host);
        EXPECT_TRUE(leaks.clean()) << qhost::describeLeaks(host);
        EXPECT_EQ(host.buffers.stats.allocations, host.buffers.stats.disposals);
        EXPECT_EQ(qhost::bufferLocksHeld(host), 0);
    }
}

TEST_F(Lifecycle, RunFailures) {
    struct Row {
        const char* name;
        HostOptions options;
        int16_t result;
        bool started;
        const char* dialogs;         // what the headless build records (native)
        const char* windowsDialogs;  // what the Windows build shows (answered by the host)
    };
    HostOptions noAdvance;
    noAdvance.advanceState = false;
    HostOptions multichannel;
    multichannel.imageMode = plugInModeMultichannel;
    HostOptions noParameterBlock;
    noParameterBlock.handleFaults.refuseAllocation = 1;
    HostOptions noDataBlock;
    noDataBlock.handleFaults.refuseAllocation = 2;
    HostOptions unlockable;
    unlockable.handleFaults.lockNullFor = -1;
    HostOptions refusedAtPrepare;
    refusedAtPrepare.skipParameters = true;
    refusedAtPrepare.handleFaults.refuseAllocation = 1;
    const Row rows[] = {
        {"host without advanceState", noAdvance, 1, true, "message REFUSAL2\n",
         "Plug-in error: The filter cannot run because your paint program does not support enough of the "
         "Photoshop 3.0 plug-in standard.\n"},
        {"multichannel document", multichannel, 1, true, "", ""},
        {"parameter block refused", noParameterBlock, memFullErr, false, "", ""},
        {"data block refused", noDataBlock, memFullErr, false, "", ""},
        {"blocks cannot be locked", unlockable, memFullErr, false, "", ""},
        {"block refused at Prepare", refusedAtPrepare, memFullErr, false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qhost::clearHeadlessDialogLog(module_);
        const Document original = doc;
        Host host(&module_, &doc, row.options);
        qhost::RunReport report = qhost::runFilter(host);
        EXPECT_EQ(report.result, row.result);
        EXPECT_EQ(report.started, row.started);
        EXPECT_FALSE(report.finished);
        EXPECT_EQ(doc.pixels, original.pixels);
        expectBalancedLocks(report.calls);
        EXPECT_TRUE(isEmpty(host.record->inRect));
        EXPECT_TRUE(isEmpty(host.record->outRect));
        EXPECT_TRUE(isEmpty(host.record->maskRect));
        EXPECT_EQ(qhost::liveBuffers(host), 0);
        EXPECT_EQ(host.handles.stats.doubleDisposals, 0);
#if defined(_WIN32)
        // Without a display no window, and so no message box, can open.
        if (host.window) {
            EXPECT_EQ(host.dialogLog, row.windowsDialogs);
        }
#else
        EXPECT_EQ(qhost::headlessDialogLog(module_), row.dialogs);
#endif
    }
}

// Start locks the blocks without allocating them: a host that never called Parameters or
// Prepare gets -30100 and nothing is allocated.
TEST_F(Lifecycle, StartWithoutBlocks) {
    Host host(&module_, &doc);
    EXPECT_EQ(qhost::callSelector(host, filterSelectorStart), filterBadParameters);
    EXPECT_EQ(host.handles.stats.requests, 0);
    EXPECT_EQ(host.handles.stats.locks, 0);
    EXPECT_EQ(host.dataSlot, 0);
    EXPECT_EQ(parametersOf(host), nullptr);
}

// Unknown selectors write nothing but still unlock both blocks.
TEST_F(Lifecycle, UnknownSelectors) {
    Host host(&module_, &doc);
    ASSERT_EQ(qhost::callSelector(host, filterSelectorParameters), 0);
    const Handle parameters = host.record->parameters;
    const intptr_t data = host.dataSlot;
    for (int16_t selector : {int16_t(6), int16_t(-1)}) {
        SCOPED_TRACE(selector);
        const int32_t unlocks = host.handles.stats.unlocks;
        EXPECT_EQ(qhost::callSelector(host, selector), 0);
        EXPECT_EQ(host.handles.stats.unlocks - unlocks, 2);
        EXPECT_EQ(qhost::handleLocksHeld(host), 0);
        EXPECT_EQ(parametersOf(host), parameters);
        EXPECT_EQ(host.dataSlot, data);
    }
    EXPECT_EQ(host.handles.stats.allocations, 2);
}

TEST_F(Lifecycle, AboutLeavesTheBlocksAlone) {
    Host host(&module_, &doc);
    EXPECT_EQ(qhost::callAbout(host), 0);
    EXPECT_EQ(host.dataSlot, 0);
    EXPECT_EQ(parametersOf(host), nullptr);
    EXPECT_EQ(host.handles.stats.requests, 0);
    EXPECT_EQ(host.handles.stats.locks, 0);
    EXPECT_EQ(host.handles.stats.unlocks, 0);
#if defined(_WIN32)
    if (host.window) {
        EXPECT_EQ(host.dialogLog, "About: \n");  // the About box, answered by its OK
    }
#else
    EXPECT_EQ(qhost::headlessDialogLog(module_), "about\n");
#endif
}

// A host that calls Finish after a failed Start (and again): nothing is freed twice.
TEST_F(Lifecycle, FinishAfterFailedStart) {
    HostOptions o;
    o.imageMode = plugInModeMultichannel;
    Host host(&module_, &doc, o);
    qhost::RunReport report = qhost::runFilter(host);
    ASSERT_EQ(report.startResult, 1);
    EXPECT_EQ(qhost::callSelector(host, filterSelectorFinish), 0);
    EXPECT_EQ(qhost::callSelector(host, filterSelectorFinish), 0);
    EXPECT_EQ(host.handles.stats.doubleDisposals, 0);
    EXPECT_EQ(host.buffers.stats.doubleDisposals, 0);
    EXPECT_EQ(qhost::handleLocksHeld(host), 0);
    EXPECT_TRUE(qhost::leakReport(host).clean()) << qhost::describeLeaks(host);
    // The blocks are still good for a full run.
    host.options.imageMode = 0;
    EXPECT_EQ(qhost::runFilter(host).result, 0);
}

// Prepare lowers maxSpace to 2 x min(h, 256) x min(w, 256) x (planes + mask), never raises it.
TEST_F(Lifecycle, PrepareNegotiatesMaxSpace) {
    struct Row {
        const char* name;
        int32_t width, height, colors;
        bool alpha, mask;
        int32_t hostMaxSpace;
        int32_t expected;
    };
    const Row rows[] = {
        {"100 x 50 RGB with a selection", 100, 50, 3, false, true, 1 << 30, 40000},
        {"a lower host value stays", 100, 50, 3, false, true, 30000, 30000},
        {"RGB without a selection", 100, 50, 3, false, false, 1 << 30, 30000},
        {"transparency counts as a plane", 100, 50, 3, true, false, 1 << 30, 40000},
        {"sides capped at 256", 1000, 300, 1, false, false, 1 << 30, 2 * 256 * 256},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document d = qhost::makeDocument(row.width, row.height, 8, row.colors, row.alpha);
        if (row.mask) qhost::makeEllipseMask(d);
        HostOptions o;
        o.maxSpace = row.hostMaxSpace;
        Host host(&module_, &d, o);
        host.record->bufferSpace = 12345;
        ASSERT_EQ(qhost::callSelector(host, filterSelectorParameters), 0);
        ASSERT_EQ(qhost::callSelector(host, filterSelectorPrepare), 0);
        EXPECT_EQ(host.record->maxSpace, row.expected);
        EXPECT_EQ(host.record->bufferSpace, 0);
    }
}

// The module reads and writes the 32-bit rectangles only when the host's big-document record says
// it uses them; coordinates past 32767 survive only there.
TEST_F(Lifecycle, RectangleSourceFollowsTheBigDocumentFlag) {
    struct Row {
        const char* name;
        int32_t bigDocument;
        int32_t maxSpace;  // Prepare on the filter rectangle (0, 39900, 2, 40000)
    };
    const Row rows[] = {
        {"no big-document record", -1, 0},
        {"record with the flag clear", 0, 0},
        {"record with the flag set", 1, 2 * 2 * 100 * 3},
    };
    Document wide = qhost::makeDocument(40000, 2, 8, 3, false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostOptions o;
        o.bigDocument = row.bigDocument;
        o.hasFilterRect = true;
        o.filterRect = VRect{0, 39900, 2, 40000};  // 16-bit fields saturate to an empty rectangle
        Host host(&module_, &wide, o);
        ASSERT_EQ(qhost::callSelector(host, filterSelectorParameters), 0);
        ASSERT_EQ(qhost::callSelector(host, filterSelectorPrepare), 0);
        EXPECT_EQ(host.record->maxSpace, row.maxSpace);

        FilterRecord& r = *host.record;
        r.inRect = r.outRect = r.maskRect = Rect{0, 1, 2, 3};
        host.bigDocument.inRect32 = host.bigDocument.outRect32 = host.bigDocument.maskRect32 =
            VRect{0, 39000, 2, 40000};
        ASSERT_EQ(qhost::callSelector(host, filterSelectorContinue), 0);
        const bool big = row.bigDocument == 1;
        EXPECT_EQ(isEmpty(r.inRect), !big);
        EXPECT_EQ(isEmpty(r.outRect), !big);
        EXPECT_EQ(isEmpty(r.maskRect), !big);
        EXPECT_EQ(isEmpty(host.bigDocument.inRect32), big);
        EXPECT_EQ(isEmpty(host.bigDocument.outRect32), big);
        EXPECT_EQ(isEmpty(host.bigDocument.maskRect32), big);
    }
    HostOptions o;
    o.bigDocument = 1;
    Host host(&module_, &wide, o);
    EXPECT_EQ(qhost::runFilter(host).result, 0);
}

// A host's rectangle the module cannot work on is refused at Start with the memory result, before
// any work memory is had; sizes wider than 32 bits are computed without overflow from Prepare on.
TEST_F(Lifecycle, FilterRectanglesTheModuleCannotWorkOn) {
    struct Row {
        const char* name;
        VRect rect;
        int16_t result;
    };
    const Row rows[] = {
        {"wider than 32 bits", {0, -2000000000, 10, 2000000000}, 3},
        {"taller than 32 bits", {INT32_MIN, 0, INT32_MAX, 10}, 3},
        {"far outside the image", {100000, 100000, 165535, 165535}, 3},
        {"above the image", {-50, 0, -10, 20}, 3},
        {"right of the image", {0, 64, 48, 100}, 3},
        {"empty", {10, 10, 10, 30}, 3},
        {"longer than any document", {0, 0, 1, 400000}, 3},
        {"partly outside: its part inside is filtered", {-10, -10, 20, 20}, 0},
        {"the whole image", {0, 0, 48, 64}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostOptions o;
        o.bigDocument = 1;
        o.hasFilterRect = true;
        o.filterRect = row.rect;
        Host host(&module_, &doc, o);
        const qhost::RunReport report = qhost::runFilter(host);
        EXPECT_EQ(report.startResult, row.result);
        EXPECT_TRUE(isEmpty(host.bigDocument.inRect32));
        EXPECT_TRUE(isEmpty(host.bigDocument.outRect32));
        EXPECT_TRUE(qhost::leakReport(host).clean()) << qhost::describeLeaks(host);
    }
}

#if !defined(_WIN32)
// Bytes the process holds on its heap (the modules' work memory comes from the C heap).
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Start again before Finish, and a new run after a Start that was never finished: what the earlier
// Start allocated is freed, not dropped.
TEST_F(Lifecycle, StartsWithoutFinishLeaveNothingBehind) {
    struct Row {
        const char* name;
        std::vector<int16_t> selectors;
    };
    const Row rows[] = {
        {"Start twice", {filterSelectorParameters, filterSelectorPrepare, filterSelectorStart, filterSelectorStart,
                         filterSelectorFinish}},
        {"a run without Finish, then a full run",
         {filterSelectorParameters, filterSelectorPrepare, filterSelectorStart, filterSelectorParameters,
          filterSelectorPrepare, filterSelectorStart, filterSelectorFinish}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Host host(&module_, &doc);
        ASSERT_EQ(qhost::runFilter(host).result, 0);  // anything allocated once per process is had
        const size_t before = heapInUse();
        for (int16_t selector : row.selectors) {
            qhost::prepareRecord(host);
            ASSERT_EQ(qhost::callSelector(host, selector), 0) << selector;
        }
        // Far below the 64 x 48 document's work memory (over a megabyte).
        EXPECT_LT(heapInUse(), before + 64 * 1024) << heapInUse() - before << " bytes more";
        EXPECT_TRUE(qhost::leakReport(host).clean()) << qhost::describeLeaks(host);
    }
}

// Runs Parameters, Prepare and Start on a document 300000 pixels wide (the widest a paint program
// makes), Start with the address space capped at what is mapped plus 8 MB; prints the outcome and
// returns the exit code.
int startWithCappedAddressSpace(qhost::Module* module) {
    Document wide = qhost::makeDocument(300000, 1, 8, 3, false);
    HostOptions o;
    o.bigDocument = 1;
    Host host(module, &wide, o);
    int16_t prepared = qhost::callSelector(host, filterSelectorParameters);
    if (prepared == 0) prepared = qhost::callSelector(host, filterSelectorPrepare);
    host.bigDocument.inRect32 = host.bigDocument.outRect32 = host.bigDocument.maskRect32 = VRect{0, 0, 1, 8};
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t(8) << 20);
    setrlimit(RLIMIT_AS, &limit);
    const int16_t started = qhost::callSelector(host, filterSelectorStart);
    const bool emptied = isEmpty(host.bigDocument.inRect32) && isEmpty(host.bigDocument.outRect32) &&
                         isEmpty(host.bigDocument.maskRect32);
    std::fprintf(stderr, "prepare %d start %d emptied %d\n", prepared, started, emptied ? 1 : 0);
    return prepared == 0 && started == 3 && emptied ? 0 : 1;
}

// Work memory comes from the C heap, so the only way to refuse it is to bound the process: in a
// child process the row buffer of that width (18 MB) cannot be had. Start answers 3 and empties
// the host's rectangles.
TEST_F(Lifecycle, WorkMemoryRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's own allocator cannot run under a capped address space";
#endif
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::exit(startWithCappedAddressSpace(&module_)), ::testing::ExitedWithCode(0),
                "prepare 0 start 3 emptied 1");
}
#endif

}  // namespace
