// PluginMain and the selector handlers: the life of a filter run.
#include <cstdint>
#include <cstring>
#include <ctime>

#include "dialog/dialogs.h"
#include "files/tempstate.h"
#include "files/thumbnail.h"
#include "host/descriptors.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/memory.h"
#include "host/scheduler.h"
#include "host/session.h"
#include "imaging/random.h"
#include "platform/platform.h"

#if defined(_WIN32)
#define QM_EXPORT extern "C" __declspec(dllexport)
#else
#define QM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

void* lockHostHandle(Handle h) {
  HandleProcs* procs = hostHandleProcs();
  if (!h || !procs || !procs->lockProc) return nullptr;
  return procs->lockProc(h, 1);
}

void unlockHostHandle(Handle h) {
  HandleProcs* procs = hostHandleProcs();
  if (h && procs && procs->unlockProc) procs->unlockProc(h);
}

Handle newHostHandle(int32_t size) {
  HandleProcs* procs = hostHandleProcs();
  if (!procs || !procs->newProc) return nullptr;
  Handle h = procs->newProc(size);
  // A host need not clear new memory: the blocks start from zeros, never from
  // whatever it held (version words of a settings upgrade are read from them).
  if (void* p = lockHostHandle(h)) {
    std::memset(p, 0, static_cast<size_t>(size));
    unlockHostHandle(h);
  }
  return h;
}

Handle dataHandle() { return reinterpret_cast<Handle>(*gModule.dataSlot); }

// The size the host gives for a handle, or -1 where it has no way to tell.
int64_t hostHandleSize(Handle h) {
  HandleProcs* procs = hostHandleProcs();
  if (!h || !procs || procs->numHandleProcs < 3 || !procs->getSizeProc) return -1;
  return procs->getSizeProc(h);
}

// A block handed back smaller than ours: stored by another module, another version of this one,
// or cut short. Nothing is read from or written into it. Where the host cannot tell a size, the
// handle is taken as ours, as it always was.
bool undersized(Handle h, size_t size) {
  const int64_t held = hostHandleSize(h);
  return held >= 0 && held < static_cast<int64_t>(size);
}

// Makes an undersized block a zeroed block of our size: resized where the host can, otherwise
// a new handle in its place (the old one disposed). Returns the handle to keep, or null, with
// -108, when neither works (the old handle then stays the host's).
Handle renewUndersizedBlock(Handle h, size_t size) {
  HandleProcs* procs = hostHandleProcs();
  const bool canResize = procs->numHandleProcs >= 4 && procs->setSizeProc;
  if (canResize && procs->setSizeProc(h, static_cast<int32_t>(size)) == 0 &&
      hostHandleSize(h) >= static_cast<int64_t>(size)) {
    if (void* p = lockHostHandle(h)) {
      std::memset(p, 0, size);
      unlockHostHandle(h);
      return h;
    }
  }
  Handle fresh = newHostHandle(static_cast<int32_t>(size));
  if (!fresh) {
    setResult(memFullErr);
    return nullptr;
  }
  if (procs->disposeProc) procs->disposeProc(h);
  return fresh;
}

struct RenewedBlocks {
  bool parameters = false;
  bool data = false;
};

// Renews whichever block the host handed back smaller than ours.
RenewedBlocks renewUndersizedBlocks() {
  RenewedBlocks renewed;
  FilterRecord* record = gModule.record;
  if (record->parameters && undersized(record->parameters, sizeof(PluginParameters))) {
    if (Handle h = renewUndersizedBlock(record->parameters, sizeof(PluginParameters))) {
      record->parameters = h;
      renewed.parameters = true;
    }
  }
  if (*gModule.dataSlot != 0 && undersized(dataHandle(), sizeof(PluginData))) {
    if (Handle h = renewUndersizedBlock(dataHandle(), sizeof(PluginData))) {
      *gModule.dataSlot = reinterpret_cast<intptr_t>(h);
      renewed.data = true;
    }
  }
  return renewed;
}

