// The selection and caret of text boxes: selection storage and its redraw through the
// highlight broadcast, the add-on highlight entries, the caret drawn not-exclusive-or into
// a view's raster, the counted hiding, and the lengths and starts of composed boxes.
#include "text/editing/text_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/document_listener.h"
#include "document/document_record.h"
#include "items/current_item.h"
#include "items/prototype_items.h"
#include "shell/layout_view.h"
#include "text/composition/composition_text_state.h"
#include "text/stories/story_reasons.h"
#include "text/tests/text_line_fixture.h"
#include "toolbox/api_error.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/tests/memory_canvas.h"

namespace {

// A document listener that draws highlights: it keeps every event it gets.
class HighlightProbe : public DocumentListener, public TextHighlightListener {
public:
    void drawTextHighlight(const TextHighlightEvent& event) override { events.push_back(event); }
    std::vector<TextHighlightEvent> events;
};

class TextSelection : public TextLineFixture {
protected:
    void SetUp() override {
        TextLineFixture::SetUp();
        textSelectionState() = {};
        record = documentTable().documentAtIndex(document_.index());
        ASSERT_NE(record->layoutView, nullptr);
        addDocumentListener(*record, &probe);
    }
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
        makeBox(u"first line second", 10, 20, 120, 60);
        addLine(0, 11, 0);
        addLine(11, 17, 15);
        box->lines.state = 1;
        tables->attachStory(story->ref(), kReasonBoxChain, box.get());
    }
    // The view draws into a canvas of its own.
    void giveViewACanvas() {
        port = PortNew(canvas.dc);
        record->layoutView->setPort(port);
    }
    std::vector<uint32_t> pixels() {
        Raster& r = canvas.raster();
        std::vector<uint32_t> out;
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) out.push_back(r.raw(x, y));
        return out;
    }
    int changedPixels(const std::vector<uint32_t>& before) {
        const std::vector<uint32_t> now = pixels();
        int n = 0;
        for (size_t i = 0; i < now.size(); ++i) n += now[i] != before[i];
        return n;
    }

    DocumentRecord* record = nullptr;
    HighlightProbe probe;
    MemoryCanvas canvas{200, 120};
    DrawingPort* port = nullptr;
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

    storeCurrentItem(box.get());
    setCurrentStorySelection(5, 5, 0);
    EXPECT_TRUE(storySelectionIsEmpty(story->ref()));
    // A prototype item stands for the prototype text box, which shows no story here.
    storeCurrentItem(&prototypeItems().group);
    setCurrentStorySelection(1, 2, 0);
    EXPECT_EQ(story->selectionStart(), 5);
}

TEST_F(TextSelection, ARedrawnSelectionRemovesTheOldHighlightAndDrawsTheNew) {
    makeTwoLineBox();
    storeCurrentItem(box.get());
    story->selectionActive = 1;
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
    EXPECT_TRUE(probe.events.empty());
    EXPECT_EQ(story->selectionStart(), 1);
}

