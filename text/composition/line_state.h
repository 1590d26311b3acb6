// The line status codes the composition driver and the line composer exchange (also the
// kinds of a box's line records), the break characters, and the LineState: the column and
// line in progress that the driver, the line composer and its helpers share. The phase
// keeps the current LineState and a saved copy across the boxes of a chain.
#pragma once

#include <cstdint>

#include "geometry/fixed_values.h"
#include "geometry/region_ref.h"
#include "toolbox/types.h"

// The farthest from its box's corner that composition lays text: 8192 points, more than
// twice the largest item the trackers let a user make (3456 points). A text area, column
// width or pitch, inset or space a damaged file or a module gives beyond it is held at it,
// so that the sums of a few positions, extents and font measures stay in the 16.16 range.
constexpr Fixed kComposableExtent = 0x20000000;
constexpr Fixed heldComposable(int64_t v) {
    return Fixed(v < -int64_t{kComposableExtent} ? -kComposableExtent : v > kComposableExtent ? kComposableExtent : v);
}

// Text lines carry kinds below lineKindGap; the driver relies on the order of the rest.
using LineStatus = uint32_t;
enum : LineStatus {
    statusRecompose = 0x71111111,    // the driver moved its start back: the pass runs again
    lineKindRule = 0x72222222,       // a paragraph rule above or below
    lineKindGap = 0x79999999,        // the next line starts lower than its natural place
    lineKindColumnEnd = 0x7AAAAAAA,  // composition goes on in the next column
    lineKindBoxEnd = 0x7BBBBBBB,     // the text goes on in the next box of the chain
    lineKindOverflow = 0x7CCCCCCC,   // the text does not fit and there is no next box
    lineKindStoryEnd = 0x7DDDDDDD,   // the story ends in this box; set before each line
};
constexpr bool isTextLineKind(LineStatus kind) { return kind < lineKindGap; }
// A column end, a box end, an overflow or the story end.
constexpr bool endsColumnOrMore(LineStatus kind) { return kind >= lineKindColumnEnd; }

// Break characters as the LineState keeps them.
enum : uint32_t {
    kBreakNewParagraph = 13,
    kBreakNewColumn = 11,
    kBreakNewBox = 12,
    kBreakForcedLine = 7,
    kBreakLineSeparator = 0x2028,
};

// Bits of LineState::flags that the line composer and placement use: 5 and 6 choose the
// first baseline of a column (both clear: the ascent), 7 which further font height serves.
enum : uint32_t {
    kLineStateFirstBaselineMask = 0x60,
    kLineStateSecondHeight = 0x80,
};

// The hyphens-in-a-row value meaning no limit.
constexpr int16_t kHyphensUnlimited = 8;
// Indent-lines values: 254 on the line that starts an indent to the paragraph's end, 255
// on the lines after it.
constexpr int16_t kIndentToParagraphEndStart = 254;
constexpr int16_t kIndentToParagraphEnd = 255;
// A line record's 16-bit indent value is in 1/8 points; the LineState holds it as Fixed.
constexpr int32_t kIndentValueShift = 13;

struct LineState {
    // The column area.
    Fixed textAreaBottom = 0;  // bottom limit of the text area
    Fixed topInset = 0;        // 0 at a column start
    Fixed columnLeft = 0;      // column index x column pitch
    Fixed columnBottom = 0;    // textAreaBottom, copied at each column start
    Fixed columnRight = 0;     // columnLeft + column width
    int32_t columnWord = 0;
    Fixed columnLeftCopy = 0;

    Fixed linePosition = 0;  // where the next line's top goes
    Fixed baseline = 0;
    int32_t boxValue = 0;    // taken from the box at each column start
    Fixed lineBottom = 0, lineBottomCopy = 0;  // set together

    // The composer's own flag bits (see above and the line composer).
    uint32_t flags = 0;
    // The driver's flags.
    bool needsAlignment = false;    // the lines need the vertical alignment pass
    bool reloadFormat = false;      // reload the paragraph format before the next line
    bool firstLineOfColumn = false; // the line starts a column
    bool fromScratch = false;       // the line came from the scratch items
    bool ruleAbovePending = false;
    bool ruleBelowPending = false;
    bool endsColumn = false;        // the line ends the column or the box
    bool endItemPending = false;
    bool holdIndentCount = false;   // the indent-lines counter is not counted down
    uint8_t boxTextMode = 0;        // two bits
    bool newerBoxProperties = false;  // version 13 or later, box record without flag 0x4000
    bool shapedByRunaround = false;
    bool hardBreakMet = false;

    RegionRef runaround;                   // of the column; the phase owns it
    int32_t runaroundBounds[4] = {};       // top, left, bottom, right, in whole points
    int16_t columnIndexCopy = -1;          // -1 when not valid
    int16_t columnIndex = 0;
    int32_t baselineShiftRef = 0;
    int32_t boxFirstPosition = 0;  // line records store positions relative to it
    int32_t stopPosition = 0;      // composition of this box stops here
    int32_t paragraphStart = 0, paragraphEnd = 0;
    int16_t hyphensInRow = kHyphensUnlimited;
    // How many more lines get indentValue: 0 none, a drop cap's line count, 255 all the
    // paragraph's remaining lines, 254 on a line that starts such an indent.
    int16_t indentLines = 0;
    uint32_t lastBreakCharacter = 0;
    Fixed gridIncrement = 0;  // 0: the baseline grid is off
    int32_t word2 = 0;
    Fixed indentValue = 0;
    int16_t baselineShiftLines[2] = {-1, -1};
    Fixed firstLineIndent = 0;  // the paragraph's on its first line, else 0

    // Kept by the line composer between lines.
    int16_t dropCapCharacters = 0;
    Fixed tabOrigin = 0;
    int32_t hyphenLimitPosition = -1;  // -1: none
    int32_t hyphenPosition = -1;
    uint8_t wordContinues = 0;
    int32_t firstHalfEnd = -1;         // last position of a hyphenated word's first half
    int32_t wordContinuePosition = -1;
    int32_t continuePosition = 0;      // for the reshape test of line finishing
    Fixed savedExtents[8] = {};
    Fixed savedBaseline = 0;
    int32_t savedSlotIndex = -1;
};
