// Selecting text with the mouse: the tracker that follows a press in the text box being
// edited (insertion point, Shift extension, words, lines, paragraphs and the whole story on
// repeated clicks, widened by the same unit while dragged), the program-wide click state
// that tells repeated clicks apart, the two gestures of a press (the Alt-Shift paragraph
// format copy and dragging the selected text to move or copy it), and the controls of the
// view that draw what the tracker changes. Window thread only.
#pragma once

#include <cstdint>

#include "colour/ui/mouse_tracker.h"
#include "text/stories/story.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;

// ---- The view's controls ----
// Codes the controls are told when text tracking begins: a press (1), the first repeated
// click of a sequence (2), and an add-on module's call (16).
enum : int16_t { kTrackingByPress = 1, kTrackingRepeatClicks = 2, kTrackingByModule = 16 };
// The modes of a highlight redraw: where the selection grew (1) and where it shrank (2).
enum : int16_t { kRedrawGrown = 1, kRedrawShrunk = 2 };

// What the tracker asks of the view it runs in. The base draws highlights through a
// TextHighlighter, keeping its page images from the start of tracking to its end (so that
// parts drawn one by one come from the same images), and drop carets as the caret is
// drawn; scrolling is the view layer's. Tests and a view install their own.
class TextTrackingControls {
public:
    virtual ~TextTrackingControls() = default;
    // [start, end) of the item's text, end below start allowed.
    virtual void redrawHighlight(LayoutView* view, ItemObject* item, int32_t start, int32_t end, int16_t mode);
    virtual void beginTextTracking(LayoutView* view, ItemObject* item, int16_t code);
    virtual void endTextTracking(LayoutView* view);
    // The view scrolls toward a point of its window while text is dragged.
    virtual void scrollToward(LayoutView*, TrackerPoint) {}
    // Draws the caret of a drop position, or removes the one drawn there.
    virtual void toggleDropCaret(LayoutView* view, ItemObject* item, int32_t position, bool atLineEnd);
};
// The installed controls, else the base.
TextTrackingControls& textTrackingControls();
// Null puts the base back.
void setTextTrackingControls(TextTrackingControls* controls);

// Add-on entries: the controls of a registered view are told that text tracking of the
// item begins (code 16) or ends. 0, or 4 for a view that is not registered.
int32_t beginViewTextTracking(LayoutView* view, ItemObject* item);
int32_t endViewTextTracking(LayoutView* view);
// The highlight mode entries of the same family are setHighlightModeOverride and
// clearHighlightModeOverride (text/editing/text_highlighter.h).

// ---- Click state ----
// A module that took over the selection drag (hook 62) answers true while it keeps it.
using SelectionDragCallback = bool (*)(void* data);
constexpr int16_t kHookSelectionDragTaken = 62;

struct TextClickState {
    int16_t clickCount = 0;      // 0 none, 1 single, 2 double, ... 5 and more
    uint32_t clickTicks = 0;     // of the last click, in ticks of 1/60 s
    Fixed hitX = 0;              // of the last first click (16.16 pixels)
    int16_t hitTarget = 0;
    int32_t specialPosition = -1;  // an anchored object's end clicked with the line-end flag
    bool repeatSequence = false;   // the controls were told that repeated clicks began
    bool repeatClick = false;      // the current click repeats the previous one
    int16_t wordDirection = 0;     // while dragging words: -1 backwards, 1 forwards
    SelectionDragCallback dragCallback = nullptr;
    void* dragData = nullptr;
    ItemObject* constrainedBox = nullptr;
};
TextClickState& textClickState();
void resetTextClickState();
// Hook 62's block, raised once a drag when the mouse leaves the constrained box the drag
// began in: that box and its group (object references) and the click state, whose
// dragCallback and dragData a module sets to take the drag over.
struct SelectionDragHookBlock {
    uint32_t zero0 = 0, zero1 = 0;
    uint32_t item = 0;
    uint32_t group = 0;
    TextClickState* state = nullptr;
};
// The double-click time in ticks (the platform's milliseconds x 3 / 50).
uint32_t doubleClickTicks();

