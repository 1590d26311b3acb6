// The case maps and character classes of the text code: the program's own tables over
// the platform's character functions, chosen by the composition version of a document,
// the add-on entries that read and change three of the maps, the straightening of
// quotes, and the word classes of characters. The maps are program-wide, filled from
// constant tables at the first construction of a CaseMappingTables; changes by modules
// last until the program ends. Window thread only.
#pragma once

#include <cstdint>
#include <map>

// Kinds of mapping.
enum : int32_t {
    kMapLowerCase = 0,  // the second mapping
    kMapUpperCase = 1,  // the first mapping: all capitals and small capitals
    kMapOverride = 2,   // shared by every version
    kMapClass = 3,
};
// From this composition version on, the platform's functions answer nearly everything.
constexpr int16_t kCaseMappingPlatformVersion = 13;

using CharacterMap = std::map<uint32_t, uint32_t>;
using CharacterClassMap = std::map<uint32_t, uint8_t>;

class CaseMappingTables {
public:
    explicit CaseMappingTables(int16_t version);
    CharacterMap* first;
    CharacterMap* second;
    CharacterClassMap* classMap;
};

bool hasMapping(const CaseMappingTables& tables, uint32_t character, int32_t kind);
uint32_t mappedCharacter(const CaseMappingTables& tables, uint32_t character, int32_t kind);
// The map's entry, else the platform's function.
uint32_t mapKind0(const CaseMappingTables& tables, uint32_t c);
uint32_t mapKind1(const CaseMappingTables& tables, uint32_t c);
// The override map's entry, else kind 1 of the character's decomposition (its first
// character), else kind 1 of the character.
uint32_t mapKind2(const CaseMappingTables& tables, uint32_t c);

// Class bits: letters, digits, punctuation, symbols, white space.
constexpr uint8_t kClassLetter = 2;
constexpr uint8_t kClassDigit = 4;
constexpr uint8_t kClassPunctuation = 8;
constexpr uint8_t kClassSymbol = 16;
constexpr uint8_t kClassSpace = 32;
// With a class map entry, whether it is the bit; else the platform's test of the bit.
bool hasClass(const CaseMappingTables& tables, uint32_t c, uint8_t classBit);

// The maps filled again from the constant tables, changes of modules undone.
void reloadCaseMappingTables();

// Add-on entries (slots 3632 to 3637); each clears the error pair and uses the tables of
// the newer composition versions.
int32_t getCaseMapping0(uint32_t character, uint32_t* out);
int32_t setCaseMapping0(uint32_t character, uint32_t value);
int32_t getCaseMapping1(uint32_t character, uint32_t* out);
int32_t setCaseMapping1(uint32_t character, uint32_t value);
int32_t getCaseMapping2(uint32_t character, uint32_t* out);
int32_t setCaseMapping2(uint32_t character, uint32_t value);

// The quote style of the preferences (byte 45 of the application preferences).
constexpr int32_t kPreferencesQuoteStyle = 45;
// The four quotes of a quote style (opening and closing double, opening and closing
// single); a style out of range gives the first.
const uint16_t* quoteStyleCharacters(uint32_t style);
// A curly quote of the current style as its straight form (34 or 39); others as they are.
uint32_t straightenQuote(uint32_t character);

// The upper half of the Windows code page, from 160 on: a letter with a diacritic has the
// flag, and its value holds its base letter's code-page byte in the high byte (0xE9 'é'
// gives 0x6500). Characters below 160 in the code page, and those it lacks, have neither.
constexpr uint8_t kFirstHighCode = 160;
bool hasHighCodeFlag(uint32_t character);
uint16_t highCodeValue(uint32_t character);

// Whether a character ends a word for case changes: anything that does not make up words
// (letters, digits, combining marks), except the apostrophes inside words such as "don't".
bool isWordSeparator(uint16_t character);

// Word classes, 0 to 5, for the word-boundary scan of stories.
int32_t wordClassOfCharacter(uint32_t character);
class WordClassifier {
public:
    int32_t classOf(uint32_t character) const { return wordClassOfCharacter(character); }
};
