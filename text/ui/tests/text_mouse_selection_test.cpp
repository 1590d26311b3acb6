// Scripted mouse input over a box composed in DejaVu Sans: one to five clicks within the
// double-click time and width, clicks too far apart or too slow, dragging by unit,
// Shift-clicks, the Alt-Shift paragraph format copy and dragging selected text to move
// or copy it (hook 83 may cancel). The highlight drawn part by part while tracking must
// equal the final one drawn at once: inverting the final selection once more gives back
// the raster from before, pixel for pixel.
#include "text/ui/text_mouse_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document_record.h"
#include "document/document_table.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/item_stories.h"
#include "items/stacking_order.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "document/view_registry.h"
#include "text/composition/caret_geometry.h"
#include "text/editing/text_clipboard.h"
#include "text/editing/text_highlighter.h"
#include "text/editing/text_positions.h"
#include "text/editing/text_selection.h"
#include "text/editing/text_typing.h"
#include "text/editing/text_words.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/tests/composed_box_fixture.h"
#include "text/ui/tests/test_window.h"
#include "toolbox/api_error.h"
#include "toolbox/clock.h"
#include "toolbox/device_context.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/ui/input_timeline.h"
#include "document/display_toggles.h"
#include "undo/box_contents.h"
#include "undo/undo_stack.h"

namespace {

// The tests use fixed offsets into this text: "quick " is 4 to 10, "brown " 10 to 16, "lazy " 35
// to 40, the return is at 44 and the second paragraph starts at 45. A change to the wording shifts
// the expected selections.
constexpr std::u16string_view kText = u"The quick brown fox jumps over the lazy dog.\rA second paragraph ends here";
// The window and the raster share this size, so a highlight drawn beyond it would escape the pixel
// comparison.
constexpr int32_t kWidth = 320, kHeight = 240;

// The controls of the view: each call logged, highlights drawn by the base.
struct LoggedControls : TextTrackingControls {
    void beginTextTracking(LayoutView* view, ItemObject* item, int16_t code) override {
        log += "begin" + std::to_string(code) + " ";
        TextTrackingControls::beginTextTracking(view, item, code);
    }
    void endTextTracking(LayoutView* view) override {
        log += "end ";
        TextTrackingControls::endTextTracking(view);
    }
    // A toggle counts the same whether it draws the caret or removes it, so an even count at the
    // end of a drag means no drop caret was left on the view.
    void toggleDropCaret(LayoutView* view, ItemObject* item, int32_t position, bool atLineEnd) override {
        ++dropCarets;
        TextTrackingControls::toggleDropCaret(view, item, position, atLineEnd);
    }
    // The log is never cleared between presses, so a test compares the whole history since its
    // fixture was made.
    std::string log;
    int32_t dropCarets = 0;
};

int32_t gTrackingEnded = 0;
// The comma counts the call and then returns 0 to the hook bus. The counter is a global because
// the handler is a plain function with no fixture to reach.
int32_t countTrackingEnded(void*) { return ++gTrackingEnded, 0; }

class MouseSelection : public ComposedBoxFixture {
protected:
    // The order matters: the window supplies the port, the view needs that port before anything is
    // drawn, and the box must be composed before caret places can be asked for. The item is made
    // current both globally and in the view.
    void SetUp() override {
        ComposedBoxFixture::SetUp();
        testWindow.open(kWidth, kHeight, port);
        view = documentTable().documentAtIndex(document_.index())->layoutView;
        ASSERT_NE(view, nullptr);
        view->setPort(port);
        makeBox(kText, 20, 10, 150, 200);
        composeChain();
        storeCurrentItem(box.get());
        view->setCurrentItem(box.get());
        DisplayToggles::instance().setState(0, 0);
        resetTextClickState();
        textSelectionState().caretVisible = 0;
        setTextTrackingControls(&controls);
        gTrackingEnded = 0;
        registerHookHandler(kHookTextTrackingEnded, countTrackingEnded, kHookModeInTurn, kHookPriorityFirst, nullptr);
        // Something under the highlight: a grey band across the box.
        HBRUSH grey = CreateSolidBrush(ColorRefOf(0x80, 0x90, 0xA0));
        // The band covers rows 20 to 44 over the full width, so the text is highlighted over two
        // background colours and the comparison does not rest on plain white alone.
        SysRect band{0, 20, kWidth, 45};
        FillRect(port->dc, &band, grey);
        DeleteObject(grey);
    }
    // The globals are released before the base fixture goes. The tracking controls are a member of
    // this fixture, so leaving the pointer set would let later code call a destroyed object.
    void TearDown() override {
        InputScriptClear();
        setTextTrackingControls(nullptr);
        keepHighlightImages(false);
        DisplayToggles::instance().setState(0, 1);
        resetTextClickState();
        textSelectionState().caretVisible = 0;
        storeCurrentItem(nullptr);
        // googletest runs TearDown even when an assertion in SetUp has failed, so the view may
        // still be null here. The comma keeps both calls under the one condition.
        if (view) view->setCurrentItem(nullptr), view->setPort(nullptr);
        ComposedBoxFixture::TearDown();
    }

    std::vector<ColorRef> raster() const {
        std::vector<ColorRef> out;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) out.push_back(GetPixel(port->dc, x, y));
        return out;
    }
    // The argument must come from raster(), because the two lists are compared by index: pixel (x,
    // y) sits at y * 320 + x.
    int32_t changedPixels(const std::vector<ColorRef>& a) const {
        const std::vector<ColorRef> b = raster();
        int32_t n = 0;
        for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    }
    // The selection highlight drawn at once, as the tracker's parts should add up to it.
    void invertSelection() {
        // Drawing inverts, so a second call undoes the first. The tests call this once to take the
        // highlight off for the comparison and once more to put it back, since the next press
        // expects to find it on the screen.
        TextHighlighter h(view, box.get(), story->selectionStart(), story->selectionEnd(), false, 1);
        ASSERT_EQ(h.draw(), 0);
    }

