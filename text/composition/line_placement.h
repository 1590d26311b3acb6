// Where a line lies: its leading, the space above it (paragraph rules, the minimum first
// baseline, the baseline grid), the horizontal span of its slot and whether it still fits
// the column. The line composer calls these for the first item of a line and whenever a
// run makes the line taller. All are pure functions of their inputs.
#pragma once

#include <cstdint>

#include "text/composition/line_checkpoints.h"
#include "text/composition/line_state.h"
#include "toolbox/types.h"

// The line fits and is placed where it is.
constexpr LineStatus kLinePlaced = 0;

// The rules of placement that change with the document's composition version, read in
// this one place.
struct PlacementRules {
    bool extrasInExtents = true;        // superscript/subscript extras join ascent and descent
    bool slotTakesIndents = false;      // the slot search applies the indents itself
    bool secondIndentSearch = false;    // a second search right of the indent value
    bool dropCapEndsOnMove = false;     // a moved or re-indented drop-cap line ends
};
constexpr int16_t kExtentExtrasVersion = 13;
constexpr int16_t kSlotIndentsVersion = 10;
// indentFlag is the document's flag asking for the newer indent handling at any version;
// hasIndentValue whether an indent value is in force.
PlacementRules placementRules(int16_t compositionVersion, bool indentFlag, bool hasIndentValue);

// Bits 7-8 of word 3 of the box's text property record and bit 0 of the document's first
// flag byte choose how a set leading places the line: true for rule A (the leading sets
// the line's own depth), false for rule B (the leading spaces baselines).
bool leadingSetsDepth(uint32_t propertyWord3, uint8_t documentFlags);

struct LeadingInput {
    Fixed leading = 0;              // 0: automatic
    bool incremental = false;       // paragraph flag bit 2
    bool fontKeepsDescent = false;  // incremental leading: the font says otherwise
    Fixed fontLeadingReference = 0;
    bool fontAllowsExtraDescent = true;
    bool ruleA = true;
    bool afterPreviousLine = false;
    Fixed previousDescent = 0;
};
// Applies the leading to the line's ascent, descent, extra descent and baseline offset;
// runAscent and runDescent are the extents of the run that placed or grew the line.
void applyLeading(LineProgress& line, Fixed runAscent, Fixed runDescent, const LeadingInput& in);

// The first grid line at or below the baseline, stepping from nextGridLine by whole
// increments. Without a positive increment there is no grid and nextGridLine is answered.
Fixed gridLineAtOrBelow(Fixed nextGridLine, Fixed baseline, Fixed increment);
// position moved down onto the first step of `step` from origin at or below it; position
// as it is without a positive step.
Fixed roundDownToStep(Fixed position, Fixed origin, Fixed step);

struct SpaceAboveInput {
    Fixed lineTop = 0;               // the line's top in the column
    bool anchoredItem = false;
    bool relativeRuleAbove = false;  // flag-word bit 9 with a relative rule
    Fixed ruleAboveExtent = 0;       // rule offset + width
    bool spareItem = false;          // flag-word bit 12
    Fixed spareExtent = 0;
    bool absoluteRuleAbove = false;
    Fixed absoluteRuleTop = 0;       // the rule's top relative to the line's top
    Fixed columnTopInset = 0;
    bool firstLineOfColumn = false;
    bool noMinimumFirstBaseline = false;  // property-record word 3 bit 15
    Fixed minimumFirstBaseline = 0;       // below the column's top
    Fixed columnTop = 0;                  // where the column's first line starts, as lineTop
    bool gridLock = false;
    Fixed gridIncrement = 0;
    int16_t boxShapeCode = 0;
};
// Sets line.extraAbove (line.baselineOffset counts from in.lineTop); with the grid in force moves *nextGridLine to the line's grid line.
void placeSpaceAbove(LineProgress& line, const SpaceAboveInput& in, Fixed* nextGridLine);

// The indents of the line in force.
struct LineIndents {
    Fixed left = 0, right = 0, firstLine = 0;
    Fixed indentValue = 0;  // an indent-here or drop-cap indent for this and later lines
};
// The left indent the slot search is given, and whether it is the indent value.
Fixed slotLeftIndent(const LineIndents& indents, bool* isIndentValue);

// Where the paragraph alignment sets the caret of a line with no text, `free` wide: from its
// start, none (left and justified), half (centred) or all of it (right);
// defined with the line finishing, which owns the alignments.
Fixed emptyLineOffset(int32_t alignment, Fixed free);

struct LineSpan {
    Fixed start = 0, end = 0;  // from the column's left
};
// The slot's span less the indents, unless the slot search has applied them already; the
// indent value is the least start.
LineSpan lineSpanFromSlot(Fixed slotX, Fixed slotWidth, Fixed columnLeft, const LineIndents& indents,
                          const PlacementRules& rules);

// The bottom test: kLinePlaced when forced or when the line, its top at lineTop, fits above
// the column's bottom limit; otherwise lineKindColumnEnd when a fresh column would take it,
// else lineKindBoxEnd.
LineStatus lineBottomStatus(const LineProgress& line, Fixed lineTop, Fixed columnBottom, Fixed textAreaBottom,
                            bool force);

// The vertical extents one run or anchored item adds to the line.
struct RunExtents {
    Fixed top = 0, bottom = 0;       // glyph box above and below the baseline
    Fixed raise = 0, lower = 0;      // superscript/subscript extras
    Fixed baselineShift = 0;
    Fixed fontAscent = 0, fontDescent = 0;
    Fixed descent = 0;               // the descent used: the drop cap's, the item's or the font's
    bool absoluteRuleBelow = false;  // an active rule below, placed absolutely
    Fixed ruleBelowHeight = 0;
};
// Folds the run into the line's maxima; true when the line's descent grew, so that the
// line must be placed again.
bool addRunExtents(LineProgress& line, const RunExtents& run);

// Whether the line needs the box's slot finder: not when the flag word's bits 1 or 2 are
// set, the line is wider than the column, or the line misses the runaround region (whole
// points, its top and bottom).
constexpr uint32_t kPlacementColumnOnly = 0x6;
bool needsSlotSearch(uint32_t flagWord, Fixed requiredWidth, Fixed columnWidth, Fixed lineTop, Fixed lineBottom,
                     int32_t runaroundTop, int32_t runaroundBottom);

// The band the slot finder is asked about.
struct SlotBand {
    Fixed top = 0, height = 0, minimumWidth = 0;
};
// The program's least line width.
constexpr Fixed kMinimumLineWidth = 6 * kFixedOne;
// fullLineBox: a rule or the item asks for the whole line box, rule included.
SlotBand lineSlotBand(const LineProgress& line, Fixed lineTop, Fixed requiredWidth, bool fullLineBox);

// A line the runaround pushed down to slotTop lands on the next step from its previous
// top: the line's own height with automatic or incremental leading, else the set leading.
// Answers the new top; *moved tells whether the rounding changed it (the line then ends
// with a gap item).
struct MovedLineInput {
    Fixed previousTop = 0;
    Fixed lineHeight = 0;
    Fixed leading = 0;
    bool incremental = false;
    bool keepPosition = false;  // the line starts a column, or the document keeps the slot's top
};
Fixed movedLineTop(Fixed slotTop, const MovedLineInput& in, bool* moved);
