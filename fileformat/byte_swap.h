// Byte-swap templates (resources 'SWAP'): a small interpreter that brings a record of a
// big-endian Mac document into host order field by field and converts its text fields
// between the Mac and host string forms, and a second pass over the same templates that
// only clamps the text fields to their room.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

// Pseudo-templates that need no resource: the whole record as 16- or 32-bit words.
constexpr int16_t kSwapWords16 = -2;
constexpr int16_t kSwapWords32 = -4;

// Swaps and converts the record in place; direction 1 from the Mac form, 0 to it. Answers
// 1 when done (a field that does not fit in the bytes left ends the pass quietly), 0 for a
// null record, a template that is not found, or a negative id other than -2 and -4.
int16_t swapBytesByTemplate(uint8_t* data, int16_t templateId, int32_t byteCount, int direction);
// The add-on entry of the swapper: its arguments and answer unchanged.
int16_t apiSwapBytesByTemplate(uint8_t* data, int16_t templateId, int32_t byteCount, int direction);
// The clamp pass: text fields cut to their room, in the string form given (1 length-
// prefixed, 0 NUL-terminated); nothing is swapped.
int16_t clampStringsByTemplate(uint8_t* data, int16_t templateId, int32_t byteCount, int form);
// The passes over a whole handle, locked meanwhile; a null handle answers 1.
int16_t swapHandleByTemplateWidths(Handle h, int16_t templateId, int direction);
int16_t clampHandleStringsByTemplate(Handle h, int16_t templateId, int form);
// Releases the templates kept since their first use, the last id first. Answers 1.
int16_t releaseSwapTemplates();
