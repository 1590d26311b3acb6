// The selection and caret of text boxes: selection storage and its redraw through the
// highlight broadcast, the add-on highlight entries, the caret drawn not-exclusive-or into
// a view's raster, the counted hiding, and the lengths and starts of composed boxes.
#include "text/editing/text_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "document/document_listener.h"
#include "document/document_record.h"
#include "document/view_control.h"
#include "items/current_item.h"
#include "items/item_geometry.h"
#include "items/item_queries.h"
#include "items/prototype_items.h"
#include "document/layout_view.h"
#include "text/composition/composition_text_state.h"
#include "text/editing/text_positions.h"
#include "text/stories/story_reasons.h"
#include "text/tests/text_line_fixture.h"
#include "toolbox/api_error.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/interface_requests.h"
#include "toolbox/tests/memory_canvas.h"
#include "undo/box_contents.h"
#include "undo/undo_stack.h"
#include "document/document_pages.h"
#include "document/tests/layout_fixtures.h"
#include "geometry/shape_bounds.h"
#include "items/item_reference.h"
#include "modules/hook_bus.h"
#include "text/text_composition.h"
#include "toolbox/object_refs.h"

namespace {

// A document listener that draws highlights: it keeps every event it gets.
class HighlightProbe : public DocumentListener, public TextHighlightListener {
public:
    // The event is copied, with its box pointer. The tests compare that pointer by address and do
    // not follow it.
    void drawTextHighlight(const TextHighlightEvent& event) override { events.push_back(event); }
    std::vector<TextHighlightEvent> events;
};

// The tests share process-wide state here: textSelectionState(), the current item, the virtual
// clock and the text state globals. SetUp and TearDown reset the selection state, and TearDown
// clears the current item. A test that changes the clock, the tool or the blink time has to put it
// back itself. A box under test is usually also made the current item, because several entries
// find their story through the current item.
class TextSelection : public TextLineFixture {
protected:
    // The base fixture comes first, since it supplies the document whose record is looked up here.
    // The probe is added last, so events sent while the document is being made are not recorded.
    void SetUp() override {
        TextLineFixture::SetUp();
        textSelectionState() = {};
        record = documentTable().documentAtIndex(document_.index());
        ASSERT_NE(record->layoutView, nullptr);
        addDocumentListener(*record, &probe);
    }
    // The order matters. The probe leaves the listener list before it is destroyed with the
    // fixture, and the view lets go of the port before PortDispose frees it. The extra boxes and
    // the main box lose their story before the base class takes the stories down. The main box is
    // detached only if it exists and is attached, because not every test calls makeTwoLineBox.
    void TearDown() override {
        storeCurrentItem(nullptr);
        removeDocumentListener(*record, &probe);
        if (record->layoutView) record->layoutView->setPort(nullptr);
        if (port) PortDispose(port);
        for (auto& b : extra) tables->swapItemLink(b.get(), StoryRef());
        if (box && story && tables->itemIsAttached(box.get())) tables->detachStory(story->ref(), kReasonBoxChain, box.get());
        textSelectionState() = {};
        TextLineFixture::TearDown();
    }

    // A box of two lines ("first line " and "second"), attached to its story.
    void makeTwoLineBox() {
        // The text has 17 characters: 0 to 11 on the first line and 11 to 17 on the second. The
        // box has its left edge at 10 and its top at 20. The second line starts 15 below the
        // first, so its top lies at 35 on the page. The pixel and rectangle tests work from these
        // numbers.
        makeBox(u"first line second", 10, 20, 120, 60);
        addLine(0, 11, 0);
        addLine(11, 17, 15);
        // The lines are laid by hand, and state 1 marks them as they would stand after composing.
        // Invalidation later replaces it with 0, 3 or 4.
        box->lines.state = 1;
        tables->attachStory(story->ref(), kReasonBoxChain, box.get());
    }
    // The view draws into a canvas of its own.
    void giveViewACanvas() {
        // The port belongs to the fixture and the view merely borrows it. Tests that compare
        // pixels call this first, as the caret would otherwise have no canvas to show on.
        port = PortNew(canvas.dc);
        record->layoutView->setPort(port);
    }
    // Copies the raster row by row, so pixel (x, y) is at index y * 200 + x. The tests use this to
    // turn an index back into a place: i % 200 is the column and i / 200 the row.
    std::vector<uint32_t> pixels() {
        Raster& r = canvas.raster();
        std::vector<uint32_t> out;
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) out.push_back(r.raw(x, y));
        return out;
    }
    // Counts the pixels that differ from an earlier copy. Both copies come from the same canvas,
    // so they have the same length; each comparison adds 0 or 1.
    int changedPixels(const std::vector<uint32_t>& before) {
        const std::vector<uint32_t> now = pixels();
        int n = 0;
        for (size_t i = 0; i < now.size(); ++i) n += now[i] != before[i];
        return n;
    }

    DocumentRecord* record = nullptr;
    HighlightProbe probe;
    // The width of 200 is written out in the index arithmetic of the caret tests, so a change here
    // has to be made there too.
    MemoryCanvas canvas{200, 120};
    DrawingPort* port = nullptr;
    // Further boxes of a chain or of another story. Each box has its own allocation, so a pointer
    // taken with get() stays good while the vector grows.
    std::vector<std::unique_ptr<TextBoxItem>> extra;
};

TEST_F(TextSelection, SelectionsAreStoredAndNullStoriesIgnored) {
    makeTwoLineBox();
    EXPECT_TRUE(storySelectionIsEmpty(StoryRef()));
    setStorySelection(StoryRef(), 1, 2, 1);  // nothing happens
    setStorySelection(story->ref(), 3, 8, 0);
    EXPECT_EQ(story->selectionStart(), 3);
    EXPECT_EQ(story->selectionEnd(), 8);
    EXPECT_FALSE(storySelectionIsEmpty(story->ref()));
    EXPECT_TRUE(probe.events.empty()) << "without redraw nothing is drawn";

    // From here the story is found through the current item, not passed in. 5 to 5 is a caret,
    // which counts as an empty selection.
    storeCurrentItem(box.get());
    setCurrentStorySelection(5, 5, 0);
    EXPECT_TRUE(storySelectionIsEmpty(story->ref()));
    // A prototype item stands for the prototype text box, which shows no story here.
    storeCurrentItem(&prototypeItems().group);
    // The story keeps the 5 set above, which shows that the call did not fall back to the box that
    // was current before.
    setCurrentStorySelection(1, 2, 0);
    EXPECT_EQ(story->selectionStart(), 5);
}

