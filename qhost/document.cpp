// The stand-in host's in-memory document.
#include "qhost/document.h"

#include <cmath>
#include <cstring>

#include "qhost/system.h"

namespace qhost {

// Allocates rowBytes × height zero bytes, so 100×50 RGB at 8 bits gives 300-byte rows and 15000
// bytes. The mask starts empty.
Document makeDocument(int32_t width, int32_t height, int32_t depth, int32_t colorPlanes,
                      bool hasAlpha) {
    Document doc;
    doc.width = width;
    doc.height = height;
    doc.depth = depth;
    doc.colorPlanes = colorPlanes;
    doc.hasAlpha = hasAlpha;
    const size_t size = documentRowBytes(doc) * static_cast<size_t>(height);
    reserveLargePages(&doc.pixels, size);
    doc.pixels.assign(size, 0);
    return doc;
}

int32_t samplePlanes(const Document& doc) { return doc.colorPlanes + (doc.hasAlpha ? 1 : 0); }

// Depths 8, 16 and 32 give 1, 2 and 4 bytes.
int32_t bytesPerSample(const Document& doc) { return doc.depth / 8; }

size_t documentRowBytes(const Document& doc) {
    return static_cast<size_t>(doc.width) * samplePlanes(doc) * bytesPerSample(doc);
}

// The offset is y × rowBytes + (x × planes + plane) × bytes. For RGBA at 16 bits and width 10, x
// 3, y 2, plane 1 gives 2×80 + 13×2 = 186. Callers must keep x, y and plane in range.
uint8_t* sampleAddress(Document& doc, int32_t x, int32_t y, int32_t plane) {
    return doc.pixels.data() + static_cast<size_t>(y) * documentRowBytes(doc) +
           (static_cast<size_t>(x) * samplePlanes(doc) + plane) * bytesPerSample(doc);
}

const uint8_t* sampleAddress(const Document& doc, int32_t x, int32_t y, int32_t plane) {
    // Reuses the same arithmetic; nothing is written through the cast.
    return sampleAddress(const_cast<Document&>(doc), x, y, plane);
}

float getSample(const Document& doc, int32_t x, int32_t y, int32_t plane) {
    const uint8_t* p = sampleAddress(doc, x, y, plane);
    if (doc.depth == 8) return *p;
    if (doc.depth == 16) {
        // Copied with memcpy because the address need not be aligned for uint16 or float.
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void setSample(Document& doc, int32_t x, int32_t y, int32_t plane, float value) {
    uint8_t* p = sampleAddress(doc, x, y, plane);
    // Values are clamped, then truncated: 254.7 stores 254 and -3 stores 0. Floats are stored
    // unclamped.
    if (doc.depth == 8) {
        *p = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    } else if (doc.depth == 16) {
        uint16_t v = static_cast<uint16_t>(value < 0 ? 0 : value > 65535 ? 65535 : value);
        std::memcpy(p, &v, 2);
    } else {
        std::memcpy(p, &value, 4);
    }
}

float fullSampleValue(const Document& doc) {
    return doc.depth == 8 ? 255.0f : doc.depth == 16 ? 32768.0f : 1.0f;
}

void addOpaqueAlpha(Document& doc) {
    if (doc.hasAlpha) return;
    // Colour bytes are copied pixel by pixel and alpha is set to full. The mask carries over, and
    // the whole document is then replaced.
    Document out = makeDocument(doc.width, doc.height, doc.depth, doc.colorPlanes, true);
    out.mask = doc.mask;
    const float full = fullSampleValue(doc);
    for (int32_t y = 0; y < doc.height; ++y) {
        for (int32_t x = 0; x < doc.width; ++x) {
            std::memcpy(sampleAddress(out, x, y, 0), sampleAddress(doc, x, y, 0),
                        static_cast<size_t>(doc.colorPlanes) * bytesPerSample(doc));
            setSample(out, x, y, doc.colorPlanes, full);
        }
    }
    doc = std::move(out);
}

void fillTestPattern(Document& doc) {
    const float full = fullSampleValue(doc);
    const int32_t planes = samplePlanes(doc);
    for (int32_t y = 0; y < doc.height; ++y) {
        for (int32_t x = 0; x < doc.width; ++x) {
            for (int32_t p = 0; p < planes; ++p) {
                // Distinct per plane and position, never exactly 0 or full so clipping shows.
                float t = static_cast<float>((x * 7 + y * 13 + p * 61) % 251 + 2) / 256.0f;
                // The transparency plane instead cycles from 0.25 to 0.75 of full along diagonals.
                if (p == doc.colorPlanes) t = 0.25f + 0.5f * static_cast<float>((x + y) % 5) / 4.0f;
                float v = t * full;
                // Integer depths take whole values; float documents keep the fraction.
                if (doc.depth != 32) v = std::floor(v);
                setSample(doc, x, y, p, v);
            }
        }
    }
}

void makeEllipseMask(Document& doc) {
    doc.mask.assign(static_cast<size_t>(doc.width) * doc.height, 0);
    const double cx = doc.width / 2.0, cy = doc.height / 2.0;
    const double rx = doc.width * 0.4, ry = doc.height * 0.4;
    const double soft = 4.0;  // pixels of fall-off at the edge
    for (int32_t y = 0; y < doc.height; ++y) {
        for (int32_t x = 0; x < doc.width; ++x) {
            // The distance is measured from the pixel centre and scaled by the radii, which are
            // 40% of each side.
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            double r = std::sqrt(dx * dx + dy * dy);
            // The fall-off is measured in pixels of the smaller radius. For 100×100, r 0.95 gives
            // 0.05×40/4 = 0.5, which stores 128.
            double edge = (1.0 - r) * (rx < ry ? rx : ry) / soft;
            double m = edge <= 0 ? 0 : edge >= 1 ? 1 : edge;
            doc.mask[static_cast<size_t>(y) * doc.width + x] =
                static_cast<uint8_t>(std::lround(m * 255.0));
        }
    }
}

}  // namespace qhost
