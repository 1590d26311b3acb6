// A layout for the text panes' tests: the test fonts, the story commands installed, the
// content tool on, one spread, and text boxes made with a story. Each test's changes to
// the program-wide settings are put back when it ends.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "document/document_model.h"
#include "fonts/tests/test_fonts.h"
#include "fonts/text_commands.h"
#include "items/item_property_tables.h"
#include "items/text_box_item.h"
#include "panes/tests/pane_test_support.h"
#include "panes/text_attribute_pane.h"
#include "text/editing/story_commands.h"
#include "text/stories/box_stories.h"
#include "text/stories/story_operations.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "undo/box_contents.h"

class StoryPaneTest : public PaneLayoutTest {
protected:
    void SetUp() override {
        PaneLayoutTest::SetUp();
        fonts_.emplace(folder_);
        saved_ = textCommandSettings();
        installStoryCommands();
        savedTool_ = pendingTool;
        pendingTool = kContentTool;
        makeSpreadsOf(1, 1);
    }
    void TearDown() override {
        storeCurrentItem(nullptr);
        pendingTool = savedTool_;
        setTextCommandSettings(saved_);
        ClockSetVirtual(false);
        AlertLogClear();
        clearCurrentParagraphFormat();  // the composition's program-wide copy of a tab list
        PaneLayoutTest::TearDown();
        fonts_.reset();
    }
    // A text box on the spread with a story of its own.
    TextBoxItem* putStoryBox(int32_t id) {
        auto* box = static_cast<TextBoxItem*>(put(0, kItemTextBox, id));
        EXPECT_TRUE(layout().model->textAttributeTables->createStory(false, kReasonBoxChain, box, nullptr));
        return box;
    }

    // A box at (101, 101) 200 points wide and 100 high, one column with 10-point insets (a
    // column of 180 points), holding the text in 12-point DejaVu Sans; made current with the
    // undo history cleared.
    TextBoxItem* putColumnBox(int32_t id, const std::u16string& text) {
        TextBoxItem* box = putStoryBox(id);
        const Fixed outline[5] = {101 * kPt, 101 * kPt, 201 * kPt, 301 * kPt, 0};
        std::copy_n(outline, 5, box->outline);
        box->rotation = 0;
        box->columnCount = 1;
        box->textInsets = {{10 * kPt, 10 * kPt, 10 * kPt, 10 * kPt}};
        Story* s = storyOf(storyRefOfTextBox(box));
        s->typingAttributes().fontNumber = fontService().fontNumberOfName("DejaVu Sans");
        s->typingAttributes().fontSize = 12 << 16;
        s->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
        clearUndoAndHistory();
        storeCurrentItem(box);
        return box;
    }

    TempFolder folder_;
    std::optional<TestFontService> fonts_;
    TextCommandSettings saved_;
    int16_t savedTool_ = 0;
};

// One text pane shown in a layout of its own (in the holder given) over a column box
// holding "Hello world" with its first word selected: the selection's values read back,
// and a change checked to be one undo step.
template <class Pane, int16_t Holder>
class ColumnBoxPaneTest : public StoryPaneTest {
protected:
    void SetUp() override {
        StoryPaneTest::SetUp();
        box_ = putColumnBox(10, u"Hello world");
        s()->textStore()->setSelection(s()->buffer(), 0, 5, false);
        lastStepTick = 0;
        AlertLogClear();
        shown_.open(Holder);
        show();
    }
    void TearDown() override {
        shown_.close();
        StoryPaneTest::TearDown();
    }
    Story* s() const { return storyOf(storyRefOfTextBox(box_)); }
    int32_t value(int16_t kind) { return storyOfTextBox(box_)->currentValue(kind); }
    void show() {
        DlgPaneScope scope(shown_.pane);
        shown_.pane->refresh(kRefreshCurrentItem, 1);
    }
    void type(int16_t item, const std::string& text) { typeIntoPane(shown_.pane, item, text); }
    std::string text(int16_t item) { return paneText(shown_.pane, item); }
    // The box takes a property record with the lock words 2 and 7 given, and is shown again
    // (the table is freed by the test).
    void showWithLocks(uint32_t word2, uint32_t word7) {
        initTextBoxPropertyTable();
        TextBoxPropertyRecord record{};
        record.words[2] = word2;
        record.words[7] = word7;
        const int32_t index = appendTextBoxPropertyRecord(&record);
        ASSERT_GT(index, 0);
        box_->textBoxPropertyIndex = int16_t(index);
        show();
    }
    // Undo takes the step back and redo puts it again.
    void expectOneStep(int16_t kind, int32_t before, int32_t after) {
        EXPECT_EQ(value(kind), after);
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(value(kind), before) << "undo";
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(value(kind), after) << "redo";
    }

    TextBoxItem* box_ = nullptr;
    PaneInLayout<Pane> shown_;
};
