// Windows dialog entry points. Message texts are looked up by resource name;
// the main dialog is not part of this build yet, so a run proceeds with the
// current parameters as if OK had been chosen.
#include <windows.h>

#include <cstring>

#include "dialog/dialogs.h"
#include "host/hostrecord.h"

namespace {

struct MessageText {
  const char* name;
  const char* title;
  const char* text;
};

const MessageText kMessages[] = {
    {"REFUSAL2", "Plug-in error",
     "The filter cannot run because your paint program does not support enough of the Photoshop 3.0 "
     "plug-in standard."},
};

HWND parentWindow() {
  if (!gModule.record) return nullptr;
  PlatformData* platform = hostPlatformData();
  return platform ? static_cast<HWND>(platform->hwnd) : nullptr;
}

}  // namespace

int showMessageDialog(const char* resourceName, const char* const*, int) {
  for (const MessageText& m : kMessages) {
    if (resourceName && std::strcmp(resourceName, m.name) == 0)
      return MessageBoxA(parentWindow(), m.text, m.title, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
  }
  return IDCANCEL;
}

bool runMainDialog(PluginData*) { return true; }

void showAboutBox(AboutRecord* about) {
  HWND parent = about && about->platformData ? static_cast<HWND>(about->platformData->hwnd) : nullptr;
  MessageBoxA(parent, kProductName, kProductName, MB_OK | MB_TASKMODAL);
}

// The file dialogs are not part of this build yet: like a user's Cancel, nothing is chosen.
int openFileDialog(char*, char*, char*, int, const char*, void*) { return 0; }
int saveFileDialog(char*, char*, char*, int, const char*, void*) { return 0; }

// Until the main dialog's controls are part of this build there is nothing to show or redraw.
void showPresetInDialog(PluginData*, void*) {}
void setBusyCursor(bool busy) { SetCursor(LoadCursorA(nullptr, busy ? IDC_WAIT : IDC_ARROW)); }
