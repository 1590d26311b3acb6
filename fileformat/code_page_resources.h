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

// The Mac-to-Windows table that big-endian files of the older formats are read with: by
// the interface's region code, 'CONV' 506 for region 20, 529 for 42, 43 and 56, and 5 for
// every other code (regions 20 to 56 are looked up in a table of 37 entries).
int16_t legacyConversionTableId(int16_t regionCode);
// The region code of the interface (0 until one is set: the program's own language).
int16_t interfaceRegionCode();
void setInterfaceRegionCode(int16_t code);
// Installs the Mac-to-Windows table of the interface's region, once for the program: the
// first call decides, later calls change nothing. A table the resources lack leaves the
// installed one. Answers the id chosen.
int16_t loadLegacyConversionTable();
// How many times a table was chosen (1 at most, until the reset of tests).
int32_t legacyConversionLoads();
void resetLegacyConversionTable();
