// The stand-in host's Handle and Buffer suites: bookkeeping, tolerated misuse, injected faults.
#include <gtest/gtest.h>

#include <cstring>

#include "qhost/host.h"

namespace {

using qhost::Document;
using qhost::Host;
using qhost::HostOptions;

struct SuiteTest : ::testing::Test {
    // The arguments are width, height, depth, colour planes and alpha, as in the other tests: a 4
    // by 4, 8-bit RGB document with no alpha.
    Document doc = qhost::makeDocument(4, 4, 8, 3, false);
};

TEST_F(SuiteTest, HandleLifeIsCounted) {
    Host host(nullptr, &doc);
    HandleProcs& hp = host.handleProcs;
    Handle h = hp.newProc(16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(hp.getSizeProc(h), 16);
    char* data = static_cast<char*>(hp.lockProc(h, 1));
    ASSERT_EQ(data, *h);
    // The literal has 15 characters plus its null, which fills all 16 bytes of the handle, so the
    // EXPECT_STREQ after the resize can compare it.
    std::memcpy(data, "fifteen chars..", 16);
    EXPECT_EQ(qhost::handleLocksHeld(host), 1);
    hp.unlockProc(h);
    hp.unlockProc(h);  // one too many: tolerated, counted, never negative
    EXPECT_EQ(qhost::handleLocksHeld(host), 0);
    EXPECT_EQ(host.handles.stats.extraUnlocks, 1);
    hp.lockProc(h, 1);
    EXPECT_EQ(qhost::handleLocksHeld(host), 1);
    hp.unlockProc(h);

    // A return of 0 is success. The block may move, and the test reads the data again through *h
    // instead of through data.
    EXPECT_EQ(hp.setSizeProc(h, 4096), 0);
    EXPECT_EQ(hp.getSizeProc(h), 4096);
    EXPECT_STREQ(*h, "fifteen chars..");  // the cell follows the moved data

    hp.disposeProc(h);
    EXPECT_EQ(qhost::liveHandles(host), 0);
    hp.disposeProc(h);  // disposed twice
    char stranger[8];
    char* cell = stranger;
    hp.disposeProc(&cell);  // never handed out
    // Locking a disposed handle returns null and counts as a null lock instead of reaching freed
    // memory.
    EXPECT_EQ(hp.lockProc(h, 1), nullptr);
    EXPECT_EQ(host.handles.stats.doubleDisposals, 1);
    EXPECT_EQ(host.handles.stats.unknownDisposals, 1);
    EXPECT_EQ(host.handles.stats.nullLocks, 1);
    // No handle is alive any more, yet the counted misuse alone keeps the report from being clean.
    EXPECT_FALSE(qhost::leakReport(host).clean());
}

TEST_F(SuiteTest, HandleFaults) {
    struct Row {
        const char* name;
        qhost::SuiteFaults faults;
        // The expectations fit reading the first fault as the number of the request to refuse (-1
        // for every request) and the second as the handle that cannot be locked (-1 for every
        // handle), with 0 meaning no fault.
        bool firstNull, secondNull, firstLockNull, secondLockNull;
    };
    const Row rows[] = {
        {"no fault", {0, 0}, false, false, false, false},
        {"second request refused", {2, 0}, false, true, false, false},
        {"every request refused", {-1, 0}, true, true, false, false},
        {"first handle cannot be locked", {0, 1}, false, false, true, false},
        {"no handle can be locked", {0, -1}, false, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostOptions o;
        o.handleFaults = row.faults;
        // Each row builds its own Host, so its counters start from zero.
        Host host(nullptr, &doc, o);
        Handle a = host.handleProcs.newProc(8);
        Handle b = host.handleProcs.newProc(8);
        Handle c = host.handleProcs.newProc(8);
        EXPECT_EQ(a == nullptr, row.firstNull);
        EXPECT_EQ(b == nullptr, row.secondNull);
        // Only refusing every request affects the third request, because no row refuses request 3
        // on its own.
        EXPECT_EQ(c == nullptr, row.faults.refuseAllocation == -1);
        if (a) {
            EXPECT_EQ(host.handleProcs.lockProc(a, 1) == nullptr, row.firstLockNull);
        }
        if (b) {
            EXPECT_EQ(host.handleProcs.lockProc(b, 1) == nullptr, row.secondLockNull);
        }
        // Refused requests still count, so every row records three.
        EXPECT_EQ(host.handles.stats.requests, 3);
    }
}

TEST_F(SuiteTest, BufferLifeAndFaults) {
    HostOptions o;
    o.bufferFaults.refuseAllocation = 2;
    // Handed-out buffers are numbered without the refused request, so a, c and d are the first,
    // second and third, and d is the one that cannot be locked.
    o.bufferFaults.lockNullFor = 3;  // the third buffer handed out
    Host host(nullptr, &doc, o);
    BufferProcs& bp = host.bufferProcs;
    BufferID a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(bp.allocateProc(100, &a), 0);
    EXPECT_EQ(bp.allocateProc(100, &b), memFullErr);
    // A refused allocation leaves the ID as it was.
    EXPECT_EQ(b, 0);
    EXPECT_EQ(bp.allocateProc(100, &c), 0);
    EXPECT_EQ(bp.allocateProc(100, &d), 0);
    EXPECT_NE(bp.lockProc(a, 1), nullptr);
    EXPECT_NE(bp.lockProc(c, 1), nullptr);
    EXPECT_EQ(bp.lockProc(d, 1), nullptr);
    // The failed lock of d is not held, so only a and c count.
    EXPECT_EQ(qhost::bufferLocksHeld(host), 2);
    EXPECT_GT(bp.spaceProc(), 0);
    bp.unlockProc(a);
    bp.freeProc(a);
    bp.freeProc(a);
    EXPECT_EQ(host.buffers.stats.doubleDisposals, 1);
    // c and d are still alive, and c is still locked.
    EXPECT_EQ(qhost::liveBuffers(host), 2);
    qhost::LeakReport leaks = qhost::leakReport(host);
    EXPECT_EQ(leaks.buffers, 2);
    EXPECT_EQ(leaks.doubleDisposals, 1);
}

// The two blocks the host keeps for the module are not leaks; anything else alive is.
TEST_F(SuiteTest, LeakReportSparesTheKeptBlocks) {
    Host host(nullptr, &doc);
    // record->parameters and dataSlot are where the kept blocks sit. dataSlot stores the handle as
    // an integer.
    host.record->parameters = host.handleProcs.newProc(8);
    host.dataSlot = reinterpret_cast<intptr_t>(host.handleProcs.newProc(8));
    EXPECT_TRUE(qhost::leakReport(host).clean());
    // The result is thrown away, so this handle stays alive and is the one leak.
    host.handleProcs.newProc(8);
    EXPECT_EQ(qhost::leakReport(host).handles, 1);
}

}  // namespace
