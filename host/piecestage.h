// A piece's host rows staged for its worker: the calling thread only copies the rows the host
// delivered (input, selection and output, as bytes) and later copies the finished output rows
// back; the worker converts the input into cells and composites its result into host-format
// bytes itself. Used for renders into the host's output.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/renderpass.h"

struct PieceStage {
  PixelTransfer transfer;  // reads and writes the staged copies, not the host's buffers
  uint8_t* block;          // input, selection and output rows; kept from piece to piece
  size_t capacity;
  int32_t outCopyBytes, outCopyRows;  // the output rows' extent that goes back to the host
  bool staged;                        // this piece's rows are in the block
  bool composited;                    // the worker wrote the piece's output rows
};

// Calling thread, right after the host delivered the piece: copies its rows; false (nothing
// staged) when the block cannot grow, and the caller then works on the host's buffers.
bool stagePieceRows(PieceStage* stage, const TileGrid& grid);
// Worker: the staged input into the piece's cells, and the cells' colours (from `offset` in
// each cell) composited into the staged output rows.
void convertStagedInput(const PieceStage& stage, const TileGrid& grid, const JobTileBuffer* buffer);
void compositeStagedResult(PieceStage* stage, const TileGrid& grid, const JobTileBuffer* buffer,
                           int32_t offset);
// Calling thread, after the host delivered the piece again: the staged output rows into the
// host's output buffer.
void copyStagedOutput(const PieceStage& stage);
void freePieceStage(PieceStage* stage);