    // The window pixel over the left quarter of the character at a position.
    IntPoint pixelOf(int32_t position, int32_t dx = 0) {
        // The character's width is taken from the caret places on its two sides. A quarter of it
        // keeps the point left of the middle, so a click resolves to this position and not the
        // next: a character from 40 to 48 gives 42.
        FixedPoint at{}, next{};
        int32_t line = -1;
        bool found = false;
        caretLocation(box.get(), position, false, &at, &line, &found);
        EXPECT_TRUE(found) << position;
        // The far side is asked for as a line end, so that for the last character of a line it
        // stays on that line and does not jump to the start of the next.
        caretLocation(box.get(), position + 1, true, &next, &line, &found);
        const Fixed h = at.h + (next.h - at.h) / 4;
        // The caret's v is the baseline, so a third of the font size above it falls inside the
        // letters: 4 pixels up at 12 points. IntPoint takes v first, while the input events below
        // take h first.
        return {int16_t((at.v - fontSize / 3) >> 16), int16_t((h >> 16) + dx)};
    }
    int32_t lineEndAt(int32_t position) {
        int32_t start = 0;
        // The function reports the unit's start through the pointer and returns its end, and the
        // end is what the tests need.
        return caretMovementTarget(kUnitLine, position, &start);
    }

    // One press and release at the point at the time (ms), tracked.
    struct Press {
        // This is the earliest time of the press. If the clock has already passed it, the press
        // happens at the current time instead.
        uint32_t at;
        IntPoint point;
        uint8_t modifiers = 0;
        std::vector<IntPoint> dragTo = {};  // points passed with the button down, 20 ms apart
    };
    // The whole gesture is scripted before tracking starts, because trackTextSelection reads the
    // input itself until the button is up. A press at 1000 with two drag points gives events at
    // 1000, 1040, 1080 and a release at 1120.
    void press(const Press& p) {
        std::vector<InputEvent> script;
        if (TickCountMillis() < p.at) ClockAdvanceMillis(p.at - TickCountMillis());
        uint32_t t = TickCountMillis();
        script.push_back({t, {p.point.h, p.point.v}, kButtonLeft, p.modifiers, {}});
        IntPoint last = p.point;
        // The comma makes both the event and the update of the last point part of the loop body.
        // The release then happens where the drag ended, or at the press point when the path is
        // empty.
        for (const IntPoint& q : p.dragTo) script.push_back({t += 40, {q.h, q.v}, kButtonLeft, p.modifiers, {}}), last = q;
        script.push_back({t + 40, {last.h, last.v}, 0, p.modifiers, {}});
        InputScriptSet(script);
        // The last argument is 0, so a press inside the selection is tracked like one elsewhere.
        // The test of the selection check passes 1 and therefore builds its own script.
        trackTextSelection(view, box.get(), 0);
    }
    std::pair<int32_t, int32_t> selection() const { return {story->selectionStart(), story->selectionEnd()}; }

    LayoutView* view = nullptr;
    LoggedControls controls;
    TestWindow testWindow;
};

// The five presses land on one pixel at 1000, 1150, 1300, 1450 and 1600 ms, well within the
// double-click time, so the count climbs from 1 to 5. The state is deliberately not reset inside
// the loop.
TEST_F(MouseSelection, RepeatedClicksSelectLargerUnitsAndTheHighlightAddsUp) {
    const std::vector<ColorRef> before = raster();
    const int32_t n = story->characterCount();
    const IntPoint o = pixelOf(12);  // the "o" of "brown"
    struct Case {
        int16_t count;
        std::pair<int32_t, int32_t> want;
        const char* why;
    };
    const Case cases[] = {
        {1, {12, 12}, "a single click places the insertion point"},
        {2, {10, 16}, "a double click takes the word and its space"},
        {3, {0, lineEndAt(12)}, "three clicks take the line"},
        {4, {0, 45}, "four the paragraph with its end"},
        {5, {0, n}, "five the whole story"},
    };
    uint32_t at = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        press({at, o});
        at += 150;
        EXPECT_EQ(textClickState().clickCount, c.count);
        EXPECT_EQ(selection(), c.want);
        if (c.count == 1) {
            EXPECT_EQ(textSelectionState().caretVisible, 1) << "the caret shows at the insertion point";
            // A lone insertion point has no highlight to invert. The caret is toggled off to
            // compare the raster with the one from before, then on again so that the next click
            // finds the state it left.
            toggleTextCaret(box.get());
            EXPECT_EQ(changedPixels(before), 0) << "only the caret was drawn";
            toggleTextCaret(box.get());
            continue;
        }
        EXPECT_EQ(textSelectionState().caretVisible, 0);
        invertSelection();
        EXPECT_EQ(changedPixels(before), 0) << "the parts drawn equal the highlight drawn at once";
        // The highlight goes back on, because the next click changes it from this selection to a
        // larger one part by part. Without it those parts would invert the wrong pixels.
        invertSelection();
    }
    // After five clicks the log closes with begin2 and no end after it. The slow click below then
    // appends "end begin1 end ", so the repeat sequence stays open until a new click starts.
    EXPECT_EQ(controls.log, "end begin1 end begin2 ") << "one tracking, then a repeat sequence";
    // The hook runs once a press, five in all, although the controls were told of fewer beginnings
    // and ends.
    EXPECT_EQ(gTrackingEnded, 5);
    press({at + 2000, o});
    EXPECT_EQ(textClickState().clickCount, 1) << "a slow click starts again";
    EXPECT_EQ(controls.log, "end begin1 end begin2 end begin1 end ");
}

TEST_F(MouseSelection, ClicksTooFarApartOrTooLateAreNewClicks) {
    const IntPoint o = pixelOf(12);
    struct Case {
        uint32_t gap;
        int16_t dh, dv;
        int16_t count;
        const char* why;
    };
    // The double-click time is 500 ms (30 ticks), the width 4 pixels.
    const Case cases[] = {
        {100, 3, 0, 2, "3 pixels apart"},
        {100, 4, 0, 2, "4 pixels apart"},
        {100, 10, 0, 1, "10 pixels apart"},
        {100, -10, 0, 1, "10 pixels apart on the left"},
        {600, 0, 0, 1, "after the double-click time"},
        {100, 0, int16_t(fontSize * 5 / 4 >> 16), 1, "on the next line"},
    };
    uint32_t at = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        resetTextClickState();
        press({at, o});
        // The gap counts from the first press, not from its release. The state was reset just
        // before, so a count of 2 can come from this pair alone.
        press({at + c.gap, {int16_t(o.v + c.dv), int16_t(o.h + c.dh)}});
        at += 5000;
        EXPECT_EQ(textClickState().clickCount, c.count);
    }
}

