// The tile scheduler: pieces of a rectangle rendered on worker threads, with
// host input fetched and results written back on the calling (host's) thread.
#include "host/scheduler.h"

#include <cstring>

#include "dialog/dialogs.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/hosttiles.h"
#include "host/memory.h"
#include "host/piecestage.h"
#include "host/renderpass.h"
#include "host/session.h"
#include "imaging/hostload.h"
#include "imaging/pyramidimage.h"
#include "platform/platform.h"

namespace {

// A worker thread and its two events. Threads serve every run of one host call (see
// keepWorkerThreads): a fresh thread costs more than many pieces' work where its stack is
// cleared page by page, as under Wine, and a render pass makes several runs.
struct WorkerThread {
  PlatformEvent* startEvent;
  PlatformEvent* doneEvent;
  RenderJob* job;  // null tells the thread to end
  PlatformThread* thread;
  // The staging of its pieces' host rows, kept with the thread: the document load's tiles grow
  // it once, and the passes after it find their pages already there.
  PieceStage stage;
};
WorkerThread gWorkers[kMaxWorkerSlots];
int32_t gKeepWorkersDepth = 0;

struct WorkerSlot {
  WorkerThread* worker;
  RenderJob* job;
  // Kept from piece to piece of the run: fresh memory for every piece would be touched page
  // by page again, and on the calling thread.
  float* cells;
  BufferId cellsId;
  int64_t cellBytes;
  PieceStage& stage() { return worker->stage; }
};

// One run at a time, touched only by the calling thread.
struct SchedulerState {
  int32_t pieceCount;
  int32_t slotCount;
  int32_t piecesStarted;
  int32_t piecesFinished;
  bool running;
  bool cancelled;
  uint32_t progressClock;
  int32_t exportPercent;  // the whole percentage the export's progress dialog shows; -1 none yet
  TileGrid grid;
};
SchedulerState gScheduler;

int32_t ceilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// Jobs that work on images only: no cells, no host input, no engine hooks.
bool isImageWorkKind(int32_t kind) { return kind == kJobHostTile || isImageOpKind(kind); }

void freeJobTileBuffers(JobTileBuffer* buffers, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    void* cells = buffers[i].cells;
    freeHostBuffer(&cells, &buffers[i].bufferId);
    buffers[i].cells = nullptr;
  }
}

void freeSlotCells(WorkerSlot* slot) {
  void* cells = slot->cells;
  if (cells) freeHostBuffer(&cells, &slot->cellsId);
  slot->cells = nullptr;
  slot->cellBytes = 0;
}

// The job's first cell buffer goes back to its slot for the next piece; the others are freed.
void freeRenderJob(RenderJob* job, WorkerSlot* slot) {
  if (!job) return;
  if (job->releaseFilterRecord) job->releaseFilterRecord(job);
  if (job->buffers) {
    JobTileBuffer& first = job->buffers[0];
    const int64_t bytes = static_cast<int64_t>(first.cellsWide) * first.cellsHigh * kCellWords * sizeof(float);
    if (slot && job->bufferCount > 0 && first.cells && first.cells == slot->cells) {
      first.cells = nullptr;
    } else if (slot && job->bufferCount > 0 && first.cells && bytes > slot->cellBytes) {
      freeSlotCells(slot);
      slot->cells = first.cells;
      slot->cellsId = first.bufferId;
      slot->cellBytes = bytes;
      first.cells = nullptr;
    }
    freeJobTileBuffers(job->buffers, job->bufferCount);
    freeMemoryOf(&job->buffers);
  }
  freeMemoryOf(&job);
}

void freeSlotMemory(WorkerSlot* slot) {
  freeSlotCells(slot);
  slot->stage().staged = slot->stage().composited = false;
}

