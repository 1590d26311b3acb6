// A layout for the usage dialog's tests: the test fonts and the program's resources, and
// two text boxes, one in DejaVu Sans with a plain, a bold and an italic word, one in
// Liberation Serif; the usage dialog's hooks registered.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileformat/tests/program_resources.h"
#include "fonts/missing_fonts.h"
#include "modules/hook_bus.h"
#include "panes/tests/story_pane_fixture.h"
#include "pictures/ui/picture_usage_dialog.h"
#include "pictures/ui/usage_dialog.h"
#include "resources/resource_list.h"
#include "text/editing/font_usage.h"
#include "toolbox/ui/dialog_manager.h"


inline constexpr uint16_t kBold = 1, kItalic = 2;

class UsageFontsPaneTest : public StoryPaneTest {
protected:
    void SetUp() override {
        StoryPaneTest::SetUp();
        registerUsagePanes();
        sans_ = fontService().fontNumberOfName("DejaVu Sans");
        serif_ = fontService().fontNumberOfName("Liberation Serif");
        ASSERT_GT(sans_, 0);
        ASSERT_GT(serif_, 0);
        // "Plain bold italic" in the sans, its second word bold and its third italic; a second
        // box in the serif.
        boxA_ = putColumnBox(20, u"Plain bold italic");
        Story* a = storyOf(storyRefOfTextBox(boxA_));
        a->applyCharacterAttribute(6, 10, 302, kBold, nullptr, 0);
        a->applyCharacterAttribute(11, 17, 302, kItalic, nullptr, 0);
        boxB_ = putStoryBox(21);
        Story* b = storyOf(storyRefOfTextBox(boxB_));
        b->typingAttributes().fontNumber = serif_;
        b->insertText(0, 5, reinterpret_cast<const uint16_t*>(u"Serif"));
        clearUndoAndHistory();
        storeCurrentItem(nullptr);
        usagePaneMemory = 0;
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    }
    void TearDown() override {
        DialogScriptClear();
        DialogLogClear();
        usagePaneMemory = 0;
        StoryPaneTest::TearDown();
    }
    static std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int32_t r = 0; r < DlgListRowCount(kFontsListItem); ++r) out.push_back(DlgListGetRowText(kFontsListItem, r));
        return out;
    }
    std::string row(int16_t font, uint8_t bit) const { return fontUsageRowText(font, bit); }
    void runUsageCommand() {
        UsagePaneBlock block{};
        block.document = layout().documentId;
        callHookHandlers(kHookAllModules, kHookUsageCommand, &block, 0, nullptr);
    }
    // Picks a font by name in the replace-font dialog's menu.
    static void chooseFont(const std::string& name) {
        for (int32_t r = 0; r < DlgListRowCount(kReplaceFontMenuItem); ++r)
            if (DlgListGetRowText(kReplaceFontMenuItem, r) == name) return DlgChooseRow(kReplaceFontMenuItem, r);
        ADD_FAILURE() << name << " is not in the menu";
    }

    int16_t sans_ = 0, serif_ = 0;
    TextBoxItem* boxA_ = nullptr;
    TextBoxItem* boxB_ = nullptr;
    ScopedProgramResources resources_;
};

