// The composition driver: composes the text of one text box of a chain into the box's
// line list, line after line, through the line composer. It decides where composition
// restarts after an edit, keeps the paragraph rules that span lines (keep together, keep
// with next, drop caps, hyphens in a row, space before and after), moves from column to
// column, ends the box (next box, page insertion, overflow) and stops early when the new
// lines meet the old ones, shifting those instead of composing them again.
#pragma once

#include <cstdint>

#include "text/composition/line_composer.h"

class LineItemList;
class LinePhase;

// The rules of the driver that depend on the document's composition version, read here.
struct DriverRules {
    bool restoresIndentState;     // lines moved on take the indent and hyphen state before them
    bool currentKeepRules;        // the keep break index and the keep test of newer documents
    bool dropCapMovesAlways;      // drop-cap lines move on whether or not they still indent
    bool fixedLeadingGivesWay;    // automatic leading after a fixed one starts at the line's bottom
};
constexpr int16_t kIndentStateVersion = 5;
constexpr int16_t kKeepRulesVersion = 8;
constexpr int16_t kLastDropCapMoveVersion = 9;
constexpr int16_t kLeadingChangeVersion = 13;
DriverRules driverRules(int16_t compositionVersion);

// The keep break index k after a line that ends a paragraph: the first line that may not be
// separated from the lines after it (-1 none). Line indexes of the box's list.
struct ParagraphKeep {
    int32_t first = 0, last = 0;  // the paragraph's first and last line
    int32_t columnFirst = 0;      // the first line of the column
    uint8_t flags = 0;            // the paragraph flags byte
    uint8_t startLines = 0, endLines = 0;
};
int32_t keepBreakIndex(int32_t k, const ParagraphKeep& paragraph, const DriverRules& rules);

// Whether lines must leave the column that line `ending` ends; *target receives the first
// line that goes on to the next column or box. Lines only go when some stay behind.
struct ColumnEndKeep {
    int32_t ending = 0;           // the column's last line
    int32_t paragraphFirst = 0;   // the first line of its paragraph
    int32_t columnFirst = 0;
    int32_t keep = -1;            // the keep break index
    int32_t rulesBeforeTarget = 0;
    uint8_t flags = 0, startLines = 0, dropCapLines = 0;
    bool indenting = false;       // the line has an indent counter
    bool lineShape = false;
};
bool linesMustMove(const ColumnEndKeep& column, const DriverRules& rules, int32_t* target);

// The line composer the driver calls: composeLines, or one a test gives.
using LineComposerFunction = int32_t (*)(ItemObject* box, int32_t startPosition, LineState& lineState,
                                         ScratchLines& scratchLines, LineSlotFinder& slotFinder,
                                         LineItemList& lineItems, LinePhase& phase);

// Composes the phase's current box into `lines`, from the phase's line index on, and
// answers the first position not placed in the box.
int32_t composeTextBoxLines(LinePhase& phase, LineItemList& lines, LineComposerFunction composer = composeLines);

// Records an edit of the box's text for the next composition, whose lines already moved
// with it (shiftLinesForChange): the phase's line index goes to the line holding it and
// the lines up to its end are not taken as they were.
void noteTextChange(LinePhase& phase, const LineItemList& lines, int32_t position, int32_t delta);
