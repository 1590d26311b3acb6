// The selection and caret of a story as the text boxes of a layout show it: whether the
// current box's selection is active, the exclusive-or highlight of a range (broadcast to
// the document's listeners as a TextHighlightEvent), the blinking caret, the counted
// hiding of both, the text cursor over a box, and the small operations that measure,
// invalidate and recompose a box's composed lines. The two positions live in the story's
// TextBuffer; the composed lines in the box's LineItemList. Window thread only.
#pragma once

#include <cstdint>

#include "document/document_listener.h"
#include "geometry/shape_handle.h"
#include "text/stories/story.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class LayoutView;
class Story;

// ---- Program-wide state ----
struct TextSelectionState {
    uint8_t caretVisible = 0;      // 1 while the caret is drawn on screen
    uint32_t lastCaretToggle = 0;  // ticks of 1/60 s
    // Cleared by the open routine while a document is read, set when reading ends.
    uint8_t documentOpenSettled = 1;
    // Set while the text state must be loaded afresh at every position.
    uint8_t textStateCacheBypass = 0;
};
TextSelectionState& textSelectionState();
// Ticks of 1/60 s from the clock's milliseconds (ms x 3 / 50, unsigned).
uint32_t caretTicksNow();

// ---- Highlight events ----
enum : int16_t { kHighlightFromState = 0, kHighlightActive = 1, kHighlightInactive = 2 };

// What the highlight broadcast hands each listener of the box's document: the range of
// the box's story to draw, exclusive-or, so that the same event twice leaves the screen
// as it was.
struct TextHighlightEvent {
    ItemObject* box = nullptr;
    int32_t start = 0, end = 0;
    int16_t mode = kHighlightActive;
    int16_t flag = 0;
};

// A document listener that draws highlights (a layout view's controls) also derives from
// this; the broadcast reaches it through TextHighlightNotification.
class TextHighlightListener {
public:
    virtual ~TextHighlightListener() = default;
    virtual void drawTextHighlight(const TextHighlightEvent& event) = 0;
};
class TextHighlightNotification : public DocumentNotification {
public:
    explicit TextHighlightNotification(const TextHighlightEvent& event) : event_(event) {}
    void applyTo(DocumentListener& listener) const override;
    const TextHighlightEvent& event() const { return event_; }

private:
    TextHighlightEvent event_;
};

// ---- Selection ----
// For every story sharing the StoryRef's buffer (nothing for null).
void refreshTypingAttributes(StoryRef story);
void refreshSelectionAttributes(StoryRef story);
void refreshCurrentTypingAttributes();
// True for null.
bool storySelectionIsEmpty(StoryRef story);
// Through the buffer registry, which removes the old highlight or caret, stores the
// positions, draws the new ones and refreshes the sharing stories. redraw is tested as
// a 16-bit value.
void setStorySelection(StoryRef story, int32_t start, int32_t end, int32_t redraw);
void setCurrentStorySelection(int32_t start, int32_t end, int32_t redraw);
// The box the operations below work on for an item: the prototype text box for a
// prototype item, else the item.
ItemObject* selectionBoxOf(ItemObject* item);
// The view's current item is the box, or lies in the box's chain.
bool chainHoldsViewItem(const LayoutView* view, const ItemObject* box);
// Installs the drawing the buffer registry calls when a selection moves (also done by
// setStorySelection).
void installTextSelectionDrawing();

// ---- Activation ----
void activateTextSelection(ItemObject* box);
void deactivateTextSelection(ItemObject* box);
// Counted: the first hide removes the drawn highlight or caret of the box's story, the
// show that brings the count back to 0 draws it again. While hidden nothing of the story
// is drawn by the toggles.
void hideTextSelection(ItemObject* box);
void showTextSelection(ItemObject* box);
bool textSelectionHidden(const Story* story);

