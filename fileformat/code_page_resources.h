// The start-up step that loads the code-page tables ('CONV' 5 Mac to Windows, 'CONV' 8
// Windows to Mac) from the program's resources and installs them for the document file
// code; the tables stay loaded and locked until the program stops.
#pragma once

#include "toolbox/types.h"

// 0, or resNotFound when a table is missing or shorter than 256 bytes (the identity
// tables stay installed then).
OSErr loadCodePageResources();
// Puts the identity tables back, before the resource file that holds the tables closes.
void unloadCodePageResources();
