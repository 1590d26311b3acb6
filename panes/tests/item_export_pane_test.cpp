// The item export pane as a user drives it, with a test module that answers hooks 398
// (the export tab and a default shared text), 399 (the built-in rows), 476 (the notices)
// and 977 (the rows offered), and adds an option pane for each of its formats: names,
// descriptions and shared texts typed and stored with undo, refused names, formats that
// take no description, items with nothing to export and flagged groups.
#include "panes/item_export_pane.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "fileformat/tests/program_resources.h"
#include "items/module_formats.h"
#include "items/output_names.h"
#include "modules/hook_bus.h"
#include "panes/item_palette.h"
#include "panes/item_pane.h"
#include "panes/palette_layouts.h"
#include "panes/palette_tab_strip.h"
#include "panes/tests/pane_test_support.h"
#include "resources/conflict_questions.h"
#include "resources/resource_list.h"
#include "toolbox/alerts.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/dialog_manager.h"
#include "undo/box_contents.h"

namespace {

constexpr int16_t kOptionPaneMessage = 700;

// What the test module answers, and what it was told.
struct TestModule {
    uint32_t builtInFlags = kKeepFirstBuiltInRow | kKeepSecondBuiltInRow;
    std::string offRowSuffix;  // the format whose row hook 977 turns off
    int32_t notices = 0, optionPanes = 0;
};
TestModule* gModule = nullptr;

int32_t exportTabAnswer(void* block, void*) {
    auto* b = static_cast<uint8_t*>(block);
    b[12] = 1;
    std::strcpy(reinterpret_cast<char*>(b + kExportTabQueryText), "Shared");
    return 0;
}
int32_t builtInAnswer(void* block, void*) {
    std::memcpy(static_cast<uint8_t*>(block) + 12, &gModule->builtInFlags, 4);
    return 0;
}
int32_t noticeSeen(void*, void*) {
    ++gModule->notices;
    return 0;
}
int32_t rowAnswer(void* block, void*) {
    auto* b = static_cast<uint8_t*>(block);
    if (gModule->offRowSuffix == reinterpret_cast<const char*>(b + 12)) b[16] = 0;
    return 0;
}
int32_t addOptionPane(void* block, void*) {
    int16_t holder = 0;
    std::memcpy(&holder, static_cast<uint8_t*>(block) + 16, 2);
    ++gModule->optionPanes;
    return DlgAddPane(holder, new EmptySubPane);
}

class ItemExportPaneTest : public PaletteTest {
protected:
    void SetUp() override {
        PaletteTest::SetUp();
        gModule = &module_;
        moduleFormatRegistry().clear();
        setUsedFolderDocument(kNoFolderDocument);
        for (auto [hook, handler] : {std::pair<int16_t, CodeHookHandler>{kHookExportTabQuery, exportTabAnswer},
                                     {kHookBuiltInFormats, builtInAnswer},
                                     {kHookOutputNameNotice, noticeSeen},
                                     {kHookFormatRowState, rowAnswer},
                                     {kOptionPaneMessage, addOptionPane}})
            registerCodeHandler(kProgramOwnerCode, hook, handler, kHookModeInTurn, kHookPriorityFirst, nullptr, nullptr);
        const uint32_t program = moduleIdOf("VKVT");
        registerModuleFormatStrings(program, fourCC("PNGf"), 0, String("PNG"), kOptionPaneMessage, String("PNG file"), 0);
        registerModuleFormatStrings(program | 1, fourCC("SVG "), 0, String("SVG"), kOptionPaneMessage, String("SVG file"), 1);
        AlertLogClear();
    }
    void TearDown() override {
        shown_.close();
        closeItemPalette();
        moduleFormatRegistry().clear();
        gModule = nullptr;
        AlertLogClear();
        PaletteTest::TearDown();
    }
    ItemObject* textBox(int32_t id) {
        ItemObject* b = put(0, kItemTextBox, id);
        b->rotation = 0;
        const Fixed outline[5] = {kPasteboard + 10 * kPt, pageLeft(0) + 10 * kPt, kPasteboard + 60 * kPt, pageLeft(0) + 90 * kPt, 0};
        std::copy_n(outline, 5, b->outline);
        return b;
    }
    // The pane in a layout for the current item, set up and shown.
    ItemExportPane* open() {
        shown_.open(1);
        refresh();
        return shown_.pane;
    }
    void refresh() { shown_.layout->refresh(kRefreshCurrentItem + kRefreshForced, 1); }
    ItemExportPane* pane() { return shown_.pane; }
    std::string text(int16_t item) { return paneText(pane(), item); }
    void type(int16_t item, const std::string& t, int32_t detail) {
        {
            DlgPaneScope scope(pane());
            DlgSetItemText(item, t);
        }
        hitPaneItem(pane(), item, detail);
    }
    OutputNames stored(int32_t id) {
        OutputNames names;
        Handle record = loadOutputName(item(id));
        if (record) readOutputNames(record, &names);
        HandleDispose(record);
        return names;
    }
    void choose(int32_t row) {
        {
            DlgPaneScope scope(pane());
            DlgListSelectRow(kExportFormatList, row);
        }
        hitPaneItem(pane(), kExportFormatList, kHitRowChosen);
    }
    TestModule module_;
    PaneInLayout<ItemExportPane> shown_;
};

TEST_F(ItemExportPaneTest, TheExportTabOfThePaletteShowsTheItemsNamesAndFormats) {
    ItemObject* b = textBox(10);
    storeCurrentItem(b);
    ASSERT_EQ(toggleItemPalette(), 0);
    ASSERT_TRUE(itemPalette && itemPalette->tabStrip);
    refreshItemPane(kRefreshCurrentItem + kRefreshForced, 0);
    // The user picks the export tab, which the palette then keeps for text boxes.
    itemPalette->tabStrip->updateTabsForItem(b, 0);
    itemPalette->tabStrip->selectTabByPane(kExportPane);
    itemPalette->tabStrip->rememberTabForItem(b, kExportPane);
    refreshItemPane(kRefreshCurrentItem + kRefreshForced, 0);
    ASSERT_EQ(shownPaletteLayout(), kLayoutExportTab);
    DialogRecord* previous = DlgSetCurrent(itemPaletteDialog);
    auto* layout = dynamic_cast<ItemPropertyPane*>(DlgGetPaneAt(kPaletteLayoutHolder, DlgGetPane(kPaletteLayoutHolder)));
    DlgRestoreCurrent(previous);
    ASSERT_NE(layout, nullptr);
    DialogPane* shown = nullptr;
    {
        DlgPaneScope scope(layout);
        shown = DlgGetPaneAt(1, DlgGetPane(1));
    }
    auto* exportPane = dynamic_cast<ItemExportPane*>(shown);
    ASSERT_NE(exportPane, nullptr);
    EXPECT_EQ(paneText(exportPane, kExportName), defaultOutputFileName(b));
    EXPECT_EQ(paneText(exportPane, kExportShared), "Shared") << "the module's default shared text";
    DlgPaneScope scope(exportPane);
    // Both built-in rows kept by the module, then the two formats.
    ASSERT_EQ(DlgListRowCount(kExportFormatList), 4);
    EXPECT_EQ(DlgListGetRowText(kExportFormatList, 2), "PNG file");
    EXPECT_EQ(DlgGetPaneCount(kExportOptionHolder), 3) << "the empty pane and one per format";
    EXPECT_GT(module_.notices, 0);
}

// Texts applied on editing ended are stored at the next commit; a row chosen in the
// shared-text popup stores at once. Each store is one undo step.
TEST_F(ItemExportPaneTest, TypedTextsAreStoredWithUndo) {
    textBox(10);
    storeCurrentItem(item(10));
    open();
    const std::string before = serialise();
    type(kExportName, "cover-story-with-a-much-too-long-name", 41);
    type(kExportDescription, "Front page", 41);
    EXPECT_EQ(serialise(), before) << "applied, not yet stored";
    EXPECT_EQ(pane()->changed, 1);
    pane()->commit();
    OutputNames names = stored(10);
    EXPECT_EQ(names.fileName, "cover-story-with-a-much-too") << "cut to 27 characters";
    EXPECT_EQ(names.description, "Front page");
    EXPECT_TRUE(names.header.choiceWord & kChoiceFileNameEdited);
    EXPECT_TRUE(names.header.choiceWord & kChoiceDescriptionEdited);
    expectUndoRedoCycles(before, 2);
    // Undone, the pane shows the names as they were.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    storeCurrentItem(item(10));
    refresh();
    EXPECT_EQ(text(kExportName), defaultOutputFileName(item(10)));
    ASSERT_TRUE(history(a_).redoSteps(1));
    storeCurrentItem(item(10));
    refresh();
    EXPECT_EQ(text(kExportName), "cover-story-with-a-much-too");
    const std::string second = serialise();
    type(kExportShared, "chapter1", 21);
    EXPECT_EQ(stored(10).folder, "chapter1") << "stored at once";
    expectUndoRedoCycles(second, 2);
}

TEST_F(ItemExportPaneTest, RefusedNamesAreToldAndKeepTheRecord) {
    textBox(10);
    storeCurrentItem(item(10));
    open();
    const struct {
        int16_t item;
        const char* text;
        int32_t message;
    } cases[] = {
        {kExportName, "", kEmptyFileNameMessage},
        {kExportName, "../outside", kRefusedFileNameMessage},
        {kExportName, "a/b", kRefusedFileNameMessage},
        {kExportShared, "..", kRefusedFolderMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AlertLogClear();
        refresh();
        const std::string before = serialise();
        const std::string name = text(kExportName);
        {
            DlgPaneScope scope(pane());
            DlgSetItemText(c.item, c.text);
        }
        DlgPaneScope scope(pane());
        DialogEvent e;
        e.code = kDlgEventItemHit, e.item = c.item, e.detail = 21;
        EXPECT_EQ(pane()->handleEvent(e), 2);
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog().back().message, c.message);
        EXPECT_EQ(AlertLog().back().help, c.item);
        OutputNames names;
        ASSERT_TRUE(readOutputNames(pane()->record(), &names));
        if (c.item == kExportName) {
            EXPECT_EQ(names.fileName, name) << "the name keeps its value";
        }
    }
}

// The name-conflict question's dialogs, scripted: the items that end the choice, and the
// names typed in the rename dialog (empty: cancelled), which stays open while its test
// refuses a name, as the dialog does.
class ScriptedConflictDialogs : public ConflictDialogs {
public:
    std::vector<int16_t> choices;
    std::vector<std::string> renames;
    int asked = 0, renamesAsked = 0, refused = 0;
    int16_t runChoice(ConflictDialogState& state, bool described, bool* applyToAll) override {
        EXPECT_FALSE(described);
        EXPECT_EQ(state.resourceName, "cover");
        // The question's title and the kind it names come from the program's texts.
        EXPECT_EQ(state.title, programListString(500, 626));
        EXPECT_EQ(state.kindText, programListString(500, 627));
        EXPECT_FALSE(state.title.empty());
        EXPECT_FALSE(state.kindText.empty());
        *applyToAll = false;
        return asked < int(choices.size()) ? choices[asked++] : 2;
    }
    bool runRename(ConflictDialogState& state, std::string* name, int16_t limit) override {
        EXPECT_EQ(limit, int16_t(kOutputFileNameLimit + 1));
        for (;;) {
            const std::string typed = renamesAsked < int(renames.size()) ? renames[renamesAsked++] : "";
            if (typed.empty()) return false;
            if (!conflictNameAccepted(state.nameTest, typed, state.userData)) {
                ++refused;
                continue;
            }
            *name = typed;
            return true;
        }
    }
};

// A file name another item uses for the folder and format is asked about (dialog 547:
// rename, cancel, make one); a cancelled rename asks again; a cancelled question keeps
// the name as typed; a typed name that would leave its folder, or is taken, is refused.
TEST_F(ItemExportPaneTest, ATakenNameIsAskedAbout) {
    ScopedProgramResources resources;
    textBox(10);
    textBox(11);
    storeCurrentItem(item(11));
    open();
    type(kExportName, "cover", 41);
    pane()->commit();
    ASSERT_EQ(stored(11).fileName, "cover");
    struct Case {
        const char* why;
        std::vector<int16_t> choices;  // 1 rename, 2 cancel, 3 make a name
        std::vector<std::string> renames;
        int32_t answer;
        std::string shown;
        int asked, refused;
    } cases[] = {
        {"renamed", {1}, {"cover-back"}, 1, "cover-back", 1, 0},
        {"a name made with the item's id", {3}, {}, 1, "cover10", 1, 0},
        {"cancelled: the taken name stays as typed", {2}, {}, 1, "cover", 1, 0},
        {"the rename cancelled, then the question", {1, 2}, {""}, 1, "cover", 2, 0},
        {"names leaving the folder or taken are refused", {1}, {"../cover", "a/b", "cover", "cover-2"}, 1, "cover-2", 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        storeCurrentItem(item(10));
        refresh();
        type(kExportName, "front", 41);
        pane()->commit();
        ScriptedConflictDialogs dialogs;
        dialogs.choices = c.choices;
        dialogs.renames = c.renames;
        setConflictDialogs(&dialogs);
        {
            DlgPaneScope scope(pane());
            DlgSetItemText(kExportName, "cover");
        }
        DlgPaneScope scope(pane());
        DialogEvent e;
        e.code = kDlgEventItemHit, e.item = kExportName, e.detail = 21;
        EXPECT_EQ(pane()->handleEvent(e), c.answer);
        setConflictDialogs(nullptr);
        EXPECT_EQ(dialogs.asked, c.asked);
        EXPECT_EQ(dialogs.refused, c.refused);
        EXPECT_EQ(DlgGetItemText(kExportName), c.shown);
        OutputNames names;
        ASSERT_TRUE(readOutputNames(pane()->record(), &names));
        EXPECT_EQ(names.fileName, c.shown);
    }
    // A free name is not asked about.
    ScriptedConflictDialogs dialogs;
    setConflictDialogs(&dialogs);
    type(kExportName, "back-cover", 41);
    setConflictDialogs(nullptr);
    EXPECT_EQ(dialogs.asked, 0);
}

TEST_F(ItemExportPaneTest, AFormatWithoutDescriptionEmptiesAndDisablesIt) {
    textBox(10);
    storeCurrentItem(item(10));
    open();
    type(kExportDescription, "Kept", 21);
    choose(3);  // the SVG format, which takes no description
    EXPECT_EQ(stored(10).header.moduleId, moduleIdOf("VKVT") | 1);
    EXPECT_EQ(text(kExportDescription), "");
    EXPECT_EQ(paneState(pane(), kExportDescription), kItemDisabled);
    EXPECT_EQ(paneState(pane(), kExportDescriptionLabel), kItemDisabled);
    choose(2);  // PNG takes one: the stored description is back
    EXPECT_EQ(text(kExportDescription), "Kept");
    EXPECT_EQ(paneState(pane(), kExportDescription), kItemEnabled);
    EXPECT_EQ(stored(10).description, "Kept");
}

TEST_F(ItemExportPaneTest, AnItemWithNothingToExportShowsAnEmptyDisabledPane) {
    storeCurrentItem(box(0, 10, kPasteboard, pageLeft(0), kPasteboard + 20 * kPt, pageLeft(0) + 20 * kPt));
    open();
    for (int16_t t : {kExportName, kExportDescription, kExportShared}) EXPECT_EQ(text(t), "");
    EXPECT_EQ(paneState(pane(), kExportFormatList), kItemDisabled);
    {
        DlgPaneScope scope(pane());
        EXPECT_EQ(DlgListRowCount(kExportFormatList), 0);
    }
    for (int16_t i = kExportNameLabel; i <= kExportShared; ++i) EXPECT_EQ(paneState(pane(), i), kItemDisabled) << i;
    EXPECT_TRUE(paneState(pane(), kExportOptionHolder) & kItemHidden);
}

TEST_F(ItemExportPaneTest, AFlaggedGroupKeepsItsMembersNamesAndSetsTheirDescriptions) {
    textBox(11);
    textBox(12);
    ASSERT_NE(selectionOf(0, 20, {11, 12}), nullptr);
    open();
    EXPECT_EQ(paneState(pane(), kExportName), kItemDisabled);
    EXPECT_EQ(paneState(pane(), kExportNameLabel), kItemDisabled);
    EXPECT_EQ(paneState(pane(), kExportDescription), kItemEnabled);
    EXPECT_EQ(paneState(pane(), kExportShared), kItemEnabled);
    const std::string a = stored(11).fileName, b = stored(12).fileName;
    type(kExportDescription, "Both", 21);
    EXPECT_EQ(stored(11).description, "Both");
    EXPECT_EQ(stored(12).description, "Both");
    EXPECT_NE(stored(11).fileName, stored(12).fileName) << "each keeps a name of its own";
}

// A module names the items edited with the current one (hook 536): their description is
// set on each, and the name, which cannot serve them all, is not offered.
TEST_F(ItemExportPaneTest, ItemsAModuleNamesAreEditedTogether) {
    textBox(10);
    textBox(11);
    static ItemObject* named[2];
    named[0] = item(10), named[1] = item(11);
    registerCodeHandler(kProgramOwnerCode, kHookEditedItems,
                        [](void* block, void*) -> int32_t {
                            Handle items = HandleNew(8);
                            const uint32_t refs[2] = {ObjectRefOf(named[0]), ObjectRefOf(named[1])};
                            std::memcpy(*items, refs, sizeof refs);
                            const uint32_t ref = items.ref();
                            std::memcpy(static_cast<uint8_t*>(block) + 12, &ref, 4);
                            return 0;
                        },
                        kHookModeInTurn, kHookPriorityFirst, nullptr, nullptr);
    storeCurrentItem(item(10));
    open();
    ASSERT_EQ(pane()->selection().size(), 2u);
    EXPECT_EQ(paneState(pane(), kExportName), kItemDisabled);
    type(kExportDescription, "Pair", 21);
    EXPECT_EQ(stored(10).description, "Pair");
    EXPECT_EQ(stored(11).description, "Pair");
}

TEST_F(ItemExportPaneTest, WhileBusyTextEventsApplyNothingAndHook977TurnsRowsOff) {
    module_.offRowSuffix = "SVG";
    textBox(10);
    storeCurrentItem(item(10));
    open();
    {
        DlgPaneScope scope(pane());
        EXPECT_TRUE(DlgListRowEnabled(kExportFormatList, 2));
        EXPECT_FALSE(DlgListRowEnabled(kExportFormatList, 3)) << "the module turned the SVG row off";
    }
    const std::string before = serialise();
    pane()->busy = 1;
    type(kExportName, "ignored", 21);
    EXPECT_EQ(pane()->changed, 0);
    EXPECT_EQ(serialise(), before);
    pane()->busy = 0;
}

// A refresh between applying a text and the commit keeps what was typed; a refresh for
// another item leaves nothing to store, so that item's record is not rewritten.
TEST_F(ItemExportPaneTest, AppliedTextsWaitForTheCommitThroughARefresh) {
    textBox(10);
    textBox(11);
    storeCurrentItem(item(10));
    open();
    type(kExportName, "typed-name", 41);
    refresh();
    EXPECT_EQ(text(kExportName), "typed-name");
    pane()->commit();
    EXPECT_EQ(stored(10).fileName, "typed-name");

    type(kExportDescription, "Pending", 41);
    EXPECT_EQ(pane()->changed, 1);
    storeCurrentItem(item(11));
    const std::string before = serialise();
    refresh();
    EXPECT_EQ(pane()->changed, 0);
    pane()->commit();
    EXPECT_EQ(serialise(), before) << "the other item's record is not stored";
}

}  // namespace