void allocJobTileBuffers(RenderJob* job, int32_t count, WorkerSlot* slot) {
  for (int32_t i = 0; i < count; ++i) {
    JobTileBuffer& b = job->buffers[i];
    b.index = i;
    b.tag = i + 1000;
    b.cellsWide = job->grid.cellWidth;
    b.cellsHigh = job->grid.cellHeight;
    int64_t bytes = static_cast<int64_t>(b.cellsWide) * b.cellsHigh * kCellWords * sizeof(float);
    if (i == 0 && slot && slot->cells && bytes <= slot->cellBytes) {
      b.cells = slot->cells;
      b.bufferId = slot->cellsId;
      job->reusedCells = true;
    } else {
      b.cells = bytes <= INT32_MAX ? static_cast<float*>(allocHostBuffer(static_cast<int32_t>(bytes), &b.bufferId))
                                   : nullptr;
    }
    b.owner = job;
  }
}

// Cells read as fresh ones do: zero, whatever an earlier piece left in them.
void clearReusedCells(RenderJob* job) {
  if (!job->reusedCells) return;
  const JobTileBuffer& b = job->buffers[0];
  std::memset(b.cells, 0, static_cast<size_t>(b.cellsWide) * b.cellsHigh * kCellWords * sizeof(float));
  job->reusedCells = false;
}

// The same for a piece whose staged input is about to be converted: every word of the piece's
// own cells is written then (convertStagedInput), so only the apron is cleared.
void clearReusedCellsAroundInput(RenderJob* job) {
  if (!job->reusedCells) return;
  const JobTileBuffer& b = job->buffers[0];
  const size_t rowFloats = static_cast<size_t>(b.cellsWide) * kCellWords;
  const size_t cellBytes = kCellWords * sizeof(float);
  std::memset(b.cells, 0, rowFloats * sizeof(float));
  std::memset(b.cells + (b.cellsHigh - 1) * rowFloats, 0, rowFloats * sizeof(float));
  // The extents in locals: the stores below could otherwise change them as far as the compiler
  // knows, and it would read them again for every row.
  const int32_t lastX = b.cellsWide - 1, lastY = b.cellsHigh - 1;
  float* const cells = b.cells;
  for (int32_t y = 1; y < lastY; ++y) {
    float* row = cells + y * rowFloats;
    std::memset(row, 0, cellBytes);
    std::memset(row + lastX * kCellWords, 0, cellBytes);
  }
  job->reusedCells = false;
}

void fillRenderJob(RenderJob* job, int32_t kind, int32_t count, const RenderRegion& region) {
  job->kind = kind;
  job->data = gModule.data;
  job->targetImage = region.image;
  job->bufferCount = count;
  job->region = region;
  if (!isImageWorkKind(kind)) prefetchJobInput(job);
}

// A worker's thread serves one piece after another, of one run and the next.
void jobWorkerThread(void* raw) {
  WorkerThread* worker = static_cast<WorkerThread*>(raw);
  for (;;) {
    waitForEvent(worker->startEvent);
    RenderJob* job = worker->job;
    PlatformEvent* done = worker->doneEvent;
    if (!job) return;  // the caller joins the thread
    if (job->kind != kJobNothing) {
      PieceStage* stage = job->stage && job->stage->staged ? job->stage : nullptr;
      if (job->bufferCount > 0 && job->buffers[0].cells) {
        if (stage && stage->transfer.inData) clearReusedCellsAroundInput(job);
        else clearReusedCells(job);
      }
      if (stage) convertStagedInput(*stage, job->grid, &job->buffers[0]);
      if (job->kind == kJobHostTile)
        packHostTilePiece(job);
      else if (!(isImageOpKind(job->kind) && runImageOpJob(job, job->kind)))
        engineJobHook(job, job->kind);
      if (job->kind == kJobEngine && job->stage)
        compositeStagedResult(job->stage, job->grid, &job->buffers[0], kCellColorOffset);
    }
    signalEvent(done);
  }
}

// The events of a worker, made at its first use and kept with its thread; false if they
// cannot be had.
bool readyWorkerEvents(WorkerThread* worker) {
  if (!worker->startEvent) worker->startEvent = createAutoResetEvent();
  if (!worker->doneEvent) worker->doneEvent = createAutoResetEvent();
  return worker->startEvent && worker->doneEvent;
}

