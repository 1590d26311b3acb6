// What changing story attributes shares with its callers: the hook blocks of hooks 368
// and 369 (character attributes) and 430 and 431 (paragraph attributes), the style-flag
// toggling rules, the services that decide between replacing and toggling style flags
// and that test and adjust the code of character kind 27, and the program-wide switch
// that lets payload runs take changes. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"

class Story;

constexpr int16_t kHookCharacterChangeBefore = 368;
constexpr int16_t kHookCharacterChangeAfter = 369;
constexpr int16_t kHookParagraphChangeBefore = 430;
constexpr int16_t kHookParagraphChangeAfter = 431;

// Forms of hooks 368 and 369.
constexpr uint8_t kChangeFormBlockPerRun = 1;
constexpr uint8_t kChangeFormRange = 2;
constexpr uint8_t kChangeFormSelection = 3;

#define CHARACTER_CHANGE_BLOCK_FIELDS(FIELD) \
    FIELD(hook, 0, int32_t, swap)            \
    FIELD(reserved, 4, uint32_t, swap)       \
    FIELD(story, 8, uint32_t, swap)          \
    FIELD(kind, 12, int16_t, swap)           \
    FIELD(value, 14, int32_t, swap)          \
    FIELD(form, 18, uint8_t, keep)           \
    FIELD(cancel, 19, uint8_t, keep)         \
    FIELD(raw, 20, uint8_t, keep)            \
    FIELD(redraw, 21, uint8_t, keep)         \
    FIELD(noFlush, 22, uint8_t, keep)        \
    FIELD(fill, 23, uint8_t, keep)           \
    FIELD(start, 24, int32_t, swap)          \
    FIELD(end, 28, int32_t, swap)
GALLEY_RECORD(CharacterChangeBlock, 32, CHARACTER_CHANGE_BLOCK_FIELDS)

// record is the object reference of the whole ParagraphFormatRecord given, or 0.
#define PARAGRAPH_CHANGE_BLOCK_FIELDS(FIELD) \
    FIELD(hook, 0, int32_t, swap)            \
    FIELD(reserved, 4, uint32_t, swap)       \
    FIELD(story, 8, uint32_t, swap)          \
    FIELD(kind, 12, int16_t, swap)           \
    FIELD(value, 14, int32_t, swap)          \
    FIELD(record, 18, uint32_t, swap)        \
    FIELD(cancel, 22, uint8_t, keep)         \
    FIELD(fill, 23, uint8_t, keep)
GALLEY_RECORD(ParagraphChangeBlock, 24, PARAGRAPH_CHANGE_BLOCK_FIELDS)

// Style flags that exclude each other (the first of a pair wins when both are given),
// and the groups whose bits a toggle treats together.
struct StyleFlagPair {
    uint16_t winner, loser;
};
constexpr StyleFlagPair kExclusiveStyleFlags[] = {{0x20, 0x40}, {0x400, 0x800}, {0x1000, 0x04}};
constexpr uint16_t kStyleFlagGroups[] = {0x60, 0xC00, 0x1004};

// The bits of a flag word that toggling the flags changes: the flags, and the bits of their
// groups set in the word, so that turning a flag on turns its partners off.
uint16_t styleToggleMask(uint16_t word, uint16_t flags);

// What a style-flag change does to the typing flags, and which bits of each run it sets
// to the typing flags (0xFFFF: all but the kept bit 0x80).
struct StyleFlagChange {
    uint16_t typingFlags;
    uint16_t mask;
};
StyleFlagChange toggleStyleFlags(const Story& story, uint16_t typingFlags, uint16_t flags, bool selectionEmpty);

// Whether style flags given to a story replace its typing flags (1) or toggle them (0).
using StyleApplyModeFunction = int16_t (*)(const Story& story, uint16_t typingFlags);
int16_t styleApplyMode(const Story& story, uint16_t typingFlags);
void setStyleApplyMode(StyleApplyModeFunction function);

// The 25-bit code of character kind 27: whether it stands for a coded form, and that form
// adjusted when kind 28's bits are set.
constexpr uint32_t kCodeWordBits = 0x1FFFFFF;
bool CodeWordTest(uint32_t code);
uint32_t CodeWordAdjust(uint32_t code);

// Payload runs (class 0x80) take changes whose run has a font (kind 1 not -1).
extern bool payloadRunsTakeChanges;