bool blocksUndersized() {
  return undersized(gModule.record->parameters, sizeof(PluginParameters)) ||
         undersized(dataHandle(), sizeof(PluginData));
}

// Allocates whichever block is missing; false (with -108) if that fails.
bool allocateMissingBlocks() {
  FilterRecord* record = gModule.record;
  if (!record->parameters) {
    record->parameters = newHostHandle(static_cast<int32_t>(sizeof(PluginParameters)));
    if (!record->parameters) {
      setResult(memFullErr);
      return false;
    }
  }
  if (*gModule.dataSlot == 0) {
    Handle h = newHostHandle(static_cast<int32_t>(sizeof(PluginData)));
    if (!h) {
      setResult(memFullErr);
      return false;
    }
    *gModule.dataSlot = reinterpret_cast<intptr_t>(h);
  }
  return true;
}

bool blocksLocked() { return gModule.parameters != nullptr && gModule.data != nullptr; }

void unlockBlocks() {
  if (*gModule.dataSlot != 0) unlockHostHandle(dataHandle());
  if (gModule.record->parameters) unlockHostHandle(gModule.record->parameters);
  gModule.parameters = nullptr;
  gModule.data = nullptr;
}

}  // namespace

bool lockPluginHandles() {
  gModule.parameters = nullptr;
  gModule.data = nullptr;
  if (!gModule.record->parameters || *gModule.dataSlot == 0) {
    setResult(filterBadParameters);
    return false;
  }
  // Only Parameters and Prepare renew a block; a later call never works in one too small.
  if (blocksUndersized()) {
    setResult(filterBadParameters);
    return false;
  }
  PluginParameters* parameters = static_cast<PluginParameters*>(lockHostHandle(gModule.record->parameters));
  PluginData* data = static_cast<PluginData*>(lockHostHandle(dataHandle()));
  if (!parameters || !data) {
    setResult(memFullErr);
    return false;
  }
  gModule.parameters = parameters;
  gModule.data = data;
  return true;
}

void initPluginData() {
  PluginData* data = gModule.data;
  data->previewRect = VRect{0, 0, 0, 0};
  data->showDialog = 1;
  data->imageBuffer = nullptr;
  data->imageWidth = data->imageHeight = data->imagePlaneSize = 0;
  data->imageBytes = data->imagePlanes = 0;
}

void handleParameters() {
  FilterRecord* record = gModule.record;
  renewUndersizedBlocks();
  if (currentResult() != 0) return;
  if (!record->parameters) {
    record->parameters = newHostHandle(static_cast<int32_t>(sizeof(PluginParameters)));
    if (!record->parameters) setResult(memFullErr);
  }
  if (*gModule.dataSlot == 0) {
    Handle h = newHostHandle(static_cast<int32_t>(sizeof(PluginData)));
    if (h)
      *gModule.dataSlot = reinterpret_cast<intptr_t>(h);
    else
      setResult(memFullErr);
  }
  if (currentResult() == 0 && lockPluginHandles()) initPluginData();
  if (blocksLocked()) {
    gModule.data->showDialog = 1;
    gModule.data->parametersCalled = 1;
  }
}

void handlePrepare() {
  FilterRecord* record = gModule.record;
  const RenewedBlocks renewed = renewUndersizedBlocks();
  if (currentResult() != 0) return;
  if (record->parameters && *gModule.dataSlot != 0) {
    // A renewed block holds no settings: the run starts from the defaults, with the dialog.
    if (lockPluginHandles() && renewed.data) initPluginData();
    if (blocksLocked() && renewed.parameters) gModule.data->showDialog = 1;
  } else if (allocateMissingBlocks() && currentResult() == 0 && lockPluginHandles()) {
    initPluginData();
  }
  if (!blocksLocked()) return;

  record->bufferSpace = 0;
  VRect filter = getFilterRect();
  int64_t w = static_cast<int64_t>(filter.right) - filter.left;
  int64_t h = static_cast<int64_t>(filter.bottom) - filter.top;
  if (w > 256) w = 256;
  if (h > 256) h = 256;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  int64_t planes = record->planes + (record->maskData ? 1 : 0);
  int64_t needed = 2 * h * w * planes;
  if (record->maxSpace > needed) record->maxSpace = static_cast<int32_t>(needed);

  setFrameworkDefaults();
  initRenderAreas(gModule.data);
  initBufferSizes(gModule.data);
  resetCallState(gModule.data);
}

