/*
 * Answers case mappings, character classes, quote forms and word classes by looking in
 * program-wide maps first and asking the platform's character functions where a map has no entry.
 * A CaseMappingTables is a set of pointers into those maps, picked by version, and building one
 * fills the maps the first time. A change by an add-on entry is therefore seen through every set
 * that points to the same map. The override map belongs to no version and is reached directly.
 */
#include "text/stories/character_tables.h"

#include <cstddef>
#include <iterator>

#include "modules/app_preferences.h"
#include "text/composition/code_pages.h"
#include "toolbox/api_error.h"
#include "toolbox/char_classes.h"
#include "toolbox/memory.h"
#include "toolbox/text_converter.h"

namespace {

// This type and the next two come before the include below, whose tables are made of them.
struct CharacterPair {
    uint32_t from, to;
};
struct CharacterClassPair {
    uint32_t character;
    uint8_t classBits;
};
struct QuoteStyle {
    uint16_t quotes[4];  // opening and closing double, opening and closing single
};

#include "text/stories/character_tables.inc"

// The word class of each control character: the counted-class stand-in 4 is class 1,
// the rest (the blanks among them are classed before) class 4.
constexpr uint8_t kWordClassOfControl[32] = {4, 4, 4, 4, 1, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                             4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};

// A table that gains or loses a row stops the build here until the count is changed with it.
static_assert(std::size(kUpperMapEarly) == 157);
static_assert(std::size(kClassMapEarly) == 94);
static_assert(std::size(kUpperMapLate) == 1 && std::size(kLowerMap) == 1 && std::size(kClassMapLate) == 1);

// Both lower-case maps are filled from the same table but stay separate, so that setCaseMapping0
// changes the late one and leaves the early one alone.
struct Maps {
    CharacterMap upperEarly, upperLate, lowerEarly, lowerLate, override;
    CharacterClassMap classEarly, classLate;
    bool filled = false;
};

Maps& maps() {
    static Maps m;
    return m;
}

// When a character occurs twice in the pairs, the later pair wins.
template <class Map, class Pair, size_t N>
void fill(Map& map, const Pair (&pairs)[N]) {
    map.clear();
    for (const Pair& p : pairs) map[p.from] = p.to;
}

template <class Map, size_t N>
void fill(Map& map, const CharacterClassPair (&pairs)[N]) {
    map.clear();
    for (const CharacterClassPair& p : pairs) map[p.character] = p.classBits;
}

// The platform's case functions work on 16-bit characters.
uint32_t platformUpper(uint32_t c) { return c <= 0xFFFF ? CharUpperCase(uint16_t(c)) : c; }
// Characters above 0xFFFF come back unchanged. Cut to 16 bits, 0x10041 would become 0x41, 'A', and
// be answered as 'a'.
uint32_t platformLower(uint32_t c) { return c <= 0xFFFF ? CharLowerCase(uint16_t(c)) : c; }

// Takes one class bit at a time; a combination of bits reaches the default and answers false.
bool platformClass(uint32_t c, uint8_t bit) {
    if (c > 0xFFFF) return false;
    const uint16_t u = uint16_t(c);
    switch (bit) {
    case kClassLetter: return CharIsLetter(u);
    case kClassDigit: return CharIsDigit(u);
    case kClassPunctuation: return CharIsPunctuation(u);
    case kClassSymbol: return CharIsSymbol(u);
    case kClassSpace: return CharIsSpace(u);
    default: return false;
    }
}

// Without an entry *out is not written. The callers pass an uninitialised variable and must go by
// the answer.
template <class Map>
bool lookUp(const Map* map, uint32_t c, uint32_t* out) {
    auto it = map->find(c);
    if (it == map->end()) return false;
    *out = it->second;
    return true;
}

}  // namespace

// The maps are refilled in place, so the pointers in existing CaseMappingTables stay valid.
void reloadCaseMappingTables() {
    Maps& m = maps();
    fill(m.upperEarly, kUpperMapEarly);
    fill(m.upperLate, kUpperMapLate);
    fill(m.lowerEarly, kLowerMap);
    fill(m.lowerLate, kLowerMap);
    fill(m.override, kOverrideMap);
    fill(m.classEarly, kClassMapEarly);
    fill(m.classLate, kClassMapLate);
    m.filled = true;
}

CaseMappingTables::CaseMappingTables(int16_t version) {
    Maps& m = maps();
    if (!m.filled) reloadCaseMappingTables();
    // Version 12 still takes the early maps, version 13 the late ones.
    const bool late = version >= kCaseMappingPlatformVersion;
    first = late ? &m.upperLate : &m.upperEarly;
    second = late ? &m.lowerLate : &m.lowerEarly;
    classMap = late ? &m.classLate : &m.classEarly;
}

bool hasMapping(const CaseMappingTables& t, uint32_t c, int32_t kind) {
    switch (kind) {
    case kMapUpperCase: return t.first->count(c) != 0;
    case kMapOverride: return maps().override.count(c) != 0;
    case kMapClass: return t.classMap->count(c) != 0;
    default: return t.second->count(c) != 0;
    }
}

