// Sombrant's engine hooks: the source pyramid, the per-pass set-up and the band renderer.
#include <memory>
#include <new>

#include "host/engineregion.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/scheduler.h"
#include "host/session.h"
#include "imaging/hostload.h"
#include "imaging/kernels.h"
#include "imaging/rowsampler.h"
#include "imaging/seventap.h"
#include "shading.h"

bool createImagePyramids(int32_t width, int32_t height, PluginData* data) {
  return createPyramidImage(&data->engineImages[0], width, height, hostPixelFormat(), kEdgeClamp,
                            false);
}

void prepareEngine(PluginData* data) {
  ensureRowBuffer(data);
  // The seven-tap tables derive from the five-tap ones, so both are rebuilt, in this order, on
  // the image this pass samples (the export image in an export render).
  PyramidImage* source = currentSourceImage();
  buildResamplingKernels(&source->kernels);
  buildSevenTapKernels(&source->kernels);
}

void startEngineJob(PluginData*) {
  RenderRegion region;
  initRenderRegion(&region);
  renderRegion(kJobEngine, kSplitTiles, region);
}

int engineWorkerHook(RenderJob*) { return 1; }

void prefetchJobInput(RenderJob* job) { fetchPieceInput(job); }

void engineJobHook(RenderJob* job, int32_t kind) {
  if (job && kind == kJobEngine) renderBand(job);
}

// Sombrant composites each piece as it stands: nothing to do after a job.
void engineJobDoneHook(RenderJob*) {}

void renderBand(RenderJob* job) {
  if (!job->buffers || job->bufferCount < 1) return;
  const PluginParameters* p = gModule.parameters;
  const PyramidImage* source = currentSourceImage();
  if (!hasImageTiles(source)) return;
  int32_t width, height;
  imageAspectRatio(job->data, source, &width, &height);
  SombrantShading shading;
  initSombrantShading(&shading, p->filterFirst, source, width, height);

  JobTileBuffer* cells = &job->buffers[0];
  const VRect& piece = job->grid.piece;
  // u depends on the column alone and v on the row alone: each is worked out once, for runs
  // of at most a tile's columns.
  RowSampler row;
  initRowSampler(&row, source);
  float us[kSchedulerTileSize];
  // What each column keeps of its windows for the rows below it (without memory, nothing).
  std::unique_ptr<RowSamplerColumn[]> kept(new (std::nothrow) RowSamplerColumn[kSchedulerTileSize]);
  for (int32_t left = piece.left; left < piece.right; left += kSchedulerTileSize) {
    const int32_t columns = piece.right - left < kSchedulerTileSize ? piece.right - left : kSchedulerTileSize;
    for (int32_t i = 0; i < columns; ++i) {
      float v;
      pixelToCenteredUv(left + i, piece.top, p->zoom, p->scrollX, p->scrollY, source->width, source->height,
                        &us[i], &v);
    }
    if (kept) initRowSamplerColumns(kept.get(), columns);
    for (int32_t y = piece.top; y < piece.bottom; ++y) {
      float* cell = renderCellAt(left, y, cells);
      if (!cell) return;
      float u, v;
      pixelToCenteredUv(left, y, p->zoom, p->scrollX, p->scrollY, source->width, source->height, &u, &v);
      setRowSamplerRow(&row, v);
      // A row's cells lie side by side, red, green, blue and alpha each.
      static_assert(kCellWords == 4, "Sombrant's cells hold the colour alone");
      shadeSombrantRun(shading, &row, kept.get(), us, columns, v, cell);
    }
  }
}
