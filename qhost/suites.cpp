// Handle and Buffer suites: every object counted, faults injected on request.
#include "qhost/suites.h"

#include <cstdlib>
#include <cstring>

namespace qhost {
namespace {

// Serves a module's Handle and Buffer suites from one bookkeeping Suite per kind in the host that
// activeHost() returns, with both kinds sharing the cell helpers here. Each object is a MemoryCell
// owned by suite.cells and never removed, so after disposal a second dispose, lock or unlock still
// finds the cell and is counted rather than touching freed memory; byKey maps what the module
// holds back to its cell. A fault rule of -1 hits every time and a positive n only the nth,
// counted by request number for allocations and by the cell's serial for locks. installSuites
// copies the rules and fills the proc tables before a module calls in. releaseSuite frees whatever
// is left, and locksHeld and liveObjects report it before that.
bool faultApplies(int32_t rule, int32_t number) { return rule == -1 || (rule > 0 && rule == number); }

MemoryCell* newCell(Suite& suite, int32_t size) {
    ++suite.stats.requests;
    // requests is counted before the check, so a negative size or a refusal still uses up a
    // request number: with refuseAllocation 3 the third call fails whatever the first two did.
    if (size < 0 || faultApplies(suite.faults.refuseAllocation, suite.stats.requests)) {
        ++suite.stats.refusals;
        return nullptr;
    }
    // A zero size still gets one zeroed byte, so the cell has a non-null block while its recorded
    // size stays 0.
    char* data = static_cast<char*>(std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1));
    if (!data) {
        ++suite.stats.refusals;
        return nullptr;
    }
    auto cell = std::make_unique<MemoryCell>();
    cell->data = data;
    cell->size = size;
    // Serials count only successful allocations: if request 1 is refused, request 2 gets serial 1.
    cell->serial = ++suite.stats.allocations;
    cell->live = true;
    MemoryCell* raw = cell.get();
    // Each cell lives in its own heap block, so its address, and the Handle taken from it, outlive
    // the vector's growth.
    suite.cells.push_back(std::move(cell));
    return raw;
}

MemoryCell* cellOf(Suite& suite, const void* key) {
    auto it = suite.byKey.find(key);
    return it == suite.byKey.end() ? nullptr : it->second;
}

void disposeCell(Suite& suite, const void* key) {
    MemoryCell* cell = cellOf(suite, key);
    if (!cell) {
        ++suite.stats.unknownDisposals;
        return;
    }
    if (!cell->live) {
        ++suite.stats.doubleDisposals;
        return;
    }
    std::free(cell->data);
    cell->data = nullptr;
    cell->live = false;
    cell->lockCount = 0;
    ++suite.stats.disposals;
}

void* lockCell(Suite& suite, const void* key) {
    ++suite.stats.locks;
    MemoryCell* cell = cellOf(suite, key);
    if (!cell || !cell->live || faultApplies(suite.faults.lockNullFor, cell->serial)) {
        ++suite.stats.nullLocks;
        return nullptr;
    }
    ++cell->lockCount;
    return cell->data;
}

void unlockCell(Suite& suite, const void* key) {
    ++suite.stats.unlocks;
    MemoryCell* cell = cellOf(suite, key);
    if (!cell || !cell->live || cell->lockCount == 0) {
        ++suite.stats.extraUnlocks;
        return;
    }
    --cell->lockCount;
}

// ---- Handle suite --------------------------------------------------------------------------------

Suite& handleSuite() { return activeHost()->handles; }

Handle QM_CDECL newHandle(int32_t size) {
    Suite& suite = handleSuite();
    MemoryCell* cell = newCell(suite, size);
    if (!cell) return nullptr;
    // The Handle is the address of cell->data, so *h follows the block even after setHandleSize
    // moves it.
    Handle h = &cell->data;
    suite.byKey[h] = cell;
    return h;
}

void QM_CDECL disposeHandle(Handle h) {
    if (h) disposeCell(handleSuite(), h);
}

int32_t QM_CDECL getHandleSize(Handle h) {
    MemoryCell* cell = cellOf(handleSuite(), h);
    return cell && cell->live ? cell->size : 0;
}

OSErr QM_CDECL setHandleSize(Handle h, int32_t size) {
    Suite& suite = handleSuite();
    MemoryCell* cell = cellOf(suite, h);
    if (!cell || !cell->live) return nilHandleErr;
    if (size < 0) return paramErr;
    char* data = static_cast<char*>(std::realloc(cell->data, size > 0 ? static_cast<size_t>(size) : 1));
    if (!data) return memFullErr;
    // Growing zero-fills only the new tail: going from 4 to 10 bytes clears bytes 4 to 9; on
    // failure the old block and size stay.
    if (size > cell->size) std::memset(data + cell->size, 0, static_cast<size_t>(size - cell->size));
    cell->data = data;
    cell->size = size;
    ++suite.stats.resizes;
    return noErr;
}

void* QM_CDECL lockHandle(Handle h, Boolean) { return lockCell(handleSuite(), h); }
void QM_CDECL unlockHandle(Handle h) { unlockCell(handleSuite(), h); }
void QM_CDECL recoverSpace(int32_t) {}

// ---- Buffer suite --------------------------------------------------------------------------------

Suite& bufferSuite() { return activeHost()->buffers; }

OSErr QM_CDECL allocateBuffer(int32_t size, BufferID* id) {
    Suite& suite = bufferSuite();
    MemoryCell* cell = newCell(suite, size);
    if (!cell) {
        if (id) *id = 0;
        return memFullErr;
    }
    // A buffer's key and its BufferID are both the cell's own address.
    suite.byKey[cell] = cell;
    if (id) *id = reinterpret_cast<BufferID>(cell);
    return noErr;
}

void* QM_CDECL lockBuffer(BufferID id, Boolean) {
    return lockCell(bufferSuite(), reinterpret_cast<const void*>(id));
}
void QM_CDECL unlockBuffer(BufferID id) { unlockCell(bufferSuite(), reinterpret_cast<const void*>(id)); }
void QM_CDECL freeBuffer(BufferID id) {
    if (id) disposeCell(bufferSuite(), reinterpret_cast<const void*>(id));
}
int32_t QM_CDECL bufferSpace() { return activeHost()->options.maxSpace; }

}  // namespace

