// The dialog of missing fonts (131): one row per missing font with its replacement, the
// chooser of a replacement (155), and the keeping of the choices as font-mapping rules.
// Window thread only.
#pragma once

#include "fonts/missing_fonts.h"

// Installs the dialog as the one askMissingFonts runs.
void installMissingFontsDialog();
