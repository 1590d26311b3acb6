/*
 * Answers the questions a line's drawing asks, from its entries and 16.16 measures alone. Entry
 * flags come from the LineItemList and characters from the story, joined in
 * LineEntryText::character, whose small window is the one piece of state kept here. lineContentEnd
 * trims the tail of a line, stretchEnd cuts entries into draw calls, and layOutTabLeader fills a
 * tab. Ends differ in kind: lineContentEnd answers the last entry itself, stretchEnd the entry
 * after the last.
 */
#include "text/drawing/line_drawing_rules.h"

#include <algorithm>

#include "text/composition/code_pages.h"
#include "text/stories/story.h"
#include "toolbox/char_classes.h"

uint16_t lineFlagWord(const LineRecord& line) { return line.lineFlags; }

bool lineCarriesModuleData(const LineRecord& line) { return (line.moduleFlags & kLineModuleDataBits) != 0; }

bool isLineEndCharacter(uint16_t c) { return c == 7 || (c >= 11 && c <= 13) || c == 0x2028; }

bool isStretchSpace(uint16_t c) { return CharIsClassB(c) || c == 15 || c == 16 || c == 0x2002; }

bool isPenMoveCharacter(uint16_t c) {
    return c == 15 || c == 16 || c == 32 || c == 160 || (c >= 0x2000 && c <= 0x200D) || c == 0x202F ||
           c == 0x2060 || c == 0x3000;
}

uint16_t LineEntryText::character(int32_t entry) const {
    if (!story_ || entry < 0 || entry >= list_.itemCount()) return 0;
    const int32_t position = list_.itemStart(entry);
    // Past either end of the story the entry reads as a shown character 0, and the window is left
    // as it was.
    if (position < 0 || position >= story_->characterCount()) return uint16_t(shown_.shownCharacter(0));
    // A read at position 100 loads 84 to 147, so a walk back stays inside the window down to 84.
    // The window is refilled only when a position falls outside it.
    if (windowStart_ < 0 || position < windowStart_ || position >= windowStart_ + kWindow) {
        // A little before the position too, for walks back from a line's end.
        windowStart_ = std::max(position - kWindow / 4, 0);
        story_->copyCharacters(windowStart_, kWindow, window_.data());
    }
    return uint16_t(shown_.shownCharacter(window_[size_t(position - windowStart_)]));
}

// With a, b, space, space as entries 0 to 3 the answer is 1; with a, b, space, 13 it is 2, because
// a space before a line end counts as content.
int32_t lineContentEnd(const LineEntryText& text, int32_t first, int32_t last, bool endsStory, bool hyphenBreak) {
    bool lineEndMet = false;
    int32_t end = last;
    for (; end >= first; --end) {
        const uint16_t c = text.character(end);
        if (isLineEndCharacter(c)) {
            lineEndMet = true;
            continue;
        }
        // Tested before the trailing rule: character 31 is above 20, so with the control flag it
        // would otherwise be skipped and the hyphen lost from the content.
        if (hyphenBreak && isDiscretionaryHyphen(c)) break;
        const bool trailing = text.list().itemFlag(end, kGlyphSpace) ||
                              (text.list().itemFlag(end, kGlyphControl) && c > 20);
        if (trailing && !endsStory && !lineEndMet) continue;
        break;
    }
    return end;
}

bool isOrdinaryEntry(const LineEntryText& text, int32_t entry) {
    const LineItemList& list = text.list();
    if (list.itemFlag(entry, kGlyphSpace) || list.itemFlag(entry, kGlyphControl) ||
        list.itemFlag(entry, kGlyphSpecialRun))
        return false;
    // Character 0 is also what an entry without a story reads as, so such an entry never joins a
    // stretch.
    const uint16_t c = text.character(entry);
    return c != 0 && c != 0x200C && c != 0x200D;
}

namespace {

// The space-like characters: the blank class and the Unicode spaces. The toolbox's class
// A is letters and digits, so the rules that want a space-like class test this instead.
bool isSpaceLike(uint16_t c) { return CharIsClassB(c) || CharIsSpace(c); }

// In small caps a stretch holds either case-mapped or unmapped glyphs, and a space may join only
// the unmapped kind. Word underline stops at spaces whatever the case, which leaves them out of
// the underlined stretch.
bool stopsStretch(const LineEntryText& text, int32_t entry, bool firstCaseMapped, const StretchRules& rules) {
    const uint16_t c = text.character(entry);
    if (c == 6) return false;
    const bool space = isStretchSpace(c);
    const bool passes = c == 29 || isDiscretionaryHyphen(c) || (c == 4 && !text.list().itemFlag(entry, kGlyphSpecialRun));
    if (!rules.letPass && isSpaceLike(c) && !space && !passes) return true;
    if (rules.smallCaps && !space && text.list().itemFlag(entry, kGlyphCaseMapped) != firstCaseMapped) return true;
    return space && ((rules.smallCaps && firstCaseMapped) || rules.wordUnderline);
}

}  // namespace

