// advanceState: writing the module's output back and delivering the requested in, out and mask
// buffers (planes, paddings, sampling rates, row padding).
#include "qhost/delivery.h"

#include <cstring>

namespace qhost {
namespace {

constexpr int64_t kRowsAhead = 4;  // rows whose pixels are asked for ahead of the copy
constexpr int64_t kMaxDelivery = int64_t(1) << 31;  // bytes; larger requests fail with -108

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A position of the request in the document at the sampling rate.
int64_t toDoc(int64_t v, Fixed rate) { return floorDiv(v * rate, int64_t(1) << 16); }

// Where delivered samples come from: the document's pixels or its mask.
struct Source {
    uint8_t* base;
    int32_t width, height;
    size_t rowBytes;
    size_t pixelBytes;  // bytes per pixel in the source
    size_t offset;      // byte offset of the first delivered plane within a pixel
    size_t copyBytes;   // bytes delivered per pixel
    int32_t depth;      // 8, 16 or 32 (the mask is 8)
    // The unfiltered copy, laid out as `base`, read instead of it where `written` tells that
    // the document still holds the same bytes; null when `base` is to be read everywhere.
    const uint8_t* clean = nullptr;
    const WrittenBlocks* written = nullptr;
};

// Asks for the cache lines of `bytes` at `at` ahead of their use: the rows a delivery copies lie
// a document row apart, too far for the processor to foresee the next one.
void prefetchBytes(const uint8_t* at, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 64) __builtin_prefetch(at + i);
    if (bytes) __builtin_prefetch(at + bytes - 1);
}

const uint8_t* sourcePixel(const Source& s, int64_t x, int64_t y) {
    return s.base + static_cast<size_t>(y) * s.rowBytes + static_cast<size_t>(x) * s.pixelBytes + s.offset;
}

// The base to read pixels [x0, x1) of document row y from: the unfiltered copy where the
// document is unwritten there, else the document.
const uint8_t* rowBase(const Source& s, int64_t y, int64_t x0, int64_t x1) {
    return s.clean && s.written->clean(y, x0, x1) ? s.clean : s.base;
}

// Whether no pixel of `rect` (inside the document) was written.
bool cleanRect(const WrittenBlocks& written, VRect rect) {
    for (int64_t y = rect.top; y < rect.bottom; y += int64_t(1) << WrittenBlocks::kShift)
        if (!written.clean(y, rect.left, rect.right)) return false;
    return written.clean(int64_t(rect.bottom) - 1, rect.left, rect.right);
}

// A constant padding value 0..255 in the sample's own scale.
void writeConstant(uint8_t* dst, const Source& s, int16_t value) {
    const size_t bps = static_cast<size_t>(s.depth / 8);
    for (size_t i = 0; i < s.copyBytes; i += bps) {
        if (s.depth == 8) {
            dst[i] = static_cast<uint8_t>(value);
        } else if (s.depth == 16) {
            uint16_t v = static_cast<uint16_t>((value * 32768 + 127) / 255);
            std::memcpy(dst + i, &v, 2);
        } else {
            float v = static_cast<float>(value) / 255.0f;
            std::memcpy(dst + i, &v, 4);
        }
    }
}

// The buffer's memory for `size` bytes: kept from the last delivery of the same size (a host
// reuses its buffers; a module holds none past the next call), else fresh and exactly that size,
// so a sanitizer sees any read past the last row. The caller writes every byte.
void provideStorage(DeliveredBuffer* buffer, size_t size) {
    if (!buffer->storage || buffer->size != size) {
        buffer->storage.reset();
        buffer->storage.reset(new uint8_t[size]);
    }
    buffer->size = size;
    buffer->data = buffer->storage.get();
    buffer->inPlace = false;
}

// Hands out the request as a place in the source's own memory, rows a source row apart, when
// nothing need be made for it: whole pixels at rate 1 inside the image and no row padding asked
// for. False when it is to be copied (a request too large to copy fails there as before). The
// buffer's storage stays for later copies.
bool deliverInPlace(const Source& s, VRect rect, Fixed rate, int32_t rowPadding, DeliveredBuffer* buffer) {
    if (rate <= 0) rate = 1 << 16;
    const int64_t w = int64_t(rect.right) - rect.left, h = int64_t(rect.bottom) - rect.top;
    if (w <= 0 || h <= 0 || s.copyBytes != s.pixelBytes || rate != 1 << 16 || rowPadding != 0 || rect.left < 0 ||
        rect.top < 0 || rect.right > s.width || rect.bottom > s.height || s.rowBytes > INT32_MAX)
        return false;
    const int64_t copiedRowBytes = w * static_cast<int64_t>(s.copyBytes);
    if (copiedRowBytes > INT32_MAX || copiedRowBytes * h > kMaxDelivery) return false;
    buffer->rect = rect;
    buffer->data = s.base + static_cast<size_t>(rect.top) * s.rowBytes + static_cast<size_t>(rect.left) * s.pixelBytes;
    buffer->rowBytes = static_cast<int32_t>(s.rowBytes);
    buffer->inPlace = true;
    return true;
}

// Pixels x0..x1 - 1 of a row that lie outside the image (or are sampled one by one): the
// sampled document pixel, the padding, or zero.
void fillPixels(uint8_t* row, const Source& s, VRect rect, int16_t padding, bool rowInside, int64_t dy,
                int64_t cy, int64_t x0, int64_t x1, Fixed rate) {
    for (int64_t x = x0; x < x1; ++x) {
        uint8_t* dst = row + x * static_cast<int64_t>(s.copyBytes);
        const int64_t dx = toDoc(rect.left + x, rate);
        if (rowInside && dx >= 0 && dx < s.width) {
            std::memcpy(dst, sourcePixel(s, dx, dy), s.copyBytes);
        } else if (padding == plugInWantsEdgeReplication) {
            const int64_t cx = dx < 0 ? 0 : dx >= s.width ? s.width - 1 : dx;
            std::memcpy(dst, sourcePixel(s, cx, cy), s.copyBytes);
        } else if (padding >= 0 && padding <= 255) {
            writeConstant(dst, s, padding);
        } else {
            std::memset(dst, 0, s.copyBytes);  // no padding: the samples are zero
        }
    }
}

// Fills `buffer` for a request in the sampled space of `rate`; an empty request gives no buffer.
OSErr fillBuffer(const Source& s, VRect rect, Fixed rate, int16_t padding, int32_t rowPadding,
                 DeliveredBuffer* buffer) {
    buffer->rect = rect;
    buffer->rowBytes = 0;
    buffer->data = nullptr;
    buffer->inPlace = false;
    const int64_t w = int64_t(rect.right) - rect.left, h = int64_t(rect.bottom) - rect.top;
    auto none = [buffer](OSErr result) {
        buffer->storage.reset();
        buffer->size = 0;
        return result;
    };
    if (w <= 0 || h <= 0 || s.copyBytes == 0) return none(noErr);
    if (rate <= 0) rate = 1 << 16;

    if (padding == plugInWantsErrorOnBoundsException) {
        if (toDoc(rect.left, rate) < 0 || toDoc(rect.top, rate) < 0 ||
            toDoc(int64_t(rect.right) - 1, rate) >= s.width || toDoc(int64_t(rect.bottom) - 1, rate) >= s.height)
            return none(paramErr);
    }
    const int64_t rowBytes = w * static_cast<int64_t>(s.copyBytes) + rowPadding;
    if (rowBytes > INT32_MAX || rowBytes * h > kMaxDelivery) return none(memFullErr);
    provideStorage(buffer, static_cast<size_t>(rowBytes * h));
    buffer->rowBytes = static_cast<int32_t>(rowBytes);

    const bool wholePixels = s.copyBytes == s.pixelBytes;
    const size_t pixelBytes = s.copyBytes;
    // Whole pixels at rate 1 inside the image: a row copy each, from one base for the rectangle.
    if (wholePixels && rate == 1 << 16 && rect.left >= 0 && rect.top >= 0 && rect.right <= s.width &&
        rect.bottom <= s.height) {
        const uint8_t* base = s.base;
        if (s.clean && cleanRect(*s.written, rect)) base = s.clean;
        const uint8_t* from = base + static_cast<size_t>(rect.top) * s.rowBytes +
                              static_cast<size_t>(rect.left) * s.pixelBytes;
        const size_t bytes = static_cast<size_t>(w) * pixelBytes;
        uint8_t* to = buffer->data;
        for (int64_t y = 0; y < h; ++y, from += s.rowBytes, to += rowBytes) {
            if (y + kRowsAhead < h) prefetchBytes(from + kRowsAhead * s.rowBytes, bytes);
            std::memcpy(to, from, bytes);
            if (rowPadding > 0) std::memset(to + bytes, 0, static_cast<size_t>(rowPadding));
        }
        return noErr;
    }
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* row = buffer->data + y * rowBytes;
        const int64_t dy = toDoc(rect.top + y, rate);
        const bool rowInside = dy >= 0 && dy < s.height;
        const int64_t cy = dy < 0 ? 0 : dy >= s.height ? s.height - 1 : dy;
        // At rate 1 the columns inside the image form one run copied as a block (or pixel by
        // pixel when only some planes are delivered); the rest is sampled one by one.
        int64_t runStart = 0, runEnd = 0;
        if (rate == 1 << 16 && rowInside) {
            runStart = rect.left < 0 ? -int64_t(rect.left) : 0;
            if (runStart > w) runStart = w;
            runEnd = int64_t(s.width) - rect.left < w ? int64_t(s.width) - rect.left : w;
            if (runEnd < runStart) runEnd = runStart;
            const uint8_t* from = nullptr;
            if (runEnd > runStart) {
                const int64_t x0 = rect.left + runStart, x1 = rect.left + runEnd;
                from = sourcePixel(s, x0, dy) - s.base + rowBase(s, dy, x0, x1);
            }
            uint8_t* to = row + runStart * static_cast<int64_t>(pixelBytes);
            if (wholePixels && from) {
                const size_t bytes = static_cast<size_t>(runEnd - runStart) * pixelBytes;
                const int64_t ahead = toDoc(rect.top + y + kRowsAhead, rate);
                if (y + kRowsAhead < h && ahead < s.height) prefetchBytes(from + kRowsAhead * s.rowBytes, bytes);
                std::memcpy(to, from, bytes);
            } else {
                for (int64_t x = runStart; x < runEnd; ++x, to += pixelBytes, from += s.pixelBytes)
                    std::memcpy(to, from, pixelBytes);
            }
        }
        fillPixels(row, s, rect, padding, rowInside, dy, cy, 0, runStart, rate);
        fillPixels(row, s, rect, padding, rowInside, dy, cy, runEnd > runStart ? runEnd : runStart, w, rate);
        if (rowPadding > 0) std::memset(row + w * static_cast<int64_t>(pixelBytes), 0, static_cast<size_t>(rowPadding));
    }
    return noErr;
}