TEST_F(TextSelection, ARedrawnSelectionRemovesTheOldHighlightAndDrawsTheNew) {
    makeTwoLineBox();
    storeCurrentItem(box.get());
    // The active byte decides the mode of the redraw: 1 gives kHighlightActive, as checked in the
    // loop below.
    story->selectionActive = 1;
    // The first selection is set without redraw, so the two events counted next both come from the
    // second call: one for 2 to 6 and one for 4 to 9.
    setStorySelection(story->ref(), 2, 6, 0);
    setStorySelection(story->ref(), 4, 9, 1);
    ASSERT_EQ(probe.events.size(), 2u);
    EXPECT_EQ(probe.events[0].start, 2) << "the old range is drawn again (removed) first";
    EXPECT_EQ(probe.events[0].end, 6);
    EXPECT_EQ(probe.events[1].start, 4);
    EXPECT_EQ(probe.events[1].end, 9);
    for (const TextHighlightEvent& e : probe.events) {
        EXPECT_EQ(e.box, box.get());
        EXPECT_EQ(e.mode, kHighlightActive);
        EXPECT_EQ(e.flag, 1);
    }
    probe.events.clear();
    setStorySelection(story->ref(), 4, 9, 1);
    EXPECT_TRUE(probe.events.empty()) << "an unchanged selection is not redrawn";
    // The redraw is tested as a 16-bit value.
    setStorySelection(story->ref(), 1, 2, 0x10000);
    // The low 16 bits of 0x10000 are 0, so this counts as no redraw although the argument is not
    // zero. The new selection is stored all the same.
    EXPECT_TRUE(probe.events.empty());
    EXPECT_EQ(story->selectionStart(), 1);
}

// The document's layout view hands each highlight to its controls as an item event
// (start, end, flag, mode), and their answer stays in the error pair.
TEST_F(TextSelection, AViewHandsHighlightsToItsControls) {
    // The control is a local object, so it has to be unregistered before the test ends. Otherwise
    // the view would keep a pointer to a dead one.
    makeTwoLineBox();
    struct EventControl : ViewControl {
        int32_t itemEvent(ItemObject* item, int32_t a, int32_t b, int32_t c, int32_t d) override {
            events.push_back({item, a, b, c, d});
            return answer;
        }
        struct Event {
            ItemObject* item;
            int32_t a, b, c, d;
            // Lets EXPECT_EQ compare a whole event, item pointer included, in one step.
            bool operator==(const Event&) const = default;
        };
        std::vector<Event> events;
        int32_t answer = 0;
    } control;
    LayoutView& view = *record->layoutView;
    view.registerControl(&control);
    storeCurrentItem(box.get());
    story->selectionActive = 1;
    setStorySelection(story->ref(), 2, 6, 1);
    ASSERT_FALSE(control.events.empty());
    // Just the last event is compared, so the test does not depend on how many were sent for the
    // change from the empty selection.
    EXPECT_EQ(control.events.back(), (EventControl::Event{box.get(), 2, 6, 1, kHighlightActive}));
    control.answer = 9;
    // The event names its mode before its flag, while the control gets the flag third and the mode
    // fourth. Here {0, 3, inactive, 0} arrives as (0, 3, 0, inactive).
    TextHighlightEvent event{box.get(), 0, 3, kHighlightInactive, 0};
    // Applied straight to the view, without the broadcast, so the control's answer of 9 is the
    // last thing written to the error pair.
    TextHighlightNotification(event).applyTo(view);
    EXPECT_EQ(control.events.back(), (EventControl::Event{box.get(), 0, 3, 0, kHighlightInactive}));
    EXPECT_EQ(lastErrorCode(), 9) << "the control's answer";
    view.unregisterControl(&control);
    // The error pair outlives the test, so the 9 is cleared before another test reads it.
    clearLastError();
}

