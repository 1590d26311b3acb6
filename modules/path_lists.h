// Path lists that add-on modules build: a Handle that begins with a 32-bit count and
// continues with the paths, each ended by '|'. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/text_string.h"

// Appends the items of text, separated by '|' (also inside double quotes, which are not
// copied and keep the blanks at an item's start that are skipped outside them); an item
// that does not start with '/' is taken below the program's folder. firstOut receives the
// number of the first path added, countOut the new count. Errors: 4 no list (or one
// shorter than its count), 5 no text or a count past 32,767, 6 and 7 a missing out
// argument, 12 no memory (the list is left as it was and both outs are 0).
int32_t appendPathList(Handle list, const char* text, int16_t* firstOut, int16_t* countOut);
int32_t apiAppendPathList(Handle list, StringRef text, int16_t* firstOut, int16_t* countOut);
