// Temporary-folder state of a run and the scripting descriptor. The
// last-used settings, memory dots and undo files are not kept by this build
// yet: these entry points are where the run reads and writes them.
#include "host/session.h"

#include "host/renderpass.h"

void readCachedSettings(PluginData*) {}
void writeCachedSettings(PluginData*) {}
void readMemdotMap(PluginData*) {}
void writeMemdotMap(PluginData*) {}

// The one-level undo: two snapshots of the settings, before and after the last change; each
// Undo swaps between them. The snapshots live for one filter run; the undo files that would
// carry them across a crash are not written by this build.
namespace {
struct UndoSlot {
  PluginParameters snapshot;
  bool used;
};
UndoSlot gUndoSlots[2];
int gCurrentUndoSlot = 0;
}  // namespace

void clearUndo() {
  gUndoSlots[0].used = gUndoSlots[1].used = false;
  gCurrentUndoSlot = 0;
}

void pushUndo(PluginData* data, int) {
  gCurrentUndoSlot ^= 1;
  saveParameterSnapshot(&gUndoSlots[gCurrentUndoSlot].snapshot, data);
  gUndoSlots[gCurrentUndoSlot].used = true;
}

void popUndo(PluginData* data) {
  const int other = gCurrentUndoSlot ^ 1;
  if (!gUndoSlots[other].used) return;
  restoreParameterSnapshot(&gUndoSlots[other].snapshot, data);
  gCurrentUndoSlot = other;
}
