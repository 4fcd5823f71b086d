// Render passes.
#include "host/session.h"

void runFinalRender(PluginData*) {}
