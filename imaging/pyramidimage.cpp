// PyramidImage creation, release, level geometry and tile copies.
#include "imaging/pyramidimage.h"

#include <atomic>
#include <cstring>

#include "host/hostrecord.h"
#include "host/memory.h"
#include "imaging/reduction.h"
#include "platform/platform.h"

// Builds and releases tiled pyramid images and answers questions about their geometry. The format
// tables give pixel sizes, levelSize and topLevelIndex fix each level's dimensions, and
// createPyramidImage lays out a tile table level by level and row by row, each tile 512 columns
// wide. That table is backed by one block or by per-tile buffers, and finishPyramidRecord then
// fills the derived per-level fields. initPyramidImage must run on a record before its first
// creation, because creation reads the tile and block fields to decide whether to reuse or free
// them. freePyramidImage releases tiles and block, and deletePyramidImage also frees a record made
// by newPyramidImage.
int32_t formatBytesPerPixel(int32_t format) {
  switch (format) {
    case kFormatGrey8: return 1;
    case kFormatGrey16:
    case kFormatChannel16: return 2;
    case kFormatRgba8: return 4;
    case kFormatRgba16: return 8;
    case kFormatGreyFloat: return 4;
    case kFormatTriple16: return 6;
    case kFormatRgbaFloat: return 16;
    default: return 0;
  }
}

int32_t formatChannels(int32_t format) {
  switch (format) {
    case kFormatGrey8:
    case kFormatGrey16:
    case kFormatChannel16:
    case kFormatGreyFloat: return 1;
    case kFormatTriple16: return 3;
    case kFormatRgba8:
    case kFormatRgba16:
    case kFormatRgbaFloat: return 4;
    default: return 0;
  }
}

// Channels times this equals formatBytesPerPixel for every listed format, which copyImageTiles
// relies on when it sizes its copies.
int32_t formatBytesPerChannel(int32_t format) {
  switch (format) {
    case kFormatGrey8:
    case kFormatRgba8: return 1;
    case kFormatGrey16:
    case kFormatChannel16:
    case kFormatRgba16:
    case kFormatTriple16: return 2;
    case kFormatGreyFloat:
    case kFormatRgbaFloat: return 4;
    default: return 0;
  }
}

// ---- geometry ----

namespace {

// One halving: the ceiling, and an odd result of 3 or more raised to the next even number.
int32_t halveLevelSide(int32_t n) {
  if (n <= 1) return n;
  int32_t half = (n + 1) / 2;
  // Example: 10 halves to 5, raised to 6; then 6 gives 3, raised to 4; then 2 and 1, so a 10-wide
  // side runs 10, 6, 4, 2, 1.
  if (half >= 3 && (half & 1)) ++half;
  return half;
}

}  // namespace

void levelSize(int32_t width, int32_t height, int32_t level, int32_t* levelWidth,
               int32_t* levelHeight) {
  int32_t w = width > 0 ? width : 0;
  int32_t h = height > 0 ? height : 0;
  for (int32_t l = 0; l < level; ++l) {
    // Both sides must reach 1 before levels empty: a 1000 x 1 image keeps halving its width while
    // the height stays 1.
    if (w <= 1 && h <= 1) {
      w = h = 0;  // past the 1 x 1 level every level is empty
      break;
    }
    w = halveLevelSide(w);
    h = halveLevelSide(h);
  }
  // A non-positive input side empties every level, level 0 included.
  if (w == 0 || h == 0) w = h = 0;
  *levelWidth = w;
  *levelHeight = h;
}

int32_t topLevelIndex(int32_t width, int32_t height) {
  int32_t top = 0;
  // Example: 2 x 2 has levels 2 x 2 and 1 x 1, then an empty one, so the top is 1; the bound keeps
  // the index below kMaxPyramidLevels.
  for (int32_t l = 1; l < kMaxPyramidLevels; ++l) {
    int32_t w, h;
    levelSize(width, height, l, &w, &h);
    if (w == 0 || h == 0) break;
    top = l;
  }
  return top;
}

