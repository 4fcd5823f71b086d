// Nimbrel's exports against its render of the document.
constexpr const char* kExportSuiteFilter = "Nimbrel";
// The export at another size against the scaled render, its glow blurred at the picture's pixels:
// 0.010 measured at worst.
constexpr double kExportSuiteBound = 0.04;
#include "tests/common/export_render_suite.h"
