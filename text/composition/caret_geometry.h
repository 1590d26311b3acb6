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

// The caret's next and previous places in a story: past the special runs that a caret
// never stands in, never between the two halves of a surrogate pair. The story's end
// and 0 answer themselves.
int32_t nextCaretPosition(const Story* story, int32_t position);
int32_t previousCaretPosition(const Story* story, int32_t position);
