/*
 * Keeps the highlight and caret of a story's selection in step with what is on screen, and
 * prepares, measures, scrolls to and releases the text of boxes. Highlights go out as
 * notifications to the document's listeners, while the caret is drawn here as an inverting line
 * that a second identical draw removes. Both therefore depend on the shared selection state and on
 * the story's active and hide counts, which must change on the proper side of each toggle. The
 * geometry calls compose a box before reading its lines and may answer with a different box of the
 * chain. Releasing a box ends its pending composition and anchored items before the story link
 * goes.
 */
#include "text/editing/text_selection.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/item_notification.h"
#include "document/document_pages.h"
#include "geometry/fixed_matrix.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_transform.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_delete.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_hit_testing.h"
#include "items/item_queries.h"
#include "items/item_runaround.h"
#include "items/item_structure.h"
#include "items/prototype_items.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/caret_geometry.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "document/view_registry.h"
#include "text/composition/composition_text_state.h"
#include "text/drawing/text_path_glyphs.h"
#include "text/text_outlines.h"
#include "text/composition/line_state.h"
#include "text/composition/recomposition_queue.h"
#include "text/editing/text_box_chains.h"
#include "text/editing/text_positions.h"
#include "text/stories/box_stories.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "text/text_composition.h"
#include "toolbox/api_error.h"
#include "toolbox/clock.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "undo/box_contents.h"