TEST_F(TextSelection, HighlightEntriesCheckTheirModeAndFollowTheActiveState) {
    makeTwoLineBox();
    // Stored without redraw, so the range 1 to 4 is in place before a case starts and leaves no
    // event behind.
    setStorySelection(story->ref(), 1, 4, 0);
    struct Case {
        int16_t mode;
        uint8_t active;
        int32_t result;
        int16_t drawn;  // 0: nothing
    };
    // Mode 0 follows the story's active byte, 1 forces the active look and 2 the inactive one. The
    // rows for 1 and 2 set the byte the other way, which shows that the mode wins. The values 3
    // and -1 lie just outside the range on either side.
    const Case cases[] = {
        {0, 1, 0, kHighlightActive}, {0, 0, 0, kHighlightInactive}, {1, 0, 0, kHighlightActive},
        {2, 1, 0, kHighlightInactive}, {3, 1, kApiOutOfRange, 0}, {-1, 1, kApiOutOfRange, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        probe.events.clear();
        story->selectionActive = c.active;
        // The two entries share their mode check but not their range: the first draws the stored
        // selection 1 to 4, the second the 7 to 9 passed to it. A good mode therefore gives two
        // events, in that order.
        EXPECT_EQ(toggleStoryHighlight(story->ref(), c.mode), c.result);
        EXPECT_EQ(highlightTextRange(box.get(), 7, 9, 0, c.mode), c.result);
        if (c.drawn == 0) {
            EXPECT_TRUE(probe.events.empty());
            EXPECT_EQ(lastErrorCode(), kApiOutOfRange);
            continue;
        }
        ASSERT_EQ(probe.events.size(), 2u);
        EXPECT_EQ(probe.events[0].mode, c.drawn);
        EXPECT_EQ(probe.events[0].start, 1);
        EXPECT_EQ(probe.events[0].end, 4);
        EXPECT_EQ(probe.events[1].start, 7);
        EXPECT_EQ(probe.events[1].flag, 0);
    }
    EXPECT_EQ(toggleStoryHighlight(StoryRef(), 1), kApiNoObject);
    EXPECT_EQ(toggleStoryHighlight(StoryRef(), 3), kApiNoObject) << "the story is checked before the mode";
    EXPECT_EQ(highlightTextRange(nullptr, 0, 1, 0, 1), kApiNoObject);

    // Both ends lie within the text; the end may lie below the start.
    const int32_t count = story->characterCount();
    struct Range {
        int32_t start, end, result;
    };
    for (const Range& r : {Range{-1, 2, kApiOutOfRange}, Range{count + 1, 2, kApiOutOfRange},
                           Range{2, -1, kApiMissingArgument1}, Range{2, count + 1, kApiMissingArgument1},
                           Range{4, 2, 0}, Range{0, count, 0}}) {
        SCOPED_TRACE(r.start);
        EXPECT_EQ(highlightTextRange(box.get(), r.start, r.end, 0, 1), r.result);
    }
}

TEST_F(TextSelection, EveryAttachedBoxWithADocumentGetsTheHighlight) {
    makeTwoLineBox();
    extra.push_back(std::make_unique<TextBoxItem>(record->documentId));
    extra.push_back(std::make_unique<TextBoxItem>());  // in no document
    // With no document there is no listener list to send to, so this box has to be passed over
    // without making the call fail.
    extra[1]->documentId = -1;
    for (auto& b : extra) tables->attachStory(story->ref(), kReasonBoxChain, b.get());
    setStorySelection(story->ref(), 0, 3, 0);
    ASSERT_EQ(toggleStoryHighlight(story->ref(), 1), 0);
    // A set is used because the test asks which boxes are reached, not how often or in what order.
    std::set<ItemObject*> reached;
    for (const TextHighlightEvent& e : probe.events) reached.insert(e.box);
    EXPECT_EQ(reached, (std::set<ItemObject*>{box.get(), extra[0].get()}));
    // These boxes were attached, not merely linked, so they are detached here with the same
    // reason; TearDown only swaps their links.
    for (auto& b : extra) tables->detachStory(story->ref(), kReasonBoxChain, b.get());
}

TEST_F(TextSelection, AViewHoldsTheChainOfItsCurrentItem) {
    makeTwoLineBox();
    extra.push_back(std::make_unique<TextBoxItem>(record->documentId));
    extra.push_back(std::make_unique<TextBoxItem>(record->documentId));
    TextBoxItem* second = extra[0].get();
    TextBoxItem* other = extra[1].get();
    box->nextBox = second;
    second->previousBox = box.get();
    LayoutView* view = record->layoutView;
    struct Case {
        ItemObject* current;
        ItemObject* box;
        bool holds;
    };
    // The chain is followed both ways: a current second box finds the first through previousBox,
    // and a current first box finds the second through nextBox. A box of the same document outside
    // the chain does not count, and neither does a view with no current item.
    const Case cases[] = {
        {box.get(), box.get(), true}, {second, box.get(), true}, {box.get(), second, true},
        {other, box.get(), false},    {nullptr, box.get(), false}, {box.get(), other, false},
    };
    for (const Case& c : cases) {
        view->setCurrentItem(c.current);
        EXPECT_EQ(chainHoldsViewItem(view, c.box), c.holds);
    }
    EXPECT_FALSE(chainHoldsViewItem(nullptr, box.get()));
    view->setCurrentItem(nullptr);
    // The link points into extra, so it is cut before the fixture lets those boxes go. Other tests
    // that build a chain end in the same way.
    box->nextBox = nullptr;
}

TEST_F(TextSelection, TwoCaretTogglesLeaveTheRasterAsItWas) {
    makeTwoLineBox();
    giveViewACanvas();
    storeCurrentItem(box.get());
    // Position 13 is two characters into the second line, so the caret's column is the box's left
    // edge plus the widths of characters 11 and 12.
    setStorySelection(story->ref(), 13, 13, 0);
    const std::vector<uint32_t> before = pixels();
    // With the virtual clock, time stands still between the toggle and the check, so
    // lastCaretToggle can be compared exactly with caretTicksNow().
    ClockSetVirtual(true);
    ClockAdvanceMillis(1000);
    toggleTextCaret(nullptr);
    EXPECT_EQ(textSelectionState().caretVisible, 1);
    EXPECT_EQ(textSelectionState().lastCaretToggle, caretTicksNow());
    // The caret stands on the second line, from its top to its bottom, at the x of the
    // characters before it: one pixel wide.
    const int changed = changedPixels(before);
    // A line is five quarters of the font size high. The caret is one pixel wide, so the number of
    // changed pixels is its height, give or take one for rounding at the ends.
    const int height = int((fontSize * 5 / 4) >> 16);
    EXPECT_GE(changed, height - 1);
    EXPECT_LE(changed, height + 1);
    const Fixed x = 10 * kFixedOne + advanceOf(11, 13);
    // Adding 0x8000, half a unit in 16.16 fixed point, before the shift rounds to the nearest
    // pixel column instead of cutting off the fraction.
    const int column = int((x + 0x8000) >> 16);
    const int row = 20 + 15 + 2;
    EXPECT_NE(canvas.raster().raw(column, row), before[size_t(row * 200 + column)]);
    // The caret is combined with the pixels by exclusive-or, so drawing it a second time at the
    // same place brings back the old pixels. Position, scroll and port must not change between the
    // two calls, or a trace would stay behind.
    toggleTextCaret(nullptr);
    EXPECT_EQ(textSelectionState().caretVisible, 0);
    EXPECT_EQ(pixels(), before);
    ClockSetVirtual(false);
}

// The caret stands where the view shows the box's spread: its row a band below the first,
// less the scroll position; a box on a spread the view does not show draws none.
// On a text path the caret stands across the path where the drawing lays its place: on
// a line running down the page it lies level, at its distance down the line.
TEST_F(TextSelection, TheCaretOnATextPathStandsAcrossThePath) {
    makeTwoLineBox();
    box->shapeCode = 1;
    // The first value of a point is the vertical one, so the line runs from 10 down to 110 down at
    // 100 across. A caret across it is a level stroke near column 100.
    setItemAnchorPoints(*box, {points(10), points(100)}, {points(110), points(100)});
    giveViewACanvas();
    storeCurrentItem(box.get());
    setStorySelection(story->ref(), 3, 3, 0);
    const std::vector<uint32_t> before = pixels();
    toggleTextCaret(nullptr);
    const std::vector<uint32_t> now = pixels();
    std::set<std::pair<int, int>> at;
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i] != before[i]) at.insert({int(i % 200), int(i / 200)});
    ASSERT_FALSE(at.empty());
    FixedPoint caret{};
    // The caret is given as if the line had not been turned, so its distance from the left of the
    // bounds is its distance along the path. As the path runs straight down from 10, adding that
    // distance to 10 gives the row.
    caretLocation(box.get(), 3, false, &caret, nullptr, nullptr);
    FixedRect bounds;
    itemBounds(*box, &bounds);
    const int down = 10 + int((caret.h - bounds.left) >> 16);
    for (const auto& [x, y] : at) {
        EXPECT_NEAR(y, down, 1) << x;
        // The stroke reaches to both sides of the path by parts of the line's height, hence the
        // wide margin of 13 columns; along the path a single pixel is allowed.
        EXPECT_NEAR(x, 100, 13) << y;
    }
    EXPECT_GE(at.size(), 10u) << "across the line's height";
    // Toggles only if the caret is on, since a call while it is off would draw it again.
    if (textSelectionState().caretVisible) toggleTextCaret(nullptr);
    EXPECT_EQ(pixels(), before);
}

