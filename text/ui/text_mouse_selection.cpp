/*
 * Turns a mouse press in a text box into a click, a repeated click, a format copy or a drag of
 * selected text, and keeps the selection and its highlight in step. begin() decides which of these
 * it is and sets an anchor range; step() finds the text unit under the pointer and widen() spans
 * the selection from the anchor to that unit; end() settles caret, tracking and attributes. What
 * must outlive one press, such as click count, time and place, sits in the shared TextClickState,
 * while the tracker's own fields last for a single press. Highlight, tracking marks and drop caret
 * go through replaceable TextTrackingControls.
 */
#include "text/ui/text_mouse_selection.h"

#include <algorithm>
#include <cstdlib>

#include "document/item_notification.h"
#include "items/item_hit_testing.h"
#include "items/item_structure.h"
#include "items/text_box_item.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "document/view_registry.h"
#include "text/editing/text_clipboard.h"
#include "text/editing/text_highlighter.h"
#include "text/editing/text_positions.h"
#include "text/editing/text_selection.h"
#include "text/editing/text_typing.h"
#include "text/editing/text_words.h"
#include "text/stories/box_stories.h"
#include "text/stories/format_records.h"
#include "text/stories/module_messages.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_operations.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_composition.h"
#include "toolbox/api_error.h"
#include "toolbox/drawing_port.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/windows.h"
#include "undo/undo_stack.h"

namespace {

// Returns a reference to the pointer, so the setter can assign through it. Null means that the
// built-in controls are in use.
TextTrackingControls*& installedControls() {
    static TextTrackingControls* controls = nullptr;
    return controls;
}

constexpr uint16_t kNoBreakSpace = 160;

// The no-break space counts too, so a pasted word that begins with character 160 is trimmed like
// one that begins with 32.
bool isSpace(uint16_t c) { return c == 32 || c == kNoBreakSpace; }

}  // namespace

// ---- The view's controls ----

void TextTrackingControls::redrawHighlight(LayoutView* view, ItemObject* item, int32_t start, int32_t end,
                                           int16_t mode) {
    // An empty range has nothing to invert. The ends may come in either order, as
    // showSelectionChange passes old end then new end, so they are sorted for the highlighter.
    if (start == end) return;
    TextHighlighter highlighter(view, item, std::min(start, end), std::max(start, end), false, mode);
    highlighter.draw();
}

// The view's controls show the item's mark with the tracking code, and hide it at the end.
void TextTrackingControls::beginTextTracking(LayoutView* view, ItemObject* item, int16_t code) {
    // Switched on even without a view; endTextTracking switches it off the same way, so the two
    // calls must stay paired.
    keepHighlightImages(true);
    if (view) viewControlsItemChanged(*view, item, code);
}

void TextTrackingControls::endTextTracking(LayoutView* view) {
    keepHighlightImages(false);
    if (view) viewControlsBroadcast26(*view);
}

// Drawing is a toggle: a second call with the same position and line side takes the caret away
// again. Callers have to remember both values.
void TextTrackingControls::toggleDropCaret(LayoutView* view, ItemObject* item, int32_t position, bool atLineEnd) {
    toggleCaretAt(view, item, position, atLineEnd);
}

TextTrackingControls& textTrackingControls() {
    static TextTrackingControls base;
    return installedControls() ? *installedControls() : base;
}

// The pointer is stored without taking ownership, so the controls must live until another call
// replaces them. Null brings the built-in ones back.
void setTextTrackingControls(TextTrackingControls* controls) { installedControls() = controls; }

int32_t beginViewTextTracking(LayoutView* view, ItemObject* item) {
    ApiCall call;
    // The registry is asked before the view is used, so a null or unregistered view ends in
    // kApiNoObject and the controls never see it.
    if (!view || !viewRegistry().holds(view)) return call.fail(kApiNoObject);
    textTrackingControls().beginTextTracking(view, item, kTrackingByModule);
    return 0;
}