void stopWorker(WorkerThread* worker) {
  if (worker->thread) {
    worker->job = nullptr;
    signalEvent(worker->startEvent);
    joinWorkerThread(worker->thread);
    worker->thread = nullptr;
  }
  closeEvent(worker->startEvent);
  closeEvent(worker->doneEvent);
  worker->startEvent = worker->doneEvent = nullptr;
  freePieceStage(&worker->stage);
}

void stopWorkers() {
  for (WorkerThread& worker : gWorkers) stopWorker(&worker);
}

// Creates, fills and starts the job of piece i on a slot; false if it could not start.
bool startRenderJob(int32_t i, int32_t kind, const RenderRegion& region, WorkerSlot* slot) {
  RenderJob* job = static_cast<RenderJob*>(allocMemory(sizeof(RenderJob)));
  if (!job) return false;
  std::memset(job, 0, sizeof *job);
  job->grid = gScheduler.grid;
  job->grid.pieceIndex = i;
  setGridPiece(&job->grid);
  job->kind = kind;
  job->reserved = -1;

  // Image operations keep their own line buffers and never read cells.
  int32_t count = isImageWorkKind(kind) ? 0 : engineWorkerHook(job);
  if (count > 0) {
    job->buffers = static_cast<JobTileBuffer*>(allocMemory(sizeof(JobTileBuffer) * count));
    if (!job->buffers) {
      freeRenderJob(job, slot);
      return false;
    }
    std::memset(job->buffers, 0, sizeof(JobTileBuffer) * count);
    allocJobTileBuffers(job, count, slot);
  }
  if (kind == kJobEngine) {
    slot->stage().staged = slot->stage().composited = false;
    slot->stage().exportColours = nullptr;
    job->stage = &slot->stage();
  }
  fillRenderJob(job, kind, count, region);
  if (kind == kJobEngine && count > 0) stageExportPiece(job->stage, job->grid);
  if (kind == kJobHostTile) {
    // The slot's stage holds the tile's rows; a refused request starts no further tiles.
    job->stage = &slot->stage();
    if (!fetchHostTile(job)) gScheduler.cancelled = true;
  }

  WorkerThread* worker = slot->worker;
  job->startState = -1;
  job->startEvent = worker->startEvent;
  job->doneEvent = worker->doneEvent;
  resetEvent(worker->doneEvent);
  if (!worker->thread) {
    worker->job = nullptr;
    worker->thread = startWorkerThread(jobWorkerThread, worker, kWorkerStackBytes);
    if (!worker->thread) {
      freeRenderJob(job, slot);
      return false;
    }
  }
  gScheduler.piecesStarted++;
  slot->job = job;
  worker->job = job;
  job->startState = 0;
  if (!signalEvent(worker->startEvent)) {
    // The thread would never see this job: take it back and end the run.
    job->startState = -2;
    slot->job = worker->job = nullptr;
    gScheduler.piecesStarted--;
    freeRenderJob(job, slot);
    return false;
  }
  return true;
}

void reportSchedulerProgress() {
  PluginParameters* p = gModule.parameters;
  if (p->currentPass < 1) return;
  const double f =
      (static_cast<double>(p->currentPass - 1) * gScheduler.pieceCount + gScheduler.piecesFinished) /
      (static_cast<double>(p->passCount) * gScheduler.pieceCount);
  if (p->renderTarget == kTargetExport) {
    // The export's own dialog shows a whole percentage: each change of it is shown, however
    // short the run, and nothing more often.
    const int32_t percent = static_cast<int32_t>(f * 100.0);
    if (percent == gScheduler.exportPercent) return;
    gScheduler.exportPercent = percent;
    showExportProgress(f);
    return;
  }
  uint32_t now = static_cast<uint32_t>(calendarTimeSeconds());
  if (now == gScheduler.progressClock) return;
  gScheduler.progressClock = now;
  if (p->renderTarget == kTargetHost) reportProgress(static_cast<int32_t>(f * 1000.0), 1000);
}

