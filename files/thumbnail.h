// The picture of a settings file: the two picture blocks of the file and the 128 x 128
// thumbnail image of the run that they fill and are made from.
#pragma once
#include <cstdint>

#include "files/filespec.h"
#include "host/pluginabi.h"

struct FileStream;
struct PyramidImage;
struct IptcBlock;
struct ExifBlock;

constexpr int32_t kThumbnailSide = 128;
constexpr int32_t kThumbnailQuality = 80;
constexpr int32_t kThumbnailMaxJpegBytes = 49152;

// The older picture block, written only as "no picture".
FileStatus writeEmptyRawThumbnail(FileStream* file);
// The JPEG picture block of the thumbnail image at width x height. Without the image, or when
// the picture is not wanted or cannot be made, the int32 0 ("no picture"; without the head only
// when not wanted). Returns the status of the file writes.
FileStatus writeThumbnailBlock(FileStream* file, bool withHead, int32_t width, int32_t height,
                               int32_t quality, IptcBlock* iptc, ExifBlock* exif, bool wanted);
// The picture block every settings file carries: 128 x 128 at quality 80 without metadata.
FileStatus writeSettingsThumbnail(FileStream* file, int withThumbnail);

// Readers of the two blocks, for every read mode: they clear the stored thumbnail size, and a
// picture they read replaces the thumbnail image, sets the stored size and the run's
// picture-read flag. A stored count that cannot be right (negative, a raw picture above 128 x
// 128, bytes beyond the file) ends the block with kFileReadFailed so that no field after it is
// read out of place.
FileStatus readRawThumbnail(FileStream* file);
FileStatus readJpegThumbnail(FileStream* file);

// The placeholder: row y grey 255 - y, opaque.
void resetThumbnailImage();
// The largest centred square of the document's 8-bit copy, resampled into the thumbnail image.
void makeThumbnailFromSource();
// The thumbnail into the image (resampled when the sizes differ).
void copyThumbnailToImage(PyramidImage* image);
// The image into the thumbnail image.
void setThumbnailFromImage(PyramidImage* image);

#if defined(_WIN32)
// The thumbnail resampled into the rectangle of the window, when a picture was read or made.
void drawThumbnail(void* window, VRect rect);
// The preview panel of the presets open dialog: the placeholder, then the selected file's
// picture when its name carries the settings extension.
void previewSettingsThumbnail(const char* selectedPath, void* window, VRect rect);
#endif
