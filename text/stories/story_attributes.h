// The numbered attribute kinds of character and paragraph blocks (the vocabulary of the
// readers, the changes and the add-on functions), the field access behind them, and the
// program-wide state that reading leaves for palettes and composition: the plain-style
// flag, the value ranges of three paragraph kinds, the mixed-flag word, and the current
// character format and H&J settings. Window thread only; the state belongs to this file.
#pragma once

#include <cstdint>

#include "resources/resource_records.h"
#include "text/stories/format_records.h"
#include "text/stories/text_buffer_sharer.h"
#include "toolbox/record_layout.h"

class TextAttributeTables;

// Kind 0 stands for the whole block in both vocabularies.
constexpr int16_t kAttributeWholeBlock = 0;
// Character kinds with rules of their own.
constexpr int16_t kCharacterFont = 1;
constexpr int16_t kCharacterStyleFlags = 2;
constexpr int16_t kCharacterSize = 3;
constexpr int16_t kCharacterValue8 = 4;
constexpr int16_t kCharacterColour = 5;
constexpr int16_t kCharacterCaseBits = 6;
constexpr int16_t kCharacterRunClass = 11;
constexpr int16_t kCharacterValue8Flagged = 13;
constexpr int16_t kCharacterByte38 = 19;
constexpr int16_t kCharacterStyleId = 20;
constexpr int16_t kCharacterHandleList = 21;
constexpr int16_t kCharacterSavedByte = 26;  // paired with paragraph kind 25
constexpr int16_t kCharacterCodeWord = 27;
constexpr int16_t kCharacterCodeBits = 28;
// Paragraph kinds with rules of their own.
constexpr int16_t kParagraphHjSet = 24;
constexpr int16_t kParagraphSavedCharacterByte = 25;
constexpr int16_t kParagraphFirstRangedKind = 26;  // 26 to 28 keep their value range
// The indents, leading and spaces of a paragraph block.
constexpr int16_t kParagraphKindLeftIndent = 26, kParagraphKindFirstLineIndent = 27, kParagraphKindRightIndent = 28;
constexpr int16_t kParagraphKindLeading = 29, kParagraphKindSpaceBefore = 30, kParagraphKindSpaceAfter = 31;
constexpr int16_t kParagraphTabList = 54;
constexpr int16_t kParagraphStyleId = 55;

// Style-flag bit that comparisons and changes leave alone.
constexpr uint16_t kStyleFlagKept = 0x80;
// Bit 0 of the flag word at 14 tells kind 13 from kind 4.
constexpr uint16_t kValue8FlaggedBit = 0x0001;
constexpr int32_t kMixed32 = int32_t(0x80000000);

// Where a kind's field lies; width 0 for a kind that names no field.
struct AttributeField {
    int16_t kind = 0;
    uint8_t offset = 0;
    uint8_t width = 0;
    uint32_t mask = 0;
    int32_t mixed = 0;
    uint16_t mixedFlag = 0;
};
const AttributeField& characterField(int32_t kind);
const AttributeField& paragraphField(int32_t kind);
// A field's value: masked fields shifted down, whole 16- and 32-bit fields sign-extended.
int32_t readField(const void* block, const AttributeField& field);
void writeField(void* block, const AttributeField& field, int32_t value);
// Whether writeField keeps a value whole: within a masked field's bits, 0 to 255 for a
// byte, the signed 16-bit range for a word (any value for a 32-bit field or no field).
bool fieldHolds(const AttributeField& field, int32_t value);
// The mixed value stored in a block (all bits of a masked field).
void markFieldMixed(void* block, const AttributeField& field);
inline bool fieldsEqual(const void* a, const void* b, const AttributeField& field) {
    return readField(a, field) == readField(b, field);
}
// Every character kind that names a field, and every paragraph kind, in table order.
const AttributeField* characterFields(int32_t* count);
const AttributeField* paragraphFields(int32_t* count);

// Hook 513: handlers see, and may change, the character block of each piece read.
constexpr int16_t kHookCharacterPieceRead = 513;
#define PIECE_READ_BLOCK_FIELDS(FIELD)    \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(story, 8, uint32_t, swap)       \
    FIELD(start, 12, int32_t, swap)       \
    FIELD(end, 16, int32_t, swap)         \
    FIELD(attributes, 20, uint32_t, swap)
GALLEY_RECORD(PieceReadBlock, 24, PIECE_READ_BLOCK_FIELDS)

// The current formats that composition reads.
struct CurrentCharacterFormat {
    TextAttributeTables* tables = nullptr;
    CharacterAttributes attributes;
    int32_t styleId = 0;
};

// What the last reads left behind.
struct StoryReadingState {
    uint8_t rangeHasPlainStyle = 0;
    // The smallest and largest value of paragraph kinds 26, 27 and 28.
    int32_t paragraphValueRange[3][2] = {};
    uint16_t paragraphMixedFlags = 0;
    HjSetRecord currentParagraphSettings;
    CurrentCharacterFormat currentCharacterFormat;
};
StoryReadingState& storyReadingState();