TEST_F(TextSelection, TheCaretStandsInTheRowOfTheBoxsSpread) {
    makeTwoLineBox();
    giveViewACanvas();
    // One master spread followed by two document spreads. Spread records are numbered from 1
    // across both kinds, so 1 is the master and 2 and 3 are the first and second document rows.
    giveSpreads(*record, {1}, {1, 1});
    LayoutView& v = *record->layoutView;
    storeCurrentItem(box.get());
    setStorySelection(story->ref(), 13, 13, 0);
    // Draws the caret, collects the pixels it changed, and takes it away again if it was drawn.
    // The raster is therefore the same before each use, and an empty set means that no caret was
    // drawn.
    auto caretPixels = [&] {
        const std::vector<uint32_t> before = pixels();
        toggleTextCaret(nullptr);
        std::set<std::pair<int, int>> at;
        const std::vector<uint32_t> now = pixels();
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] != before[i]) at.insert({int(i % 200), int(i / 200)});
        if (textSelectionState().caretVisible) toggleTextCaret(nullptr);
        EXPECT_EQ(pixels(), before);
        return at;
    };
    const std::set<std::pair<int, int>> loose = caretPixels();  // on no spread: page pixels
    ASSERT_FALSE(loose.empty());

    v.rowHeight = 40;
    v.horizontalScroll = 3;
    v.verticalScroll = 35;
    box->spreadLink = spreadRecordAt(*record, 3);  // the second document spread: the second row
    std::set<std::pair<int, int>> shifted;
    // The second row starts 40 down and the view is scrolled by 3 across and 35 down, so a pixel
    // moves 3 left and 5 down: (20, 37) becomes (17, 42).
    for (const auto& [x, y] : loose) shifted.insert({x - 3, y + 40 - 35});
    EXPECT_EQ(caretPixels(), shifted);

    box->spreadLink = spreadRecordAt(*record, 1);  // a master spread, not shown
    EXPECT_TRUE(caretPixels().empty());
    box->spreadLink = nullptr;
    v.horizontalScroll = v.verticalScroll = 0;
    storeCurrentItem(nullptr);
}

TEST_F(TextSelection, TheCaretIsDrawnOnlyInTheBoxThatShowsItsPosition) {
    makeTwoLineBox();
    giveViewACanvas();
    // A second box of the chain shows the second line; the first keeps the first.
    extra.push_back(std::make_unique<TextBoxItem>(record->documentId));
    TextBoxItem* second = extra[0].get();
    second->shapeCode = 5;
    // The outline holds top, left, bottom and right in that order, so the box stands at 140 across
    // and 20 down, clear of the first box and inside the canvas.
    second->outline[0] = points(20), second->outline[1] = points(140);
    second->outline[2] = points(80), second->outline[3] = points(190);
    second->columnCount = 1;
    tables->linkItem(second, story->ref());
    box->nextBox = second;
    second->previousBox = box.get();
    // The box's text starts at story position 11, and the line positions inside a box count from
    // there. The moved line therefore gets position 0 and a top of 0.
    second->lines.settingWord = 11;
    LineRecord moved = box->lines.lines[1];
    moved.position = 0;
    moved.top = 0, moved.baseline = fontSize, moved.bottom = fontSize * 5 / 4;
    second->lines.appendLine(moved);
    box->lines.lines.pop_back();
    setStorySelection(story->ref(), 13, 13, 0);

    const std::vector<uint32_t> before = pixels();
    // A box passed by name is not swapped for another of its chain. Position 13 belongs to the
    // second box, so nothing is drawn and the visible byte stays 0.
    toggleTextCaret(box.get());
    EXPECT_EQ(changedPixels(before), 0) << "the box passed does not hold the position";
    EXPECT_EQ(textSelectionState().caretVisible, 0);
    storeCurrentItem(box.get());
    toggleTextCaret(nullptr);
    EXPECT_GT(changedPixels(before), 0) << "with null the box of the chain that holds it draws";
    EXPECT_EQ(textSelectionState().caretVisible, 1);
    // The caret drawn through null and the one drawn through the second box are the same stroke,
    // so this call erases it.
    toggleTextCaret(second);
    EXPECT_EQ(pixels(), before);

    // The box's flag word can hide its caret.
    second->flagsWord = 0x800;
    // The caret is off at this point, so a toggle that ignored the flag would show as changed
    // pixels.
    toggleTextCaret(second);
    EXPECT_EQ(pixels(), before);
    second->flagsWord = 0;
    box->nextBox = nullptr;
}

TEST_F(TextSelection, HidingIsCountedAndShowingDrawsAgainAtZero) {
    makeTwoLineBox();
    giveViewACanvas();
    storeCurrentItem(box.get());
    story->selectionActive = 1;
    setStorySelection(story->ref(), 3, 3, 0);
    const std::vector<uint32_t> before = pixels();
    toggleTextCaret(nullptr);
    const std::vector<uint32_t> withCaret = pixels();
    ASSERT_NE(withCaret, before);

    // Another story's hiding leaves the current box's caret alone.
    Story* other = makeStory();
    extra.push_back(std::make_unique<TextBoxItem>(record->documentId));
    tables->linkItem(extra[0].get(), other->ref());
    // Hiding is counted in the story of the box passed. This box shows another story, so the count
    // of the current box's story stays 0 and its caret stays up.
    hideTextSelection(extra[0].get());
    EXPECT_EQ(pixels(), withCaret);
    showTextSelection(extra[0].get());
    EXPECT_EQ(pixels(), withCaret);

    hideTextSelection(box.get());
    EXPECT_EQ(pixels(), before) << "the first hide removes the caret";
    // The count goes 1, 2 with the two hides and 1, 0 with the first two shows. The caret changes
    // only on the steps from 0 to 1 and from 1 to 0.
    hideTextSelection(box.get());
    toggleTextCaret(nullptr);
    blinkTextCaret();
    EXPECT_EQ(pixels(), before) << "nothing is drawn while hidden";
    showTextSelection(box.get());
    EXPECT_EQ(pixels(), before) << "still hidden once";
    showTextSelection(box.get());
    EXPECT_EQ(pixels(), withCaret) << "the last show draws the caret again";
    // The count stays at 0 instead of going to -1, which would make the next hide appear to be no
    // hide at all.
    showTextSelection(box.get());  // unbalanced: nothing
    EXPECT_EQ(story->selectionHideCount, 0);

    // A range is highlighted: hiding and showing toggle it once each.
    toggleTextCaret(nullptr);
    setStorySelection(story->ref(), 2, 5, 0);
    probe.events.clear();
    hideTextSelection(box.get());
    // Redraw is asked for, but the hidden highlight is already off the page. Drawing the old range
    // 2 to 5 again would put it back, so the new range is just stored and the last show draws 1 to
    // 5.
    setStorySelection(story->ref(), 1, 5, 1);
    EXPECT_EQ(probe.events.size(), 1u) << "a hidden selection moves without being drawn";
    showTextSelection(box.get());
    ASSERT_EQ(probe.events.size(), 2u);
    EXPECT_EQ(probe.events[1].start, 1);
}