TEST_F(MouseSelection, DraggingExtendsTheSelectionByTheUnitOfTheClicks) {
    const std::vector<ColorRef> before = raster();
    const int32_t lazy = 35, dog = 40;  // "lazy " and "dog." lie on a later line
    // If both words were on one line, the cases below would still pass but would no longer
    // exercise a highlight made of several line parts.
    ASSERT_GT(lazy, lineEndAt(12)) << "the drag crosses a line end";
    struct Case {
        int32_t position;
        bool twice;
        std::vector<int32_t> path;
        std::pair<int32_t, int32_t> want;
        const char* why;
    };
    // With single clicks the ends are the exact positions. With double clicks the first word stays
    // whole and the other end snaps outwards: from 12 to 37 the words "brown " (10 to 16) and
    // "lazy " (35 to 40) give 10 to 40, and the reverse drag from 37 to 5 gives 4 to 40.
    const Case cases[] = {
        {12, false, {20, lazy + 2}, {12, lazy + 2}, "characters forwards"},
        {lazy + 2, false, {20, 5}, {5, lazy + 2}, "characters backwards"},
        {12, true, {20, lazy + 2}, {10, dog}, "words forwards, to the end of the word under the mouse"},
        {lazy + 2, true, {14, 5}, {4, dog}, "words backwards, from the start of the word under the mouse"},
        {12, true, {lazy + 2, 13}, {10, 16}, "back to the first word"},
    };
    uint32_t at = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        resetTextClickState();
        std::vector<IntPoint> path;
        for (int32_t p : c.path) path.push_back(pixelOf(p));
        // This first click makes the next press, 100 ms later at the same pixel, a double click,
        // and that second press carries the drag.
        if (c.twice) press({at, pixelOf(c.position)});
        press({at + 100, pixelOf(c.position), 0, path});
        at += 5000;
        EXPECT_EQ(selection(), c.want);
        invertSelection();
        EXPECT_EQ(changedPixels(before), 0) << "grown and shrunk part by part";
        invertSelection();
    }
}

TEST_F(MouseSelection, FromPageImagesTheHighlightAddsUpToo) {
    const std::vector<ColorRef> before = raster();
    DisplayToggles::instance().setState(0, 1);
    // The path passes the fixed end at 12 twice, to 5 and then back to 30, so the highlight has to
    // shrink to nothing and grow on the other side each time.
    press({1000, pixelOf(12), 0, {pixelOf(20), pixelOf(35), pixelOf(5), pixelOf(30)}});
    EXPECT_EQ(selection(), (std::pair{12, 30}));
    // The toggle goes back to the fixture's setting before the check, so the comparison highlight
    // is drawn the same way as in the other tests.
    DisplayToggles::instance().setState(0, 0);
    invertSelection();
    EXPECT_EQ(changedPixels(before), 0) << "the highlighted image where the selection lies, the normal one elsewhere";
}

TEST_F(MouseSelection, AShiftClickExtendsFromTheFixedEnd) {
    const std::vector<ColorRef> before = raster();
    struct Case {
        bool forwards;
        int32_t click;
        std::pair<int32_t, int32_t> want;
        const char* why;
    };
    const Case cases[] = {
        {true, 30, {10, 30}, "made forwards: the start stays"},
        {true, 5, {5, 10}, "made forwards, clicked before it"},
        {false, 5, {5, 16}, "made backwards: the end stays"},
        {false, 30, {16, 30}, "made backwards, clicked after it"},
    };
    uint32_t at = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        resetTextClickState();
        setStorySelection(story->ref(), 10, 16, 0);
        // The flag tells which end stays fixed: set, it is the start (10), clear, it is the end
        // (16). A Shift-click on the far side of the fixed end turns the selection over, so 30
        // with the end fixed gives 16 to 30.
        story->flags = uint8_t(c.forwards ? story->flags | kSelectionAnchorStartFlag : story->flags & ~kSelectionAnchorStartFlag);
        // The selection was set directly and not by a press, so its highlight has to be drawn by
        // hand before the tracker can change it part by part.
        invertSelection();
        press({at, pixelOf(c.click), kModShift});
        at += 5000;
        EXPECT_EQ(selection(), c.want);
        // The flag follows the new selection. After a click at 30 the fixed end is the start,
        // after one at 5 it is the end, whichever way the selection was made before.
        EXPECT_EQ((story->flags & kSelectionAnchorStartFlag) != 0, c.click > 10) << "the direction it was made in";
        invertSelection();
        EXPECT_EQ(changedPixels(before), 0);
    }
}

TEST_F(MouseSelection, AnAltShiftClickCopiesTheParagraphFormat) {
    ASSERT_EQ(story->paragraphRunCount(), 2);
    // The first paragraph gets a different format from the second. With equal records the copy
    // would change nothing and the test would prove nothing.
    ASSERT_EQ(story->applyParagraphAttribute(0, 10, kParagraphFirstRangedKind, points(18), nullptr), 0);
    ASSERT_NE(story->paragraphRun(0).record, story->paragraphRun(1).record);
    setStorySelection(story->ref(), 50, 55, 0);
    const int32_t secondFormat = story->paragraphRun(1).record;
    // The history is emptied so that the single undo step below can be no other than the click's
    // own, and not the attribute applied above.
    clearUndoAndHistory();
    press({1000, pixelOf(12), kModShift | kModAlt});
    EXPECT_EQ(story->paragraphRun(1).record, story->paragraphRun(0).record) << "the clicked paragraph's format";
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(story->paragraphRun(1).record, secondFormat) << "one step of undo";
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(story->paragraphRun(1).record, story->paragraphRun(0).record);
    EXPECT_EQ(selection(), (std::pair{50, 55})) << "the selection stays";
    EXPECT_EQ(textClickState().clickCount, 0) << "the click state starts again";
    EXPECT_EQ(gTrackingEnded, 0) << "no tracking ran";

    // The selection 50 to 55 has its start fixed, so a Shift-click at 12 turns it over to 12 to
    // 50, and the paragraph format is left out of it.
    press({1100, pixelOf(12), kModShift | kModAlt | kModControl});
    EXPECT_EQ(selection(), (std::pair{12, 50})) << "with Control it is a Shift-click";
}