// The calling thread's side of a finished job; returns whether the slot got a new job.
bool finishRenderJob(RenderJob* job, WorkerSlot* slot) {
  const int32_t kind = job->kind;
  const RenderRegion region = job->region;
  const int32_t target = gModule.parameters->renderTarget;
  const bool imageOp = isImageWorkKind(kind);

  // Loading the document is not interrupted: a cancel stops the pass after it.
  const bool interruptible = kind != kJobHostTile;
  if (interruptible && target == kTargetHost && !gScheduler.cancelled && testAbort()) {
    gScheduler.cancelled = true;
    setResult(userCanceledErr);
  }
  // Any error of the run (a refused host request, a cancel) stops further
  // pieces, and a piece rendered from a failed request is not written. Jobs that
  // only work on images ask the host for nothing: only a cancel stops them, not an
  // error an earlier step left standing, so the images they write come out whole.
  const int16_t result = currentResult();
  if (interruptible && (result == userCanceledErr || (result != 0 && kind == kJobEngine)))
    gScheduler.cancelled = true;

  if (kind == kJobEngine && !gScheduler.cancelled) {
    bool delivered = true;
    // An export asks the host for nothing: its colours come from the export source and its
    // selection from the one read with the document, both at the export's size.
    if (target == kTargetHost || target == kTargetPreview) {
      requestHostRect(job->grid.piece);
      delivered = callAdvanceState() == 0;
      if (!delivered) gScheduler.cancelled = true;
    }
    if (delivered) {
      if (job->stage && job->stage->composited)
        copyStagedOutput(*job->stage);
      else
        writeJobResult(job);
    }
  }
  if (!imageOp) engineJobDoneHook(job);
  freeRenderJob(job, slot);
  slot->job = slot->worker->job = nullptr;

  bool restarted = false;
  if (gScheduler.piecesStarted < gScheduler.pieceCount && !gScheduler.cancelled) {
    restarted = startRenderJob(gScheduler.piecesStarted, kind, region, slot);
    if (!restarted) {
      if (currentResult() == 0) setResult(memFullErr);
      gScheduler.cancelled = true;
    }
  }
  gScheduler.piecesFinished++;
  reportSchedulerProgress();
  return restarted;
}

}  // namespace

void keepWorkerThreads(bool keep) {
  if (keep) {
    gKeepWorkersDepth++;
    return;
  }
  if (gKeepWorkersDepth > 0 && --gKeepWorkersDepth == 0) stopWorkers();
}

void initRenderRegion(RenderRegion* region) {
  std::memset(region, 0, sizeof *region);
  region->image = nullptr;
  region->level = -1;
  region->count = 1;
  region->scale = 1.0f;
}

bool renderRegion(int32_t kind, int32_t splitMode, RenderRegion region) {
  return runTiledJobs(kind, region, splitMode);
}

void setupTileGrid(TileGrid* grid, const VRect& rect, int32_t splitMode) {
  int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  int32_t t = grid->tileSize > 0 ? grid->tileSize : 128;
  grid->width = w;
  grid->height = h;
  grid->splitMode = splitMode;
  grid->rect = rect;
  switch (splitMode) {
    case kSplitTiles:
      grid->piecesPerRow = ceilDiv(w, t);
      grid->pieceCount = grid->piecesPerRow * ceilDiv(h, t);
      break;
    case kSplitRowsSerial:
    case kSplitRows:
      grid->piecesPerRow = 1;
      grid->pieceCount = h;
      break;
    case kSplitColumns:
      grid->piecesPerRow = grid->pieceCount = w;
      break;
    case kSplitRowBands:
    case kSplitRowBandsSerial:
      grid->piecesPerRow = 1;
      grid->pieceCount = ceilDiv(h, 64);
      break;
    case kSplitColumnBands:
      grid->piecesPerRow = grid->pieceCount = ceilDiv(w, 64);
      break;
    default:  // mode 2 is not set up
      grid->piecesPerRow = 0;
      grid->pieceCount = 0;
      break;
  }
  if (w == 0 || h == 0) grid->pieceCount = 0;
  grid->pieceIndex = 0;
  grid->piece = VRect{-1, -1, -1, -1};
}

void initTileGrid(TileGrid* grid, const VRect& rect, int32_t splitMode) {
  grid->tileSize = kSchedulerTileSize;
  setupTileGrid(grid, rect, splitMode);
}

