/*
 * Gives the fixed English tooltip for a control id and kind, and gives one only for image buttons
 * and icons. The dialog's own command ids are compared first, then the two zoom ids, and the first
 * match wins. Any other id is passed on to filterToolTip.
 */
#include "dialog/tooltips.h"

#include "host/hooks.h"

const char* controlToolTip(const DialogCommandIds& ids, int32_t id, int32_t kind) {
  // Any other kind returns null before an id is looked at, even if the id matches one of the
  // commands below.
  if (kind != kControlImageButton && kind != kControlIcon) return nullptr;
  if (id == ids.reset) return "Reset";
  if (id == ids.undo) return "Undo";
  if (id == ids.nextBlend) return "Next blend mode";
  if (id == ids.random) return "Random settings";
  if (id == ids.exportPsd) return "Save as PSD\u2026";
  if (id == ids.info) return "Info";
  if (id == ids.about) return "About";
  if (id == ids.save) return "Save settings\u2026";
  if (id == ids.load) return "Load settings\u2026";
  if (id == ids.presetsPage) return "Presets page";
  if (id == kZoomInId) return "Zoom in";
  if (id == kZoomOutId) return "Zoom out";
  return filterToolTip(id);
}
