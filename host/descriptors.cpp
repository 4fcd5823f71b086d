// Scripting descriptors.
#include "host/session.h"

bool descriptorPresent() { return false; }
void writeScriptParams(PluginData*) {}
