// A piece's host rows staged for its worker: the calling thread only copies the rows the host
// delivered (input and selection, and for the host's output its output rows, as bytes) and later
// copies the finished rows on; the worker converts the input into cells and composites its
// result itself, into host-format bytes of the staged output rows for the host's output and into
// the preview's bytes of the piece for the preview.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/renderpass.h"

struct PieceStage {
  PixelTransfer transfer;  // reads and writes the staged copies, not the host's buffers
  uint8_t* block;          // input, selection and output rows; kept from piece to piece
  size_t capacity;
  int32_t outCopyBytes, outCopyRows;  // the output rows' extent that goes back to the host
  uint8_t* previewRows;               // the piece's preview bytes, plane after plane
  int32_t previewPlanes;
  ColorRGBA* exportColours;           // an export piece's composited colours, row after row
  bool staged;                        // this piece's rows are in the block
  bool composited;                    // the worker composited the piece
};

// The block holds at least `need` bytes (its old content is not kept); false if it cannot grow.
bool growPieceStage(PieceStage* stage, size_t need);
// Calling thread, right after the host delivered the piece: copies its rows; false (nothing
// staged) for the export image, when the block cannot grow or when the preview has no buffer,
// and the caller then works on the host's buffers.
bool stagePieceRows(PieceStage* stage, const TileGrid& grid);
// Calling thread, when an export piece starts: whether its worker composites it too, into
// colours that are written into the export image when the piece is written. Not while the
// render reads the export image itself.
bool stageExportPiece(PieceStage* stage, const TileGrid& grid);
// Worker: the staged input into the piece's cells (their words after the colour set to 0), and
// the cells' colours (from `offset` in each cell) composited into the staged rows.
void convertStagedInput(const PieceStage& stage, const TileGrid& grid, const JobTileBuffer* buffer);
void compositeStagedResult(PieceStage* stage, const TileGrid& grid, const JobTileBuffer* buffer,
                           int32_t offset);
// Calling thread, after the host delivered the piece again (host's output and preview): the
// staged rows into the host's output buffer or the preview buffer; an export piece's colours
// into the export image.
void copyStagedOutput(const PieceStage& stage);
void freePieceStage(PieceStage* stage);