namespace {

// Bit 0x800 of an item's flag word: the box shows no caret.
constexpr uint16_t kItemFlagHidesCaret = 0x0800;
// The first-line states of an invalidated box: alone or first of its chain, or waiting
// for the boxes before it.
constexpr int16_t kFirstLineOwnStart = kLineListFirstOfChain;
constexpr int16_t kFirstLineWaitsForChain = kLineListToRecompose;
// Serves two calls: the mode given to invalidateComposition, where lines are reset only for a
// story whose buffer has a nonzero edit count, and the mode of a queued story recomposition.
constexpr int16_t kRecomposeMode = 2;
// With this mode a text box keeps its own lines; other boxes of the spread that the item overlaps
// are invalidated instead.
constexpr int16_t kInvalidateMoved = 3;
// Cursors of text editing: busy, and the I-beams by the text's direction.
constexpr int32_t kCursorTextBusy = 11;
constexpr int32_t kCursorTextUpright = 1;
constexpr int32_t kCursorTextRising = 18;
constexpr int32_t kCursorTextSideways = 12;
constexpr int32_t kCursorTextFalling = 19;
// Pi in 16.16 and the quarter turn in 16.16 degrees.
constexpr int64_t kFixedPi = 205888;
constexpr Fixed kFixedQuarterTurn = 90 << 16;
// Chain walks are bounded, so a damaged chain that loops cannot hang them.
constexpr int kChainStepLimit = 1 << 20;

TextSelectionState& state() { return textSelectionState(); }

// Goes through selectionBoxOf, so a prototype item leads to the shared prototype text box. Callers
// must expect null for an item that is no text box.
TextBoxItem* textBoxOf(ItemObject* item) { return asTextBox(selectionBoxOf(item)); }
Story* storyOfBox(ItemObject* item) { return storyOf(storyRefOfTextBox(item)); }

// The end of the box's last line relative to its first position.
int32_t lastLineEnd(const LineItemList& lines) {
    // Lines a deletion took whole wait with position -1 until the box is composed: the
    // text ends after the last line that still holds some.
    for (int32_t i = lines.lineCount() - 1; i >= 0; --i)
        if (const LineRecord* l = lines.line(i); l->position >= 0) return l->position + l->length;
    return 0;
}

// The layout view that shows the box's document and its port (the current port when the
// view has none).
LayoutView* viewOfBox(const ItemObject* box) {
    DocumentRecord* document = documentOfItem(box);
    return document ? document->layoutView : nullptr;
}

// The text area of a box on the page, before its transform.
FixedRect textAreaOf(const ItemObject* box) {
    ColumnLayout columns(box);
    FixedRect area{};
    columns.textArea(&area);
    return area;
}

// The caret and the range geometry both ask this, so a caret and a range in the same box pass
// through the same matrix.
bool usesItemMatrix(const ItemObject* box) { return needsComplexDrawing(box) || hasLineShape(box); }

// Multiplies rather than shifts, so negative coordinates are well defined: -3 gives -196608.
Fixed fromUnits(int16_t v) { return Fixed(int32_t(v) * 65536); }
FixedRect fixedOf(const IntRect& r) { return {fromUnits(r.top), fromUnits(r.left), fromUnits(r.bottom), fromUnits(r.right)}; }

// Clips the segment to the rectangle (Liang-Barsky); false when none of it lies inside.
bool clipSegment(double& x1, double& y1, double& x2, double& y2, double left, double top, double right,
                 double bottom) {
    // t0 and t1 are the part of the segment still inside, as fractions of its length. For x 50, y
    // from -10 to 30 and a rectangle from 0 to 100 across and 0 to 20 down, the top edge gives t0
    // = 0.25 and the bottom edge t1 = 0.75, so y ends up running from 0 to 20.
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, or has no length: there is no crossing to divide
        // for, and only the side it lies on decides. An upright caret comes here for both the left
        // and the right edge.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // The start is copied first because the next line overwrites it, and the new end is still
    // measured from the old start.
    const double ox = x1, oy = y1;
    x1 = ox + t0 * dx, y1 = oy + t0 * dy;
    x2 = ox + t1 * dx, y2 = oy + t1 * dy;
    return true;
}

// Draws (or removes: the same line again) the caret segment of the place in the view.
// The caret stands on the line's baseline at `caret` (page units); it spans the line.
bool drawCaretSegment(LayoutView* view, DrawingPort* port, TextBoxItem* box, int32_t lineIndex, FixedPoint caret) {
    LineRecord record;
    // False means nothing was drawn. toggleTextCaret relies on this to leave the caret marked as
    // not visible.
    if (!caretLine(box, lineIndex, &record) || !port || !port->dc) return false;
    const LineRecord* line = &record;
    // The caret place is on the baseline; taking the baseline away gives the origin that the
    // line's top and bottom are measured from.
    const Fixed lineTop = caret.v - line->baseline;
    FixedPoint a{lineTop + line->top, caret.h};
    FixedPoint b{lineTop + line->bottom, caret.h};
    FixedMatrix onPath = kIdentityMatrix;
    FixedRect bounds;
    itemBounds(*box, &bounds);
    // The distance from the box's left edge is worked out in 64 bits and clamped, since the
    // difference of two extreme 16.16 values can overflow 32 bits.
    const Fixed distance = Fixed(std::clamp<int64_t>(int64_t(caret.h) - bounds.left, INT32_MIN, INT32_MAX));
    if (isTextPathBox(box) && placeGlyphOnPathDefault(box, distance, &onPath)) {
        // Text on a path: the caret stands across the path where the drawing lays the
        // line's x, from the line's top to its bottom.
        a = transformPoint(line->top - line->baseline, distance, &onPath);
        // Across the path, heights count from the baseline: a line with top 2, baseline 12 and
        // bottom 15 gives a caret from -10 to 3. When no place on the path is found, the item's
        // matrix is used instead.
        b = transformPoint(line->bottom - line->baseline, distance, &onPath);
    } else if (usesItemMatrix(box)) {
        FixedMatrix m;
        textOnPageMatrix(box, &m);
        a = transformPoint(a.v, a.h, &m);
        b = transformPoint(b.v, b.h, &m);
    }
    // The caret stands where the view shows the box's spread; not at all when the view
    // shows another.
    double x0 = 0, y0 = 0;
    if (!itemSpreadOriginInView(*view, box, &x0, &y0)) return false;
    const Fixed scale = view->viewScale();
    // The product of a page coordinate and the view scale is still 16.16, so it is divided by
    // 65536 before the spread's origin in pixels is added: 100 units at scale 1.5 lie 150 pixels
    // from the origin.
    double x1 = x0 + FixedMultiply(a.h, scale) / 65536.0, y1 = y0 + FixedMultiply(a.v, scale) / 65536.0;
    double x2 = x0 + FixedMultiply(b.h, scale) / 65536.0, y2 = y0 + FixedMultiply(b.v, scale) / 65536.0;
    const IntRect& visible = port->portRect;
    // Clipping comes before the conversion to integers, so far-off coordinates never reach the
    // drawing calls. A caret wholly outside the port counts as not drawn.
    if (!clipSegment(x1, y1, x2, y2, visible.left, visible.top, visible.right, visible.bottom)) return false;
    // Rounds to the nearest pixel with halves going up: 10.5 gives 11 and -10.5 gives -10. Drawing
    // and removal must round alike, or the second line would miss pixels of the first.
    auto pixel = [](double v) { return int32_t((int64_t(std::llround(v * 65536.0)) + 0x8000) >> 16); };
    // This raster mode undoes itself when the same line is drawn again with the same pen, so no
    // background has to be saved. The port's former mode is put back afterwards because other
    // drawing shares the device context.
    const int previous = SetROP2(port->dc, kRopNotXorPen);
    MoveToEx(port->dc, pixel(x1), pixel(y1), nullptr);
    LineTo(port->dc, pixel(x2), pixel(y2));
    SetROP2(port->dc, previous);
    return true;
}

// The text of a box on the page as the selection's geometry sees it: the item's matrix
// for a transformed box or a line shape, none otherwise.
std::optional<FixedMatrix> rangeMatrix(ItemObject* box) {
    if (!usesItemMatrix(box)) return std::nullopt;
    FixedMatrix m;
    textOnPageMatrix(box, &m);
    return m;
}

// Marks a buffer busy for a scope (a scoped hold on its listener registry).
class BufferBusy {
public:
    BufferBusy(ListenerRegistry& registry, const void* holder) : registry_(registry), holder_(holder) {
        ScopedValueOpen(registry_, holder_);
    }
    ~BufferBusy() { ScopedValueClose(registry_, holder_); }
    // Not copyable, because each copy would close the hold again in its destructor. The registry
    // is held by reference and must outlive the scope.
    BufferBusy(const BufferBusy&) = delete;
    BufferBusy& operator=(const BufferBusy&) = delete;

private:
    ListenerRegistry& registry_;
    const void* holder_;
};

// The drawing that the buffer registry calls when a selection moves.
class BoxSelectionDrawing : public TextSelectionDrawing {
public:
    // Only the current item's story has its selection drawn through this object, and a positive
    // hide count makes the answer false even for that story.
    bool shownInCurrentItem(TextBuffer* buffer) override {
        Story* s = storyOfBox(currentItem());
        return s && s->buffer() == buffer && !textSelectionHidden(s);
    }
    // Has to run while the buffer still holds the old selection, since the highlight reads its
    // ends from the story. True says that the buffer belongs to the current item's story, even
    // when there was nothing on screen to remove.
    bool removeDrawnSelection(TextBuffer* buffer) override {
        Story* s = storyOfBox(currentItem());
        if (!s || s->buffer() != buffer) return false;
        if (!buffer->selectionIsEmpty())
            toggleSelectionHighlight(s->ref());
        else if (state().caretVisible)
            toggleTextCaret(nullptr);
        return true;
    }
    // The counterpart of the removal, run once the new ends are in place. An already visible caret
    // is left alone, because toggling it would erase it.
    void drawSelection(TextBuffer* buffer) override {
        Story* s = storyOfBox(currentItem());
        if (!s || s->buffer() != buffer) return;
        if (!buffer->selectionIsEmpty())
            toggleSelectionHighlight(s->ref());
        else if (s->selectionActive && !state().caretVisible)
            toggleTextCaret(nullptr);
    }
};

void broadcastHighlight(ItemObject* box, int32_t start, int32_t end, int16_t mode, int16_t flag) {
    DocumentRecord* document = documentOfItem(box);
    if (!document) return;
    TextHighlightEvent event;
    event.box = box;
    event.start = start;
    event.end = end;
    event.mode = mode;
    event.flag = flag;
    broadcastNotification(*document, TextHighlightNotification(event));
}

}  // namespace

