// The shared content palette open on a project: its list and buttons, adding the current
// page item with and without the question, renaming a row in place, deleting and removing
// the selected item, each undone and redone, and closing it while the manager changes.
#include "shared/ui/shared_content_palette.h"

#include <memory>

#include "fileformat/tests/program_resources.h"
#include "items/current_item.h"
#include "modules/app_preferences.h"
#include "shared/shared_kind_registry.h"
#include "shared/sharing_operations.h"
#include "shared/tests/shared_fixture.h"
#include "shared/ui/share_dialog.h"
#include "toolbox/alerts.h"

namespace {

class SharedPaletteTest : public SharedContentTest {
protected:
    void SetUp() override {
        SharedContentTest::SetUp();
        prefs_ = std::make_unique<ScopedFreshPreferences>();
        sharedKindRegistry().refreshAllKindNames();
        seeds_ = textBox(10, u"Seeds");
        SharedTextItem item(&tables(), shown(seeds_)->ref(), false, "Seeds");
        stored_ = manager().addItem(&item);
        ASSERT_NE(stored_, nullptr);
        clearUndoAndHistory();
        ASSERT_EQ(showSharedContentPalette(), 0);
        ASSERT_NE(sharedContentPalette(), nullptr);
    }
    void TearDown() override {
        hideSharedContentPalette();
        storeCurrentItem(nullptr);
        AlertLogClear();
        clearUndoAndHistory();
        manager().clear();
        prefs_.reset();
        SharedContentTest::TearDown();
    }
    // Runs with the palette's dialog current.
    template <class F>
    void inPalette(F f) {
        DlgPaneScope scope(sharedContentPalette());
        f();
    }
    void selectRow(int32_t row) {
        inPalette([&] { DlgChooseRow(kSharedListItem, row); });
    }
    int32_t state(int16_t item) {
        int32_t s = 0;
        inPalette([&] { s = DlgGetItemState(item); });
        return s;
    }
    void click(int16_t item) {
        inPalette([&] { DlgClickItem(item); });
    }
    bool bit(int b) const { return preferenceBit(prefs_->record(), kPrefSharingQuestions, b); }

    std::unique_ptr<ScopedFreshPreferences> prefs_;
    ScopedProgramResources resources_;
    ItemObject* seeds_ = nullptr;
    SharedContentItem* stored_ = nullptr;
};

TEST_F(SharedPaletteTest, TheListShowsTheProjectsItemsAndTheButtonsFollowTheSelection) {
    EXPECT_TRUE(appPreferenceByte(kPrefSharedPaletteOpenByte) & kPrefSharedPaletteOpenBit);
    int32_t rows = 0;
    std::string name;
    inPalette([&] {
        rows = DlgListRowCount(kSharedListItem);
        name = DlgListGetRowText(kSharedListItem, 0);
    });
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(name, "Seeds");
    for (int16_t item : {kSharedEditButton, kSharedDeleteButton, kSharedRemoveButton, kSharedAddButton})
        EXPECT_EQ(state(item), kItemDisabled) << "nothing selected: item " << item;
    ItemObject* other = textBox(11, u"own");
    storeCurrentItem(other);
    selectRow(0);
    for (int16_t item : {kSharedEditButton, kSharedDeleteButton, kSharedRemoveButton, kSharedAddButton, kSharedShareButton})
        EXPECT_EQ(state(item), kItemEnabled) << "item " << item;
    // A new item of the manager shows at once; locked, the project offers nothing.
    SharedTextItem more(&tables(), shown(other)->ref(), false, "More");
    ASSERT_NE(manager().addItem(&more), nullptr);
    inPalette([&] { rows = DlgListRowCount(kSharedListItem); });
    EXPECT_EQ(rows, 2);
    project_->registry.setLocked(true);
    sharedContentPalette()->refresh();
    for (int16_t item = kSharedShareButton; item <= kSharedRemoveButton; ++item) EXPECT_EQ(state(item), kItemDisabled);
    project_->registry.setLocked(false);
}

TEST_F(SharedPaletteTest, AddingAsksBeforeReplacingContentUnlessTold) {
    ItemObject* box = textBox(12, u"own text");
    storeCurrentItem(box);
    selectRow(0);
    // The remove question being off does not let content be overwritten unasked.
    setPreferenceBit(prefs_->record(), kPrefSharingQuestions, kPrefSkipRemoveQuestionBit, true);
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kQuestionCancelled; });
    click(kSharedAddButton);
    EXPECT_FALSE(stored_->uses(box)) << "cancelled";
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].help, kAddQuestionMessage);
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kQuestionDoNotAskAgain; });
    click(kSharedAddButton);
    EXPECT_TRUE(stored_->uses(box));
    EXPECT_TRUE(bit(kPrefSkipAddQuestionBit));
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_FALSE(stored_->uses(box));
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_TRUE(stored_->uses(box));
    // Told not to ask, another box takes the text without a question.
    ItemObject* third = textBox(13, u"more text");
    storeCurrentItem(third);
    AlertLogClear();
    sharedContentPalette()->refresh();  // as the interface does when the current item changes
    click(kSharedAddButton);
    EXPECT_TRUE(stored_->uses(third));
    EXPECT_TRUE(AlertLog().empty());
}

