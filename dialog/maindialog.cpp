// The main dialog's behaviour, free of the window system.
#include "dialog/maindialog.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dialog/dialogs.h"
#include "dialog/memorydots.h"
#include "dialog/previewzoom.h"
#include "files/htmlexport.h"
#include "files/psdexportfile.h"
#include "files/settingsfile.h"
#include "files/thumbnail.h"
#include "filterconfig.h"
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/preview.h"
#include "host/scheduler.h"
#include "host/session.h"
#include "imaging/blendmodes.h"

// Set by initMainDialog and cleared by handleDialogEndCommand before the window ends.
// showPresetInDialog reads it because that callback gets no dialog pointer.
MainDialog* gMainDialog = nullptr;

namespace {

// An id outside the control tables, such as -1 for no active control or a command id like
// kEditTimerCommand, reads as kControlNone instead of indexing past the kind table.
int32_t kindOf(const MainDialog* d, int32_t id) {
  return id >= 0 && id < kControlIdCount ? d->controls.kind[id] : kControlNone;
}

// A slider paired with an edit box: controlInfo then gives its primaryId (the slider) and
// editPartner (the box).
bool isPair(const ControlInfo& info) { return isSliderPair(info, dialogCommandIds().noEditMarker); }

// Relies on every combo-like kind lying between kControlList and kControlCombo in the kind
// numbering.
bool isComboKind(int32_t kind) { return kind >= kControlList && kind <= kControlCombo; }

// Moves only the slider; the paired edit box is left alone, so text being typed into it is not
// rewritten.
void setSliderValue(MainDialog* d, int32_t id, int32_t value) {
  d->controls.values.value[id] = value;
  d->window->redrawControl(id);
}

void redrawStatusLine(MainDialog* d) { d->window->redrawControl(dialogCommandIds().statusLine); }

// strncpy leaves no terminator when the name fills the field, so the last byte is forced to zero
// and a long name is cut short.
void setPresetName(MainDialog* d, const char* name) {
  std::strncpy(d->parameters->presetName, name, sizeof d->parameters->presetName - 1);
  d->parameters->presetName[sizeof d->parameters->presetName - 1] = 0;
}

// Blend modes 1..kBlendModeCount go into the blend combo, then the filter's own items into their
// owners. Each loop stops at the first entry the table refuses, so the window's texts and the
// value table stay in step. Combo values are 1-based positions: setControlValue selects v-1 and
// getControlValue returns the selection plus 1.
void fillCombos(MainDialog* d) {
  resetComboTables(&d->controls);
  const int16_t blend = dialogCommandIds().blendCombo;
  for (int32_t mode = 1; mode <= kBlendModeCount; ++mode) {
    if (addComboEntry(&d->controls, blend, mode) < 0) break;
    d->window->addComboText(blend, blendModeName(static_cast<BlendMode>(mode)));
  }
  for (int32_t i = 0; i < filterComboItemCount(); ++i) {
    const FilterComboItem item = filterComboItem(i);
    if (addComboEntry(&d->controls, item.owner, item.value) < 0) break;
    d->window->addComboText(item.owner, item.text);
  }
}

// The whole image in the preview control at the smallest zoom-out factor that fits, and the
// first preview; a host request that fails here switches the preview off for this dialog.
void openPreview(MainDialog* d) {
  // Without a preview control rectangle the preview stays off for the whole dialog.
  DialogRect r;
  if (!d->window->itemRect(kPreviewId, &r)) {
    d->previewEnabled = false;
    return;
  }
  PluginData* data = d->data;
  // The area every paint describes: the control's inside at the origin, so the first render
  // and the paints agree on the picture's size.
  data->previewArea = VRect{0, 0, r.bottom - r.top - 4, r.right - r.left - 4};
  // fitPreviewZoom works on this copy, so previewArea keeps the size the paints use.
  VRect frame = data->previewArea;
  const int32_t zoom = fitPreviewZoom(getFilterRect(), &frame, data);
  // maxZoom records the fitted zoom. The mouse handlers treat zoom == maxZoom as "whole image
  // shown": a click then picks a point instead of starting a pan.
  data->maxZoom = zoom;
  d->parameters->zoom = zoom;
  d->parameters->scrollX = d->parameters->scrollY = 0;
  setPreviewZoom(data, zoom);
  // Cursor state 4 is held only while the first render runs; it goes back to 0 afterwards,
  // whatever the outcome.
  d->window->setCursorState(4);
  // A non-zero result after setPreviewZoom means the host request failed. The result is cleared so
  // that failure does not end the dialog with an error.
  if (currentResult() != 0) {
    d->previewEnabled = false;
    setResult(0);
  } else {
    d->window->renderPreview();
  }
  d->window->setCursorState(0);
}

// Shared by the Random and filter commands: the controls show the new parameters, and changed
// makes mainDialogCommand render them.
void showRandomizedSettings(MainDialog* d) {
  writeParametersToControls(d);
  d->changed = true;
  setPresetName(d, "random settings");
  redrawStatusLine(d);
}

// Ignores ids that are not swatches. Cancelling the colour chooser leaves the swatch and changed
// untouched.
void handleSwatchCommand(MainDialog* d, int32_t id) {
  if (kindOf(d, id) != kControlSwatch) return;
  RGBColor colour = d->controls.values.swatch[id];
  if (!d->window->chooseColor(&colour, parameterLabel(d->controls.label[id]))) return;
  d->controls.values.swatch[id] = colour;
  d->window->redrawControl(id);
  d->changed = true;
}

// The Save command's default name, made in the preset name itself: the filter's default name
// when there is none, up to its last point, then the settings extension.
void makeDefaultSettingsName(PluginParameters* p) {
  // Example: "Warm glow.v2" is cut at its last point to "Warm glow", then gets kSettingsExtension.
  // A name without a point just gets the extension. The strncat limit leaves room for the
  // terminator, cutting the extension if the field is full.
  if (!p->presetName[0]) std::snprintf(p->presetName, sizeof p->presetName, "%s", kPresetName);
  if (char* dot = std::strrchr(p->presetName, '.')) *dot = 0;
  const size_t used = std::strlen(p->presetName);
  std::strncat(p->presetName, kSettingsExtension, sizeof p->presetName - 1 - used);
}

// Null when there is no window, so the file dialogs get no owner.
void* dialogHandle(MainDialog* d) { return d->window ? d->window->nativeHandle() : nullptr; }

// Each branch matches one command id and ignores every other id. Save rewrites presetName to the
// default file name before the dialog opens, so the new name stays even if the save is cancelled.
void handleFileCommands(MainDialog* d, int32_t id) {
  const DialogCommandIds& ids = dialogCommandIds();
  if (id == ids.save) {
    makeThumbnailFromSource();
    makeDefaultSettingsName(d->parameters);
    saveSettingsWithDialog(dialogHandle(d));
    redrawStatusLine(d);
  } else if (id == ids.load) {
    if (loadSettingsWithDialog(dialogHandle(d))) {
      writeParametersToControls(d);
      d->changed = true;
      redrawStatusLine(d);
    }
  } else if (id == ids.exportPsd) {
    runPsdExportCommand(d->data, dialogHandle(d));
  } else if ((id >= kFirstMemoryDotId && id <= kLastMemoryDotId) || id == kDotThumbnailId) {
    if (handleMemoryDotCommand(d, id)) d->changed = true;
  } else if (id == ids.presetsPage) {
    exportPresetsPage(dialogHandle(d));
  }
}

// After popUndo the controls are rewritten from the restored parameters, and the status line shows
// the result.
void handleUndoCommand(MainDialog* d, int32_t id) {
  if (id != dialogCommandIds().undo) return;
  popUndo(d->data);
  writeParametersToControls(d);
  d->changed = true;
  redrawStatusLine(d);
}

// Next blend cycles through the modes: 3 becomes 4, kBlendModeCount wraps to 1, and any
// out-of-range mode (0 or negative) restarts at 1. Ids that handleFilterCommand accepts show the
// filter's new settings the same way as Random.
void handleRandomCommands(MainDialog* d, int32_t id) {
  const DialogCommandIds& ids = dialogCommandIds();
  if (id == ids.nextBlend) {
    const int32_t mode = d->parameters->glueMode;
    d->parameters->glueMode = mode >= kBlendModeCount || mode < 1 ? 1 : mode + 1;
    writeParametersToControls(d);
    d->changed = true;
  } else if (id == ids.random) {
    randomizeParameters(d->data);
    showRandomizedSettings(d);
  } else if (handleFilterCommand(d->data, id)) {
    showRandomizedSettings(d);
  }
}

// Defaults are set first, then finishParameterReset runs on them, before the controls are
// rewritten.
void handleResetCommand(MainDialog* d, int32_t id) {
  if (id != dialogCommandIds().reset) return;
  setDefaultParameters(d->data);
  finishParameterReset(d->data);
  setPresetName(d, "plain settings");
  writeParametersToControls(d);
  d->changed = true;
  redrawStatusLine(d);
}

// Ignored while a folder refresh is running. OK takes the controls' values. Cancel copies back the
// byte snapshot taken when the dialog opened. gMainDialog is cleared before endDialog, so
// showPresetInDialog does nothing after this point.
void handleDialogEndCommand(MainDialog* d, int32_t id) {
  if (d->folderRefreshBusy || (id != kOkId && id != kCancelId)) return;
  d->window->killEditTimer();
  if (id == kOkId) {
    readControlsIntoParameters(d);
    setResult(0);
  } else {
    std::memcpy(d->parameters, &d->cancelSnapshot, sizeof *d->parameters);
    setResult(userCanceledErr);
  }
  d->ended = true;
  gMainDialog = nullptr;
  d->window->endDialog(id);
}

// Typing into a slider's edit box moves the slider at once and renders the preview one second
// after the last keystroke.
void handleEditChange(MainDialog* d, int32_t id) {
  // Only the edit box of a slider pair whose slider id is inside the tables is handled. Example:
  // typing 150 into a box with maximum 100 puts the slider at 100. The timer started here later
  // runs mainDialogTimer, which applies and renders.
  const ControlInfo info = controlInfo(id);
  if (!isPair(info) || id != info.editPartner || info.primaryId < 0 ||
      info.primaryId >= kControlIdCount)
    return;
  const int32_t value = clampTypedValue(readEditFloat(d, id), info.minimum, info.maximum);
  setSliderValue(d, info.primaryId, value);
  d->window->startEditTimer();
}

// A missing item gives an all-zero rectangle instead of whatever itemRect left behind.
DialogRect itemRectOrEmpty(MainDialog* d, int32_t id) {
  DialogRect r{0, 0, 0, 0};
  if (!d->window->itemRect(id, &r)) r = DialogRect{0, 0, 0, 0};
  return r;
}

// The picture's top-left corner: the preview picture is centred in the preview control.
void previewPictureCorner(MainDialog* d, int32_t* left, int32_t* top) {
  // Example: a control from x=10 to 210 (200 wide) holding a 150-wide picture gives left = 10 +
  // (200 - 150) / 2 = 35. The top corner is found the same way.
  const DialogRect r = itemRectOrEmpty(d, kPreviewId);
  const VRect& p = d->data->previewRect;
  *left = r.left + ((r.right - r.left) - (p.right - p.left)) / 2;
  *top = r.top + ((r.bottom - r.top) - (p.bottom - p.top)) / 2;
}

// The picture's corner lets choosePreviewPoint relate dialog coordinates to the picture. Its
// result says whether the filter took a point.
bool previewTakesPoint(MainDialog* d, int32_t x, int32_t y) {
  int32_t left, top;
  previewPictureCorner(d, &left, &top);
  return choosePreviewPoint(d->data, x, y, left, top);
}

bool pointMoved(const MouseState& m) { return m.currentX != m.previousX || m.currentY != m.previousY; }

// The slider changes only on a real move, and its edit partner is rewritten to match. The previous
// point is updated in every case, so the next move is compared with this one.
void dragSlider(MainDialog* d, int32_t id) {
  MouseState& m = d->parameters->mouse;
  if (pointMoved(m)) {
    int32_t value;
    if (sliderValueAt(itemRectOrEmpty(d, id), d->controls.minimum[id], d->controls.maximum[id],
                      m.currentX, m.currentY, &value)) {
      setSliderValue(d, id, value);
      const ControlInfo info = controlInfo(id);
      if (isPair(info)) setEditFloat(d, info.editPartner, value);
    }
  }
  m.previousX = m.currentX, m.previousY = m.currentY;
}

// Holding Ctrl recomputes the vector even without movement, as padVectorAt takes ctrl into
// account.
void dragDirectionPad(MainDialog* d, int32_t id) {
  MouseState& m = d->parameters->mouse;
  const bool ctrl = d->window->ctrlKeyDown();
  if (pointMoved(m) || ctrl) {
    float v[3];
    if (padVectorAt(itemRectOrEmpty(d, id), m.currentX, m.currentY, ctrl, v)) {
      std::memcpy(d->controls.values.pad[id], v, sizeof v);
      d->window->redrawControl(id);
    }
  }
  m.previousX = m.currentX, m.previousY = m.currentY;
}

// The dial's value becomes pointAngleInRect's result for the pointer in the control's rectangle.
void dragDial(MainDialog* d, int32_t id) {
  MouseState& m = d->parameters->mouse;
  if (pointMoved(m)) {
    d->controls.values.value[id] = pointAngleInRect(itemRectOrEmpty(d, id), m.currentX, m.currentY);
    d->window->redrawControl(id);
  }
  m.previousX = m.currentX, m.previousY = m.currentY;
}

// Bit 2 of the value means "pressed and pointer inside". It is cleared and set again on every
// move, and mainDialogMouseUp reads it to decide whether the release counts.
void trackPress(MainDialog* d, int32_t id) {
  MouseState& m = d->parameters->mouse;
  int32_t& value = d->controls.values.value[id];
  value &= ~2;
  if (rectHolds(itemRectOrEmpty(d, id), m.currentX, m.currentY)) value |= 2;
  if (pointMoved(m)) d->window->redrawControl(id);
  m.previousX = m.currentX, m.previousY = m.currentY;
}

}  // namespace

