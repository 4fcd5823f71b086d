// C-heap and host-buffer allocators.
#include "host/memory.h"

#include <cstdlib>

#include "host/hostrecord.h"
#include "platform/platform.h"

// Zero bytes becomes one, so malloc is never asked for an empty block and a successful call
// returns a usable non-null pointer.
void* allocMemory(size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void freeMemory(void** pointer) {
  // A null address or a pointer that is already null does nothing, so freeing twice through the
  // same variable is harmless.
  if (!pointer || !*pointer) return;
  std::free(*pointer);
  *pointer = nullptr;
}

void* allocHeapBuffer(size_t bytes, BufferId* id, BufferProcs*) {
  // The id comes back as -1, and the procs argument is not used.
  if (id) *id = -1;
  return allocMemory(bytes);
}

void freeHeapBuffer(void** pointer, BufferId* id, BufferProcs*) {
  if (id) *id = -1;
  freeMemory(pointer);
}

void* allocHostBuffer(int32_t bytes, BufferId* id) {
  BufferProcs* procs = gModule.record ? hostBufferProcs() : nullptr;
  // The host is tried only when the caller passes an id slot and the suite has both allocate and
  // lock procedures.
  if (id && procs && procs->allocateProc && procs->lockProc) {
    BufferID hostId = 0;
    if (procs->allocateProc(bytes, &hostId) == 0) {
      void* data = procs->lockProc(hostId, 1);
      if (data) {
        *id = static_cast<BufferId>(hostId);
        return data;
      }
      // A buffer we cannot lock is of no use: give it back before falling back.
      if (procs->freeProc) procs->freeProc(hostId);
    }
  }
  // An id of 0 is what sends freeHostBuffer to globalFreeLocked.
  if (id) *id = 0;
  return globalAllocLocked(bytes > 0 ? static_cast<size_t>(bytes) : 1);
}

void freeHostBuffer(void** pointer, BufferId* id) {
  if (!pointer || !*pointer) return;
  BufferProcs* procs = gModule.record ? hostBufferProcs() : nullptr;
  if (id && procs && *id != 0) {
    BufferID hostId = static_cast<BufferID>(*id);
    if (procs->unlockProc) procs->unlockProc(hostId);
    if (procs->freeProc) procs->freeProc(hostId);
  } else {
    globalFreeLocked(*pointer);
  }
  if (id) *id = 0;
  *pointer = nullptr;
}
