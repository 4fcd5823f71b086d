// The stand-in host's record, callbacks and selector sequence.
#include "qhost/host.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "qhost/delivery.h"
#include "qhost/suites.h"
#include "qhost/system.h"

namespace qhost {
namespace {

// The callbacks carry no context, so they act on this host; it is set again before and after every
// module call.
Host* gActive = nullptr;

// Pins a value to the 16-bit range, so 40000 gives 32767 and -40000 gives -32768.
int16_t saturate16(int64_t v) {
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

// Rect fields go in top, left, bottom, right order, each pinned, so big documents lose coordinates
// past 32767.
Rect narrowRect(const VRect& r) {
    return Rect{saturate16(r.top), saturate16(r.left), saturate16(r.bottom), saturate16(r.right)};
}

VRect widenRect(const Rect& r) { return VRect{r.top, r.left, r.bottom, r.right}; }

// Zero or negative height or width counts as empty.
bool isEmpty(const VRect& r) { return r.bottom <= r.top || r.right <= r.left; }

int16_t documentImageMode(const Document& doc) {
    const bool grey = doc.colorPlanes == 1;
    if (doc.depth == 16) return grey ? plugInModeGray16 : plugInModeRGB48;
    if (doc.depth == 32) return grey ? plugInModeGray32 : plugInModeRGB96;
    return grey ? plugInModeGrayScale : plugInModeRGBColor;
}

// Counts every call and reports abort from call number abortFromCall on. With 3, calls 1 and 2
// return false and calls 3 onward true. A value of 0 or less never aborts.
Boolean QM_CDECL abortCallback() {
    Host* host = activeHost();
    ++host->abortCalls;
    return host->options.abortFromCall > 0 && host->abortCalls >= host->options.abortFromCall;
}

void QM_CDECL progressCallback(int32_t done, int32_t total) {
    activeHost()->progressLog.emplace_back(done, total);
}

// Only counts the call; nothing is drawn.
OSErr QM_CDECL displayPixelsCallback(const PSPixelMap*, const VRect*, int32_t, int32_t, void*) {
    ++activeHost()->displayPixelsCalls;
    return noErr;
}

// No colour picker here: the module sees the host decline. The prompt of a request to choose a
// colour is kept, as a picker would show it.
OSErr QM_CDECL colorServicesCallback(ColorServicesInfo* info) {
    // Keeps the prompt of a choose-colour request, read as a Pascal string, and always declines
    // with errPlugInHostInsufficient.
    Host* host = activeHost();
    ++host->colorServicesCalls;
    if (info && info->selector == plugIncolorServicesChooseColor && info->selectorParameter.pickerPrompt) {
        const Str255& prompt = *info->selectorParameter.pickerPrompt;
        host->colorPrompts.emplace_back(reinterpret_cast<const char*>(prompt + 1), prompt[0]);
    }
    return errPlugInHostInsufficient;
}

OSErr QM_CDECL advanceStateCallback() { return advanceHostState(*activeHost()); }

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A host that keeps nothing between runs: the module's two blocks are let go and their places
// left empty.
void dropModuleBlocks(Host& host) {
    // The parameters handle and the data slot are disposed only when they are live cells of the
    // host's handle suite. Both are cleared afterwards either way.
    Handle kept[2] = {host.record->parameters, reinterpret_cast<Handle>(host.dataSlot)};
    for (Handle h : kept) {
        const MemoryCell* cell = h ? findCell(host.handles, h) : nullptr;
        if (cell && cell->live) host.handleProcs.disposeProc(h);
    }
    host.record->parameters = nullptr;
    host.dataSlot = 0;
}

// The host's own composite after the run: result x sel + unfiltered x (1 - sel) over the filter
// rectangle, in integers rounded to nearest at 8 and 16 bits (the way such a host rounds, not
// necessarily the module's), in float at 32 bits.
void blendThroughSelection(Host& host) {
    // Works only with a full-size mask and a source snapshot matching the pixels. The filter
    // rectangle, or the whole image, is clipped to the document.
    Document& doc = *host.document;
    if (doc.mask.size() != static_cast<size_t>(doc.width) * doc.height || host.source.size() != doc.pixels.size())
        return;
    const VRect f = host.options.hasFilterRect ? host.options.filterRect : VRect{0, 0, doc.height, doc.width};
    const int32_t top = f.top < 0 ? 0 : f.top, left = f.left < 0 ? 0 : f.left;
    const int32_t bottom = f.bottom > doc.height ? doc.height : f.bottom;
    const int32_t right = f.right > doc.width ? doc.width : f.right;
    const int32_t planes = samplePlanes(doc);
    const size_t bps = static_cast<size_t>(bytesPerSample(doc));
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) {
            const int64_t m = doc.mask[static_cast<size_t>(y) * doc.width + x];
            // Fully selected pixels keep the module's result as they are.
            if (m == 255) continue;
            uint8_t* to = sampleAddress(doc, x, y, 0);
            // The source has the same layout as the document, so the same byte offset finds the
            // unfiltered sample.
            const uint8_t* from = host.source.data() + (to - doc.pixels.data());
            for (int32_t p = 0; p < planes; ++p, to += bps, from += bps) {
                if (doc.depth == 8) {
                    // Rounds to nearest: result 200, source 100 and selection 128 give (25600 +
                    // 12700 + 127)/255 = 150.
                    to[0] = static_cast<uint8_t>((to[0] * m + from[0] * (255 - m) + 127) / 255);
                } else if (doc.depth == 16) {
                    uint16_t r, o;
                    std::memcpy(&r, to, 2);
                    std::memcpy(&o, from, 2);
                    const uint16_t v = static_cast<uint16_t>((r * m + o * (255 - m) + 127) / 255);
                    std::memcpy(to, &v, 2);
                } else {
                    float r, o;
                    std::memcpy(&r, to, 4);
                    std::memcpy(&o, from, 4);
                    const float s = static_cast<float>(m) / 255.0f;
                    const float v = r * s + o * (1.0f - s);
                    std::memcpy(to, &v, 4);
                }
            }
        }
}

// The host loop continues while any of the three requested rectangles is non-empty.
bool anyRectRequested(const Host& host) {
    return !isEmpty(requestedInRect(host)) || !isEmpty(requestedOutRect(host)) ||
           !isEmpty(requestedMaskRect(host));
}

}  // namespace

// CPU time of the calling thread in milliseconds. It is -1 where the clock is missing or the call
// fails, and runFilter checks for that.
double threadMilliseconds() {
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec t;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0) return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
#endif
    return -1;
}