int32_t endViewTextTracking(LayoutView* view) {
    ApiCall call;
    if (!view || !viewRegistry().holds(view)) return call.fail(kApiNoObject);
    textTrackingControls().endTextTracking(view);
    return 0;
}

// ---- Click state ----

TextClickState& textClickState() {
    static TextClickState state;
    return state;
}

void resetTextClickState() { textClickState() = TextClickState{}; }

// Converts milliseconds to ticks of a sixtieth of a second: 500 ms * 3 / 50 = 30 ticks. The
// product is formed in 64 bits so that a large setting can't overflow.
uint32_t doubleClickTicks() { return uint32_t(uint64_t(GetDoubleClickTime()) * 3 / 50); }

// ---- The tracker ----

TextSelectionTracker::TextSelectionTracker(LayoutView* view, HWND window, ItemObject* item, uint8_t checkSelection)
    : MouseTracker(view, window, kEndWhenButtonUp, kEveryStepMoves),
      layoutView(view),
      startView(view),
      item(item),
      storyRef(storyRefOfTextBox(item)),
      checkSelection(checkSelection) {}

// Gives the text position under a point, or -1 when there is no text there or the text belongs to
// another story. The line index goes to target, which may be null, and is left untouched on -1.
int32_t TextSelectionTracker::hitAt(TrackerPoint point, int16_t* target) {
    TextHitResult result;
    result.item = item;
    const int32_t position = hitTestText(layoutView, {point.v, point.h}, &result);
    // Leaving the member of a constrained group the drag began in, modules are asked once
    // whether one of them takes the drag over.
    TextClickState& clicks = textClickState();
    // The handler count is tested before the second hit test, which is needless when nobody
    // listens. begin() clears dragHookRaised_, so the question is put at most once per press.
    if (clicks.constrainedBox && !dragHookRaised_ && countHookHandlers(kHookSelectionDragTaken) > 0) {
        HitRecord hit{};
        hit.item = ObjectRefOf(clicks.constrainedBox);
        hit.where = IntPoint{point.v, point.h};
        if (!hitTestItem(layoutView, clicks.constrainedBox, &hit, 0)) {
            dragHookRaised_ = true;
            SelectionDragHookBlock block;
            block.item = ObjectRefOf(clicks.constrainedBox);
            block.group = clicks.constrainedBox->parent ? ObjectRefOf(clicks.constrainedBox->parent) : 0;
            // The handler gets the live click state, not a copy. step() tests dragCallback right
            // after hitAt returns, so a callback set here takes effect in the same step.
            block.state = &clicks;
            callHookHandlers(-1, kHookSelectionDragTaken, &block, 0, nullptr);
        }
    }
    // A click may only select in the box being edited (or its chain).
    if (position < 0 || !result.item || storyRefOfTextBox(result.item) != storyRef) return -1;
    // Clicks on one line at nearly the same place are repeats.
    if (target) *target = int16_t(result.hit.lineIndex);
    return position;
}

void TextSelectionTracker::hideCaret() {
    // toggleTextCaret flips the caret, so calling it while the caret is hidden would show it.
    if (textSelectionState().caretVisible) toggleTextCaret(item);
}

void TextSelectionTracker::showSelectionChange(int32_t s0, int32_t e0, int32_t s1, int32_t e1) {
    TextTrackingControls& controls = textTrackingControls();
    // Caret to caret is exempt: when both the old and the new range are empty the caret stays as
    // it is. It goes as soon as the range changes and either one has characters.
    if ((s0 != s1 || e0 != e1) && (s0 != e0 || s1 != e1)) hideCaret();
    if (e1 < s0 || s1 > e0) {
        // Apart: the old range goes, the new one comes.
        controls.redrawHighlight(layoutView, item, s0, e0, kRedrawShrunk);
        controls.redrawHighlight(layoutView, item, s1, e1, kRedrawGrown);
        return;
    }
    // Overlapping or touching ranges redraw just the difference at each end, which avoids flicker.
    // From 10..20 to 5..25, 5..10 and 20..25 are both drawn as grown; from 10..20 to 12..20,
    // 10..12 is drawn as shrunk.
    if (s1 != s0) controls.redrawHighlight(layoutView, item, s0, s1, s1 < s0 ? kRedrawGrown : kRedrawShrunk);
    if (e1 != e0) controls.redrawHighlight(layoutView, item, e0, e1, e1 > e0 ? kRedrawGrown : kRedrawShrunk);
}

