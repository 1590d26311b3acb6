// Text dropped from other programs on the current text box: the position under the mouse
// (line ends and paragraph separators), the caret shown or only blinking, insertion with
// one undo step, refusals, and dropped blocks whose size is not to be trusted.
#include "view/text_drops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/display_toggles.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "text/editing/text_positions.h"
#include "text/editing/text_selection.h"
#include "text/editing/text_typing.h"
#include "text/ui/tests/box_on_spread_fixture.h"
#include "toolbox/drop_data.h"
#include "toolbox/files.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/ui/drop_targets.h"
#include "toolbox/ui/window_messages.h"
#include "view/layout_content_control.h"
#include "view/window_drops.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"

namespace {

constexpr std::u16string_view kText = u"First paragraph here.\u2029Second one follows";

class TextDrops : public BoxOnSpreadInWindow {
protected:
    TextDrops() : BoxOnSpreadInWindow(kText) {}
    void SetUp() override {
        BoxOnSpreadInWindow::SetUp();
        DropSetTextMode(1);
    }
    void TearDown() override {
        DropSetTextMode(1);
        BoxOnSpreadInWindow::TearDown();
    }
    // The pixel just left or right of the caret place of a position.
    IntPoint pixelAt(int32_t position, bool atLineEnd, int16_t dx) {
        FixedPoint at{};
        int32_t line = -1;
        bool found = false;
        caretLocation(box.get(), position, atLineEnd, &at, &line, &found);
        EXPECT_TRUE(found) << position;
        return {int16_t((at.v - fontSize / 3) >> 16), int16_t((at.h >> 16) + dx)};
    }
    std::u16string text() const {
        std::u16string out;
        for (int32_t i = 0; i < story->characterCount(); ++i) out.push_back(char16_t(story->characterAt(i)));
        return out;
    }
};

TEST_F(TextDrops, ThePositionUnderTheMouseComesFromTheCurrentBoxOnly) {
    const int32_t separator = int32_t(kText.find(u'\u2029'));
    int32_t position;
    uint8_t atLineEnd;
    // Over the first character, and past the end of the first paragraph's line.
    EXPECT_FALSE(textDropPositionInView(view, pixelAt(0, false, 1), &position, &atLineEnd));
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(textDropPositionInView(view, pixelAt(separator, true, 6), &position, &atLineEnd));
    EXPECT_EQ(position, separator) << "past the paragraph's end: the end of its text";
    EXPECT_EQ(atLineEnd, 0);

    // A locked drop mode, no current item, or a current item that is no text box: none.
    DropSetTextMode(0);
    EXPECT_TRUE(textDropPositionInView(view, pixelAt(0, false, 1), &position, &atLineEnd));
    EXPECT_EQ(position, -1);
    DropSetTextMode(1);
    view->setCurrentItem(nullptr);
    EXPECT_TRUE(textDropPositionInView(view, pixelAt(0, false, 1), &position, &atLineEnd));
    EXPECT_TRUE(textDropPositionInView(nullptr, {0, 0}, &position, &atLineEnd));
    view->setCurrentItem(box.get());
    // A window that shows no layout view finds nothing, and a drop there inserts nothing.
    EXPECT_TRUE(textDropPosition(testWindow.window, SysPoint{30, 30}, &position, &atLineEnd));
    EXPECT_TRUE(dropTextOnView(testWindow.window, SysPoint{30, 30}, nullptr));
    EXPECT_EQ(text(), std::u16string(kText));
}

TEST_F(TextDrops, TheCaretMovesWithThePositionAndOnlyBlinksInPlace) {
    const int32_t separator = int32_t(kText.find(u'\u2029'));
    lastDropCaretPosition = -1;
    lastDropCaretFlag = 0;
    EXPECT_FALSE(showTextDropCaretInView(view, pixelAt(3, false, 1)));
    EXPECT_EQ(lastDropCaretPosition, 3);
    EXPECT_EQ(story->selectionStart(), 3);
    EXPECT_EQ(textSelectionState().caretVisible, 1);
    // The same position again: the caret stays where it is and only blinks.
    const uint32_t toggled = textSelectionState().lastCaretToggle;
    EXPECT_FALSE(showTextDropCaretInView(view, pixelAt(3, false, 1)));
    EXPECT_EQ(story->selectionStart(), 3);
    EXPECT_EQ(textSelectionState().lastCaretToggle, toggled) << "no blink period has passed";
    // Past a line that ends with a paragraph separator: the caret stands before the
    // separator, on that line.
    EXPECT_FALSE(showTextDropCaretInView(view, pixelAt(separator, true, 6)));
    EXPECT_EQ(story->selectionStart(), separator);
    EXPECT_EQ(lastDropCaretPosition, separator);
    EXPECT_FALSE(story->flags & kStoryFlagCaretAffinity);
    EXPECT_EQ(textSelectionState().caretVisible, 1);
    // Off the box: the caret goes.
    EXPECT_TRUE(showTextDropCaretInView(view, {300, 300}));
    EXPECT_EQ(textSelectionState().caretVisible, 0);
}

// A data object offering text in a medium, or nothing.
struct OfferedText : DropDataObject {
    std::vector<uint8_t> bytes;
    uint32_t medium = kDropMediumGlobalMemory;
    bool offers = true;
    uint32_t askedFormat = 0;
    bool getData(const DropDataRequest& request, DropDataMedium* out) override {
        askedFormat = request.format;
        if (!offers) return false;
        out->medium = medium;
        out->memory = HandleNew(int32_t(bytes.size()));
        if (!bytes.empty()) std::memcpy(*out->memory, bytes.data(), bytes.size());
        return true;
    }
};

TEST_F(TextDrops, ADropInsertsTheOfferedTextAtThePositionUnderTheMouse) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t medium;
        bool offers;
        std::u16string inserted;
        const char* why;
    };
    const Case cases[] = {
        {{'X', 0, 'Y', 0, 0, 0}, kDropMediumGlobalMemory, true, u"XY", "terminated text"},
        {{'X', 0}, kDropMediumGlobalMemory, true, u"X", "no terminator: the whole characters"},
        {{'X'}, kDropMediumGlobalMemory, true, u"", "one byte: nothing"},
        {{}, kDropMediumGlobalMemory, true, u"", "an empty block: nothing"},
        {{'X', 0}, 4, true, u"", "another medium"},
        {{'X', 0}, kDropMediumGlobalMemory, false, u"", "no Unicode text offered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        OfferedText data;
        data.bytes = c.bytes;
        data.medium = c.medium;
        data.offers = c.offers;
        EXPECT_FALSE(dropTextOnViewAt(view, pixelAt(0, false, 1), &data));
        EXPECT_EQ(data.askedFormat, 13u);
        EXPECT_EQ(text(), c.inserted + std::u16string(kText));
        if (!c.inserted.empty()) {
            ASSERT_TRUE(history().undoSteps(1, 1));
        }
    }
    // Off the box, or on a view whose current item is another: nothing.
    OfferedText data;
    data.bytes = {'X', 0};
    EXPECT_TRUE(dropTextOnViewAt(view, {300, 300}, &data));
    view->setCurrentItem(nullptr);
    EXPECT_TRUE(dropTextOnViewAt(view, pixelAt(0, false, 1), &data));
    EXPECT_EQ(text(), std::u16string(kText));
}

