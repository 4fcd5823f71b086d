// Picture blocks of settings files and the thumbnail image of the run.
#include "files/thumbnail.h"

#include <cstring>
#include <vector>

#include "files/filestream.h"
#include "files/jpegglue.h"
#include "filterconfig.h"
#include "host/hostrecord.h"
#include "host/memory.h"
#include "host/preview.h"
#include "host/rects.h"
#include "host/renderpass.h"
#include "imaging/imagecopy.h"
#include "imaging/pixelaccess.h"
#include "imaging/pyramidimage.h"
#include "imaging/reduction.h"

// Whether the filter draws guides over its preview (filterconfig.h); the others' stored
// pictures are the preview as shown.
#ifndef QM_PREVIEW_GUIDES
#define QM_PREVIEW_GUIDES 0
#endif

#if defined(_WIN32)
#include "dialog/bitmapdraw.h"
#include "files/settingsfile.h"
#include "host/strings.h"
#endif

namespace {

// The run's thumbnail image, or null when there is no module data or the image has no tiles. Each
// function below leaves the picture alone when this is null.
PyramidImage* thumbnailImage() {
  PluginData* data = gModule.data;
  return data && hasImageTiles(&data->thumbnailImage) ? &data->thumbnailImage : nullptr;
}

// Both sides take the same value. The readers first set it to 0, so an absent or unread picture
// leaves 0, and drawThumbnail then draws nothing.
void setStoredThumbnailSize(int32_t side) {
  if (!gModule.data) return;
  gModule.data->thumbnailSize[0] = side;
  gModule.data->thumbnailSize[1] = side;
}

void notePictureRead() {
  if (gModule.data) gModule.data->pictureRead = 1;
}

// Keeps a stored side within 0..kThumbnailSide: -5 gives 0, 300 gives 128, and 64 stays 64.
int32_t clampSide(int32_t v) { return v < 0 ? 0 : v > kThumbnailSide ? kThumbnailSide : v; }

// A fresh RGBA8 picture whose pixels start transparent black, so a picture that fails to decode
// shows nothing of earlier memory.
bool createPicture(PyramidImage* picture, int32_t width, int32_t height) {
  // Callers free the picture even when creation fails, so it is initialised before createImage is
  // tried.
  initPyramidImage(picture, gModule.data);
  if (!createImage(picture, width, height, kFormatRgba8, 0)) return false;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) writePixelRgba8Direct(x, y, picture, 0, 0, 0, 0, 0);
  return true;
}

// A whole int32 of the file, or false at its end or on a failed read.
bool readWord(FileStream* file, int32_t* value, FileStatus* status) {
  // A read that reports success but moves the position by less than four bytes, as at the end of
  // the file, still returns false; *status keeps what readInt32BE reported.
  const int64_t before = file->position;
  *status = readInt32BE(file, value);
  return *status == kFileOk && file->position == before + 4;
}

}  // namespace

FileStatus writeEmptyRawThumbnail(FileStream* file) { return writeInt32BE(file, 0); }

FileStatus writeThumbnailBlock(FileStream* file, bool withHead, int32_t width, int32_t height,
                               int32_t quality, IptcBlock* iptc, ExifBlock* exif, bool wanted) {
  // Without a thumbnail image, a block with a head still gets the 0 "no picture" word, and a
  // headless block writes nothing. An unwanted picture writes 0 in either case.
  if (!thumbnailImage()) return withHead ? writeInt32BE(file, 0) : kFileOk;
  if (!wanted) return writeInt32BE(file, 0);
  PyramidImage picture;
  if (!createPicture(&picture, width, height)) {
    freePyramidImage(&picture);
    return withHead ? writeInt32BE(file, 0) : kFileOk;
  }
  copyThumbnailToImage(&picture);
  // The encoder writes the "no picture" head itself when the picture cannot be encoded: the
  // file stays whole, so only write failures count here.
  const int result = encodeJpegToFile(&picture, file, withHead, quality, 0, nullptr, iptc, exif);
  freePyramidImage(&picture);
  // A failed write outranks whatever the encoder returned; a negative encoder result is passed on
  // as the status.
  if (file->writeFailed) return kFileWriteFailed;
  return result < 0 ? static_cast<FileStatus>(result) : kFileOk;
}

FileStatus writeSettingsThumbnail(FileStream* file, int withThumbnail) {
  return writeThumbnailBlock(file, true, kThumbnailSide, kThumbnailSide, kThumbnailQuality, nullptr,
                             nullptr, withThumbnail != 0);
}

