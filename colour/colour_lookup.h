// Colours found by name or by library value, texts about a colour (its name, its value,
// a description), colours made by name, the legacy colour records of the older add-on
// interface, and the upkeep of a colour's reference value after a change. A null table is
// the current one; value queries report through colourErrorWord, add-on entries through
// the error pair.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/text_string.h"

class ColourTable;

// Hooks.
enum : int16_t {
    kHookRefreshColour = 198,
    kHookRecomputeColourReference = 199,
    kHookInkCompatibility = 235,
    kHookColourTexts = 259,
    kHookColourAdded = 723,
};

// String list 544: the texts of colour descriptions.
enum : int16_t {
    kColourTextList = 544,
    kTextMultiInkWithoutInks = 1,
    kTextMultiInkWithInks = 2,
    kTextInkOfMany = 3,     // two or more inks follow
    kTextInkBeforeLast = 4,  // one ink follows
    kTextLastInk = 5,
    kTextRegistration = 6,
    kTextProcessInk = 7,
    kTextSpotColour = 8,
    kTextOtherColour = 9,
    kTextNoColour = 10,
    kTextMultiInkValue = 20,
};

// Whether a library colour is also matched against spot colours of other books; nothing
// changes it while the program runs.
extern const uint8_t libraryMatchAcrossBooks;

// Names and ids.
int16_t colourIdByName(const char* name, ColourTable* table);
int32_t colourIdByNameRef(StringRef name, ColourTable* table, int16_t* idOut);
int32_t colourNameString(ColourTable* table, int16_t colourId, int32_t form, int32_t maxLength, StringRef* out);
int16_t findColourByNameRef(ColourTable* table, StringRef name, uint32_t options);
int32_t setColourNameFromRef(ColourTable* table, int16_t colourId, int32_t checkOnly, StringRef name);
int32_t isFullInkCmykColour(int16_t colourId);

// Library colours; -4 when not found.
int16_t findLibraryColour(ColourTable* table, const char* name, uint32_t book, const char* value);
int16_t findLibraryColourRef(ColourTable* table, StringRef name, uint32_t book, const char* value);
int16_t findLibraryColourValueRef(ColourTable* table, const char* name, uint32_t book, StringRef value);
int16_t findLibraryColourByName(ColourTable* table, const char* name, char* valueTextOut);
int16_t findLibraryColourByNameRef(ColourTable* table, StringRef name, StringRef* valueTextOut);
int16_t findLibraryEquivalent(ColourTable* table, int16_t colourId, ColourTable* targetTable, bool duringOutput);
int16_t findLibraryEquivalentIn(ColourTable* table, int16_t colourId, bool duringOutput);

// Texts in new handles (the text and its zero byte); the answer is the text's length.
int32_t colourValueText(ColourTable* table, int16_t colourId, Handle* out);
int32_t colourDescription(ColourTable* table, int16_t colourId, Handle* out);
int32_t colourValueTextString(ColourTable* table, int16_t colourId, StringRef* out);
int32_t colourDescriptionString(ColourTable* table, int16_t colourId, StringRef* out);

// The colour record of add-on modules and older colour lists: 50 bytes, then the name with
// its zero byte, padded to even.
#define COLOUR_SPEC_RECORD_FIELDS(FIELD)    \
    FIELD(colourId, 0, uint8_t, keep)         \
    FIELD(halftoneCode, 1, uint8_t, keep)     \
    FIELD(rgb, 2, uint16_t[3], keep)          \
    FIELD(cmyk, 8, uint16_t[4], keep)         \
    FIELD(lab, 16, uint16_t[3], keep)         \
    FIELD(legacyFlag, 22, int16_t, keep)      \
    FIELD(hsb, 24, uint16_t[3], keep)         \
    FIELD(bookPlace, 30, uint8_t[5], keep)    \
    FIELD(selector, 35, uint8_t, keep)        \
    FIELD(flagBits, 36, uint8_t[4], keep)     \
    FIELD(zero40, 40, uint8_t, keep)          \
    FIELD(flagBit4, 41, uint8_t, keep)        \
    FIELD(shortName, 42, uint8_t[6], keep)    \
    FIELD(end, 48, int16_t, keep)
GALLEY_RECORD(ColourSpecRecord, 50, COLOUR_SPEC_RECORD_FIELDS)
constexpr int32_t kLegacyNameBytes = 64;
constexpr int32_t kLegacyListHeader = 34;
constexpr int32_t kLegacyListLimit = 240;

// Fills out (50 + 64 bytes): the record's length, 0 (error word 24) when the colour is missing.
int32_t legacyColourRecord(ColourTable* table, int16_t colourId, uint8_t* out);
int32_t legacyColourList(ColourTable* table, Handle* out);
bool legacyColourRecordByIndex(int32_t index, uint8_t* out);
bool legacyColourRecordById(int16_t colourId, uint8_t* out);
bool legacyColourRecordByName(const char* name, uint8_t* out);

// Creating colours (error pair).
int32_t addColourByName(ColourTable* table, StringRef name, uint32_t model, int16_t* id);
int32_t addPlaceholderColour(ColourTable* table, StringRef name, int16_t* id);
int32_t inkCompatibility(ColourTable* table, int16_t multiInkId, int16_t candidateId);

// Reference values.
int32_t refreshColour(ColourTable* table, int16_t colourId, uint32_t flags);
int32_t recomputeColourReference(ColourTable* table, int16_t colourId, uint32_t flags);