// Built on the first call and kept until the program ends. There is one caret state for the whole
// program, not one per story, which is why callers check whose caret is on screen.
TextSelectionState& textSelectionState() {
    static TextSelectionState s;
    return s;
}

// Turns milliseconds into sixtieths of a second: 1000 * 3 / 50 = 60. The product is taken in 64
// bits so that a large tick count does not overflow before the division.
uint32_t caretTicksNow() { return uint32_t(uint64_t(TickCountMillis()) * 3 / 50); }

// A listener that draws highlights itself takes the event whole; only otherwise is it tried as a
// layout view, so one that is both is served once. The view call takes the flag before the mode,
// the reverse of the order in which broadcastHighlight fills them.
void TextHighlightNotification::applyTo(DocumentListener& listener) const {
    if (auto* drawer = dynamic_cast<TextHighlightListener*>(&listener)) {
        drawer->drawTextHighlight(event_);
    } else if (auto* view = dynamic_cast<LayoutView*>(&listener)) {
        // A layout view hands the highlight to its controls as an item event; their
        // answer stays in the error pair.
        viewControlsHandleItem(*view, event_.box, event_.start, event_.end, event_.flag, event_.mode);
    }
}

void TextBoxRemovedNotification::applyTo(DocumentListener& listener) const {
    if (auto* target = dynamic_cast<TextBoxRemovedListener*>(&listener)) target->textBoxRemoved(*this);
}

// ---- Selection ----

void refreshTypingAttributes(StoryRef ref) {
    Story* s = storyOf(ref);
    if (s && s->textStore()) s->textStore()->refreshTypingAttributes(s->buffer());
}

void refreshSelectionAttributes(StoryRef ref) {
    Story* s = storyOf(ref);
    if (s && s->textStore()) s->textStore()->refreshSelectionAttributes(s->buffer());
}

void refreshCurrentTypingAttributes() { refreshTypingAttributes(storyRefOfTextBox(textBoxOf(currentItem()))); }

// A missing story counts as empty, so an empty answer does not prove that there is a caret to
// draw.
bool storySelectionIsEmpty(StoryRef ref) {
    Story* s = storyOf(ref);
    return !s || s->selectionStart() == s->selectionEnd();
}

void setStorySelection(StoryRef ref, int32_t start, int32_t end, int32_t redraw) {
    Story* s = storyOf(ref);
    if (!s || !s->textStore()) return;
    // The drawing object must be registered before the selection moves, because the buffer
    // registry calls it to take the old selection off the screen and to draw the new one.
    installTextSelectionDrawing();
    // Only the low 16 bits of redraw count: 0x10000 asks for no redraw.
    s->textStore()->setSelection(s->buffer(), start, end, int16_t(redraw) != 0);
}

void setCurrentStorySelection(int32_t start, int32_t end, int32_t redraw) {
    setStorySelection(storyRefOfTextBox(textBoxOf(currentItem())), start, end, redraw);
}

// Prototype items have no text box of their own here: they all answer with the one shared
// prototype box. Other items, null included, come back unchanged.
ItemObject* selectionBoxOf(ItemObject* item) {
    if (item && isPrototypeItem(prototypeItems(), item)) return &prototypeItems().textBox;
    return item;
}

// Searches outward from the box in both directions, so it finds the view's current item wherever
// it stands in the chain. An item that is not a text box matches only itself.
bool chainHoldsViewItem(const LayoutView* view, const ItemObject* box) {
    if (!view || !box) return false;
    const ItemObject* current = view->currentItem();
    if (current == box) return true;
    if (box->kind != kItemTextBox || !current) return false;
    int steps = 0;
    for (const ItemObject* b = box->previousBox; b && steps < kChainStepLimit; b = b->previousBox, ++steps)
        if (b == current) return true;
    steps = 0;
    for (const ItemObject* b = box->nextBox; b && steps < kChainStepLimit; b = b->nextBox, ++steps)
        if (b == current) return true;
    return false;
}

// The static object outlives the registration, and repeated calls register the same one, so
// callers install it freely before they need it.
void installTextSelectionDrawing() {
    static BoxSelectionDrawing drawing;
    setTextSelectionDrawing(&drawing);
}

// ---- Activation ----

void activateTextSelection(ItemObject* item) {
    TextBoxItem* box = textBoxOf(item);
    const StoryRef ref = storyRefOfTextBox(box);
    Story* s = storyOf(ref);
    if (!s) return;
    installTextSelectionDrawing();
    // Activation does not stack: a story that is already active keeps its count and its highlight.
    // The count is set before the toggle because toggleStoryHighlight picks the active or inactive
    // mode from it. No caret is drawn here; blinkTextCaret brings it up later.
    if (s->selectionActive == 0) {
        state().caretVisible = 0;
        s->selectionActive = 1;
        toggleSelectionHighlight(ref);
    }
    refreshSelectionAttributes(ref);
}

