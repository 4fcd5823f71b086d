// The tile scheduler: cuts a rectangle into pieces and runs one job per piece
// on worker threads, feeding input and writing results on the calling thread.
#pragma once
#include <cstdint>

#include "host/blocks.h"
#include "imaging/color.h"

struct PlatformEvent;

enum JobKind : int32_t {
  kJobEngine = 2,
  // The framework's own: loads the host document into level 0 of region.image, one piece per
  // tile (region.rect is the level); the host thread fetches each tile as its job starts.
  kJobHostTile = 990,
  kJobNothing = 999,
};

enum SplitMode : int32_t {
  kSplitTiles = 0,
  kSplitRowsSerial = 1,
  kSplitUnused = 2,
  kSplitRows = 3,
  kSplitColumns = 4,
  kSplitRowBands = 5,
  kSplitColumnBands = 6,
  kSplitRowBandsSerial = 7,
};

struct TileGrid {
  int32_t width, height;
  int32_t piecesPerRow, pieceCount, pieceIndex;
  int32_t cellWidth, cellHeight;  // piece size + 2 (one-cell apron)
  int32_t splitMode;
  VRect rect;   // the grid's rectangle
  VRect piece;  // current piece, relative to the grid's top-left
  int32_t tileSize;
};

// The caller's job arguments, copied by value into every job.
struct RenderRegion {
  PyramidImage* image;
  int32_t level;
  VRect rect;
  VRect rect2;
  int32_t extra;
  PyramidImage* opImage;
  int32_t extra2;
  PyramidImage* destImage;
  int32_t count;
  int32_t opLevel;
  int32_t extentLeft, extentRight;
  int32_t radius;
  float scale;
};

struct RenderJob;
struct PieceStage;

struct JobTileBuffer {
  RenderJob* owner;
  float* cells;  // (w + 2) x (h + 2) cells of kCellWords floats each
  BufferId bufferId;
  int32_t cellsWide, cellsHigh;
  int32_t index;
  int32_t tag;
};

struct RenderJob {
  int32_t kind;
  int32_t startState;  // -1 being set up, 0 started, -2 start signal failed
  TileGrid grid;
  PluginData* data;
  int32_t reserved;
  PyramidImage* targetImage;
  PlatformEvent* startEvent;
  PlatformEvent* doneEvent;
  JobTileBuffer* buffers;
  int32_t bufferCount;
  RenderRegion region;
  // The filter's own record for the job, if it keeps one; released with the job.
  void* filterRecord;
  void (*releaseFilterRecord)(RenderJob* job);
  // The worker slot's staging of host rows (engine jobs), and whether the first buffer's cells
  // were used by an earlier piece and must be cleared before this one reads them.
  PieceStage* stage;
  bool reusedCells;
};

// Where a cell's colour starts: its first word, unless the build's cell layout
// puts it elsewhere.
#ifndef QM_CELL_COLOR_OFFSET
#define QM_CELL_COLOR_OFFSET 0
#endif
constexpr int kCellColorOffset = QM_CELL_COLOR_OFFSET;

constexpr int kMaxWorkerSlots = 64;
constexpr unsigned kWorkerStackBytes = 200000;

// Worker threads are kept from one run to the next between keepWorkerThreads(true) and the
// matching keepWorkerThreads(false), which ends them (a host call brackets its runs so, and no
// thread outlives the call); outside such a bracket every run ends its own threads.
void keepWorkerThreads(bool keep);

void initRenderRegion(RenderRegion* region);
// The render's pieces (kJobEngine) cut the viewport; every other job's cut region.rect, so an
// image job does all of its work however little of the image a preview shows. Both return
// whether every piece ran to its end and none was cut off by a cancel or an error: what an
// interrupted run wrote is not to be trusted.
bool renderRegion(int32_t kind, int32_t splitMode, RenderRegion region);
bool runTiledJobs(int32_t kind, const RenderRegion& region, int32_t splitMode);

void setupTileGrid(TileGrid* grid, const VRect& rect, int32_t splitMode);
void initTileGrid(TileGrid* grid, const VRect& rect, int32_t splitMode);
void setGridPiece(TileGrid* grid);
int countWorkerSlots(const TileGrid& grid);

// Cells of pixel (x, y), relative to the viewport; the apron is one cell wide.
bool getRenderCell(int32_t x, int32_t y, const JobTileBuffer* buffer, ColorRGBA* colour);
bool putRenderCell(int32_t x, int32_t y, JobTileBuffer* buffer, const ColorRGBA& colour);
float* renderCellAt(int32_t x, int32_t y, const JobTileBuffer* buffer);

void cacheJobInput(RenderJob* job);
// The same for an export piece, from the export source (the host is not asked).
void cacheExportSourceInput(RenderJob* job);
void writeJobResult(RenderJob* job);
void setupFullResolutionPass(PluginData* data);
void startHostProgress();
void afterPreviewRefreshHook();

// Image operations run by the workers (negative kinds).
bool isImageOpKind(int32_t kind);
bool runImageOpJob(RenderJob* job, int32_t kind);
