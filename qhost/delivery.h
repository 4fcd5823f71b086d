// The host's side of advanceState: delivering requested buffers and writing output back.
#pragma once
#include "qhost/host.h"

namespace qhost {

// Reads the record's request (rectangles by the coordinate choice, planes, rates, paddings),
// fills the in, out and mask buffers and logs the delivery. Output waits in `out` until committed.
OSErr deliverRequestedBuffers(Host& host, bool hostLoop);

// Delivers the mask alone for the record's mask rectangle (when the record has a mask).
OSErr deliverMask(Host& host);

// Writes the last delivered out buffer into the document (its rectangle at rate 1, its planes).
void commitPendingOutput(Host& host);

}  // namespace qhost
