// The full-size render of the filter into the export image.
#include <cstring>

#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/session.h"
#include "imaging/imagecopy.h"

namespace {
// Host thread only; export renders do not nest.
PluginParameters gExportSnapshot;
}  // namespace

void renderExportImage(PluginData* data, PyramidImage* image, int32_t layer, int32_t exportKind) {
  if (exportKind == 3 || exportKind == 6) renderFullImage(data, image);
}

void renderFullImage(PluginData* data, PyramidImage* image) {
  if (!image || !data || !data->workRecord) return;
  PluginParameters* parameters = gModule.parameters;
  WorkRecord* work = data->workRecord;

  RenderState state;
  saveRenderState(&state, data);
  saveParameterSnapshot(&gExportSnapshot, data);

  // The workers read the render's source while the host thread writes the export image, so
  // the two must differ: at the source's own geometry the export image takes a tile copy and
  // the render reads the source itself; otherwise the render reads a resampled copy of its own.
  PyramidImage* source = &data->engineImages[0];
  PyramidImage* ownSource = nullptr;
  copyImageTiles(source, image);
  const bool sameGeometry = hasImageTiles(source) && hasImageTiles(image) &&
                            sameImageSize(source, image) && source->format == image->format;
  PyramidImage* renderSource = source;
  if (!sameGeometry) {
    ownSource = newPyramidImage(data, image->width, image->height, image->format, image->edgeMode,
                                false);
    if (ownSource) {
      if (hasImageTiles(source)) copyImage(source, ownSource);
      else copyImageTiles(image, ownSource);
      renderSource = ownSource;
    } else {
      renderSource = image;  // no memory for a copy: read what the caller gave the image
    }
  }

  PyramidImage* previousSource = work->exportSource;
  VRect savedViewport;
  swapViewportRect(&savedViewport, VRect{0, 0, image->height, image->width});
  setupFullResolutionPass(data);
  parameters->renderTarget = kTargetExport;
  work->exportSource = renderSource;
  executeRenderPass(savedViewport, state, &gExportSnapshot);
  work->exportSource = previousSource;
  deletePyramidImage(&ownSource);
}
