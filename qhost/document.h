// The stand-in host's in-memory document: interleaved samples, optional transparency and selection.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qhost {

// Samples are stored interleaved, colour planes first, then the transparency plane when present.
// 8-bit samples are bytes, 16-bit samples uint16 in 0..32768, 32-bit samples floats.
struct Document {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 8;        // bits per sample: 8, 16 or 32
    int32_t colorPlanes = 3;  // 1 grey or 3 RGB
    bool hasAlpha = false;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> mask;  // empty, or one byte per pixel (0 unselected .. 255 selected)
};

Document makeDocument(int32_t width, int32_t height, int32_t depth, int32_t colorPlanes,
                      bool hasAlpha);

int32_t samplePlanes(const Document& doc);  // colour planes plus transparency
int32_t bytesPerSample(const Document& doc);
size_t documentRowBytes(const Document& doc);
uint8_t* sampleAddress(Document& doc, int32_t x, int32_t y, int32_t plane);
const uint8_t* sampleAddress(const Document& doc, int32_t x, int32_t y, int32_t plane);

// Sample values in the document's own scale (0..255, 0..32768 or the float itself).
float getSample(const Document& doc, int32_t x, int32_t y, int32_t plane);
void setSample(Document& doc, int32_t x, int32_t y, int32_t plane, float value);

// The value that stands for "full" in the document's scale: 255, 32768 or 1.
float fullSampleValue(const Document& doc);

// Adds an opaque transparency plane when the document has none.
void addOpaqueAlpha(Document& doc);

// A smooth deterministic picture with every sample different along a row, for tests.
void fillTestPattern(Document& doc);

// A soft elliptic selection inscribed in the document (255 inside, fading over a few pixels).
void makeEllipseMask(Document& doc);

}  // namespace qhost