TEST_F(TextSelection, BoxLengthsAndStartsComeFromTheComposedLines) {
    makeTwoLineBox();
    // The two lines of 11 and 6 characters add up to 17.
    EXPECT_EQ(boxTextLength(box.get(), 0), 17);
    EXPECT_EQ(boxStartComposed(box.get(), 1), 0) << "a first box starts at 0";
    EXPECT_EQ(boxTextLength(nullptr, 1), 0);

    // Without lines: up to the next box's start, or for the last box the story's end.
    extra.push_back(std::make_unique<TextBoxItem>(record->documentId));
    TextBoxItem* second = extra[0].get();
    tables->linkItem(second, story->ref());
    box->nextBox = second;
    second->previousBox = box.get();
    box->lines.lines.clear();
    second->lines.settingWord = 11;
    second->lines.state = 1;
    // With no lines the length is the difference of two starts: 11 - 0 for the first box. The last
    // box runs to the end of the story: 17 - 11 = 6.
    EXPECT_EQ(boxTextLength(box.get(), 0), 11);
    EXPECT_EQ(boxTextLength(second, 0), 6);
    EXPECT_EQ(boxStartComposed(second, 0), 11);
    // A start of 40 lies past the 17 characters and would give 17 - 40 = -23, which is held at 0.
    second->lines.settingWord = 40;
    EXPECT_EQ(boxTextLength(second, 0), 0) << "never negative";
    LineRecord end;
    end.kind = lineKindBoxEnd;
    end.position = -3;
    second->lines.appendLine(end);
    EXPECT_EQ(boxTextLength(second, 0), 0);
    box->nextBox = nullptr;
}

TEST_F(TextSelection, TheTextStateIsReloadedUnlessTheCachedRunHoldsThePosition) {
    makeTwoLineBox();
    EXPECT_EQ(ensureTextStateAt(StoryRef(), 0).cached, nullptr);
    EXPECT_EQ(ensureTextStateAt(StoryRef(), 0).loaded, 0);
    resetTextStateGlobals();
    int32_t runStart = 0;
    // runStart is not read anywhere. The lookup is made for its effect on the story's cached run,
    // and it is repeated before later checks because a check elsewhere, such as at 400, may move
    // that run.
    story->runAtPosition(2, &runStart);
    EXPECT_EQ(ensureTextStateAt(story->ref(), 2).cached, nullptr) << "no font selected yet: loaded";
    {
        CompositionStateScope scope(box.get(), 0);
        // Loads the format at position 2 into the text state, so that the next check can find the
        // state already good and return the story as cached.
        loadCharacterFormatAt(story->ref(), 2);
        story->runAtPosition(2, &runStart);
        EXPECT_EQ(ensureTextStateAt(story->ref(), 2).cached, story);
        EXPECT_EQ(ensureTextStateAt(story->ref(), 400).cached, nullptr) << "outside the cached run";
        // With the bypass set, the same position that was just found in the cache has to be loaded
        // again. TearDown's reset of the selection state clears the byte.
        textSelectionState().textStateCacheBypass = 1;
        story->runAtPosition(2, &runStart);
        EXPECT_EQ(ensureTextStateAt(story->ref(), 2).cached, nullptr);
    }
    resetTextStateGlobals();
}

TEST_F(TextSelection, ActivationDrawsTheActiveHighlightAndDeactivationRemovesIt) {
    makeTwoLineBox();
    giveViewACanvas();
    storeCurrentItem(box.get());
    setStorySelection(story->ref(), 2, 6, 0);
    // Set by hand with no caret on the canvas, to show that activating clears a byte left over
    // from earlier.
    textSelectionState().caretVisible = 1;
    activateTextSelection(box.get());
    EXPECT_EQ(story->selectionActive, 1);
    EXPECT_EQ(textSelectionState().caretVisible, 0);
    ASSERT_EQ(probe.events.size(), 1u);
    EXPECT_EQ(probe.events[0].mode, kHighlightActive);
    activateTextSelection(box.get());
    EXPECT_EQ(probe.events.size(), 1u) << "an active selection is not drawn again";

    deactivateTextSelection(box.get());
    EXPECT_EQ(story->selectionActive, 0);
    ASSERT_EQ(probe.events.size(), 2u);
    EXPECT_EQ(probe.events[1].mode, kHighlightInactive) << "drawn again as the byte is now 0";
    deactivateTextSelection(box.get());
    EXPECT_EQ(probe.events.size(), 2u);

    // A caret that is on is removed by deactivation, even for a box that is not current.
    setStorySelection(story->ref(), 4, 4, 0);
    activateTextSelection(box.get());
    const std::vector<uint32_t> before = pixels();
    toggleTextCaret(nullptr);
    ASSERT_EQ(textSelectionState().caretVisible, 1);
    // The caret was drawn while the box was current. It has to go even though no item is current
    // now, and the current item must be null again afterwards.
    storeCurrentItem(nullptr);
    deactivateTextSelection(box.get());
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(textSelectionState().caretVisible, 0);
    EXPECT_EQ(currentItem(), nullptr) << "the current item comes back";
    // These two calls have no result to check. They show that null and a prototype group are
    // accepted and do nothing that stops the test.
    activateTextSelection(nullptr);
    deactivateTextSelection(&prototypeItems().group);
}

