// Loading the host document into the source image: the delivered pixels packed into its
// format, the image's levels and the source a pass reads.
#include "imaging/hostload.h"

#include <cstring>
#include <type_traits>

#include "host/floatsamples.h"
#include "host/hostrecord.h"
#include "host/hosttiles.h"
#include "host/renderseams.h"
#include "host/session.h"
#include "imaging/imageops.h"
#include "imaging/pixelaccess.h"
#include "imaging/reduction.h"

int32_t hostPixelFormat() {
  switch (hostSampleBytes()) {
    case 4: return kFormatRgbaFloat;
    case 2: return kFormatRgba16;
    default: return kFormatRgba8;
  }
}

HostPixelLayout hostPixelLayout(const FilterRecord* record) {
  return HostPixelLayout{record->inHiPlane - record->inLoPlane + 1, hostSampleBytes(), record->planes < 3,
                         hasEditableTransparency(), record->inLayerPlanes};
}

size_t layoutPixelBytes(const HostPixelLayout& layout) {
  return static_cast<size_t>(layout.stride) * layout.sampleBytes;
}

namespace {

template <typename Sample>
void packRun(const HostPixelLayout& layout, const uint8_t* s, Sample* d, int32_t count, Sample opaque) {
  // Host rows need not be aligned to the sample size: samples are copied out.
  auto sample = [](const uint8_t* p, int32_t index) {
    Sample v;
    std::memcpy(&v, p + static_cast<size_t>(index) * sizeof(Sample), sizeof v);
    return v;
  };
  const size_t step = static_cast<size_t>(layout.stride) * sizeof(Sample);
  for (int32_t x = 0; x < count; ++x, s += step, d += 4) {
    const Sample first = sample(s, 0);
    d[0] = first;
    d[1] = layout.grey ? first : sample(s, 1);
    d[2] = layout.grey ? first : sample(s, 2);
    d[3] = layout.alpha ? sample(s, layout.alphaIndex) : opaque;
    if constexpr (std::is_same_v<Sample, float>) {
      for (int c = 0; c < 3; ++c) d[c] = usableColourSample(d[c]);
      d[3] = usableAlphaSample(d[3]);
    }
  }
}

// The packed word keeps red in its high byte whatever the platform's byte order.
void packRun8(const HostPixelLayout& layout, const uint8_t* s, uint32_t* d, int32_t count) {
  int32_t x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Colour pixels whose red, green and blue come first: a pixel's four bytes read as one word
  // hold red in the low byte, so reversing them puts it high. The fourth byte is alpha where
  // it follows blue, else whatever follows (the next pixel's red, or a plane not read) and made
  // opaque; the last pixel of a run is left to the loop below, which reads no further than it.
  const bool alphaFourth = layout.alpha && layout.alphaIndex == 3;
  if (!layout.grey && layout.stride >= 3 && (!layout.alpha || alphaFourth)) {
    const uint32_t opaque = alphaFourth ? 0u : 0xFF000000u;
    const int32_t words = layout.stride >= 4 ? count : count - 1;
    for (; x < words; ++x, s += layout.stride) {
      uint32_t word;
      std::memcpy(&word, s, sizeof word);
      d[x] = __builtin_bswap32(word | opaque);
    }
  }
#endif
  for (; x < count; ++x, s += layout.stride)
    d[x] = packRgba8(s[0], layout.grey ? s[0] : s[1], layout.grey ? s[0] : s[2],
                     layout.alpha ? s[layout.alphaIndex] : 255);
}

// 16-bit colour pixels whose red, green and blue come first: a pixel's first four samples copied
// at once, the fourth made opaque unless it is alpha; the last pixel of a run with three samples
// is left to packRun, which reads no further than it.
void packRun16(const HostPixelLayout& layout, const uint8_t* s, uint16_t* d, int32_t count) {
  int32_t x = 0;
  const bool alphaFourth = layout.alpha && layout.alphaIndex == 3;
  if (!layout.grey && layout.stride >= 3 && (!layout.alpha || alphaFourth)) {
    const size_t step = static_cast<size_t>(layout.stride) * sizeof(uint16_t);
    const int32_t whole = layout.stride >= 4 ? count : count - 1;
    for (; x < whole; ++x, s += step, d += 4) {
      std::memcpy(d, s, 4 * sizeof(uint16_t));
      if (!alphaFourth) d[3] = 32768;
    }
  }
  packRun<uint16_t>(layout, s, d, count - x, 32768);
}

}  // namespace