// Input comes from the unfiltered source, output buffers start from the document as written.
Source planeSource(Host& host, bool input, int16_t lo, int16_t hi) {
    Document& doc = *host.document;
    const size_t bps = static_cast<size_t>(bytesPerSample(doc));
    const bool fromSource = input && host.source.size() == doc.pixels.size();
    Source s{fromSource ? host.source.data() : doc.pixels.data(), doc.width, doc.height, documentRowBytes(doc),
             static_cast<size_t>(samplePlanes(doc)) * bps, 0, 0, doc.depth};
    if (lo <= hi) {
        s.offset = static_cast<size_t>(lo) * bps;
        s.copyBytes = static_cast<size_t>(hi - lo + 1) * bps;
    }
    if (!input && host.source.size() == doc.pixels.size()) {
        s.clean = host.source.data();
        s.written = &host.written;
    }
    return s;
}

// The plane range clipped to the planes the record offers.
void clipPlanes(const Host& host, int16_t* lo, int16_t* hi) {
    const int16_t last = static_cast<int16_t>(host.record->planes - 1);
    if (*lo < 0) *lo = 0;
    if (*hi > last) *hi = last;
}

// The out buffer as a copy of the in buffer just copied, when the two are the same request
// (rectangle, planes, full rate) inside the image and the document there is still unwritten:
// then both hold the unfiltered copy's bytes, and one block copy does. False when not.
bool deliverOutAsIn(Host& host, VRect outRect, int16_t outLo, int16_t outHi, Fixed inRate) {
    const Document& doc = *host.document;
    const DeliveredBuffer& in = host.in;
    const VRect r = in.rect;
    if (!in.data || in.inPlace || inRate != 1 << 16 || host.source.size() != doc.pixels.size() || in.loPlane != outLo ||
        in.hiPlane != outHi || r.top != outRect.top || r.left != outRect.left || r.bottom != outRect.bottom ||
        r.right != outRect.right || r.left < 0 || r.top < 0 || r.right > doc.width || r.bottom > doc.height)
        return false;
    if (!cleanRect(host.written, r)) return false;
    provideStorage(&host.out, in.size);
    std::memcpy(host.out.data, in.data, in.size);
    host.out.rect = outRect;
    host.out.rowBytes = in.rowBytes;
    return true;
}