void setGridPiece(TileGrid* g) {
  int32_t k = g->pieceIndex, w = g->width, h = g->height, t = g->tileSize;
  VRect& p = g->piece;
  switch (g->splitMode) {
    case kSplitTiles: {
      int32_t columns = ceilDiv(w, t), rows = ceilDiv(h, t);
      int32_t r = k / g->piecesPerRow, c = k % g->piecesPerRow;
      p.top = r * t;
      p.left = c * t;
      p.right = p.left + (c == columns - 1 ? w - t * (columns - 1) : t);
      p.bottom = p.top + (r == rows - 1 ? h - t * (rows - 1) : t);
      break;
    }
    case kSplitRowsSerial:
    case kSplitRows:
      p = VRect{k, 0, k + 1, w};
      break;
    case kSplitColumns:
      p = VRect{0, k, h, k + 1};
      break;
    case kSplitRowBands:
    case kSplitRowBandsSerial:
      p = VRect{64 * k, 0, 64 * k + 64 < h ? 64 * k + 64 : h, w};
      break;
    case kSplitColumnBands:
      p = VRect{0, 64 * k, h, 64 * k + 64 < w ? 64 * k + 64 : w};
      break;
    default:
      p = VRect{0, 0, 0, 0};
      break;
  }
  g->cellWidth = p.right - p.left + 2;
  g->cellHeight = p.bottom - p.top + 2;
}

int countWorkerSlots(const TileGrid& grid) {
  if (grid.splitMode == kSplitRowsSerial || grid.splitMode == kSplitUnused ||
      grid.splitMode == kSplitRowBandsSerial)
    return grid.pieceCount > 0 ? 1 : 0;
  int n = processorCount();
  if (n < 1) n = 1;
  if (n > 100) n = 100;
  if (n > kMaxWorkerSlots) n = kMaxWorkerSlots;  // the Windows wait limit
  return grid.pieceCount < n ? grid.pieceCount : n;
}

bool runTiledJobs(int32_t kind, const RenderRegion& region, int32_t splitMode) {
  // Before this run's state is set up: the building runs the scheduler itself.
  ensureSourceLevelsForJobs(kind);
  gScheduler.progressClock = static_cast<uint32_t>(static_cast<double>(calendarTimeSeconds()) - 0.5);
  gScheduler.piecesStarted = gScheduler.piecesFinished = 0;
  gScheduler.exportPercent = -1;
  gScheduler.cancelled = false;
  gScheduler.running = false;

  // Only the render's pieces are the viewport's: the other jobs work on images, whatever the
  // viewport shows (a preview shows no row of a one-row document fitted at zoom 2).
  VRect rect = kind == kJobEngine ? getViewportRect() : region.rect;
  initTileGrid(&gScheduler.grid, rect, splitMode);
  if (kind == kJobHostTile) {
    gScheduler.grid.tileSize = kImageTileSize;  // the load's pieces are the image's tiles
    setupTileGrid(&gScheduler.grid, rect, splitMode);
  }
  gScheduler.pieceCount = gScheduler.grid.pieceCount;
  gScheduler.slotCount = countWorkerSlots(gScheduler.grid);
  if (gScheduler.pieceCount <= 0 || gScheduler.slotCount <= 0) return true;

  WorkerSlot slots[kMaxWorkerSlots];
  PlatformEvent* doneEvents[kMaxWorkerSlots];
  int32_t slotCount = 0;
  for (int32_t i = 0; i < gScheduler.slotCount; ++i) {
    if (!readyWorkerEvents(&gWorkers[i])) break;
    slots[i].worker = &gWorkers[i];
    slots[i].job = nullptr;
    slots[i].cells = nullptr;
    slots[i].cellsId = 0;
    slots[i].cellBytes = 0;
    doneEvents[i] = gWorkers[i].doneEvent;
    slotCount++;
  }

  int32_t active = 0;
  for (int32_t i = 0; i < slotCount; ++i) {
    if (!startRenderJob(i, kind, region, &slots[i])) {
      if (currentResult() == 0) setResult(memFullErr);
      gScheduler.cancelled = true;
      break;
    }
    active++;
    if (gScheduler.cancelled) break;
  }
  if (slotCount == 0 && currentResult() == 0) setResult(memFullErr);

  gScheduler.running = active > 0;
  while (active > 0) {
    int index = waitForAnyEvent(doneEvents, slotCount);
    if (index < 0 || !slots[index].job) continue;
    if (!finishRenderJob(slots[index].job, &slots[index])) active--;
  }
  gScheduler.running = false;
  for (int32_t i = 0; i < slotCount; ++i) freeSlotMemory(&slots[i]);
  if (gKeepWorkersDepth == 0) stopWorkers();
  // Image jobs write their own pieces, so every piece finished is the whole work; an
  // engine piece counts only once written back, which a cancel prevents.
  const bool written = kind != kJobEngine || !gScheduler.cancelled;
  return written && gScheduler.piecesFinished == gScheduler.pieceCount;
}