void setFrameworkDefaults() {
  PluginParameters* p = gModule.parameters;
  PluginData* data = gModule.data;
  // A host may start a new run without finishing the last one: its work memory is freed, not
  // dropped.
  freeWorkMemory(data);
  resetWorkMemory(data);
  p->previewPossible = 0;
  p->renderTarget = kTargetHost;
  p->zoom = 1;
  p->glueMode = 1;
  p->refreshState = 1;
  std::memset(p->dialogTexts, 0, sizeof p->dialogTexts);
  p->dialogFlagWord = 0;
  p->dialogFlagByte = 0;
  p->mouse.activeControl = -1;
  p->mouse.dragMoved = p->mouse.zoomChanged = 0;
  std::memset(p->presetName, 0, sizeof p->presetName);
  std::strncpy(p->presetName, kPresetName, kPathCapacity - 1);
  setDefaultParameters(data);
}

void resetCallState(PluginData* data) {
  data->rightButtonPressed = 0;
  data->ctrlPressed = 0;
  seedRandomFromClock();
}

void resetWorkMemory(PluginData* data) {
  data->rowBuffer = nullptr;
  data->rowBufferId = -1;
  data->workRecord = nullptr;
  data->workRecordId = -1;
  initPyramidImage(&data->thumbnailImage, data);
  for (PyramidImage& image : data->engineImages) initPyramidImage(&image, data);
}

void initRenderAreas(PluginData* data) {
  data->exportRect = getFilterRect();
  setRenderArea(data, data->exportRect, 1);
  computeRowBufferSizes(data);
  gModule.record->bufferSpace = 0;
}

namespace {
// The length of a side given by 32-bit coordinates, which need not fit 32 bits itself.
int32_t sideLength(int32_t low, int32_t high) {
  const int64_t length = static_cast<int64_t>(high) - low;
  return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length < INT32_MIN ? INT32_MIN : length);
}
int32_t saturated(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v);
}
}  // namespace

void setRenderArea(PluginData* data, VRect rect, int32_t zoom) {
  loadViewportRect(rect);
  gModule.parameters->zoom = zoom;
  data->areaWidth = sideLength(rect.left, rect.right);
  data->areaHeight = sideLength(rect.top, rect.bottom);
  data->renderFirstRow = 0;
  data->renderFirstColumn = 0;
  data->renderLastRow = data->areaHeight - 1;
  data->renderLastColumn = data->areaWidth - 1;
}

void computeRowBufferSizes(PluginData* data) {
  const int64_t b = data->areaWidth;
  const int64_t a = data->areaHeight;
  data->lineLengths[0] = saturated(b + 3);
  data->lineLengths[1] = saturated(2 * b + 6);
  data->lineLengths[2] = saturated(a + 3);
  data->lineLengths[3] = saturated(b + 2178);
  const int64_t longer = b > a ? b : a;
  int64_t stride = 2 * (longer + 4);
  if (3 * b + 2184 > stride) stride = 3 * b + 2184;
  if (stride > INT32_MAX) stride = INT32_MAX;
  data->rowStride = stride < 4 ? 4 : static_cast<int32_t>(stride);
}

void initBufferSizes(PluginData* data) {
  data->thumbnailBufferSize = 49152;
  const int64_t rowBytes = 20 * static_cast<int64_t>(data->rowStride);
  data->rowBufferSize = rowBytes <= INT32_MAX ? static_cast<int32_t>(rowBytes) : 0;
  gModule.record->bufferSpace = 0;
}