void deactivateTextSelection(ItemObject* item) {
    TextBoxItem* box = textBoxOf(item);
    const StoryRef ref = storyRefOfTextBox(box);
    Story* s = storyOf(ref);
    if (!s || s->selectionActive == 0) return;
    // Only the step to zero changes the screen. The count is already zero when the highlight is
    // toggled below, so that toggle goes out in the inactive mode.
    if (--s->selectionActive != 0) return;
    // Waiting composition is carried out before the highlight or caret is toggled, unless the
    // item's option is disabled.
    if (!itemOptionDisabled(box)) flushPendingRecomposition(0);
    // The box's own story, whether or not the box is the current item.
    if (!storySelectionIsEmpty(ref)) {
        toggleSelectionHighlight(ref);
    } else if (state().caretVisible) {
        // toggleTextCaret(nullptr) works on the current item, so the box is made current for this
        // block. Passing the box itself would not do: a caret shown in another box of its chain
        // would then be refused.
        CurrentItemSwitch current(box);
        toggleTextCaret(nullptr);
    }
    state().caretVisible = 0;
}

bool textSelectionHidden(const Story* story) { return story && story->selectionHideCount > 0; }

void hideTextSelection(ItemObject* item) {
    TextBoxItem* box = textBoxOf(item);
    Story* s = storyOfBox(box);
    if (!s) return;
    // The caret on screen is the current item's: only that story's is removed.
    const bool caretOfStory = storyOfBox(currentItem()) == s;
    // Only the first of nested hides touches the screen. The count is raised after the toggles,
    // because toggleSelectionHighlight and toggleTextCaret do nothing for a story that is already
    // hidden.
    if (s->selectionHideCount == 0) {
        if (!storySelectionIsEmpty(s->ref())) {
            toggleSelectionHighlight(s->ref());
        } else if (state().caretVisible && caretOfStory) {
            toggleTextCaret(nullptr);
        }
    }
    ++s->selectionHideCount;
}

void showTextSelection(ItemObject* item) {
    TextBoxItem* box = textBoxOf(item);
    Story* s = storyOfBox(box);
    if (!s || s->selectionHideCount == 0) return;
    // Lowered before anything is drawn, for the toggles ignore a hidden story. With two hides
    // outstanding, the first show only brings the count from 2 to 1 and the second draws. A show
    // without a hide was turned away above.
    if (--s->selectionHideCount != 0) return;
    if (!storySelectionIsEmpty(s->ref())) {
        toggleSelectionHighlight(s->ref());
    } else if (s->selectionActive && !state().caretVisible && storyOfBox(currentItem()) == s) {
        toggleTextCaret(nullptr);
    }
}

// ---- Highlights and caret ----

void toggleSelectionHighlight(StoryRef ref) {
    // A null reference stands for the story of the current item.
    if (!ref) ref = storyRefOfTextBox(textBoxOf(currentItem()));
    Story* s = storyOf(ref);
    if (!s || textSelectionHidden(s)) return;
    toggleStoryHighlight(ref, kHighlightFromState);
}

int32_t toggleStoryHighlight(StoryRef ref, int16_t mode) {
    ApiCall call;
    Story* s = storyOf(ref);
    if (!s) return call.fail(kApiNoObject);
    if (mode < kHighlightFromState || mode > kHighlightInactive) return call.fail(kApiOutOfRange);
    // The mode is settled once, before the walk, so all boxes of the story get the same one even
    // if a listener changes the active count.
    if (mode == kHighlightFromState) mode = s->selectionActive ? kHighlightActive : kHighlightInactive;
    // A listener may change the set while it draws; walk a copy.
    const std::set<ItemObject*> boxes = s->tables()->attachedItems(s);
    // Each attached box is sent the whole range of the selection, not just the part that it shows.
    for (ItemObject* box : boxes) broadcastHighlight(box, s->selectionStart(), s->selectionEnd(), mode, 1);
    return 0;
}

int32_t highlightTextRange(ItemObject* box, int32_t start, int32_t end, int16_t flag, int16_t mode) {
    ApiCall call;
    Story* s = storyOfBox(box);
    if (!box || !s) return call.fail(kApiNoObject);
    // The end may lie below the start; both lie within the text.
    const int32_t count = s->characterCount();
    // A position equal to the count is allowed: it is the end of the text.
    if (start < 0 || start > count) return call.fail(kApiOutOfRange);
    if (end < 0 || end > count) return call.fail(kApiMissingArgument1);
    if (mode < kHighlightFromState || mode > kHighlightInactive) return call.fail(kApiOutOfRange);
    if (mode == kHighlightFromState) mode = s->selectionActive ? kHighlightActive : kHighlightInactive;
    broadcastHighlight(selectionBoxOf(box), start, end, mode, flag);
    return 0;
}

void toggleTextCaret(ItemObject* item) {
    // A call without an item accepts the caret in whichever box of the chain shows it; a call with
    // an item draws only when that very box shows it.
    const bool anyBox = item == nullptr;
    if (!item) item = currentItem();
    if (!item) return;
    TextBoxItem* box = textBoxOf(item);
    if (!box || (box->flagsWord & kItemFlagHidesCaret)) return;
    Story* s = storyOfBox(box);
    if (!s) return;
    TextSelectionState& st = state();
    if (!textSelectionHidden(s)) {
        LayoutView* view = viewOfBox(box);
        // The current port steps in only for a view that has no port; without a view nothing is
        // drawn at all.
        DrawingPort* port = view && view->port() ? view->port() : PortCurrent();
        const uint8_t wasVisible = st.caretVisible;
        // Cleared before the attempt, so a caret that cannot be placed or drawn ends as not
        // visible. A successful draw over a visible caret has erased it and leaves 0; over an
        // invisible one it leaves 1.
        st.caretVisible = 0;
        FixedPoint caret{};
        int32_t lineIndex = -1;
        bool found = false;
        TextBoxItem* shown = caretLocation(box, s->selectionStart(), (s->flags & kStoryFlagCaretAffinity) != 0,
                                           &caret, &lineIndex, &found);
        if (view && shown && found && (anyBox || shown == box) && viewOfBox(shown) == view &&
            drawCaretSegment(view, port, shown, lineIndex, caret))
            st.caretVisible = wasVisible ? 0 : 1;
    }
    // The time is taken even when nothing was drawn, so blinkTextCaret waits a full interval
    // before it tries again.
    st.lastCaretToggle = caretTicksNow();
}

