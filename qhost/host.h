// The stand-in host: a FilterRecord over an in-memory document, the host's suites and callbacks,
// and the selector sequence of a filter run, with logs and counters for the tests.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/pluginabi.h"
#include "qhost/document.h"
#include "qhost/module.h"

namespace qhost {

// Fault injection of a suite. Counts are 1-based; 0 never; -1 every time.
struct SuiteFaults {
    int32_t refuseAllocation = 0;  // the k-th allocation request fails
    int32_t lockNullFor = 0;       // lock answers null for the k-th allocated object
};

struct SuiteStats {
    int32_t requests = 0;          // allocation requests, refused ones included
    int32_t allocations = 0;       // successful
    int32_t refusals = 0;
    int32_t disposals = 0;
    int32_t doubleDisposals = 0;   // an object disposed a second time
    int32_t unknownDisposals = 0;  // something this host never handed out
    int32_t locks = 0;
    int32_t nullLocks = 0;         // lock calls answered with null (fault or dead object)
    int32_t unlocks = 0;
    int32_t extraUnlocks = 0;      // unlocks of an object that was not locked (tolerated)
    int32_t resizes = 0;
};

// One handle or buffer. A Handle is the address of `data` (a pointer to a cell holding the data's
// address); a BufferID is the cell's own address. Cells live until the host goes away, so a
// disposed handle is recognised when it comes back.
struct MemoryCell {
    char* data = nullptr;
    int32_t size = 0;
    int32_t lockCount = 0;
    int32_t serial = 0;  // 1-based order of allocation
    bool live = false;
};

struct Suite {
    SuiteFaults faults;
    SuiteStats stats;
    std::vector<std::unique_ptr<MemoryCell>> cells;
    std::unordered_map<const void*, MemoryCell*> byKey;
};

struct HostOptions {
    uint32_t hostSig = fourCharCode("8BIM");
    int16_t imageMode = 0;    // 0: from the document (1, 3, 10, 11, 16, 17)
    int16_t filterCase = 0;   // 0: from the document (1, 2, 4, 5)
    bool hasFilterRect = false;
    VRect filterRect{};       // document coordinates; default the whole image
    // floatCoord (v, h) as the record and the big-document record state it; default the filter
    // rectangle's top-left (some hosts leave it at 0).
    std::optional<VPoint> floatCoord;
    int32_t maxSpace = 1 << 30;
    int32_t rowPadding = 0;   // extra bytes at the end of every delivered row
    bool advanceState = true;
    bool displayPixels = true;
    bool colorServices = true;
    uint8_t samplingSupport = hostSupportsIntegralSampling;
    int32_t bigDocument = -1;  // -1 no big-document record; else its PluginUsing32BitCoordinates
    RGBColor background{65535, 65535, 65535};
    RGBColor foreground{0, 0, 0};
    int32_t abortFromCall = 0;       // abortProc answers true from this call on; 0 never
    int32_t advanceStateFailAt = 0;  // the k-th advanceState call returns advanceStateError
    OSErr advanceStateError = -1;
    SuiteFaults handleFaults;
    SuiteFaults bufferFaults;
    // A selection's mask delivered for another rectangle than the one asked: the asked one moved
    // by these rows and columns, as the record's maskRect then says; or, withheld, none at all.
    VPoint maskOffset{0, 0};
    bool withholdMask = false;
    bool skipParameters = false;     // a run without the Parameters selector
    int32_t maxContinueCalls = 10000;
    bool revertOnError = true;       // a failed run leaves the document as it was
    // Windows: answer every dialog the module opens with its default button, as a scripted run
    // that shows no dialog; what was answered goes to Host::dialogLog.
    bool dismissDialogs = true;
    // Hosts that serve the interface their own way (the named presets of profiles.h):
    // the module is handed no selection (haveMask 0) and the host blends the result through the
    // selection itself after the run, rounding its own way;
    bool hostBlendsSelection = false;
    // the parameters handle and the data slot are empty at every run (disposed before it);
    bool freshState = false;
    // advanceState once more after Finish;
    bool advanceAfterFinish = false;
    // an empty request answered with non-null buffers of no bytes;
    bool emptyBuffersNotNull = false;
    // the Buffer suite offered;
    bool bufferSuite = true;
    // the scripting record (the record's descriptorParameters) offered.
    bool scriptingRecord = true;
};

// What the host did at one advanceState call (or one delivery of its own before Continue).
struct AdvanceRecord {
    bool hostLoop = false;  // delivered before a Continue call, not asked through advanceState
    VRect inRect{}, outRect{}, maskRect{};
    int16_t inLoPlane = 0, inHiPlane = 0, outLoPlane = 0, outHiPlane = 0;
    Fixed inputRate = 0, maskRate = 0;
    int16_t inputPadding = 0, outputPadding = 0, maskPadding = 0;
    int32_t inRowBytes = 0, outRowBytes = 0, maskRowBytes = 0;
    bool inData = false, outData = false, maskData = false;
    OSErr result = 0;
};

struct SelectorCall {
    int16_t selector = 0;
    int16_t result = 0;
    int32_t handleLocksHeld = 0;  // lock count summed over live handles after the call
    int32_t bufferLocksHeld = 0;
    int32_t liveHandles = 0;
    double milliseconds = 0;
};

struct RunReport {
    std::vector<SelectorCall> calls;
    int16_t result = 0;       // the first non-zero selector result of the run
    int16_t startResult = 0;
    bool started = false;     // Start was called
    bool finished = false;    // Finish was called
    int32_t continueCalls = 0;
    bool continueLoopExhausted = false;
    double startMilliseconds = 0;
    double startThreadMilliseconds = -1;  // the calling thread's processor time in Start, where known
};

// A buffer handed to the module: its request as read at delivery time. Where the request matches
// the host's own layout (whole pixels at full rate inside the image, rows unpadded) the module is
// handed a place in the host's memory, as a paint program hands out its tiles: in buffers in the
// unfiltered copy, out buffers in the document itself, masks in the selection. Otherwise the
// pixels are copied into `storage`.
struct DeliveredBuffer {
    std::unique_ptr<uint8_t[]> storage;  // the host's own memory for copies, kept between deliveries
    size_t size = 0;                     // bytes of `storage`
    uint8_t* data = nullptr;             // what the module was handed; null when nothing
    bool inPlace = false;                // `data` lies in the document, its unfiltered copy or mask
    VRect rect{};
    int16_t loPlane = 0, hiPlane = -1;
    int32_t rowBytes = 0;
};

// The blocks of the document the host has written since the record was prepared. The others
// still hold the bytes of the unfiltered copy, and a delivery may read them there (as a paint
// program's unwritten tiles share their memory with the source layer): the copy's rows were
// mostly just read for the input, the document's are not.
struct WrittenBlocks {
    static constexpr int32_t kShift = 5;  // blocks of 32 x 32 pixels
    int32_t wide = 0, high = 0;
    std::vector<uint8_t> flags;

