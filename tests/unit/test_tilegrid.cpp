// Partition of a rectangle into scheduler pieces.
#include <gtest/gtest.h>

#include <vector>

#include "host/scheduler.h"

namespace {

// The expected result of splitting a width by height rectangle in mode with tiles of tile pixels:
// the piece count, the number of pieces across a row, and the last piece, in coordinates measured
// from the rectangle's corner.
struct PartitionCase {
  const char* name;
  int width, height, mode, tile;
  int pieces, piecesPerRow;
  VRect last;  // the last piece
};

TEST(TileGrid, PartitionsCoverTheRectangleExactlyOnce) {
  const PartitionCase cases[] = {
      {"tiles 300x200", 300, 200, kSplitTiles, 128, 6, 3, {128, 256, 200, 300}},
      {"tiles of 64", 300, 200, kSplitTiles, 64, 20, 5, {192, 256, 200, 300}},
      {"exact tiles", 256, 128, kSplitTiles, 128, 2, 2, {0, 128, 128, 256}},
      {"rows", 30, 7, kSplitRows, 128, 7, 1, {6, 0, 7, 30}},
      {"serial rows", 30, 7, kSplitRowsSerial, 128, 7, 1, {6, 0, 7, 30}},
      {"columns", 9, 40, kSplitColumns, 128, 9, 9, {0, 8, 40, 9}},
      {"row bands", 50, 100, kSplitRowBands, 128, 2, 1, {64, 0, 100, 50}},
      {"column bands", 130, 20, kSplitColumnBands, 128, 3, 3, {0, 128, 20, 130}},
      {"serial bands", 10, 64, kSplitRowBandsSerial, 128, 1, 1, {0, 0, 64, 10}},
      {"empty", 0, 50, kSplitTiles, 128, 0, 0, {0, 0, 0, 0}},
  };
  for (const PartitionCase& c : cases) {
    TileGrid grid{};
    grid.tileSize = c.tile;
    // The rectangle is placed at 10 down and 20 across, yet pieces come relative to its corner,
    // which the coverage indexing from zero depends on.
    setupTileGrid(&grid, VRect{10, 20, 10 + c.height, 20 + c.width}, c.mode);
    ASSERT_EQ(grid.pieceCount, c.pieces) << c.name;
    EXPECT_EQ(grid.piecesPerRow, c.piecesPerRow) << c.name;
    std::vector<int> covered(static_cast<size_t>(c.width) * c.height, 0);
    // setGridPiece fills grid.piece for the index set in pieceIndex. The cell is always two pixels
    // larger than the piece each way, so a 128-wide tile gives cellWidth 130.
    for (int k = 0; k < grid.pieceCount; ++k) {
      grid.pieceIndex = k;
      setGridPiece(&grid);
      const VRect& p = grid.piece;
      EXPECT_EQ(grid.cellWidth, p.right - p.left + 2) << c.name;
      EXPECT_EQ(grid.cellHeight, p.bottom - p.top + 2) << c.name;
      for (int y = p.top; y < p.bottom; ++y)
        for (int x = p.left; x < p.right; ++x) covered[static_cast<size_t>(y) * c.width + x]++;
      if (k == grid.pieceCount - 1) {
        EXPECT_EQ(p.top, c.last.top) << c.name;
        EXPECT_EQ(p.left, c.last.left) << c.name;
        EXPECT_EQ(p.bottom, c.last.bottom) << c.name;
        EXPECT_EQ(p.right, c.last.right) << c.name;
      }
    }
    // Each pixel must be counted exactly once, with no gap and no overlap between pieces.
    for (int v : covered) ASSERT_EQ(v, 1) << c.name;
  }
}

// countWorkerSlots gives 1 for a serial mode however large the rectangle, 1 when 100 by 100 forms
// a single 128 tile, and 0 for an empty rectangle.
TEST(TileGrid, SerialModesUseOneSlot) {
  for (int mode : {kSplitRowsSerial, kSplitRowBandsSerial}) {
    TileGrid grid{};
    grid.tileSize = 128;
    setupTileGrid(&grid, VRect{0, 0, 500, 500}, mode);
    EXPECT_EQ(countWorkerSlots(grid), 1) << mode;
  }
  TileGrid few{};
  few.tileSize = 128;
  setupTileGrid(&few, VRect{0, 0, 100, 100}, kSplitTiles);
  EXPECT_EQ(countWorkerSlots(few), 1);
  TileGrid none{};
  none.tileSize = 128;
  setupTileGrid(&none, VRect{0, 0, 0, 0}, kSplitTiles);
  EXPECT_EQ(countWorkerSlots(none), 0);
}

}  // namespace
