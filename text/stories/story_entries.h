// The story entries of the add-on function table (slots 566 to 569 and 2485), declared
// apart from the story headers so that the table's filler needs no text records.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

struct ParagraphFormatRecord;

// Clear the error pair; 9 without out, 4 without a story, 12 (not reported) for a
// reversed range, 5 and 6 for an end outside the text.
int32_t getRangeAttributes(Handle storyRef, int32_t from, int32_t to, int32_t kind, void* data, int32_t* out);
int32_t setRangeAttribute(Handle storyRef, int32_t from, int32_t to, int32_t kind, int32_t value,
                          ParagraphFormatRecord* record);
// Without checks: the module passes a valid story and positions inside it.
void storyReadRunAt(Handle storyRef, int32_t position, int32_t* runIndex, int32_t* runStart);
void storyRunAt(Handle storyRef, int32_t position, int32_t* runIndex, int32_t* runStart, int16_t flag);
void storyLoadCharacterRun(Handle storyRef, int32_t runIndex);
