/*
 * Works out a character's line-break flags in two independent halves. The low three come from an
 * override byte if the character has one, otherwise from character tests chosen by kind; the upper
 * six come from the level table or, failing that, from further tests. All classifiers share one
 * set of tables, in which only the user map changes after the build. The two API entries at the
 * end check their arguments before they read or change anything.
 */
#include "text/stories/line_break_classes.h"

#include <algorithm>
#include <iterator>

#include "toolbox/api_error.h"

namespace {

struct BreakClassEntry {
    uint16_t character;
    uint8_t classByte;
};
#include "text/stories/line_break_levels.inc"

// Characters whose UAX #14 behaviour the rules miss: the no-break spaces, the non-breaking
// hyphen and the word joiner join in every mode and never give a break.
constexpr uint8_t kJoinsEverywhere = 0x3F;
constexpr BreakClassEntry kDefaultOverrides[] = {
    {0x00A0, kJoinsEverywhere}, {0x2011, kJoinsEverywhere}, {0x202F, kJoinsEverywhere}, {0x2060, kJoinsEverywhere}};
// Callers below level 13 take the CJK comma, full stop and corner bracket as plain
// punctuation.
constexpr uint8_t kPlainPunctuation = 0x01;
constexpr BreakClassEntry kLevelTableEarly[] = {
    {0x3001, kPlainPunctuation}, {0x3002, kPlainPunctuation}, {0x300D, kPlainPunctuation}};
// Holds the generated table to 49 entries: a different number stops the build here.
static_assert(std::size(kLevelTableCurrent) == 49);

// The class bytes modules may set.
constexpr uint8_t kSettableClassBytes[] = {0x00, 0xC0, 0xC4, 0xC8, 0xCC, 0xD4, 0xF0, 0xFC};
constexpr int32_t kLowestModuleLevel = 4;

struct BreakTables {
    BreakClassMap defaults, user, current, early;
};

template <size_t N>
void fill(BreakClassMap& map, const BreakClassEntry (&entries)[N]) {
    // emplace leaves an existing key alone, so the first entry for a character wins.
    for (const BreakClassEntry& e : entries) map.emplace(e.character, e.classByte);
}

// The tables are never freed, so the pointer a classifier keeps into them stays valid.
BreakTables& tables() {
    static BreakTables* built = [] {
        auto* t = new BreakTables;
        fill(t->defaults, kDefaultOverrides);
        fill(t->user, kDefaultOverrides);
        fill(t->current, kLevelTableCurrent);
        fill(t->early, kLevelTableEarly);
        return t;
    }();
    return *built;
}

bool bitOf(uint8_t byte, int32_t bit) { return bit >= 0 && bit < 8 && (byte >> bit & 1) != 0; }

}  // namespace

CharacterBreakClassifier::CharacterBreakClassifier(int32_t level)
    : levelTable_(level < kBreakClassCurrentLevel ? &tables().early : &tables().current) {}

