// Orvella's exports against its render of the document.
constexpr const char* kExportSuiteFilter = "Orvella";
// The export at another size against the scaled render, its local ranks and glows at the picture's
// pixels: 0.013 measured at worst.
constexpr double kExportSuiteBound = 0.04;
#include "tests/common/export_render_suite.h"