// Scales by the window's client width over the layout's base width. Example: width 900, base 600,
// value 10 gives 15. A non-positive width or base returns the value unchanged.
double dialogScale(MainDialog* d, double value) {
  const int32_t width = d->window->clientWidth();
  const int32_t base = dialogCommandIds().layoutBaseWidth;
  if (width <= 0 || base <= 0) return value;
  return value * width / base;
}

// Window controls and the zoom controls take the enable flag themselves. A slider pair's edit box
// follows its slider. Other kinds, and swatches, are redrawn to show their state.
void applyControlEnable(MainDialog* d, int32_t id) {
  if (id < 0 || id >= kControlIdCount) return;
  const int32_t kind = d->controls.kind[id];
  // Every standard window control takes the flag, so a disabled combo or button cannot be used.
  const bool standard = kind == kControlEdit || kind == kControlCheckbox ||
                        kind == kControlPushButton || kind == kControlStandard ||
                        kind == kControlImageButton || kind == kControlSwatch ||
                        isComboKind(kind) || id == kZoomInId || id == kZoomOutId ||
                        id == kZoomTextId;
  if (standard) d->window->setItemEnabled(id, d->controls.enabled[id] != 0);
  if (kind == kControlSlider) {
    const ControlInfo info = controlInfo(id);
    if (isPair(info)) d->window->setItemEnabled(info.editPartner, d->controls.enabled[id] != 0);
  }
  if (!standard || kind == kControlSwatch) d->window->redrawControl(id);
}