Host* activeHost() { return gActive; }

Host::Host(Module* module_, Document* document_, const HostOptions& options_)
    : options(options_), module(module_), document(document_), record(new FilterRecord()) {
    // The new host becomes active before its suites and record are set up.
    gActive = this;
    installSuites(*this);
    window = createHostWindow();
    platform.hwnd = window;
    about.platformData = &platform;
    prepareRecord(*this);
}

// Clears the active host only when it is this one, so a host created later stays active.
Host::~Host() {
    releaseSuite(handles);
    releaseSuite(buffers);
    destroyHostWindow(window);
    if (gActive == this) gActive = nullptr;
}

// True only with a big-document record on which the module has set the 32-bit flag. The requested
// rectangles below are then read from the 32-bit fields.
bool usesBigCoordinates(const Host& host) {
    const BigDocumentStruct* big = host.record->bigDocumentData;
    return big && big->PluginUsing32BitCoordinates != 0;
}

VRect requestedInRect(const Host& host) {
    return usesBigCoordinates(host) ? host.record->bigDocumentData->inRect32 : widenRect(host.record->inRect);
}
VRect requestedOutRect(const Host& host) {
    return usesBigCoordinates(host) ? host.record->bigDocumentData->outRect32 : widenRect(host.record->outRect);
}
VRect requestedMaskRect(const Host& host) {
    return usesBigCoordinates(host) ? host.record->bigDocumentData->maskRect32
                                    : widenRect(host.record->maskRect);
}

// Writes both the 16-bit and 32-bit forms, so either reading agrees while coordinates fit in 16
// bits.
void setRecordInRect(Host& host, VRect rect) {
    host.record->inRect = narrowRect(rect);
    host.bigDocument.inRect32 = rect;
}
void setRecordOutRect(Host& host, VRect rect) {
    host.record->outRect = narrowRect(rect);
    host.bigDocument.outRect32 = rect;
}
void setRecordMaskRect(Host& host, VRect rect) {
    host.record->maskRect = narrowRect(rect);
    host.bigDocument.maskRect32 = rect;
}