    void reset(int32_t width, int32_t height);
    // Pixels [left, right) x [top, bottom), clipped to the document.
    void mark(int64_t top, int64_t left, int64_t bottom, int64_t right);
    // Whether no pixel [left, right) of row y (inside the document) was written.
    bool clean(int64_t y, int64_t left, int64_t right) const;
};

struct Host {
    Host(Module* module, Document* document, const HostOptions& options = HostOptions());
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HostOptions options;
    Module* module;
    Document* document;
    std::unique_ptr<FilterRecord> record;  // the full record, zeroed
    AboutRecord about{};
    BigDocumentStruct bigDocument{};
    PlatformData platform{};
    HandleProcs handleProcs{};
    BufferProcs bufferProcs{};
    // The scripting record: filled by the descriptor store once one is attached; null until then.
    PIDescriptorParameters* descriptorParameters = nullptr;
    intptr_t dataSlot = 0;  // the module's data slot, kept between calls and runs
    Suite handles;
    Suite buffers;

    // The document as it was when the record was prepared: input is delivered from it, so a
    // module reading pixels again after writing them back still gets the unfiltered image (as
    // from a paint program's source layer), while out buffers show the document as written.
    std::vector<uint8_t> source;
    WrittenBlocks written;  // of the document since `source` was taken
    DeliveredBuffer in, out, mask;
    // `out` holds output not yet written into the document (or, in place, not yet counted as
    // written).
    bool outPending = false;

    std::vector<SelectorCall> calls;
    std::vector<AdvanceRecord> advanceLog;
    std::vector<std::pair<int32_t, int32_t>> progressLog;
    int32_t advanceStateCalls = 0;
    int32_t abortCalls = 0;
    int32_t displayPixelsCalls = 0;
    int32_t colorServicesCalls = 0;
    std::vector<std::string> colorPrompts;  // the prompt of every request to choose a colour
    std::string dialogLog;  // Windows: "title: text" of every dialog answered for the module
    void* window = nullptr;
};

// Fills the record from the document and the options (rectangles empty, the whole image or the
// chosen filter rectangle, mask delivered when there is one). The parameters handle is kept.
void prepareRecord(Host& host);

// Calls the module with one selector (0 passes the About record) and records the call; output a
// selector left in the out buffer is written into the document afterwards.
int16_t callSelector(Host& host, int16_t selector);
int16_t callAbout(Host& host);

// Parameters (unless skipped), Prepare, Start, Continue while a rectangle is requested, Finish when
// Start succeeded.
RunReport runFilter(Host& host);

// The host's advanceState: writes pending output back, then delivers the requested buffers.
OSErr advanceHostState(Host& host);

// Rectangles as the host reads them: the 32-bit fields when the module uses them.
bool usesBigCoordinates(const Host& host);
VRect requestedInRect(const Host& host);
VRect requestedOutRect(const Host& host);
VRect requestedMaskRect(const Host& host);
// Writes a rectangle into both the 16-bit field and the 32-bit record.
void setRecordInRect(Host& host, VRect rect);
void setRecordOutRect(Host& host, VRect rect);
void setRecordMaskRect(Host& host, VRect rect);

int32_t handleLocksHeld(const Host& host);
int32_t bufferLocksHeld(const Host& host);
int32_t liveHandles(const Host& host);
int32_t liveBuffers(const Host& host);

// Objects still alive apart from the two blocks the host keeps for the module (its parameters
// handle and the handle in its data slot).
struct LeakReport {
    int32_t handles = 0;
    int32_t buffers = 0;
    int32_t doubleDisposals = 0;
    int32_t unknownDisposals = 0;
    bool clean() const { return handles == 0 && buffers == 0 && doubleDisposals == 0 && unknownDisposals == 0; }
};
LeakReport leakReport(const Host& host);
std::string describeLeaks(const Host& host);

// The host whose callbacks are answered (the callbacks carry no context): the last one created or
// called into.
Host* activeHost();

// The calling thread's processor time in milliseconds, or -1 where the platform does not tell.
double threadMilliseconds();

}  // namespace qhost