// The order matters: the combos are filled before the controls are written, so selections have
// items to point at. The cancel snapshot is taken after renderTarget and activeControl are set, so
// Cancel restores those too.
void initMainDialog(MainDialog* d, DialogWindow* window, PluginData* data, PluginParameters* p) {
  d->data = data;
  d->parameters = p;
  d->window = window;
  d->changed = false;
  d->ended = false;
  d->folderRefreshBusy = false;
  d->cursorState = 0;
  gMainDialog = d;
  for (auto& text : p->dialogTexts) text[0] = 0;
  p->renderTarget = kTargetPreview;
  p->mouse.activeControl = -1;
  // Byte copy of the parameters, copied back on Cancel.
  std::memcpy(&d->cancelSnapshot, p, sizeof *p);
  std::memset(&d->controls.values, 0, sizeof d->controls.values);
  loadControlTables(&d->controls);
  for (int32_t id = 0; id < kControlIdCount; ++id)
    if (d->controls.kind[id] == kControlImageButton && d->controls.icon[id] >= 0)
      window->setButtonIcon(id, d->controls.icon[id]);
  fillCombos(d);
  // Writing then reading back makes the parameters equal to what the controls can show, for
  // example typed values clamped to a slider's range. This round trip does not count as a change.
  writeParametersToControls(d);
  readControlsIntoParameters(d);
  d->changed = false;
  clearDots(d);
  enableDependentControls(d->controls.enabled, gModule.record && isHostImage32Bit());
  for (int32_t id = 0; id < kControlIdCount; ++id)
    if (!d->controls.enabled[id]) applyControlEnable(d, id);
  d->previewEnabled = p->previewPossible != 0;
  if (d->previewEnabled) openPreview(d);
  markStoredDots(d);
  updateZoomButtons(d);
  storeOpeningSettings(d);
}