// `count` delivered pixels from s into the image's pixels at d, in the image's format.
void packPixels(const HostPixelLayout& layout, int32_t format, const uint8_t* s, void* d, int32_t count) {
  if (format == kFormatRgbaFloat)
    packRun<float>(layout, s, static_cast<float*>(d), count, 1.0f);
  else if (format == kFormatRgba16)
    packRun16(layout, s, static_cast<uint16_t*>(d), count);
  else
    packRun8(layout, s, static_cast<uint32_t*>(d), count);
}

void loadHostImageTiles(PyramidImage* image, PyramidImage* selection) {
  if (!image) return;
  const FilterRecord* record = gModule.record;
  const bool withSelection = selection && hasImageTiles(selection) && sameImageSize(selection, image) &&
                              selection->format == kFormatGrey8 && record && record->haveMask;
  if (withSelection) selection->pyramidState = kPyramidCreated;
  const HostTilesOutcome outcome = requestHostTiles(image, withSelection ? selection : nullptr);
  // A refused request leaves level 0 partly loaded: nothing of it is to be reduced or reused.
  image->pyramidState = outcome.failed ? kPyramidCreated : kPyramidLevel0Filled;
  if (withSelection && !outcome.failed) {
    if (outcome.selectionLost) {
      // Its memory goes: an export finds no selection and fails rather than show a wrong one.
      freePyramidImage(selection);
    } else {
      selection->pyramidState = kPyramidLevel0Filled;
      deferPyramidLevels(selection);
    }
  }
}

namespace {
// The image the document's selection is read into, made at the source's size; null when the
// host has no selection or the memory is not there (then no export can show the selection).
// Only a run that shows the dialog exports: a final render on its own reads no selection.
PyramidImage* selectionImageFor(PluginData* data, const PyramidImage* source) {
  WorkRecord* work = data->workRecord;
  if (!work) return nullptr;
  PyramidImage* selection = &work->selection;
  freePyramidImage(selection);
  if (!data->showDialog || !hostHaveMask() || !hasImageTiles(source)) return nullptr;
  if (!createPyramidImage(selection, source->levelWidth[0], source->levelHeight[0], kFormatGrey8, kEdgeClamp,
                          false))
    return nullptr;
  return selection;
}
}  // namespace

void loadSourceImage(PluginData* data) {
  PyramidImage* image = &data->engineImages[0];
  loadHostImageTiles(image, selectionImageFor(data, image));
  if (kSourceFloatReduction) image->floatReduction = 1;
  // A final render reads level 0 alone: the levels above wait until a pass asks for them. A
  // load in a run that was cancelled meanwhile is done again by the next pass.
  if (image->pyramidState == kPyramidLevel0Filled && currentResult() != userCanceledErr)
    deferPyramidLevels(image);
  // A load or rebuild cut off by a refused request or a cancel is done again by the next pass.
  gModule.parameters->engineImagesLoaded = image->pyramidState == kPyramidRebuilt ? 1 : 0;
  restorePreviewZoom(data, gModule.parameters->zoom);
}

namespace {
// The highest source level the current render pass reads, once its set-up has told (-1: not
// told, so every level may be read). Host thread only.
int32_t gPassSourceLevel = -1;
}  // namespace

namespace {
// The document's source image, and the one the current pass reads when that is another (an
// export's own source): both up to `level`.
void ensureSourceLevels(int32_t level) {
  PyramidImage* document = &gModule.data->engineImages[0];
  ensurePyramidLevels(document, level);
  PyramidImage* current = currentSourceImage();
  if (current != document) ensurePyramidLevels(current, level);
}
}  // namespace

void declarePassSourceLevel(int32_t level) {
  gPassSourceLevel = level;
  if (gModule.data && gModule.parameters) ensureSourceLevels(level);
}

void forgetPassSourceLevel() { gPassSourceLevel = -1; }

void ensureSourceLevelsForJobs(int32_t kind) {
  // The reductions are the building itself; loading writes level 0 and reads nothing.
  if (kind == kJobReduce || kind == kJobReduceFloat || kind == kJobHostTile || gPassSourceLevel >= 0 ||
      !gModule.data ||
      !gModule.parameters)
    return;
  ensureSourceLevels(kMaxPyramidLevels - 1);
}

PyramidImage* currentSourceImage() {
  PluginData* data = gModule.data;
  if (gModule.parameters->renderTarget == kTargetExport && data->workRecord) {
    WorkRecord* work = data->workRecord;
    return work->exportSource ? work->exportSource : &work->exportImage;
  }
  return &data->engineImages[0];
}

PyramidImage* exportSourceOfOtherGeometry() {
  PyramidImage* source = currentSourceImage();
  const PyramidImage* document = &gModule.data->engineImages[0];
  if (source == document || !hasImageTiles(source)) return nullptr;
  if (sameImageSize(source, document) && source->format == document->format) return nullptr;
  return source;
}