void prepareRecord(Host& host) {
    gActive = &host;
    FilterRecord& r = *host.record;
    // The module's parameters handle survives the zeroing, so it carries over between runs unless
    // freshState drops it.
    const Handle parameters = r.parameters;
    std::memset(&r, 0, sizeof r);
    r.parameters = parameters;
    host.in = DeliveredBuffer{};
    host.out = DeliveredBuffer{};
    host.mask = DeliveredBuffer{};
    host.outPending = false;

    Document& doc = *host.document;
    const HostOptions& o = host.options;
    // A selection counts only when the mask has exactly one byte per pixel.
    const bool selected = doc.mask.size() == static_cast<size_t>(doc.width) * doc.height && !doc.mask.empty();
    int16_t filterCase = o.filterCase;
    // Filter case 0 means choose from the document: transparency and selection pick one of four
    // cases.
    if (filterCase == 0) {
        filterCase = doc.hasAlpha ? (selected ? filterCaseEditableTransparencyWithSelection
                                              : filterCaseEditableTransparencyNoSelection)
                                  : (selected ? filterCaseFlatImageWithSelection : filterCaseFlatImageNoSelection);
    }
    // A host that blends through the selection itself hands the module none.
    const bool hasMask = selected && !o.hostBlendsSelection;
    const bool transparency = filterCase == filterCaseEditableTransparencyNoSelection ||
                              filterCase == filterCaseEditableTransparencyWithSelection;
    // An editable-transparency target needs a transparency plane to deliver.
    if (transparency) addOpaqueAlpha(doc);
    const int16_t planes = static_cast<int16_t>(doc.colorPlanes + (transparency ? 1 : 0));
    const int16_t layerPlanes = static_cast<int16_t>(transparency ? doc.colorPlanes : 0);
    const int16_t nonLayerPlanes = static_cast<int16_t>(transparency ? 0 : doc.colorPlanes);
    // The snapshot taken before the run is used to revert on error and for the host's own
    // selection blend.
    if (host.source.size() != doc.pixels.size()) reserveLargePages(&host.source, doc.pixels.size());
    host.source.assign(doc.pixels.begin(), doc.pixels.end());
    host.written.reset(doc.width, doc.height);
    const int32_t bps = bytesPerSample(doc);
    const VRect image{0, 0, doc.height, doc.width};
    const VRect filter = o.hasFilterRect ? o.filterRect : image;
    // The float coordinate defaults to the filter rectangle's top-left.
    const VPoint floatCoord = o.floatCoord ? *o.floatCoord : VPoint{filter.top, filter.left};

    r.serial = 0;
    r.abortProc = abortCallback;
    r.progressProc = progressCallback;
    r.imageSize = Point{saturate16(doc.height), saturate16(doc.width)};
    r.planes = planes;
    r.filterRect = narrowRect(filter);
    r.background = o.background;
    r.foreground = o.foreground;
    r.maxSpace = o.maxSpace;
    r.bufferSpace = 0;
    r.inLoPlane = r.outLoPlane = 0;
    r.inHiPlane = r.outHiPlane = static_cast<int16_t>(planes - 1);
    r.isFloating = 0;
    r.haveMask = hasMask ? 1 : 0;
    r.autoMask = hasMask ? 1 : 0;  // the host masks unless the module says it does
    const RGBColor* colors[2] = {&o.background, &o.foreground};
    FilterColor* targets[2] = {&r.backColor, &r.foreColor};
    // 16-bit colour channels become bytes by their high byte, so 0xFFFF gives 255.
    for (int i = 0; i < 2; ++i) {
        (*targets[i])[0] = static_cast<uint8_t>(colors[i]->red >> 8);
        (*targets[i])[1] = static_cast<uint8_t>(colors[i]->green >> 8);
        (*targets[i])[2] = static_cast<uint8_t>(colors[i]->blue >> 8);
        (*targets[i])[3] = 0;
    }
    r.hostSig = o.hostSig;
    r.imageMode = o.imageMode ? o.imageMode : documentImageMode(doc);
    // Fixed 16.16 values: 72 dpi, and a gamma of 2.2 stored as 144179.
    r.imageHRes = r.imageVRes = 72 << 16;
    r.floatCoord = Point{saturate16(floatCoord.v), saturate16(floatCoord.h)};
    r.wholeSize = r.imageSize;
    r.monitor.gamma = static_cast<Fixed>(2.2 * 65536);
    r.platformData = &host.platform;
    r.bufferProcs = o.bufferSuite ? &host.bufferProcs : nullptr;
    r.displayPixels = o.displayPixels ? displayPixelsCallback : nullptr;
    r.handleProcs = &host.handleProcs;
    r.filterCase = filterCase;
    r.dummyPlaneValue = -1;
    r.advanceState = o.advanceState ? advanceStateCallback : nullptr;
    r.supportsPadding = 1;
    r.inputPadding = r.outputPadding = r.maskPadding = plugInDoesNotWantPadding;
    r.samplingSupport = o.samplingSupport;
    r.inputRate = r.maskRate = 1 << 16;
    r.colorServices = o.colorServices ? colorServicesCallback : nullptr;
    r.inLayerPlanes = r.outLayerPlanes = r.absLayerPlanes = layerPlanes;
    r.inTransparencyMask = r.outTransparencyMask = r.absTransparencyMask = transparency ? 1 : 0;
    r.inNonLayerPlanes = r.outNonLayerPlanes = r.absNonLayerPlanes = nonLayerPlanes;
    // Samples are interleaved: one column spans every plane, and the next plane sits one sample
    // further on.
    r.inColumnBytes = r.outColumnBytes = planes * bps;
    r.inPlaneBytes = r.outPlaneBytes = bps;
    r.descriptorParameters = o.scriptingRecord ? host.descriptorParameters : nullptr;
    r.errorString = nullptr;
    r.sSPBasic = nullptr;
    r.depth = doc.depth;

    host.bigDocument = BigDocumentStruct{};
    // A negative option leaves bigDocumentData null. Otherwise the 32-bit flag starts at the
    // option's value.
    if (o.bigDocument >= 0) {
        host.bigDocument.PluginUsing32BitCoordinates = o.bigDocument;
        host.bigDocument.imageSize32 = VPoint{doc.height, doc.width};
        host.bigDocument.filterRect32 = filter;
        host.bigDocument.floatCoord32 = floatCoord;
        host.bigDocument.wholeSize32 = VPoint{doc.height, doc.width};
        r.bigDocumentData = &host.bigDocument;
    }
    // The rectangles start empty, so nothing is delivered until the module asks.
    setRecordInRect(host, VRect{});
    setRecordOutRect(host, VRect{});
    setRecordMaskRect(host, VRect{});
    // A selection is on offer from the start, as the mask of the filter rectangle.
    if (hasMask) {
        setRecordMaskRect(host, filter);
        r.maskPadding = plugInWantsEdgeReplication;
        deliverMask(host);
        r.maskPadding = plugInDoesNotWantPadding;
    }
}