// Whether the host blends output into the document by the selection as it writes it back.
bool hostAppliesMask(const Host& host) {
    const Document& doc = *host.document;
    return host.record->autoMask && host.record->haveMask &&
           doc.mask.size() == static_cast<size_t>(doc.width) * doc.height;
}

// Whether the host is set to make the run fail (refusals, an advanceState error, an abort). Such
// a module's input is copied: the document is restored from the unfiltered copy after a failed
// run, and a module that writes into its in buffer must not be able to change that copy.
bool injectsFaults(const HostOptions& o) {
    return o.advanceStateFailAt != 0 || o.abortFromCall > 0 || o.handleFaults.refuseAllocation != 0 ||
           o.handleFaults.lockNullFor != 0 || o.bufferFaults.refuseAllocation != 0 ||
           o.bufferFaults.lockNullFor != 0;
}

// Some hosts answer an empty request with a buffer of no bytes rather than none: a fresh
// allocation of size 0, so a sanitizer sees any read of it.
void answerEmptyRequest(DeliveredBuffer* buffer, VRect requested) {
    if (buffer->data || (requested.bottom > requested.top && requested.right > requested.left)) return;
    buffer->storage.reset(new uint8_t[0]);
    buffer->size = 0;
    buffer->data = buffer->storage.get();
    buffer->inPlace = false;
    buffer->rect = requested;
    buffer->rowBytes = 0;
}

