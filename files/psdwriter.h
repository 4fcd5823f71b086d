// The layered PSD document: one layer with transparency, a composite over a checkerboard, and
// the image resources (resolution, print settings, home page, ICC profile, IPTC, EXIF).
#pragma once
#include <cstdint>

#include "files/filestream.h"

struct PyramidImage;
struct IptcBlock;
struct ExifBlock;

// The description of one export.
struct PsdExportInfo {
  int32_t channels;         // channels of each layer
  int32_t layerCount;
  int32_t width, height;
  int32_t firstLayer;       // number of the first layer to render
  int32_t exportKind;       // handed to the export render: 3 filter size, 6 chosen size
  int32_t reserved;
  int32_t bytesPerChannel;  // 1, 2 or 4
  uint8_t flat;             // set: the document would have no layers
  uint8_t alreadyRendered;  // set with one layer: the export image is not rendered again
  int32_t layerIndex;
};

constexpr int32_t kPsdMaxSide = 30000;
constexpr int32_t kPsdWritten = 1;         // writePsdDocument: the document was written
constexpr int32_t kPsdNoExportImage = -99;  // the export image could not be created
constexpr const char* kPsdLayerName = "layer 1";

// Renders one layer of the document into the export image; false when it could not, which ends
// the document unwritten.
typedef bool (*PsdLayerRenderer)(void* context, PyramidImage* image, int32_t layer,
                                 const PsdExportInfo* info);

// What a document is made of beside its description.
struct PsdDocumentParts {
  PyramidImage* image;          // the export image, width x height, format by bytesPerChannel
  PsdLayerRenderer renderLayer;  // null: the image already holds the pixels
  void* context;
  const uint8_t* iccData;  // the host's colour profile; none when null or iccSize <= 0
  int32_t iccSize;
  IptcBlock* iptc;  // set up by the caller, built by the writer (without the JPEG prefix)
  ExifBlock* exif;  // set up by the caller, built by the writer (without the identifier)
  int32_t layersWritten;  // progress: layers whose planes are written
};

// Sizes of a document, in 64 bits so that no document too large for the format can wrap.
struct PsdDocumentMeasure {
  int64_t resources;         // the image resources after their length field
  int64_t layerInfoContent;  // layer count, records and planes
  int64_t layerSection;      // the layer and mask information after its length field
  int64_t channelLength;     // one plane with its compression word
  int64_t total;             // the whole file
};

// The PixelFormat of the export image for a sample size.
int32_t psdImageFormat(int32_t bytesPerChannel);
// Sizes of the document with metadata blocks of the given built sizes.
PsdDocumentMeasure measurePsdDocument(const PsdExportInfo* info, int32_t iccSize,
                                      int32_t iptcSize, int32_t exifSize);
// False for documents beyond the format: a side outside 1..30000, a sample size other than
// 1, 2 and 4, or a section or plane longer than a 32-bit length field can say.
bool psdDocumentFits(const PsdExportInfo* info, const PsdDocumentMeasure& measure);

// The metadata of an export: the IPTC block with the HDR keywords of 32-bit documents and the
// filter's own, and an empty EXIF block.
void setUpPsdMetadata(IptcBlock* iptc, ExifBlock* exif, const PsdExportInfo* info);

// Writes one document into a file opened for writing, rendering each layer before its planes,
// ends the file and closes it. kPsdWritten, kPsdNoExportImage (file closed, nothing written) or
// kFileWriteFailed (a write or a layer's render failed: the replacement is discarded, any old
// file kept).
int32_t writePsdDocument(FileStream* file, const PsdExportInfo* info, PsdDocumentParts* parts);

// The whole export of a document into a named file: refuses documents beyond the format and
// creates the export image before the file is touched, then writes it and frees the image.
// 0, kFileWriteFailed (also for a refused document), kPsdNoExportImage, or the open's status.
FileStatus savePsdDocument(const FileSpec* spec, const PsdExportInfo* info,
                           PsdDocumentParts* parts);

// One plane: channel 1 red, 2 green, 3 blue, anything else alpha; with the checkerboard, the
// colour flattened over it (16-bit alpha as 65535). Measuring returns the plane's size; writing
// returns the status of the writes.
int64_t writePsdChannel(int32_t channel, bool withCompressionWord, const PyramidImage* image,
                        const PsdExportInfo* info, FileStream* file, bool measureOnly,
                        bool checkerboard);
// One plane of raw float samples, in 400-byte pieces.
FileStatus writePsdFloatChannel(int32_t channel, bool withCompressionWord,
                                const PyramidImage* image, const PsdExportInfo* info,
                                FileStream* file);
// One layer record; returns its size.
int64_t writePsdLayerRecord(int32_t layer, const PsdExportInfo* info, FileStream* file,
                            bool measureOnly, const char* name, int32_t opacity);