// Asks about the caret's place only: the answer can be true while the caret is blinked off, hidden
// or scrolled out of the visible area. A null item gives false and does not stand for the current
// one.
bool textCaretInView(const LayoutView* view, ItemObject* item) {
    TextBoxItem* box = item ? textBoxOf(item) : nullptr;
    Story* s = box ? storyOfBox(box) : nullptr;
    if (!view || !s) return false;
    FixedPoint caret{};
    int32_t lineIndex = -1;
    bool found = false;
    TextBoxItem* shown = caretLocation(box, s->selectionStart(), (s->flags & kStoryFlagCaretAffinity) != 0, &caret,
                                       &lineIndex, &found);
    return shown && found && viewOfBox(shown) == view;
}

// Leaves the shared caret state and the blink time alone. The caller must repeat the call with the
// same place, and with the view and text unchanged, to take the caret away.
bool toggleCaretAt(LayoutView* view, ItemObject* item, int32_t position, bool atLineEnd) {
    TextBoxItem* box = textBoxOf(item);
    if (!view || !box) return false;
    FixedPoint caret{};
    int32_t lineIndex = -1;
    bool found = false;
    TextBoxItem* shown = caretLocation(box, position, atLineEnd, &caret, &lineIndex, &found);
    return shown && found && drawCaretSegment(view, view->port(), shown, lineIndex, caret);
}

void blinkTextCaret() {
    TextBoxItem* box = textBoxOf(currentItem());
    const StoryRef ref = storyRefOfTextBox(box);
    Story* s = storyOf(ref);
    if (!s || s->selectionActive == 0 || !storySelectionIsEmpty(ref)) return;
    const uint32_t now = caretTicksNow();
    // The system's interval is converted to the same sixtieths: 530 ms become 31. When blinking is
    // switched off the system answers INFINITE, which becomes 257698037 ticks, about 49 days.
    const uint32_t blink = uint32_t(uint64_t(GetCaretBlinkTime()) * 3 / 50);
    // The unsigned difference is the time since the last toggle. The caret also rests while any
    // tool other than the content tool is pending.
    if (now - state().lastCaretToggle >= blink && pendingTool == kContentTool) toggleTextCaret(nullptr);
}

void chooseTextCursor(ItemObject* item, FixedPoint point) {
    (void)point;
    TextBoxItem* box = textBoxOf(item);
    if (!box) return;
    Story* s = storyOfBox(box);
    if (s && s->buffer() && s->buffer()->listeners().busy != 0) {
        SetCursorById(kCursorTextBusy);
        return;
    }
    // The direction of the text at the point: the item's matrix carries the text of every
    // kind of box here, lines and paths included, and a box's text angle turns it further.
    FixedMatrix m;
    textOnPageMatrix(box, &m);
    const FixedPoint p0 = transformPoint(0, 0, &m);
    // A second point one unit along the text; subtracting the first takes the matrix's offset out
    // and leaves only the direction.
    const FixedPoint p1 = transformPoint(0, kFixedOne, &m);
    // FixedAtan2 (y, x) in 16.16 radians, turned into 16.16 degrees.
    const double y = double(p1.h - p0.h), x = double(p0.v - p1.v);
    const int64_t radians = std::llround(std::atan2(y, x) * 65536.0);
    const Fixed degrees = Fixed(radians * 180 * 65536 / kFixedPi);
    SetCursorById(textCursorForDirection(degrees + kFixedQuarterTurn));
}

int32_t textCursorForDirection(Fixed degrees) {
    // The 22 added centres the bands on the main directions, and the remainder by 180 treats
    // opposite directions alike. Level text arrives as 180: 180 + 22 = 202, then 22, the upright
    // cursor. Text running straight down arrives near 270 and gives a band near 112, the sideways
    // one. The smallest input from chooseTextCursor, about -90, gives -68 and is lifted to 292
    // first, as a remainder of a negative number would stay negative.
    int32_t band = (degrees >> 16) + 22;
    if (band < 0) band += 360;
    band %= 180;
    return band <= 45    ? kCursorTextUpright
           : band <= 90  ? kCursorTextRising
           : band <= 135 ? kCursorTextSideways
                         : kCursorTextFalling;
}

// ---- Composition of boxes ----

bool boxNeedsComposing(const ItemObject* item) {
    // The cast only satisfies asTextBox; nothing is changed through it. Items that are no text
    // boxes never need composing.
    const TextBoxItem* box = asTextBox(const_cast<ItemObject*>(item));
    return box && box->lines.lineListState() != kLineListComposed;
}

