// The main dialog's controls: what a filter says about each control id, and the tables the
// dialog keeps for them while it is open. The filters' dialog tables fill these records.
#pragma once
#include <cstdint>

#include "host/pluginabi.h"

constexpr int32_t kControlIdCount = 200;
constexpr int32_t kLayoutEntries = 151;
constexpr int32_t kComboTableSize = 1000;
constexpr int32_t kFirstComboItemId = 2000;

// Ids that mean the same in every filter.
constexpr int16_t kCancelId = 2;
constexpr int16_t kOkId = 3;
constexpr int16_t kPreviewId = 18;
constexpr int16_t kZoomInId = 32;
constexpr int16_t kZoomOutId = 33;
constexpr int16_t kZoomTextId = 34;
constexpr int16_t kDotThumbnailId = 119;
constexpr int16_t kFirstMemoryDotId = 121;
constexpr int16_t kLastMemoryDotId = 145;
// The pseudo-command of the edit timer: an undo snapshot without file.
constexpr int16_t kEditTimerCommand = 777;

// The description of one main-dialog control, as the dialog reads it for a control id.
struct ControlInfo {
  int16_t editPartner;  // slider pairs: the id of the edit box
  int16_t primaryId;    // slider pairs: the slider's id; otherwise the control's own id
  int32_t kind;         // ControlKind; -1 for an id that is no framework control
  int32_t skinBitmap;
  int32_t secondBitmap;
  int32_t disabledBitmap;
  int32_t icon;
  int32_t labelIndex;  // pictures: the JPEG resource
  int32_t minimum;     // labels: the text alignment (1 left, 0 right, else centred)
  int32_t maximum;
};

constexpr ControlInfo kDefaultControlInfo{-1, -1, -1, -1, -1, -1, -1, 0, 0, 100};

enum ControlKind : int32_t {
  kControlNone = -1,
  kControlSlider = 0,
  kControlLabel = 1,
  kControlEdit = 2,  // the edit box of a slider pair (reported for the edit's id)
  kControlCheckbox = 3,
  kControlPushButton = 4,
  kControlStandard = 6,
  kControlImageButton = 7,
  kControlSwatch = 8,
  kControlPad = 9,
  kControlList = 11,
  kControlComboList = 12,
  kControlCombo = 13,
  kControlOption = 14,
  kControlBar = 15,
  kControlBlank = 16,
  kControlDial = 17,
  kControlIcon = 18,
  kControlTwoState = 23,
  kControlMemoryDot = 25,
  kControlThumbnail = 26,
  kControlColoredLabel = 27,
  kControlPicture = 28,
};

// The dialog's side of the transfer between controls and parameters.
struct ControlValues {
  int32_t value[kControlIdCount];
  RGBColor swatch[kControlIdCount];
  float pad[kControlIdCount][3];
};

// Everything the dialog keeps per control id while it is open, and the combo tables.
struct DialogControlState {
  ControlValues values;
  int32_t kind[kControlIdCount];  // the control's kind (edit boxes of slider pairs: 2)
  int32_t minimum[kControlIdCount];
  int32_t maximum[kControlIdCount];
  int32_t enabled[kControlIdCount];
  int32_t skin[kControlIdCount];
  int32_t second[kControlIdCount];
  int32_t disabledSkin[kControlIdCount];
  int32_t icon[kControlIdCount];
  int32_t label[kControlIdCount];
  int32_t comboItem[kComboTableSize];
  int32_t comboValue[kComboTableSize];
  int32_t comboOwner[kComboTableSize];
  int32_t comboCount;  // index of the last entry written, -1 when empty
};

// The framework commands of a filter's dialog: each filter gives them its own ids.
struct DialogCommandIds {
  int16_t reset, undo, nextBlend, random, exportPsd, info, about, save, load, presetsPage,
      blendCombo, statusLine;
  int16_t noEditMarker;      // an edit partner of this value means "no edit box" (as -1)
  int32_t thumbBitmap2x;     // the slider thumb at twice the resolution (1x is 120)
  int32_t layoutBaseWidth;   // the layout's width in pixels at 96 dpi
  const char* productName;   // the dialog's caption
  // A press that sets a point of the document on the whole-image preview is an undo step of
  // its own (the release of a press on a panned preview always is one).
  bool pointPressUndo = false;
};

// One item of a filter's own combo box.
struct FilterComboItem {
  int16_t owner;
  int32_t value;
  const char* text;
};
