// Memory dots: their states, the commands of the dots and of their thumbnail, and hovering.
#include "dialog/memorydots.h"

#include <cstdio>

#include "dialog/maindialog.h"
#include "files/filestream.h"
#include "files/htmlexport.h"
#include "files/settingsfile.h"
#include "files/thumbnail.h"
#include "host/hooks.h"
#include "host/session.h"
#include "imaging/pyramidimage.h"

namespace {

// Every dot starts empty, no dot owns the thumbnail (-1) and no picture is shown.
MemoryDotState gDots{{}, -1, false};

bool validIndex(int32_t i) { return i >= 0 && i < kMemoryDotCount; }

void redrawDot(MainDialog* d, int32_t i) { d->window->redrawControl(memoryDotControlId(i)); }

// Resets both the owner and the shown flag, so the next hover over a stored dot loads its picture
// again.
void clearDotThumbnail(MainDialog* d) {
  gDots.thumbnailShown = false;
  gDots.currentDot = -1;
  d->window->redrawControl(kDotThumbnailId);
}

// One dot current: the others that were become plain filled ones.
void makeCurrent(MainDialog* d, int32_t index) {
  // Only dots whose state changes are redrawn; afterwards index is the only dot in state 2.
  for (int32_t i = 0; i < kMemoryDotCount; ++i)
    if (gDots.state[i] == 2 && i != index) {
      gDots.state[i] = 1;
      redrawDot(d, i);
    }
  gDots.state[index] = 2;
  redrawDot(d, index);
}

}  // namespace

MemoryDotState& memoryDots() { return gDots; }

int32_t memoryDotControlId(int32_t index) {
  // Clamps instead of failing: index -3 gives the first dot's id, index 30 the last one's.
  if (index < 0) index = 0;
  if (index >= kMemoryDotCount) index = kMemoryDotCount - 1;
  return kFirstMemoryDotId + index;
}

int32_t memoryDotIndex(int32_t id) {
  return id >= kFirstMemoryDotId && id <= kLastMemoryDotId ? id - kFirstMemoryDotId : -1;
}

int32_t memoryDotSkin(int32_t state, int32_t occupancy, bool pressed) {
  if (state == 0) return pressed ? 341 : 342;
  // A filled dot picks its base by being current or not and by occupancy; a pressed dot takes the
  // base, a released one the next skin up.
  const int32_t base = state == 2 ? (occupancy ? 339 : 333) : (occupancy ? 337 : 331);
  return pressed ? base : base + 1;
}

int32_t memoryDotState(int32_t id) {
  const int32_t i = memoryDotIndex(id);
  return i < 0 ? 0 : gDots.state[i];
}

bool dotThumbnailShown() { return gDots.currentDot >= 0; }

bool loadDotThumbnail(MainDialog* d, int32_t index) {
  resetThumbnailImage();
  FileSpec spec;
  WorkRecord* work = d->data ? d->data->workRecord : nullptr;
  // Fails without a valid index, a work record with a dot image, a file name or a readable file;
  // only a successful load marks the thumbnail shown and redraws it.
  if (!validIndex(index) || !work || !work->memoryDotImage) return false;
  if (memoryDotFileName(&spec, index) != kFileOk) return false;
  if (!loadSettingsThumbnail(&spec, work->memoryDotImage, 88, kTemporaryStateFile)) return false;
  gDots.thumbnailShown = true;
  d->window->redrawControl(kDotThumbnailId);
  return true;
}

bool storeMemoryDot(MainDialog* d, int32_t index, int32_t occupancy) {
  if (!validIndex(index)) return false;
  // The controls are read first so the dot stores the settings they show, and the thumbnail is
  // made before the file is written.
  readControlsIntoParameters(d);
  makeThumbnailFromSource();
  // A dot whose file could not be written keeps what it held before.
  if (writeMemoryDot(index) != kFileOk) return false;
  memoryDotOccupancy()[index] = occupancy;
  makeCurrent(d, index);
  loadDotThumbnail(d, index);
  // The dot owns the thumbnail even when its picture failed to load.
  gDots.currentDot = index;
  return true;
}

