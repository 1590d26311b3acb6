// The word and character entries of the add-on function table (slots 1249, 2596, 3542,
// 3620, 3791, 3897 and 4304), declared apart from text/editing/text_words.h so that the
// table's filler needs no story records.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

struct StyleCharacterAttributes;

// Slot 3620: clears the error pair; 4 no story, 5 no position, 6 no out, 7 no length.
int32_t apiWordAt(Handle story, int32_t* position, uint16_t* out, int32_t* length, int32_t* end,
                  uint8_t skipApostrophe, uint8_t forCodePage, int32_t level);

// Slots 1249 (kind 1) and 2596 (kind 2): the word at *position in the current document's
// code page as a length byte and at most 255 characters (out holds 256 bytes); *position
// becomes the word's start, *length its full length, which may exceed what was stored.
void wordAsPascalString(Handle story, int32_t* position, int32_t* length, uint8_t* out);
void numericWordAsPascalString(Handle story, int32_t* position, int32_t* length, uint8_t* out);

// Slot 3542: the control characters of a text that are not kept become 13 (line and
// paragraph ends), 32 (spaces), the replacement character (1 to 3), themselves or U+FFFD
// (6, by keepObjects); others are removed. 4 no characters, 5 no count or a negative one.
int32_t normalizeTextCharacters(uint16_t* characters, int32_t* count, uint8_t keepObjects);
// Slot 3897: 10 and 13 10 become 13. 4 no characters, 5 no count or a count of 0.
int32_t normalizeLineEnds(uint16_t* characters, int32_t* count);

// Slot 3791: smart quotes and em dashes over a typed text. 4 no font record, 5 no
// previous, 6 no characters, 7 no count or a count of 0; 12 (not reported) for a font
// with its own character map, the text left alone.
int32_t apiSmartQuotes(const StyleCharacterAttributes* font, uint16_t* previous, uint16_t* characters,
                       int32_t* count);

// Units of apiStepPosition.
enum StepUnit : int16_t { kStepCharacter = 0, kStepCluster = 1, kStepWord = 2, kStepParagraph = 3 };
// Slot 4304: *position stepped once by unit, forward unless direction is 0. 4 no story, 5
// no position or one outside [0, count).
int32_t apiStepPosition(Handle story, int32_t* position, int16_t unit, int16_t direction);