void publish(Host& host) {
    FilterRecord& r = *host.record;
    r.inData = host.in.data;
    r.inRowBytes = host.in.rowBytes;
    r.outData = host.out.data;
    r.outRowBytes = host.out.rowBytes;
    r.maskData = host.mask.data;
    r.maskRowBytes = host.mask.rowBytes;
}

}  // namespace

void WrittenBlocks::reset(int32_t width, int32_t height) {
    wide = width > 0 ? ((width - 1) >> kShift) + 1 : 0;
    high = height > 0 ? ((height - 1) >> kShift) + 1 : 0;
    flags.assign(static_cast<size_t>(wide) * high, 0);
}

void WrittenBlocks::mark(int64_t top, int64_t left, int64_t bottom, int64_t right) {
    const int64_t width = int64_t(wide) << kShift, height = int64_t(high) << kShift;
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom > height) bottom = height;
    if (right > width) right = width;
    if (top >= bottom || left >= right) return;
    for (int64_t by = top >> kShift; by <= (bottom - 1) >> kShift; ++by)
        std::memset(&flags[static_cast<size_t>(by * wide + (left >> kShift))], 1,
                    static_cast<size_t>(((right - 1) >> kShift) - (left >> kShift) + 1));
}

bool WrittenBlocks::clean(int64_t y, int64_t left, int64_t right) const {
    if (y < 0 || (y >> kShift) >= high || left < 0 || left >= right || ((right - 1) >> kShift) >= wide) return false;
    const uint8_t* row = &flags[static_cast<size_t>((y >> kShift) * wide)];
    for (int64_t bx = left >> kShift; bx <= (right - 1) >> kShift; ++bx)
        if (row[bx]) return false;
    return true;
}

OSErr deliverMask(Host& host) {
    const FilterRecord& r = *host.record;
    Document& doc = *host.document;
    OSErr result = noErr;
    host.mask = DeliveredBuffer{};
    if (r.haveMask && doc.mask.size() == static_cast<size_t>(doc.width) * doc.height && !host.options.withholdMask) {
        Source s{doc.mask.data(), doc.width, doc.height, static_cast<size_t>(doc.width), 1, 0, 1, 8};
        Fixed rate = r.samplingSupport ? r.maskRate : 1 << 16;
        VRect rect = requestedMaskRect(host);
        const VPoint moved = host.options.maskOffset;
        if (moved.v != 0 || moved.h != 0) {
            rect = VRect{rect.top + moved.v, rect.left + moved.h, rect.bottom + moved.v, rect.right + moved.h};
            setRecordMaskRect(host, rect);
        }
        if (!deliverInPlace(s, rect, rate, host.options.rowPadding, &host.mask))
            result = fillBuffer(s, rect, rate, r.maskPadding, host.options.rowPadding, &host.mask);
    }
    host.mask.loPlane = 0;
    host.mask.hiPlane = host.mask.data ? 0 : -1;
    publish(host);
    return result;
}