// ---- Hooks and messages ----
// Hook 65: text tracking ended (no block, all modules).
constexpr int16_t kHookTextTrackingEnded = 65;
// Hook 83: selected text is dropped; a handler clears allow to cancel or moves the drop.
constexpr int16_t kHookTextDrop = 83;
#define TEXT_DROP_BLOCK_FIELDS(FIELD)     \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(move, 8, uint8_t, keep)         \
    FIELD(allow, 9, uint8_t, keep)        \
    FIELD(pad, 10, uint8_t[2], keep)      \
    FIELD(story, 12, uint32_t, swap)      \
    FIELD(start, 16, int32_t, swap)       \
    FIELD(end, 20, int32_t, swap)         \
    FIELD(drop, 24, int32_t, swap)
GALLEY_RECORD(TextDropBlock, 28, TEXT_DROP_BLOCK_FIELDS)

// Message 138 to the module whose code a clicked character carries; the module sets bit 1
// of flags to take the click.
constexpr int16_t kMessageTextClicked = 138;
constexpr uint16_t kTextClickTaken = 0x02;
#define TEXT_CLICK_BLOCK_FIELDS(FIELD)    \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(flags, 8, uint16_t, swap)       \
    FIELD(pad, 10, uint8_t[2], keep)      \
    FIELD(item, 12, uint32_t, swap)       \
    FIELD(position, 16, int32_t, swap)    \
    FIELD(code, 20, uint32_t, swap)
GALLEY_RECORD(TextClickBlock, 24, TEXT_CLICK_BLOCK_FIELDS)

// The undo kinds of the gestures, and the clipboard slot that dragged text goes through
// (the system clipboard's slot keeps what the user copied).
constexpr int16_t kParagraphCopyUndoKind = 7;
constexpr int16_t kDragMoveUndoKind = 12;
constexpr int16_t kDragCopyUndoKind = 13;
constexpr int16_t kDragPasteUndoGroup = 3;
constexpr int16_t kTextDragClipboardSlot = 1;
// Answers of the drag gesture: not a drag (plain tracking follows) and a busy buffer.
constexpr int32_t kNotADrag = 12;
constexpr int32_t kDragBufferBusy = 13;

// ---- The tracker ----
// The item must be the current item (the text box being edited) of the view.
class TextSelectionTracker : public MouseTracker {
public:
    TextSelectionTracker(LayoutView* view, HWND window, ItemObject* item, uint8_t checkSelection);

    // The start at the press: false when a gesture took the click or it was refused.
    bool begin() override;
    // A step: the unit under the mouse, then the selection widened to it.
    void step() override;
    // 514 at the button's release, outside the text, or with checkSelection.
    int16_t pollEnd() override;
    int32_t end() override;

    // The selection from the fixed end to the unit under the mouse, with only the
    // changed parts of the highlight redrawn.
    void widen();

    LayoutView* layoutView;
    LayoutView* startView;
    ItemObject* item;
    StoryRef storyRef;
    uint8_t checkSelection;
    int32_t anchorStart = 0, anchorEnd = 0;
    int32_t unitStart = 0, unitEnd = 0;
    int32_t fixedEnd = 0, movingEnd = 0;
    int32_t wordLimit = 0;
    Fixed hitX = 0;
    int16_t hitTarget = 0;
    int32_t lastHit = 0;
    bool affinityStart = false, affinityNow = false;
    TextClickBlock messageBlock;

private:
    Story* story() const { return storyOf(storyRef); }
    int32_t hitAt(TrackerPoint point, int16_t* target);
    // The drag gesture: 0 when it ran (or was cancelled), else kNotADrag or kDragBufferBusy.
    int32_t dragSelectedText(int32_t position, uint8_t modifiers);
    void copyParagraphFormat(int32_t position);
    void showSelectionChange(int32_t oldStart, int32_t oldEnd, int32_t newStart, int32_t newEnd);
    void hideCaret();
    bool started_ = false;
    bool dragHookRaised_ = false;
};

// Runs the tracker over the view's window from the press; answers the loop's finish code.
int32_t trackTextSelection(LayoutView* view, ItemObject* item, uint8_t checkSelection);
