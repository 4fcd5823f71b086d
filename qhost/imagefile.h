// Reading and writing documents as image files (PNG 8/16-bit, TIFF 8/16-bit and 32-bit float).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "qhost/document.h"

namespace qhost {

struct ReadOptions {
    int32_t depth = 0;   // 8, 16 or 32; 0 keeps the file's own (8, 16, float TIFF 32)
    bool grey = false;   // mix colour files down to one grey plane
    bool alpha = false;  // add an opaque transparency plane when the file has none
};

// Sample conversions: an 8-bit value v becomes v x 32768 / 255 rounded in a 16-bit document and
// v / 255 in a float one; 16-bit files (0..65535) map to 0..32768 rounded.
bool readImageFile(const std::string& path, const ReadOptions& options, Document* doc,
                   std::string* error);
bool decodePng(const uint8_t* data, size_t size, const ReadOptions& options, Document* doc,
               std::string* error);

// .png: 8-bit documents as 8-bit PNG, 16-bit (0..32768 to 0..65535) and float (clamped to 0..1)
// as 16-bit PNG. .tif/.tiff: 8- and 16-bit as integer TIFF, float documents as float TIFF.
bool writeImageFile(const std::string& path, const Document& doc, std::string* error);

// The built-in sample picture (600 x 400 RGB), decoded at the requested options.
bool loadSamplePicture(const ReadOptions& options, Document* doc, std::string* error);

}  // namespace qhost