OSErr deliverRequestedBuffers(Host& host, bool hostLoop) {
    FilterRecord& r = *host.record;
    AdvanceRecord log;
    log.hostLoop = hostLoop;
    log.inRect = requestedInRect(host);
    log.outRect = requestedOutRect(host);
    log.maskRect = requestedMaskRect(host);
    log.inLoPlane = r.inLoPlane;
    log.inHiPlane = r.inHiPlane;
    log.outLoPlane = r.outLoPlane;
    log.outHiPlane = r.outHiPlane;
    log.inputRate = r.inputRate;
    log.maskRate = r.maskRate;
    log.inputPadding = r.inputPadding;
    log.outputPadding = r.outputPadding;
    log.maskPadding = r.maskPadding;

    int16_t inLo = r.inLoPlane, inHi = r.inHiPlane, outLo = r.outLoPlane, outHi = r.outHiPlane;
    clipPlanes(host, &inLo, &inHi);
    clipPlanes(host, &outLo, &outHi);
    // Without sampling support the host ignores the rate, as a paint program would.
    const Fixed inRate = r.samplingSupport ? r.inputRate : 1 << 16;

    const int32_t rowPadding = host.options.rowPadding;
    // In buffers go in place only in the unfiltered copy, never in the document the out buffers
    // show; out buffers unless the host blends them in by the selection.
    const Source inSource = planeSource(host, true, inLo, inHi);
    const bool inPlace = host.source.size() == host.document->pixels.size() && !injectsFaults(host.options) &&
                         deliverInPlace(inSource, log.inRect, inRate, rowPadding, &host.in);
    OSErr result = noErr;
    if (!inPlace) result = fillBuffer(inSource, log.inRect, inRate, r.inputPadding, rowPadding, &host.in);
    host.in.loPlane = inLo;
    host.in.hiPlane = inHi;
    const Source outSource = planeSource(host, false, outLo, outHi);
    const bool outDelivered =
        result == noErr &&
        ((!hostAppliesMask(host) && deliverInPlace(outSource, log.outRect, 1 << 16, rowPadding, &host.out)) ||
         deliverOutAsIn(host, log.outRect, outLo, outHi, inRate));
    OSErr outResult = noErr;
    if (!outDelivered)
        outResult = fillBuffer(outSource, log.outRect, 1 << 16, r.outputPadding, rowPadding, &host.out);
    host.out.loPlane = outLo;
    host.out.hiPlane = outHi;
    if (result == noErr) result = outResult;
    OSErr maskResult = deliverMask(host);
    if (result == noErr) result = maskResult;
    if (result != noErr) {
        host.in = DeliveredBuffer{};
        host.out = DeliveredBuffer{};
        host.mask = DeliveredBuffer{};
    } else if (host.options.emptyBuffersNotNull) {
        answerEmptyRequest(&host.in, log.inRect);
        answerEmptyRequest(&host.out, log.outRect);
        answerEmptyRequest(&host.mask, requestedMaskRect(host));
    }
    host.outPending = host.out.data != nullptr;
    publish(host);

    log.inRowBytes = r.inRowBytes;
    log.outRowBytes = r.outRowBytes;
    log.maskRowBytes = r.maskRowBytes;
    log.inData = r.inData != nullptr;
    log.outData = r.outData != nullptr;
    log.maskData = r.maskData != nullptr;
    log.result = result;
    host.advanceLog.push_back(log);
    return result;
}

