// The main dialog's behaviour: set-up, command routing and the command chain, control values,
// mouse drags and presses, OK and Cancel. It talks to the window system only through
// DialogWindow, which the Windows adapter implements (and the tests imitate).
#pragma once
#include <cstdint>
#include <string>

#include "dialog/controllogic.h"
#include "dialog/controls.h"
#include "host/blocks.h"

// What the dialog asks of its window.
struct DialogWindow {
  virtual ~DialogWindow() = default;
  // The control's rectangle in client coordinates; false for a missing control.
  virtual bool itemRect(int32_t id, DialogRect* out) = 0;
  virtual int32_t clientWidth() = 0;
  virtual void redrawControl(int32_t id) = 0;
  virtual void setItemText(int32_t id, const char* text) = 0;
  virtual std::string itemText(int32_t id) = 0;
  virtual bool isChecked(int32_t id) = 0;
  virtual void setChecked(int32_t id, bool checked) = 0;
  virtual int32_t comboSelection(int32_t id) = 0;  // -1 for none
  virtual void selectComboItem(int32_t id, int32_t index) = 0;
  virtual void addComboText(int32_t id, const char* text) = 0;
  virtual void setItemEnabled(int32_t id, bool enabled) = 0;
  virtual void setButtonIcon(int32_t id, int32_t icon) = 0;
  // The one-shot re-render timer after typing.
  virtual void startEditTimer() = 0;
  virtual void killEditTimer() = 0;
  virtual void captureMouse() = 0;
  virtual void releaseMouse() = 0;
  // 0 arrow, 1 hover over a pannable preview, 2 dragging it, 4 busy.
  virtual void setCursorState(int32_t state) = 0;
  virtual bool ctrlKeyDown() = 0;
  virtual void postCommand(int32_t id) = 0;
  virtual void postMouseMove(int32_t x, int32_t y) = 0;
  // Renders the preview (a render pass of the preview target) and paints it.
  virtual void renderPreview() = 0;
  virtual void paintPreview() = 0;
  // Redraws the preview control and every control at once, while the caller still holds the
  // thread (a long command that shows its steps); by default one control after another.
  virtual void redrawAllNow() {
    for (int32_t id = 0; id < kControlIdCount; ++id) redrawControl(id);
  }
  virtual void endDialog(int32_t result) = 0;
  // The colour chooser; true when a colour was chosen.
  virtual bool chooseColor(RGBColor* colour, const char* prompt) = 0;
  virtual void showAboutBox() = 0;
  virtual void showInfoBox() = 0;
  // The window system's own handle of the dialog, the owner of the dialogs it opens; none
  // without a window system.
  virtual void* nativeHandle() { return nullptr; }
};

struct MainDialog {
  PluginData* data;
  PluginParameters* parameters;
  DialogWindow* window;
  DialogControlState controls;
  PluginParameters cancelSnapshot;
  bool changed;
  bool ended;               // OK or Cancel has ended the dialog
  bool folderRefreshBusy;   // a preset-folder refresh is running: OK and Cancel wait
  bool previewEnabled;
  int32_t cursorState;
};

// The open dialog, or null.
extern MainDialog* gMainDialog;

// Set-up when the window is created; the data block and the parameters are the module's.
void initMainDialog(MainDialog* d, DialogWindow* window, PluginData* data, PluginParameters* p);

// Messages, as the window's procedure receives them.
void mainDialogCommand(MainDialog* d, int32_t id, int32_t code);
void mainDialogTimer(MainDialog* d);
void mainDialogMouseDown(MainDialog* d, int32_t x, int32_t y, bool rightButton, bool ctrl);
void mainDialogMouseMove(MainDialog* d, int32_t x, int32_t y);
void mainDialogMouseUp(MainDialog* d, int32_t x, int32_t y);

// Control values.
void setControlValue(MainDialog* d, int32_t id, double value);
double getControlValue(MainDialog* d, int32_t id);
void setEditFloat(MainDialog* d, int32_t id, double value);
double readEditFloat(MainDialog* d, int32_t id);
void writeParametersToControls(MainDialog* d);
void readControlsIntoParameters(MainDialog* d);
void applyControlEnable(MainDialog* d, int32_t id);
void applyControlsWithUndo(MainDialog* d, int32_t id);
void refreshPreview(MainDialog* d);

// Fonts and text offsets scale with the dialog's width.
double dialogScale(MainDialog* d, double value);