// ---- Highlights and caret ----
// Null: the story of the current item. Mode from selectionActive.
void toggleSelectionHighlight(StoryRef story);
// Add-on entries: 0, or 4 without a story or box, 5 for a mode outside 0 to 2 (the error
// pair set). Mode 0 means 1 while the story's selection is active, else 2.
int32_t toggleStoryHighlight(StoryRef story, int16_t mode);
int32_t highlightTextRange(ItemObject* box, int32_t start, int32_t end, int16_t flag, int16_t mode);
// Null: the current item. Draws or removes the caret (not-exclusive-or) where the
// selection start shows; always records the time.
void toggleTextCaret(ItemObject* box);
// Draws or removes (not-exclusive-or) a caret at a position of the box's chain in the
// view, as the caret is drawn; false when no composed line of the view shows it.
bool toggleCaretAt(LayoutView* view, ItemObject* box, int32_t position, bool atLineEnd);
// Whether the caret of the item's story (at its selection's start) shows in a box of the
// chain that the view shows; false for an item without a story.
bool textCaretInView(const LayoutView* view, ItemObject* item);
// The idle step: toggles the caret of the current box once a blink period has passed.
void blinkTextCaret();
// Sets the mouse cursor for text editing at a point of the box (page coordinates).
void chooseTextCursor(ItemObject* box, FixedPoint point);
// The cursor for text whose direction is the angle (16.16 degrees, 90 for upright
// text): the angle plus 22 degrees, in whole degrees modulo 180, picks one of four bands.
int32_t textCursorForDirection(Fixed degrees);

// ---- Composition of boxes ----
// invalidateComposition and recomposeBox are declared in text/text_composition.h.
void invalidateAllSpreads(DocumentRecord* document);
int32_t boxTextLength(ItemObject* box, int16_t recompose);
int32_t boxStartComposed(ItemObject* box, int16_t recompose);
// The box's line list says it must be composed again.
bool boxNeedsComposing(const ItemObject* box);

// Add-on entry (slot 558): the box holding *position (searching the chain from its first
// box when searchChain is set), recomposed; *box and *position become the box and its
// first position, *origin the text area's top-left, *extra (when given) the box's text
// area. 0, or 4 without a box.
int32_t locateTextPosition(ItemObject** box, int32_t* position, int16_t searchChain, FixedPoint* origin,
                           FixedRect* extra);
// Add-on entries (slots 562, 2760): the bounds or a new shape (the caller owns it) of a
// range of the box's text on the page, in the box of the chain that shows the range's
// start (*box becomes that box). 0, 4 without a box, 12 without memory.
int32_t textRangeBounds(int32_t start, int32_t end, IntRect* out, ItemObject** box);
int32_t textRangeShape(int32_t start, int32_t end, ShapeHandle* out, ItemObject** box);
// The 16-bit rectangle of a range on the page, from the composed lines of the box of
// *box's chain that shows the range's start (*box becomes that box); all 0 when no line
// shows it or 16-bit units cannot hold it.
IntRect textRangeRectangle(ItemObject** box, int32_t start, int32_t end);
// Scroll a view so that a range shows. 0, 4 without a view or box.
int32_t showTextRangeInView(LayoutView* view, ItemObject* box, int32_t start, int32_t end);
// Scrolls the view, within its limits, the least that brings the range of the box into
// its visible area less 2 pixels on each side (a range taller or wider than that shows its
// start); nothing when the view does not show the box's spread.
void scrollRangeIntoView(LayoutView& view, ItemObject* box, int32_t start, int32_t end);
int32_t showBoxTextRange(LayoutView* view, ItemObject* box, int32_t start, int32_t end);

// The Story when its cached run covers the position (and the cache may be used), else
// the format at the position is loaded and its answer given; nothing for null.
struct TextStateAnswer {
    Story* cached = nullptr;
    int32_t loaded = 0;
};
TextStateAnswer ensureTextStateAt(StoryRef story, int32_t position);

// ---- Releasing a box's text ----
constexpr int16_t kHookBoxStoryReleased = 105;
void releaseBoxStory(ItemObject* box);
// What deleting a text box does to its text: the first box of a chain (or a lone box)
// releases its story, a box inside a chain is cut out of it, and the box's extra blocks
// are freed.
void releaseTextBoxContent(ItemObject* box);

// The notification sent when a text box's text is released.
class TextBoxRemovedNotification : public DocumentNotification {
public:
    TextBoxRemovedNotification(DocumentRecord* document, ItemObject* box) : document_(document), box_(box) {}
    void applyTo(DocumentListener& listener) const override;
    DocumentRecord* document() const { return document_; }
    ItemObject* box() const { return box_; }

private:
    DocumentRecord* document_;
    ItemObject* box_;
};
class TextBoxRemovedListener {
public:
    virtual ~TextBoxRemovedListener() = default;
    virtual void textBoxRemoved(const TextBoxRemovedNotification& event) = 0;
};
