// The plain behaviour of the dialog's seams (see dialogseams.h).
#include "dialog/dialogseams.h"

#include "dialog/maindialog.h"

bool saveSettingsWithDialog(PluginData*, const char*) { return false; }
bool loadSettingsWithDialog(PluginData*) { return false; }