// Returns true when a selection drag starts. False means there is nothing to track: no text was
// hit, or the press was left alone or fully dealt with here as a gesture or by a module.
bool TextSelectionTracker::begin() {
    Story* s = story();
    if (!s || !asTextBox(item)) return false;
    TextClickState& clicks = textClickState();
    // A member of a constrained group is kept, so that leaving it can raise hook 62.
    clicks.constrainedBox = isConstrainedMember(item) ? item : nullptr;
    dragHookRaised_ = false;
    TextTrackingControls& controls = textTrackingControls();

    // 1. The clicked position.
    int16_t target = 0;
    const int32_t position = hitAt(startPoint, &target);
    if (position < 0) return false;
    unitEnd = position;
    hitX = Fixed(int32_t(startPoint.h) * 65536);
    hitTarget = target;
    // The end is exclusive: with 10..20 selected, a press at 10 or 19 is turned down and one at 20
    // goes on. An empty selection turns nothing down.
    if (checkSelection && s->selectionStart() <= position && position < s->selectionEnd()) return false;

    // 2. A repeat of the previous click: soon enough, on the same target, near enough.
    const uint32_t now = caretTicksNow();
    // Time is measured from the previous accepted click, but line and place from the first of the
    // series, since repeats renew clickTicks and not hitTarget or hitX. Slow drift over many
    // clicks therefore ends the series. Positions are pixels times 65536, and the difference is
    // taken in 64 bits to avoid overflow.
    const bool repeat = clicks.clickCount > 0 && now - clicks.clickTicks < doubleClickTicks() &&
                        hitTarget == clicks.hitTarget &&
                        std::abs(int64_t(hitX) - int64_t(clicks.hitX)) <= int64_t(GetSystemMetrics(SM_CXDOUBLECLK)) * 65536;
    clicks.repeatClick = repeat;
    if (repeat) {
        // 3. The unit of the new count around the position.
        if (!clicks.repeatSequence) {
            // Tracking opened here stays open across the whole series: end() leaves it alone while
            // repeatSequence is set, and the next first click closes it in step 6.
            controls.beginTextTracking(layoutView, item, kTrackingRepeatClicks);
            clicks.repeatSequence = true;
        }
        // The count doubles as the unit for caretMovementTarget, so each further click selects a
        // larger unit. It stops at kUnitStory, and more clicks keep that unit.
        clicks.clickCount = int16_t(std::min<int32_t>(clicks.clickCount + 1, kUnitStory));
        unitEnd = caretMovementTarget(clicks.clickCount, position, &unitStart);
        anchorEnd = wordLimit = unitEnd;
        anchorStart = unitStart;
        const int32_t s0 = s->selectionStart(), e0 = s->selectionEnd();
        // Just the start moves to the unit here; the end follows when widen() applies unitEnd. The
        // maximum keeps the range in order when the unit begins after the old end.
        const int32_t e1 = std::max(e0, unitStart);
        showSelectionChange(s0, e0, unitStart, e1);
        setStorySelection(storyRef, unitStart, e1, 0);
    } else {
        // 4. A first click, unless a gesture takes it.
        const uint8_t modifiers = EventModifierByte();
        constexpr uint8_t kGestureKeys = kEventShift | kEventControl | kEventAlt;
        // Exactly Shift and Alt: with Control held as well this is not the gesture. Zeroing the
        // count keeps the next press from being taken as a repeat.
        if ((modifiers & kGestureKeys) == (kEventShift | kEventAlt)) {
            copyParagraphFormat(position);
            clicks.clickCount = 0;
            clicks.clickTicks = 0;
            return false;
        }
        // Anything but kNotADrag means the press is used up, even if the text was dropped nowhere.
        if (dragSelectedText(position, modifiers) != kNotADrag) return false;
        clicks.clickCount = 1;
        clicks.repeatSequence = false;
        // Cleared after dragSelectedText has run, because that method reads the flag to decide
        // whether spaces are adjusted around a dropped word.
        s->flags &= uint8_t(~kStoryFlagPendingSmartSpace);
        clicks.hitTarget = hitTarget;
        clicks.hitX = hitX;
        // -1 means none. Otherwise this remembers a click just behind an anchored object, which
        // step() maps back to the object's own character. The owner bits are masked off so that
        // the class matches whichever module owns the run.
        clicks.specialPosition = -1;
        if ((s->flags & kStoryFlagCaretAffinity) && position > 0) {
            int32_t runStart = 0;
            if ((s->runClass(s->runAtPosition(position - 1, &runStart)) & ~kOwnerModuleMask) == kRunClassAnchoredItem)
                clicks.specialPosition = position;
        }
        unitStart = position;
        if (modifiers & kEventShift) {
            // Extended from the fixed end of the selection.
            anchorStart = anchorEnd =
                (s->flags & kSelectionAnchorStartFlag) ? s->selectionStart() : s->selectionEnd();
        } else {
            int32_t runStart = 0;
            // At the very end of the text there is no character to ask about, so the code is 0.
            const uint32_t code = position < s->characterCount() ? s->runClass(s->runAtPosition(position, &runStart)) : 0;
            // The old highlight goes first, while the story still holds the old range;
            // setStorySelection below overwrites it.
            if (s->selectionStart() != s->selectionEnd())
                controls.redrawHighlight(layoutView, item, s->selectionStart(), s->selectionEnd(), kRedrawShrunk);
            anchorStart = anchorEnd = position;
            setStorySelection(storyRef, position, position, 0);
            s->flags |= kSelectionAnchorStartFlag;
            // Plain characters and objects of a module are offered to it; markers are not.
            const uint32_t kind = code & kClassObject;
            if ((code & kOwnerModuleMask) > kLastOwnerWithoutModule && (kind == 0 || kind == kClassObject)) {
                messageBlock = TextClickBlock{};
                messageBlock.item = ObjectRefOf(item);
                messageBlock.position = position;
                messageBlock.code = code;
                const bool answered = sendModuleMessage(code, kMessageTextClicked, &messageBlock);
                ObjectRefRelease(item);
                if (answered && (messageBlock.flags & kTextClickTaken)) return false;
            }
        }
    }

    // 5. The ends of the selection being built.
    clicks.clickTicks = now;
    // Hit testing during the drag may change the story's affinity flag, so the value at the press
    // is kept and step() puts it back.
    affinityStart = affinityNow = (s->flags & kStoryFlagCaretAffinity) != 0;
    const bool forward = s->flags & kSelectionAnchorStartFlag;
    fixedEnd = forward ? s->selectionStart() : s->selectionEnd();
    movingEnd = forward ? s->selectionEnd() : s->selectionStart();

    // 6. A new tracking of the item.
    if (!clicks.repeatSequence) {
        // Ending comes before beginning: this also closes the tracking that a finished series of
        // repeated clicks left open.
        controls.endTextTracking(layoutView);
        clearHighlightModeOverride();
        controls.beginTextTracking(layoutView, item, kTrackingByPress);
    }
    // step() and end() do nothing until this is set, so a press refused above leaves no cleanup to
    // them.
    started_ = true;
    return true;
}