// The controls are read first, so the render uses what they show. The hook runs even when the
// preview is off.
void refreshPreview(MainDialog* d) {
  readControlsIntoParameters(d);
  if (d->previewEnabled) {
    d->window->renderPreview();
    d->window->paintPreview();
  }
  afterPreviewRefreshHook();
}

// A preset loaded during a folder refresh is shown as the refresh goes: the controls take its
// values and give them back (so the preview renders what they show), and the preview and every
// control are drawn before the refresh moves on to the next file.
void showPresetInDialog(PluginData*, void*) {
  // Returns without effect once the dialog has ended or gMainDialog is null.
  MainDialog* d = gMainDialog;
  if (!d || d->ended || !d->window) return;
  writeParametersToControls(d);
  readControlsIntoParameters(d);
  if (d->previewEnabled) d->window->renderPreview();
  d->window->redrawControl(kPreviewId);
  // Every control is drawn now, before the preview paint, so the dialog is complete before the
  // refresh loads the next file.
  d->window->redrawAllNow();
  if (d->previewEnabled) d->window->paintPreview();
}

// The edit timer is stopped after the write, so a delayed render pending from typing does not fire
// on top of the value set here.
void setEditFloat(MainDialog* d, int32_t id, double value) {
  char text[64];
  formatEditValue(value, text, sizeof text);
  d->window->setItemText(id, text);
  d->window->killEditTimer();
}