TEST_F(TextSelection, TheCaretBlinksOnTheVirtualClockWhileTheSelectionIsAnActiveCaret) {
    makeTwoLineBox();
    giveViewACanvas();
    ClockSetVirtual(true);
    // The tool and the blink time are kept outside the fixture, so both are saved here and put
    // back at the end.
    const int16_t savedTool = pendingTool;
    const uint32_t savedBlink = GetCaretBlinkTime();
    // A tick is a sixtieth of a second: 500 * 60 / 1000 = 30.
    SetCaretBlinkTime(500);  // 30 ticks
    pendingTool = kContentTool;
    storeCurrentItem(box.get());
    setStorySelection(story->ref(), 5, 5, 0);
    activateTextSelection(box.get());
    const std::vector<uint32_t> before = pixels();

    // Entries: milliseconds to advance, then whether the caret shows.
    struct Step {
        uint32_t advance;
        uint8_t visible;
        const char* why;
    };
    // The period is measured from the last toggle, not from the last call. After the first toggle,
    // 300 ms is 18 ticks and too short; 200 ms more makes the full 30 and turns the caret off. The
    // five steps hold four toggles, so the caret ends off and the raster is unchanged.
    const Step steps[] = {
        {1000, 1, "a first period has passed"}, {300, 1, "half a period: no toggle"},
        {200, 0, "a whole period since the last toggle"}, {500, 1, "and again"},
        {520, 0, "past the period"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        ClockAdvanceMillis(s.advance);
        blinkTextCaret();
        EXPECT_EQ(textSelectionState().caretVisible, s.visible);
    }
    EXPECT_EQ(pixels(), before) << "an even number of toggles";

    // No blinking with another tool, with a range selected or when not active.
    pendingTool = 0;
    ClockAdvanceMillis(1000);
    blinkTextCaret();
    EXPECT_EQ(textSelectionState().caretVisible, 0);
    pendingTool = kContentTool;
    setStorySelection(story->ref(), 5, 7, 0);
    ClockAdvanceMillis(1000);
    blinkTextCaret();
    EXPECT_EQ(textSelectionState().caretVisible, 0);
    setStorySelection(story->ref(), 5, 5, 0);
    deactivateTextSelection(box.get());
    ClockAdvanceMillis(1000);
    blinkTextCaret();
    EXPECT_EQ(textSelectionState().caretVisible, 0);

    // A blink time of 0 toggles at every step.
    activateTextSelection(box.get());
    SetCaretBlinkTime(0);
    for (int i = 0; i < 4; ++i) {
        blinkTextCaret();
        // No time passes between the calls, yet each one toggles: on, off, on, off. The even
        // number of rounds leaves the raster clean for the next check.
        EXPECT_EQ(textSelectionState().caretVisible, (i + 1) % 2);
    }
    EXPECT_EQ(pixels(), before);
    deactivateTextSelection(box.get());
    SetCaretBlinkTime(savedBlink);
    pendingTool = savedTool;
    ClockSetVirtual(false);
}

// After the shift by 22 the bands end at 45, 90, 135 and 179. So 23 gives 45 and cursor 1, 24
// gives 46 and cursor 18, and 158 gives 180, which wraps to 0 and cursor 1 again. The value
// 0x17FFFF is just under 24 degrees and counts as 23. Negative angles wrap upwards: -23 gives -1,
// then 179, and cursor 19.
TEST(TextCursor, TheBandsOfTheTextDirectionCloseAtTheirUpperEnds) {
    struct Case {
        Fixed degrees;
        int32_t cursor;
    };
    // The band is the whole degrees plus 22, modulo 180.
    const Case cases[] = {
        {23 << 16, 1},  {0x17FFFF, 1},  {24 << 16, 18},  {68 << 16, 18},  {69 << 16, 12}, {113 << 16, 12},
        {114 << 16, 19}, {157 << 16, 19}, {158 << 16, 1}, {-22 << 16, 1},  {-23 << 16, 19}, {-90 << 16, 12},
        {270 << 16, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees / 65536.0);
        EXPECT_EQ(textCursorForDirection(c.degrees), c.cursor);
    }
}

TEST_F(TextSelection, TheTextCursorFollowsTheTurnOfTheBox) {
    makeTwoLineBox();
    // Turns the box, asks for the cursor and reads back which one was set. The text's own angle is
    // left as it is, so the later calls test the sum of the two.
    auto cursorAt = [&](int32_t degrees) {
        box->rotation = degrees << 16;
        chooseTextCursor(box.get(), FixedPoint{0, 0});
        return CursorCurrentId();
    };
    EXPECT_EQ(cursorAt(0), 1);
    EXPECT_EQ(cursorAt(180), 1);
    EXPECT_EQ(cursorAt(90), 12);
    EXPECT_EQ(cursorAt(-90), 12);
    const int32_t rising = cursorAt(45), falling = cursorAt(-45);
    // Compared as a set, so the test asks for the two slanted cursors without fixing which
    // diagonal gets which.
    EXPECT_EQ(std::set<int32_t>({rising, falling}), std::set<int32_t>({18, 19}));
    box->rotation = 0;
    // The text's own angle turns the cursor as the box's turn does, and adds to it.
    box->textAngle = 90 << 16;
    EXPECT_EQ(cursorAt(0), 12);
    // 90 for the box and 90 for the text make 180, which is level text again.
    EXPECT_EQ(cursorAt(90), 1);
    box->textAngle = 0;
    // While an entry is open on the buffer's listeners the busy cursor comes before the turn of
    // the text. The close has to name the same object as the open.
    ScopedValueOpen(story->buffer()->listeners(), this);
    chooseTextCursor(box.get(), FixedPoint{0, 0});
    EXPECT_EQ(CursorCurrentId(), 11) << "a busy buffer";
    ScopedValueClose(story->buffer()->listeners(), this);
    InterfaceRequestLogClear();
}

TEST_F(TextSelection, RangeGeometryCoversTheLinesOfTheRange) {
    makeTwoLineBox();
    const double lineHeight = (fontSize * 5 / 4) / 65536.0;
    // Each edge rounds to the nearest unit.
    auto left = [&](int32_t first, int32_t end) { return int16_t(std::floor(10.5 + advanceOf(first, end) / 65536.0)); };
    auto right = left;
    // A composed line ends where its text does.
    box->lines.lineAt(0)->right = advanceOf(0, 11);
    ItemObject* target = box.get();
    IntRect r{};
    // Within the first line.
    ASSERT_EQ(textRangeBounds(2, 5, &r, &target), 0);
    EXPECT_EQ(r.left, left(0, 2));
    EXPECT_EQ(r.right, right(0, 5));
    EXPECT_EQ(r.top, 20);
    // Unlike the sides, the bottom is rounded up, so a fraction of a unit in the line height still
    // counts as a whole one.
    EXPECT_EQ(r.bottom, int16_t(std::ceil(20 + lineHeight)));
    // Over both lines: from the second line's left to the first line's end.
    ASSERT_EQ(textRangeBounds(13, 2, &r, &target), 0) << "the ends may come in either order";
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, right(0, 11));
    EXPECT_EQ(r.bottom, int16_t(std::ceil(35 + lineHeight)));
    ShapeHandle shape;
    // The shape has the same edges as the rectangle, but in 16.16 units. Each shape is a new
    // handle that the caller disposes of.
    ASSERT_EQ(textRangeShape(2, 13, &shape, &target), 0);
    FixedRect bounds;
    shapeBounds(shape, &bounds);
    EXPECT_EQ(bounds.left, 10 * kFixedOne);
    EXPECT_EQ(bounds.top, 20 * kFixedOne);
    EXPECT_EQ(bounds.right, r.right * kFixedOne);
    disposeHandleRef(&shape);

    // A turned box, or one whose text has an angle of its own: the bounds of the turned
    // rectangle, grown by one on each side.
    const int16_t width = int16_t(right(0, 5) - left(0, 2)), height = int16_t(std::ceil(20 + lineHeight) - 20);
    for (const bool ownAngle : {false, true}) {
        SCOPED_TRACE(ownAngle ? "text angle" : "item turn");
        (ownAngle ? box->textAngle : box->rotation) = 90 << 16;
        IntRect turned{};
        ASSERT_EQ(textRangeBounds(2, 5, &turned, &target), 0);
        EXPECT_NEAR(turned.right - turned.left, height + 2, 1);
        EXPECT_NEAR(turned.bottom - turned.top, width + 2, 1);
        ASSERT_EQ(textRangeShape(2, 5, &shape, &target), 0);
        shapeBounds(shape, &bounds);
        EXPECT_NEAR((bounds.bottom - bounds.top) / 65536.0, width + 2, 1.01);
        disposeHandleRef(&shape);
        // Each round sets one of the two angles. Both are cleared so that the second round does
        // not turn by 180, and so that the checks below start level.
        box->rotation = box->textAngle = 0;
    }

    // A line shape whose line has no height still gives a highlight one unit high.
    box->shapeCode = 1;
    // Top and bottom are made equal, so without the minimum of one unit the rectangle and the
    // shape would both be empty.
    box->lines.lines[0].bottom = box->lines.lines[0].top;
    ASSERT_EQ(textRangeBounds(2, 5, &r, &target), 0);
    EXPECT_GT(r.bottom, r.top);
    ASSERT_EQ(textRangeShape(2, 5, &shape, &target), 0);
    shapeBounds(shape, &bounds);
    EXPECT_GT(bounds.bottom, bounds.top);
    disposeHandleRef(&shape);
    box->shapeCode = 5;

    ItemObject* none = nullptr;
    EXPECT_EQ(textRangeBounds(0, 1, &r, &none), kApiNoObject);
    EXPECT_EQ(textRangeShape(0, 1, &shape, &none), kApiNoObject);
}

