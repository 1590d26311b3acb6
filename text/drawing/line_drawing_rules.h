// The rules of drawing one composed line that need no output: where the line's content
// ends, where a stretch of glyphs that is drawn in one call ends, how a tab leader is
// laid out, where the line's box lies within its column, and the line flag words. The
// line drawing (text_lines.h) applies them; they read only what they are given.
#pragma once

#include <array>
#include <cstdint>

#include "text/composition/composition_context.h"
#include "text/line_item_list.h"
#include "toolbox/types.h"

class Story;

// The line flag word of a line record: the line ends in a hyphenation break, its box is
// not widened by the side values, and the tab counter that the tab drawing counts down.
enum : uint16_t {
    kLineFlagHyphenBreak = 0x100,
    kLineFlagNoSideWidening = 0x80,
    kLineFlagTabCounter = 0x7F,
};
// Bits 3 to 15 of the second flag word: the line carries module data, and the line
// drawing raises the module hooks for it.
constexpr uint16_t kLineModuleDataBits = 0xFFF8;

// The line flag word of a record (the hyphen-at-end flag and the stored bits).
uint16_t lineFlagWord(const LineRecord& line);
bool lineCarriesModuleData(const LineRecord& line);

// Characters that end a line: 7, 11 to 13 and the line separator.
bool isLineEndCharacter(uint16_t c);
// Space characters as the stretch drawing tells them: the blank class, 15, 16 and the en
// space 8194.
bool isStretchSpace(uint16_t c);
// The discretionary hyphens 31 and 173.
inline bool isDiscretionaryHyphen(uint16_t c) { return c == 31 || c == 173; }
// Characters that only move the pen: the fixed and flexible spaces, the zero-width and
// joiner characters, the word joiner and the ideographic space.
bool isPenMoveCharacter(uint16_t c);

// What a line's entries show: the story's characters at the entries' positions, each as
// the box's text property record shows it (a box given).
class LineEntryText {
public:
    LineEntryText(const LineItemList& list, const Story* story, const ItemObject* box = nullptr)
        : list_(list), story_(story), shown_(box) {}
    // The character at the entry's position (0 without a story or entry).
    uint16_t character(int32_t entry) const;
    const LineItemList& list() const { return list_; }
    const Story* story() const { return story_; }

private:
    const LineItemList& list_;
    const Story* story_;
    TextBoxPropertyIndexHolder shown_;
    // The story's characters around the last one read: a line's drawing reads each entry's
    // character several times, and the story does not change while it is drawn.
    static constexpr int32_t kWindow = 64;
    mutable std::array<uint16_t, kWindow> window_{};
    mutable int32_t windowStart_ = -1;
};

// The last entry of the line's content (first - 1 when none): walking back from the last
// entry, trailing spaces and control entries above character 20 are left out while the
// line does not end the story and no line-end character has been met; line ends are left
// out and the walk goes on; any other character ends the walk, and so does a
// discretionary hyphen when the line ends in a hyphenation break.
int32_t lineContentEnd(const LineEntryText& text, int32_t first, int32_t last, bool endsStory, bool hyphenBreak);

// Whether an entry is drawn in a stretch of ordinary glyphs.
bool isOrdinaryEntry(const LineEntryText& text, int32_t entry);

// The end (exclusive) of the stretch that starts at `first` and is drawn in one call: at
// most 256 entries, within the run that ends at story position runEnd and the line's
// entries up to `last`; in glyph-at-a-time mode one entry. smallCaps and wordUnderline
// are the run's style bits; letPass is the program-wide setting that lets the characters
// of class A through.
struct StretchRules {
    bool glyphAtATime = false;
    bool smallCaps = false;
    bool wordUnderline = false;
    bool letPass = false;
};
constexpr int32_t kMaxStretchEntries = 256;
int32_t stretchEnd(const LineEntryText& text, int32_t first, int32_t last, int32_t runEnd, const StretchRules& rules);

// A tab leader: its characters (one or two), where its first character goes, how many
// characters it draws and the tracking they are drawn with. count 0: no leader.
struct TabLeader {
    uint16_t characters[2] = {0, 0};
    int16_t characterCount = 0;
    Fixed start = 0;
    int32_t count = 0;
    Fixed tracking = 0;
};
// The fill's characters: one, or two when the fill is above 255, each single byte mapped
// from the program's code page.
int16_t tabFillCharacters(uint16_t fill, uint16_t out[2]);
// Whether a fill character leaves the tab blank.
bool isBlankLeaderCharacter(uint16_t c);
// Whether a one-character leader spreads its remainder over its characters instead of
// leaving it at the start.
bool leaderSpreadsRemainder(uint16_t c);
// Lays a leader out over [tabStart, tabEnd) cut at rightLimit; widths are the fill
// characters' advances in their fonts; tracking is the drawing tracking in force.
TabLeader layOutTabLeader(uint16_t fill, const Fixed widths[2], Fixed tabStart, Fixed tabEnd, Fixed rightLimit,
                          Fixed tracking);

// The horizontal extent of a line's box: the line's left and right from the box origin,
// widened by half the two side values unless the line asks not to be, kept inside the
// column, and cut to the update's limits when they apply.
struct LineBoxInput {
    Fixed originX = 0;
    Fixed lineLeft = 0, lineRight = 0;
    Fixed sideValues[2] = {0, 0};
    bool noSideWidening = false;
    Fixed columnLeft = 0, columnWidth = 0;  // columnLeft relative to the box origin
    bool limitsApply = false;
    Fixed leftLimit = 0, rightLimit = 0;
};
void lineBoxExtent(const LineBoxInput& in, Fixed* left, Fixed* right);

// A pen x cut down to a multiple of 1/8 point from the column start.
Fixed cutToEighthPoint(Fixed x, Fixed columnStart);
