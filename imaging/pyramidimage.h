// The framework's image: a tiled, mip-mapped pixel store in one of eight pixel formats.
#pragma once
#include <cstdint>

#include "host/pluginabi.h"
#include "imaging/kernels.h"

// How a buffer was allocated: -1 C heap, 0 global memory, else a host Buffer-suite id.
typedef intptr_t BufferId;

struct PluginData;

enum PixelFormat : int32_t {
  kFormatGrey8 = 0,      // one uint8
  kFormatGrey16 = 1,     // one uint16, 32768 = 1.0
  kFormatChannel16 = 2,  // one 16-bit channel
  kFormatRgba8 = 3,      // one uint32: R<<24 | G<<16 | B<<8 | A, whatever the byte order
  kFormatRgba16 = 4,     // four uint16 R, G, B, A, 32768 = 1.0
  kFormatGreyFloat = 5,  // one float
  kFormatTriple16 = 7,   // three int16
  kFormatRgbaFloat = 9,  // four floats R, G, B, A
};

// What the samplers do beyond a level's border; -1 also tells a rebuild to keep the levels.
enum EdgeMode : int32_t {
  kEdgeKeepLevels = -1,
  kEdgeClamp = 0,
  kEdgeWrap = 1,
  kEdgeWrapX = 2,
};

constexpr int kMaxPyramidLevels = 20;
constexpr int kImageTileShift = 9;
constexpr int kImageTileSize = 1 << kImageTileShift;  // tiles are 512 pixels wide, up to 512 rows
constexpr int kImageTileMask = kImageTileSize - 1;
constexpr int kMaxPixelBytes = 16;  // RGBA float

// pyramidState values.
constexpr int32_t kPyramidCreated = 0;
constexpr int32_t kPyramidLevel0Filled = 1;
constexpr int32_t kPyramidRebuilt = 2;

struct ImageTile {
  BufferId bufferId;
  void* data;    // 512 x rows pixels, rows 512 pixels apart
  int32_t y, x;  // first row and column within the level, multiples of 512
  int32_t rows;
};

struct PyramidImage {
  int32_t levelWidth[kMaxPyramidLevels], levelHeight[kMaxPyramidLevels];
  int32_t levelWidthCopy[kMaxPyramidLevels], levelHeightCopy[kMaxPyramidLevels];
  int32_t width, height;
  float maxXf[kMaxPyramidLevels], maxYf[kMaxPyramidLevels];
  int32_t maxX[kMaxPyramidLevels], maxY[kMaxPyramidLevels];
  int32_t topLevel;
  int64_t totalBytes;  // a float RGBA image of 100 megapixels exceeds 2^31 bytes
  int32_t bytesPerPixel, channels, bytesPerChannel;
  int32_t format;  // PixelFormat
  int32_t numTiles;
  ImageTile* tiles;
  BufferId tilesId;
  int32_t tilesReleased;
  int32_t firstTile[kMaxPyramidLevels], lastTile[kMaxPyramidLevels];
  int32_t tilesPerRow[kMaxPyramidLevels];
  BufferProcs* allocator;
  PluginData* owner;
  float invWidth[kMaxPyramidLevels], invHeight[kMaxPyramidLevels];
  float halfPixelX, halfPixelY;
  // width / 2^L and height / 2^L: unit coordinates to pixel positions of level L.
  float levelScaleX[kMaxPyramidLevels], levelScaleY[kMaxPyramidLevels];
  int32_t edgeMode;  // EdgeMode
  int32_t wrapType;  // WrapType, 3 (clamp) at creation
  int32_t pyramidState;
  float aspectX, aspectY;
  float invMaxValue, maxValue;
  uint8_t border;
  int32_t floatReduction;  // rebuild with the float reduction
  uint8_t owned;           // allocated by newPyramidImage, freed with its tiles
  // The lowest level above 0 that waits for its first reader (0: none waits). Its pixels, and
  // those of every level above it, are built from level 0 when something first reads them.
  int32_t pendingLevel;
  // Every tile's pixels in one block when it could be had (else each tile has its own); its
  // pages are first touched by whoever fills them, and it is kept when the image is created
  // again at the same size and format.
  void* block;
  BufferId blockId;
  size_t blockBytes;
  ResamplingKernels kernels;
};

// ---- formats ----
int32_t formatBytesPerPixel(int32_t format);
int32_t formatChannels(int32_t format);
int32_t formatBytesPerChannel(int32_t format);

// ---- creation and release ----
void initPyramidImage(PyramidImage* image, PluginData* owner);
bool createPyramidImage(PyramidImage* image, int32_t width, int32_t height, int32_t format,
                        int32_t edgeMode, bool border);
bool createImage(PyramidImage* image, int32_t width, int32_t height, int32_t format,
                 int32_t edgeMode);
bool createImageOfType(PyramidImage* image, int32_t width, int32_t height, int32_t type,
                       int32_t edgeMode);
PyramidImage* newPyramidImage(PluginData* owner, int32_t width, int32_t height, int32_t format,
                              int32_t edgeMode, bool border);
void freePyramidImage(PyramidImage* image);
#if defined(QM_TEST_HOOKS)
// Tests: the nth image creation that must allocate from now on fails as without memory (0: none
// does); whether it has since.
void failImageCreation(int32_t nth);
bool imageCreationWasRefused();
#endif
void freeImageBlock(PyramidImage* image);
// Fills the record's geometry and settings for a created image (tiles already in place).
void finishPyramidRecord(PyramidImage* image, int32_t width, int32_t height, int32_t format,
                         int32_t edgeMode, int32_t top, const int32_t sizes[][2]);
void clearPyramidImage(PyramidImage* image);
void deletePyramidImage(PyramidImage** image);

// ---- geometry ----
void levelSize(int32_t width, int32_t height, int32_t level, int32_t* levelWidth,
               int32_t* levelHeight);
int32_t topLevelIndex(int32_t width, int32_t height);
void getLevelRect(const PyramidImage* image, int32_t level, VRect* rect);
VRect levelRect(const PyramidImage* image, int32_t level);
VRect tileRect(const PyramidImage* image, int32_t index);
int32_t tilePixelCount(const PyramidImage* image, int32_t index);
int32_t ceilDivide(int32_t a, int32_t b);
int32_t tileCount(int32_t width, int32_t height, int32_t tileSize);
int32_t tileExtent(int32_t index, int32_t length, int32_t tileSize);
bool sameImageSize(const PyramidImage* a, const PyramidImage* b);
inline bool hasImageTiles(const PyramidImage* image) {
  return image && image->tiles && image->numTiles > 0;
}

// floor(log2 x) of a positive float, from its exponent bits.
int32_t floatExponent(float x);
// A quick single-precision log2 (0 for x <= 1).
float fastLog2(float x);

// Copies every tile when both images have the same geometry and format.
void copyImageTiles(PyramidImage* source, PyramidImage* destination);
