// Text positions of text boxes: the position under a point of a layout view, the text box
// and position that a click hits, the mouse tracker over text, the caret place of a
// position, the ends of the character, word, line, paragraph or story around a position,
// and the place of a point along a text path. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "text/editing/text_words.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class TextBoxItem;

// The story flag bit set when the caret stands at the end of a line rather than at the
// start of the next one (the two are the same position).
constexpr uint8_t kStoryFlagCaretAffinity = kStoryFlagBox1;

// Units of caretMovementTarget.
enum TextUnit : int16_t { kUnitCharacter = 1, kUnitWord = 2, kUnitLine = 3, kUnitParagraph = 4, kUnitStory = 5 };

// The box of box's chain that shows the position, with the caret's place on the page (at
// the baseline of its line) and the index of the line in that box's list; atLineEnd
// prefers the line that ends at the position. Null (and found false) when no composed
// line shows it.
TextBoxItem* caretLocation(TextBoxItem* box, int32_t position, bool atLineEnd, FixedPoint* caret, int32_t* lineIndex,
                           bool* found);

// What positionAtPoint finds.
struct TextPointHit {
    int32_t position = 0;
    int32_t lineIndex = -1;
    bool atLineEnd = false;
    FixedPoint caret{};
};
// The text position of a box under a pixel of the view: the box is composed first; a box
// without composed lines answers the story end.
void positionAtPoint(LayoutView* view, TextBoxItem* box, IntPoint pixel, TextPointHit* out);

// The text box under a pixel of the view and its position there. result->item is also the
// box kept from the last call: a pixel over no text box uses it again. The story's caret
// affinity takes the answer's at-line-end. Answers the position, -1 without a box.
struct TextHitResult {
    ItemObject* item = nullptr;
    TextPointHit hit;
};
int32_t hitTestText(LayoutView* view, IntPoint pixel, TextHitResult* result);

// For the story of the current item: the start (in *start) and the end of the unit around
// a position, both moved past special runs. Word and character units also set or clear
// the story's pending smart space. Without a story both are the position.
int32_t caretMovementTarget(int16_t unit, int32_t position, int32_t* start, int32_t level = kBreakClassCurrentLevel);

// The distance along a line-shaped box's text path of the point nearest a page point, on
// the path as its text is drawn along it (every contour of a curve, or the line).
Fixed pathPositionOfPoint(const TextBoxItem* box, FixedPoint point);
