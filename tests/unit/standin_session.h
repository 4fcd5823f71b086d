// A filter session opened in process against the stand-in host, the way Start opens one:
// Parameters and Prepare through the entry point, the plug-in's blocks locked, the work memory
// and the session begun, and the engine images made for the host target. The tests that drive
// render passes and exports from inside the module derive their fixtures from it.
#pragma once
#include <cstdint>
#include <memory>

#include "qhost/host.h"

class StandInSession {
 protected:
  StandInSession();
  ~StandInSession();

  // Opens the session on the document (which must outlive it); an engine mode of 0 or more is
  // set in the passthrough engine's parameters before the engine images are made.
  void openSession(qhost::Document* document, const qhost::HostOptions& options, int32_t engineMode);
  // Ends the session, unlocks the blocks and forgets the host; the module's state is cleared.
  void closeSession();

  qhost::Module module;
  std::unique_ptr<qhost::Host> host;
  int16_t result = 0;
};
