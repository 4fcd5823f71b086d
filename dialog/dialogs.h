// Entry points of the dialogs that the rest of the framework calls.
#pragma once
#include <cstdint>

#include "host/blocks.h"

// Shows the message dialog of that resource name with its placeholders ^0..^3
// filled from the given texts (null entries stay empty); returns the button id.
int showMessageDialog(const char* resourceName, const char* const* placeholders, int count);

// The main dialog; true when the user chose OK.
bool runMainDialog(PluginData* data);

void showAboutBox(AboutRecord* about);

// The secondary windows of the main dialog; owner is the main dialog's window.
// The colour chooser, true when a colour was chosen (prompt: what the colour is for).
bool chooseDialogColor(void* owner, RGBColor* colour, const char* prompt);
void showMainDialogAbout(void* owner);
void showMainDialogInfo(void* owner);
// Closes the about and information boxes when they are open.
void closePopupWindows();