// A negative id or a missing window reads as 0. Text longer than 256 characters is cut before
// parsing.
double readEditFloat(MainDialog* d, int32_t id) {
  if (id < 0 || !d->window) return 0.0;
  std::string text = d->window->itemText(id);
  if (text.size() > 256) text.resize(256);
  return readTypedNumber(text.c_str());
}

// The value is truncated toward zero: 3.7 gives 3 and -2.5 gives -2. For a slider pair the slider
// gets the truncated value, while the edit box shows the full one.
void setControlValue(MainDialog* d, int32_t id, double value) {
  if (id < 0 || id >= kControlIdCount) return;
  const ControlInfo info = controlInfo(id);
  const int32_t v = static_cast<int32_t>(std::trunc(value));
  if (isPair(info)) {
    setSliderValue(d, info.primaryId, v);
    setEditFloat(d, info.editPartner, value);
    return;
  }
  d->controls.values.value[id] = v;
  const int32_t kind = d->controls.kind[id];
  if (kind == kControlCheckbox)
    d->window->setChecked(id, v != 0);
  else if (isComboKind(kind))
    d->window->selectComboItem(id, v - 1);
  else
    d->window->redrawControl(id);
}

// For a pair the typed number is clamped: !(v >= minimum) also turns NaN into the minimum. The box
// is rewritten only when clamping changed the number, e.g. 150 with maximum 100 shows 100.
// Checkboxes and combos refresh the stored value from the window; other kinds return it as stored.
double getControlValue(MainDialog* d, int32_t id) {
  if (id < 0 || id >= kControlIdCount) return 0.0;
  const ControlInfo info = controlInfo(id);
  if (isPair(info)) {
    const double typed = readEditFloat(d, info.editPartner);
    double v = typed;
    if (!(v >= info.minimum)) v = info.minimum;
    if (v > info.maximum) v = info.maximum;
    if (v != typed) setEditFloat(d, info.editPartner, v);
    return v;
  }
  const int32_t kind = d->controls.kind[id];
  int32_t& stored = d->controls.values.value[id];
  if (kind == kControlCheckbox) stored = d->window->isChecked(id) ? 1 : 0;
  else if (isComboKind(kind)) stored = d->window->comboSelection(id) + 1;
  return stored;
}

