// The line-break classes of 16-bit characters: nine break properties answered as a 9-bit
// word, from the character tests of the platform (toolbox/break_class_tests.h) and from
// tables of exceptions: a default override map, an override map that modules change, and
// a table per API level (line_break_levels.inc, generated from ICU). The tables are built
// on the first classifier and live until the program ends. Window thread only.
#pragma once

#include <cstdint>
#include <map>

#include "toolbox/break_class_tests.h"

// Flags of classify, bit by bit.
enum : uint16_t {
    kBreakFlagJoinsBefore = 0x001,
    kBreakFlagJoinsAfter = 0x002,
    kBreakFlagBreaks = 0x004,
    kBreakFlagQuote = 0x008,
    kBreakFlagClosing = 0x010,
    kBreakFlagNoBreakBefore = 0x020,
    kBreakFlagNoBreakAfter = 0x040,
    kBreakFlagClosesLine = 0x080,
    kBreakFlagPunctuation = 0x100,
};

using BreakClassMap = std::map<uint32_t, uint8_t>;

// API levels from this one on use the larger level table.
constexpr int32_t kBreakClassCurrentLevel = 13;

class CharacterBreakClassifier {
public:
    explicit CharacterBreakClassifier(int32_t level);
    // The 9-bit flags of a character; kind 0, 1 or 2 chooses the break mode of the first
    // three flags.
    void classify(uint16_t c, int16_t kind, uint16_t* flags, bool userOverrides) const;
    bool joinsBefore(uint16_t c, int16_t kind, bool user) const { return has(c, kind, user, kBreakFlagJoinsBefore); }
    bool joinsAfter(uint16_t c, int16_t kind, bool user) const { return has(c, kind, user, kBreakFlagJoinsAfter); }
    bool breaks(uint16_t c, int16_t kind, bool user) const { return has(c, kind, user, kBreakFlagBreaks); }
    bool isQuote(uint16_t c) const { return has(c, 0, false, kBreakFlagQuote); }
    bool isClosing(uint16_t c) const { return has(c, 0, false, kBreakFlagClosing); }
    bool noBreakBefore(uint16_t c) const { return has(c, 0, false, kBreakFlagNoBreakBefore); }
    bool noBreakAfter(uint16_t c) const { return has(c, 0, false, kBreakFlagNoBreakAfter); }
    bool closesLine(uint16_t c) const { return has(c, 0, false, kBreakFlagClosesLine); }
    bool isPunctuation(uint16_t c) const { return has(c, 0, false, kBreakFlagPunctuation); }

private:
    bool has(uint16_t c, int16_t kind, bool user, uint16_t flag) const {
        uint16_t flags;
        classify(c, kind, &flags, user);
        return (flags & flag) != 0;
    }
    const BreakClassMap* levelTable_;
};

// The user override map; its 4 default entries come back on reset.
const BreakClassMap& userBreakClasses();
void resetCharacterBreakClasses();
void setCharacterBreakClassEntry(uint16_t c, uint8_t classByte);

// Add-on entries (error pair): 5 a kind other than 0 to 2, 6 no flags, 8 a level below 4;
// 5 a class byte not among those modules may set, 6 a level below 4.
int32_t getCharacterBreakClasses(uint16_t c, int16_t kind, uint16_t* flags, int16_t userOverrides, int32_t level);
int32_t setCharacterBreakClass(uint16_t c, uint8_t classByte, int32_t level);