int16_t callSelector(Host& host, int16_t selector) {
    gActive = &host;
    int16_t result = 0;
    // Dialogs are dismissed only around the module call; the timing covers only the entry call.
    void* dismissal = host.options.dismissDialogs ? beginDialogDismissal(&host.dialogLog) : nullptr;
    auto start = std::chrono::steady_clock::now();
    if (selector == filterSelectorAbout)
        host.module->entry(selector, &host.about, &host.dataSlot, &result);
    else
        host.module->entry(selector, host.record.get(), &host.dataSlot, &result);
    SelectorCall call;
    call.milliseconds = millisecondsSince(start);
    endDialogDismissal(dismissal);
    // The active host is set again after the module returns, before output is committed.
    gActive = &host;
    // Output left pending by the module is written into the document after every selector except
    // About.
    if (selector != filterSelectorAbout) commitPendingOutput(host);
    call.selector = selector;
    call.result = result;
    call.handleLocksHeld = handleLocksHeld(host);
    call.bufferLocksHeld = bufferLocksHeld(host);
    call.liveHandles = liveHandles(host);
    host.calls.push_back(call);
    return result;
}

int16_t callAbout(Host& host) { return callSelector(host, filterSelectorAbout); }

OSErr advanceHostState(Host& host) {
    gActive = &host;
    ++host.advanceStateCalls;
    commitPendingOutput(host);
    const int32_t failAt = host.options.advanceStateFailAt;
    // Failure injection: -1 fails every call, while a positive n fails only the n-th call, counted
    // from 1. A failed call clears the buffers, logs the requested rectangles and returns the
    // configured error.
    if (failAt == -1 || (failAt > 0 && failAt == host.advanceStateCalls)) {
        host.in = DeliveredBuffer{};
        host.out = DeliveredBuffer{};
        host.mask = DeliveredBuffer{};
        FilterRecord& r = *host.record;
        r.inData = r.outData = r.maskData = nullptr;
        AdvanceRecord log;
        log.inRect = requestedInRect(host);
        log.outRect = requestedOutRect(host);
        log.maskRect = requestedMaskRect(host);
        log.result = host.options.advanceStateError;
        host.advanceLog.push_back(log);
        return host.options.advanceStateError;
    }
    // Earlier output was committed above, before the new request is delivered.
    return deliverRequestedBuffers(host, false);
}