// Raw block layout: a presence word, then side and a reserved word, then side x side RGB bytes row
// by row; a side of 64 gives 12288 bytes.
FileStatus readRawThumbnail(FileStream* file) {
  setStoredThumbnailSize(0);
  FileStatus status = kFileOk;
  int32_t present = 0, size = 0, reserved = 0;
  // A zero presence word, or a file ending here, ends the block with the read's own status, which
  // can be kFileOk.
  if (!readWord(file, &present, &status) || present == 0) return status;
  if (!readWord(file, &size, &status) || !readWord(file, &reserved, &status)) return kFileReadFailed;
  if (size < 0 || size > kThumbnailSide) return kFileReadFailed;
  setStoredThumbnailSize(size);
  const int32_t bytes = size * size * 3;
  PyramidImage* thumbnail = thumbnailImage();
  PyramidImage picture;
  // When there is no image to fill, a zero side or no picture, the pixel bytes are skipped so the
  // next field is read in place.
  if (!thumbnail || size == 0 || !createPicture(&picture, size, size)) {
    // The picture exists only when createPicture was tried, that is with a thumbnail and a
    // positive side.
    if (thumbnail && size > 0) freePyramidImage(&picture);
    return skipFileBytes(file, bytes);
  }
  uint8_t row[3 * kThumbnailSide];
  for (int32_t y = 0; y < size && status == kFileOk; ++y) {
    int32_t count = 3 * size;
    status = readFileBytes(file, row, &count);
    if (status != kFileOk) break;
    for (int32_t x = 0; x < size; ++x)
      writePixelRgba8Direct(x, y, &picture, 0, row[3 * x], row[3 * x + 1], row[3 * x + 2], 255);
  }
  // Only a picture read whole replaces the thumbnail and sets the picture-read flag; a short read
  // leaves the old thumbnail.
  if (status == kFileOk) {
    resetThumbnailImage();
    rebuildPyramid(&picture);
    setThumbnailFromImage(&picture);
    notePictureRead();
  }
  freePyramidImage(&picture);
  return status;
}

// JPEG block layout: a presence word, width, height and byte count, then the count bytes. The
// stored size takes only the clamped width, for both sides.
FileStatus readJpegThumbnail(FileStream* file) {
  setStoredThumbnailSize(0);
  FileStatus status = kFileOk;
  int32_t present = 0, width = 0, height = 0, count = 0;
  if (!readWord(file, &present, &status) || present == 0) return status;
  if (!readWord(file, &width, &status) || !readWord(file, &height, &status) ||
      !readWord(file, &count, &status))
    return kFileReadFailed;
  width = clampSide(width);
  height = clampSide(height);
  setStoredThumbnailSize(width);
  // A negative count cannot be skipped, so the block fails before anything after it is read.
  if (count < 0) return kFileReadFailed;
  PyramidImage* thumbnail = thumbnailImage();
  // Decoded only when the presence word is 1, a thumbnail exists and the bytes fit the 49152-byte
  // buffer; every other block has its count bytes skipped.
  if (present < 2 && thumbnail && count <= kThumbnailMaxJpegBytes) {
    BufferId id = 0;
    void* buffer = allocHostBuffer(kThumbnailMaxJpegBytes, &id);
    if (buffer) {
      int32_t got = count;
      status = readFileBytes(file, buffer, &got);
      // After a failed read the whole buffer is zeroed and the decode below is not run.
      if (status != kFileOk) got = 0;
      // The decoder is handed the whole buffer: what lies past the stored bytes is zero.
      std::memset(static_cast<uint8_t*>(buffer) + got, 0, static_cast<size_t>(kThumbnailMaxJpegBytes - got));
      PyramidImage picture;
      if (!createPicture(&picture, width, height)) {
        freePyramidImage(&picture);
        freeHostBuffer(&buffer, &id);
        return status;
      }
      // When the read failed, the still transparent picture replaces the thumbnail and the
      // picture-read flag is set all the same.
      if (status == kFileOk)
        decodeJpegToImage(&picture, VRect{0, 0, height, width}, static_cast<const uint8_t*>(buffer),
                          kThumbnailMaxJpegBytes);
      rebuildPyramid(&picture);
      setThumbnailFromImage(&picture);
      freePyramidImage(&picture);
      notePictureRead();
      freeHostBuffer(&buffer, &id);
      return status;
    }
  }
  return skipFileBytes(file, count);
}

// Only an RGBA8 thumbnail is painted. Rows 0..127 fall from grey 255 to 128, and any row past 127
// stays at 128.
void resetThumbnailImage() {
  PyramidImage* thumbnail = thumbnailImage();
  if (!thumbnail || thumbnail->format != kFormatRgba8) return;
  for (int32_t y = 0; y < thumbnail->height; ++y) {
    const int32_t grey = 255 - (y > 127 ? 127 : y);
    for (int32_t x = 0; x < thumbnail->width; ++x) writePixelRgba8Direct(x, y, thumbnail, 0, grey, grey, grey, 255);
  }
  rebuildPyramid(thumbnail);
}