void TextSelectionTracker::step() {
    Story* s = story();
    if (!s || !started_) return;
    TextClickState& clicks = textClickState();
    int16_t target = 0;
    lastHit = hitAt(passPoint, &target);
    if (clicks.dragCallback && clicks.dragCallback(clicks.dragData)) {
        // A module keeps the drag: nothing moves off the fixed end.
        unitStart = unitEnd = movingEnd = fixedEnd;
        return;
    }
    // Outside the text the selection stays as the last good hit left it.
    if (lastHit < 0) return;
    if (clicks.clickCount == 2) {
        // Must run before unitEnd is renewed below, as it compares with the unit of the previous
        // step. After a double click on 10..15, a hit at 17 sets 1, and a hit at 12 sets -1.
        if (lastHit < wordLimit)
            clicks.wordDirection = -1;
        else if (lastHit >= unitEnd)
            clicks.wordDirection = 1;
    }
    int32_t position = lastHit;
    if (position == clicks.specialPosition && target == clicks.hitTarget && position > 0) {
        // At the end of an anchored object: the object's own character.
        s->runAtPosition(position - 1, &position);
        s->flags &= uint8_t(~kStoryFlagCaretAffinity);
    }
    // The maximum guards against a count of 0, so that a drag moves by characters at least.
    unitEnd = caretMovementTarget(std::max<int16_t>(clicks.clickCount, kUnitCharacter), position, &unitStart);
    s->flags = uint8_t(affinityStart ? s->flags | kStoryFlagCaretAffinity : s->flags & ~kStoryFlagCaretAffinity);
    widen();
}

