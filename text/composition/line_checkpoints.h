// What the line composer records at the start of a line and after each item that may end
// it: the position the next line would start at and a copy of the line's running values,
// so that the line can end at an earlier break without measuring again. The checkpoints of
// one line live in a queue owned by the composing call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "toolbox/types.h"

// Bits of LineProgress::lineFlags.
enum : uint8_t {
    kLineWordFinalHyphenPoint = 0x01,
    kLineFirstOfParagraph = 0x02,
    kLineParagraphEndGoesOn = 0x04,
    kLineHyphenPointPending = 0x08,
};

constexpr Fixed kSpacingUnset = 0x7FFFFFFF;
constexpr int32_t kProgressReservedAtStart = int32_t(0x80000000);
// indentLines after an indent-here character: the indent holds to the paragraph's end.
constexpr int16_t kIndentHereLines = 254;

// The running values of a line (Fixed points unless stated; x from the column's left).
#pragma pack(push, 1)
struct LineProgress {
    Fixed lineStart, lineEnd;
    Fixed penX, penXOptimum;
    Fixed trailingSpace, spaceSum, enSpaceSum, trailingSpaceNatural;
    Fixed fixedSpaceEnSum, trailingFixedEnSum;
    Fixed lastEnSpace, lastCharAmount;
    Fixed wordSpacing, charSpacing;
    Fixed widestNatural, hyphenWidth;
    Fixed lastTracking, extraWidth;
    Fixed ascent, descent, extraDescent, maxDescent;
    Fixed largestLineGap, maxDescentSeen, maxFontAscent, maxFontDescent;
    Fixed maxTop, maxBottom;
    Fixed ruleAboveHeight, ruleBelowHeight;
    Fixed baselineOffset, extraAbove;
    int32_t reserved;
    Fixed lastTabPosition;
    Fixed spaceWidth, enSpaceWidth;
    int16_t indentLines;
    int16_t indentHere;  // 1/8 points
    int16_t moduleRunDepth;
    uint8_t moduleRunSeen;
    uint8_t unused;
    uint8_t extraDescentUsed;
    uint8_t tabAligned;
    uint8_t lineFlags;
    uint8_t hyphenationDone;
    int32_t lastTabItem;

    // The values at the start of a line: all 0 but the spacing (unset), the reserved word
    // and the last tab item (none).
    static LineProgress atLineStart();
    // An indent-here character at x: the indent holds for the following lines.
    void markIndentHere(Fixed x);
};
#pragma pack(pop)
static_assert(sizeof(LineProgress) == 160);
static_assert(offsetof(LineProgress, indentLines) == 144);
static_assert(offsetof(LineProgress, lastTabItem) == 156);

// Why a checkpoint exists: the class of the item after which it was taken, or the line start.
enum : int32_t {
    kCheckpointWordSpace = 0,
    kCheckpointFixedSpace = 1,
    kCheckpointGlyph = 3,
    kCheckpointControl = 4,
    kCheckpointSpecial = 5,
    kCheckpointLineStart = 6,
};

#pragma pack(push, 1)
struct LineCheckpoint {
    int32_t kind;
    int32_t position;  // where the next line starts when the line ends here
    LineProgress state;
};
#pragma pack(pop)
static_assert(sizeof(LineCheckpoint) == 168);

using LineCheckpointQueue = std::deque<LineCheckpoint>;

// The checkpoint at which the line may end: the last one, or with lastOnly false the last
// one that is no glyph or special character and lies at or before the limit (the first
// checkpoint when none does). The queue is left as it was. False for an empty queue.
bool findBreakCheckpoint(const LineCheckpointQueue& queue, LineCheckpoint* out, bool lastOnly, int32_t limitPosition);