void getLevelRect(const PyramidImage* image, int32_t level, VRect* rect) {
  *rect = levelRect(image, level);
}

VRect levelRect(const PyramidImage* image, int32_t level) {
  // A null image or a level outside the built ones gives an empty rectangle rather than reading
  // past the arrays.
  if (!image || level < 0 || level > image->topLevel || level >= kMaxPyramidLevels)
    return VRect{0, 0, 0, 0};
  return VRect{0, 0, image->levelHeight[level], image->levelWidth[level]};
}

VRect tileRect(const PyramidImage* image, int32_t index) {
  const ImageTile& t = image->tiles[index];
  // The column span is always the full 512 of tile width, padding included, while the row span is
  // the tile's real row count.
  return VRect{t.y, t.x, t.y + t.rows, t.x + kImageTileSize};
}

int32_t tilePixelCount(const PyramidImage* image, int32_t index) {
  if (!image || !image->tiles || index < 0 || index >= image->numTiles) return 0;
  // Counts the padded width: a tile of 76 rows gives 76 x 512 = 38912.
  return image->tiles[index].rows * kImageTileSize;
}

// Rounds up for non-negative a and positive b: 1100 over 512 gives 3.
int32_t ceilDivide(int32_t a, int32_t b) { return (a + b - 1) / b; }

int32_t tileCount(int32_t width, int32_t height, int32_t tileSize) {
  return ceilDivide(width, tileSize) * ceilDivide(height, tileSize);
}

int32_t tileExtent(int32_t index, int32_t length, int32_t tileSize) {
  int32_t last = ceilDivide(length, tileSize) - 1;
  // Example: length 1100 with 512-wide tiles gives last = 2, so tiles 0 and 1 get 512 and tile 2
  // gets 1100 - 1024 = 76.
  return index < last ? tileSize : length - tileSize * last;
}

bool sameImageSize(const PyramidImage* a, const PyramidImage* b) {
  return a->width == b->width && a->height == b->height;
}

int32_t floatExponent(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // The unbiased exponent field: 8.0f has field 130 and gives 3, while zero and subnormals give
  // -127.
  return static_cast<int32_t>((bits >> 23) & 255) - 127;
}

float fastLog2(float x) {
  if (x <= 1.0f) return 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const float e = static_cast<float>((bits >> 23) & 255);
  const float m = static_cast<float>(bits & 0x7FFFFF) * (1.0f / 8388608.0f);
  const float d = m - 0.5f;
  // Worked: x = 2 gives 128 - 126.9 + 0 - 0.1 = 1.0; x = 3, with m = 0.5, gives 1.6 against the
  // true 1.585.
  return e - 126.9f + m - d * 0.4f * d;
}

// ---- creation and release ----

#if defined(QM_TEST_HOOKS)
namespace {
// The tests' stand-in for memory that is not there: the creation that counts down to zero
// allocates nothing and fails. Atomic: a worker's job may create an image too.
std::atomic<int32_t> gCreationsBeforeFailure{0};
std::atomic<bool> gCreationRefused{false};

bool refuseThisCreation() {
  int32_t left = gCreationsBeforeFailure.load();
  // compare_exchange_weak reloads left on failure, so the loop retries until it takes one from the
  // current value or sees zero; only the caller that moves the count from 1 to 0 refuses.
  while (left > 0 && !gCreationsBeforeFailure.compare_exchange_weak(left, left - 1)) {
  }
  if (left != 1) return false;
  gCreationRefused = true;
  return true;
}
}  // namespace

void failImageCreation(int32_t nth) {
  // A negative count disarms the hook as 0 does, and the refusal flag is cleared for the next
  // check.
  gCreationsBeforeFailure = nth > 0 ? nth : 0;
  gCreationRefused = false;
}

bool imageCreationWasRefused() { return gCreationRefused; }
#else
namespace {
constexpr bool refuseThisCreation() { return false; }
}  // namespace
#endif