TEST_F(MouseSelection, AClickInsideTheSelectionWithCheckSelectionDoesNotTrack) {
    setStorySelection(story->ref(), 10, 16, 0);
    // Position 12 lies inside the selection 10 to 16. If the press were tracked, the selection
    // would collapse to 12 and the ended hook would be counted.
    InputScriptSet({{1000, {pixelOf(12).h, pixelOf(12).v}, kButtonLeft, 0, {}}, {1040, {pixelOf(12).h, pixelOf(12).v}, 0, 0, {}}});
    ClockAdvanceMillis(1000);
    trackTextSelection(view, box.get(), 1);
    EXPECT_EQ(selection(), (std::pair{10, 16}));
    EXPECT_EQ(gTrackingEnded, 0);
}

// A module's answer to hook 83: it lets the drop go, cancels it or moves it.
enum class DropAnswer { allow, cancel, toStart, outside };
DropAnswer gDropAnswer = DropAnswer::allow;
int32_t gDropsSeen = 0;
// The handler answers by writing into the block it is given: clearing allow cancels the drop, and
// a changed drop position moves it. 100000 lies far past the end of the 73 characters, which makes
// the drop refusable.
int32_t answerDrop(void* block) {
    auto* b = static_cast<TextDropBlock*>(block);
    ++gDropsSeen;
    if (gDropAnswer == DropAnswer::cancel) b->allow = 0;
    if (gDropAnswer == DropAnswer::toStart) b->drop = 0;
    if (gDropAnswer == DropAnswer::outside) b->drop = 100000;
    return 0;
}

class TextDrags : public MouseSelection {
protected:
    void SetUp() override {
        MouseSelection::SetUp();
        // The clipboard slot the drags go through: a text box on the scrap document's first
        // spread.
        DocumentRecord& scrap = *documentTable().documentAtIndex(scrapDocumentIndex);
        spread = new SpreadRecord(scrap.documentId);
        setSpreadPages(*spread, 1, 0, 0x10000);
        spread->firstPageNumber = 1;
        // The handle is enlarged to hold one pointer before the spread is stored in it. The spread
        // count set below has to agree with that size.
        HandleSetSize(scrap.spreads, int32_t(sizeof(ItemObject*)));
        HandleAs<ItemObject*>(scrap.spreads)[0] = spread;
        scrap.settings.documentSpreadCount = 1;
        slot = new TextBoxItem(scrap.documentId);
        registerItemId(slot, scrap.documentId, 50);
        spread->appendItem(slot);
        // The slot box needs a story of its own, since dragged text passes through it. The
        // assertion after this confirms that the clipboard finds this very box by its slot number.
        ASSERT_TRUE(scrap.model->textAttributeTables->createStory(false, kReasonBoxChain, slot, nullptr));
        ASSERT_EQ(clipboardSlotBox(kTextDragClipboardSlot), slot);
        savedPreferences = appPreferences();
        preferences = HandleNew(kAppPreferencesSize);
        setAppPreferences(preferences);
        gDropAnswer = DropAnswer::allow;
        gDropsSeen = 0;
        registerHookHandler(kHookTextDrop, answerDrop, kHookModeInTurn, kHookPriorityFirst, nullptr);
        // Text is edited with the content tool.
        savedTool = pendingTool;
        pendingTool = kContentTool;
    }
    void TearDown() override {
        pendingTool = savedTool;
        // The old preferences are put back before the handle is disposed of, so that the
        // application never holds a handle already freed.
        setAppPreferences(savedPreferences);
        HandleDispose(preferences);
        if (DocumentRecord* scrap = documentTable().documentAtIndex(scrapDocumentIndex))
            scrap->model->textAttributeTables->clearStories();
        MouseSelection::TearDown();
    }
    // The whole byte is overwritten, so any other preference kept in it becomes zero as well.
    void setDragPreference(bool on) { HandleAs<uint8_t>(preferences)[kPrefDragTextByte] = on ? kPrefDragTextBit : 0; }
    std::u16string text() const {
        std::u16string out(size_t(story->characterCount()), u'\0');
        story->buffer()->copyText(0, story->characterCount(), reinterpret_cast<uint16_t*>(out.data()));
        return out;
    }

    SpreadRecord* spread = nullptr;
    TextBoxItem* slot = nullptr;
    Handle savedPreferences, preferences;
    int16_t savedTool = 0;
};

