// A layout for the text panes' tests: the test fonts, the story commands installed, the
// content tool on, one spread, and text boxes made with a story. Each test's changes to
// the program-wide settings are put back when it ends.
#pragma once

#include <optional>

#include "document/document_model.h"
#include "fonts/tests/test_fonts.h"
#include "fonts/text_commands.h"
#include "items/text_box_item.h"
#include "panes/tests/pane_test_support.h"
#include "text/editing/story_commands.h"
#include "text/stories/story_reasons.h"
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
        PaneLayoutTest::TearDown();
        fonts_.reset();
    }
    // A text box on the spread with a story of its own.
    TextBoxItem* putStoryBox(int32_t id) {
        auto* box = static_cast<TextBoxItem*>(put(0, kItemTextBox, id));
        EXPECT_TRUE(layout().model->textAttributeTables->createStory(false, kReasonBoxChain, box, nullptr));
        return box;
    }

    TempFolder folder_;
    std::optional<TestFontService> fonts_;
    TextCommandSettings saved_;
    int16_t savedTool_ = 0;
};