void ensureRowBuffer(PluginData* data) {
  VRect viewport = getViewportRect();
  data->viewportWidth = viewport.right - viewport.left;
  data->viewportHeight = viewport.bottom - viewport.top;
  data->rowStride = data->viewportWidth + 4;
  const int64_t wanted = 20 * static_cast<int64_t>(data->rowStride);
  const int32_t needed = wanted <= INT32_MAX ? static_cast<int32_t>(wanted) : INT32_MAX;
  if (!data->rowBuffer || data->rowBufferSize < needed) {
    freeHeapBuffer(&data->rowBuffer, &data->rowBufferId, nullptr);
    data->rowBuffer = allocHeapBuffer(static_cast<size_t>(needed), &data->rowBufferId, nullptr);
    if (data->rowBuffer) {
      data->rowBufferSize = needed;
    } else {
      data->rowBufferSize = 0;
      setResult(userCanceledErr);
    }
  }
}

void clearHostRects() {
  setInRect(0, 0, 0, 0);
  setOutRect(0, 0, 0, 0);
  setMaskRect(0, 0, 0, 0);
}

bool allocWorkMemory(PluginData* data) {
  // Start called again without Finish: what the earlier Start allocated is freed first.
  freeWorkMemory(data);
  resetWorkMemory(data);
  // A row buffer beyond 32-bit sizes counts as one that cannot be had.
  const int64_t rowBytes = 20 * static_cast<int64_t>(data->rowStride);
  if (rowBytes <= INT32_MAX && static_cast<uint64_t>(rowBytes) <= SIZE_MAX) {
    data->rowBuffer = allocHeapBuffer(static_cast<size_t>(rowBytes), &data->rowBufferId, nullptr);
    if (data->rowBuffer) data->rowBufferSize = static_cast<int32_t>(rowBytes);
  }
  void* work = allocHeapBuffer(sizeof(WorkRecord), &data->workRecordId, nullptr);
  data->workRecord = static_cast<WorkRecord*>(work);
  if (!data->rowBuffer || !data->workRecord) {
    freeWorkMemory(data);
    setResult(3);
    clearHostRects();
    return false;
  }
  std::memset(data->workRecord, 0, sizeof(WorkRecord));
  initPyramidImage(&data->workRecord->exportImage, data);
  initPyramidImage(&data->workRecord->selection, data);
  data->workRecord->memoryDotImage = newPyramidImage(data, 100, 100, 3, 0, false);
  data->workRecord->signature = kWorkRecordSignature;
  return true;
}

void freeWorkMemory(PluginData* data) {
  WorkRecord* work = data->workRecord;
  if (work) deletePyramidImage(&work->memoryDotImage);
  freeHeapBuffer(&data->rowBuffer, &data->rowBufferId, nullptr);
  data->rowBufferSize = 0;
  freePyramidImage(&data->thumbnailImage);
  // The dialog's preview copy lives until the run ends.
  freeMemoryOf(&data->imageBuffer);
  data->imageBytes = 0;
  if (work) {
    freePyramidImage(&work->exportImage);
    freePyramidImage(&work->selection);
    void* raw = work;
    freeHeapBuffer(&raw, &data->workRecordId, nullptr);
    data->workRecord = nullptr;
  }
  for (PyramidImage& image : data->engineImages) freePyramidImage(&image);
}

void beginFilterSession(PluginData* data) {
  for (PyramidImage& image : data->engineImages) initPyramidImage(&image, data);
  initPyramidImage(&data->thumbnailImage, data);
  createImage(&data->thumbnailImage, 128, 128, 3, 0);
  // Its memory comes uncleared, and dot 25 stores it as it stands while no picture was drawn:
  // it starts as the empty picture.
  resetThumbnailImage();
  data->previewArea = VRect{0, 0, 1, 1};
  data->rightButtonPressed = 0;
  data->ctrlPressed = 0;
  if (!descriptorPresent()) readCachedSettings(data);
  PluginParameters* p = gModule.parameters;
  if (data->parametersCalled) {
    data->parametersCalled = 0;
    const int32_t request[5] = {0, 0, 1, 100, 100};
    std::memcpy(p->exportRequest, request, sizeof request);
  }
  std::memset(p->folderPaths, 0, sizeof p->folderPaths);
  for (int32_t& word : data->engineRunState) word = -1;
  p->engineImagesLoaded = 0;
  clearTemporaryState(data);
  readMemdotMap(data);
  p->exportFormat = 3;
}

