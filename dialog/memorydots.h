// The arc of 25 memory dots and their thumbnail: each dot keeps a complete set of settings in
// the temporary folder; a click stores or recalls, hovering shows the stored picture.
#pragma once
#include <cstdint>

#include "files/tempstate.h"

struct MainDialog;

struct MemoryDotState {
  int16_t state[kMemoryDotCount];  // 0 empty, 1 filled, 2 filled and current
  int32_t currentDot;              // the dot whose picture control 119 shows (and recalls), or -1
  bool thumbnailShown;             // control 119 holds a dot's picture
};
MemoryDotState& memoryDots();

// Dot i (0..24) is control 121 + i; indices outside map to the first or last dot.
int32_t memoryDotControlId(int32_t index);
// The index of a dot's control id, -1 for any other id.
int32_t memoryDotIndex(int32_t id);
// The skin of a dot: its state, its persistent flag and whether it is pressed.
int32_t memoryDotSkin(int32_t state, int32_t occupancy, bool pressed);

// The dialog's set-up: every dot empty, then the stored ones filled, then the opening settings
// in the first dot not kept between runs.
void clearDots(MainDialog* d);
void markStoredDots(MainDialog* d);
void storeOpeningSettings(MainDialog* d);
// A dot's state by control id (0 for other ids), and whether a dot is the thumbnail's.
int32_t memoryDotState(int32_t id);
bool dotThumbnailShown();
// The commands of the dots and of the thumbnail; true when they changed the settings.
bool handleMemoryDotCommand(MainDialog* d, int32_t id);
// The mouse over a dot without a drag: a stored dot shows its picture, an empty one clears it.
void hoverDot(MainDialog* d, int32_t id);
// After a change of the settings the current dot becomes a plain filled one.
void clearCurrentDot(MainDialog* d);

// Stores the current settings with a fresh picture into the dot and makes it current; the
// dot takes the occupancy flag given. False (nothing changed) when the file cannot be written.
bool storeMemoryDot(MainDialog* d, int32_t index, int32_t occupancy);
// The dot's settings into the parameters and the controls; the dot becomes current.
bool recallMemoryDot(MainDialog* d, int32_t index);
// The dot's picture into the thumbnail; false (the thumbnail as it was) without one.
bool loadDotThumbnail(MainDialog* d, int32_t index);
