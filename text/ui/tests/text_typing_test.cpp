/*
 * Types into text boxes through a scripted keyboard and checks the story's text, selection, undo
 * history and redrawn pixels. Most tests turn strokes into an input timeline on a virtual clock;
 * the window procedure then gets the key messages and passes them to a text box or to a layout
 * window's content control, whichever global pointer is set. Other tests call the key handlers
 * directly where they need an exact event. The redraw tests compare a repaint clipped to the
 * window's update area with a full repaint. The globals outlive a test, so each test's teardown
 * clears them.
 */
#include "text/editing/text_typing.h"
#include "text/editing/text_box_chains.h"
#include "text/editing/text_positions.h"
#include "text/editing/text_selection.h"
#include "text/editing/text_words.h"
#include "text/ui/text_key_events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "document/document_pages.h"
#include "document/document_listener.h"
#include "document/item_notification.h"
#include "items/current_item.h"
#include "items/item_reference.h"
#include "modules/hook_bus.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "text/stories/text_buffer.h"
#include "text/style_list_listeners.h"
#include "text/tests/text_line_fixture.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/interface_requests.h"
#include "fonts/text_commands.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/text_converter.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "undo/box_contents.h"
#include "undo/undo_history.h"
#include "document/layout_view.h"
#include "toolbox/drawing_port.h"
#include "view/layout_content_control.h"
#include "view/layout_window_frame.h"
#include "view/layout_window_proc.h"
#include "view/layout_view_control.h"
#include "document/display_toggles.h"
#include "document/document_table.h"
#include "document/tests/layout_fixtures.h"
#include "view/layout_view_geometry.h"
#include "modules/app_preferences.h"
#include "text/composition/edit_redraw_cache.h"
#include "text/stories/story_reasons.h"
#include "text/composition/recomposition_queue.h"
#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/memory.h"
#include "toolbox/regions.h"