// The first entry is taken untested, so a non-empty range always gives at least one entry and a
// caller stepping by the result moves on. runEnd is a story position and is compared with
// itemStart, while first and last are entry indices.
int32_t stretchEnd(const LineEntryText& text, int32_t first, int32_t last, int32_t runEnd, const StretchRules& rules) {
    if (first > last) return first;
    if (rules.glyphAtATime) return first + 1;
    const bool firstCaseMapped = rules.smallCaps && text.list().itemFlag(first, kGlyphCaseMapped);
    const int32_t limit = std::min(last + 1, first + kMaxStretchEntries);
    int32_t end = first + 1;
    while (end < limit) {
        if (text.list().itemStart(end) >= runEnd) break;
        if (!isOrdinaryEntry(text, end)) break;
        if (stopsStretch(text, end, firstCaseMapped, rules)) break;
        ++end;
    }
    return end;
}

// The high byte comes first: 0x2E20 gives the characters of bytes 0x2E and 0x20. Both slots of out
// are written even for a single character.
int16_t tabFillCharacters(uint16_t fill, uint16_t out[2]) {
    const auto mapped = [](uint8_t byte) { return charOfCodePage(byte, 0, kLittleEndianOrder); };
    if (fill > 255) {
        out[0] = mapped(uint8_t(fill >> 8));
        out[1] = mapped(uint8_t(fill & 0xFF));
        return 2;
    }
    out[0] = mapped(uint8_t(fill));
    out[1] = 0;
    return 1;
}

bool isBlankLeaderCharacter(uint16_t c) { return c == 0 || isSpaceLike(c); }

bool leaderSpreadsRemainder(uint16_t c) { return CharIsPunctuation(c); }

TabLeader layOutTabLeader(uint16_t fill, const Fixed widths[2], Fixed tabStart, Fixed tabEnd, Fixed rightLimit,
                          Fixed tracking) {
    TabLeader leader;
    leader.characterCount = tabFillCharacters(fill, leader.characters);
    const int16_t n = leader.characterCount;
    bool blank = true;
    for (int16_t i = 0; i < n; ++i) blank = blank && isBlankLeaderCharacter(leader.characters[i]);
    // Only a fill that is blank throughout draws nothing; a pair of one visible and one blank
    // character is still laid out.
    if (blank) return leader;
    // A character narrower than a point is spaced out to one point through the tracking
    // (each of two by half the difference).
    leader.tracking = tracking;
    Fixed width = 0;
    for (int16_t i = 0; i < n; ++i) {
        Fixed w = widths[i] + tracking;
        if (w < kFixedOne) {
            // Tracking applies to both characters of a pair, so half the difference each keeps the
            // pair's total: advances of 0.5 and 3 points without tracking gain 0.25 each and take
            // 4 points, the same as 1 + 3.
            leader.tracking += n == 2 ? (kFixedOne - w) / 2 : kFixedOne - w;
            w = kFixedOne;
        }
        width += w;
    }
    const Fixed space = std::min(tabEnd, rightLimit) - tabStart;
    if (space <= 0 || width <= 0) return leader;
    // Both are 16.16, so the quotient is a plain number of repeats. A space of 35 points and a
    // width of 4 give 8 repeats and a rest of 3 points; a pair then counts 16 characters.
    int32_t count = space / width;
    Fixed rest = space % width;
    if (n == 2) count *= 2;
    // In that example one punctuation character gets 3/8 point more tracking and starts at the
    // tab; other fills start 3 points in and end flush right. The count test also guards the
    // division.
    if (n == 1 && count > 0 && leaderSpreadsRemainder(leader.characters[0])) {
        leader.tracking += rest / count;
        rest = 0;
    }
    leader.count = count;
    leader.start = tabStart + rest;
    return leader;
}

// Side values of 4 and 8 points widen each side by 6. Widening comes before the clamps, so it
// cannot push the box out of the column. The column is relative to originX, the limits are not. A
// line wholly outside the limits comes back with left greater than right.
void lineBoxExtent(const LineBoxInput& in, Fixed* left, Fixed* right) {
    Fixed l = in.originX + in.lineLeft;
    Fixed r = in.originX + in.lineRight;
    if (!in.noSideWidening) {
        const Fixed widen = (in.sideValues[0] + in.sideValues[1]) / 2;
        l -= widen;
        r += widen;
    }
    const Fixed columnLeft = in.originX + in.columnLeft;
    l = std::max(l, columnLeft);
    r = std::min(r, columnLeft + in.columnWidth);
    if (in.limitsApply) {
        l = std::max(l, in.leftLimit);
        r = std::min(r, in.rightLimit);
    }
    *left = l;
    *right = r;
}

Fixed cutToEighthPoint(Fixed x, Fixed columnStart) {
    constexpr Fixed kEighth = kFixedOne / 8;
    Fixed d = x - columnStart;
    // The remainder of a negative value is zero or negative in C++, so that branch turns it
    // positive to cut downwards as well: with an eighth of 8192, 20000 becomes 16384, -1 becomes
    // -8192, and -8192 stays.
    d = d >= 0 ? d - d % kEighth : d - (kEighth + d % kEighth) % kEighth;
    return columnStart + d;
}
