// Sombrant's exports against its render of the document.
constexpr const char* kExportSuiteFilter = "Sombrant";
// The export at another size against the scaled render, its vignette's blurs and fall-off made at
// the picture's own size and shape: 0.064 measured at worst (the 600 x 68 picture of 3500 x 400).
constexpr double kExportSuiteBound = 0.1;
#include "tests/common/export_render_suite.h"
