// The caret-step entries of the add-on function table (slots 4300 and 4301), declared
// apart from text/composition/caret_geometry.h so that the table's filler needs no story
// records.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

// Slots 4300 and 4301: *out is the next (previous) caret position of the story that
// *story names. 4 no story, 5 a position below 0 or past the story's character count,
// 6 no out.
int32_t apiNextCaretPosition(Handle* story, int32_t position, int32_t* out);
int32_t apiPreviousCaretPosition(Handle* story, int32_t position, int32_t* out);