// Direction 0 copies parameters into the control values. Only a pair's primary slider is set, and
// setControlValue updates its edit box as well. Swatches, pads and dials draw from the values, so
// a redraw is enough for them.
void writeParametersToControls(MainDialog* d) {
  transferParameterControls(d->parameters, &d->controls.values, 0);
  for (int32_t id = 0; id < kControlIdCount; ++id) {
    const int32_t kind = d->controls.kind[id];
    if (kind == kControlSlider) {
      if (controlInfo(id).primaryId == id) setControlValue(d, id, d->controls.values.value[id]);
    } else if (kind == kControlCheckbox || isComboKind(kind)) {
      setControlValue(d, id, d->controls.values.value[id]);
    } else if (kind == kControlSwatch || kind == kControlPad || kind == kControlDial) {
      d->window->redrawControl(id);
    }
  }
}

// Only slider pairs are read back from their edit boxes; other sliders keep the value their drags
// stored. Direction 1 then copies all values into the parameters.
void readControlsIntoParameters(MainDialog* d) {
  for (int32_t id = 0; id < kControlIdCount; ++id) {
    const int32_t kind = d->controls.kind[id];
    if (kind == kControlSlider) {
      const ControlInfo info = controlInfo(id);
      if (info.primaryId == id && isPair(info))
        d->controls.values.value[id] = static_cast<int32_t>(std::trunc(getControlValue(d, id)));
    } else if (kind == kControlCheckbox || isComboKind(kind)) {
      getControlValue(d, id);
    }
  }
  transferParameterControls(d->parameters, &d->controls.values, 1);
}

// undoClass 1 pushes undo with 0 and class 2 with 1; any other class pushes nothing. The controls
// are read first, so the parameters are current when undo is recorded.
void applyControlsWithUndo(MainDialog* d, int32_t id) {
  readControlsIntoParameters(d);
  const int32_t cls = undoClass(dialogCommandIds(), id, kindOf(d, id), memoryDotState(id),
                                d->data->ctrlPressed != 0, dotThumbnailShown());
  if (cls == 1) pushUndo(d->data, 0);
  if (cls == 2) pushUndo(d->data, 1);
}