TEST_F(TextDrags, SelectedTextMovesOrCopiesToTheDrop) {
    const std::u16string original(kText);
    // The tail from 44 on holds the return and the second paragraph, which the drags leave alone,
    // so the cases spell out just the first sentence.
    const std::u16string rest = original.substr(44);
    struct Case {
        bool preference;
        uint8_t modifiers;
        int32_t dropAt;  // -1: released where it was pressed
        DropAnswer answer;
        std::u16string want;
        std::pair<int32_t, int32_t> selection;
        const char* why;
    };
    // "quick " is 6 characters from 4 to 10. Moved to 35 it ends up at 29 to 35, because its
    // removal shifts the target back by 6. Copied, or moved to a place before itself, it starts at
    // the drop position: 35 to 41, or 2 to 8.
    const Case cases[] = {
        {true, 0, 35, DropAnswer::allow, u"The brown fox jumps over the quick lazy dog." + rest, {29, 35},
         "moved before \"lazy\""},
        {true, kModShift, 35, DropAnswer::allow, u"The quick brown fox jumps over the quick lazy dog." + rest, {35, 41},
         "copied with Shift"},
        {true, 0, 2, DropAnswer::allow, u"Thquick e brown fox jumps over the lazy dog." + rest, {2, 8},
         "moved before its place"},
        {true, 0, 10, DropAnswer::allow, original, {4, 10}, "onto the end of its own selection: nothing"},
        {true, kModShift, 10, DropAnswer::allow, u"The quick quick brown fox jumps over the lazy dog." + rest, {10, 16},
         "a copy onto the end of the selection goes in"},
        {true, 0, 35, DropAnswer::cancel, original, {4, 10}, "a module cancels the drop"},
        {true, 0, 35, DropAnswer::toStart, u"quick The brown fox jumps over the lazy dog." + rest, {0, 6},
         "a module moves the drop"},
        {true, 0, 35, DropAnswer::outside, original, {4, 10}, "a drop moved outside the text is refused"},
        {true, 0, -1, DropAnswer::allow, original, {6, 6}, "released without moving: the insertion point"},
        {false, 0, 35, DropAnswer::allow, original, {6, 35}, "without the preference the press selects"},
        {false, kModControl, 35, DropAnswer::allow, u"The brown fox jumps over the quick lazy dog." + rest, {29, 35},
         "Control alone drags in any case"},
        {true, kModAlt, 35, DropAnswer::allow, original, {6, 35}, "Alt selects"},
    };
    uint32_t at = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from a new box and story, since the one before may have changed the
        // text. The old story is unlinked first, and the new box must be made current again
        // because the pointer has changed.
        tables->swapItemLink(box.get(), StoryRef());
        makeBox(kText, 20, 10, 150, 200);
        composeChain();
        storeCurrentItem(box.get());
        view->setCurrentItem(box.get());
        resetTextClickState();
        setDragPreference(c.preference);
        gDropAnswer = c.answer;
        gDropsSeen = 0;
        controls.dropCarets = 0;
        setStorySelection(story->ref(), 4, 10, 0);
        std::vector<IntPoint> path;
        if (c.dropAt >= 0) path = {pixelOf(20), pixelOf(c.dropAt)};
        press({at, pixelOf(6), c.modifiers, path});
        at += 5000;
        EXPECT_EQ(text(), c.want);
        EXPECT_EQ(selection(), c.selection);
        EXPECT_EQ(controls.dropCarets % 2, 0) << "every drop caret drawn is removed";
        // The hook is asked whenever a drag reaches its drop, even if the text stays as it was:
        // cancelled, refused, or moved onto the end of its own selection at 10. It is not asked
        // when the press merely selects or never moves.
        const bool dragged = c.want != original || c.answer != DropAnswer::allow || c.dropAt == 10;
        EXPECT_EQ(gDropsSeen, dragged ? 1 : 0);
        if (dragged && c.dropAt >= 0) { EXPECT_GT(controls.dropCarets, 0); }
    }
}

TEST_F(TextDrags, AMoveOrACopyIsOneStepOfUndo) {
    setDragPreference(true);
    for (const uint8_t modifiers : {uint8_t(0), uint8_t(kModShift)}) {
        SCOPED_TRACE(modifiers ? "copy" : "move");
        clearUndoAndHistory();
        setStorySelection(story->ref(), 4, 10, 0);
        // The time is taken relative to the clock, so the second pass is a new single click a full
        // second later and not a double click.
        press({1000u + TickCountMillis(), pixelOf(6), modifiers, {pixelOf(20), pixelOf(35)}});
        // A move both removes and inserts text. Any group left open would swallow later edits into
        // the same step, so the depth must be back at 0.
        EXPECT_EQ(undoNestingDepth(), 0) << "the undo groups closed";
        ASSERT_NE(text(), std::u16string(kText));
        const std::u16string moved = text();
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_EQ(text(), std::u16string(kText));
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_EQ(text(), moved);
        ASSERT_TRUE(history().undoSteps(1, 1));
        // The undo restores the text but the line layout must follow, since pixelOf in the next
        // pass reads caret places from the composed lines.
        composeChain();
    }
}

TEST_F(TextDrags, ABusyBufferRefusesTheDrag) {
    setDragPreference(true);
    setStorySelection(story->ref(), 4, 10, 0);
    // The refusal comes before hook 83: the selection stays as it was and no module is asked. The
    // mark is cleared right after the press so that later edits are not refused too.
    story->buffer()->listeners().busy = 1;
    press({1000, pixelOf(6), 0, {pixelOf(20), pixelOf(35)}});
    story->buffer()->listeners().busy = 0;
    EXPECT_EQ(text(), std::u16string(kText));
    EXPECT_EQ(selection(), (std::pair{4, 10}));
    EXPECT_EQ(gDropsSeen, 0);
}

// A module that owns characters: it sees the click's block and may take the click.
bool gModuleTakesClick = false;
TextClickBlock gClickSeen;
int32_t moduleClicked(void* block, void*) {
    auto* b = static_cast<TextClickBlock*>(block);
    // The block is copied, so the test can look at it after the press has returned.
    gClickSeen = *b;
    // The bit is added to the flags already there, so whatever else they say is kept.
    if (gModuleTakesClick) b->flags = uint16_t(b->flags | kTextClickTaken);
    return 0;
}

TEST_F(MouseSelection, AClickOnAModulesCharacterIsOfferedToTheModule) {
    moduleTable().add(fourCC("ABCx"), kModuleApiLevel);
    ASSERT_EQ(registerCodeHandler(fourCC("ABCx"), kMessageTextClicked, moduleClicked, kHookModeInTurn, 100, nullptr, nullptr), 0);
    // A plain run that the module "ABC" owns.
    constexpr uint32_t kOwned = 0x41424300;
    // The run class holds the module's first three letters with a zero last byte, while the module
    // and its handler are registered under four letters ending in x. The handler is still found,
    // so the last letter plays no part in the match.
    ASSERT_EQ(story->applyCharacterAttribute(10, 15, kCharacterRunClass, int32_t(kOwned), nullptr, 1), 0);
    int32_t runStart = 0;
    ASSERT_EQ(story->runClass(story->runAtPosition(12, &runStart)), kOwned);
    for (const bool takes : {false, true}) {
        SCOPED_TRACE(takes ? "taken" : "left");
        gModuleTakesClick = takes;
        gClickSeen = TextClickBlock{};
        gTrackingEnded = 0;
        resetTextClickState();
        setStorySelection(story->ref(), 20, 25, 0);
        press({1000u + (takes ? 5000u : 0u), pixelOf(12)});
        EXPECT_EQ(gClickSeen.position, 12);
        EXPECT_EQ(gClickSeen.code, kOwned);
        EXPECT_EQ(gTrackingEnded, takes ? 0 : 1) << "a module that takes the click ends the tracking";
        // The insertion point goes to 12 in both passes, so taking the click stops the tracking
        // but not the placing of the caret.
        EXPECT_EQ(selection(), (std::pair{12, 12}));
    }
    // The block is cleared first, so a code left over from the previous press cannot be mistaken
    // for the answer to this one.
    gClickSeen = TextClickBlock{};
    press({20000, pixelOf(30)});
    EXPECT_EQ(gClickSeen.code, 0u) << "characters of no module";
}