// Rebuilds the selection from the anchor range and the current unit. With the word 10..15 as
// anchor, dragging to 20..24 gives 10..24, and dragging back to 4..8 gives 4..15, so the first
// word stays selected in both directions.
void TextSelectionTracker::widen() {
    Story* s = story();
    if (!s) return;
    const bool backwards = unitStart < fixedEnd;
    int32_t a = backwards ? unitStart : anchorStart;
    int32_t b = backwards ? anchorEnd : unitEnd;
    movingEnd = backwards ? a : b;
    // Records which end is fixed; a later click with Shift extends from that end.
    s->flags = uint8_t(backwards ? s->flags & ~kSelectionAnchorStartFlag : s->flags | kSelectionAnchorStartFlag);
    if (a > b) std::swap(a, b);
    if (TextBufferRegistry* registry = s->textStore()) registry->adjustSelection(s->buffer(), &a, &b, 1);
    a = s->skipSpecialRuns(a, kStepForward, kMaskStepAfter);
    // Skipping special runs moves each end separately, so the end is held at or above the start.
    b = std::max(a, s->skipSpecialRuns(b, kStepForward, kMaskStepAfter));
    const int32_t s0 = s->selectionStart(), e0 = s->selectionEnd();
    if (a == s0 && b == e0) return;
    showSelectionChange(s0, e0, a, b);
    setStorySelection(storyRef, a, b, 0);
}

// Until the pointer has a valid hit, or when the press was to spare the selection, releasing the
// button ends the tracking. Otherwise the base class decides.
int16_t TextSelectionTracker::pollEnd() {
    if (checkSelection || lastHit < 0) return kEndWhenButtonUp;
    return MouseTracker::pollEnd();
}

int32_t TextSelectionTracker::end() {
    // The flag is dropped at once, so a second call changes nothing.
    if (!started_) return 0;
    started_ = false;
    TextClickState& clicks = textClickState();
    Story* s = story();
    if (s && lastHit >= 0) widen();
    // A caret and a highlight are never both shown.
    const bool empty = !s || s->selectionStart() == s->selectionEnd();
    if (!empty) hideCaret();

    // A module's hold on the drag lasts for one press; a callback left behind would freeze the
    // next drag too.
    clicks.dragCallback = nullptr;
    clicks.dragData = nullptr;
    clicks.constrainedBox = nullptr;
    if (!clicks.repeatSequence) textTrackingControls().endTextTracking(layoutView);
    notifyTextChainChange(item);
    clicks.wordDirection = 0;

    if (item && s) {
        refreshTypingAttributes(storyRef);
        refreshSelectionAttributes(storyRef);
        storyTypingState(storyRef).goalX = -1;
        textSelectionState().lastCaretToggle = 0;
        callHookHandlers(kHookAllModules, kHookTextTrackingEnded, nullptr, 0, nullptr);
        if (empty && !textSelectionState().caretVisible) toggleTextCaret(item);
    }
    return 0;
}