void endFilterSession(PluginData* data) {
  writeMemdotMap(data);
  freeWorkMemory(data);
}

namespace {

// The longest side of a document that a paint program makes.
constexpr int64_t kLongestDocumentSide = 300000;

bool filterRectWorkable() {
  // A side no paint program makes is a host's fault, however little of it lies in the image.
  const VRect host = hostFilterRect();
  const int64_t hostWidth = static_cast<int64_t>(host.right) - host.left;
  const int64_t hostHeight = static_cast<int64_t>(host.bottom) - host.top;
  if (hostWidth > kLongestDocumentSide || hostHeight > kLongestDocumentSide) return false;
  // Nothing of the rectangle inside the image: nothing to filter.
  const VRect f = getFilterRect();
  return static_cast<int64_t>(f.right) - f.left > 0 && static_cast<int64_t>(f.bottom) - f.top > 0;
}

}  // namespace

void handleStart() {
  if (!lockPluginHandles()) return;
  PluginParameters* p = gModule.parameters;
  PluginData* data = gModule.data;
  p->previewPossible = hostHasAdvanceState() && hostDisplayPixels() != nullptr;
  // Work images are sized by the filter rectangle's part inside the image: a rectangle with no
  // such part, or with a side no document has, is refused before anything is allocated.
  if (!filterRectWorkable()) {
    freeWorkMemory(data);
    setResult(3);
    clearHostRects();
    return;
  }
  if (!allocWorkMemory(data)) return;
  beginFilterSession(data);
  if (!hostHasAdvanceState()) {
    showMessageDialog("REFUSAL2", nullptr, 0);
    setResult(1);
  }
  // Multichannel documents, and any whose mode is not the one its depth implies (the
  // resources list neither), are refused silently before a sample is read.
  if (!hostDocumentSupported()) setResult(1);
  if (currentResult() != 0) {
    endFilterSession(data);
    clearHostRects();
    return;
  }
  readScriptParams(data);
  bool proceed = true;
  if (data->showDialog) {
    pushUndo(data, 1);
    proceed = runMainDialog(data);
  }
  data->showDialog = 0;
  if (currentResult() == 0 && proceed) {
    runFinalRender(data);
    writeCachedSettings(data);
    // A host does not call Finish after a failed Start: end the session here.
    if (currentResult() != 0) endFilterSession(data);
  } else {
    setResult(userCanceledErr);
    endFilterSession(data);
  }
}

void handleContinue() { clearHostRects(); }

void handleFinish() {
  if (!lockPluginHandles()) return;
  writeScriptParams(gModule.data);
  endFilterSession(gModule.data);
}

QM_EXPORT void PluginMain(int16_t selector, void* block, intptr_t* data, int16_t* result) {
  debugOutput(">>> PluginMain 64bit\n");
  gModule.result = result;
  gModule.dataSlot = data;
  gModule.parameters = nullptr;
  gModule.data = nullptr;
  resetPopupBoxes();
  if (selector == filterSelectorAbout) {
    AboutRecord* about = static_cast<AboutRecord*>(block);
    gModule.record = nullptr;
    gModule.basicSuite = about ? about->sSPBasic : nullptr;
    showAboutBox(about);
    return;
  }
  if (!block) return;
  gModule.record = static_cast<FilterRecord*>(block);
  gModule.basicSuite = gModule.record->sSPBasic;
  keepWorkerThreads(true);
  switch (selector) {
    case filterSelectorParameters: handleParameters(); break;
    case filterSelectorPrepare: handlePrepare(); break;
    case filterSelectorStart: handleStart(); break;
    case filterSelectorContinue: handleContinue(); break;
    case filterSelectorFinish: handleFinish(); break;
    default: break;
  }
  keepWorkerThreads(false);
  unlockBlocks();
}
