// Entry points of the dialogs that the rest of the framework calls.
#pragma once
#include <cstdint>

#include "host/blocks.h"

// Shows the message dialog of that resource name with its placeholders ^0..^3
// filled from the given texts (null entries stay empty); returns the button id.
int showMessageDialog(const char* resourceName, const char* const* placeholders, int count);

// The export's progress: fraction (0..1) of the layer being rendered, shown in the open
// progress dialog as the percentage of the layers written plus it (nothing when no dialog
// is open).
void showExportProgress(double fraction);

// The main dialog; true when the user chose OK.
bool runMainDialog(PluginData* data);

// The About box (the About selector and the main dialog's About button) and the Info box; each
// opens at most once and leaves the main dialog usable.
void showAboutBox(AboutRecord* about);
void showInfoBox();
// Forgets both boxes, at every entry of the module.
void resetPopupBoxes();

// The secondary windows of the main dialog; owner is the main dialog's window.
// The colour chooser, true when a colour was chosen (prompt: what the colour is for).
bool chooseDialogColor(void* owner, RGBColor* colour, const char* prompt);
void showMainDialogAbout(void* owner);
void showMainDialogInfo(void* owner);
// Closes the about and information boxes when they are open.
void closePopupWindows();
// The type of the file dialogs that list this filter's preset files.
constexpr int kPresetFilesDialog = 1;
// The standard open and save dialogs with the filters of the type (1 presets, 2 PSD, 3 HTML).
// file (260 characters) receives the chosen path and, for saving, holds the proposed name;
// fileTitle (may be null, 260 characters) receives the chosen file's name; folder (260
// characters) is where the dialog starts. 1 when a file was chosen, 0 when cancelled.
int openFileDialog(char* file, char* fileTitle, char* folder, int type, const char* title,
                   void* window);
int saveFileDialog(char* file, char* fileTitle, char* folder, int type, const char* title,
                   void* window);

// After a preset was loaded during a folder refresh: the open main dialog's controls show the
// parameters and are read back (the parameters are left as the controls hold them), the preview
// is rendered and painted and every control redrawn (nothing without an open main dialog).
void showPresetInDialog(PluginData* data, void* window);
// The wait cursor while a folder is refreshed, and the arrow again afterwards.
void setBusyCursor(bool busy);