float* renderCellAt(int32_t x, int32_t y, const JobTileBuffer* buffer) {
  if (!buffer || !buffer->cells) return nullptr;
  const VRect& p = buffer->owner->grid.piece;
  int32_t cx = x - (p.left - 1), cy = y - (p.top - 1);
  if (cx < 0 || cy < 0 || cx >= buffer->cellsWide || cy >= buffer->cellsHigh) return nullptr;
  return buffer->cells + (static_cast<intptr_t>(cy) * buffer->cellsWide + cx) * kCellWords;
}

bool getRenderCell(int32_t x, int32_t y, const JobTileBuffer* buffer, ColorRGBA* colour) {
  const float* cell = renderCellAt(x, y, buffer);
  if (!cell) return false;
  *colour = ColorRGBA{cell[0], cell[1], cell[2], cell[3]};
  return true;
}

bool putRenderCell(int32_t x, int32_t y, JobTileBuffer* buffer, const ColorRGBA& colour) {
  float* cell = renderCellAt(x, y, buffer);
  if (!cell) return false;
  cell[0] = colour.red;
  cell[1] = colour.green;
  cell[2] = colour.blue;
  cell[3] = colour.alpha;
  return true;
}

void cacheJobInput(RenderJob* job) {
  if (job->bufferCount < 1 || !job->buffers[0].cells) return;
  // Into the host's output, the worker converts the rows it is handed.
  if (job->stage && stagePieceRows(job->stage, job->grid)) return;
  clearReusedCells(job);
  PixelTransfer t;
  loadPixelTransfer(&t, &job->grid);
  const VRect& p = job->grid.piece;
  JobTileBuffer* buffer = &job->buffers[0];
  for (int32_t y = p.top; y < p.bottom; ++y)
    transferReadInputRow(t, y, p.left, p.right, renderCellAt(p.left, y, buffer), kCellWords);
}

void cacheExportSourceInput(RenderJob* job) {
  if (job->bufferCount < 1 || !job->buffers[0].cells) return;
  clearReusedCells(job);
  const VRect& p = job->grid.piece;
  JobTileBuffer* buffer = &job->buffers[0];
  const PyramidImage* source = currentSourceImage();
  for (int32_t y = p.top; y < p.bottom; ++y)
    readExportSourceRow(source, y, p.left, p.right, renderCellAt(p.left, y, buffer), kCellWords);
}

void writeJobResult(RenderJob* job) {
  if (job->bufferCount < 1 || !job->buffers[0].cells) return;
  PixelTransfer t;
  loadPixelTransfer(&t, &job->grid);
  const VRect& p = job->grid.piece;
  const JobTileBuffer* buffer = &job->buffers[0];
  for (int32_t y = p.top; y < p.bottom; ++y)
    transferCompositeRow(t, y, p.left, p.right, renderCellAt(p.left, y, buffer) + kCellColorOffset, kCellWords);
}

void setupFullResolutionPass(PluginData* data) {
  PluginParameters* p = gModule.parameters;
  p->passCount = 1;
  p->currentPass = 1;
  setRenderArea(data, getViewportRect(), 1);
  p->scrollX = 0;
  p->scrollY = 0;
}

void afterPreviewRefreshHook() {}
