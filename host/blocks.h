// The two host-kept blocks (parameters and per-run data) and the work record.
#pragma once
#include <cstdint>

#include "filterconfig.h"
#include "filterparams.h"
#include "host/pluginabi.h"
#include "imaging/pyramidimage.h"

constexpr int kPathCapacity = 260;

// How a buffer was allocated: -1 C heap, 0 global memory, else a host Buffer-suite id.
typedef intptr_t BufferId;

enum RenderTarget : int32_t { kTargetHost = 0, kTargetPreview = 1, kTargetExport = 2 };

struct MouseState {
  int32_t activeControl;
  uint8_t dragMoved;
  uint8_t zoomChanged;
  int16_t previousY, previousX;
  int16_t currentY, currentX;
};

struct PluginParameters {
  MouseState mouse;
  uint8_t previewPossible;
  FilterParamsFirst filterFirst;
  int32_t glueMode;
  int32_t zoom;
  int32_t renderTarget;
  int32_t passCount;
  int32_t currentPass;
  int32_t refreshState;
  int32_t scrollX, scrollY;
  FilterParamsSecond filterSecond;
  int32_t exportRequest[5];
  uint8_t engineImagesLoaded;
  int32_t exportFormat;
  char folderPaths[3][kPathCapacity];
  uint8_t refreshFlag;
  char presetName[kPathCapacity];
  char dialogTexts[3][kPathCapacity];
  int32_t dialogFlagWord;
  uint8_t dialogFlagByte;
};

// Room for a settings file without picture (the largest filter's takes a few hundred bytes).
constexpr int32_t kUndoFileCapacity = 2048;

// One state of the one-level undo: the parameters, and whether its undo file was written too,
// with the file's bytes as written.
struct UndoSlot {
  PluginParameters snapshot;
  uint8_t used;
  uint8_t hasUndoFile;
  int32_t undoFileBytes;
  uint8_t undoFile[kUndoFileCapacity];
};

struct WorkRecord {
  int32_t signature;  // 123456 once allocated and set up
  PyramidImage exportImage;
  PyramidImage* exportSource;
  // The document's selection, one byte a pixel, read with the document when the host has one;
  // during an export render, the selection at the export's size (null: everything selected).
  PyramidImage selection;
  PyramidImage* exportSelection;
  PyramidImage* memoryDotImage;
  FilterWorkTables filterTables;
  UndoSlot undoSlots[2];
};

constexpr int32_t kWorkRecordSignature = 123456;
constexpr int kEngineImageSlots = 4;

struct PluginData {
  uint8_t showDialog;
  VRect previewRect;
  uint8_t* imageBuffer;
  int32_t imageWidth, imageHeight, imagePlaneSize, imageBytes, imagePlanes;
  WorkRecord* workRecord;
  VRect previewArea;
  int32_t maxZoom;
  int32_t renderFirstRow, renderLastRow, renderFirstColumn, renderLastColumn;
  int32_t maskFirstRow, maskLastRow, inputFirstRow, inputLastRow;
  int32_t lineLengths[4];
  VRect exportRect;
  int32_t thumbnailBufferSize;
  int32_t rowBufferSize;
  int32_t areaWidth, areaHeight;
  int32_t viewportWidth, viewportHeight;
  int32_t rowStride;
  uint8_t parametersCalled;
  void* rowBuffer;
  BufferId rowBufferId;
  BufferId workRecordId;
  PyramidImage thumbnailImage;
  PyramidImage engineImages[kEngineImageSlots];
  int32_t sourceState;       // the state word saved around render passes
  int32_t engineRunState[3]; // the filter engine's run-state words, -1 at a session start
  FilterDataFields filterData;
  uint8_t rightButtonPressed;
  uint8_t ctrlPressed;
  int32_t thumbnailSize[2];  // the size of the picture last read from a file; 0: none read
  uint8_t pictureRead;       // the settings read in progress loaded a picture
  int32_t undoSlotIndex;     // the undo slot written last
};