void initPyramidImage(PyramidImage* image, PluginData* owner) {
  image->block = nullptr;
  image->blockId = 0;
  image->blockBytes = 0;
  // The host's buffer procedures are used only when a host record exists.
  image->allocator = gModule.record ? hostBufferProcs() : nullptr;
  image->owner = owner;
  buildResamplingKernels(&image->kernels);
  image->numTiles = 0;
  image->tiles = nullptr;
  image->tilesId = 0;
  image->tilesReleased = 0;
}

bool createPyramidImage(PyramidImage* image, int32_t width, int32_t height, int32_t format,
                        int32_t edgeMode, bool border) {
  if (!image || width < 1 || height < 1) return false;
  // The same geometry again keeps its memory: only the record's settings start afresh.
  const bool same = image->tiles && image->block && image->width == width && image->height == height &&
                    image->format == format && image->tilesReleased == 0;
  if (!same && image->tiles) freePyramidImage(image);  // never leak an earlier use's tiles

  const int32_t bpp = formatBytesPerPixel(format);
  const int32_t top = topLevelIndex(width, height);
  int32_t sizes[kMaxPyramidLevels][2] = {};
  int64_t tiles = 0;
  for (int32_t l = 0; l <= top; ++l) {
    levelSize(width, height, l, &sizes[l][0], &sizes[l][1]);
    tiles += tileCount(sizes[l][0], sizes[l][1], kImageTileSize);
  }
  // The table's size in bytes must fit an int32, which also keeps numTiles in range.
  if (tiles > INT32_MAX / static_cast<int64_t>(sizeof(ImageTile))) return false;

  image->border = border ? 1 : 0;
  // Reuse skips the test hook and every allocation, keeping the old pixels in place.
  if (same) {
    finishPyramidRecord(image, width, height, format, edgeMode, top, sizes);
    return true;
  }
  if (refuseThisCreation()) return false;
  size_t blockBytes = 0;
  // Each level takes bpp x 512 x height per tile column, so a 1000 x 700 RGBA 8-bit level 0 needs
  // 4 x 512 x 700 x 2 = 2,867,200 bytes.
  for (int32_t l = 0; l <= top; ++l)
    blockBytes += static_cast<size_t>(bpp) * kImageTileSize * static_cast<size_t>(sizes[l][1]) *
                  static_cast<size_t>(ceilDivide(sizes[l][0], kImageTileSize));
  BufferId blockId = 0;
  // A null block is not a failure: the tiles then get their own buffers below.
  uint8_t* block = static_cast<uint8_t*>(allocHeapBuffer(blockBytes, &blockId, image->allocator));
  image->block = block;
  image->blockId = blockId;
  image->blockBytes = block ? blockBytes : 0;
  if (block) adviseLargePages(block, blockBytes);
  BufferId tableId = 0;
  ImageTile* table = static_cast<ImageTile*>(
      allocHeapBuffer(static_cast<size_t>(tiles) * sizeof(ImageTile), &tableId, image->allocator));
  if (!table) {
    freePyramidImage(image);
    return false;
  }
  // Entries start with null data, so freePyramidImage on a table filled only partway frees just
  // what was allocated.
  for (int64_t i = 0; i < tiles; ++i) table[i] = ImageTile{0, nullptr, -1, -1, -1};
  image->tiles = table;
  image->tilesId = tableId;
  image->numTiles = static_cast<int32_t>(tiles);
  image->tilesReleased = 0;

  int32_t index = 0;
  bool ok = true;
  for (int32_t l = 0; l < kMaxPyramidLevels; ++l) {
    // Levels above the top keep zero tile indices and zero tiles per row.
    image->firstTile[l] = image->lastTile[l] = image->tilesPerRow[l] = 0;
  }
  for (int32_t l = 0; l <= top && ok; ++l) {
    const int32_t w = sizes[l][0], h = sizes[l][1];
    const int32_t across = ceilDivide(w, kImageTileSize);
    const int32_t down = ceilDivide(h, kImageTileSize);
    image->firstTile[l] = index;
    image->tilesPerRow[l] = across;
    for (int32_t row = 0; row < down && ok; ++row) {
      for (int32_t column = 0; column < across; ++column, ++index) {
        ImageTile& t = table[index];
        t.rows = tileExtent(row, h, kImageTileSize);
        t.x = column * kImageTileSize;
        t.y = row * kImageTileSize;
        const size_t bytes = static_cast<size_t>(bpp) * static_cast<size_t>(t.rows) * kImageTileSize;
        if (block) {
          // Tiles take consecutive slices of the block in table order and own no buffer of their
          // own.
          t.data = block;
          t.bufferId = 0;
          block += bytes;
        } else {
          t.data = allocHeapBuffer(bytes, &t.bufferId, image->allocator);
        }
        if (!t.data) {
          ok = false;
          // The break leaves only the column loop; ok then stops the row and level loops too.
          break;
        }
      }
    }
    // lastTile is inclusive: a level's tiles run from firstTile to lastTile.
    image->lastTile[l] = index - 1;
  }
  if (!ok) {
    freePyramidImage(image);
    return false;
  }
  finishPyramidRecord(image, width, height, format, edgeMode, top, sizes);
  return true;
}

