// Sombrant's exports against its render of the document.
constexpr const char* kExportSuiteFilter = "Sombrant";
// The export at another size against the scaled render, its blur read from the resampled source's
// levels: 0.022 measured at worst.
constexpr double kExportSuiteBound = 0.05;
#include "tests/common/export_render_suite.h"
