// The host stand-ins of the Orvella unit tests.
#include "orvella_fixture.h"

#include "host/memory.h"

namespace orvella_test {

namespace {

OSErr QM_CDECL advanceState() { return 0; }

}  // namespace

OrvellaBlocks::OrvellaBlocks(int32_t depth, int16_t planes) : work(new WorkRecord()) {
  std::memset(work.get(), 0, sizeof *work);
  record->depth = static_cast<int16_t>(depth);
  record->planes = planes;
  const bool grey = planes < 3;
  // Picks the mode from depth and grey: depth 16 with 1 plane gives 10, depth 32 with 3 planes
  // gives 16, and any other depth gives 1 for grey or 3 for colour.
  record->imageMode = depth == 32 ? (grey ? 17 : 16) : depth == 16 ? (grey ? 10 : 11) : (grey ? 1 : 3);
  record->advanceState = advanceState;
  data->workRecord = work.get();
  for (int32_t& word : data->engineRunState) word = -1;
  // Tests set blocks.result, for example to -128, and the engine sees it through this pointer.
  gModule.result = &result;
  setDefaultParameters(data.get());
}

OrvellaBlocks::~OrvellaBlocks() {
  for (PyramidImage& image : data->engineImages) freePyramidImage(&image);
  freeHeapBuffer(&data->rowBuffer, &data->rowBufferId, nullptr);
  freeMemoryOf(&data->imageBuffer);
}

}  // namespace orvella_test