void invalidateComposition(ItemObject* item, int32_t modeWord) {
    if (!item) return;
    const int16_t mode = int16_t(modeWord);
    std::optional<DocumentSwitch> documentSwitch;
    // The item's document stays switched in until the function returns, recursive calls included.
    if (DocumentRecord* document = documentOfItem(item)) documentSwitch.emplace(document->documentIndex);
    // Set for text boxes in all modes, even where the lines are kept. recomposeBox clears it.
    if (item->kind == kItemTextBox) item->compositionInvalid = 1;

    TextBoxItem* box = asTextBox(item);
    if (mode != kInvalidateMoved && box) {
        Story* s = storyOfBox(box);
        const bool counted = s && s->buffer() && s->buffer()->editCount() != 0;
        // Modes 0 and 1 reset the lines whatever the story holds; the recompose mode does so only
        // when the buffer's edit count is not zero.
        if (mode == 0 || mode == 1 || counted) {
            // Listeners are told before the reset, while the old lines can still be read.
            notifyItemChange(box, kItemCompositionEvent, mode != 0);
            box->lines.reset();
            if (mode != 0) {
                box->lines.state = box->previousBox ? kFirstLineWaitsForChain : kFirstLineOwnStart;
                box->lines.linesMovedBack = 0;
                box->lines.flag = 0;
            }
        }
    }
    if (item->kind == kItemSpread) {
        auto* spread = static_cast<SpreadRecord*>(item);
        // A spread hands its mode on to the items in its list, so in the moved mode each of them
        // in turn looks for the boxes it overlaps.
        for (ItemObject* i = spread->firstItem; i; i = i->next) invalidateComposition(i, mode);
    } else if (mode == kInvalidateMoved) {
        FixedRect bounds;
        ItemGetBounds(item, &bounds);
        auto* spread = dynamic_cast<SpreadRecord*>(item->spreadLink);
        // Only items that come before the moved one in the spread's list are examined. An item
        // without a spread link yields null here and the loop does not run.
        for (ItemObject* i = spread ? spread->firstItem : nullptr; i && i != item; i = i->next) {
            if (i->kind != kItemTextBox || i->nextBox || i->previousBox) continue;
            Story* s = storyOfBox(i);
            if (!s || !s->buffer() || s->buffer()->editCount() == 0) continue;
            FixedRect other;
            ItemGetBounds(i, &other);
            // Strict comparisons: boxes that merely share an edge, one ending at 100 and the other
            // starting at 100, do not meet.
            const bool meet = other.left < bounds.right && bounds.left < other.right && other.top < bounds.bottom &&
                              bounds.top < other.bottom;
            // The recursion ends there, because the recompose mode does not look for overlapping
            // boxes.
            if (meet) invalidateComposition(i, kRecomposeMode);
        }
    }
}

void invalidateAllSpreads(DocumentRecord* document) {
    if (!document) return;
    // Spreads are numbered from 1, the masters first and the document's own after them, so one
    // loop over the sum reaches both. The flush waits until all are invalidated.
    const int32_t spreads = spreadCountOf(*document, true) + spreadCountOf(*document, false);
    for (int32_t n = spreads; n >= 1; --n)
        if (SpreadRecord* spread = spreadRecordAt(*document, n)) invalidateComposition(spread, kRecomposeMode);
    flushPendingRecomposition(0);
}

int32_t boxTextLength(ItemObject* item, int16_t recompose) {
    TextBoxItem* box = textBoxOf(item);
    if (!box) return 0;
    LineItemList& lines = box->lines;
    const bool needs = boxNeedsComposing(box);
    // Composed lines give the length when there are some, or when composing is allowed and could
    // produce them. Otherwise it is estimated from where texts start: a box starting at 120 whose
    // successor starts at 300 holds 180 characters, and the last box runs to the story's end.
    if (lines.lineCount() > 0 || ((!box->nextBox || needs) && recompose)) {
        if (needs && recompose) recomposeTextBox(box);
        return std::max(lastLineEnd(lines), 0);
    }
    const int32_t first = lines.textStart();
    int32_t end = 0;
    if (TextBoxItem* next = asTextBox(box->nextBox)) {
        end = next->lines.textStart();
    } else if (Story* s = storyOfBox(box)) {
        end = s->characterCount();
    }
    // Starts that are out of date can lie in the wrong order; the length is then 0, never
    // negative.
    return std::max(end - first, 0);
}

int32_t boxStartComposed(ItemObject* item, int16_t recompose) {
    TextBoxItem* box = textBoxOf(item);
    // The first box of a chain, or one outside a chain, starts at 0 and is not composed for it,
    // even when recompose is set.
    if (!box || !box->previousBox) return 0;
    if (recompose && boxNeedsComposing(box)) recomposeTextBox(box);
    return box->lines.textStart();
}

void recomposeBox(ItemObject* item) {
    if (!item) return;
    // The count rises and the invalid mark goes for items of any kind; only those with a story are
    // queued below.
    ++item->recomposeCount;
    item->compositionInvalid = 0;
    TextBoxItem* box = textBoxOf(item);
    Story* s = storyOfBox(box);
    if (!s) return;
    const int32_t first = box->lines.textStart();
    // The length is taken without composing, and is at least 1 so that an empty box still queues a
    // range that is not empty.
    const int32_t length = std::max(boxTextLength(box, 0), 1);
    s->tables()->queueStoryRecomposition(s, first, first + length, kRecomposeMode);
}

int32_t locateTextPosition(ItemObject** boxInOut, int32_t* position, int16_t searchChain, FixedPoint* origin,
                           FixedRect* extra) {
    ApiCall call;
    if (!boxInOut || !position) return call.fail(kApiMissingArgument1);
    TextBoxItem* box = textBoxOf(*boxInOut);
    if (!box) return call.fail(kApiNoObject);
    if (searchChain) {
        box = asTextBox(firstBoxOfChain(box));
        for (int steps = 0; box && steps < kChainStepLimit; ++steps) {
            if (boxNeedsComposing(box)) recomposeTextBox(box);
            TextBoxItem* next = asTextBox(box->nextBox);
            if (!next) break;
            if (boxNeedsComposing(next)) recomposeTextBox(next);
            // The next box was composed just above, since its start is only reliable then. The
            // walk stops at the last box that starts at or before the position: with starts 0, 120
            // and 300, position 119 stays in the first box and 120 goes to the second. On success
            // the caller's position is replaced by the start of the box found.
            if (next->lines.textStart() > *position) break;
            box = next;
        }
        if (!box) return call.fail(kApiNoObject);
    }
    recomposeTextBox(box);
    *boxInOut = box;
    *position = box->lines.textStart();
    const FixedRect area = textAreaOf(box);
    if (origin) *origin = FixedPoint{area.top, area.left};
    if (extra) *extra = area;
    return 0;
}