void installSuites(Host& host) {
    host.handles.faults = host.options.handleFaults;
    host.buffers.faults = host.options.bufferFaults;
    host.handleProcs.handleProcsVersion = currentHandleProcsVersion;
    host.handleProcs.numHandleProcs = currentHandleProcsCount;
    host.handleProcs.newProc = newHandle;
    host.handleProcs.disposeProc = disposeHandle;
    host.handleProcs.getSizeProc = getHandleSize;
    host.handleProcs.setSizeProc = setHandleSize;
    host.handleProcs.lockProc = lockHandle;
    host.handleProcs.unlockProc = unlockHandle;
    host.handleProcs.recoverSpaceProc = recoverSpace;
    host.handleProcs.disposeRegularHandleProc = disposeHandle;
    host.bufferProcs.bufferProcsVersion = currentBufferProcsVersion;
    host.bufferProcs.numBufferProcs = currentBufferProcsCount;
    host.bufferProcs.allocateProc = allocateBuffer;
    host.bufferProcs.lockProc = lockBuffer;
    host.bufferProcs.unlockProc = unlockBuffer;
    host.bufferProcs.freeProc = freeBuffer;
    host.bufferProcs.spaceProc = bufferSpace;
}

void releaseSuite(Suite& suite) {
    // Frees without counting disposals, so the stats keep only what the module did; disposed cells
    // hold null, which free ignores.
    for (auto& cell : suite.cells) {
        std::free(cell->data);
        cell->data = nullptr;
        cell->live = false;
    }
}

int32_t locksHeld(const Suite& suite) {
    int32_t n = 0;
    for (const auto& cell : suite.cells)
        if (cell->live) n += cell->lockCount;
    return n;
}

int32_t liveObjects(const Suite& suite) {
    int32_t n = 0;
    for (const auto& cell : suite.cells)
        if (cell->live) ++n;
    return n;
}

const MemoryCell* findCell(const Suite& suite, const void* key) {
    auto it = suite.byKey.find(key);
    return it == suite.byKey.end() ? nullptr : it->second;
}

}  // namespace qhost