// ---- Gestures ----

void TextSelectionTracker::copyParagraphFormat(int32_t position) {
    Story* s = story();
    const int32_t count = s->characterCount();
    int32_t run = 0, runStart = 0;
    // A click behind the last character reads that character's run: with 50 characters, position
    // 50 becomes 49. In an empty story it becomes 0.
    storyReadRunAt(storyRef, std::clamp(position, 0, std::max(count - 1, 0)), &run, &runStart);
    beginUndoAction(kParagraphCopyUndoKind, 0);
    // The clicked paragraph's record carries its style sheet with the format.
    loadParagraphFormat(storyRef, run);
    const CurrentParagraphFormat& current = currentParagraphFormat();
    ParagraphFormatRecord record;
    record.styleId = current.styleId;
    record.attributes = current.attributes;
    // The tab stops travel as the value; the record names no list of its own.
    record.attributes.tabListRef = -1;
    const Handle tabs = current.tabs && HandleSize(current.tabs) > 0 ? current.tabs : Handle();
    setSelectionAttribute(storyRef, kAttributeWholeBlock, int32_t(tabs.ref()), &record);
    refreshSelectionAttributes(storyRef);
    flushPendingRecomposition(1);
    toggleSelectionHighlight(storyRef);
    endUndoAction();
}