// The placeholder is painted first, so without source pixels the thumbnail shows it.
void makeThumbnailFromSource() {
  PyramidImage* thumbnail = thumbnailImage();
  if (!thumbnail) return;
  resetThumbnailImage();
  const PluginData* data = gModule.data;
  const int32_t width = data->imageWidth, height = data->imageHeight;
  if (!data->imageBuffer || width <= 0 || height <= 0 || data->imagePlanes <= 0) return;
#if QM_PREVIEW_GUIDES
  // The guides over the preview are for the person at the dialog, not for a picture kept in a
  // file: the picture comes from the preview rendered once more without them, and the preview
  // shown gets its own pixels back afterwards.
  const size_t bytes = static_cast<size_t>(data->imagePlanes) * static_cast<size_t>(data->imagePlaneSize);
  // A copy of the preview as shown. PutBack's destructor writes it back on every return below,
  // including the early one when the picture cannot be made.
  const std::vector<uint8_t> shown(data->imageBuffer, data->imageBuffer + bytes);
  setPreviewGuidesShown(false);
  renderToPreview();
  setPreviewGuidesShown(true);
  struct PutBack {
    const std::vector<uint8_t>& pixels;
    uint8_t* buffer;
    ~PutBack() {
      if (!pixels.empty()) std::memcpy(buffer, pixels.data(), pixels.size());
    }
  } putBack{shown, data->imageBuffer};
#endif
  // For a 300 x 200 image, side is 200 and the centred square starts 50 columns in.
  const int32_t side = width < height ? width : height;
  const VRect square = centerRect(VRect{0, 0, side, side}, VRect{0, 0, height, width});
  PyramidImage picture;
  if (!createPicture(&picture, side, side)) {
    freePyramidImage(&picture);
    return;
  }
  const uint8_t* planes[3];
  for (int p = 0; p < 3; ++p) {
    // With fewer than three planes, plane 0 feeds all three channels, giving grey.
    const int plane = data->imagePlanes < 3 ? 0 : p;
    planes[p] = data->imageBuffer + static_cast<intptr_t>(plane) * data->imagePlaneSize;
  }
  for (int32_t y = 0; y < side; ++y) {
    // Planes are imagePlaneSize bytes apart, and each row is width bytes within a plane.
    const intptr_t row = static_cast<intptr_t>(square.top + y) * width + square.left;
    for (int32_t x = 0; x < side; ++x)
      writePixelRgba8Direct(x, y, &picture, 0, planes[0][row + x], planes[1][row + x], planes[2][row + x], 255);
  }
  rebuildPyramid(&picture);
  copyImage(&picture, thumbnail);
  freePyramidImage(&picture);
}

// Thumbnail to image; nothing happens when either side is missing.
void copyThumbnailToImage(PyramidImage* image) {
  PyramidImage* thumbnail = thumbnailImage();
  if (thumbnail && hasImageTiles(image)) copyImage(thumbnail, image);
}

// Image to thumbnail, the direction the readers use.
void setThumbnailFromImage(PyramidImage* image) {
  PyramidImage* thumbnail = thumbnailImage();
  if (thumbnail && hasImageTiles(image)) copyImage(image, thumbnail);
}

#if defined(_WIN32)
void drawThumbnail(void* window, VRect rect) {
  PyramidImage* thumbnail = thumbnailImage();
  const PluginData* data = gModule.data;
  // A zero stored size means no picture was read, so nothing is drawn.
  if (!thumbnail || data->thumbnailSize[0] == 0 || data->thumbnailSize[1] == 0) return;
  drawImageResampled(window, thumbnail, rect);
}

void previewSettingsThumbnail(const char* selectedPath, void* window, VRect rect) {
  // The placeholder is drawn first, so a selection without the settings extension, or one whose
  // path does not fit, shows only it.
  resetThumbnailImage();
  if (PyramidImage* thumbnail = thumbnailImage()) drawImageResampled(window, thumbnail, rect);
  if (!selectedPath || strFind(kSettingsExtension, selectedPath, 1) < 0) return;
  FileSpec spec;
  if (setFileSpecPath(&spec, selectedPath, kFileSpecPathCapacity) != kFileOk) return;
  uint8_t pictureRead = 0;
  // The file is opened through the settings reader, which can refill the thumbnail before it is
  // drawn again.
  openSettingsFile(&spec, 1, &pictureRead);
  drawThumbnail(window, rect);
}
#endif
