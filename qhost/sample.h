// The built-in sample picture (qhost/sample/coffee.png), compiled into the library.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qhost {
extern const uint8_t kSamplePicture[];
extern const size_t kSamplePictureSize;
}  // namespace qhost