IntRect textRangeRectangle(ItemObject** item, int32_t start, int32_t end) {
    IntRect out{0, 0, 0, 0};
    TextBoxItem* box = textBoxOf(*item);
    if (!box) return out;
    // The ends may come in either order. The caller's item changes only on success, to the box
    // that the rectangle lies in.
    if (end < start) std::swap(start, end);
    if (!rangeRectShort(start, end, &out, &box)) return IntRect{0, 0, 0, 0};
    *item = box;
    return out;
}

int32_t textRangeBounds(int32_t start, int32_t end, IntRect* out, ItemObject** boxRef) {
    ApiCall call;
    if (!out || !boxRef) return call.fail(kApiMissingArgument1);
    ItemObject* box = textBoxOf(*boxRef);
    if (!box) return call.fail(kApiNoObject);
    // The rectangle lies in the box that shows the range's start: its own transform maps it.
    IntRect r = textRangeRectangle(&box, start, end);
    // A range in a line shape can come out with no height; one unit is added so that the mapping
    // has something to enclose.
    if (hasLineShape(box) && r.top == r.bottom) ++r.bottom;
    if (const std::optional<FixedMatrix> m = rangeMatrix(box)) {
        FixedRect mapped;
        transformRectBounds(&mapped, fixedOf(r), *m);
        // Edges are rounded outwards and then widened by one unit: a mapped left of 10.25 becomes
        // 9 and a right of 50.25 becomes 52. The sums are in 64 bits so that rounding up cannot
        // overflow.
        const int64_t v[4] = {int64_t(mapped.left >> 16) - 1, int64_t(mapped.top >> 16) - 1,
                              ((int64_t(mapped.right) + 0xFFFF) >> 16) + 1, ((int64_t(mapped.bottom) + 0xFFFF) >> 16) + 1};
        // Bounds that 16-bit units cannot hold give nothing, never cut values.
        if (std::any_of(std::begin(v), std::end(v), [](int64_t e) { return e < INT16_MIN || e > INT16_MAX; }))
            r = IntRect{0, 0, 0, 0};
        else
            r = {int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3])};
    }
    *out = r;
    *boxRef = box;
    return 0;
}

int32_t textRangeShape(int32_t start, int32_t end, ShapeHandle* out, ItemObject** boxRef) {
    ApiCall call;
    if (!out || !boxRef) return call.fail(kApiMissingArgument1);
    ItemObject* box = textBoxOf(*boxRef);
    if (!box) return call.fail(kApiNoObject);
    FixedRect r = fixedOf(textRangeRectangle(&box, start, end));
    if (hasLineShape(box) && r.top == r.bottom) r.bottom += kFixedOne;
    const std::optional<FixedMatrix> m = rangeMatrix(box);
    // The unit of margin is added before the transform, so it turns and scales with the text.
    // textRangeBounds adds its margin after the mapping, so the two areas can differ.
    if (m) r = {r.top - kFixedOne, r.left - kFixedOne, r.bottom + kFixedOne, r.right + kFixedOne};
    ShapeHandle shape = newRectShape(r);
    // On failure the caller's shape and box are left as they were. On success the new shape is
    // handed out and no reference to it is kept here.
    if (!shape) return call.fail(kApiStorageFailure);
    if (m) transformShape(shape, &*m);
    *out = shape;
    *boxRef = box;
    return 0;
}

namespace {
// How far an edge pair [a, b) must move to lie within [low, high): none when it does; a
// pair longer than the room shows its start.
int64_t moveIntoRoom(double a, double b, int32_t low, int32_t high) {
    // For a room from 2 to 98, the pair 90 to 110 must move 12, the pair -5 to 10 must move -7,
    // and the pair 50 to 200, too long to fit, moves 48 so that its start stands at 2. Fractions
    // round away from the room, so the edge ends up fully inside.
    if (a >= low && b <= high) return 0;
    if (b - a > high - low || a < low) return static_cast<int64_t>(std::floor(a)) - low;
    return static_cast<int64_t>(std::ceil(b)) - high;
}
}  // namespace

void scrollRangeIntoView(LayoutView& view, ItemObject* box, int32_t start, int32_t end) {
    double x = 0, y = 0;
    IntRect bounds{};
    ItemObject* located = box;
    // The range's start may lie in a later box of the chain: that box's spread places it.
    if (textRangeBounds(start, end, &bounds, &located) != 0 || !itemSpreadOriginInView(view, located, &x, &y)) return;
    // The visible area less 2 pixels on every side: the range ends inside it.
    const IntRect content = viewContentRect(view);
    const int32_t left = content.left + 2, topEdge = content.top + 2, right = content.right - 2, bottom = content.bottom - 2;
    if (right <= left || bottom <= topEdge) return;
    // A scale of zero or less is taken as 1.
    const double scale = view.viewScale() > 0 ? view.viewScale() / 65536.0 : 1.0;
    const int64_t dh = moveIntoRoom(x + bounds.left * scale, x + bounds.right * scale, left, right);
    const int64_t dv = moveIntoRoom(y + bounds.top * scale, y + bounds.bottom * scale, topEdge, bottom);
    // The target is held between 0 and the scroll limit. A negative limit is raised to 0 first,
    // because clamp needs its upper bound not to lie below its lower one.
    const int64_t h = std::clamp<int64_t>(int64_t{view.horizontalScroll} + dh, 0, std::max(view.horizontalScrollLimit, 0));
    const int64_t v = std::clamp<int64_t>(int64_t{view.verticalScroll} + dv, 0, std::max(view.verticalScrollLimit, 0));
    // scrollViewBy gets the old position minus the new one: moving from 100 to 112 passes -12. A
    // position already pinned at its limit causes no scroll.
    if (h != view.horizontalScroll || v != view.verticalScroll)
        scrollViewBy(view, static_cast<int32_t>(view.horizontalScroll - h), static_cast<int32_t>(view.verticalScroll - v), nullptr, 0);
}