TEST_F(TextSelection, APositionIsLocatedInTheBoxOfTheChainThatHoldsIt) {
    makeTwoLineBox();
    extra.push_back(std::make_unique<TextBoxItem>(record->documentId));
    TextBoxItem* second = extra[0].get();
    second->shapeCode = 5;
    second->outline[0] = points(200), second->outline[1] = points(40);
    second->outline[2] = points(260), second->outline[3] = points(190);
    second->columnCount = 1;
    tables->linkItem(second, story->ref());
    box->nextBox = second;
    second->previousBox = box.get();
    second->lines.settingWord = 11;
    // The second box counts as composed but has no lines, so its share of the text is known from
    // its start of 11 alone.
    second->lines.state = 1;

    struct Case {
        ItemObject* from;
        int32_t position;
        int16_t searchChain;
        ItemObject* found;
        int32_t start;
    };
    // The search goes backwards as well as forwards: position 3 asked of the second box is found
    // in the first. The boundary 11 belongs to the box that starts there, and 40, past the end of
    // the text, falls to the last box. With searchChain 0 the box passed is kept, even for
    // position 13.
    const Case cases[] = {
        {second, 3, 1, box.get(), 0}, {box.get(), 13, 1, second, 11}, {box.get(), 11, 1, second, 11},
        {box.get(), 40, 1, second, 11}, {box.get(), 13, 0, box.get(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        ItemObject* b = c.from;
        int32_t position = c.position;
        FixedPoint origin{};
        FixedRect area{};
        // Box and position are both read and written: on return they hold the box found and the
        // story position at which that box starts, not the position asked for.
        ASSERT_EQ(locateTextPosition(&b, &position, c.searchChain, &origin, &area), 0);
        EXPECT_EQ(b, c.found);
        EXPECT_EQ(position, c.start);
        EXPECT_EQ(origin.h, b == second ? points(40) : points(10));
        EXPECT_EQ(origin.v, area.top);
    }
    ItemObject* none = nullptr;
    int32_t position = 0;
    FixedPoint origin{};
    EXPECT_EQ(locateTextPosition(&none, &position, 1, &origin, nullptr), kApiNoObject);

    // Showing a range scrolls the view to the page of the box that holds it.
    SpreadRecord spread(record->documentId);
    spread.firstPageNumber = 3;
    second->spreadLink = &spread;
    // The first box is passed, but 13 to 15 stand in the second, so the view has to go to page 3,
    // the page of the second box's spread.
    EXPECT_EQ(showBoxTextRange(record->layoutView, box.get(), 13, 15), 0);
    EXPECT_EQ(record->layoutView->scrollPage(), 3);
    EXPECT_EQ(showTextRangeInView(nullptr, box.get(), 0, 1), kApiNoObject);
    // The checks in their order: the box, the two ends, then the view.
    LayoutView* const unregistered = reinterpret_cast<LayoutView*>(record->layoutView + 1);
    // Each call mends the fault that the one before it reported and leaves the later ones in. The
    // code returned therefore shows which check comes first.
    EXPECT_EQ(showTextRangeInView(nullptr, nullptr, -1, -1), kApiOutOfRange);
    EXPECT_EQ(showTextRangeInView(nullptr, box.get(), -1, -1), kApiMissingArgument1);
    EXPECT_EQ(showTextRangeInView(nullptr, box.get(), 0, -1), kApiMissingArgument2);
    EXPECT_EQ(showTextRangeInView(unregistered, box.get(), 0, 1), kApiNoObject) << "a view the program did not make";
    second->spreadLink = nullptr;
    box->nextBox = nullptr;
}

// Showing a range scrolls the view the least that brings it inside the visible area less
// 2 pixels, within the scroll limits; a range already inside stays where it is.
TEST_F(TextSelection, ShowingARangeScrollsItIntoTheVisibleArea) {
    struct Content : ViewControl {
        // The visible area is 100 wide and 80 high. Less the margin of 2, a shown range has to end
        // by 98 across and 78 down.
        void contentRect(IntRect* r) override { *r = {0, 0, 100, 80}; }
    } content;
    makeTwoLineBox();
    giveSpreads(*record, {}, {1, 1});
    LayoutView& v = *record->layoutView;
    v.registerControl(&content);
    // Rows of 300 put the second one well below the 80 units of the window, so the first call has
    // to scroll.
    v.rowHeight = 300;
    v.verticalScrollLimit = 1000;
    v.horizontalScrollLimit = 500;
    box->spreadLink = spreadRecordAt(*record, 2);  // the second row
    const double scale = v.viewScale() / 65536.0;
    // Gives the edges of a range in the view: its page rectangle times the scale, added to the
    // origin of the second row. The results go out through pointers because ASSERT_EQ needs a
    // function that returns nothing.
    auto shownAt = [&](int32_t a, int32_t b, double* top, double* bottom, double* right) {
        IntRect r{};
        ItemObject* located = box.get();
        ASSERT_EQ(textRangeBounds(a, b, &r, &located), 0);
        double x = 0, y = 0;
        viewRowOrigin(v, 2, &x, &y);
        *top = y + r.top * scale, *bottom = y + r.bottom * scale, *right = x + r.right * scale;
    };
    ASSERT_EQ(showTextRangeInView(&v, box.get(), 13, 13), 0);
    double top = 0, bottom = 0, right = 0;
    shownAt(13, 13, &top, &bottom, &right);
    EXPECT_GE(top, 2.0);
    EXPECT_LE(bottom, 78.0);
    EXPECT_LE(right, 98.0);
    EXPECT_GT(v.verticalScroll, 0) << "the second row lay below the window";
    const int32_t scrolled = v.verticalScroll;
    ASSERT_EQ(showTextRangeInView(&v, box.get(), 13, 13), 0);
    EXPECT_EQ(v.verticalScroll, scrolled) << "a range inside stays";

    v.verticalScroll = 0;
    // The second row starts 300 down, so bringing it into an 80 high window needs far more than
    // 50; the scroll stops at the limit.
    v.verticalScrollLimit = 50;
    ASSERT_EQ(showTextRangeInView(&v, box.get(), 13, 13), 0);
    EXPECT_EQ(v.verticalScroll, 50) << "held to the limit";
    v.verticalScrollLimit = -1;
    v.verticalScroll = 0;
    ASSERT_EQ(showTextRangeInView(&v, box.get(), 13, 13), 0);
    EXPECT_EQ(v.verticalScroll, 0) << "a negative limit is none";

    box->spreadLink = nullptr;
    v.unregisterControl(&content);
    v.horizontalScroll = v.verticalScroll = 0;
}

// Boxes on a spread of their own, each showing one of two stories: one whose text holds
// counted field characters and one without.
class BoxesOnASpread : public TextSelection {
protected:
    void SetUp() override {
        TextSelection::SetUp();
        counted = makeStory();
        // The literal is split because a hex escape takes in all the hex digits after it: written
        // as one, c and d would become part of the character number.
        insert(counted, 0, u"ab\x04" u"cd");
        counted->buffer()->setEditCount(1);
        plain = makeStory();
        insert(plain, 0, u"plain");
        spread = std::make_unique<SpreadRecord>(record->documentId);
    }
    void TearDown() override {
        // The boxes let go of their stories while the spread still holds them and before the base
        // class takes the stories down.
        for (ItemObject* i = spread->firstItem; i; i = i->next) tables->swapItemLink(i, StoryRef());
        spread.reset();
        TextSelection::TearDown();
    }
    // A composed box on the spread at the rectangle, showing the story (null: none).
    TextBoxItem* addBox(Story* s, double left, double top, double right, double bottom) {
        // The box is given to the spread below; the tests keep a plain pointer and do not delete
        // it. Boxes stand in the spread in the order they were added, which the test of the moved
        // item relies on.
        auto* b = new TextBoxItem(record->documentId);
        b->shapeCode = 5;
        b->outline[0] = points(top), b->outline[1] = points(left);
        b->outline[2] = points(bottom), b->outline[3] = points(right);
        b->columnCount = 1;
        // One line, so that an emptied box, with a line count of 0, can be told from an untouched
        // one.
        LineRecord line;
        line.length = 2;
        b->lines.appendLine(line);
        b->lines.state = 1;
        if (s) tables->linkItem(b, s->ref());
        spread->appendItem(b);
        return b;
    }
    static bool reset(const TextBoxItem* b) { return b->lines.lineCount() == 0; }

    Story* counted = nullptr;
    Story* plain = nullptr;
    std::unique_ptr<SpreadRecord> spread;
};

TEST_F(BoxesOnASpread, InvalidationEmptiesTheLinesItsModeReaches) {
    TextBoxItem* withFields = addBox(counted, 0, 0, 50, 50);
    // Apart from each other, so that mode 3 finds nothing under any of them.
    TextBoxItem* without = addBox(plain, 100, 0, 150, 50);
    TextBoxItem* chained = addBox(counted, 60, 0, 90, 50);
    // The only link set is the one back to withFields. It is what makes this box one that waits
    // for its chain, with state 3 where a first box gets 4.
    chained->previousBox = withFields;
    struct Case {
        int16_t mode;
        bool fieldsReset, plainReset;
        int16_t firstLineState;  // of the box with fields, when reset
    };
    // Mode 0 empties all three boxes and leaves state 0. Mode 1 empties them too but gives the
    // first box state 4. Mode 2 empties just the boxes whose story holds counted fields. Mode 3
    // empties none here, as no box meets another.
    const Case cases[] = {
        {0, true, true, 0}, {1, true, true, 4}, {2, true, false, 4}, {3, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A case starts from one line, state 1 and flag 1 in every box, so nothing is carried over
        // from the mode before.
        for (TextBoxItem* b : {withFields, without, chained}) {
            b->lines.reset();
            b->lines.appendLine(LineRecord{});
            b->lines.state = 1;
            b->lines.flag = 1;
        }
        for (TextBoxItem* b : {withFields, without, chained}) invalidateComposition(b, c.mode);
        EXPECT_EQ(reset(withFields), c.fieldsReset);
        EXPECT_EQ(reset(without), c.plainReset);
        EXPECT_EQ(reset(chained), c.fieldsReset);
        if (c.fieldsReset) {
            EXPECT_EQ(withFields->lines.state, c.firstLineState);
            EXPECT_EQ(chained->lines.state, c.mode == 0 ? 0 : 3) << "a box after another waits for its chain";
            EXPECT_EQ(withFields->lines.flag, 0);
        }
    }
    // A spread passes its mode to every item it holds.
    for (TextBoxItem* b : {withFields, without, chained}) b->lines.appendLine(LineRecord{});
    invalidateComposition(spread.get(), 0);
    for (TextBoxItem* b : {withFields, without, chained}) EXPECT_TRUE(reset(b));
}

// The moved item covers 20 to 80 both ways, and each other box but the first fails one condition.
// beforePlain has no fields, elsewhere is out of reach, chainedA meets the item but belongs to a
// chain, chainedB is its far half, and after was added later. Only before meets all conditions and
// is emptied; the moved box itself keeps its line.
TEST_F(BoxesOnASpread, AMovedItemInvalidatesTheLoneBoxesWithFieldsBeforeItThatItMeets) {
    TextBoxItem* before = addBox(counted, 0, 0, 50, 50);
    TextBoxItem* beforePlain = addBox(plain, 0, 0, 50, 50);
    TextBoxItem* elsewhere = addBox(counted, 200, 200, 250, 250);
    TextBoxItem* chainedA = addBox(counted, 10, 10, 40, 40);
    TextBoxItem* chainedB = addBox(counted, 300, 0, 340, 40);
    chainedA->nextBox = chainedB;
    chainedB->previousBox = chainedA;
    TextBoxItem* moved = addBox(nullptr, 20, 20, 80, 80);
    TextBoxItem* after = addBox(counted, 30, 30, 60, 60);
    invalidateComposition(moved, 3);
    EXPECT_TRUE(reset(before));
    for (TextBoxItem* b : {beforePlain, elsewhere, chainedA, chainedB, moved, after}) EXPECT_FALSE(reset(b));
}

}  // namespace
