// A filter session opened in process against the stand-in host.
#include "standin_session.h"

#include <gtest/gtest.h>

#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/session.h"
#include "qhost/delivery.h"

extern "C" void PluginMain(int16_t selector, void* block, intptr_t* data, int16_t* result);

StandInSession::StandInSession() { module.entry = PluginMain; }

StandInSession::~StandInSession() { closeSession(); }

void StandInSession::openSession(qhost::Document* document, const qhost::HostOptions& options,
                                 int32_t engineMode) {
  host.reset(new qhost::Host(&module, document, options));
  qhost::prepareRecord(*host);
  ASSERT_EQ(qhost::callSelector(*host, filterSelectorParameters), 0);
  ASSERT_EQ(qhost::callSelector(*host, filterSelectorPrepare), 0);
  gModule.record = host->record.get();
  gModule.dataSlot = &host->dataSlot;
  gModule.result = &result;
  ASSERT_TRUE(lockPluginHandles());
  ASSERT_TRUE(allocWorkMemory(gModule.data));
  beginFilterSession(gModule.data);
  if (engineMode >= 0) gModule.parameters->filterFirst.mode = engineMode;
  // The source image is loaded (and its pyramid built) before what the test drives, so the host
  // calls a test counts are its own.
  gModule.parameters->renderTarget = kTargetHost;
  ensureEngineImages(gModule.data);
  ASSERT_EQ(result, 0);
}

void StandInSession::closeSession() {
  if (host) {
    endFilterSession(gModule.data);
    host->handleProcs.unlockProc(host->record->parameters);
    host->handleProcs.unlockProc(reinterpret_cast<Handle>(host->dataSlot));
    host.reset();
  }
  gModule = ModuleState{};
}
