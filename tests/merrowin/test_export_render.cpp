// Merrowin's exports against its render of the document.
constexpr const char* kExportSuiteFilter = "Merrowin";
// The export at another size against the scaled render, its ripples and glints sampled at the
// picture's points: 0.093 measured at worst.
constexpr double kExportSuiteBound = 0.15;
#include "tests/common/export_render_suite.h"