TEST_F(SharedPaletteTest, ARowIsRenamedInPlaceWithItsNameChecked) {
    SharedTextItem other(&tables(), shown(textBox(14, u"x"))->ref(), false, "Herbs");
    ASSERT_NE(manager().addItem(&other), nullptr);
    int32_t row = -1;
    inPalette([&] {
        for (int32_t r = 0; r < DlgListRowCount(kSharedListItem); ++r)
            if (DlgListGetRowText(kSharedListItem, r) == "Seeds") row = r;
    });
    ASSERT_GE(row, 0);
    struct Case {
        const char* text;
        bool accepted;
        int32_t message;
        const char* name;
    } cases[] = {
        {"", false, kShareNameEmptyMessage, "Seeds"},
        {"Herbs", false, kShareNameTakenMessage, "Seeds"},
        {"Seeds", true, 0, "Seeds"},
        {"Bulbs", true, 0, "Bulbs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AlertLogClear();
        bool accepted = false;
        inPalette([&] { accepted = DlgEditCell(kSharedListItem, row, 0, c.text); });
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(stored_->name.str(), c.name);
        if (c.message) {
            ASSERT_EQ(AlertLog().size(), 1u);
            EXPECT_EQ(AlertLog()[0].message, c.message);
        } else {
            EXPECT_TRUE(AlertLog().empty());
        }
    }
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(stored_->name.str(), "Seeds");
}

TEST_F(SharedPaletteTest, DeleteUnsharesEverywhereAndRemoveTakesTheItemOut) {
    ItemObject* box = textBox(15, u"own");
    ASSERT_EQ(stored_->shareWith(box), 0);
    clearUndoAndHistory();
    selectRow(0);
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kQuestionCancelled; });
    click(kSharedDeleteButton);
    EXPECT_TRUE(stored_->uses(box)) << "cancelled";
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kQuestionDoNotAskAgain; });
    click(kSharedDeleteButton);
    EXPECT_FALSE(stored_->uses(box));
    EXPECT_TRUE(bit(kPrefSkipDeleteQuestionBit));
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_TRUE(stored_->uses(box)) << "undone in one step";
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_FALSE(stored_->uses(box));

    AlertSetResponder([](const AlertRecord&) -> int16_t { return 0; });
    selectRow(0);
    click(kSharedRemoveButton);
    EXPECT_TRUE(manager().items().empty());
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(manager().items().size(), 1u);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_TRUE(manager().items().empty());
}

// The palette closed while one of its commands waits for the user (a question, the share
// dialog): the command ends without touching the closed palette.
TEST_F(SharedPaletteTest, ClosedWhileACommandAsksTheCommandEndsCleanly) {
    ItemObject* box = textBox(16, u"own");
    ASSERT_EQ(stored_->shareWith(box), 0);
    clearUndoAndHistory();
    AlertSetResponder([](const AlertRecord&) -> int16_t {
        hideSharedContentPalette();
        return 0;
    });
    // The palette is made current without a scope that would outlive its dialog.
    auto clickClosing = [](int16_t item) {
        DialogRecord* previous = DlgSetCurrent(sharedContentPalette()->dialog());
        DlgClickItem(item);
        DlgRestoreCurrent(previous);
    };
    for (int16_t button : {kSharedDeleteButton, kSharedRemoveButton}) {
        SCOPED_TRACE(button);
        ASSERT_EQ(showSharedContentPalette(), 0);
        selectRow(0);
        clickClosing(button);
        EXPECT_EQ(sharedContentPalette(), nullptr);
    }
    EXPECT_FALSE(stored_->uses(box)) << "the delete was confirmed";
    EXPECT_TRUE(manager().items().empty()) << "the removal was confirmed";
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(manager().items().size(), 1u);

    // Edited, the name is still given although the palette went with its observer.
    installShareOptionHandlers();
    ASSERT_EQ(showSharedContentPalette(), 0);
    selectRow(0);
    storeCurrentItem(seeds_);
    DialogScriptPush({kShareDialogId, [] {
        hideSharedContentPalette();
        DlgTypeText(kShareNameItem, "Sprouts");
    }, kShareConfirmItem});
    clickClosing(kSharedEditButton);
    removeShareOptionHandlers();
    EXPECT_EQ(sharedContentPalette(), nullptr);
    EXPECT_EQ(stored_->name.str(), "Sprouts");
}

// The list follows undo and redo: a removed item's row goes and comes back with it.
TEST_F(SharedPaletteTest, TheRowsFollowAnUndoneAndRedoneRemoval) {
    auto rows = [&] {
        std::vector<std::string> names;
        inPalette([&] {
            for (int32_t r = 0; r < DlgListRowCount(kSharedListItem); ++r) names.push_back(DlgListGetRowText(kSharedListItem, r));
        });
        return names;
    };
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 0; });
    selectRow(0);
    click(kSharedRemoveButton);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(state(kSharedEditButton), kItemDisabled);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(rows(), std::vector<std::string>{"Seeds"});
    selectRow(0);
    EXPECT_EQ(state(kSharedEditButton), kItemEnabled) << "the restored row names the item again";
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(state(kSharedRemoveButton), kItemDisabled);
}

TEST_F(SharedPaletteTest, ClosedThePaletteHearsNoMoreOfTheManager) {
    ASSERT_EQ(hideSharedContentPalette(), 0);
    EXPECT_EQ(sharedContentPalette(), nullptr);
    EXPECT_FALSE(appPreferenceByte(kPrefSharedPaletteOpenByte) & kPrefSharedPaletteOpenBit);
    // A removal after the close tells no observer that is gone.
    EXPECT_EQ(manager().removeItem(stored_), 0);
}

}  // namespace
