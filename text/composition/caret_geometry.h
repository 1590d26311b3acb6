// Where text editing shows a story position: the box of the chain and the composed line
// that hold it and the caret's point there (with a one-entry cache of the last answer),
// and the caret steps of a story over its special runs and surrogate pairs. Window
// thread only.
#pragma once

#include <cstdint>

#include "text/composition/caret_entries.h"
#include "text/line_item_list.h"
#include "toolbox/types.h"

class Story;
class TextBoxItem;

// The last caret found: the box, the index of its line, the story positions where that
// line starts and where the next entry starts, the position asked and the caret's point.
// A composition resets it, and an entry answers only while the box's line still has the
// place and glyphs it had, so that it never answers from old lines (a box made again at
// the address of a deleted one, lines copied in with an item).
struct CaretCache {
    TextBoxItem* box = nullptr;
    int32_t lineIndex = -1;
    int32_t lineStart = -1;
    int32_t lineEnd = -1;
    int32_t position = -1;
    FixedPoint point{};
    // The line as it was found, and the list's text start then.
    LineRecord line{};
    int32_t textStart = -1;
    // Times a point was measured rather than taken from the cache (for tests).
    uint64_t measured = 0;
};
const CaretCache& caretCache();
void resetCaretCache();

// The text box of box's chain that shows the story position (the chain composed as
// needed), with the caret's point (v the line's top, h from the box's left) and the index
// of its line. preferBefore takes the line that holds the character before the position
// (the caret kept at the end of a line rather than the start of the next). A position no
// line holds stands at the end of the box's last line, or, when the box's text goes on
// in another box or overflows it, at the top of its end entry and the right of its text
// area with inLine false. Position -1 only resets the cache and answers null; so does a
// box without composed lines.
TextBoxItem* locateCaret(TextBoxItem* box, int32_t position, bool preferBefore, FixedPoint* point,
                         int32_t* lineIndex, bool* inLine);

// The first line of a box that shows no text where its story ends (an empty story, or
// the box after the one where the text ends): where the composer would set the first
// character typed, its height from the typing font and size, its place at the top of the
// first column after the insets, the paragraph's indents and alignment. lineIndex is the
// box's end entry; false for any other line or box, and when the line would not fit.
bool emptyBoxLine(TextBoxItem* box, int32_t lineIndex, LineRecord* out);
// The line a caret place of locateCaret stands on: the box's line, or its empty first line.
bool caretLine(TextBoxItem* box, int32_t lineIndex, LineRecord* out);

// The caret's next and previous places in a story: past the special runs that a caret
// never stands in, never between the two halves of a surrogate pair. The story's end
// and 0 answer themselves.
int32_t nextCaretPosition(const Story* story, int32_t position);
int32_t previousCaretPosition(const Story* story, int32_t position);

// The small square that marks the caret place of a line no caret point serves: its side
// is the line's descent (8 points when that is under 1 or over 8 points), its corner at
// the line's left and baseline, moved one device pixel down and right; the empty
// rectangle at the bottom-right corner of the text area for a line without a place.
// Page coordinates. False (out cleared) without such a line or when 16.16 values cannot
// hold the square.
bool caretMarkerRect(TextBoxItem* box, int32_t line, FixedRect* out);

// The band of line i (top and bottom, box coordinates) kept clear of its neighbours: below
// the descent of the line above it, above the top of line a (the line after i, or the
// first real line after it) when that starts higher than the band's bottom.
void limitLineBand(const LineItemList& lines, int32_t i, int32_t a, Fixed* top, Fixed* bottom);

// The rectangle that the range [a, b] covers in the box of *box's chain that shows a
// (*box becomes that box): out[0] its top-left, out[1] its bottom-right, in page
// coordinates, each h half a unit on; the lines from a's to b's (or to the box's last
// line when b lies in a later box) with a's line starting at the caret. A caret (a = b)
// gives the caret's line band; an empty rectangle (a caret's, or a band without height)
// is one unit taller. A position no line shows gives a
// zero-width bar 10 points high at the text area's bottom-right corner, or the line's
// caret marker. False (out untouched) when no composed line of the chain shows a, or
// when 16.16 values cannot hold the rectangle.
bool rangeRectFixed(int32_t a, int32_t b, FixedPoint out[2], TextBoxItem** box);
// The same in whole units, rounded to the nearest; an empty rectangle grows by one unit
// down or right. False also for a rectangle that 16-bit units cannot hold.
bool rangeRectShort(int32_t a, int32_t b, IntRect* out, TextBoxItem** box);
