// Render passes driven against the stand-in host: cancel, host errors,
// progress pacing, and the state a pass leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/session.h"
#include "qhost/delivery.h"
#include "qhost/host.h"
#include "qhost/system.h"
#include "standin_session.h"

namespace {

class RenderRuns : public ::testing::Test, protected StandInSession {
protected:
  void SetUp() override {
    qhost::setProcessorCount(1);  // pieces finish in order
    doc = qhost::makeDocument(300, 200, 8, 3, false);
    qhost::fillTestPattern(doc);
    original = doc;
  }
  void TearDown() override {
    closeSession();
    qhost::setProcessorCount(0);
  }

  // The passthrough engine inverts.
  void startSession(const qhost::HostOptions& options) { openSession(&doc, options, 2); }

  // Faults counted from now on.
  void abortFromNow(int call) { host->options.abortFromCall = host->abortCalls + call; }
  void failAdvanceFromNow(int call) { host->options.advanceStateFailAt = host->advanceStateCalls + call; }

  // Which of the six 128-pixel pieces came back inverted.
  std::vector<bool> invertedPieces() {
    qhost::commitPendingOutput(*host);
    std::vector<bool> pieces;
    for (int k = 0; k < 6; ++k) {
      int x = (k % 3) * 128 + 5, y = (k / 3) * 128 + 5;
      pieces.push_back(qhost::getSample(doc, x, y, 0) == 255 - qhost::getSample(original, x, y, 0));
    }
    return pieces;
  }

  qhost::Document doc, original;
};

TEST_F(RenderRuns, AbortStopsLaterPieces) {
  startSession(qhost::HostOptions());
  abortFromNow(3);
  runRenderPass(kTargetHost);
  EXPECT_EQ(result, userCanceledErr);
  EXPECT_EQ(invertedPieces(), (std::vector<bool>{true, true, false, false, false, false}));
}

TEST_F(RenderRuns, HostErrorIsTheResultAndNothingLaterIsWritten) {
  qhost::HostOptions options;
  options.advanceStateError = -1;
  startSession(options);
  // One slot: fetch piece 1, write it back, fetch piece 2, write it back (fails), ...
  failAdvanceFromNow(4);
  runRenderPass(kTargetHost);
  EXPECT_EQ(result, -1);
  std::vector<bool> pieces = invertedPieces();
  EXPECT_TRUE(pieces[0]);
  for (int k = 1; k < 6; ++k) EXPECT_FALSE(pieces[k]) << k;
}

// A host that delivers a plane the framework does not composite (here a transparency plane of
// a flat layer) gets that plane back as it delivered it; the colour planes carry the result.
TEST_F(RenderRuns, PlanesLeftAloneComeBackUnchanged) {
  doc = qhost::makeDocument(300, 200, 8, 3, true);
  qhost::fillTestPattern(doc);
  original = doc;
  qhost::HostOptions options;
  options.filterCase = 1;
  startSession(options);
  host->record->planes = 4;
  runRenderPass(kTargetHost);
  ASSERT_EQ(result, 0);
  qhost::commitPendingOutput(*host);
  for (int32_t y = 0; y < 200; y += 7)
    for (int32_t x = 0; x < 300; x += 5) {
      ASSERT_EQ(qhost::getSample(doc, x, y, 0), 255 - qhost::getSample(original, x, y, 0)) << x << "," << y;
      ASSERT_EQ(qhost::getSample(doc, x, y, 3), qhost::getSample(original, x, y, 3)) << x << "," << y;
    }
}

TEST_F(RenderRuns, ProgressIsMonotoneAndPaced) {
  startSession(qhost::HostOptions());
  runRenderPass(kTargetHost);
  EXPECT_EQ(result, 0);
  ASSERT_FALSE(host->progressLog.empty());
  // A fast run reports at once and then not again within the same second.
  EXPECT_LE(host->progressLog.size(), 3u);
  double last = 0;
  for (auto [done, total] : host->progressLog) {
    ASSERT_EQ(total, 1000);
    EXPECT_GE(done / 1000.0, last);
    last = done / 1000.0;
  }
}

TEST_F(RenderRuns, APassLeavesTheStateAsItFoundIt) {
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant == 0 ? "normal" : variant == 1 ? "aborted" : "failing");
    startSession(qhost::HostOptions());
    if (variant == 1) abortFromNow(2);
    if (variant == 2) failAdvanceFromNow(2);
    PluginParameters* p = gModule.parameters;
    setInRect(1, 2, 3, 4);
    setOutRect(5, 6, 7, 8);
    setMaskRect(9, 10, 11, 12);
    p->zoom = 3;
    p->scrollX = 17;
    p->scrollY = 19;
    p->renderTarget = kTargetExport;
    p->filterFirst.amount = 77;
    setViewportRect(20, 30, 40, 50);
    runRenderPass(kTargetHost);
    EXPECT_EQ(result != 0, variant != 0);
    VRect in = getInRect(), out = getOutRect(), mask = getMaskRect(), viewport = getViewportRect();
    EXPECT_EQ(in.top, 1);
    EXPECT_EQ(in.right, 4);
    EXPECT_EQ(out.left, 6);
    EXPECT_EQ(mask.bottom, 11);
    EXPECT_EQ(viewport.top, 20);
    EXPECT_EQ(viewport.right, 50);
    EXPECT_EQ(p->zoom, 3);
    EXPECT_EQ(p->scrollX, 17);
    EXPECT_EQ(p->scrollY, 19);
    EXPECT_EQ(p->renderTarget, kTargetExport);
    EXPECT_EQ(p->filterFirst.amount, 77);
    EXPECT_EQ(p->currentPass, -1);
    TearDown();
    SetUp();
    result = 0;
  }
}

}  // namespace
