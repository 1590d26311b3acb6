// Library colour names: a colour taken from a colour book is often named only by its text
// (the library prefix, the colour's designation, a paper or ink suffix). This finds the
// book and the book value behind such a name (with a program-wide cache), tells whether a
// table colour is a given library colour, and mixes a six-colour library colour from its
// inks. The texts are string list 552 and the replacement pairs 'STRJ' 999 of the program's
// resources. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/text_string.h"
#include "toolbox/types.h"

class ColourTable;

// Entries of string list 552.
enum : int16_t {
    kLibraryNameTexts = 552,
    kLibraryPrefixText = 1,        // the prefix that library colour names begin with
    kLibraryMarkerText = 2,        // the text a stored library colour name starts with
    kSixColourKeywordText = 3,     // taken out of the name
    kSixColourKeepText = 4,        // left in the name; the name's keyword
    kFirstVariantKeywordText = 5,  // both taken out; the name's keyword
    kSecondVariantKeywordText = 6,
    kSixColourSuffixText = 7,      // a suffix that starts this text marks a six-colour name
};
constexpr int16_t kLibraryReplacementPairs = 999;  // 'STRJ': text in a name, text of the library

// A text of string list 552.
std::string libraryNameText(int16_t entry);

// True when keyword stands at the cursor followed by a blank, with more than its length
// left before limit; advance moves the cursor and the position past it and the blank.
bool matchKeyword(const char* keyword, const char** cursor, int16_t* position, int16_t limit, bool advance);

// Resolves a colour name into the name the library uses (256 bytes), the library model
// (0 when none knows it) and the value text (256 bytes); true when the name carries the
// library prefix. Answers of earlier calls are kept.
bool resolveLibraryColourName(const char* name, char* outName, uint32_t* model, char* value);
// The same for a String; when true, out becomes a new String of the resolved name, which
// the caller deletes.
bool resolveLibraryColourNameRef(StringRef name, StringRef* out, uint32_t* model, char* value);
// Forgets the resolved names; the colour-model services do this when they stop.
void clearLibraryNameCache();

// Whether the table's colour is the library colour whose key text (message 11, format 0)
// is key; six asks for a six-colour library.
bool libraryColourMatches(ColourTable* table, int16_t colourId, bool six, const char* key);

// Mixes six six-colour components into the components of another model (six words out)
// through the table's ink colours, with a tint: 0, or 12 when from is not the six-colour
// model.
int32_t mixSixColourInks(uint32_t from, const uint16_t* components, uint32_t to, uint32_t colourSpace,
                         ColourTable* table, uint16_t* out, Fixed tint);