TEST_F(MouseSelection, AModuleThatKeepsTheDragFreezesTheSelection) {
    // A callback that returns true keeps the drag to itself, so the selection stays where the
    // press put it. It lasts for one tracking: the second, identical press selects 12 to 35.
    textClickState().dragCallback = [](void*) { return true; };
    press({1000, pixelOf(12), 0, {pixelOf(20), pixelOf(35)}});
    EXPECT_EQ(selection(), (std::pair{12, 12}));
    EXPECT_EQ(textClickState().dragCallback, nullptr) << "forgotten when tracking ends";
    press({5000, pixelOf(12), 0, {pixelOf(20), pixelOf(35)}});
    EXPECT_EQ(selection(), (std::pair{12, 35}));
}

// A drag that leaves the member of a constrained group it began in asks modules once
// (hook 62) whether one takes it over; one that does keeps the selection at its fixed end.
TEST_F(MouseSelection, LeavingAConstrainedBoxOffersTheDragToModulesOnce) {
    // Both objects live on the stack, while the fixture's box points to the group as its parent.
    // The links have to be cut before the test returns.
    ItemObject group(kItemGroup, box->documentId), first(kItemTextBox, box->documentId);
    group.constrained = box->constrained = first.constrained = 1;
    group.members = {&first, box.get()};
    box->parent = first.parent = &group;
    // These are static because the handler is a lambda without captures, and such a lambda can
    // reach static variables but not locals.
    static int32_t raised;
    static SelectionDragHookBlock seen;
    static bool takes;
    raised = 0;
    uint16_t handle = 0;
    registerHookHandler(
        kHookSelectionDragTaken,
        [](void* block) {
            ++raised;
            seen = *static_cast<SelectionDragHookBlock*>(block);
            // A module takes the drag over by installing the callback in the click state that the
            // block points to. Leaving it alone declines.
            if (takes) seen.state->dragCallback = [](void*) { return true; };
            return int32_t{0};
        },
        kHookModeInTurn, kHookPriorityFirst, &handle);
    const IntPoint outside{2, 2};
    for (const bool take : {false, true}) {
        SCOPED_TRACE(take ? "taken" : "declined");
        takes = take;
        raised = 0;
        // The path leaves the box, stays outside for a second point and comes back. A question
        // asked at each outside point would count 2, and one asked again on return would show as
        // well.
        press({1000u + (take ? 5000u : 0u), pixelOf(12), 0, {pixelOf(20), outside, outside, pixelOf(35)}});
        EXPECT_EQ(raised, 1) << "once a drag";
        EXPECT_EQ(seen.item, ObjectRefOf(box.get()));
        EXPECT_EQ(seen.group, ObjectRefOf(&group));
        // The drag had already passed 20 before it was taken over, yet the selection falls back to
        // the fixed end at 12. When declined, it goes on to 35.
        EXPECT_EQ(selection(), take ? (std::pair{12, 12}) : (std::pair{12, 35}));
        EXPECT_EQ(textClickState().constrainedBox, nullptr) << "forgotten when tracking ends";
    }
    // Inside the box all along: no question.
    raised = 0;
    press({12000, pixelOf(12), 0, {pixelOf(20), pixelOf(35)}});
    EXPECT_EQ(raised, 0);
    // A box of no constrained group: none either.
    box->parent = nullptr;
    // The group still lists the box as a member, but the box no longer names a parent, and that is
    // enough for the drag to raise no question.
    press({16000, pixelOf(12), 0, {pixelOf(20), outside, pixelOf(35)}});
    EXPECT_EQ(raised, 0);
    unregisterHookHandler(kHookSelectionDragTaken, handle);
    // The list is emptied before the locals are destroyed, since first goes before group and the
    // group would otherwise keep pointers to a dead object and to the fixture's box.
    group.members.clear();
    first.parent = nullptr;
}

TEST(TextTrackingEntries, AnUnregisteredViewIsRefused) {
    LoggedControls controls;
    setTextTrackingControls(&controls);
    // This view was built directly and never entered in the registry, which is why it is refused
    // just like a null one. The log checked below contains neither refused call.
    LayoutView stray(0);
    EXPECT_EQ(beginViewTextTracking(&stray, nullptr), kApiNoObject);
    EXPECT_EQ(lastErrorCode(), kApiNoObject);
    EXPECT_EQ(endViewTextTracking(nullptr), kApiNoObject);
    LayoutView* view = viewRegistry().create(0);
    // The view's controls show the item's mark with the module's code, then hide it.
    struct MarkControl : ViewControl {
        void showItemMark(ItemObject* item, int32_t mode) override { marks.push_back({item, mode}); }
        void hideItemMark() override { marks.push_back({nullptr, -1}); }
        std::vector<std::pair<ItemObject*, int32_t>> marks;
    } marked;
    view->registerControl(&marked);
    // A made-up address is enough here, because the test does no more than compare the pointer
    // with the one handed to the control.
    auto* item = reinterpret_cast<ItemObject*>(uintptr_t{0x40});
    EXPECT_EQ(beginViewTextTracking(view, item), 0);
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_EQ(endViewTextTracking(view), 0);
    EXPECT_EQ(controls.log, "begin16 end ");
    EXPECT_EQ(marked.marks, (std::vector<std::pair<ItemObject*, int32_t>>{{item, 16}, {nullptr, -1}}));
    // The control is a local object, so it is taken off the view before either of them goes. The
    // tracking controls below are local too and have to be unset for the same reason.
    view->unregisterControl(&marked);
    viewRegistry().destroy(view);
    setTextTrackingControls(nullptr);
}

// A new, empty text box shows the caret as soon as the content tool clicks into it, on the
// line and at the place where the first character typed then appears: its left edge at
// the glyph's origin (left aligned; the middle of the glyph centred, its end right
// aligned), its height the line's, with insets, in a rotated box and from a chain's
// second box.
constexpr int16_t kAlignmentKind = 18;