// routeCommand decides which branches run. The combo-item and edit-change branches return early.
// For clicks, every handler is offered the id and ignores ids that are not its own. The dialog end
// comes last, so OK reads the controls after all other handlers have run.
void mainDialogCommand(MainDialog* d, int32_t id, int32_t code) {
  if (!d || d->ended) return;
  const CommandRoute route = routeCommand(id, kindOf(d, id), code);
  if (route.checkboxRefresh) {
    d->changed = true;
    d->window->killEditTimer();
    refreshPreview(d);
    d->changed = false;
  }
  if (route.selectionChange) {
    getControlValue(d, id);
    applyControlsWithUndo(d, id);
    d->window->killEditTimer();
    refreshPreview(d);
  }
  if (route.comboItem) {
    int32_t value = 0;
    const int32_t owner = lookupComboEntry(d->controls, id, &value);
    // A combo entry whose owner is not a control id is dropped without any refresh.
    if (owner < 0 || owner >= kControlIdCount) return;
    d->controls.values.value[owner] = value;
    readControlsIntoParameters(d);
    applyControlsWithUndo(d, owner);
    d->window->killEditTimer();
    refreshPreview(d);
    return;
  }
  if (route.editChange) {
    handleEditChange(d, id);
    return;
  }
  if (!route.click) return;
  handleSwatchCommand(d, id);
  if (handleZoomCommand(d, id)) d->changed = true;
  if (id == kZoomInId || id == kZoomOutId || id == kZoomTextId) updateZoomButtons(d);
  handleFileCommands(d, id);
  const DialogCommandIds& ids = dialogCommandIds();
  if (id == ids.about) d->window->showAboutBox();
  if (id == ids.info) d->window->showInfoBox();
  handleUndoCommand(d, id);
  handleRandomCommands(d, id);
  handleResetCommand(d, id);
  if (d->ended) return;
  applyControlsWithUndo(d, id);
  // undoClass is computed again here to decide whether the command clears the current memory dot.
  const int32_t cls = undoClass(ids, id, kindOf(d, id), memoryDotState(id),
                                d->data->ctrlPressed != 0, dotThumbnailShown());
  if (commandClearsCurrentDot(ids, id, cls)) clearCurrentDot(d);
  d->window->killEditTimer();
  // The preview renders only when some handler set changed, and changed is reset for the next
  // command.
  if (d->changed) {
    refreshPreview(d);
    d->changed = false;
  }
  handleDialogEndCommand(d, id);
}

// The edit-box pause has passed: the typed values are applied with undo, the timer is stopped so
// it fires once, and the preview renders.
void mainDialogTimer(MainDialog* d) {
  if (!d || d->ended) return;
  applyControlsWithUndo(d, kEditTimerCommand);
  d->window->killEditTimer();
  refreshPreview(d);
}

// A right press never counts as Ctrl. Coordinates are stored as int16_t. Every control's rectangle
// is gathered so controlAtPoint can find the control under the point.
void mainDialogMouseDown(MainDialog* d, int32_t x, int32_t y, bool rightButton, bool ctrl) {
  if (!d || d->ended) return;
  d->data->rightButtonPressed = rightButton ? 1 : 0;
  d->data->ctrlPressed = !rightButton && ctrl ? 1 : 0;
  MouseState& m = d->parameters->mouse;
  m.currentX = static_cast<int16_t>(x), m.currentY = static_cast<int16_t>(y);
  DialogRect rects[kControlIdCount];
  for (int32_t id = 0; id < kControlIdCount; ++id) rects[id] = itemRectOrEmpty(d, id);
  const int32_t id = controlAtPoint(d->controls, rects, x, y);
  // At the fitted zoom a click on the preview may set the filter's point and nothing else. Zoomed
  // in, the press starts a pan with the mouse captured and cursor state 2.
  if (id == kPreviewId && d->previewEnabled) {
    if (d->parameters->zoom == d->data->maxZoom) {
      m.dragMoved = 0;
      // Where the filter takes a point of the document from the preview, a click sets it.
      if (!rightButton && previewTakesPoint(d, x, y)) {
        if (dialogCommandIds().pointPressUndo) applyControlsWithUndo(d, kEditTimerCommand);
        d->window->killEditTimer();
        refreshPreview(d);
      }
      return;
    }
    m.activeControl = kPreviewId;
    d->window->captureMouse();
    m.previousX = static_cast<int16_t>(x), m.previousY = static_cast<int16_t>(y);
    d->window->setCursorState(2);
    d->cursorState = 2;
  }
  m.dragMoved = 0;
  if (id >= 0 && isDraggableKind(d->controls.kind[id])) {
    d->window->captureMouse();
    m.activeControl = id;
    m.dragMoved = 0;
    // The first move always counts, so a slider jumps to the pressed point at once.
    m.previousX = -999;
    // The press is posted as a move, so the drag code runs at once for the pressed point.
    d->window->postMouseMove(x, y);
  }
}

