// What the composition driver asks of the code at the ends of lines, columns and boxes:
// the per-line counters, the hyphen and rule tests on a box's lines, the vertical
// alignment pass, and the three decisions at a full box (automatic page insertion, the
// place of an overflowing end, auto-fitting). The column area and the vertical alignment
// and text modes of a box have headers of their own.
#pragma once

#include <cstdint>

#include "text/composition/line_state.h"

class ItemObject;
class LineItemList;
class LinePhase;
struct LineParagraphFormat;

// After each line: the indent-lines counter (0 and 255 stay, 254 becomes 255, others count
// down unless holdIndentCount; the indent value is cleared when it reaches 0) and the
// hyphens-in-a-row counter (down after a hyphen unless 0 or unlimited, else back to the
// limit).
void advanceLineCounters(LineState& state, bool endedWithHyphen, int16_t hyphenLimit);
// The first-line indent in force for a line: the paragraph's on its first line, else 0.
Fixed firstLineIndentFor(bool firstLine, const LineParagraphFormat& format);
// Whether the lines after `index` keep within `remaining` hyphens in a row.
bool hyphenRunAllows(int32_t remaining, const LineItemList& lines, int32_t index);
// How many rule items directly before `index` belong to the line at `index`.
int32_t ruleItemsBefore(const LineItemList& lines, int32_t index);
// The vertical alignment pass over the box's lines, with the baseline grid's increment
// (0: no grid): true when lines moved.
bool alignColumnsVertically(ItemObject* box, LineItemList& lines, Fixed gridIncrement);

// A box that ended with no next box (status lineKindBoxEnd, or lineKindColumnEnd in the
// last column): lineKindBoxEnd when pages are inserted so that the chain goes on, else
// lineKindOverflow.
LineStatus insertPagesAutomatically(ItemObject* box, LinePhase& phase, int32_t positionReached);
// Finds the place of the overflow end item that was just put at `endIndex` and stores it
// in that item.
void placeOverflowEnd(ItemObject* box, LinePhase& phase, LineItemList& lines, int32_t endIndex);
// After a pass: grows an auto-fitting box to its lines; true when the box was resized and
// the phase set up to compose it again (the status is then statusRecompose).
bool autoFitBox(ItemObject* box, LinePhase& phase, LineItemList& lines);