namespace {

// The box that the test window hands its keys to, as the layout view hands them to the
// current text box.
TextBoxItem* gKeyBox = nullptr;
// Or the content control that the window's keys go to, as a layout window routes them.
LayoutContentControl* gKeyContent = nullptr;

// Routes a message by the two globals, the content control first. When the control declines a key,
// the message goes to the default procedure and is not offered to gKeyBox as well. Other messages,
// a key release for one, still take the second path while a control is set.
LRESULT keyWindowProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (gKeyContent && (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_CHAR)) {
        ControlEvent control{};
        if (gKeyContent->keyEvent(&control, m, wp, lp)) return 0;
        return DefWindowProcA(w, m, wp, lp);
    }
    // keyEventOfMessage reads the queue's own message form, so the four arguments are packed into
    // one and its remaining members are left zero. When it makes no key event of the message, the
    // default procedure gets it.
    QueuedMessage message{w, m, wp, lp, 0, {0, 0}};
    TextKeyEvent event;
    if (gKeyBox && keyEventOfMessage(message, &event)) {
        // The handler's result is dropped: once a message has become a key event it counts as
        // handled, whatever the text did with it.
        handleTextKey(gKeyBox, event);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// One key pressed with modifiers (the timeline's bits) and released.
struct Stroke {
    // A virtual-key code. The field has 16 bits, but type() narrows it to 8 for the timeline, so
    // it must stay below 256.
    uint16_t key;
    uint8_t modifiers = 0;
};
constexpr uint16_t kVkHome = 0x24, kVkEnd = 0x23;

// Gives the strokes that type a string of letters, spaces and quotes. A character outside that set
// fails the test but does not stop it: it is left out and the rest of the string is still typed.
std::vector<Stroke> letters(const char* s) {
    std::vector<Stroke> out;
    for (; *s; ++s) {
        const char c = *s;
        // Letter keys have the codes of the capitals, so 'c' becomes 'C' (0x43) without a
        // modifier, and 'C' becomes the same key with Shift held.
        if (c >= 'a' && c <= 'z') out.push_back({uint16_t(c - 'a' + 'A')});
        else if (c >= 'A' && c <= 'Z') out.push_back({uint16_t(c), kModShift});
        else if (c == ' ') out.push_back({VK_SPACE});
        else if (c == '\'') out.push_back({kVkQuote});
        else if (c == '"') out.push_back({kVkQuote, kModShift});
        else ADD_FAILURE() << "no key for " << c;
    }
    return out;
}

// Adds a focused window, virtual time and an alert responder to the line fixture, with helpers
// that type strokes and read back the story. The tool, the clock mode and the alert responder are
// global state, so whatever SetUp changes TearDown puts back.
class TextTyping : public TextLineFixture {
protected:
    void SetUp() override {
        TextLineFixture::SetUp();
        // Under virtual time the clock moves as the tests advance or pump it, so the spacing of
        // the strokes does not depend on the speed of the machine.
        ClockSetVirtual(true);
        InputScriptClear();
        resetTextTyping();
        WindowClass c;
        c.proc = keyWindowProc;
        c.className = "TypingWindow";
        RegisterClassA(&c);
        window_ = CreateWindowExA(0, "TypingWindow", "typing", WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
        // Key messages go to the window with the focus. The pump that follows drains what creating
        // and focusing the window queued, so a test starts with nothing waiting.
        SetFocus(window_);
        PumpUntilIdle();
        savedTool_ = pendingTool;
        pendingTool = kContentTool;
        // Answers every alert with 1, so no test waits for a user, and counts them for the tests
        // that expect some. The lambda holds this fixture's pointer, so TearDown has to remove it
        // before the fixture goes.
        AlertSetResponder([this](const AlertRecord&) {
            ++alerts_;
            return int16_t(1);
        });
    }
    // The globals are cleared first, so a message that reaches keyWindowProc while the windows are
    // being reset finds no box or control. The base fixture, which supplies the box and the story,
    // is torn down last.
    void TearDown() override {
        gKeyBox = nullptr;
        gKeyContent = nullptr;
        storeCurrentItem(nullptr);
        pendingTool = savedTool_;
        AlertSetResponder(nullptr);
        WindowsReset();
        MessageQueueReset();
        InputScriptClear();
        ClockSetVirtual(false);
        resetTextTyping();
        TextLineFixture::TearDown();
    }

    // Makes a box with the text, points the window's keys at it and puts the caret behind the last
    // character. A test that routes its keys another way has to set gKeyBox back to null
    // afterwards.
    void makeTextBox(std::u16string_view text) {
        makeBox(text, 0, 0, 300, 200);
        gKeyBox = box.get();
        // Positions count UTF-16 units, so a character outside the basic plane moves the caret by
        // two.
        setSelection(int32_t(text.size()), int32_t(text.size()));
    }
    void setSelection(int32_t s, int32_t e) { story->buffer()->registry()->setSelection(story->buffer(), s, e, false); }
    std::pair<int32_t, int32_t> selection() const { return {story->selectionStart(), story->selectionEnd()}; }
    // Takes one unit for each story position, so codes such as \x07 or \v show up in the
    // comparison just as the story holds them.
    std::u16string text() const {
        std::u16string out;
        for (int32_t p = 0; p < story->characterCount(); ++p) out += char16_t(story->characterAt(p));
        return out;
    }

    // The strokes as the user types them: each pressed and released 50 ms apart, every
    // key handled before the next comes (typedAhead: all are waiting before the first is
    // handled, as when the user types while the program is busy).
    void type(const std::vector<Stroke>& strokes, bool typedAhead = false) {
        std::vector<InputEvent> timeline;
        // The first press comes 10 ms from now. With the clock at 1000, two strokes give presses
        // at 1010 and 1060 and releases at 1030 and 1080, and t ends at 1110, which is 30 ms after
        // the last release.
        uint32_t t = TickCountMillis() + 10;
        for (const Stroke& s : strokes) {
            timeline.push_back({t, {0, 0}, 0, s.modifiers, {uint8_t(s.key)}});
            // The release lists no key but keeps the modifiers, so Shift or Control is still down
            // when the key comes up.
            timeline.push_back({t + 20, {0, 0}, 0, s.modifiers, {}});
            t += 50;
        }
        InputScriptSet(timeline);
        if (typedAhead) {
            // Moving the clock past the whole timeline before pumping makes every stroke due at
            // once. That is what leaves later keys waiting while the first is handled.
            ClockAdvanceMillis(t - TickCountMillis());
            PumpUntilIdle();
        } else {
            // Pumps for the whole length of the timeline, 110 ms in the example of two strokes, so
            // each key is dealt with when its time comes.
            PumpFor(t - TickCountMillis());
        }
        InputScriptClear();
    }

    // One stroke from a selection, with the selection's anchor at its start or its end.
    struct MoveCase {
        // The selection before the stroke, with start equal to end for a caret.
        int32_t start, end;
        // Chooses the end that stays put when Shift extends. With Shift-Left, 2 to 5 anchored at
        // the start becomes 2 to 4, while 2 to 3 anchored at the end becomes 1 to 3.
        bool anchorAtStart;
        Stroke stroke;
        int32_t wantStart, wantEnd;
        const char* why;
    };
    // Runs each case from its own selection, so the cases do not depend on their order and a
    // failure in one does not carry into the next.
    void expectMoves(const std::vector<MoveCase>& cases) {
        for (const MoveCase& c : cases) {
            SCOPED_TRACE(c.why);
            setSelection(c.start, c.end);
            // The anchor bit is written after setSelection, so the case decides it whatever that
            // call left there. The story's other flag bits are kept.
            story->flags = uint8_t(c.anchorAtStart ? story->flags | kSelectionAnchorStartFlag
                                                   : story->flags & ~kSelectionAnchorStartFlag);
            // With this flag clear, a caret at a line boundary belongs to the line that begins
            // there. A flag left over from the case before, such as one that ended with End, would
            // change where the next stroke starts.
            story->flags &= uint8_t(~kStoryFlagCaretAffinity);
            type({c.stroke});
            EXPECT_EQ(selection(), std::make_pair(c.wantStart, c.wantEnd));
        }
    }

    // Goes back one step at a time until undoSteps reports that there was nothing left to undo.
    void undoAll() {
        while (history().undoSteps(1, 1)) {
        }
    }
    int32_t steps() { return int32_t(history().ownEntryCount()); }

    HWND window_ = 0;
    int16_t savedTool_ = 0;
    int32_t alerts_ = 0;
};

}  // namespace

TEST_F(TextTyping, TypingBackspaceAndReturnThroughTheTimelineUndoAndRedo) {
    makeTextBox(u"");
    type(letters("Hello world"));
    EXPECT_EQ(text(), u"Hello world");
    // Two backspaces cut the 11 characters to 9. Return adds \r and Shift-Return adds \x07, so the
    // caret is at 11 again.
    type({{VK_BACK}, {VK_BACK}, {VK_RETURN}, {VK_RETURN, kModShift}});
    EXPECT_EQ(text(), u"Hello wor\r\x07");
    EXPECT_EQ(selection(), std::make_pair(11, 11));
    EXPECT_TRUE(story->flags & kStoryFlagCaretAffinity) << "the caret after a line break belongs to the line before";
    expectStoriesConsistent();

    // The count is taken before undoing, and each redo has to succeed, so the redo must take
    // exactly as many steps as the history held. The check above zero keeps the loop from passing
    // without doing anything.
    const int32_t n = steps();
    ASSERT_GT(n, 0);
    undoAll();
    EXPECT_EQ(text(), u"");
    for (int32_t i = 0; i < n; ++i) ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(text(), u"Hello wor\r\x07");
    expectStoriesConsistent();
}

// Types the same kind of text twice, first with time between the keys and then with all keys
// waiting. Only the number of undo steps should differ.
TEST_F(TextTyping, KeysTypedAheadJoinTheUndoActionOfTheFirst) {
    makeTextBox(u"");
    type(letters("abc"));
    EXPECT_GT(steps(), 1) << "keys typed one by one are actions of their own";
    undoAll();
    EXPECT_EQ(text(), u"");
    // Clears the history so that the count after the second run covers that run alone.
    clearUndoAndHistory();

    type(letters("abcd"), true);
    EXPECT_EQ(text(), u"abcd");
    EXPECT_EQ(steps(), 1) << "one action for the key and the keys waiting behind it";
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(text(), u"");
    EXPECT_EQ(selection(), std::make_pair(0, 0));
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(text(), u"abcd");
    EXPECT_EQ(selection(), std::make_pair(4, 4));
}

TEST_F(TextTyping, TypingOverASelectionReplacesItInOneStep) {
    makeTextBox(u"one two three");
    // Selects "two", positions 4 to 7. The X takes its place at 4 and the caret follows at 5;
    // undoing must bring back the selection as well as the word.
    setSelection(4, 7);
    type(letters("X"));
    EXPECT_EQ(text(), u"one X three");
    EXPECT_EQ(selection(), std::make_pair(5, 5));
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(text(), u"one two three");
    EXPECT_EQ(selection(), std::make_pair(4, 7));
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(text(), u"one X three");
}

// The short text is worn down to nothing key by key. From "abc" with the caret at 1, Delete takes
// b, Shift-Backspace takes c from the same place, and a plain Backspace takes a.
TEST_F(TextTyping, BackspaceAndForwardDeleteAtTheEndsAndOverASelection) {
    makeTextBox(u"abc");
    setSelection(0, 0);
    type({{VK_BACK}});
    EXPECT_EQ(text(), u"abc") << "nothing before the story start";
    setSelection(3, 3);
    type({{VK_DELETE}});
    EXPECT_EQ(text(), u"abc") << "nothing after the story end";
    setSelection(1, 1);
    type({{VK_DELETE}});
    EXPECT_EQ(text(), u"ac");
    type({{VK_BACK, kModShift}});
    EXPECT_EQ(text(), u"a") << "shift makes backspace delete forward";
    type({{VK_BACK}});
    EXPECT_EQ(text(), u"");

    clearUndoAndHistory();
    insert(story, 0, u"keep this text");
    // Positions 4 to 9 hold " this" with its leading space, so what is left has a single space
    // between the words.
    setSelection(4, 9);
    type({{VK_BACK}});
    EXPECT_EQ(text(), u"keep text") << "a selection goes through the clear command";
    EXPECT_EQ(selection(), std::make_pair(4, 4));
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(text(), u"keep this text");
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(text(), u"keep text");
}

// "one two \r" on the first line, "three four" and "five" on two more: caret steps,
// line ends with Home and End, paragraphs and the story ends, with and without shift.
TEST_F(TextTyping, MovesByCharacterLineParagraphAndStory) {
    makeTextBox(u"one two\rthree four five");
    // The lines are laid by hand, so the breaks do not depend on font widths. The second line runs
    // from 8 to 19 and includes the space at 18; position 19 is therefore both its end and the
    // start of the third line.
    addLine(0, 8, 0);
    addLine(8, 19, 15);
    addLine(19, 23, 30);
    // Word moves follow the spaces: from 5, inside "two", Control-Left stops at 4 and from there
    // goes on to 0. End from 10 gives 19 but from 2 gives 7, because a return at the end of a line
    // is not passed while a space is.
    expectMoves({
        {2, 2, true, {VK_LEFT}, 1, 1, "left steps one character"},
        {2, 2, true, {VK_RIGHT}, 3, 3, "right steps one character"},
        {0, 0, true, {VK_LEFT}, 0, 0, "left at the story start stays"},
        {23, 23, true, {VK_RIGHT}, 23, 23, "right at the story end stays"},
        {2, 5, true, {VK_LEFT}, 2, 2, "left collapses a selection at its start and goes no further"},
        {2, 5, true, {VK_RIGHT}, 5, 5, "right collapses a selection at its end"},
        {2, 2, true, {VK_RIGHT, kModShift}, 2, 3, "shift extends"},
        {2, 5, true, {VK_LEFT, kModShift}, 2, 4, "shift moves the moving end"},
        {2, 3, true, {VK_LEFT, kModShift}, 2, 2, "back to the anchor"},
        {2, 3, false, {VK_LEFT, kModShift}, 1, 3, "an anchor at the end moves the start"},
        {3, 3, false, {VK_RIGHT, kModAlt}, 3, 3, "the line modifier alone does nothing"},
        {5, 5, true, {VK_LEFT, kModControl}, 4, 4, "control-left: the start of the word"},
        {4, 4, true, {VK_LEFT, kModControl}, 0, 0, "from a word's start, the word before with its space"},
        {0, 0, true, {VK_RIGHT, kModControl}, 4, 4, "control-right: past the word and its space"},
        {8, 8, true, {VK_RIGHT, kModControl | kModShift}, 8, 14, "a word selected with shift"},
        {10, 10, true, {kVkHome}, 8, 8, "home: the start of the line"},
        {10, 10, true, {kVkEnd}, 19, 19, "end: after the space that ends the line, the caret kept on it"},
        {10, 10, true, {kVkEnd, kModShift}, 10, 19, "end with shift selects to the line end"},
        {2, 2, true, {kVkEnd}, 7, 7, "end stops before the paragraph's return"},
        {10, 10, true, {kVkHome, kModControl}, 0, 0, "control-home: the story start"},
        {10, 10, true, {kVkEnd, kModControl}, 23, 23, "control-end: the story end"},
        {10, 10, true, {VK_UP, kModControl}, 8, 8, "control-up: the paragraph start"},
        {8, 8, true, {VK_UP, kModControl}, 0, 0, "at a paragraph start, the one before"},
        {10, 10, true, {VK_DOWN, kModControl}, 23, 23, "control-down: the paragraph end"},
        {2, 2, true, {VK_DOWN, kModControl}, 8, 8, "the end of the first paragraph"},
    });
    EXPECT_EQ(text(), u"one two\rthree four five") << "moves change no text";
    EXPECT_EQ(alerts_, 0);
}

TEST_F(TextTyping, UpAndDownKeepTheGoalXAcrossShortLines) {
    // Three lines: long, short, long. Down twice from x of the 9th character comes back
    // to the same column on the third line although the second is shorter.
    makeTextBox(u"abcdefghij\rab\rabcdefghij");
    addLine(0, 11, 0);
    addLine(11, 14, 15);
    addLine(14, 25, 30);
    setSelection(9, 9);
    // The caret is at column 9 of the first line. The short line starts at 11 and has two letters,
    // so the caret stops at 11 + 2 = 13; the third line starts at 14, so the kept goal leads to 14
    // + 9 = 23.
    type({{VK_DOWN}});
    EXPECT_EQ(selection(), std::make_pair(13, 13)) << "the end of the short line, before its return";
    type({{VK_DOWN}});
    EXPECT_EQ(selection(), std::make_pair(23, 23)) << "the goal x is kept";
    // Counts the menu refreshes logged since its last call and empties the log. The bare call
    // further down throws away what the earlier moves logged, so that the first count covers one
    // key.
    auto menuRefreshes = [] {
        int32_t n = 0;
        for (const InterfaceRequest& r : InterfaceRequestLog())
            n += r.kind == InterfaceRequestKind::refresh && r.value == kUiRefreshMenus;
        InterfaceRequestLogClear();
        return n;
    };
    menuRefreshes();
    type({{VK_UP, kModShift}});
    EXPECT_EQ(selection(), std::make_pair(13, 23)) << "shift extends upwards";
    EXPECT_EQ(menuRefreshes(), 1) << "an insertion point became a range";
    // Up without Shift drops the range and moves on from its moving end at 13, again aiming at
    // column 9. Turning a range into a caret is what asks for the menus here; the next Up goes
    // from caret to caret and asks for nothing.
    type({{VK_UP}});
    EXPECT_EQ(selection(), std::make_pair(9, 9)) << "the first line at the goal x";
    EXPECT_EQ(menuRefreshes(), 1) << "and back";
    type({{VK_UP}});
    EXPECT_EQ(menuRefreshes(), 0);
    type({{VK_UP}});
    EXPECT_EQ(selection(), std::make_pair(9, 9)) << "no line above";
    type({{VK_RIGHT}, {VK_DOWN}});
    EXPECT_EQ(selection(), std::make_pair(13, 13)) << "a sideways move sets a new goal";
}

// The goal x has to be kept relative to the column. An absolute x from the first column would lie
// left of all the text in the second.
TEST_F(TextTyping, UpAndDownKeepTheGoalWithinTheColumn) {
    makeTextBox(u"abcdefghij");
    box->columnCount = 2;
    box->gutterWidth = points(10);
    addLine(0, 5, 0);
    addEndLine(lineKindColumnEnd, 5, 15);
    // The distance from one column's left edge to the next: half the width that remains without
    // the gutter, plus the gutter. A box 300 points wide would give 290 / 2 + 10 = 155 points.
    // addLine takes points, hence the division of the 16.16 value by 65536.
    const Fixed pitch = (box->outline[3] - box->outline[1] - points(10)) / 2 + points(10);
    addLine(5, 10, 0, pitch / 65536.0);
    setSelection(2, 2);
    // The caret stands two characters into "abcde". The second column's line starts at 5, so the
    // same place there is 5 + 2 = 7.
    type({{VK_DOWN}});
    EXPECT_EQ(selection(), std::make_pair(7, 7)) << "the same place in the next column";
    type({{VK_UP}});
    EXPECT_EQ(selection(), std::make_pair(2, 2));
}

TEST_F(TextTyping, CharacterShortcutsStepWithinTheirBounds) {
    makeTextBox(u"sized");
    clearUndoAndHistory();
    setSelection(0, 5);
    // Reads the size from a range of one character, so neighbours with other sizes cannot affect
    // the answer. Sizes are 16.16 fixed point: 10 points is 10 << 16.
    auto sizeAt = [&](int32_t p) {
        CharacterAttributes a;
        return story->rangeAttributes(p, p + 1, kCharacterSize, &a, 0);
    };
    type({{kVkComma, kModControl | kModShift}});
    EXPECT_EQ(sizeAt(0), 10 << 16) << "the previous standard size";
    type({{kVkComma, kModControl | kModAlt | kModShift}});
    EXPECT_EQ(sizeAt(0), 9 << 16) << "a point smaller";
    EXPECT_EQ(text(), u"sized") << "shortcuts type nothing";
    // The size went from 12 to 10 to 9 in two keystrokes, and one undo has to return it to 12
    // rather than to 10.
    ASSERT_TRUE(history().undoSteps(1, 1)) << "repeated size steps are one step of the history";
    EXPECT_EQ(sizeAt(0), 12 << 16);
    EXPECT_EQ(selection(), std::make_pair(0, 5));
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(sizeAt(0), 9 << 16);

    // Sets the lowest size directly instead of stepping down to it. The same shortcut that took 10
    // to 9 must now leave 3 unchanged.
    ASSERT_EQ(story->applyCharacterAttribute(0, 5, kCharacterSize, 3 << 16, nullptr, 0), 0);
    type({{kVkComma, kModControl | kModAlt | kModShift}});
    EXPECT_EQ(sizeAt(0), 3 << 16) << "no step below 3 points";
}

TEST_F(TextTyping, ScaleAndLeadingShortcutsKeepTheirBoundsAndUndo) {
    makeTextBox(u"wide\rtext");
    setSelection(0, 4);
    // The scale is a 16.16 factor, so 4 << 16 stands for 400 percent, the upper bound. The value
    // is read back into full before the keys, and the first key is compared with that.
    ASSERT_EQ(story->applyCharacterAttribute(0, 4, kCharacterValue8, 4 << 16, nullptr, 0), 0);
    auto scaleAt = [&](int32_t p) {
        CharacterAttributes a;
        return story->rangeAttributes(p, p + 1, kCharacterValue8, &a, 0);
    };
    const Fixed full = scaleAt(0);
    type({{kVkCloseBracket, kModControl}});
    EXPECT_EQ(scaleAt(0), full) << "no scale step above 400 percent";
    type({{kVkOpenBracket, kModControl}});
    // 4.00 less 0.05 is 3.95, which has no exact 16.16 form; rounding 258867.2 gives the stored
    // 258867.
    EXPECT_EQ(scaleAt(0), Fixed(std::lround(3.95 * 65536))) << "5 percent narrower";

    // Automatic leading becomes the size plus a fifth, stepped to the next whole point.
    auto leadingOf = [&](int32_t run) {
        ParagraphFormatRecord r = tables->formatRecords().paragraphRecord(story->paragraphRun(run).record);
        return readField(&r.attributes, paragraphField(29));
    };
    ASSERT_EQ(leadingOf(0), 0);
    clearUndoAndHistory();
    type({{kVkSemicolon, kModControl | kModShift}});
    EXPECT_EQ(leadingOf(0), 14 << 16) << "12 pt with automatic leading is 14.4 pt; a point down gives 14";
    EXPECT_EQ(leadingOf(1), 0) << "the paragraph outside the selection keeps its leading";
    type({{kVkQuote, kModControl | kModAlt | kModShift}});
    EXPECT_EQ(leadingOf(0), Fixed(std::lround(14.1 * 65536))) << "a tenth up";
    // One undo takes back both leading steps, from 14.1 past 14 to automatic, so repeated steps of
    // this kind are joined like those of the size.
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(leadingOf(0), 0) << "undone, automatic again";
}

// Checks which waiting messages count as more typing, the question behind joining typed-ahead keys
// into one action. The messages are posted straight to the queue, so no stroke timing is involved.
TEST_F(TextTyping, PendingKeysAreCharactersOrBackspaceWithoutControl) {
    makeTextBox(u"");
    struct Case {
        uint32_t message;
        uint16_t key;
        uint8_t held;
        bool pending;
        const char* why;
    };
    const Case cases[] = {
        {WM_KEYDOWN, 'A', 0, true, "a letter"},
        {WM_KEYDOWN, VK_BACK, 0, true, "backspace"},
        {WM_KEYDOWN, VK_RETURN, 0, false, "a control key other than backspace"},
        {WM_KEYDOWN, VK_LEFT, 0, false, "a key without a character"},
        {WM_KEYDOWN, 'A', kModControl, false, "a command keystroke"},
        {WM_SYSKEYDOWN, 'A', kModAlt, true, "Alt is no command modifier here"},
        {WM_CHAR, 0x00E9, 0, true, "a character posted on its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The posted message does not say which modifiers are down. A script with a single event
        // at time 0 holds them for the whole case.
        InputScriptSet({{0, {0, 0}, 0, c.held, {}}});
        MessageQueueReset();
        EXPECT_FALSE(keyEventPending()) << "an empty queue";
        // The release goes in ahead of the key under test, so a look at the first message alone
        // would miss the key.
        PostMessageA(window_, WM_KEYUP, 'Q', 0);
        PostMessageA(window_, c.message, c.key, 1);
        EXPECT_EQ(keyEventPending(), c.pending) << "releases before the key are passed over";
        EXPECT_EQ(keyEventPending(), c.pending) << "looking takes nothing";
        InputScriptClear();
    }
}

namespace {
// What the deferred-composition set held while the last typing hook ran.
int32_t gSuspendedDuringHook = -1;

// A module that closes every typed stretch with a mark of its own.
int32_t addMarkAfterTyping(void* block) {
    // Recorded before the insertion, so the test learns the state in which the hook was called.
    // The initial -1 cannot be mistaken for a recorded 0 or 1.
    gSuspendedDuringHook = deferredCompositionSet().suspended;
    auto* b = static_cast<TypingHookBlock*>(block);
    Story* story = storyOf(StoryRef::fromRef(b->story));
    const uint16_t mark = u'*';
    // Inserts the mark where the typed stretch ends and then moves the block's end past it. The
    // caller reads the end back; without the new value the caret would stop in front of the mark.
    story->insertText(b->end, 1, &mark);
    b->end = b->end + 1;
    return 0;
}
}  // namespace

TEST_F(TextTyping, TypingHookSeesTheTypedCharactersAndMayAddSome) {
    makeTextBox(u"ab");
    ASSERT_EQ(registerHookHandler(kHookCharactersTyped, addMarkAfterTyping, kHookModeInTurn, kHookPriorityFirst, nullptr), 0);
    setSelection(1, 1);
    // With the caret at 1 in "ab", x goes in at 1 and the mark at 2, which gives "ax*b" with the
    // caret at 3. This calls the typing function itself, below the key handler used at the end of
    // the test.
    EXPECT_EQ(typeCharacter(box.get(), u'x', false), 0);
    EXPECT_EQ(text(), u"ax*b");
    EXPECT_EQ(selection(), std::make_pair(3, 3)) << "the insertion point follows what the handler added";

    // A count of zero must not raise the hook, or a second mark would appear at position 2.
    int32_t end = 2, count = 0;
    raiseTypingHook(&end, box.get(), &count);
    EXPECT_EQ(text(), u"ax*b") << "nothing typed, no hook";
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(text(), u"ab") << "the module's mark goes with the typing";

    // Both values are reset so that the 1 checked below can only come from this key. The set must
    // be suspended while the handler runs and back at 0 when it returns.
    gSuspendedDuringHook = -1;
    deferredCompositionSet().suspended = 0;
    TextKeyEvent key;
    key.character = u'q';
    EXPECT_EQ(handleTextKey(box.get(), key), 1);
    EXPECT_EQ(gSuspendedDuringHook, 1) << "deferred composition waits while a key is processed";
    EXPECT_EQ(deferredCompositionSet().suspended, 0) << "and its state comes back";
    EXPECT_EQ(text(), u"aq*b");
}

// Feeds finished input-method strings to the key handler. A string is one event and one undo step,
// however many characters it holds.
TEST_F(TextTyping, InputMethodStringsReplaceTheSelectionInTheirFont) {
    makeTextBox(u"abc");
    setSelection(1, 2);
    TextKeyEvent e;
    e.kind = kKeyEventInputMethod;
    e.text = u"\u3072\u3089";
    EXPECT_EQ(handleTextKey(box.get(), e), 1);
    EXPECT_EQ(text(), u"a\u3072\u3089c");
    // Two characters replace the one selected at 1, so the caret lands at 1 + 2 = 3.
    EXPECT_EQ(selection(), std::make_pair(3, 3));
    EXPECT_EQ(storyTypingState(story->ref()).keyboardScript, 0)
        << "Japanese is the script the keyboard layer does not switch to";
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(text(), u"abc");
    e.text = u"\u03b1";
    EXPECT_EQ(handleTextKey(box.get(), e), 1);
    EXPECT_EQ(storyTypingState(story->ref()).keyboardScript, kScriptGreek) << "Greek has an encoding of its own";

    // While the story is locked the insertion must report failure and leave error code 13. The
    // lock is taken off again so that nothing after this check meets it.
    story->listeners().setLocked(true);
    EXPECT_FALSE(insertInputMethodText(e, box.get(), 0, 0));
    EXPECT_EQ(lastErrorCode(), 13);
    story->listeners().setLocked(false);
}

TEST_F(TextTyping, WordDeletionSmartQuotesAndDashes) {
    makeTextBox(u"one two three");
    clearUndoAndHistory();
    // The caret is in front of "three". Control-Backspace removes "two " and leaves it at 4, and
    // Control-Delete then removes "three" from there. One undo restores both words.
    setSelection(8, 8);
    type({{VK_BACK, kModControl}});
    EXPECT_EQ(text(), u"one three") << "the word before with its space";
    type({{VK_DELETE, kModControl}});
    EXPECT_EQ(text(), u"one ") << "the word after";
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(text(), u"one two three") << "deleting on is one step";

    setSelection(4, 8);
    // The expected quotes are read from the document instead of written out, so the test holds for
    // whatever pair the document uses.
    const QuotePair q = documentQuotePair();
    // The character before decides the form: a quote after a space opens, and one after a letter
    // closes. The strokes replace the selected "two ", so the first quote follows the space at 3.
    type({{kVkQuote, kModShift}, {'A'}, {kVkQuote, kModShift}, {VK_SPACE}, {kVkQuote}, {'B'}, {kVkQuote}});
    type({{kVkQuote, kModControl}});
    type({{kVkMinus, kModAlt | kModShift}, {kVkMinus, kModAlt}, {kVkMinus}});
    const std::u16string want = u"one " + std::u16string{char16_t(q.openDouble)} + u"a" +
                                char16_t(q.closeDouble) + u" " + char16_t(q.openSingle) + u"b" +
                                char16_t(q.closeSingle) + u"'" + u"\u2014\u2013-three";
    EXPECT_EQ(text(), want) << "curly quotes by the character before; control types a straight one";
    // Finds the format run that covers a position and returns its style bits. After the typing,
    // position 13 is the en dash and 14 the plain hyphen.
    auto stylesAt = [&](int32_t p) {
        int32_t runStart = 0;
        CharacterFormatRecord r;
        EXPECT_TRUE(story->characterFormatOfRun(story->runAtPosition(p, &runStart), &r));
        return r.attributes.typeStyle;
    };
    EXPECT_TRUE(stylesAt(13) & kTypingKeepFlag) << "an en dash typed with Alt keeps with its neighbours";
    EXPECT_FALSE(stylesAt(14) & kTypingKeepFlag);
    undoAll();
    EXPECT_EQ(text(), u"one two three");
}

TEST_F(TextTyping, AChainHoldingAPagesRegisteredBoxTakesNoKeys) {
    DocumentRecord* doc = documentTable().documentAtIndex(document_.index());
    // The spread list is a handle to an array of pointers. It is sized for one entry before slot 0
    // is filled.
    HandleSetSize(doc->spreads, int32_t(sizeof(ItemObject*)));
    auto* spread = new SpreadRecord(doc->documentId);
    setSpreadPages(*spread, 1, 0, 0x10000);
    spread->firstPageNumber = 1;
    HandleAs<ItemObject*>(doc->spreads)[0] = spread;
    doc->settings.documentSpreadCount = 1;
    auto* registered = new TextBoxItem(doc->documentId);
    registerItemId(registered, doc->documentId, 7);
    spread->appendItem(registered);
    Story* s = storyOf(tables->createStory(false, kReasonBoxChain, registered, nullptr));
    insert(s, 0, u"fixed");
    // From here the box is the registered text box of page 1, which is what bars its whole chain
    // from typing.
    ASSERT_TRUE(registerPageTextBox(*doc, 1, registered));

    // Both entry points are tried. The typing function returns the alert's code, while the key
    // handler reports the key as taken, so the caller does not look for another use for it. Each
    // attempt shows one alert, hence the count of two.
    EXPECT_EQ(typeCharacter(registered, u'x', false), kAlertRegisteredChain);
    TextKeyEvent key;
    key.character = u'y';
    EXPECT_EQ(handleTextKey(registered, key), 1) << "the key is taken, with the alert";
    EXPECT_EQ(alerts_, 2);
    EXPECT_EQ(s->characterCount(), 5) << "nothing typed";
}

TEST_F(TextTyping, ModifiersChooseTheSpacesBreaksAndTheKeepFlag) {
    makeTextBox(u"");
    struct Case {
        Stroke stroke;
        char16_t typed;
        bool keep;
        const char* why;
    };
    const Case cases[] = {
        {{VK_SPACE}, u' ', false, "a space"},
        {{VK_SPACE, kModShift}, u'\u2008', false, "shift: the punctuation space"},
        {{VK_SPACE, kModControl}, u'\u00a0', false, "control: the no-break space"},
        {{VK_SPACE, kModControl | kModShift}, u'\x0f', false, "control and shift: the flexible space code"},
        {{VK_SPACE, kModControl | kModAlt}, u'\u2002', false, "with the line modifier: the en space"},
        {{VK_TAB}, u'\t', false, "a tab"},
        {{VK_TAB, kModShift}, u'\t', true, "shift-tab sets the keep flag"},
        {{VK_RETURN}, u'\r', false, "return"},
        {{VK_RETURN, kModControl}, u'\v', false, "control-return is the enter key"},
        {{VK_RETURN, kModControl | kModShift}, u'\v', false, "so is control-shift-return"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The previous case's character is removed straight from the story and not by a key, so
        // each case types into an empty story. Its character is then always at position 0.
        story->deleteText(0, story->characterCount());
        setSelection(0, 0);
        type({c.stroke});
        // This has to stop the test on failure, since the run lookup below needs a character at
        // position 0.
        ASSERT_EQ(text(), std::u16string(1, c.typed));
        int32_t runStart = 0;
        CharacterFormatRecord r;
        ASSERT_TRUE(story->characterFormatOfRun(story->runAtPosition(0, &runStart), &r));
        EXPECT_EQ(bool(r.attributes.typeStyle & kTypingKeepFlag), c.keep);
    }

    // The keypad's Enter, with and without shift, and a key the system repeats.
    struct Direct {
        TextKeyEvent event;
        std::u16string typed;
        const char* why;
    };
    // Builds an event without going through a message, because the keypad flag and the repeat
    // counts cannot be set in a Stroke. Codes below 32 serve as both character and key code; from
    // 32 up the key code is zero, so the event is a plain character.
    auto key = [](uint16_t c, uint8_t modifiers, uint16_t repeat, uint32_t flags) {
        TextKeyEvent e;
        e.character = e.keyCode = c;
        if (c >= 32) e.keyCode = 0;
        e.modifiers = modifiers;
        e.repeat = repeat;
        e.recordFlags = flags;
        return e;
    };
    // The count of 40000 does not fit a signed 16-bit number and would turn negative there, so it
    // checks that the count is carried unsigned all the way. The repeated record expects no text,
    // and therefore the undo check is skipped for it.
    const Direct direct[] = {
        {key(13, 0, 1, kKeyRecordKeypad), u"\v", "the keypad's Enter"},
        {key(13, kKeyShift, 1, kKeyRecordKeypad), u"\f", "with shift"},
        {key(u'z', 0, 3, 0), u"zzz", "one character per repeat"},
        {key(u'y', 0, 40000, 0), std::u16string(40000, u'y'), "a repeat count above 32767"},
        {key(u'z', 0, 3, kKeyRecordRepeated), u"", "a record the platform reports again is ignored"},
    };
    for (const Direct& d : direct) {
        SCOPED_TRACE(d.why);
        story->deleteText(0, story->characterCount());
        setSelection(0, 0);
        clearUndoAndHistory();
        handleTextKey(box.get(), d.event);
        EXPECT_EQ(text(), d.typed);
        if (!d.typed.empty()) {
            ASSERT_EQ(steps(), 1) << "one undo step for the repeats";
            ASSERT_TRUE(history().undoSteps(1, 1));
            EXPECT_EQ(text(), u"");
        }
    }
}

TEST_F(TextTyping, TheOneShotFontIsTakenOnceByTheNextKey) {
    makeTextBox(u"");
    const int16_t before = story->typingAttributes().fontNumber;
    // Made from the font in force, so it is certain to differ from it. A key that ignored the
    // override would then show up in the list of fonts.
    const int16_t other = int16_t(before + 1);
    textTypingState().fontOverrideSet = true;
    textTypingState().fontOverride = other;
    TextKeyEvent key;
    key.character = u'a';
    handleTextKey(box.get(), key);
    EXPECT_FALSE(textTypingState().fontOverrideSet) << "the override is used up";
    EXPECT_EQ(characterFonts(story), (std::vector<int16_t>{other}));
    // A third number, so the second character shows whether its font came from the typing font or
    // from an override that was not cleared.
    const int16_t typing = int16_t(other + 1);
    textTypingState().typingFont = typing;
    handleTextKey(box.get(), key);
    EXPECT_EQ(characterFonts(story), (std::vector<int16_t>{other, typing})) << "then the program's typing font";
}

namespace {
// Draws highlights as a view does, exclusive-or, into the set of characters shown
// highlighted.
class HighlightedCharacters : public DocumentListener, public TextHighlightListener {
public:
    void drawTextHighlight(const TextHighlightEvent& e) override {
        ++events;
        // Drawing the same characters twice cancels out, as exclusive-or does on screen: erase
        // reports whether a character was shown, and one that was not is inserted. Growing 4 to 5
        // into 4 to 6 must therefore draw only position 5, since drawing both would hide 4. The
        // range may come with either end first.
        for (int32_t p = std::min(e.start, e.end); p < std::max(e.start, e.end); ++p)
            if (!shown.erase(p)) shown.insert(p);
    }
    std::set<int32_t> shown;
    int32_t events = 0;
};
}  // namespace

// Compares, after each group of keys, the characters left highlighted with the story's selection.
// Any part drawn twice or missed makes the two sets differ.
TEST_F(TextTyping, ExtendingDrawsOnlyWhatChangesAndLeavesTheSelectionShown) {
    makeTextBox(u"abcdefghij");
    DocumentRecord* doc = documentTable().documentAtIndex(document_.index());
    HighlightedCharacters view;
    addDocumentListener(*doc, &view);
    setSelection(4, 4);
    const std::vector<std::vector<Stroke>> keys = {
        {{VK_RIGHT, kModShift}, {VK_RIGHT, kModShift}},
        {{VK_LEFT, kModShift}, {VK_LEFT, kModShift}, {VK_LEFT, kModShift}},
        {{VK_RIGHT, kModControl | kModShift}},
        {{VK_LEFT}},
        {{VK_RIGHT, kModShift}, {'X'}},
    };
    // From the caret at 4, the first group extends to 4 to 6, and the next three keys pass back
    // over the anchor to 3 to 4. The later groups extend by a word, collapse to 4, and then select
    // and replace the character at 4.
    for (const auto& strokes : keys) {
        type(strokes);
        std::set<int32_t> want;
        for (int32_t p = story->selectionStart(); p < story->selectionEnd(); ++p) want.insert(p);
        EXPECT_EQ(view.shown, want) << "after " << strokes.size() << " keys, selection " << story->selectionStart()
                                    << " to " << story->selectionEnd();
    }
    EXPECT_GT(view.events, 0);
    EXPECT_EQ(text(), u"abcdxfghij") << "the typed key replaced the selected character";
    // The listener is a local object, so the document must let go of it before the test returns.
    removeDocumentListener(*doc, &view);
}

TEST_F(TextTyping, AReturnGivesTheNewParagraphTheFollowOnStyleAndUndoTakesBoth) {
    ResourceList& styles = documentTable().documentAtIndex(document_.index())->model->resourceTables->paragraphStyles;
    // Adds a style and returns its id. The record starts zeroed and at most all but one byte of
    // the name is copied, so the name stays terminated. The id is fetched through the position,
    // because styles refer to one another by id.
    auto addStyle = [&](const char* name, int16_t hj) {
        ParagraphStyleRecord r{};
        std::strncpy(r.header.name, name, sizeof(r.header.name) - 1);
        r.hjSetId = hj;
        int32_t position;
        EXPECT_EQ(styles.addRawRecord(&r, -1, &position), 0);
        return styles.resourceAtIndex(position)->id;
    };
    const int32_t body = addStyle("Body", 0);
    const int32_t head = addStyle("Head", 0);
    // Works on a copy of Head's record, names Body as the style that follows it, and stores the
    // copy back through the list.
    ParagraphStyleRecord h = static_cast<ParagraphStyleResource*>(styles.resourceAtIndex(styles.resourceIndexOfId(head)))->record;
    h.header.nextStyleId = body;
    styles.storeResourceRecord(*styles.resourceAtIndex(styles.resourceIndexOfId(head)), &h, 1);
    makeTextBox(u"Title");
    ASSERT_TRUE(applyParagraphStyleToStory(head, story->ref()));
    clearUndoAndHistory();
    const auto styleOf = [&](int32_t run) {
        return tables->formatRecords().paragraphRecord(story->paragraphRun(run).record).styleId;
    };

    // The caret is behind "Title", so the break leaves an empty second paragraph. It still has a
    // paragraph run of its own, and that run is where the follow-on style shows.
    type({{VK_RETURN}});
    ASSERT_EQ(text(), u"Title\r");
    ASSERT_EQ(story->paragraphRunCount(), 2);
    EXPECT_EQ(styleOf(0), head) << "the paragraph the break ends keeps its style";
    EXPECT_EQ(styleOf(1), body);
    expectStoriesConsistent();
    undoAll();
    EXPECT_EQ(text(), u"Title");
    ASSERT_EQ(story->paragraphRunCount(), 1);
    EXPECT_EQ(styleOf(0), head);
    // Redoes until nothing is left, so the check does not depend on whether the break and the
    // style change are one step or several.
    while (history().redoSteps(1)) {
    }
    EXPECT_EQ(text(), u"Title\r");
    ASSERT_EQ(story->paragraphRunCount(), 2);
    EXPECT_EQ(styleOf(1), body);
    expectStoriesConsistent();
}

// Two boxes of a chain, "first line " in the first and "second" in the second: the
// arrows cross the boundary one character at a time and the caret is always shown.
TEST_F(TextTyping, ArrowsCrossABoxBoundaryWithTheCaretShown) {
    makeTextBox(u"first line second");
    addLine(0, 11, 0);
    // The first box ends at position 11, which is also where the second box's text starts. The
    // moves below depend on which box claims that position.
    addEndLine(lineKindBoxEnd, 11, 15);
    TextBoxItem second(box->documentId);
    second.shapeCode = 5;
    second.outline[0] = points(0), second.outline[1] = points(400);
    second.outline[2] = points(200), second.outline[3] = points(700);
    second.columnCount = 1;
    tables->linkItem(&second, story->ref());
    box->nextBox = &second;
    // The boxes are joined in both directions, since Right has to go forward over the boundary and
    // Left and Up back over it.
    second.previousBox = box.get();
    LineItemList& lines = second.lines;
    lines.settingWord = 11;
    lines.state = 1;
    // Copies a line of the first box so that its height and other values carry over, then replaces
    // what differs. Line positions count from the box's first character: the line has position 0
    // although its items hold the story positions 11 to 16.
    LineRecord line = box->lines.lines[0];
    line.position = 0, line.length = 6, line.firstItem = 0, line.itemCount = 6;
    // Six characters of 6 points each, so the carets in the second box have known places without
    // any composition.
    for (int32_t p = 11; p < 17; ++p) lines.metricAt(lines.appendItem(p, 1, 0))->advance = points(6);
    lines.appendLine(line);
    LineRecord end;
    end.kind = lineKindStoryEnd, end.position = 6;
    lines.appendLine(end);

    // Returns the box in which the caret is drawn, or null when no place was found for it, so a
    // lost caret fails the comparison.
    auto shownIn = [&](int32_t position) {
        FixedPoint caret{};
        bool found = false;
        TextBoxItem* shown = caretLocation(box.get(), position, story->flags & kStoryFlagCaretAffinity, &caret,
                                           nullptr, &found);
        return found ? shown : nullptr;
    };
    setSelection(10, 10);
    // Without the flag, position 11 belongs to the second box. Set, it would put the caret at the
    // end of the first box's line.
    story->flags &= uint8_t(~kStoryFlagCaretAffinity);
    const struct {
        uint16_t key;
        int32_t want;
        TextBoxItem* in;
    } steps[] = {
        {VK_RIGHT, 11, &second}, {VK_RIGHT, 12, &second}, {VK_LEFT, 11, &second},
        {VK_LEFT, 10, box.get()}, {VK_RIGHT, 11, &second}, {VK_UP, 0, box.get()},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.want);
        type({{s.key}});
        EXPECT_EQ(selection(), std::make_pair(s.want, s.want));
        EXPECT_EQ(shownIn(s.want), s.in) << "the caret is shown in the box that holds it";
    }
    type(letters("x"));
    EXPECT_EQ(text(), u"xfirst line second");
    EXPECT_EQ(selection(), std::make_pair(1, 1));
    // The second box is a local object while the first box and the story are not. Its links are
    // taken apart from both sides before it goes.
    box->nextBox = nullptr;
    second.previousBox = nullptr;
    tables->swapItemLink(&second, StoryRef());
}

// The layout window's content control hands the content tool's keys to the current text
// box: characters are typed, a letter's key-down waits for its character, Backspace
// deletes; with the item tool, or another current item, the text takes none.
TEST_F(TextTyping, TheContentControlTypesIntoTheCurrentTextBox) {
    makeTextBox(u"ab");
    gKeyBox = nullptr;  // the keys come through the control, not the test window
    DocumentRecord* record = documentTable().documentAtIndex(document_.index());
    LayoutView view(record->documentId, record);
    DrawingPort* port = PortNewForWindow(window_);
    {
        // The inner block ends the control's life before the port it draws to is disposed of.
        LayoutContentControl content(&view, port);
        // The item is current in two places, in the view and in the program. Typing needs both,
        // and further down each is taken away to show it.
        view.setCurrentItem(box.get());
        storeCurrentItem(box.get());
        const int16_t savedTool = currentTool;
        currentTool = kContentTool;
        auto key = [&](uint32_t message, WPARAM wParam) {
            ControlEvent event{};
            return content.keyEvent(&event, message, wParam, 1);
        };
        EXPECT_FALSE(key(WM_KEYDOWN, 'C')) << "its character follows";
        EXPECT_TRUE(key(WM_CHAR, 'c'));
        EXPECT_EQ(text(), u"abc");
        EXPECT_FALSE(key(WM_KEYDOWN, VK_BACK)) << "the platform sends Backspace as a character";
        EXPECT_TRUE(key(WM_CHAR, VK_BACK));
        EXPECT_EQ(text(), u"ab");
        // Typed on the keyboard: shifted letters, Backspace; the menus' keys are left to them;
        // undo takes the typing back.
        gKeyContent = &content;
        // The history starts anew with the text at "ab", which is why undoing everything later
        // stops there and not at the empty box.
        clearUndoAndHistory();
        type(letters("xY"));
        EXPECT_EQ(text(), u"abxY");
        type({{VK_BACK}});
        EXPECT_EQ(text(), u"abx");
        type({{'Z', kModControl}, {'Y', kModControl}, {'V', kModControl | kModAlt}, {VK_SPACE, kModControl}});
        EXPECT_EQ(text(), u"abx") << "Control-Z, Control-Y, Control-Alt-V and Control-space are the menus'";
        // Typed ahead, each key keeps the modifiers of its own stroke: Control-Y stays the
        // menus' though a plain key follows, and Shift lends itself to no neighbour.
        type({{'Y', kModControl}, {'Q'}, {'R', kModShift}, {'S'}, {'Z', kModControl}}, true);
        EXPECT_EQ(text(), u"abxqRs");
        undoAll();
        EXPECT_EQ(text(), u"ab");
        // The window procedure must stop using the control here, since the remaining keys are
        // given to it directly and it is gone at the end of the block.
        gKeyContent = nullptr;

        currentTool = kItemTool;
        key(WM_CHAR, 'd');
        EXPECT_EQ(text(), u"ab") << "the item tool types nothing";
        currentTool = kContentTool;
        storeCurrentItem(nullptr);
        EXPECT_FALSE(key(WM_CHAR, 'e'));
        EXPECT_EQ(text(), u"ab") << "the view's item is not the program's";

        // The caret blinks on the control's timer while it holds the activation.
        storeCurrentItem(box.get());
        story->selectionActive = 1;
        const uint32_t toggled = textSelectionState().lastCaretToggle;
        // The time passes before the first timer call, so only the missing activation can hold the
        // blink back. After the activation the same elapsed time is enough for a toggle.
        ClockAdvanceMillis(2000);
        content.timer(0, 0);
        EXPECT_EQ(textSelectionState().lastCaretToggle, toggled) << "not active: no blink";
        content.takeActivation(nullptr, &content);
        content.timer(0, 0);
        EXPECT_NE(textSelectionState().lastCaretToggle, toggled) << "the caret toggled";
        // No current text box: nothing blinks.
        view.setCurrentItem(nullptr);
        storeCurrentItem(nullptr);
        const uint32_t after = textSelectionState().lastCaretToggle;
        ClockAdvanceMillis(2000);
        content.timer(0, 0);
        EXPECT_EQ(textSelectionState().lastCaretToggle, after);
        currentTool = savedTool;
    }
    PortDispose(port);
}

// The arrow keys never stop between the halves of a surrogate pair, and the caret's
// rectangle and a shift-selection's bounds stand on the glyphs the keys step over.
TEST_F(TextTyping, ArrowsStepOverSurrogatePairsAndTheirRectanglesFollowTheGlyphs) {
    makeTextBox(u"a\U0001F600b\rnext line");
    // The pair takes positions 1 and 2, b is at 3 and the return at 4, so the first line covers 0
    // to 5 and the second starts at 5.
    addLine(0, 5, 0);
    addLine(5, 14, 15);
    addEndLine(lineKindStoryEnd, 14, 30);
    expectMoves({
        {1, 1, true, {VK_RIGHT}, 3, 3, "right passes the whole pair"},
        {3, 3, true, {VK_LEFT}, 1, 1, "left passes the whole pair"},
        {1, 1, true, {VK_RIGHT, kModShift}, 1, 3, "shift selects the pair whole"},
    });
    // The caret after the pair: one unit wide where the glyphs before it end.
    setSelection(3, 3);
    ItemObject* target = box.get();
    IntRect caret{};
    ASSERT_EQ(textRangeBounds(3, 3, &caret, &target), 0);
    // Adding 0x8000 before the shift rounds a 16.16 value to the nearest whole number: 18.5 gives
    // 19. The advance covers the first three units, which are the letter and both halves of the
    // pair.
    EXPECT_EQ(caret.left, int16_t((advanceOf(0, 3) + 0x8000) >> 16));
    EXPECT_EQ(caret.right, caret.left + 1);
    EXPECT_EQ(caret.top, 0);
    // Shift-right three times from after the pair crosses the paragraph's end.
    story->flags |= kSelectionAnchorStartFlag;
    // The three steps pass b, the return and the first letter of the second line, which takes the
    // moving end from 3 to 6. The range then lies on two lines, so its bounds join the second
    // line's left with the first line's right.
    type({{VK_RIGHT, kModShift}, {VK_RIGHT, kModShift}, {VK_RIGHT, kModShift}});
    ASSERT_EQ(selection(), std::make_pair(3, 6));
    IntRect range{};
    ASSERT_EQ(textRangeBounds(3, 6, &range, &target), 0);
    EXPECT_EQ(range.left, 0) << "the second line's left";
    EXPECT_EQ(range.right, int16_t((box->lines.line(0)->right + 0x8000) >> 16)) << "the first line's end";
    EXPECT_EQ(range.top, 0);
    EXPECT_EQ(range.bottom, int16_t((box->lines.line(1)->bottom + 0x8000) >> 16));
}

namespace {

// Needs no key routing: the redraw tests call the content control themselves and pump no messages,
// so the area a key invalidates stays in the window until they read it.
LRESULT plainWindowProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// A text box of several lines on the first page of a layout shown in a window. A key
// typed through the window's content control asks for a redraw of the lines it changed
// and no more; painting that area over what the window showed before gives the pixels of
// a whole redraw.
TEST_F(TextTyping, AKeyRedrawsOnlyTheLinesItChanges) {
    constexpr int kWidth = 420, kHeight = 380;
    makeTextBox(u"A story of several lines to type into, long enough to wrap a few times inside its box. "
                u"It ends in a short last line.");
    inkText();
    gKeyBox = nullptr;
    DocumentRecord* record = documentTable().documentAtIndex(document_.index());
    giveSpreads(*record, {}, {1});
    SpreadRecord* spread = spreadRecordAt(*record, 1);
    ASSERT_TRUE(spread);
    // The outline is top, left, bottom and right, so the box is 200 points wide and 200 high.
    box->outline[0] = points(30), box->outline[1] = points(60);
    box->outline[2] = points(230), box->outline[3] = points(260);
    spread->appendItem(box.get());
    // The box shows the story as a chain does: the story's changes reach its composition.
    tables->attachStory(story->ref(), kReasonBoxChain, box.get());
    recomposeTextBox(box.get());
    const int32_t last = box->lines.lastTextLine();
    // With at least four lines, the first and last lines are far enough apart to tell a redraw of
    // one line from a redraw of the box.
    ASSERT_GE(last, 3) << "the story wraps over several lines";

    WindowClass c;
    c.proc = plainWindowProc;
    c.className = "TypingRedrawHost";
    c.background = GetStockObject(kWhiteBrush);
    RegisterClassA(&c);
    HWND host = CreateWindowExA(0, "TypingRedrawHost", "view", WS_VISIBLE, 0, 0, kWidth, kHeight, 0, 0, 0, nullptr);
    DrawingPort* port = PortNewForWindow(host);
    // A zero-filled block stands in for the application's preferences, so a user's settings cannot
    // change the pixels. The old handle is kept and put back at the end.
    Handle prefs = HandleNewClear(kAppPreferencesSize), saved = appPreferences();
    setAppPreferences(prefs);
    DisplayToggles::instance().setState(0, 0);
    int owner = 0;
    const int16_t savedTool = currentTool;
    {
        auto owned = std::make_unique<LayoutView>(record->documentId, record);
        LayoutView& view = *owned;
        record->layoutView = &view;
        record->layoutFlag = 1;
        auto frame = std::make_unique<LayoutWindowFrame>(&view, port, &owner);
        frame->setRect({0, 0, kWidth, kHeight});
        LayoutContentControl* content = frame->content();
        view.setCurrentItem(box.get());
        storeCurrentItem(box.get());
        currentTool = kContentTool;
        // Draws the content with no update clip and marks the window valid, so the next key starts
        // with an empty update area. It returns a copy of the pixels; a reference would change
        // with the next drawing.
        auto paintAll = [&] {
            deliverDraw(content, 0, 0);
            ValidateRect(host, nullptr);
            return *WindowRaster(host);
        };
        auto bandOf = [&](int32_t line) {
            // The line's rows of pixels in the window.
            double x = 0, y = 0;
            viewRowOriginInView(view, 1, &x, &y);
            const IntRect area = content->rect();
            const double scale = view.viewScale() / 65536.0;
            const LineRecord& l = *box->lines.line(line);
            return std::pair{int(area.top + y + (box->outline[0] + l.top) / 65536.0 * scale),
                             int(area.top + y + (box->outline[0] + l.bottom) / 65536.0 * scale)};
        };
        // The update area painted over the window as it was gives the whole redraw's pixels,
        // which differ from the window before the key in more than `least` pixels.
        auto paintUpdateOver = [&](const Raster& before, HRGN update, int least) {
            DeviceContextSetSystemClip(port->dc, update);
            deliverDraw(content, 0, 0);
            DeviceContextSetSystemClip(port->dc, 0);
            const Raster partial = *WindowRaster(host);
            const Raster whole = paintAll();
            int differ = 0, changed = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    differ += partial.rgb(x, y) != whole.rgb(x, y);
                    // Counts what the key changed on screen. Without it, a key that did nothing
                    // would pass, since a partial and a whole redraw of an unchanged window agree.
                    changed += before.rgb(x, y) != whole.rgb(x, y);
                }
            EXPECT_GT(changed, least) << "the key changed the text's pixels";
            EXPECT_EQ(differ, 0) << "the partial redraw differs from a whole redraw";
            DeleteObject(update);
        };
        struct Key {
            WPARAM character;
            const char* why;
        };
        for (const Key& k : {Key{'x', "a letter"}, Key{VK_BACK, "backspace"}}) {
            SCOPED_TRACE(k.why);
            // The caret in the middle of the last line, which has room for one more letter.
            const LineRecord& l = *box->lines.line(last);
            // Line positions are relative to the box's text start, so both are added to get a
            // story position. The line is looked up again for each key, because the key before
            // changed its length.
            const int32_t at = box->lines.textStart() + l.position + l.length / 2;
            setSelection(at, at);
            // The picture is taken after the selection is set, so the difference measured later
            // belongs to the key and not to the caret's move.
            const Raster before = paintAll();
            const std::pair<int, int> lastBand = bandOf(last), firstBand = bandOf(0);
            ControlEvent event{};
            ASSERT_TRUE(content->keyEvent(&event, WM_CHAR, k.character, 1));
            // Had the line count changed, the narrow band expected below would be the wrong
            // expectation, so the test stops here.
            ASSERT_EQ(box->lines.lastTextLine(), last) << "the key changed the last line alone";
            HRGN update = CreateRectRgn(0, 0, 0, 0);
            // The update area is copied before ValidateRect empties it. The false argument asks
            // for no erasing of the background.
            GetUpdateRgn(host, update, false);
            ValidateRect(host, nullptr);
            SysRect b{};
            GetRgnBox(update, &b);
            const int boxTop = int(bandOf(0).first), boxBottom = bandOf(last).second;
            EXPECT_GT(b.bottom, b.top) << "something is redrawn";
            // Leaves room for a second line's height and a few pixels of margin: a band of 15 rows
            // allows 38, while the box has four or more such lines.
            EXPECT_LE(b.bottom - b.top, 2 * (lastBand.second - lastBand.first) + 8)
                << "the last line's band, not the box (" << boxTop << " to " << boxBottom << ")";
            EXPECT_TRUE(PtInRegion(update, (b.left + b.right) / 2, (lastBand.first + lastBand.second) / 2));
            EXPECT_FALSE(PtInRegion(update, (b.left + b.right) / 2, (firstBand.first + firstBand.second) / 2))
                << "the first line did not change";
            paintUpdateOver(before, update, 10);
        }
        // In a box of two columns a key in the second column's last line redraws that line
        // within its column, not the first column beside it; text turned inside an upright
        // box has no bands across it, so the whole box is redrawn. Either way the update
        // area painted over the window as it was gives the pixels of a whole redraw.
        struct Layout {
            int16_t columns;
            Fixed textAngle;
            const char* why;
        };
        for (const Layout& layout : {Layout{2, 0, "two columns"}, Layout{1, 20 << 16, "text turned in its box"}}) {
            SCOPED_TRACE(layout.why);
            box->columnCount = layout.columns;
            box->gutterWidth = points(12);
            box->textAngle = layout.textAngle;
            // Short enough in two columns that the text runs on into the second.
            box->outline[2] = box->outline[0] + points(layout.columns == 2 ? 90 : 200);
            // The columns and the angle were set directly on the box, so the old lines are dropped
            // and composed again by hand.
            box->lines.reset();
            recomposeTextBox(box.get());
            const int32_t lastLine = box->lines.lastTextLine();
            ASSERT_GE(lastLine, 1);
            int32_t column = 0;
            // Each column-end entry before the last text line means one column further on, so the
            // count is the index of that line's column: 1 with two columns, 0 with one.
            for (int32_t i = 0; i < lastLine; ++i) column += box->lines.line(i)->kind == lineKindColumnEnd;
            ASSERT_EQ(column, layout.columns - 1) << "the last line lies in the last column";
            ASSERT_NE(box->lines.lines.back().kind, lineKindOverflow);
            const LineRecord& l = *box->lines.line(lastLine);
            const int32_t at = box->lines.textStart() + l.position + l.length / 2;
            setSelection(at, at);
            const Raster before = paintAll();
            ControlEvent event{};
            ASSERT_TRUE(content->keyEvent(&event, WM_CHAR, 'k', 1));
            HRGN update = CreateRectRgn(0, 0, 0, 0);
            GetUpdateRgn(host, update, false);
            ValidateRect(host, nullptr);
            SysRect u{};
            GetRgnBox(update, &u);
            double x = 0, y = 0;
            viewRowOriginInView(view, 1, &x, &y);
            const double scale = view.viewScale() / 65536.0;
            const IntRect area = content->rect();
            const int boxLeft = int(area.left + x + box->outline[1] / 65536.0 * scale);
            const int boxTop = int(area.top + y + box->outline[0] / 65536.0 * scale);
            if (layout.columns == 2) {
                const int band = bandOf(lastLine).first;
                // The columns are (200 - 12) / 2 = 94 points wide and the second starts at 106.
                // The probe at 20 points is therefore in the first and the one at 150 in the
                // second, both on the changed line's rows.
                EXPECT_FALSE(PtInRegion(update, boxLeft + int(20 * scale), band + 2)) << "the first column beside it";
                EXPECT_TRUE(PtInRegion(update, boxLeft + int(150 * scale), band + 2)) << "the line in the second column";
            } else {
                EXPECT_LE(u.top, boxTop + 1) << "the whole box";
                // The box is 200 points high; 190 leaves some room for rounding and margins but
                // rules out a band of a few lines.
                EXPECT_GE(u.bottom - u.top, int(190 * scale));
            }
            paintUpdateOver(before, update, 10);
        }
        // Back to one upright column at full height, so the edits below start from the layout of
        // the first part.
        box->columnCount = 1;
        box->textAngle = 0;
        box->outline[2] = box->outline[0] + points(200);
        box->lines.reset();
        recomposeTextBox(box.get());
        // Keys that move lines, join or split paragraphs, replace a selection or empty the
        // story: painting the area each asks for over the window as it was gives the pixels
        // of a whole redraw.
        struct Edit {
            int32_t from, to;  // the selection before the key, from the story's start; -1: its end
            uint32_t message;
            WPARAM key;
            const char* why;
        };
        // Measured once, before the first edit. The edits build on one another: the return typed
        // at 3 is the character that the backspace at 4 removes again.
        const int32_t n = story->characterCount();
        const int32_t lastStart = box->lines.textStart() + box->lines.line(box->lines.lastTextLine())->position;
        for (const Edit& e : {Edit{lastStart - 1, n, WM_CHAR, VK_BACK, "a backspace removing the last line"},
                              Edit{3, 3, WM_CHAR, '\r', "a return in the first line"},
                              Edit{4, 4, WM_CHAR, VK_BACK, "a backspace joining the paragraphs again"},
                              Edit{0, 0, WM_CHAR, 'W', "a letter at the start that moves every line"},
                              Edit{10, n / 2, WM_CHAR, 'z', "a letter replacing a selection over lines"},
                              Edit{5, 5, WM_KEYDOWN, VK_DELETE, "a forward delete"},
                              Edit{0, -1, WM_CHAR, VK_BACK, "a backspace emptying the story"},
                              Edit{0, 0, WM_CHAR, 'q', "a letter in the empty story"}}) {
            SCOPED_TRACE(e.why);
            // The length is read at the time of the edit, since the keys before have changed it.
            // This lets the backspace take the whole story.
            const int32_t end = e.to < 0 ? story->characterCount() : e.to;
            setSelection(e.from, end);
            const Raster before = paintAll();
            ControlEvent event{};
            // Delete is sent as a key-down because it has no character message, unlike Backspace.
            ASSERT_TRUE(content->keyEvent(&event, e.message, e.key, 1));
            HRGN update = CreateRectRgn(0, 0, 0, 0);
            GetUpdateRgn(host, update, false);
            ValidateRect(host, nullptr);
            paintUpdateOver(before, update, 0);
        }
        // Returns until the text overflows the box, then backspaces until it fits again:
        // the overflow mark comes and goes.
        auto overflows = [&] { return !box->lines.lines.empty() && box->lines.lines.back().kind == lineKindOverflow; };
        ASSERT_FALSE(overflows());
        int returns = 0;
        for (const WPARAM key : {WPARAM('\r'), WPARAM(VK_BACK)}) {
            SCOPED_TRACE(key == '\r' ? "returns" : "backspaces");
            // The condition reads both ways: returns go on while the text fits, backspaces while
            // it does not. The limit of 40 ends the loop if the state never turns, and the check
            // after it then fails.
            for (int i = 0; i < 40 && overflows() == (key == VK_BACK); ++i) {
                // Returns go in at the very start and push everything down. For the backspaces the
                // caret stands behind the returns still there, so with three left it is at 3 and
                // removes the third.
                if (key == '\r') setSelection(0, 0);
                else setSelection(returns, returns);
                const Raster before = paintAll();
                ControlEvent event{};
                ASSERT_TRUE(content->keyEvent(&event, WM_CHAR, key, 1));
                returns += key == '\r' ? 1 : -1;
                HRGN update = CreateRectRgn(0, 0, 0, 0);
                GetUpdateRgn(host, update, false);
                ValidateRect(host, nullptr);
                paintUpdateOver(before, update, 0);
            }
            EXPECT_EQ(overflows(), key == '\r');
        }
        // While a key's lines are worked out, the box's composition asks the typing
        // window for no redraw, but another window on the same layout redraws the box.
        {
            HWND otherHost =
                CreateWindowExA(0, "TypingRedrawHost", "other", WS_VISIBLE, 0, 0, kWidth, kHeight, 0, 0, 0, nullptr);
            DrawingPort* otherPort = PortNewForWindow(otherHost);
            LayoutView other(record->documentId, record);
            auto otherFrame = std::make_unique<LayoutWindowFrame>(&other, otherPort, &owner);
            otherFrame->setRect({0, 0, kWidth, kHeight});
            ValidateRect(host, nullptr);
            ValidateRect(otherHost, nullptr);
            DeferredCompositionSet& edits = deferredCompositionSet();
            // Sets by hand the state that stands while a key's lines are worked out and sends the
            // box's composition notice within it. Both windows were validated just before, so
            // their update areas come from this notice alone.
            edits.lineRedrawBox = box.get(), edits.lineRedrawView = &view;
            notifyItemChange(box.get(), kItemCompositionEvent, 0);
            edits.lineRedrawBox = nullptr, edits.lineRedrawView = nullptr;
            // Gives the bounds of a window's update area. An area with nothing in it has a width
            // of zero, which is how the checks tell waiting from redrawing.
            auto updateBox = [](HWND w) {
                HRGN update = CreateRectRgn(0, 0, 0, 0);
                GetUpdateRgn(w, update, false);
                SysRect b{};
                GetRgnBox(update, &b);
                DeleteObject(update);
                return b;
            };
            const SysRect mine = updateBox(host), theirs = updateBox(otherHost);
            EXPECT_EQ(mine.right - mine.left, 0) << "the typing window waits for the changed lines";
            EXPECT_GT(theirs.right - theirs.left, 0) << "the other window redraws the box";
            // The frame goes before the port it draws to. The first window's port is then made
            // current again, so the disposed one is not left in use.
            otherFrame.reset();
            PortDispose(otherPort);
            PortSetCurrent(port);
            ValidateRect(host, nullptr);
        }
        // A key that moves the caret changes no line: nothing is redrawn.
        ControlEvent event{};
        // The result is not checked, since only the update area matters. The window was validated
        // just before, so any width in the area would come from this key.
        content->keyEvent(&event, WM_KEYDOWN, VK_LEFT, 1);
        HRGN update = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(host, update, false);
        SysRect b{};
        GetRgnBox(update, &b);
        EXPECT_EQ(b.right - b.left, 0) << "a caret move redraws no line";
        DeleteObject(update);
        // A turned box has no line bands: the whole box is redrawn.
        ValidateRect(host, nullptr);
        box->rotation = 10 << 16;
        ASSERT_TRUE(content->keyEvent(&event, WM_CHAR, 'y', 1));
        update = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(host, update, false);
        GetRgnBox(update, &b);
        EXPECT_GE(b.bottom - b.top, int(200 * view.viewScale() / 65536.0)) << "the whole box";
        DeleteObject(update);
        box->rotation = 0;
        // The view and the program let go of the box first, then the frame goes while its view
        // still exists. Only after that are the record's pointer and flag cleared, ahead of the
        // view's own end with the block.
        view.setCurrentItem(nullptr);
        storeCurrentItem(nullptr);
        frame.reset();
        record->layoutView = nullptr;
        record->layoutFlag = 0;
    }
    currentTool = savedTool;
    tables->detachStory(story->ref(), kReasonBoxChain, box.get());
    // The fixture owns the box, so it is unhooked from the spread on both sides before either of
    // them is torn down.
    spread->firstItem = nullptr;
    box->spreadLink = nullptr;
    DisplayToggles::instance().setState(0, 1);
    setAppPreferences(saved);
    HandleDispose(prefs);
    PortSetCurrent(nullptr);
    PortDispose(port);
}

}  // namespace

// A key that pushes a line into the next box of the chain, or pulls it back, redraws that
// box too: in the window typed in, in a second window on the layout, and when the next box
// lies on another spread. Painting only what each key invalidated over the window as it
// was gives the pixels of a whole redraw.
TEST_F(TextTyping, AKeyThatMovesLinesAcrossBoxesRedrawsTheNextBox) {
    // Tall enough for two spreads one below the other, since the second pass puts the next box on
    // the second of them.
    constexpr int kWidth = 420, kHeight = 1100;
    makeTextBox(u"A story that fills its first box and goes on into the next box of its chain, "
                u"where a few more words wait.");
    inkText();
    gKeyBox = nullptr;
    DocumentRecord* record = documentTable().documentAtIndex(document_.index());
    giveSpreads(*record, {}, {1, 1});
    SpreadRecord* spread = spreadRecordAt(*record, 1);
    ASSERT_TRUE(spread);
    // The first box is only 60 points high, so the story runs over into the second, which lies 30
    // points below it.
    box->outline[0] = points(30), box->outline[1] = points(60);
    box->outline[2] = points(90), box->outline[3] = points(260);
    spread->appendItem(box.get());
    TextBoxItem second(box->documentId);
    second.shapeCode = 5;
    second.columnCount = 1;
    second.outline[0] = points(120), second.outline[1] = points(60);
    second.outline[2] = points(200), second.outline[3] = points(260);
    tables->linkItem(&second, story->ref());
    box->nextBox = &second;
    second.previousBox = box.get();
    tables->attachStory(story->ref(), kReasonBoxChain, box.get());

    WindowClass c;
    c.proc = plainWindowProc;
    c.className = "ChainRedrawHost";
    c.background = GetStockObject(kWhiteBrush);
    RegisterClassA(&c);
    Handle prefs = HandleNewClear(kAppPreferencesSize), saved = appPreferences();
    setAppPreferences(prefs);
    DisplayToggles::instance().setState(0, 0);
    int owner = 0;
    const int16_t savedTool = currentTool;
    struct Window {
        HWND host;
        DrawingPort* port;
        // The frame holds a bare pointer to the view, so the view is declared first: members are
        // destroyed in reverse order. Returning the struct moves only the owning pointers, and the
        // objects stay where they are.
        std::unique_ptr<LayoutView> view;
        std::unique_ptr<LayoutWindowFrame> frame;
    };
    auto open = [&](const char* name) {
        Window w;
        w.host = CreateWindowExA(0, "ChainRedrawHost", name, WS_VISIBLE, 0, 0, kWidth, kHeight, 0, 0, 0, nullptr);
        w.port = PortNewForWindow(w.host);
        w.view = std::make_unique<LayoutView>(record->documentId, record);
        w.frame = std::make_unique<LayoutWindowFrame>(w.view.get(), w.port, &owner);
        w.frame->setRect({0, 0, kWidth, kHeight});
        return w;
    };
    auto paintAll = [](Window& w) {
        // Two windows are drawn in turn, so each drawing first makes its own port current.
        PortSetCurrent(w.port);
        deliverDraw(w.frame->content(), 0, 0);
        ValidateRect(w.host, nullptr);
        return *WindowRaster(w.host);
    };
    // The window's update area painted over the window as it was gives a whole redraw.
    auto paintUpdateOver = [&](Window& w) {
        HRGN update = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(w.host, update, false);
        ValidateRect(w.host, nullptr);
        PortSetCurrent(w.port);
        DeviceContextSetSystemClip(w.port->dc, update);
        deliverDraw(w.frame->content(), 0, 0);
        DeviceContextSetSystemClip(w.port->dc, 0);
        const Raster partial = *WindowRaster(w.host);
        const Raster whole = paintAll(w);
        int differ = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) differ += partial.rgb(x, y) != whole.rgb(x, y);
        EXPECT_EQ(differ, 0) << "the partial redraw differs from a whole redraw";
        DeleteObject(update);
    };
    for (const int nextSpread : {1, 2}) {
        SCOPED_TRACE(nextSpread == 1 ? "the next box on the same spread" : "the next box on another spread");
        spreadRecordAt(*record, nextSpread)->appendItem(&second);
        // The first box is composed before the second, whose text starts where the first one's
        // ends.
        recomposeTextBox(box.get());
        recomposeTextBox(&second);
        ASSERT_GT(second.lines.textStart(), 0) << "the story goes on in the second box";
        Window typing = open("typing"), other = open("other");
        // Only the typing window's view is entered in the record. The other window shows the same
        // document without that role, so its redraw has to reach it another way.
        record->layoutView = typing.view.get();
        record->layoutFlag = 1;
        typing.view->setCurrentItem(box.get());
        storeCurrentItem(box.get());
        currentTool = kContentTool;
        {
            // The second box lies inside the window.
            double x = 0, y = 0;
            viewRowOriginInView(*typing.view, nextSpread, &x, &y);
            const double scale = typing.view->viewScale() / 65536.0;
            ASSERT_LT(typing.frame->content()->rect().top + y + second.outline[2] / 65536.0 * scale, kHeight);
        }
        // Both windows need complete pixels and an empty update area before the first key, as
        // paintUpdateOver draws over what is there.
        paintAll(typing);
        paintAll(other);
        // Returns at the story's start push lines into the second box; backspaces pull
        // them back.
        const int32_t startBefore = second.lines.textStart();
        int returns = 0;
        for (const WPARAM key : {WPARAM('\r'), WPARAM(VK_BACK)}) {
            SCOPED_TRACE(key == '\r' ? "returns" : "backspaces");
            for (int i = 0; i < 3; ++i) {
                // The caret follows the returns typed so far, at 0, 1 and 2, and the backspaces
                // start from 3, 2 and 1. Six keys therefore leave the text as it was.
                setSelection(returns, returns);
                ControlEvent event{};
                // The check of the other window in the previous round left that window's port
                // current.
                PortSetCurrent(typing.port);
                ASSERT_TRUE(typing.frame->content()->keyEvent(&event, WM_CHAR, key, 1));
                returns += key == '\r' ? 1 : -1;
                paintUpdateOver(typing);
                paintUpdateOver(other);
            }
        }
        EXPECT_EQ(returns, 0);
        // The second box starts at the same character as before, so the lines pushed out came back
        // through the backspaces.
        EXPECT_EQ(second.lines.textStart(), startBefore) << "the lines came back";
        typing.view->setCurrentItem(nullptr);
        storeCurrentItem(nullptr);
        record->layoutView = nullptr;
        record->layoutFlag = 0;
        for (Window* w : {&typing, &other}) {
            // The frame is destroyed before its port. The view remains until the end of the pass,
            // when the struct goes.
            w->frame.reset();
            PortDispose(w->port);
        }
        // On the first spread the second box follows the first in the item list, so cutting the
        // link after the first removes it and keeps the first. On the other spread it is the only
        // item, so the list is emptied.
        if (nextSpread == 1) box->next = nullptr;
        else spreadRecordAt(*record, nextSpread)->firstItem = nullptr;
        // Without its old spread link the box can be appended to another spread in the next pass.
        second.spreadLink = nullptr;
    }
    currentTool = savedTool;
    // Undoes the links made at the top. The second box is a local object, so neither the chain nor
    // the story may still point to it when the test returns.
    tables->detachStory(story->ref(), kReasonBoxChain, box.get());
    box->nextBox = nullptr;
    second.previousBox = nullptr;
    tables->swapItemLink(&second, StoryRef());
    spread->firstItem = nullptr;
    box->spreadLink = nullptr;
    DisplayToggles::instance().setState(0, 1);
    // The saved preferences are put back before the temporary block is disposed of, so the program
    // never points at a freed handle.
    setAppPreferences(saved);
    HandleDispose(prefs);
}