void finishPyramidRecord(PyramidImage* image, int32_t width, int32_t height, int32_t format,
                         int32_t edgeMode, int32_t top, const int32_t sizes[][2]) {
  const int32_t bpp = formatBytesPerPixel(format);
  image->topLevel = top;

  image->format = format;
  image->channels = formatChannels(format);
  image->bytesPerChannel = formatBytesPerChannel(format);
  int64_t totalBytes = 0;
  for (int32_t l = 0; l < kMaxPyramidLevels; ++l) {
    const bool used = l <= top;
    const int32_t w = used ? sizes[l][0] : 0, h = used ? sizes[l][1] : 0;
    image->levelWidth[l] = image->levelWidthCopy[l] = w;
    image->levelHeight[l] = image->levelHeightCopy[l] = h;
    image->maxX[l] = used ? w - 1 : 0;
    image->maxY[l] = used ? h - 1 : 0;
    image->maxXf[l] = static_cast<float>(image->maxX[l]);
    image->maxYf[l] = static_cast<float>(image->maxY[l]);
    image->invWidth[l] = used ? 1.0f / static_cast<float>(w) : 0.0f;
    image->invHeight[l] = used ? 1.0f / static_cast<float>(h) : 0.0f;
    const float halving = static_cast<float>(1u << l);
    // This is exact halving, not the rounded level width: a width of 10 at level 2 gives 2.5,
    // while levelSize gives 4.
    image->levelScaleX[l] = used ? static_cast<float>(width) / halving : 0.0f;
    image->levelScaleY[l] = used ? static_cast<float>(height) / halving : 0.0f;
    // totalBytes counts real pixels only, not the tile padding the block holds.
    totalBytes += static_cast<int64_t>(w) * h;
  }
  image->width = width;
  image->height = height;
  // Only the longer axis gets a ratio: 1600 x 800 gives aspectX 2 and aspectY 1.
  image->aspectX = width > height ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  image->aspectY = height > width ? static_cast<float>(height) / static_cast<float>(width) : 1.0f;
  image->halfPixelX = 0.5f / static_cast<float>(width);
  image->halfPixelY = 0.5f / static_cast<float>(height);

  image->bytesPerPixel = bpp;
  image->totalBytes = totalBytes * bpp;
  image->edgeMode = edgeMode;
  image->wrapType = 3;
  image->floatReduction = 0;
  image->pyramidState = kPyramidCreated;
  image->pendingLevel = 0;
  switch (format) {
    case kFormatGrey8:
    case kFormatRgba8: image->maxValue = 255.0f; break;
    case kFormatGrey16:
    case kFormatRgba16: image->maxValue = 32768.0f; break;
    // Channel16, Triple16 and the float formats all get 1.0 here.
    default: image->maxValue = 1.0f; break;
  }
  image->invMaxValue = 1.0f / image->maxValue;
  // Cleared on every creation; newPyramidImage sets it afterwards for the records it allocates.
  image->owned = 0;
}

bool createImage(PyramidImage* image, int32_t width, int32_t height, int32_t format,
                 int32_t edgeMode) {
  return createPyramidImage(image, width, height, format, edgeMode, false);
}