// With no active control, the cursor shows state 1 over a zoomed-in preview, and memory dots under
// the pointer get hover. setCursorState runs only when the state changes. A preview pan takes
// every move; other active controls are dispatched by kind.
void mainDialogMouseMove(MainDialog* d, int32_t x, int32_t y) {
  if (!d || d->ended) return;
  MouseState& m = d->parameters->mouse;
  m.currentX = static_cast<int16_t>(x), m.currentY = static_cast<int16_t>(y);
  const int32_t active = m.activeControl;
  int32_t cursor = active == kPreviewId ? 2 : 0;
  if (active < 0) {
    if (d->previewEnabled && rectHolds(itemRectOrEmpty(d, kPreviewId), x, y))
      cursor = d->parameters->zoom != d->data->maxZoom ? 1 : 0;
    for (int32_t id = kFirstMemoryDotId; id <= kLastMemoryDotId; ++id)
      if (rectHolds(itemRectOrEmpty(d, id), x, y)) hoverDot(d, id);
  }
  if (cursor != d->cursorState) {
    d->window->setCursorState(cursor);
    d->cursorState = cursor;
  }
  if (active == kPreviewId) {
    panPreview(d, x, y);
    return;
  }
  switch (kindOf(d, active)) {
    case kControlPad: dragDirectionPad(d, active); break;
    case kControlSlider: dragSlider(d, active); break;
    case kControlDial: dragDial(d, active); break;
    case kControlCheckbox:
    case kControlOption:
    case kControlTwoState:
    case kControlMemoryDot: trackPress(d, active); break;
    default: break;
  }
}

// A two-state control toggles only when released inside (bit 2 set): a stored 0 becomes 1 and any
// other value becomes 0. A memory dot only loses its pressed bit. Icons, dots and thumbnails are
// posted as commands and skip undo and refresh here.
void mainDialogMouseUp(MainDialog* d, int32_t x, int32_t y) {
  if (!d || d->ended) return;
  MouseState& m = d->parameters->mouse;
  const int32_t active = m.activeControl;
  // A release without a press of ours (the press went to another window) does nothing.
  if (active < 0) return;
  d->window->releaseMouse();
  bool refresh = true;
  // The reference falls back to slot 0 when active is not a control id, so it always points inside
  // the table.
  int32_t& value = d->controls.values.value[active >= 0 && active < kControlIdCount ? active : 0];
  const int32_t kind = kindOf(d, active);
  if (kind == kControlTwoState) {
    if (value & 2) {
      value &= ~2;
      setControlValue(d, active, value ? 0 : 1);
    } else {
      refresh = false;
    }
  } else if (kind == kControlMemoryDot && (value & 2)) {
    value &= ~2;
    d->window->redrawControl(active);
    refresh = false;
  }
  // A click on the preview that did not pan may still set the filter's point, with undo and a
  // render.
  if (active == kPreviewId && !m.dragMoved && previewTakesPoint(d, x, y)) {
    applyControlsWithUndo(d, kEditTimerCommand);
    d->window->killEditTimer();
    refreshPreview(d);
  }
  if (kind == kControlIcon || kind == kControlMemoryDot || kind == kControlThumbnail) {
    m.activeControl = -1;
    d->window->postCommand(active);
    return;
  }
  applyControlsWithUndo(d, active);
  if (refresh) {
    d->window->killEditTimer();
    refreshPreview(d);
  }
  m.activeControl = -1;
}