TEST_F(TextSelection, HighlightEntriesCheckTheirModeAndFollowTheActiveState) {
    makeTwoLineBox();
    setStorySelection(story->ref(), 1, 4, 0);
    struct Case {
        int16_t mode;
        uint8_t active;
        int32_t result;
        int16_t drawn;  // 0: nothing
    };
    const Case cases[] = {
        {0, 1, 0, kHighlightActive}, {0, 0, 0, kHighlightInactive}, {1, 0, 0, kHighlightActive},
        {2, 1, 0, kHighlightInactive}, {3, 1, kApiOutOfRange, 0}, {-1, 1, kApiOutOfRange, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        probe.events.clear();
        story->selectionActive = c.active;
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
    EXPECT_EQ(highlightTextRange(nullptr, 0, 1, 0, 1), kApiNoObject);
}

TEST_F(TextSelection, EveryAttachedBoxWithADocumentGetsTheHighlight) {
    makeTwoLineBox();
    extra.push_back(std::make_unique<TextBoxItem>(record->documentId));
    extra.push_back(std::make_unique<TextBoxItem>());  // in no document
    extra[1]->documentId = -1;
    for (auto& b : extra) tables->attachStory(story->ref(), kReasonBoxChain, b.get());
    setStorySelection(story->ref(), 0, 3, 0);
    ASSERT_EQ(toggleStoryHighlight(story->ref(), 1), 0);
    std::set<ItemObject*> reached;
    for (const TextHighlightEvent& e : probe.events) reached.insert(e.box);
    EXPECT_EQ(reached, (std::set<ItemObject*>{box.get(), extra[0].get()}));
    for (auto& b : extra) tables->detachStory(story->ref(), kReasonBoxChain, b.get());
}

TEST_F(TextSelection, TwoCaretTogglesLeaveTheRasterAsItWas) {
    makeTwoLineBox();
    giveViewACanvas();
    storeCurrentItem(box.get());
    setStorySelection(story->ref(), 13, 13, 0);
    const std::vector<uint32_t> before = pixels();
    ClockSetVirtual(true);
    ClockAdvanceMillis(1000);
    toggleTextCaret(nullptr);
    EXPECT_EQ(textSelectionState().caretVisible, 1);
    EXPECT_EQ(textSelectionState().lastCaretToggle, caretTicksNow());
    // The caret stands on the second line, from its top to its bottom, at the x of the
    // characters before it: one pixel wide.
    const int changed = changedPixels(before);
    const int height = int((fontSize * 5 / 4) >> 16);
    EXPECT_GE(changed, height - 1);
    EXPECT_LE(changed, height + 1);
    const Fixed x = 10 * kFixedOne + advanceOf(11, 13);
    const int column = int((x + 0x8000) >> 16);
    const int row = 20 + 15 + 2;
    EXPECT_NE(canvas.raster().raw(column, row), before[size_t(row * 200 + column)]);
    toggleTextCaret(nullptr);
    EXPECT_EQ(textSelectionState().caretVisible, 0);
    EXPECT_EQ(pixels(), before);
    ClockSetVirtual(false);
}

TEST_F(TextSelection, TheCaretIsDrawnOnlyInTheBoxThatShowsItsPosition) {
    makeTwoLineBox();
    giveViewACanvas();
    // A second box of the chain shows the second line; the first keeps the first.
    extra.push_back(std::make_unique<TextBoxItem>(record->documentId));
    TextBoxItem* second = extra[0].get();
    second->shapeCode = 5;
    second->outline[0] = points(20), second->outline[1] = points(140);
    second->outline[2] = points(80), second->outline[3] = points(190);
    second->columnCount = 1;
    tables->linkItem(second, story->ref());
    box->nextBox = second;
    second->previousBox = box.get();
    second->lines.settingWord = 11;
    LineRecord moved = box->lines.lines[1];
    moved.position = 0;
    moved.top = 0, moved.baseline = fontSize, moved.bottom = fontSize * 5 / 4;
    second->lines.appendLine(moved);
    box->lines.lines.pop_back();
    setStorySelection(story->ref(), 13, 13, 0);

    const std::vector<uint32_t> before = pixels();
    toggleTextCaret(box.get());
    EXPECT_EQ(changedPixels(before), 0) << "the box passed does not hold the position";
    EXPECT_EQ(textSelectionState().caretVisible, 0);
    storeCurrentItem(box.get());
    toggleTextCaret(nullptr);
    EXPECT_GT(changedPixels(before), 0) << "with null the box of the chain that holds it draws";
    EXPECT_EQ(textSelectionState().caretVisible, 1);
    toggleTextCaret(second);
    EXPECT_EQ(pixels(), before);

    // The box's flag word can hide its caret.
    second->flagsWord = 0x800;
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

    hideTextSelection(box.get());
    EXPECT_EQ(pixels(), before) << "the first hide removes the caret";
    hideTextSelection(box.get());
    toggleTextCaret(nullptr);
    blinkTextCaret();
    EXPECT_EQ(pixels(), before) << "nothing is drawn while hidden";
    showTextSelection(box.get());
    EXPECT_EQ(pixels(), before) << "still hidden once";
    showTextSelection(box.get());
    EXPECT_EQ(pixels(), withCaret) << "the last show draws the caret again";
    showTextSelection(box.get());  // unbalanced: nothing
    EXPECT_EQ(story->selectionHideCount, 0);

    // A range is highlighted: hiding and showing toggle it once each.
    toggleTextCaret(nullptr);
    setStorySelection(story->ref(), 2, 5, 0);
    probe.events.clear();
    hideTextSelection(box.get());
    setStorySelection(story->ref(), 1, 5, 1);
    EXPECT_EQ(probe.events.size(), 1u) << "a hidden selection moves without being drawn";
    showTextSelection(box.get());
    ASSERT_EQ(probe.events.size(), 2u);
    EXPECT_EQ(probe.events[1].start, 1);
}

TEST_F(TextSelection, BoxLengthsAndStartsComeFromTheComposedLines) {
    makeTwoLineBox();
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
    EXPECT_EQ(boxTextLength(box.get(), 0), 11);
    EXPECT_EQ(boxTextLength(second, 0), 6);
    EXPECT_EQ(boxStartComposed(second, 0), 11);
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
    story->runAtPosition(2, &runStart);
    EXPECT_EQ(ensureTextStateAt(story->ref(), 2).cached, nullptr) << "no font selected yet: loaded";
    {
        CompositionStateScope scope(box.get(), 0);
        loadCharacterFormatAt(story->ref(), 2);
        story->runAtPosition(2, &runStart);
        EXPECT_EQ(ensureTextStateAt(story->ref(), 2).cached, story);
        EXPECT_EQ(ensureTextStateAt(story->ref(), 400).cached, nullptr) << "outside the cached run";
        textSelectionState().textStateCacheBypass = 1;
        story->runAtPosition(2, &runStart);
        EXPECT_EQ(ensureTextStateAt(story->ref(), 2).cached, nullptr);
    }
    resetTextStateGlobals();
}

}  // namespace