void CharacterBreakClassifier::classify(uint16_t c, int16_t kind, uint16_t* flags, bool userOverrides) const {
    using namespace breakclass;
    const bool space = CharIsClassD(c) || CharIsClassB(c) || c == 15 || c == 16 || c == 8194 || c == 8203;
    const bool apostrophe = c == 39 || c == 8217;
    const bool breakMark = c == 29 || c == 31 || c == 173;
    const bool digit = CharIsDigit(c);
    const bool numeric = apostrophe || digit || CharIsClassC(c) || c == ',' || c == '.' || c == '/';
    const bool word = !space && !CharIsClassC(c) && !digit && !apostrophe && !breakMark && CharIsClassN(c);
    const bool punctuation = CharIsClassK(c) && c != ',' && c != ':' && c != ';';
    // 8203 already counts as a space, so it is kept from joining as a letter in kind 1.
    const bool letterLike = CharIsClassN(c) && c != 8203;

    uint16_t out = 0;
    auto set = [&](int32_t bit, bool on) {
        if (on) out = uint16_t(out | 1u << bit);
    };
    // The two maps are not layered: with userOverrides on, only the user map is asked, so a
    // default entry changed there no longer holds.
    const BreakClassMap& overrides = userOverrides ? tables().user : tables().defaults;
    // Each kind reads its own bit pair, at 2 * kind. The byte 0xD4 has bits 2, 4, 6 and 7: kind 1
    // finds bit 2 set and bit 3 clear and gives 0x005, while kind 0 finds both its bits clear and
    // gives 0x004.
    if (auto it = overrides.find(c); it != overrides.end()) {
        set(0, bitOf(it->second, 2 * kind));
        set(1, bitOf(it->second, 2 * kind + 1));
        set(2, !bitOf(it->second, 2 * kind + 1));
    } else {
        switch (kind) {
        case 1:
            set(0, breakMark || CharIsClassC(c) || letterLike);
            set(1, CharIsClassC(c) || apostrophe || breakMark || CharIsClassM(c) || letterLike);
            set(2, space || word || digit);
            break;
        case 2:
            set(0, digit || CharIsClassC(c));
            set(1, numeric || CharIsClassM(c));
            set(2, space || word || breakMark);
            break;
        case 3:
            set(2, space || breakMark || CharIsClassA(c) || CharIsClassL(c) || (CharIsClassE(c) && !apostrophe));
            break;
        default:
            set(0, !space);
            set(1, !space);
            set(2, space);
            break;
        }
    }
    if (auto it = levelTable_->find(c); it != levelTable_->end()) {
        // Entry k names the table bit behind flag 3 + k. The byte 0x01 has only bit 0, which is
        // read at k = 5, so it sets flag 8 (0x100) and leaves the other five clear.
        constexpr int32_t kLevelBits[] = {4, 5, 7, 6, 1, 0};
        for (int32_t k = 0; k < 6; ++k) set(3 + k, bitOf(it->second, kLevelBits[k]));
    } else {
        set(3, CharIsClassF(c));
        set(4, (CharIsClassE(c) || CharIsClassL(c)) && !CharIsClassG(c) && !CharIsClassH(c));
        set(5, CharIsClassG(c) || CharIsClassI(c) || CharIsClassL(c) || CharIsClassF(c) || punctuation);
        set(6, CharIsClassH(c) || CharIsClassJ(c) || CharIsClassL(c) || CharIsClassF(c) || punctuation);
        set(7, CharIsClassE(c) || CharIsClassL(c));
        set(8, punctuation);
    }
    *flags = out;
}

const BreakClassMap& userBreakClasses() { return tables().user; }

void resetCharacterBreakClasses() {
    BreakTables& t = tables();
    // The map must be emptied first, or fill would keep a module's byte for a default character.
    t.user.clear();
    fill(t.user, kDefaultOverrides);
}

void setCharacterBreakClassEntry(uint16_t c, uint8_t classByte) { tables().user[c] = classByte; }

int32_t getCharacterBreakClasses(uint16_t c, int16_t kind, uint16_t* flags, int16_t userOverrides, int32_t level) {
    ApiCall call;
    if (kind < 0 || kind > 2) return call.fail(kApiOutOfRange);
    if (!flags) return call.fail(kApiMissingArgument1);
    if (level < kLowestModuleLevel) return call.fail(8);
    CharacterBreakClassifier(level).classify(c, kind, flags, userOverrides != 0);
    return 0;
}

int32_t setCharacterBreakClass(uint16_t c, uint8_t classByte, int32_t level) {
    ApiCall call;
    if (std::find(std::begin(kSettableClassBytes), std::end(kSettableClassBytes), classByte) ==
        std::end(kSettableClassBytes))
        return call.fail(kApiOutOfRange);
    if (level < kLowestModuleLevel) return call.fail(kApiMissingArgument1);
    // The level is only checked, not stored: the byte applies to lookups with user overrides at
    // any level.
    setCharacterBreakClassEntry(c, classByte);
    return 0;
}
