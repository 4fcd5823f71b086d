// Temporary-folder state of a run and the scripting descriptor. The
// last-used settings, memory dots and undo files are not kept by this build
// yet: these entry points are where the run reads and writes them.
#include "host/session.h"

void readCachedSettings(PluginData*) {}
void writeCachedSettings(PluginData*) {}
void readMemdotMap(PluginData*) {}
void writeMemdotMap(PluginData*) {}
void pushUndo(PluginData*, int) {}