class EmptyBoxCaret : public MouseSelection {
protected:
    void TearDown() override {
        // The two boxes of a chain point at each other. Both links are cut before the second box
        // is destroyed, so the base teardown does not follow a pointer to it.
        if (next) next->previousBox = nullptr;
        if (box) box->nextBox = nullptr;
        next.reset();
        MouseSelection::TearDown();
    }
    // The fixture's box replaced by a new empty one whose typing attributes are DejaVu
    // Sans at the size.
    void makeEmptyBox(double left, double top, double width, double height, double size) {
        // The box made before goes: nothing may still name it as the current item.
        storeCurrentItem(nullptr);
        view->setCurrentItem(nullptr);
        tables->swapItemLink(box.get(), StoryRef());
        makeBox(u"", left, top, width, height, size);
        // An empty story has no character to carry a font, so the size and font of the first typed
        // character, and with them the caret's height, come from the typing attributes.
        story->typingAttributes().fontNumber = int16_t(sans);
        story->typingAttributes().fontSize = points(size);
    }
    // The content tool's click at a window pixel.
    void click(ItemObject* item, IntPoint at) {
        storeCurrentItem(item);
        view->setCurrentItem(item);
        // A full second puts each click beyond the double-click time, so it counts as a single
        // click that places the caret.
        ClockAdvanceMillis(1000);
        const uint32_t t = TickCountMillis();
        InputScriptSet({{t, {at.h, at.v}, kButtonLeft, 0, {}}, {t + 40, {at.h, at.v}, 0, 0, {}}});
        trackTextSelection(view, item, 0);
        InputScriptClear();
    }
    // Whether the caret toggles on in the view: drawn pixels change.
    bool caretDrawn(TextBoxItem* item) {
        const std::vector<ColorRef> before = raster();
        // The state is set to hidden so that the toggle reads as switching on. The pixels are
        // compared as well, because the state could change without anything being drawn.
        textSelectionState().caretVisible = 0;
        toggleTextCaret(item);
        return textSelectionState().caretVisible == 1 && changedPixels(before) > 0;
    }

    std::unique_ptr<TextBoxItem> next;
};

struct TypedGlyph {
    TextBoxItem* box = nullptr;
    Fixed origin = 0, advance = 0;  // page h
    Fixed top = 0, bottom = 0;      // page v of its line
};
// The glyph of the character at position: the box and line that show it.
TypedGlyph glyphAt(TextBoxItem* box, int32_t position) {
    TypedGlyph g;
    FixedPoint at{}, after{};
    int32_t line = -1;
    bool found = false;
    g.box = caretLocation(box, position, false, &at, &line, &found);
    // The line stays -1 when the character is not shown, so this check must come before it is used
    // as an index. The empty result has a null box, which the callers assert against.
    if (!g.box || !found) return {};
    const LineRecord& l = g.box->lines.lines[size_t(line)];
    caretLocation(g.box, position + 1, true, &after, nullptr, nullptr);
    g.origin = at.h;
    g.advance = after.h - at.h;
    // A line's baseline, top and bottom are measured from the same origin, and at.v is the
    // baseline on the page. Subtracting gives that origin: with at.v 41 and baseline 11 it is 30,
    // so a bottom of 14 lies at 44.
    const Fixed lineTop = at.v - l.baseline;
    g.top = lineTop + l.top;
    g.bottom = lineTop + l.bottom;
    return g;
}

// The caret rectangle of the empty box against the glyph typed there: the line's top and
// bottom (a caret's rectangle reaches one point below), its left edge at the glyph's
// origin (share 0), middle (1) or end (2).
void expectCaretAtGlyph(const FixedPoint caret[2], const TypedGlyph& g, int32_t share) {
    EXPECT_EQ(caret[0].v, g.top) << "the caret's top is the line's";
    EXPECT_EQ(caret[1].v, g.bottom + kFixedOne) << "its bottom too";
    // 0x8000 is half a point in 16.16 fixed point. With the origin at 40 and an advance of 7, the
    // caret is expected at 40.5 for share 0, 44 for share 1 and 47.5 for share 2.
    const Fixed want = g.origin + (share == 0 ? 0 : share == 1 ? g.advance / 2 : g.advance) + 0x8000;
    // Halving an odd advance loses a fraction, so the middle may differ by 1/65536 of a point. The
    // other two must match exactly.
    EXPECT_NEAR(caret[0].h, want, share == 1 ? 1 : 0) << "the caret's left edge at the glyph";
}

