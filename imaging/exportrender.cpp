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

bool renderExportImage(PluginData* data, PyramidImage* image, int32_t layer, int32_t exportKind) {
  if (exportKind == 3 || exportKind == 6) return renderFullImage(data, image);
  return true;
}

namespace {

// The selection an export at the image's size blends with: the document's own at its size,
// else the document's scaled to the export like its source (in *own, freed by the caller).
// False when the host has a selection that cannot be shown: not read with the document, or no
// memory for the scaled copy.
bool exportSelectionFor(PluginData* data, const PyramidImage* image, PyramidImage** selection,
                        PyramidImage** own) {
  *selection = *own = nullptr;
  if (!hostHaveMask()) return true;
  PyramidImage* document = &data->workRecord->selection;
  if (!hasImageTiles(document) || document->pyramidState == kPyramidCreated) return false;
  if (sameImageSize(document, image)) {
    *selection = document;
    return true;
  }
  *own = newPyramidImage(data, image->width, image->height, kFormatGrey8, kEdgeClamp, false);
  if (!*own) return false;
  copyImage(document, *own);
  *selection = *own;
  return true;
}

}  // namespace

bool renderFullImage(PluginData* data, PyramidImage* image) {
  if (!image || !data || !data->workRecord) return false;
  PluginParameters* parameters = gModule.parameters;
  WorkRecord* work = data->workRecord;

  // The session's result is its own: an export that fails says so to its caller and leaves the
  // result as it found it.
  const int16_t entryResult = currentResult();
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
  bool ready = true;
  if (!sameGeometry) {
    ownSource = newPyramidImage(data, image->width, image->height, image->format, image->edgeMode,
                                false);
    if (ownSource) {
      if (hasImageTiles(source)) copyImage(source, ownSource);
      else copyImageTiles(image, ownSource);
      renderSource = ownSource;
    } else {
      ready = false;  // no memory for the export's own source
    }
  }
  PyramidImage* ownSelection = nullptr;
  PyramidImage* selection = nullptr;
  if (ready) ready = exportSelectionFor(data, image, &selection, &ownSelection);

  bool rendered = false;
  if (ready) {
    PyramidImage* previousSource = work->exportSource;
    PyramidImage* previousSelection = work->exportSelection;
    VRect savedViewport;
    swapViewportRect(&savedViewport, VRect{0, 0, image->height, image->width});
    setupFullResolutionPass(data);
    parameters->renderTarget = kTargetExport;
    work->exportSource = renderSource;
    work->exportSelection = selection;
    executeRenderPass(savedViewport, state, &gExportSnapshot);
    work->exportSource = previousSource;
    work->exportSelection = previousSelection;
    rendered = currentResult() == entryResult;
  }
  deletePyramidImage(&ownSelection);
  deletePyramidImage(&ownSource);
  if (currentResult() != entryResult) setResult(entryResult);
  return rendered && entryResult == 0;
}
