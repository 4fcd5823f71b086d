// The PSD export size dialog (CHOOSEPSDWITHSIZE): keep the filtered area's size, keep its
// proportions, or type any size. The procedure is portable; the window is reached through a
// small view that the Windows adapter fills in and tests replace.
#pragma once
#include <cstdint>

#include "host/blocks.h"

constexpr int kPsdSizeWidthEdit = 3;
constexpr int kPsdSizeHeightEdit = 4;
constexpr int kPsdSizeRadioSame = 10;         // "Same size as input"
constexpr int kPsdSizeRadioProportions = 11;  // "Same proportions as input"
constexpr int kPsdSizeRadioCustom = 12;       // "Custom size in pixels:"
constexpr int32_t kPsdSizeMin = 2;
constexpr int32_t kPsdSizeMax = 30000;

// PsdSizeChoice: the radio button's id minus 9.
enum PsdSizeChoice : int32_t { kPsdSameSize = 1, kPsdSameProportions = 2, kPsdCustomSize = 3 };

// What the procedure needs of the dialog window.
struct PsdSizeDialogView {
  void* window;
  // Copies the item's text (NUL-terminated, at most capacity - 1 characters).
  void (*getItemText)(void* window, int id, char* text, int capacity);
  void (*setItemText)(void* window, int id, const char* text);
  void (*checkRadioButton)(void* window, int first, int last, int id);
  bool (*itemHasFocus)(void* window, int id);
};

// The dialog while it runs.
struct PsdSizeDialog {
  PluginData* data;
  const PsdSizeDialogView* view;
  int currentRadio;
};

// The text reduced to its digits, '+' and '-', read as a decimal number and truncated; values
// beyond the 32-bit range end at its limits.
int32_t editTextNumber(const char* text);
// The number in an edit (at most 255 characters); 0 without a dialog or for id -1.
int32_t readEditNumber(const PsdSizeDialogView* dialog, int id);
void writeEditInt(const PsdSizeDialogView* dialog, int id, int32_t value);
// Recomputes one edit from the other at the filtered area's proportions.
void keepPsdSizeProportions(const PsdSizeDialogView* dialog, int32_t width, int32_t height,
                            bool widthGiven);

// The procedure, by message. Each of OK and Cancel returns the code that ends the dialog.
void initPsdSizeDialog(PsdSizeDialog* dialog, PluginData* data, const PsdSizeDialogView* view);
void psdSizeRadioClicked(PsdSizeDialog* dialog, int id);
void psdSizeEditChanged(PsdSizeDialog* dialog, int id);
int psdSizeDialogOk(PsdSizeDialog* dialog);
int psdSizeDialogCancel(PsdSizeDialog* dialog);

// Runs the dialog; with OK, asks for the file and exports at the chosen size. False when the
// dialog was open already (it comes to the front) or ended with Cancel.
bool runPsdSizeDialog(PluginData* data);
// The dialog's window, modal, ending with 1 (OK) or 2 (Cancel): the platform's part.
int showPsdSizeDialogWindow(PluginData* data);
void bringPsdSizeDialogToFront();