bool createImageOfType(PyramidImage* image, int32_t width, int32_t height, int32_t type,
                       int32_t edgeMode) {
  // Type 1 gives grey 8-bit, type 2 the 16-bit channel, and any other value RGBA 8-bit.
  int32_t format = type == 1 ? kFormatGrey8 : type == 2 ? kFormatChannel16 : kFormatRgba8;
  return createPyramidImage(image, width, height, format, edgeMode, false);
}

PyramidImage* newPyramidImage(PluginData* owner, int32_t width, int32_t height, int32_t format,
                              int32_t edgeMode, bool border) {
  PyramidImage* image = static_cast<PyramidImage*>(allocMemory(sizeof(PyramidImage)));
  if (!image) return nullptr;
  // Zeroing first leaves tiles and block null, so createPyramidImage has nothing to free or reuse.
  std::memset(image, 0, sizeof *image);
  initPyramidImage(image, owner);
  if (!createPyramidImage(image, width, height, format, edgeMode, border)) {
    freeMemoryOf(&image);
    return nullptr;
  }
  image->owned = 1;
  return image;
}

void freePyramidImage(PyramidImage* image) {
  if (!image) return;
  if (!image->tiles) {
    freeImageBlock(image);
    return;
  }
  // A table whose allocation was cut short still has its tail of empty entries.
  for (int32_t i = 0; i < image->numTiles; ++i) {
    ImageTile& t = image->tiles[i];
    // With a block, tile data points into it and is only cleared; the block itself goes once, in
    // freeImageBlock.
    if (image->block) t.data = nullptr;
    else if (t.data) freeHeapBuffer(&t.data, &t.bufferId, image->allocator);
  }
  freeImageBlock(image);
  void* table = image->tiles;
  freeHeapBuffer(&table, &image->tilesId, image->allocator);
  image->tiles = nullptr;
  image->numTiles = 0;
  // Marks the record as released, and createPyramidImage clears the mark when it builds a new
  // table.
  image->tilesReleased = 1;
}

void clearPyramidImage(PyramidImage* image) { freePyramidImage(image); }

void freeImageBlock(PyramidImage* image) {
  if (image->block) freeHeapBuffer(&image->block, &image->blockId, image->allocator);
  image->block = nullptr;
  image->blockBytes = 0;
}

void deletePyramidImage(PyramidImage** image) {
  if (!image || !*image) return;
  freePyramidImage(*image);
  // A record not made by newPyramidImage keeps its own memory; only its tiles and block go.
  if ((*image)->owned) freeMemoryOf(image);
}

// ---- tile copies ----

void copyImageTiles(PyramidImage* source, PyramidImage* destination) {
  if (!source || !destination || !hasImageTiles(source) || !hasImageTiles(destination)) return;
  // Equal byte counts are not enough: grey float and RGBA 8-bit share four bytes per pixel.
  if (!sameImageSize(source, destination) || source->format != destination->format ||
      source->bytesPerPixel != destination->bytesPerPixel ||
      source->topLevel != destination->topLevel || source->totalBytes != destination->totalBytes)
    return;
  // Every level is copied, so the source's waiting levels are built first.
  ensurePyramidLevels(source, source->topLevel);
  // If levels still wait after the build attempt, nothing is copied and the destination is left as
  // it was.
  if (source->pendingLevel != 0) return;
  const size_t pixelBytes =
      static_cast<size_t>(source->channels) * static_cast<size_t>(source->bytesPerChannel);
  const int32_t last = source->lastTile[source->topLevel];
  // Matching size and format give both images the same tile table, so index i names the same tile
  // in each.
  for (int32_t i = source->firstTile[0]; i <= last; ++i) {
    const ImageTile& from = source->tiles[i];
    std::memcpy(destination->tiles[i].data, from.data,
                pixelBytes * static_cast<size_t>(from.rows) * kImageTileSize);
  }
  // The destination now holds every built level, so it takes the source's state as well.
  destination->pyramidState = source->pyramidState;
}