int32_t showTextRangeInView(LayoutView* view, ItemObject* item, int32_t start, int32_t end) {
    ApiCall call;
    ItemObject* box = textBoxOf(item);
    if (!box) return call.fail(kApiOutOfRange);
    if (start < 0) return call.fail(kApiMissingArgument1);
    if (end < 0) return call.fail(kApiMissingArgument2);
    // The registry is asked before the view is first used, so a pointer to a view that is no
    // longer registered is refused without being followed.
    if (!view || !viewRegistry().holds(view)) return call.fail(kApiNoObject);
    // A copy, because locateTextPosition overwrites it with the start of the box, while the
    // range's own start is needed for the scrolling.
    int32_t position = start;
    if (locateTextPosition(&box, &position, 1, nullptr, nullptr) != 0) return lastErrorCode();
    // The view scrolls to the page of the box that holds the range's start.
    if (auto* spread = dynamic_cast<SpreadRecord*>(box->spreadLink)) view->setScrollPage(spread->firstPageNumber);
    // Comes after the page is set: scrollRangeIntoView does nothing when the view does not show
    // the box's spread.
    scrollRangeIntoView(*view, box, start, end);
    return 0;
}

int32_t showBoxTextRange(LayoutView* view, ItemObject* box, int32_t start, int32_t end) {
    return showTextRangeInView(view, box, start, end);
}

TextStateAnswer ensureTextStateAt(StoryRef ref, int32_t position) {
    TextStateAnswer answer;
    Story* s = storyOf(ref);
    if (!s) return answer;
    // The run cache counts only while the bypass is off and the selected text state has its
    // tables. The answer then names the story in cached; otherwise loaded tells how loading went,
    // and without a story neither is set.
    const bool cacheUsable = !state().textStateCacheBypass && textStateGlobals().selected.tables != nullptr;
    if (cacheUsable && s->runCacheCovers(position)) {
        answer.cached = s;
        return answer;
    }
    answer.loaded = loadCharacterFormatAt(ref, position);
    return answer;
}

// ---- Releasing a box's text ----

void releaseBoxStory(ItemObject* item) {
    TextBoxItem* box = asTextBox(item);
    if (!box) return;
    if (countHookHandlers(kHookBoxStoryReleased) > 0) {
        // The block is built only when a module listens, and the call comes first, while the box
        // still has its story and links.
        uint32_t block[4] = {};
        block[2] = ObjectRefOf(box);
        callHookHandlers(kHookAllModules, kHookBoxStoryReleased, block, 0, nullptr);
    }
    // The queue must forget the box before its text goes, or a later flush would compose a box
    // that no longer has any.
    removePendingRecomposition(box);
    const StoryRef ref = storyRefOfTextBox(box);
    Story* s = storyOf(ref);
    if (s && s->buffer()) {
        // The hold ends with this block, before the story is detached below: that may destroy the
        // story and its buffer, and the destructor still needs the buffer's registry.
        BufferBusy busy(s->buffer()->listeners(), box);
        deleteAnchoredItemsOfChain(box);
    }
    // The box gives up its use of the story (attached under the chain's reason), so the
    // tables forget the box and the last use destroys the story.
    TextAttributeTables* tables = s ? s->tables() : nullptr;
    // The tables were fetched beforehand because the story may no longer exist after this call;
    // from here on only the tables and the box are used.
    if (tables) tables->detachStory(ref, kReasonBoxChain, box);
    // A box that showed the story without holding it keeps no link either.
    if (tables && tables->storyOfItem(box)) tables->swapItemLink(box, StoryRef());
    releaseTextBoxBlock(box);
    box->storyEmpty = 1;
}

void releaseTextBoxContent(ItemObject* item) {
    TextBoxItem* box = asTextBox(item);
    if (!box) return;
    DocumentRecord* document = documentOfItem(box);
    std::optional<DocumentSwitch> documentSwitch;
    // The switch lasts to the end of the function, so the handles and caches at the bottom are
    // also released with the box's document switched in.
    if (document) documentSwitch.emplace(document->documentIndex);
    const bool readOnlyOrClosing =
        document && (document->readOnly || (document->project && document->project->closing));
    auto announce = [&] {
        if (document && !readOnlyOrClosing) broadcastNotification(*document, TextBoxRemovedNotification(document, box));
    };
    // In a read-only or closing document the chain is not mended and nobody is told. The first box
    // of a chain gives up the story; the later ones only delete their anchored items.
    if (readOnlyOrClosing) {
        if (!box->previousBox && storyRefOfTextBox(box))
            releaseBoxStory(box);
        else
            deleteAnchoredItemsOfChain(box);
    } else if (!state().documentOpenSettled) {
        if (!box->previousBox) releaseBoxStory(box);
        announce();
    } else if (box->previousBox || box->nextBox) {
        // A linked box is taken out of its chain so that its neighbours can go on with the story;
        // this branch makes no announcement itself.
        breakTextChain(box, kTakeBoxOutOfChain, 0);
    } else {
        releaseBoxStory(box);
        announce();
    }
    // These releases follow all four branches, since they belong to the box and not to its story.
    releaseAuxHandle(box);
    if (hasLineShape(box)) releasePathCache(box);
    disposeHandleRef(&box->runaroundShapeCache);
}