TEST_F(TextDrops, DroppedTextIsInsertedSelectedAndUndoneAsOneStep) {
    const std::u16string dropped = u"NEW ";
    ASSERT_EQ(insertDroppedText(box.get(), dropped.data(), int32_t(dropped.size()), 6), 0);
    std::u16string want(kText);
    want.insert(6, dropped);
    EXPECT_EQ(text(), want);
    EXPECT_EQ(story->selectionStart(), 6);
    EXPECT_EQ(story->selectionEnd(), 10);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(text(), std::u16string(kText)) << "the drop is one undo step";

    // Nothing at position -1, nothing without a box, nothing of no characters.
    EXPECT_EQ(insertDroppedText(box.get(), dropped.data(), int32_t(dropped.size()), -1), 1);
    EXPECT_EQ(insertDroppedText(nullptr, dropped.data(), int32_t(dropped.size()), 0), 1);
    EXPECT_EQ(insertDroppedText(box.get(), dropped.data(), 0, 0), 1);
    EXPECT_EQ(text(), std::u16string(kText));
}

TEST(DroppedBlocks, OnlyWholeCharactersBeforeTheFirstNulAreTaken) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::u16string want;
        const char* why;
    };
    const Case cases[] = {
        {{}, u"", "an empty block"},
        {{'A'}, u"", "one byte: below one character"},
        {{'A', 0}, u"A", "one character, no terminator"},
        {{'A', 0, 'B', 0, 0, 0}, u"AB", "terminated"},
        {{'A', 0, 0, 0, 'B', 0}, u"A", "a NUL in the middle ends it"},
        {{'A', 0, 'B'}, u"A", "an odd size keeps its whole characters"},
        {{0x29, 0x20, 'x', 0}, u"\u2029x", "a paragraph separator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(droppedTextCharacters(c.bytes.data(), c.bytes.size()), c.want);
        Handle block = HandleNew(int32_t(c.bytes.size()));
        ASSERT_NE(block, nullptr);
        if (!c.bytes.empty()) std::memcpy(*block, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(droppedTextOfBlock(block), c.want);
        HandleDispose(block);
    }
    EXPECT_EQ(droppedTextOfBlock(nullptr), u"");
}

// A text file dropped from another program on the window: the window's drop target takes
// the box under the mouse and puts the file's text in at the position there, its line
// ends as the story's paragraph ends.
TEST_F(TextDrops, ADroppedTextFileGoesInAtThePositionUnderTheMouse) {
    TempFolder folder;
    const std::string path = folder.pathOf("words.txt");
    const std::string bytes = "AB\nC\xC3\xA9\r\n";
    ASSERT_EQ(FileWriteReplacing(path.c_str(), bytes.data(), int32_t(bytes.size())), noErr);
    LayoutContentControl content(view, port);
    content.setRect({0, 0, 320, 240});
    std::unique_ptr<DropTarget> target = makeLayoutDropTarget([&content] { return &content; });
    const IntPoint pixel = pixelAt(0, false, 1);
    const SysPoint at{pixel.h, pixel.v};
    ASSERT_EQ(content.itemAtPoint(at), box.get());
    DroppedItemsData data({path}, u"");
    uint32_t effect = kDropEffectCopy;
    ASSERT_EQ(target->dragEnter(&data, MK_CONTROL, at, &effect), S_OK);
    target->dragOver(MK_CONTROL, at, &effect);
    EXPECT_EQ(effect, kDropEffectCopy);
    EXPECT_EQ(target->drop(&data, MK_CONTROL, at, &effect), S_OK);
    EXPECT_EQ(effect, kDropEffectCopy);
    EXPECT_EQ(text(), u"AB\rC\u00E9\r" + std::u16string(kText));
    ASSERT_TRUE(history().undoSteps(1, 1));
    // Dragged text goes where the caret shows, its line ends as paragraph ends too.
    DroppedItemsData dragged({}, u"x\r\ny");
    ASSERT_EQ(target->dragEnter(&dragged, 0, at, &effect), S_OK);
    target->dragOver(0, at, &effect);
    EXPECT_EQ(effect, kDropEffectCopy);
    target->drop(&dragged, 0, at, &effect);
    EXPECT_EQ(effect, kDropEffectMove) << "dropped, the effect follows the keys";
    EXPECT_EQ(text(), u"x\ry" + std::u16string(kText));
}

}  // namespace