// Every kind other than 1 and 2 is mapped as lower case, kMapClass included.
uint32_t mappedCharacter(const CaseMappingTables& t, uint32_t c, int32_t kind) {
    switch (kind) {
    case kMapUpperCase: return mapKind1(t, c);
    case kMapOverride: return mapKind2(t, c);
    default: return mapKind0(t, c);
    }
}

uint32_t mapKind0(const CaseMappingTables& t, uint32_t c) {
    uint32_t out;
    return lookUp(t.second, c, &out) ? out : platformLower(c);
}

uint32_t mapKind1(const CaseMappingTables& t, uint32_t c) {
    uint32_t out;
    return lookUp(t.first, c, &out) ? out : platformUpper(c);
}

// For 0xE9 'é' without an override the base is 0x65 'e', and kind 1 of that gives 0x45 'E' unless
// the first map says otherwise. The accent is lost, unlike with mapKind1 of the character itself.
uint32_t mapKind2(const CaseMappingTables& t, uint32_t c) {
    uint32_t out;
    if (lookUp(&maps().override, c, &out)) return out;
    const uint32_t base = c <= 0xFFFF ? CharDecomposedBase(uint16_t(c)) : 0;
    return mapKind1(t, base ? base : c);
}

// An entry is final: it is compared as a whole, not tested for the bit, and a character listed as
// a letter is no digit even if the platform says so.
bool hasClass(const CaseMappingTables& t, uint32_t c, uint8_t classBit) {
    auto it = t.classMap->find(c);
    if (it != t.classMap->end()) return it->second == classBit;
    return platformClass(c, classBit);
}

// ---- Add-on entries ----

namespace {

int32_t getMapping(uint32_t c, uint32_t* out, uint32_t (*map)(const CaseMappingTables&, uint32_t)) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    *out = map(CaseMappingTables(kCaseMappingPlatformVersion), c);
    return 0;
}

}  // namespace

int32_t getCaseMapping0(uint32_t c, uint32_t* out) { return getMapping(c, out, mapKind0); }
int32_t getCaseMapping1(uint32_t c, uint32_t* out) { return getMapping(c, out, mapKind1); }
int32_t getCaseMapping2(uint32_t c, uint32_t* out) { return getMapping(c, out, mapKind2); }

int32_t setCaseMapping0(uint32_t c, uint32_t value) {
    ApiCall call;
    (*CaseMappingTables(kCaseMappingPlatformVersion).second)[c] = value;
    return 0;
}

int32_t setCaseMapping1(uint32_t c, uint32_t value) {
    ApiCall call;
    (*CaseMappingTables(kCaseMappingPlatformVersion).first)[c] = value;
    return 0;
}

int32_t setCaseMapping2(uint32_t c, uint32_t value) {
    ApiCall call;
    // Unused by name, but building it fills the maps if nobody has yet. Otherwise the first later
    // construction would clear the value stored here.
    CaseMappingTables tables(kCaseMappingPlatformVersion);
    maps().override[c] = value;
    return 0;
}

// ---- Other tests ----

const uint16_t* quoteStyleCharacters(uint32_t style) {
    return kQuoteStyles[style < std::size(kQuoteStyles) ? style : 0].quotes;
}

uint32_t straightenQuote(uint32_t c) {
    // The preference is read at each call, so a new quote style takes effect at once. Quotes of
    // other styles pass unchanged.
    const uint16_t* q = quoteStyleCharacters(appPreferenceByte(kPreferencesQuoteStyle));
    if (c == q[0] || c == q[1]) return '"';
    if (c == q[2] || c == q[3]) return '\'';
    return c;
}

bool isWordSeparator(uint16_t c) {
    constexpr uint16_t kApostrophe = 0x27, kRightSingleQuote = 0x2019;
    return !CharIsClassP(c) && c != kApostrophe && c != kRightSingleQuote;
}

// The first test that holds decides, so the order is part of the result. Characters above 0xFFFF
// get 5 at once, since the platform's tests take 16 bits.
int32_t wordClassOfCharacter(uint32_t c) {
    if (c > 0xFFFF) return 5;
    const uint16_t u = uint16_t(c);
    if (CharIsClassA(u)) return 0;
    if (CharIsClassB(u)) return 2;
    if (CharIsClassC(u)) return kWordClassOfControl[u];
    if (u == 0x2029) return 3;
    if (CharIsClassD(u)) return 4;
    return 5;
}

namespace {

// The table's byte for the character's Windows code-page byte from 160 on; 0 below it.
uint8_t highCodeByte(uint32_t c) {
    if (c > 0xFFFF) return 0;
    const uint8_t code = codePageOfChar(uint16_t(c), -1, kLittleEndianOrder);
    // The table is indexed by the code itself, not by its distance from 160.
    return code >= kFirstHighCode ? kHighCodeBytes[code] : 0;
}

}  // namespace

bool hasHighCodeFlag(uint32_t c) { return highCodeByte(c) != 0; }
uint16_t highCodeValue(uint32_t c) { return uint16_t(highCodeByte(c) << 8); }