bool recallMemoryDot(MainDialog* d, int32_t index) {
  if (!validIndex(index)) return false;
  char name[16];
  // Index 2 names the preset "dot 3"; the name is set before the dot's settings are read.
  std::snprintf(name, sizeof name, "dot %d", static_cast<int>(index + 1));
  setPresetName(name);
  readMemoryDot(index);
  makeCurrent(d, index);
  writeParametersToControls(d);
  // The status line names the recalled dot.
  d->window->redrawControl(dialogCommandIds().statusLine);
  return true;
}

void clearDots(MainDialog* d) {
  // Only the states are reset; the occupancy flags stay for markStoredDots.
  for (int16_t& s : gDots.state) s = 0;
  clearDotThumbnail(d);
}

void markStoredDots(MainDialog* d) {
  const int32_t* occupancy = memoryDotOccupancy();
  for (int32_t i = 0; i < kMemoryDotCount; ++i) {
    if (occupancy[i]) gDots.state[i] = 1;
    redrawDot(d, i);
  }
}

void storeOpeningSettings(MainDialog* d) {
  const int32_t* occupancy = memoryDotOccupancy();
  // The opening settings go, with occupancy 0, into the first dot whose flag is 0; when every flag
  // is set nothing is stored.
  for (int32_t i = 0; i < kMemoryDotCount; ++i)
    if (!occupancy[i]) {
      storeMemoryDot(d, i, 0);
      return;
    }
}

void clearCurrentDot(MainDialog* d) {
  for (int32_t i = 0; i < kMemoryDotCount; ++i)
    if (gDots.state[i] == 2) {
      gDots.state[i] = 1;
      redrawDot(d, i);
    }
}

void hoverDot(MainDialog* d, int32_t id) {
  const int32_t i = memoryDotIndex(id);
  if (i < 0) return;
  if (gDots.state[i] != 0) {
    // A load happens only for a different dot or a hidden picture, so moving within one dot does
    // not read its file again.
    if (gDots.currentDot != i || !gDots.thumbnailShown) loadDotThumbnail(d, i);
    gDots.currentDot = i;
  } else if (gDots.currentDot != -1 || gDots.thumbnailShown) {
    clearDotThumbnail(d);
  }
}

bool handleMemoryDotCommand(MainDialog* d, int32_t id) {
  // The button and Ctrl come from the data block, not the command; true only where the parameters
  // were replaced.
  const bool right = d->data->rightButtonPressed != 0;
  const bool ctrl = d->data->ctrlPressed != 0;
  if (id == kDotThumbnailId) {
    if (right) {
      exportMemoryDotsPage(nullptr);
      return false;
    }
    if (ctrl) {
      // The busy flag brackets the refresh so OK and Cancel wait; zero or fewer refreshed files
      // change nothing.
      d->folderRefreshBusy = true;
      const int32_t refreshed = refreshPresetFolder(d->window->nativeHandle());
      d->folderRefreshBusy = false;
      if (refreshed <= 0) return false;
      // The controls and the status line showed the refreshed files; they show the live
      // settings again, which the preview then renders.
      writeParametersToControls(d);
      d->window->redrawControl(dialogCommandIds().statusLine);
      return true;
    }
    return gDots.currentDot >= 0 && recallMemoryDot(d, gDots.currentDot);
  }
  const int32_t i = memoryDotIndex(id);
  if (i < 0) return false;
  int32_t* occupancy = memoryDotOccupancy();
  // Clicking an empty dot stores into it, Ctrl making it a dot not kept between runs; the settings
  // are unchanged, hence false.
  if (gDots.state[i] == 0) {
    storeMemoryDot(d, i, ctrl ? 0 : 1);
    return false;
  }
  if (right) {
    // Right-click empties a filled dot completely and drops the thumbnail.
    gDots.state[i] = 0;
    occupancy[i] = 0;
    redrawDot(d, i);
    clearDotThumbnail(d);
    return false;
  }
  if (ctrl) {
    // Ctrl-click keeps the dot filled and clears only its persistent flag, which changes its skin.
    occupancy[i] = 0;
    redrawDot(d, i);
    return false;
  }
  return recallMemoryDot(d, i);
}
