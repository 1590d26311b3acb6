// The kind of a dialog item of the current dialog (none for a missing item), for code
// that treats buttons or popups apart. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/ui/dialog_manager.h"

DlgItemKind DlgGetItemKind(int16_t item);
