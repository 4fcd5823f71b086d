// The short texts of the main dialog's tooltips: each button that shows only an icon names its
// command when the mouse rests on it.
#pragma once
#include <cstdint>

#include "dialog/controls.h"

// The tooltip of a control of the kind given (image buttons and the About icon), UTF-8; null for
// a control that needs none (one with a text of its own, or no command).
const char* controlToolTip(const DialogCommandIds& ids, int32_t id, int32_t kind);