void commitPendingOutput(Host& host) {
    if (!host.outPending || !host.out.data) {
        host.outPending = false;
        return;
    }
    host.outPending = false;
    Document& doc = *host.document;
    const DeliveredBuffer& out = host.out;
    // Output in place is in the document already.
    if (out.inPlace) {
        host.written.mark(out.rect.top, out.rect.left, out.rect.bottom, out.rect.right);
        return;
    }
    const size_t bps = static_cast<size_t>(bytesPerSample(doc));
    const int32_t planes = out.hiPlane - out.loPlane + 1;
    const size_t pixelBytes = static_cast<size_t>(planes) * bps;
    const bool masked = hostAppliesMask(host);
    const int64_t w = int64_t(out.rect.right) - out.rect.left, h = int64_t(out.rect.bottom) - out.rect.top;
    const uint8_t* clean = host.source.size() == doc.pixels.size() ? host.source.data() : nullptr;
    if (!masked && planes == samplePlanes(doc)) {
        // Whole pixels: the part of each row inside the image at once; a row handed back
        // unchanged (as most are when a module only reads its out buffer) is not written again.
        const int64_t x0 = out.rect.left < 0 ? 0 : out.rect.left;
        const int64_t x1 = out.rect.right > doc.width ? doc.width : out.rect.right;
        const int64_t y0 = out.rect.top < 0 ? 0 : out.rect.top;
        const int64_t y1 = out.rect.bottom > doc.height ? doc.height : out.rect.bottom;
        if (x0 >= x1 || y0 >= y1) return;
        const size_t docRowBytes = documentRowBytes(doc), bytes = static_cast<size_t>(x1 - x0) * pixelBytes;
        // Unwritten rows are compared with the unfiltered copy's, which the delivery of this
        // rectangle most likely read last.
        const bool allClean = clean && cleanRect(host.written, VRect{int32_t(y0), int32_t(x0), int32_t(y1), int32_t(x1)});
        const size_t first = static_cast<size_t>(y0) * docRowBytes + static_cast<size_t>(x0) * pixelBytes;
        uint8_t* to = doc.pixels.data() + first;
        const uint8_t* src = out.data + static_cast<size_t>(y0 - out.rect.top) * out.rowBytes +
                             static_cast<size_t>(x0 - out.rect.left) * pixelBytes;
        for (int64_t dy = y0; dy < y1; ++dy, to += docRowBytes, src += out.rowBytes) {
            const uint8_t* before = to;
            if (allClean || (clean && host.written.clean(dy, x0, x1))) before = clean + (to - doc.pixels.data());
            if (dy + kRowsAhead < y1) prefetchBytes(before + kRowsAhead * docRowBytes, bytes);
            if (std::memcmp(before, src, bytes) != 0) {
                std::memcpy(to, src, bytes);
                host.written.mark(dy, x0, dy + 1, x1);
            }
        }
        return;
    }
    // Written pixel by pixel, the rectangle counts as written as a whole.
    host.written.mark(out.rect.top, out.rect.left, out.rect.bottom, out.rect.right);
    for (int64_t y = 0; y < h; ++y) {
        const int64_t dy = out.rect.top + y;
        if (dy < 0 || dy >= doc.height) continue;
        const uint8_t* row = out.data + y * out.rowBytes;
        for (int64_t x = 0; x < w; ++x) {
            const int64_t dx = out.rect.left + x;
            if (dx < 0 || dx >= doc.width) continue;
            const uint8_t* src = row + x * static_cast<int64_t>(pixelBytes);
            if (!masked) {
                std::memcpy(sampleAddress(doc, static_cast<int32_t>(dx), static_cast<int32_t>(dy), out.loPlane),
                            src, pixelBytes);
                continue;
            }
            // The host applies the selection itself: out blended over the old value by the mask.
            const double m = doc.mask[static_cast<size_t>(dy) * doc.width + dx] / 255.0;
            for (int32_t p = 0; p < planes; ++p) {
                const int32_t plane = out.loPlane + p;
                double before = getSample(doc, static_cast<int32_t>(dx), static_cast<int32_t>(dy), plane);
                double after;
                if (doc.depth == 8) after = src[p];
                else if (doc.depth == 16) { uint16_t v; std::memcpy(&v, src + 2 * p, 2); after = v; }
                else { float v; std::memcpy(&v, src + 4 * p, 4); after = v; }
                double v = before + (after - before) * m;
                if (doc.depth != 32) v = static_cast<double>(static_cast<int64_t>(v + 0.5));
                setSample(doc, static_cast<int32_t>(dx), static_cast<int32_t>(dy), plane, static_cast<float>(v));
            }
        }
    }
}

}  // namespace qhost
