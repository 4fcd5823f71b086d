// The PSD export size dialog's procedure and the export at the chosen size.
#include "dialog/psdsizedialog.h"

#include <cstdio>
#include <cstdlib>

#include "files/psdexport.h"
#include "files/psdexportfile.h"
#include "host/hostrecord.h"
#include "imaging/imagecoords.h"

namespace {

// Set while the dialog is up, so a second request brings it to the front instead of opening
// another.
bool gPsdSizeDialogOpen = false;

int32_t filteredWidth(const PluginData* data) { return data->exportRect.right - data->exportRect.left; }
int32_t filteredHeight(const PluginData* data) { return data->exportRect.bottom - data->exportRect.top; }

int32_t clampSize(int32_t value) {
  return value < kPsdSizeMin ? kPsdSizeMin : value > kPsdSizeMax ? kPsdSizeMax : value;
}

void selectRadio(PsdSizeDialog* dialog, int id) {
  dialog->view->checkRadioButton(dialog->view->window, kPsdSizeRadioSame, kPsdSizeRadioCustom, id);
  dialog->currentRadio = id;
}

void showSize(PsdSizeDialog* dialog, int32_t width, int32_t height) {
  writeEditInt(dialog->view, kPsdSizeWidthEdit, width);
  writeEditInt(dialog->view, kPsdSizeHeightEdit, height);
}

}  // namespace

int32_t editTextNumber(const char* text) {
  if (!text) return 0;
  char kept[256];
  int n = 0;
  // Only digits and signs are kept, so "1,920 px" reads as 1920; strtod then stops at a sign after
  // the digits, "12-3" giving 12, and empty text gives 0.
  for (const char* c = text; *c && n < 255; ++c) {
    if ((*c >= '0' && *c <= '9') || *c == '+' || *c == '-') kept[n++] = *c;
  }
  kept[n] = 0;
  const double value = std::strtod(kept, nullptr);
  // Values outside the int32 range saturate at its ends.
  if (!(value > -2147483648.0)) return INT32_MIN;
  if (!(value < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(value);
}

int32_t readEditNumber(const PsdSizeDialogView* dialog, int id) {
  // An id of -1 or a missing view reads as 0.
  if (!dialog || id == -1) return 0;
  char text[256] = {0};
  dialog->getItemText(dialog->window, id, text, sizeof text);
  return editTextNumber(text);
}

void writeEditInt(const PsdSizeDialogView* dialog, int id, int32_t value) {
  if (!dialog) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  dialog->setItemText(dialog->window, id, text);
}

void keepPsdSizeProportions(const PsdSizeDialogView* dialog, int32_t width, int32_t height,
                            bool widthGiven) {
  int32_t w = readEditNumber(dialog, kPsdSizeWidthEdit);
  int32_t h = readEditNumber(dialog, kPsdSizeHeightEdit);
  // The field not given is recomputed from the other and written back; the given one stays as
  // typed.
  proportionalScale(width, height, &w, &h, widthGiven);
  if (widthGiven) writeEditInt(dialog, kPsdSizeHeightEdit, h);
  else writeEditInt(dialog, kPsdSizeWidthEdit, w);
}

void initPsdSizeDialog(PsdSizeDialog* dialog, PluginData* data, const PsdSizeDialogView* view) {
  dialog->data = data;
  dialog->view = view;
  gPsdSizeDialogOpen = true;
  const int32_t* request = gModule.parameters->exportRequest;
  int32_t choice = request[kExportRequestChoice];
  // A stored choice out of range falls back to the same size; the radio id is 9 + choice, which OK
  // turns back into a choice by subtracting 9.
  if (choice < kPsdSameSize || choice > kPsdCustomSize) choice = kPsdSameSize;
  if (choice == kPsdCustomSize) {
    showSize(dialog, request[kExportRequestWidth], request[kExportRequestHeight]);
  } else {
    showSize(dialog, filteredWidth(data), filteredHeight(data));
  }
  selectRadio(dialog, 9 + choice);
}

void psdSizeRadioClicked(PsdSizeDialog* dialog, int id) {
  // Same size refills both edits with the export rectangle's size, proportions rescale the height
  // from the width, and custom leaves the edits as they are.
  if (id == kPsdSizeRadioSame) {
    showSize(dialog, filteredWidth(dialog->data), filteredHeight(dialog->data));
  } else if (id == kPsdSizeRadioProportions) {
    keepPsdSizeProportions(dialog->view, filteredWidth(dialog->data), filteredHeight(dialog->data),
                           true);
  }
  selectRadio(dialog, id);
}

void psdSizeEditChanged(PsdSizeDialog* dialog, int id) {
  if (id != kPsdSizeWidthEdit && id != kPsdSizeHeightEdit) return;
  // Only the focused edit drives the other, so the value written into the other edit does not
  // start a second rescale if that write reports a change.
  if (dialog->currentRadio == kPsdSizeRadioProportions &&
      dialog->view->itemHasFocus(dialog->view->window, id)) {
    keepPsdSizeProportions(dialog->view, filteredWidth(dialog->data), filteredHeight(dialog->data),
                           id == kPsdSizeWidthEdit);
  } else if (dialog->currentRadio == kPsdSizeRadioSame) {
    selectRadio(dialog, kPsdSizeRadioCustom);  // typing a size means a custom size
  }
}

int psdSizeDialogOk(PsdSizeDialog* dialog) {
  int32_t* request = gModule.parameters->exportRequest;
  // Both sizes are clamped to kPsdSizeMin..kPsdSizeMax before they are stored.
  request[kExportRequestWidth] = clampSize(readEditNumber(dialog->view, kPsdSizeWidthEdit));
  request[kExportRequestHeight] = clampSize(readEditNumber(dialog->view, kPsdSizeHeightEdit));
  request[kExportRequestChoice] = dialog->currentRadio - 9;
  gPsdSizeDialogOpen = false;
  return 1;
}

int psdSizeDialogCancel(PsdSizeDialog*) {
  gPsdSizeDialogOpen = false;
  return 2;
}

bool runPsdSizeDialog(PluginData* data) {
  if (gPsdSizeDialogOpen) {
    bringPsdSizeDialogToFront();
    return false;
  }
  gPsdSizeDialogOpen = true;
  const int ended = showPsdSizeDialogWindow(data);
  gPsdSizeDialogOpen = false;
  // Only OK (1) leads on to choosing the export file; Cancel's 2 returns false.
  if (ended != 1) return false;
  askPsdExportFile(data, nullptr);
  return true;
}