// Moves or copies the selection by drag. kNotADrag lets begin() go on with an ordinary click, so
// it is returned before anything has been changed.
int32_t TextSelectionTracker::dragSelectedText(int32_t position, uint8_t modifiers) {
    Story* s = story();
    const int32_t start = s->selectionStart(), end = s->selectionEnd();
    const uint8_t keys = modifiers & (kEventControl | kEventAlt);
    const bool preference = appPreferenceByte(kPrefDragTextByte) & kPrefDragTextBit;
    // Control alone drags in any case; otherwise the preference must be on and neither key held.
    if (keys != kEventControl && (!preference || keys != 0)) return kNotADrag;
    if (start == end || position < start || position >= end) return kNotADrag;
    TextClickState& clicks = textClickState();
    // Catches a quick second press that begin() did not accept as a repeat, for instance because
    // it was too far away: it stays a click.
    if (clicks.clickCount > 0 && caretTicksNow() - clicks.clickTicks < doubleClickTicks()) return kNotADrag;
    // DragDetect expects screen coordinates. It waits until the pointer leaves the drag rectangle
    // or the button is released, so the cheaper tests come first.
    SysPoint screen{startPoint.h, startPoint.v};
    ClientToScreen(window, &screen);
    if (!DragDetect(window, screen)) return kNotADrag;
    if (s->buffer() && s->buffer()->listeners().busy != 0) return kDragBufferBusy;

    TextTrackingControls& controls = textTrackingControls();
    int32_t drop = -1;
    bool caretShown = false, caretAtLineEnd = false;
    // Removal repeats the toggle with the position and line side it was drawn with, so it has to
    // run before drop gets a new value.
    auto removeCaret = [&] {
        if (caretShown) controls.toggleDropCaret(layoutView, item, drop, caretAtLineEnd);
        caretShown = false;
    };
    while (MouseButtonDown()) {
        TrackerPoint point;
        currentPoint(&point);
        const int32_t hit = hitAt(point, nullptr);
        controls.scrollToward(layoutView, point);
        // A point outside the text keeps the last drop position, so releasing there drops at the
        // last valid place.
        if (hit < 0 || hit == drop) continue;
        removeCaret();
        drop = hit;
        if (drop < start || drop > end) {
            caretAtLineEnd = s->flags & kStoryFlagCaretAffinity;
            controls.toggleDropCaret(layoutView, item, drop, caretAtLineEnd);
            caretShown = true;
        }
    }
    removeCaret();
    if (drop < 0) return 0;

    // Shift held at the release copies.
    const bool copy = LiveModifierByte() & kEventShift;
    TextDropBlock block;
    block.move = copy ? 0 : 1;
    block.allow = 1;
    block.story = storyRef.ref();
    block.start = start;
    block.end = end;
    block.drop = drop;
    callHookHandlers(kHookAllModules, kHookTextDrop, &block, 0, nullptr);
    if (!block.allow) return 0;
    drop = block.drop;
    // A handler's drop position must lie in the text.
    if (drop < 0 || drop > s->characterCount()) return 0;
    // For a selection of 10..20, a copy may land on 10 or 20 but not between them. A move to
    // either end would leave the text where it is, so the ends are excluded as well.
    if (copy ? (drop > start && drop < end) : (drop >= start && drop <= end)) return 0;

    const bool word = s->flags & kStoryFlagPendingSmartSpace;
    TextBoxItem* box = asTextBox(item);
    if (word) {
        SmartSpaceRequest widened{box, start, end, true, false};
        smartSpaceSelection(widened);
    }
    if (copy) {
        // A nonzero result gives up before any undo action is open.
        if (copyTextToBox(item, kTextDragClipboardSlot, false, false, nullptr, 1, 0, true)) return 0;
        controls.redrawHighlight(layoutView, item, s->selectionStart(), s->selectionEnd(), kRedrawShrunk);
        beginUndoAction(kDragCopyUndoKind, 0);
    } else {
        beginUndoAction(kDragMoveUndoKind, 0);
        // Read afresh, since the smart space step may have widened the selection beyond start and
        // end.
        const int32_t s0 = s->selectionStart(), e0 = s->selectionEnd(), before = s->characterCount();
        const bool refused = deleteSelectedText(item, kTextDragClipboardSlot);
        if (refused || s->characterCount() == before) {
            endUndoAction();
            return 0;
        }
        // Text after the removed range moves up by what was really removed: with 100 characters
        // cut to 95, a drop at 30 becomes 25. A drop inside the widened range falls to its start.
        if (drop >= e0) drop -= before - s->characterCount();
        else if (drop > s0) drop = s0;
    }
    setStorySelection(storyRef, drop, drop, 0);
    s->flags &= uint8_t(~kStoryFlagPendingSmartSpace);
    beginUndoGroup(kDragPasteUndoGroup, 0, item);
    const int32_t lengthBefore = s->characterCount();
    // The group records the box; the paste records its text within it.
    suspendUndo(0);
    pasteText(item, kTextDragClipboardSlot, 0, nullptr);
    suspendUndo(1);
    int32_t pastedStart = drop;
    // The pasted length is the growth of the story: from 95 to 100 characters at drop 25 selects
    // 25..30. The maximum gives an empty range if the story did not grow.
    const int32_t pastedEnd = std::max(drop, drop + s->characterCount() - lengthBefore);
    if (word)
        while (pastedStart < pastedEnd && isSpace(s->characterAt(pastedStart))) ++pastedStart;
    setStorySelection(storyRef, pastedStart, pastedEnd, 1);
    refreshTypingAttributes(storyRef);
    refreshSelectionAttributes(storyRef);
    endUndoGroup();
    endUndoAction();
    return 0;
}

int32_t trackTextSelection(LayoutView* view, ItemObject* item, uint8_t checkSelection) {
    DrawingPort* port = viewPort(view);
    // A view without a port is tracked with window 0. The tracker lives on the stack for this one
    // call, so nothing may keep a pointer to it.
    TextSelectionTracker tracker(view, port ? port->window : 0, item, checkSelection);
    return trackMouse(tracker);
}
