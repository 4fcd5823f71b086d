// Merrowin's engine hooks: the source image, the seeded tables and the scene
// set up once per pass, one water scene per job, and the two passes per piece.
#include <cstring>

#include "filterparams.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/memory.h"
#include "host/preview.h"
#include "host/scheduler.h"
#include "host/session.h"
#include "imaging/hostload.h"
#include "noisetables.h"
#include "ripplemap.h"
#include "scenesetup.h"

namespace {

void releaseWaterScene(RenderJob* job) {
  WaterScene* scene = static_cast<WaterScene*>(job->filterRecord);
  freeMemoryOf(&scene);
  job->filterRecord = nullptr;
  job->releaseFilterRecord = nullptr;
}

WaterSceneInputs gatherSceneInputs(PluginData* data) {
  const PluginParameters* p = gModule.parameters;
  WorkRecord* work = data->workRecord;
  WaterSceneInputs in;
  std::memset(&in, 0, sizeof in);
  in.params = &p->filterFirst.merrowin;
  in.tables = &work->filterTables.noise;
  const float filterWidth = static_cast<float>(data->exportRect.right - data->exportRect.left);
  const float filterHeight = static_cast<float>(data->exportRect.bottom - data->exportRect.top);
  in.filterWidth = filterWidth;
  in.filterHeight = filterHeight;
  in.imageWidth = filterWidth;
  in.imageHeight = filterHeight;
  if (p->renderTarget == kTargetExport) {
    in.imageWidth = static_cast<float>(work->exportImage.width);
    in.imageHeight = static_cast<float>(work->exportImage.height);
  }
  in.zoom = p->zoom;
  in.scrollX = p->scrollX;
  in.scrollY = p->scrollY;
  in.renderTarget = p->renderTarget;
  in.previewGuidesHidden = !previewGuidesShown();
  in.floatTarget = isFloatRenderTarget();
  in.sourceImage = currentSourceImage();
  in.rowBuffer = data->rowBuffer;
  return in;
}

}  // namespace

bool createImagePyramids(int32_t width, int32_t height, PluginData* data) {
  return createPyramidImage(&data->engineImages[0], width, height, hostPixelFormat(), kEdgeClamp,
                            false);
}

void prepareEngine(PluginData* data) {
  ensureRowBuffer(data);
  if (!data->workRecord) return;
  const int32_t seed = gModule.parameters->filterFirst.merrowin.seed;
  buildWaveNoiseTables(&data->workRecord->filterTables.noise, seed);
  buildNoiseGradients(&data->workRecord->filterTables.noise, seed);
  data->sourceState = 1;
}

void startEngineJob(PluginData* data) {
  if (!data->workRecord) return;
  // Every job of the pass shares one set-up (its band calibration is the
  // costly part); each job takes a copy for its own per-sample fields.
  WaterSceneInputs in = gatherSceneInputs(data);
  if (!(in.imageWidth > 0) || !(in.imageHeight > 0)) return;
  setupWaterScene(&data->workRecord->filterTables.sceneTemplate, in);
  RenderRegion region;
  initRenderRegion(&region);
  renderRegion(kJobEngine, kSplitTiles, region);
}

// The job's one cell buffer holds its WaterPixels.
int engineWorkerHook(RenderJob*) { return 1; }

// No host input is fetched per piece: the job gets its water scene instead.
void prefetchJobInput(RenderJob* job) {
  PluginData* data = job->data;
  if (!data || !data->workRecord) return;
  WaterScene* scene = static_cast<WaterScene*>(allocMemory(sizeof(WaterScene)));
  if (!scene) {
    // Without its scene the piece cannot be rendered; the run stops instead of writing it.
    if (currentResult() == 0) setResult(memFullErr);
    return;
  }
  *scene = data->workRecord->filterTables.sceneTemplate;
  scene->owner = job;
  scene->cells = job->bufferCount > 0 ? &job->buffers[0] : nullptr;
  job->filterRecord = scene;
  job->releaseFilterRecord = releaseWaterScene;
}

void engineJobHook(RenderJob* job, int32_t kind) {
  if (job && kind == kJobEngine) renderBand(job);
}

void renderBand(RenderJob* job) {
  WaterScene* scene = static_cast<WaterScene*>(job->filterRecord);
  if (!scene || !scene->cells || !scene->cells->cells) return;
  const JobTileBuffer* buffer = scene->cells;
  WaterTile tile{job->grid.piece, reinterpret_cast<WaterPixel*>(buffer->cells), buffer->cellsWide,
                 buffer->cellsHigh};
  mapWaterTile(scene, tile);
}

void engineJobDoneHook(RenderJob*) {}