RunReport runFilter(Host& host) {
    RunReport report;
    if (host.options.freshState) dropModuleBlocks(host);
    prepareRecord(host);
    const size_t firstCall = host.calls.size();
    // Keeps the first non-zero result, so later selector results do not hide the first error.
    auto note = [&report](int16_t result) {
        if (report.result == 0) report.result = result;
        return result;
    };

    bool go = true;
    if (!host.options.skipParameters) go = note(callSelector(host, filterSelectorParameters)) == 0;
    if (go) go = note(callSelector(host, filterSelectorPrepare)) == 0;
    // Finish runs whenever Start returned 0, even when the loop stopped on an error or a cap.
    if (go) {
        auto start = std::chrono::steady_clock::now();
        const double startThread = threadMilliseconds();
        report.startResult = note(callSelector(host, filterSelectorStart));
        report.startMilliseconds = millisecondsSince(start);
        if (startThread >= 0) report.startThreadMilliseconds = threadMilliseconds() - startThread;
        report.started = true;
        if (report.startResult == 0) {
            // The host's own loop: deliver what the module asks for until it asks for nothing.
            while (anyRectRequested(host)) {
                // The cap ends the loop when the Continue count reaches maxContinueCalls. With 2,
                // two Continue calls run and the next pass stops as exhausted.
                if (report.continueCalls == host.options.maxContinueCalls) {
                    report.continueLoopExhausted = true;
                    break;
                }
                OSErr delivered = deliverRequestedBuffers(host, true);
                if (delivered != noErr) {
                    note(delivered);
                    break;
                }
                ++report.continueCalls;
                if (note(callSelector(host, filterSelectorContinue)) != 0) break;
            }
            note(callSelector(host, filterSelectorFinish));
            report.finished = true;
            if (host.options.advanceAfterFinish) {
                // An extra advanceState after Finish, with the output it delivers committed to the
                // document.
                advanceHostState(host);
                commitPendingOutput(host);
            }
        }
    }
    // Only this run's calls go into the report; host.calls keeps every run.
    report.calls.assign(host.calls.begin() + static_cast<std::ptrdiff_t>(firstCall), host.calls.end());
    // The host blends through the selection only after a run that started and returned 0.
    if (report.result == 0 && report.started && host.options.hostBlendsSelection) blendThroughSelection(host);
    // Reverting restores the snapshot and clears the written-pixel record.
    if (report.result != 0 && host.options.revertOnError) {
        host.document->pixels = host.source;
        host.written.reset(host.document->width, host.document->height);
    }
    // Nothing the module was handed survives the run.
    host.in = DeliveredBuffer{};
    host.out = DeliveredBuffer{};
    host.mask = DeliveredBuffer{};
    host.outPending = false;
    FilterRecord& r = *host.record;
    r.inData = r.outData = r.maskData = nullptr;
    return report;
}

int32_t handleLocksHeld(const Host& host) { return locksHeld(host.handles); }
int32_t bufferLocksHeld(const Host& host) { return locksHeld(host.buffers); }
int32_t liveHandles(const Host& host) { return liveObjects(host.handles); }
int32_t liveBuffers(const Host& host) { return liveObjects(host.buffers); }

LeakReport leakReport(const Host& host) {
    LeakReport report;
    // A live handle's cell data address equals the handle, so the module's two blocks are left out
    // of the count.
    const void* kept[2] = {host.record->parameters, reinterpret_cast<const void*>(host.dataSlot)};
    for (const auto& cell : host.handles.cells) {
        if (!cell->live) continue;
        const void* key = &cell->data;
        if (key != kept[0] && key != kept[1]) ++report.handles;
    }
    report.buffers = liveObjects(host.buffers);
    report.doubleDisposals = host.handles.stats.doubleDisposals + host.buffers.stats.doubleDisposals;
    report.unknownDisposals = host.handles.stats.unknownDisposals + host.buffers.stats.unknownDisposals;
    return report;
}

// For example: "handles 5 allocated, 1 leaked; buffers 2 allocated, 0 leaked". Disposal and unlock
// counts are added only when non-zero.
std::string describeLeaks(const Host& host) {
    LeakReport leaks = leakReport(host);
    std::string text = "handles " + std::to_string(host.handles.stats.allocations) + " allocated, " +
                       std::to_string(leaks.handles) + " leaked; buffers " +
                       std::to_string(host.buffers.stats.allocations) + " allocated, " +
                       std::to_string(leaks.buffers) + " leaked";
    if (leaks.doubleDisposals) text += "; " + std::to_string(leaks.doubleDisposals) + " double disposals";
    if (leaks.unknownDisposals) text += "; " + std::to_string(leaks.unknownDisposals) + " unknown disposals";
    const int32_t extra = host.handles.stats.extraUnlocks + host.buffers.stats.extraUnlocks;
    if (extra) text += "; " + std::to_string(extra) + " extra unlocks";
    return text;
}

}  // namespace qhost