TEST_F(EmptyBoxCaret, TheCaretStandsWhereTheFirstTypedCharacterAppears) {
    struct Case {
        const char* why;
        int32_t alignment;
        double size;
        Fixed insetLeft, insetTop;
        int32_t degrees;
        // The caret's h within the glyph: 0 at its origin, 1 at its middle, 2 at its end.
        int32_t share;
        uint8_t vertical = 0;  // the box's vertical alignment: top, centred, bottom
    };
    const Case cases[] = {
        {"left aligned", 0, 12, 0, 0, 0, 0},
        {"centred", 1, 12, 0, 0, 0, 1},
        {"right aligned", 2, 12, 0, 0, 0, 2},
        {"with insets, 30 points", 0, 30, points(7), points(11), 0, 0},
        {"right aligned with insets", 2, 18, points(9), points(4), 0, 2},
        {"a rotated box", 0, 12, points(3), points(3), 30, 0},
        {"centred down the box", 0, 12, points(2), points(6), 0, 0, 1},
        {"at the box's bottom, centred, with insets", 1, 24, points(5), points(8), 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        makeEmptyBox(40, 30, 200, 120, c.size);
        // Index 0 takes the top inset and index 1 the left, and the next two repeat the pair.
        // These fields, the rotation and the vertical alignment are set before composing, because
        // the lines are laid out from them.
        box->textInsets.inset[0] = c.insetTop;
        box->textInsets.inset[1] = c.insetLeft;
        box->textInsets.inset[2] = c.insetTop;
        box->textInsets.inset[3] = c.insetLeft;
        box->rotation = c.degrees << 16;
        box->field25Value = c.vertical;
        if (c.alignment) {
            ASSERT_EQ(story->applyParagraphAttribute(0, 0, kAlignmentKind, c.alignment, nullptr), 0);
        }
        composeChain();

        click(box.get(), {140, 90});
        ASSERT_EQ(story->selectionStart(), 0);
        FixedPoint before[2];
        // This goes in as the box that is asked about and comes out as the box that shows the
        // position, which in a chain can be another one.
        TextBoxItem* shown = box.get();
        ASSERT_TRUE(rangeRectFixed(0, 0, before, &shown)) << "the empty box has a caret place";
        EXPECT_TRUE(caretDrawn(box.get())) << "and the caret is drawn";

        ASSERT_EQ(typeCharacter(box.get(), 'x', false), 0);
        composeChain();
        const TypedGlyph g = glyphAt(box.get(), 0);
        ASSERT_EQ(g.box, box.get());
        // A glyph without width would put its origin, middle and end at one place, and the three
        // alignments could not be told apart.
        ASSERT_GT(g.advance, 0);
        expectCaretAtGlyph(before, g, c.share);
    }
}

// The paragraph the first character joins and the typing size decide the caret too:
// justified lines start at the left, space above is not given at a column's top, the
// indents move it, and the typing size sets its height whatever the box's default.
TEST_F(EmptyBoxCaret, TheParagraphAndTheTypingSizePlaceTheCaret) {
    constexpr int16_t kLeftIndent = 26, kFirstLineIndent = 27, kRightIndent = 28, kSpaceBefore = 30;
    struct Attribute {
        int16_t kind;
        int32_t value;
    };
    struct Case {
        const char* why;
        std::vector<Attribute> paragraph;
        double typingSize;
        int32_t share;  // as above: 0 at the glyph's origin, 2 at its end
    };
    const Case cases[] = {
        {"justified", {{kAlignmentKind, 3}}, 12, 0},
        {"forced justified", {{kAlignmentKind, 4}}, 12, 0},
        {"space above and indents", {{kSpaceBefore, points(10)}, {kLeftIndent, points(20)}, {kFirstLineIndent, points(8)}},
         12, 0},
        {"right aligned with a right indent", {{kAlignmentKind, 2}, {kRightIndent, points(15)}}, 12, 2},
        {"typing size above the box's", {}, 30, 0},
        {"typing size below the box's, centred", {{kAlignmentKind, 1}}, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        makeEmptyBox(40, 30, 200, 120, 12);
        // This replaces the size makeEmptyBox has just set, so the typing size differs from the
        // box's own 12 points in the last two cases.
        story->typingAttributes().fontSize = points(c.typingSize);
        box->textInsets.inset[0] = points(4);
        box->textInsets.inset[1] = points(5);
        // The range 0 to 0 is empty, but the story still has its one paragraph, and that paragraph
        // takes the attribute. The typed character then joins it, which is why the caret can
        // foresee the glyph's place.
        for (const Attribute& a : c.paragraph) ASSERT_EQ(story->applyParagraphAttribute(0, 0, a.kind, a.value, nullptr), 0);
        composeChain();
        FixedPoint before[2];
        TextBoxItem* shown = box.get();
        ASSERT_TRUE(rangeRectFixed(0, 0, before, &shown));
        ASSERT_EQ(typeCharacter(box.get(), 'x', false), 0);
        composeChain();
        const TypedGlyph g = glyphAt(box.get(), 0);
        ASSERT_EQ(g.box, box.get());
        expectCaretAtGlyph(before, g, c.share);
    }
}

// A box too small for the first line shows no text when typed into, and has no caret
// place while empty either.
TEST_F(EmptyBoxCaret, ABoxTooSmallForTheFirstLineHasNoCaretPlace) {
    makeEmptyBox(40, 30, 200, 10, 24);
    composeChain();
    // It starts as true so that the call has to clear it. The result is checked at the end, beside
    // that of the typed character, as the two must agree.
    bool placed = true;
    FixedPoint at{};
    EXPECT_EQ(caretLocation(box.get(), 0, false, &at, nullptr, &placed), nullptr);
    ASSERT_EQ(typeCharacter(box.get(), 'x', false), 0);
    composeChain();
    bool found = false;
    caretLocation(box.get(), 0, false, &at, nullptr, &found);
    EXPECT_FALSE(found) << "the typed character does not fit";
    EXPECT_FALSE(placed) << "so the empty box has no caret place";
}

// A chain of empty boxes: a click into its second box puts the caret where the first
// character typed goes, the top of the chain's first box, and shows it there.
TEST_F(EmptyBoxCaret, AClickIntoAnEmptyChainsSecondBoxShowsTheCaretWhereTypingGoes) {
    makeEmptyBox(40, 30, 200, 60, 12);
    box->textInsets.inset[0] = points(5), box->textInsets.inset[1] = points(6);
    next = chainNextBox(120, 60, 220, 240);
    // Both boxes now show one story, and composing fills them in chain order, so position 0
    // belongs to the first box although the click lands in the second.
    tables->linkItem(next.get(), story->ref());
    composeChain();

    click(next.get(), {120, 150});
    ASSERT_EQ(story->selectionStart(), 0);
    FixedPoint before[2];
    TextBoxItem* shown = next.get();
    ASSERT_TRUE(rangeRectFixed(0, 0, before, &shown));
    EXPECT_EQ(shown, box.get()) << "the caret is in the box that takes the typing";
    // No item is passed, so the caret has to be placed from the current state alone, and the
    // pixels must still change.
    EXPECT_TRUE(caretDrawn(nullptr)) << "and drawn there";

    ASSERT_EQ(typeCharacter(next.get(), 'y', false), 0);
    composeChain();
    const TypedGlyph g = glyphAt(next.get(), 0);
    ASSERT_EQ(g.box, box.get());
    expectCaretAtGlyph(before, g, 0);
}

// What the caret keeps from before: a box past a chain's text that goes on elsewhere and
// a box of text keep the caret places they had.
TEST_F(EmptyBoxCaret, BoxesWithTextKeepTheirCaret) {
    makeBox(u"ab", 40, 30, 200, 120, 12);
    composeChain();
    LineRecord line;
    EXPECT_FALSE(emptyBoxLine(box.get(), box->lines.lineCount() - 1, &line)) << "a box showing text";
    FixedPoint at{};
    bool found = false;
    caretLocation(box.get(), 2, false, &at, nullptr, &found);
    EXPECT_TRUE(found);
    // The box's top is at 30 and it has no inset, so the caret at the end of "ab" stands at 30
    // points plus the first line's baseline.
    EXPECT_EQ(at.v, points(30) + box->lines.lines[0].baseline);
}

}  // namespace
