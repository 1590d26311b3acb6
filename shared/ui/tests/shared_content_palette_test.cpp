// The shared content palette open on a project: its list and buttons, adding the current
// page item with and without the question, renaming a row in place, deleting and removing
// the selected item, each undone and redone, and closing it while the manager changes.
#include "shared/ui/shared_content_palette.h"

#include <functional>
#include <memory>

#include "fileformat/tests/program_resources.h"
#include "items/current_item.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "shared/shared_kind_registry.h"
#include "shared/shared_item_copy.h"
#include "colour/colour_model.h"
#include "colour/colour_table_queries.h"
#include "colour/tests/colour_test_support.h"
#include "document/document_model.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "document/item_notification.h"
#include "modules/module_table.h"
#include "shared/shared_item_queries.h"
#include "shared/shared_module_entries.h"
#include "shared/sharing_operations.h"
#include "items/item_part_stream.h"
#include "items/item_geometry.h"
#include "toolbox/object_refs.h"
#include "shared/tests/shared_fixture.h"
#include "shared/ui/share_dialog.h"
#include "document/layout_view.h"
#include "geometry/offscreen_bitmap.h"
#include "document/ui/tests/project_window_test_support.h"
#include "items/picture_box_item.h"
#include "pictures/picture_registry.h"
#include "resources/colour_list_exchange.h"
#include "resources/resource_tables.h"
#include "shared/ui/shared_content_drag_tracker.h"
#include "text/editing/text_selection.h"
#include "toolbox/alerts.h"
#include "undo/box_contents.h"
#include "undo/undo_commands.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/popup_menus.h"
#include "view/layout_content_control.h"

namespace {

// Shares a page item as a box of `kind` (with its content as `subkind` says) under `name`,
// in one undo step of action 43 as the share dialog does; null when sharing fails.
SharedContentItem* shareBoxAs(SharedContentManager* manager, int32_t kind, ItemObject* item, uint32_t subkind,
                              const char* name) {
    SharedItemDescription d;
    d.kind = kind;
    d.object = ObjectRefOf(item);
    d.subkind = subkind;
    SharedContentItem* box = nullptr;
    const String boxName(name);
    beginUndoAction(43, 0);
    const int32_t shared = shareItem(manager, d, &boxName, true, &box);
    endUndoAction();
    EXPECT_EQ(shared, 0);
    return shared == 0 ? box : nullptr;
}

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

// The current text box given the shared text shows a new story: under the content tool,
// which hid the old story's selection, the new one is hidden too (once), so that leaving
// the tool shows it; under another tool it stays shown.
TEST_F(SharedPaletteTest, AddingToTheCurrentTextBoxHidesItsNewSelectionUnderTheContentTool) {
    setPreferenceBit(prefs_->record(), kPrefSharingQuestions, kPrefSkipAddQuestionBit, true);
    const int16_t tool = pendingTool;
    ASSERT_EQ(openDocumentCount, 1);
    struct Case {
        const char* why;
        int16_t tool;
        bool current;
        int16_t hidden;
    } cases[] = {
        {"content tool, current box", kContentTool, true, 1},
        {"item tool", kItemTool, true, 0},
        {"content tool, not the current box", kContentTool, false, 0},
    };
    int32_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* box = textBox(id++, u"own");
        ItemObject* other = textBox(id++, u"other");
        pendingTool = c.tool;
        storeCurrentItem(c.current ? box : other);
        if (c.tool == kContentTool) hideTextSelection(c.current ? box : other);  // as entering the tool does
        selectRow(0);
        inPalette([&] { sharedContentPalette()->addPageItemTo(stored_, box); });
        ASSERT_TRUE(stored_->uses(box));
        EXPECT_EQ(shown(box)->selectionHideCount, c.hidden);
        storeCurrentItem(nullptr);
    }
    pendingTool = tool;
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

// The row popup (a popup request on the list): its entries follow the buttons, the chosen
// one runs as its button does, and a disabled one does nothing.
TEST_F(SharedPaletteTest, TheRowPopupRunsTheCommandsItsButtonsRun) {
    ItemObject* box = textBox(17, u"");
    storeCurrentItem(box);
    selectRow(0);
    static int32_t choice = 0;
    static std::vector<bool> enabled;
    MenuSetResponder([](HMENU menu, SysPoint) {
        enabled.clear();
        for (int32_t i = 1; i <= MenuCount(menu); ++i) enabled.push_back(!(MenuGetItemStyle(menu, i) & kMenuItemDisabled));
        return choice + 1;
    });
    auto popup = [&](int32_t entry) {
        choice = entry;
        inPalette([&] { DlgPopUpListRow(kSharedListItem, 0, SysPoint{40, 40}); });
    };
    popup(kSharedPopupOptions);
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true, true, true, true, true}))
        << "share, no options, add, paste, edit, delete, remove";
    EXPECT_EQ(manager().items().size(), 1u) << "a disabled entry does nothing";
    popup(kSharedPopupAdd);
    EXPECT_TRUE(stored_->uses(box)) << "an empty box takes the text unasked";
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_FALSE(stored_->uses(box));
    ASSERT_TRUE(history().redoSteps(1));
    ASSERT_TRUE(stored_->uses(box));
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 0; });
    selectRow(0);
    popup(kSharedPopupDelete);
    EXPECT_FALSE(stored_->uses(box));
    selectRow(0);
    popup(kSharedPopupRemove);
    EXPECT_TRUE(manager().items().empty());
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(manager().items().size(), 1u);
    // Without a row under the mouse there is no popup.
    inPalette([&] { DlgListClear(kSharedListItem); });
    enabled.clear();
    popup(kSharedPopupRemove);
    EXPECT_TRUE(enabled.empty());
    MenuSetResponder(nullptr);
}

// The popup is the row's under the mouse, not the selected one's: it shows at the point of
// the request, adds that row's item, and offers delete and remove only for the selected row.
TEST_F(SharedPaletteTest, TheRowPopupIsForTheRowUnderTheMouse) {
    ItemObject* cropsBox = textBox(12, u"Crops");
    SharedTextItem crops(&tables(), shown(cropsBox)->ref(), false, "Crops");
    SharedContentItem* other = manager().addItem(&crops);
    ASSERT_NE(other, nullptr);
    inPalette([&] { sharedContentPalette()->refresh(); });
    int32_t seedsRow = -1, cropsRow = -1;
    inPalette([&] {
        for (int32_t r = 0; r < DlgListRowCount(kSharedListItem); ++r)
            (DlgListGetRowText(kSharedListItem, r) == "Seeds" ? seedsRow : cropsRow) = r;
    });
    ASSERT_GE(seedsRow, 0);
    ASSERT_GE(cropsRow, 0);
    ItemObject* box = textBox(17, u"");
    storeCurrentItem(box);
    selectRow(seedsRow);
    static std::vector<bool> enabled;
    static SysPoint shownAt{};
    static int32_t choice = 0;
    MenuSetResponder([](HMENU menu, SysPoint at) {
        enabled.clear();
        for (int32_t i = 1; i <= MenuCount(menu); ++i) enabled.push_back(!(MenuGetItemStyle(menu, i) & kMenuItemDisabled));
        shownAt = at;
        return choice + 1;
    });
    choice = kSharedPopupDelete;
    inPalette([&] { DlgPopUpListRow(kSharedListItem, cropsRow, SysPoint{321, 654}); });
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true, true, true, false, false}))
        << "another row than the selected one: no delete, no remove";
    EXPECT_EQ(shownAt.x, 321);
    EXPECT_EQ(shownAt.y, 654);
    EXPECT_EQ(manager().items().size(), 2u) << "the disabled delete does nothing";
    choice = kSharedPopupAdd;
    inPalette([&] { DlgPopUpListRow(kSharedListItem, cropsRow, SysPoint{321, 654}); });
    EXPECT_TRUE(other->uses(box)) << "the row's item is added";
    EXPECT_FALSE(stored_->uses(box));
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_FALSE(other->uses(box));
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_TRUE(other->uses(box));
    // Below the rows: no popup.
    enabled.clear();
    inPalette([&] { DlgPopUpListRow(kSharedListItem, 7, SysPoint{1, 1}); });
    EXPECT_TRUE(enabled.empty());
    MenuSetResponder(nullptr);
}

// A shared item dragged from the list onto a page item of the project's window: the press
// on a row, the pointer over the window and the release there, through the input timeline.
class SharedPaletteDragTest : public SharedPaletteTest {
protected:
    void SetUp() override {
        SharedPaletteTest::SetUp();
        ClockSetVirtual(true);
        InputScriptClear();
        makeTestFrame();
        content_ = openLayoutWindow(project_, index_, {0, 0, 400, 400}, &window_);
        ASSERT_NE(content_, nullptr);
    }
    void TearDown() override {
        InputScriptClear();
        ClockSetVirtual(false);
        InterfaceRequestLogClear();
        SharedPaletteTest::TearDown();
        resetTestFrame();
    }
    // A box of the kind on the spread, 100 to 200 points from the page's top left (a text
    // box with a story of its own).
    ItemObject* bigBox(uint8_t kind, int32_t id) {
        ItemObject* item = kind == kItemTextBox ? textBox(id, u"") : put(kind, id);
        const int32_t outline[4] = {100 << 16, 100 << 16, 200 << 16, 200 << 16};
        std::copy_n(outline, 4, item->outline);
        return item;
    }
    // The screen point of a pixel of the window's pages where the item lies, or {-1, -1}.
    SysPoint over(ItemObject* item) { return screenPointOverItem(*content_, item); }
    // The row pressed far from the window, held there for `still` polls, then moved
    // through the points and released at the last one. With closing, the palette may close
    // during the drag: its dialog is made current without a pane scope that would return
    // to it.
    void dragRow(int32_t row, std::vector<SysPoint> points, uint32_t still = 200, bool closing = false) {
        const uint32_t t = TickCountMillis();
        std::vector<InputEvent> events{{t, {2000, 2000}, kButtonLeft, 0, {}}};
        uint32_t at = t + still;
        for (const SysPoint& p : points) events.push_back({at += 40, p, kButtonLeft, 0, {}});
        events.push_back({at + 40, points.empty() ? SysPoint{2000, 2000} : points.back(), 0, 0, {}});
        InputScriptSet(events);
        if (!closing) {
            inPalette([&] { DlgDragRow(kSharedListItem, row); });
            return;
        }
        DialogRecord* previous = DlgSetCurrent(sharedContentPalette()->dialog());
        DlgDragRow(kSharedListItem, row);
        DlgRestoreCurrent(previous);
    }
    // The page item shared as a box without content, in an undo action of its own that is
    // then forgotten; the palette lists it.
    SharedContentItem* sharePlainBox(ItemObject* page) {
        SharedItemDescription d;
        d.kind = kSharedNoContentBoxKind;
        d.object = ObjectRefOf(page);
        SharedContentItem* box = nullptr;
        beginUndoAction(43, 0);
        const int32_t code = shareItem(&manager(), d, nullptr, true, &box);
        endUndoAction();
        clearUndoAndHistory();
        sharedContentPalette()->refresh();
        return code == 0 ? box : nullptr;
    }
    // The list row of the name, or -1.
    int32_t rowNamed(const std::string& name) {
        int32_t row = -1;
        inPalette([&] {
            for (int32_t r = 0; r < DlgListRowCount(kSharedListItem); ++r)
                if (DlgListGetRowText(kSharedListItem, r) == name) row = r;
        });
        return row;
    }
    std::vector<int32_t> cursors() const {
        std::vector<int32_t> out;
        for (const InterfaceRequest& r : InterfaceRequestLog())
            if (r.kind == InterfaceRequestKind::cursor && (out.empty() || out.back() != r.value)) out.push_back(r.value);
        return out;
    }

    HWND window_ = 0;
    LayoutContentControl* content_ = nullptr;
};

TEST_F(SharedPaletteDragTest, ARowDroppedOnAPageItemAddsItAsOneUndoStep) {
    ItemObject* box = bigBox(kItemTextBox, 20);
    const SysPoint on = over(box);
    ASSERT_GE(on.x, 0) << "the box shows in the window";
    setPreferenceBit(prefs_->record(), kPrefSharingQuestions, kPrefSkipAddQuestionBit, true);
    InterfaceRequestLogClear();
    dragRow(0, {{2000, 2000}, on, on});
    EXPECT_TRUE(stored_->uses(box));
    EXPECT_EQ(sharedContentPalette()->tracker, nullptr);
    EXPECT_EQ(cursors(), (std::vector<int32_t>{kSharedNoDropCursor, kSharedDropCursor, 0}))
        << "no drop outside the window, a drop over the box, the arrow after";
    // The drop point is the pointer's place on the page, in page points at full scale.
    EXPECT_GE(sharedDropPoint.v, 100 << 16);
    EXPECT_LT(sharedDropPoint.v, 200 << 16);
    ASSERT_NE(currentTopEntry(), nullptr);
    EXPECT_EQ(currentTopEntry()->undoKind(), kTextContentAction);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_FALSE(stored_->uses(box)) << "one step takes the drop back";
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_TRUE(stored_->uses(box));
}

TEST_F(SharedPaletteDragTest, ShortPressesAndDropsBesideATargetAddNothing) {
    ItemObject* box = bigBox(kItemTextBox, 21);
    const SysPoint on = over(box);
    ASSERT_GE(on.x, 0);
    setPreferenceBit(prefs_->record(), kPrefSharingQuestions, kPrefSkipAddQuestionBit, true);
    SysPoint beside = on;
    beside.x += 150;  // past the box's right edge, on the page
    ASSERT_EQ(content_->itemAtPoint([&] {
                  SysPoint c = beside;
                  ScreenToClient(content_->window()->window, &c);
                  return c;
              }()),
              nullptr);
    struct Case {
        const char* why;
        std::vector<SysPoint> points;
        uint32_t still;
    } cases[] = {
        // Released before the sixth move report: the list's click, never a drag.
        {"a short press", {}, 0},
        {"over the box, released beside it", {on, beside}, 200},
        {"over the box, released outside every window", {on, {2000, 2000}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearUndoAndHistory();
        dragRow(0, c.points, c.still);
        EXPECT_FALSE(stored_->uses(box));
        EXPECT_FALSE(currentHistoryCanUndo());
        EXPECT_EQ(sharedContentPalette()->dragCount, 0);
    }
    // A view that takes no drops, a minimised window and another project's layout show the
    // no-drop cursor and drop nothing.
    ProjectObject* other = newProject("Other");
    struct Refusal {
        const char* why;
        std::function<void(bool on)> set;
    } refusals[] = {
        {"a view with flag 0x40",
         [&](bool on) {
             uint32_t& flags = layout().layoutView->viewFlags;
             flags = on ? flags | 0x40 : flags & ~0x40u;
         }},
        {"a minimised window", [&](bool on) { ShowWindow(window_, on ? SW_MINIMIZE : SW_RESTORE); }},
        {"another project's layout", [&](bool on) { sharedContentPalette()->project = on ? other : project_; }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        r.set(true);
        InterfaceRequestLogClear();
        dragRow(0, {on, on});
        r.set(false);
        EXPECT_FALSE(stored_->uses(box));
        EXPECT_EQ(cursors(), (std::vector<int32_t>{kSharedNoDropCursor, 0}));
    }
    projectRegistry->closeProject(other);
}

TEST_F(SharedPaletteDragTest, APictureBoxTakesTheSharedPictureFromItsOriginAndUndoGivesItsOwnBack) {
    PictureRegistry& registry = *layout().model->pictureRegistry;
    PictureContent* leaf = registry.createContent(kReasonDocumentBox, put(kItemPictureBox, 22), nullptr);
    leaf->offsetAcross = 3 << 16;
    leaf->offsetDown = 4 << 16;
    SharedPictureItem pic(&registry, leaf, false, "Leaf");
    SharedContentItem* stored = manager().addItem(&pic);
    ASSERT_NE(stored, nullptr);
    ItemObject* box = bigBox(kItemPictureBox, 23);
    PictureContent* own = registry.createContent(kReasonDocumentBox, box, nullptr);
    ASSERT_NE(own, nullptr);
    own->offsetAcross = 7 << 16;
    own->offsetDown = 9 << 16;
    own->scaleAcross = 2 << 16;
    own->pictureAngle = 5 << 16;
    auto* picture = static_cast<PictureBoxItem*>(box);
    const IntRect bounds{0, 0, 4, 4};
    picture->screenPreview = newOffscreenBitmap(0x0401, &bounds, 0, nullptr, true, 0, nullptr);
    clearUndoAndHistory();
    const int32_t row = rowNamed("Leaf");
    ASSERT_GE(row, 0);
    const SysPoint on = over(box);
    ASSERT_GE(on.x, 0);
    dragRow(row, {on, on});
    ASSERT_TRUE(stored->uses(box));
    EXPECT_FALSE(picture->screenPreview) << "the old preview goes; the next drawing builds the new one";
    ASSERT_NE(currentTopEntry(), nullptr);
    EXPECT_EQ(currentTopEntry()->undoKind(), kPictureContentAction);
    // The box shows the shared picture as it is placed there.
    struct Placement {
        Fixed across, down, scale, angle;
        bool operator==(const Placement&) const = default;
    };
    auto placement = [&](const ItemObject* of) {
        const PictureContent* c = pictureContentOf(const_cast<ItemObject*>(of));
        return c ? Placement{c->offsetAcross, c->offsetDown, c->scaleAcross, c->pictureAngle} : Placement{-1, -1, -1, -1};
    };
    const Placement shared{3 << 16, 4 << 16, kFixedOne, 0};
    EXPECT_EQ(placement(box), shared);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_FALSE(stored->uses(box));
    EXPECT_EQ(placement(box), (Placement{7 << 16, 9 << 16, 2 << 16, 5 << 16})) << "its own picture where it was";
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_TRUE(stored->uses(box));
    EXPECT_EQ(placement(box), shared);
    // Saved and read back, the box is still the shared picture's user, placed as it was.
    const DocumentIndex readIndex = writeAndReadLayout('D', kLittleEndianOrder);
    ProjectObject* back = record(readIndex).project;
    ItemObject* reread = itemById(record(readIndex).documentId, 23);
    ASSERT_NE(reread, nullptr);
    int32_t users = 0;
    for (const auto& [item, count] : back->projectSharedContent()->items())
        if (item->uses(reread)) ++users;
    EXPECT_EQ(users, 1);
    EXPECT_EQ(placement(reread), shared);
    projectRegistry->closeProject(back);
}

// A shared box dragged beside every page item is placed on the spread under the mouse, at
// the page point of the release, as one step; a spread without page items takes no drop.
TEST_F(SharedPaletteDragTest, ABoxDroppedOnTheEmptyPageIsPlacedThere) {
    ItemObject* page = bigBox(kItemPlain, 24);
    SharedContentItem* box = sharePlainBox(page);
    ASSERT_NE(box, nullptr);
    const int32_t row = rowNamed(box->name.str());
    ASSERT_GE(row, 0);
    SysPoint beside = over(page);
    ASSERT_GE(beside.x, 0);
    beside.y += 150;  // below the box, on the page
    const size_t before = spreadItemsInOrder(spread()).size();
    dragRow(row, {beside, beside});
    const std::vector<ItemObject*> items = spreadItemsInOrder(spread());
    ASSERT_EQ(items.size(), before + 1) << "a new page item of the box";
    ItemObject* placed = items.back();
    EXPECT_TRUE(box->uses(placed));
    FixedRect bounds{};
    itemBounds(*placed, &bounds);
    EXPECT_EQ(bounds.top, sharedDropPoint.v);
    EXPECT_EQ(bounds.left, sharedDropPoint.h);
    EXPECT_GE(sharedDropPoint.v, 200 << 16) << "below the box";
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(spreadItemsInOrder(spread()).size(), before);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(spreadItemsInOrder(spread()).size(), before + 1);

    // It is placed after a page item of that spread: over a spread without any the drag
    // shows the no-drop cursor and places nothing.
    const SysPoint on = over(page);
    const DocumentIndex empty = addLayout(project_, "Empty");
    giveSpreads(record(empty), {}, {1});
    windowObjectOf(window_)->layoutWindow().showLayout(empty);
    record(empty).layoutView->setViewScale(kFixedOne);
    ASSERT_EQ(content_->itemAtPoint([&] {
                  SysPoint c = on;
                  ScreenToClient(content_->window()->window, &c);
                  return c;
              }()),
              nullptr);
    clearUndoAndHistory();
    InterfaceRequestLogClear();
    dragRow(row, {on, on});
    EXPECT_TRUE(spreadItemsInOrder(*HandleAs<SpreadRecord*>(record(empty).spreads)[0]).empty());
    EXPECT_FALSE(currentHistoryCanUndo());
    EXPECT_EQ(cursors(), (std::vector<int32_t>{kSharedNoDropCursor, 0}));
}

// Held in the window below its pages for more than 5 ticks, the drag scrolls the view
// towards the pointer; a short pass there scrolls nothing.
TEST_F(SharedPaletteDragTest, HeldBesideThePagesTheViewScrollsTowardsThePointer) {
    LayoutView& view = *layout().layoutView;
    view.verticalScrollLimit = 2000;
    const IntRect area = content_->rect();
    SysPoint below{area.left + 20, area.bottom + 2};
    ClientToScreen(content_->window()->window, &below);
    ASSERT_NE(WindowFromPoint(below), 0u);
    const SysPoint away{2000, 2000};
    struct Case {
        const char* why;
        std::vector<SysPoint> points;  // 40 ms each
        bool scrolls;
    } cases[] = {
        {"a short pass", {below, away}, false},
        {"held there", {below, below, below, below, below, below, away}, true},
        // Leaving the window forgets when the pointer came: back for a moment is a short pass.
        {"there, away and back for a moment", {below, away, away, away, away, away, away, below, away}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view.verticalScroll = 0;
        dragRow(0, c.points);
        EXPECT_EQ(view.verticalScroll > 0, c.scrolls);
    }
}

}  // namespace


namespace {

// A module that closes the palette while it is asked about a drop (hook 670): the drag
// ends without touching the palette, and nothing is added.
int32_t closePaletteOn670(void*, void*) {
    hideSharedContentPalette();
    return 0;
}

TEST_F(SharedPaletteDragTest, ThePaletteClosedDuringADragAddsNothing) {
    ItemObject* box = bigBox(kItemTextBox, 26);
    const SysPoint on = over(box);
    ASSERT_GE(on.x, 0);
    setPreferenceBit(prefs_->record(), kPrefSharingQuestions, kPrefSkipAddQuestionBit, true);
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookMayUseSharedItem, closePaletteOn670, 1, 900, &handle, nullptr),
              0);
    dragRow(0, {on, on}, 200, true);
    unregisterHookHandler(kHookMayUseSharedItem, handle);
    EXPECT_EQ(sharedContentPalette(), nullptr);
    EXPECT_FALSE(stored_->uses(box));
    EXPECT_FALSE(currentHistoryCanUndo());
}

}  // namespace

namespace {

// The first six move reports after a selection change are the list's (unhandled); the
// seventh starts the drag. Choosing a row again starts the count afresh.
TEST_F(SharedPaletteTest, TheFirstSixMovesOfAPressAreTheLists) {
    selectRow(0);
    auto move = [&] {
        WindowMessage m{};
        m.code = kSharedEventListMoved;
        m.item = kSharedListItem;
        inPalette([&] { sharedContentPalette()->eventFunction(m); });
        return m.handled;
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(move(), 0);
    selectRow(0);
    EXPECT_EQ(sharedContentPalette()->dragCount, 0);
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(move(), 0);
        EXPECT_EQ(sharedContentPalette()->dragCount, i);
    }
    EXPECT_EQ(move(), 1) << "the seventh drags (the button is up: it ends at once)";
    EXPECT_EQ(sharedContentPalette()->tracker, nullptr);
    EXPECT_EQ(sharedContentPalette()->dragCount, 0);
}

}  // namespace

namespace {

// The popup's entries follow the buttons in each state: without a current page item share
// and add are off; in a locked project every entry is.
TEST_F(SharedPaletteTest, TheRowPopupsEntriesFollowTheButtons) {
    static std::vector<bool> enabled;
    MenuSetResponder([](HMENU menu, SysPoint) {
        enabled.clear();
        for (int32_t i = 1; i <= MenuCount(menu); ++i) enabled.push_back(!(MenuGetItemStyle(menu, i) & kMenuItemDisabled));
        return 0;
    });
    struct Case {
        const char* why;
        bool current, locked;
        std::vector<bool> entries;
    } cases[] = {
        {"no current page item", false, false, {false, false, false, true, true, true, true}},
        {"a locked project", true, true, {false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        storeCurrentItem(c.current ? textBox(18, u"") : nullptr);
        project_->registry.setLocked(c.locked);
        selectRow(0);
        enabled.clear();
        inPalette([&] { DlgPopUpListRow(kSharedListItem, 0, SysPoint{40, 40}); });
        project_->registry.setLocked(false);
        EXPECT_EQ(enabled, c.entries);
        EXPECT_EQ(manager().items().size(), 1u) << "nothing chosen, nothing runs";
    }
    MenuSetResponder(nullptr);
}

}  // namespace

namespace {

std::vector<bool> gPopupEnabled;
int32_t gPopupChoice = -1;

// Pasting from a row's popup: the row's item copied into the manager of the front
// project, here the palette's own or another one (the orchard) whose layout is in front.
class SharedPastePaletteTest : public SharedPaletteTest {
protected:
    void SetUp() override {
        SharedPaletteTest::SetUp();
        orchard_ = newProject("Orchard");
        rows_ = addLayout(orchard_, "Rows");
        giveSpreads(record(rows_), {}, {1});
        // Made under the zeroed preferences, its history would keep no step.
        record(rows_).undoHistory->setStepLimit(layout().undoHistory->stepLimit());
        MenuSetResponder([](HMENU menu, SysPoint) {
            gPopupEnabled.clear();
            for (int32_t i = 1; i <= MenuCount(menu); ++i)
                gPopupEnabled.push_back(!(MenuGetItemStyle(menu, i) & kMenuItemDisabled));
            return gPopupChoice + 1;
        });
    }
    void TearDown() override {
        MenuSetResponder(nullptr);
        switchToDocumentIndex(rows_);
        clearUndoAndHistory();
        target().clear();
        switchToDocumentIndex(index_);
        projectRegistry->closeProject(orchard_);
        SharedPaletteTest::TearDown();
    }
    SharedContentManager& target() { return *orchard_->projectSharedContent(); }
    // A colour of the name added to a table; its id.
    static int16_t add(ColourTable* table, const char* name, std::vector<uint16_t> rgb) {
        int16_t id = -1;
        colourListOf(table)->addColourDefinition(modelColour(name, kRgbModel, rgb), &id);
        return id;
    }
    static std::string nameOf(ColourTable* table, int16_t id) {
        char name[256] = {};
        getColourInfo(table, id, 0, sizeof name, name);
        return std::string(name);
    }
    // The row of the name is chosen and its popup's paste entry; whether it was enabled.
    bool paste(const std::string& name) {
        int32_t row = -1;
        inPalette([&] {
            for (int32_t r = 0; r < DlgListRowCount(kSharedListItem); ++r)
                if (DlgListGetRowText(kSharedListItem, r) == name) row = r;
        });
        if (row < 0) return false;
        selectRow(row);
        gPopupChoice = kSharedPopupPaste;
        inPalette([&] { DlgPopUpListRow(kSharedListItem, row, SysPoint{40, 40}); });
        return gPopupEnabled.size() > size_t(kSharedPopupPaste) && gPopupEnabled[kSharedPopupPaste];
    }
    static SharedContentItem* named(SharedContentManager& m, const std::string& name) {
        SharedContentItem* found = nullptr;
        return m.findByName(String(name), &found) ? found : nullptr;
    }
    // A picture box of the orchard's layout with a content of its own.
    PictureContent* orchardPicture(int32_t id) {
        DocumentRecord& rows = record(rows_);
        ItemObject* item = newItemOfKind(kItemPictureBox);
        item->documentId = rows.documentId;
        registerItemId(item, rows.documentId, id);
        HandleAs<SpreadRecord*>(rows.spreads)[0]->appendItem(item);
        return rows.model->pictureRegistry->createContent(kReasonDocumentBox, item, nullptr);
    }

    ProjectObject* orchard_ = nullptr;
    DocumentIndex rows_ = -1;
};

TEST_F(SharedPastePaletteTest, ATextPastedIntoItsOwnProjectIsACopyUnderANewName) {
    ASSERT_TRUE(paste("Seeds"));
    SharedContentItem* copy = named(manager(), "Seeds2");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(manager().items().size(), 2u);
    ASSERT_EQ(copy->typeCode(), kSharedTextCode);
    const Story* mine = static_cast<SharedTextItem*>(copy)->story();
    const Story* theirs = static_cast<SharedTextItem*>(stored_)->story();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(textOf(mine), u"Seeds");
    EXPECT_NE(mine->buffer(), theirs->buffer()) << "a text of its own, not the source's";
    EXPECT_FALSE(copy->equivalent(*stored_));
    EXPECT_FALSE(copy->uses(seeds_));
    EXPECT_NE(copy->id, stored_->id);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(named(manager(), "Seeds2"), nullptr);
    EXPECT_EQ(manager().items().size(), 1u);
    ASSERT_TRUE(history().redoSteps(1));
    ASSERT_NE(named(manager(), "Seeds2"), nullptr);
    EXPECT_EQ(textOf(static_cast<SharedTextItem*>(named(manager(), "Seeds2"))->story()), u"Seeds");
    // Pasted again, the next number.
    ASSERT_TRUE(paste("Seeds"));
    EXPECT_NE(named(manager(), "Seeds3"), nullptr);
    // A locked project takes no copy.
    project_->registry.setLocked(true);
    EXPECT_FALSE(paste("Seeds"));
    EXPECT_EQ(copySharedItemInto(manager(), *stored_), nullptr);
    project_->registry.setLocked(false);
    EXPECT_EQ(manager().items().size(), 3u);
}

// A shared picture and a shared picture box with its picture copied into another project:
// each lives on in that project's layout and file under names unique there.
TEST_F(SharedPastePaletteTest, PicturesAndBoxesCopiedIntoAnotherProjectComeBackFromItsFile) {
    PictureRegistry& registry = *layout().model->pictureRegistry;
    ItemObject* frame = put(kItemPictureBox, 22);
    PictureContent* leaf = registry.createContent(kReasonDocumentBox, frame, nullptr);
    ASSERT_NE(leaf, nullptr);
    leaf->offsetAcross = 3 << 16;
    leaf->offsetDown = 4 << 16;
    leaf->scaleAcross = 2 << 16;
    leaf->pictureAngle = 5 << 16;
    SharedPictureItem pic(&registry, leaf, false, "Leaf");
    ASSERT_NE(manager().addItem(&pic), nullptr);
    // The frame shared as a box with its picture (subkind 1).
    SharedContentItem* box = shareBoxAs(&manager(), kSharedPictureBoxKind, frame, 1, "Frame");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->contentItem(), nullptr);
    const std::string boxContentName = box->contentItem()->name.str();
    // The orchard has a picture named Leaf already, and the box's content item's name.
    SharedPictureItem own(record(rows_).model->pictureRegistry, orchardPicture(40), false, "Leaf");
    ASSERT_NE(target().addItem(&own), nullptr);
    SharedPictureItem ownToo(record(rows_).model->pictureRegistry, orchardPicture(41), false, boxContentName.c_str());
    ASSERT_NE(target().addItem(&ownToo), nullptr);
    clearUndoAndHistory();
    switchToDocumentIndex(rows_);
    clearUndoAndHistory();
    sharedContentPalette()->refresh();

    ASSERT_TRUE(paste("Leaf"));
    ASSERT_TRUE(paste("Frame"));
    ASSERT_EQ(target().items().size(), 5u) << "its two, the picture, the box and the box's picture";
    SharedContentItem* leafCopy = named(target(), "Leaf2");
    SharedContentItem* boxCopy = named(target(), "Frame");
    ASSERT_NE(leafCopy, nullptr);
    ASSERT_NE(boxCopy, nullptr);
    SharedContentItem* contentCopy = boxCopy->contentItem();
    ASSERT_NE(contentCopy, nullptr);
    EXPECT_TRUE(target().holds(contentCopy));
    EXPECT_NE(contentCopy->name.str(), boxContentName) << "named uniquely";
    EXPECT_EQ(named(target(), contentCopy->name.str()), contentCopy);
    PictureRegistry* theirs = record(rows_).model->pictureRegistry;
    for (SharedContentItem* copy : {leafCopy, contentCopy}) {
        const PictureContent* c = static_cast<SharedPictureItem*>(copy)->content;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->pictureRegistry, theirs) << "the orchard's own picture";
        EXPECT_EQ(c->offsetAcross, 3 << 16);
        EXPECT_EQ(c->offsetDown, 4 << 16);
        EXPECT_EQ(c->scaleAcross, 2 << 16);
        EXPECT_EQ(c->pictureAngle, 5 << 16);
    }
    auto* boxItem = static_cast<SharedBoxItem*>(boxCopy);
    ItemObject* member = boxItem->memberItem();
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(documentOfItem(member), &record(rows_)) << "the member lies in the orchard's layout";
    EXPECT_EQ(member->kind, kItemPictureBox);
    EXPECT_TRUE(std::equal(member->outline, member->outline + 4, frame->outline));
    EXPECT_NE(boxItem->attributeSet, -1);
    EXPECT_FALSE(box->uses(member));
    EXPECT_TRUE(boxCopy->uses(member));

    // Two steps, each undone and redone.
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(target().items().size(), 3u);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(target().items().size(), 2u);
    ASSERT_TRUE(history().redoSteps(1));
    ASSERT_TRUE(history().redoSteps(1));
    ASSERT_EQ(target().items().size(), 5u);
    leafCopy = named(target(), "Leaf2");
    boxCopy = named(target(), "Frame");
    ASSERT_NE(leafCopy, nullptr);
    ASSERT_NE(boxCopy, nullptr);

    // Saved and read back, every stored field of the copies and their content items.
    struct Fields {
        std::string name;
        int32_t id;
        uint8_t detached;
        uint32_t code;
        Fixed across, down, scale, angle;
        int32_t set;
        uint8_t memberKind;
        std::vector<int32_t> outline;
        std::string content;
        bool operator==(const Fields&) const = default;
    };
    auto fields = [](const SharedContentItem* item) {
        Fields f{item->name.str(), item->id, item->detached, item->typeCode(), 0, 0, 0, 0, -1, 0, {}, {}};
        if (auto* p = dynamic_cast<const SharedPictureItem*>(item); p && p->content) {
            f.across = p->content->offsetAcross;
            f.down = p->content->offsetDown;
            f.scale = p->content->scaleAcross;
            f.angle = p->content->pictureAngle;
        }
        if (auto* b = dynamic_cast<const SharedBoxItem*>(item)) {
            f.set = b->attributeSet;
            if (const ItemObject* m = b->memberItem()) {
                f.memberKind = m->kind;
                f.outline.assign(m->outline, m->outline + 4);
            }
            if (b->contentItem()) f.content = b->contentItem()->name.str();
        }
        return f;
    };
    std::vector<Fields> before;
    for (const auto& [item, count] : target().items()) before.push_back(fields(item));
    const DocumentIndex readIndex = writeAndReadLayoutOf(*orchard_, record(rows_), 'D', kLittleEndianOrder);
    ProjectObject* back = record(readIndex).project;
    std::vector<Fields> after;
    for (const auto& [item, count] : back->projectSharedContent()->items()) after.push_back(fields(item));
    auto byId = [](const Fields& a, const Fields& b) { return a.id < b.id; };
    std::sort(before.begin(), before.end(), byId);
    std::sort(after.begin(), after.end(), byId);
    EXPECT_EQ(after, before);
    projectRegistry->closeProject(back);
}

// The palette follows the front window's project: a window of another project brought to
// the front shows that project's items, and Paste copies into it.
class SharedPasteWindowsTest : public SharedPastePaletteTest {
protected:
    void SetUp() override {
        SharedPastePaletteTest::SetUp();
        makeTestFrame();
    }
    void TearDown() override {
        SharedPastePaletteTest::TearDown();
        resetTestFrame();
    }
};

TEST_F(SharedPasteWindowsTest, ThePaletteFollowsTheFrontWindowsProject) {
    const uint8_t shown = 0;
    ProjectWindowObject* ours = nullptr;
    ProjectWindowObject* theirs = nullptr;
    // Hidden windows of each project keep the projects open when the shown ones go.
    ProjectWindowObject* spare = nullptr;
    openProjectWindow(project_, &shown, nullptr, &spare);
    openProjectWindow(orchard_, &shown, nullptr, &spare);
    HWND one = openProjectWindow(project_, &shown, nullptr, &ours);
    HWND two = openProjectWindow(orchard_, &shown, nullptr, &theirs);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(theirs, nullptr);
    ours->layoutWindow().showLayout(index_);
    theirs->layoutWindow().showLayout(rows_);
    ShowWindow(one, SW_SHOW);
    ShowWindow(two, SW_SHOW);
    SharedPictureItem own(record(rows_).model->pictureRegistry, orchardPicture(40), false, "Pear");
    ASSERT_NE(target().addItem(&own), nullptr);
    auto rows = [&] {
        std::vector<std::string> names;
        inPalette([&] {
            for (int32_t r = 0; r < DlgListRowCount(kSharedListItem); ++r)
                names.push_back(DlgListGetRowText(kSharedListItem, r));
        });
        return names;
    };

    SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(one), 0);
    EXPECT_EQ(sharedContentPalette()->project, project_);
    EXPECT_EQ(rows(), std::vector<std::string>{"Seeds"});

    SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(two), 0);
    EXPECT_EQ(sharedContentPalette()->project, orchard_);
    EXPECT_EQ(rows(), std::vector<std::string>{"Pear"});
    ASSERT_TRUE(paste("Pear"));
    EXPECT_NE(named(target(), "Pear2"), nullptr) << "pasted into the front project";

    // A minimised front window shows no project, and every command is off.
    ShowWindow(two, SW_MINIMIZE);
    sharedContentPaletteFrontChanged();
    EXPECT_EQ(sharedContentPalette()->project, nullptr);
    for (int16_t item = kSharedShareButton; item <= kSharedRemoveButton; ++item)
        EXPECT_EQ(state(item), kItemDisabled) << "item " << item;
    ShowWindow(two, SW_RESTORE);
    sharedContentPaletteFrontChanged();
    EXPECT_EQ(sharedContentPalette()->project, orchard_);

    // The front window destroyed, the palette takes the project of the window behind it;
    // the last one gone, it lists nothing.
    DestroyWindow(two);
    EXPECT_EQ(sharedContentPalette()->project, project_);
    EXPECT_EQ(rows(), std::vector<std::string>{"Seeds"});
    DestroyWindow(one);
    EXPECT_EQ(sharedContentPalette()->project, nullptr);
    EXPECT_EQ(rows(), std::vector<std::string>{});

}

// A shared text pasted into another project: a story of that project's tables takes the
// text run by run, each run's colour named there as here (found by name, or brought over),
// never the same number, its size kept; one undo step, undone and redone with its runs. A
// text box shared with its story copies its story so too.
TEST_F(SharedPastePaletteTest, ATextPastedIntoAnotherProjectTakesItsRunsThere) {
    ColourTable* ours = layout().model->colourTable;
    ColourTable* theirs = record(rows_).model->colourTable;
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(theirs, nullptr);
    const int16_t gold = add(ours, "Gold", {0xFFFF, 0xC000, 0});
    const int16_t sky = add(ours, "Sky", {0x8000, 0xC000, 0xFFFF});
    const int16_t plum = add(theirs, "Plum", {0x8000, 0, 0x8000});
    add(theirs, "Moss", {0x4000, 0x8000, 0});
    add(theirs, "Gold", {0xFFFF, 0xC000, 0});
    ASSERT_EQ(plum, gold) << "the orchard's Plum has our Gold's number";

    // Two runs: "Gold " in gold at 9 pt, "sky\r" in sky at 14 pt.
    ItemObject* box = textBox(33, u"");
    Story* source = shown(box);
    source->typingAttributes().colourId = gold;
    source->typingAttributes().fontSize = 9 << 16;
    appendStoryText(source, u"Gold ");
    source->typingAttributes().colourId = sky;
    source->typingAttributes().fontSize = 14 << 16;
    appendStoryText(source, u"sky\r");
    ASSERT_EQ(source->characterRunCount(), 2);
    SharedTextItem text(&tables(), source->ref(), false, "Banner");
    ASSERT_NE(manager().addItem(&text), nullptr);
    SharedContentItem* card = shareBoxAs(&manager(), kSharedTextBoxKind, box, 2, "Card");
    ASSERT_NE(card, nullptr);
    clearUndoAndHistory();
    switchToDocumentIndex(rows_);
    clearUndoAndHistory();
    sharedContentPalette()->refresh();

    struct Run {
        std::string colour;
        int32_t size;
        int32_t length;
        bool operator==(const Run&) const = default;
    };
    auto runsOf = [&](const Story* s, ColourTable* colours) {
        std::vector<Run> out;
        for (int32_t i = 0; i < s->characterRunCount(); ++i) {
            CharacterFormatRecord f;
            EXPECT_TRUE(s->characterFormatOfRun(i, &f));
            out.push_back({nameOf(colours, f.attributes.colourId), f.attributes.fontSize, s->characterRun(i).length});
        }
        return out;
    };
    const std::vector<Run> want = {{"Gold", 9 << 16, 5}, {"Sky", 14 << 16, 4}};
    ASSERT_EQ(runsOf(source, ours), want);
    TextAttributeTables* orchardTables = record(rows_).model->textAttributeTables;

    ASSERT_TRUE(paste("Banner")) << "offered between projects";
    auto* copy = dynamic_cast<SharedTextItem*>(named(target(), "Banner"));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->story(), nullptr);
    EXPECT_EQ(copy->store, orchardTables);
    EXPECT_EQ(copy->story()->tables(), orchardTables) << "a story of the orchard's own tables";
    EXPECT_EQ(textOf(copy->story()), u"Gold sky\r");
    EXPECT_EQ(runsOf(copy->story(), theirs), want);
    CharacterFormatRecord first;
    ASSERT_TRUE(copy->story()->characterFormatOfRun(0, &first));
    EXPECT_NE(first.attributes.colourId, plum) << "not the same number";
    EXPECT_EQ(runsOf(source, ours), want) << "the source keeps its runs";
    const Story* kept = copy->story();
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(named(target(), "Banner"), nullptr);
    ASSERT_TRUE(history().redoSteps(1));
    copy = dynamic_cast<SharedTextItem*>(named(target(), "Banner"));
    EXPECT_EQ(copy->story(), kept) << "the very story the step kept";
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(runsOf(copy->story(), theirs), want) << "redone, the text keeps its runs";

    // The box with its story: its content item's copy is a story of the orchard's too.
    ASSERT_TRUE(paste("Card"));
    auto* cardCopy = dynamic_cast<SharedTextBoxItem*>(named(target(), "Card"));
    ASSERT_NE(cardCopy, nullptr);
    auto* content = dynamic_cast<SharedStoryItem*>(cardCopy->contentItem());
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->story(), nullptr);
    EXPECT_TRUE(target().holds(content));
    EXPECT_EQ(content->story()->tables(), orchardTables);
    EXPECT_EQ(runsOf(content->story(), theirs), want);
    ASSERT_NE(cardCopy->memberItem(), nullptr);
    EXPECT_EQ(documentOfItem(cardCopy->memberItem()), &record(rows_));

}

// A text pasted into another project saved with it and read back: its text, runs, name,
// id and flag as stored.
TEST_F(SharedPastePaletteTest, ATextPastedIntoAnotherProjectComesBackFromItsFile) {
    ItemObject* box = textBox(34, u"");
    Story* source = shown(box);
    source->typingAttributes().fontSize = 9 << 16;
    appendStoryText(source, u"Small ");
    source->typingAttributes().fontSize = 30 << 16;
    // Both layouts start from the built-in colours, as a saved list must hold them.
    for (DocumentRecord* r : {&layout(), &record(rows_)}) {
        ColourResourceList& list = r->model->resourceTables->colours;
        ASSERT_TRUE(addBuiltInColours(list));
        Handle block = exportColourList(list);
        ASSERT_TRUE(block);
        EXPECT_EQ(importColourList(list, block, true), 1);
        BlockStoreDispose(block);
    }
    source->typingAttributes().colourId = add(layout().model->colourTable, "Gold", {0xFFFF, 0xC000, 0});
    appendStoryText(source, u"LARGE\r");
    ASSERT_EQ(source->characterRunCount(), 2);
    SharedTextItem text(&tables(), source->ref(), false, "Poster");
    ASSERT_NE(manager().addItem(&text), nullptr);
    clearUndoAndHistory();
    switchToDocumentIndex(rows_);
    clearUndoAndHistory();
    sharedContentPalette()->refresh();
    ASSERT_TRUE(paste("Poster"));
    auto runs = [](const Story* s) {
        std::vector<std::pair<int32_t, int32_t>> out;  // (size, length)
        for (int32_t i = 0; i < s->characterRunCount(); ++i) {
            CharacterFormatRecord f;
            EXPECT_TRUE(s->characterFormatOfRun(i, &f));
            out.push_back({f.attributes.fontSize, s->characterRun(i).length});
        }
        return out;
    };
    const std::vector<std::pair<int32_t, int32_t>> want = {{9 << 16, 6}, {30 << 16, 6}};
    auto* copy = dynamic_cast<SharedTextItem*>(named(target(), "Poster"));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(runs(copy->story()), want);
    const DocumentIndex readIndex = writeAndReadLayoutOf(*orchard_, record(rows_), 'D', kLittleEndianOrder);
    ProjectObject* back = record(readIndex).project;
    auto* read = dynamic_cast<SharedTextItem*>(named(*back->projectSharedContent(), "Poster"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->id, copy->id);
    EXPECT_EQ(read->detached, copy->detached);
    EXPECT_EQ(read->typeCode(), copy->typeCode());
    ASSERT_NE(read->story(), nullptr);
    EXPECT_EQ(textOf(read->story()), u"Small LARGE\r");
    EXPECT_EQ(runs(read->story()), want);
    CharacterFormatRecord large;
    ASSERT_TRUE(read->story()->characterFormatOfRun(1, &large));
    EXPECT_EQ(nameOf(record(readIndex).model->colourTable, large.attributes.colourId), "Gold");
    projectRegistry->closeProject(back);
}

// A picture pasted into another project names that project's colours: its colour and its
// background are found there by name, or brought over, never taken as the same numbers.
TEST_F(SharedPastePaletteTest, APicturePastedIntoAnotherProjectNamesItsColoursThere) {
    ColourTable* ours = layout().model->colourTable;
    ColourTable* theirs = record(rows_).model->colourTable;
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(theirs, nullptr);
    const int16_t gold = add(ours, "Gold", {0xFFFF, 0xC000, 0});
    const int16_t sky = add(ours, "Sky", {0x8000, 0xC000, 0xFFFF});
    // The orchard's own colours take the numbers ours have for gold and sky; it has a Gold.
    const int16_t plum = add(theirs, "Plum", {0x8000, 0, 0x8000});
    add(theirs, "Moss", {0x4000, 0x8000, 0});
    add(theirs, "Gold", {0xFFFF, 0xC000, 0});
    ASSERT_EQ(plum, gold);
    ItemObject* frame = put(kItemPictureBox, 23);
    PictureContent* leaf = layout().model->pictureRegistry->createContent(kReasonDocumentBox, frame, nullptr);
    ASSERT_NE(leaf, nullptr);
    leaf->colourSub.colour = gold;
    leaf->colourSub.shade = 0x8000;
    leaf->backgroundColour.colourId = sky;
    SharedPictureItem pic(layout().model->pictureRegistry, leaf, false, "Tinted");
    ASSERT_NE(manager().addItem(&pic), nullptr);
    clearUndoAndHistory();
    switchToDocumentIndex(rows_);
    clearUndoAndHistory();
    sharedContentPalette()->refresh();

    ASSERT_TRUE(paste("Tinted"));
    SharedContentItem* copy = named(target(), "Tinted");
    ASSERT_NE(copy, nullptr);
    const PictureContent* c = static_cast<SharedPictureItem*>(copy)->content;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(nameOf(theirs, c->colourSub.colour), "Gold");
    EXPECT_NE(c->colourSub.colour, plum);
    EXPECT_EQ(c->colourSub.shade, 0x8000);
    EXPECT_EQ(nameOf(theirs, c->backgroundColour.colourId), "Sky") << "brought over";
    // The source keeps its own numbers.
    SharedContentItem* source = named(manager(), "Tinted");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(static_cast<SharedPictureItem*>(source)->content->colourSub.colour, gold);
    EXPECT_EQ(static_cast<SharedPictureItem*>(source)->content->backgroundColour.colourId, sky);
}

// A shared text box (the box alone) pasted into its own project and into another: each
// copy's member is a text box of its own showing the same text from a story of its own,
// in the copy's layout, and carries sets of its own.
TEST_F(SharedPastePaletteTest, ATextBoxCopyHasAMemberAndSetsOfItsOwn) {
    ItemObject* page = textBox(30, u"Plums");
    SharedContentItem* box = shareBoxAs(&manager(), kSharedTextBoxKind, page, 0, "Label");
    ASSERT_NE(box, nullptr);
    clearUndoAndHistory();
    sharedContentPalette()->refresh();
    struct Case {
        const char* why;
        DocumentIndex front;
        const char* name;
    } cases[] = {{"its own project", index_, "Label2"}, {"another project", rows_, "Label"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        switchToDocumentIndex(c.front);
        clearUndoAndHistory();
        ASSERT_TRUE(paste("Label"));
        SharedContentManager& m = *record(c.front).project->projectSharedContent();
        auto* copy = dynamic_cast<SharedTextBoxItem*>(named(m, c.name));
        ASSERT_NE(copy, nullptr);
        ItemObject* member = copy->memberItem();
        ItemObject* old = static_cast<SharedBoxItem*>(box)->memberItem();
        ASSERT_NE(member, nullptr);
        EXPECT_NE(member, old);
        EXPECT_EQ(documentOfItem(member), &record(c.front));
        ASSERT_NE(shown(member), nullptr);
        EXPECT_EQ(textOf(shown(member)), u"Plums");
        EXPECT_NE(shown(member), shown(old));
        EXPECT_EQ(shown(member)->tables(), record(c.front).model->textAttributeTables);
        EXPECT_NE(copy->attributeSet, -1);
        EXPECT_NE(copy->textAttributeSet, -1);
        EXPECT_FALSE(box->uses(member));
        EXPECT_FALSE(copy->uses(page));
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_EQ(named(m, c.name), nullptr);
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_NE(named(m, c.name), nullptr);
    }
    switchToDocumentIndex(index_);
}

// A text box shared with its story (subkind 2) pasted into its own project: the copy's
// content item holds a story of its own with the text, which the source's does not use.
TEST_F(SharedPastePaletteTest, ATextBoxWithItsStoryIsCopiedWithAStoryOfItsOwn) {
    ItemObject* page = textBox(31, u"Pears");
    SharedContentItem* box = shareBoxAs(&manager(), kSharedTextBoxKind, page, 2, "Card");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->contentItem(), nullptr);
    clearUndoAndHistory();
    sharedContentPalette()->refresh();
    ASSERT_TRUE(paste("Card"));
    auto* copy = dynamic_cast<SharedTextBoxItem*>(named(manager(), "Card2"));
    ASSERT_NE(copy, nullptr);
    auto* content = dynamic_cast<SharedStoryItem*>(copy->contentItem());
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(manager().holds(content));
    EXPECT_NE(content, box->contentItem());
    ASSERT_NE(content->story(), nullptr);
    EXPECT_EQ(textOf(content->story()), u"Pears");
    EXPECT_NE(content->story(), static_cast<SharedTextItem*>(box->contentItem())->story());
    EXPECT_FALSE(box->contentItem()->uses(copy->memberItem())) << "the copy's member shows no story of the source";
    // A new page item of the copy shows the copy's story.
    ItemObject* placed = nullptr;
    ASSERT_EQ(copy->placeAt(page, 300 << 16, 10 << 16, &placed), 0);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(shown(placed), content->story());
}

// The module of a kind decides through message 944 whether its items may be pasted;
// modules hear of every copy through hook 888.
struct CopiedNotice {
    const void* source;
    const void* stored;
    int32_t projectId;
};
struct PasteModule {
    uint8_t refuse = 0;
    std::vector<const void*> asked;  // +8 of each 944
    uint8_t flag = 0xFF;             // +12 of the last 944
    std::vector<CopiedNotice> copied;
};
PasteModule* gPasteModule = nullptr;

int32_t onMayCopy(void* block, void*) {
    auto* b = static_cast<MayCopySharedItemBlock*>(block);
    gPasteModule->asked.push_back(ObjectFromRef(b->item));
    gPasteModule->flag = b->flag;
    b->refused = gPasteModule->refuse;
    return 0;
}
int32_t onCopied(void* block, void*) {
    const auto* b = static_cast<SharedItemCopiedBlock*>(block);
    gPasteModule->copied.push_back({ObjectFromRef(b->source), ObjectFromRef(b->stored), b->projectId});
    return 0;
}

TEST_F(SharedPastePaletteTest, AModuleRefusesThroughMessage944AndHook888TellsOfTheCopy) {
    PasteModule module;
    constexpr uint32_t kKind = 0x4D6F5041;  // MoPA
    // The kind and the module's block go however the test ends (the hook bus goes with
    // the fixture).
    struct Cleanup {
        ~Cleanup() {
            sharedKindRegistry().unregisterKind(static_cast<int32_t>(kKind));
            gPasteModule = nullptr;
        }
    } cleanup;
    gPasteModule = &module;
    const uint32_t code = fourCC("MoPa");
    moduleTable().add(code, kModuleApiLevel);
    const uint32_t owner = moduleIdOf("MoPa");
    String kindName("Gadgets");
    SharedKindRegistration registration{owner, kindName.ref(), kKind, 8820, 0, 0};
    ASSERT_EQ(registerSharedKind(&registration), 0);
    ASSERT_EQ(registerCodeHandler(code, kMessageMayCopySharedItem, onMayCopy, 1, 900, nullptr, nullptr), 0);
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookSharedItemCopied, onCopied, 1, 900, &handle, nullptr), 0);
    ModuleSharedItem gadget({owner, 5}, false, "Gadget", kKind);
    SharedContentItem* stored = manager().addItem(&gadget);
    ASSERT_NE(stored, nullptr);
    clearUndoAndHistory();
    sharedContentPalette()->refresh();

    module.refuse = 1;
    EXPECT_FALSE(paste("Gadget")) << "refused";
    EXPECT_EQ(manager().items().size(), 2u);
    ASSERT_FALSE(module.asked.empty());
    EXPECT_EQ(module.asked.back(), stored);
    EXPECT_EQ(module.flag, 0);
    EXPECT_TRUE(module.copied.empty());
    // A built-in kind names no module: the module is not asked about it.
    module.asked.clear();
    EXPECT_TRUE(paste("Seeds"));
    EXPECT_TRUE(module.asked.empty());
    ASSERT_EQ(module.copied.size(), 1u);
    SharedContentItem* seedsCopy = named(manager(), "Seeds2");
    ASSERT_NE(seedsCopy, nullptr);
    EXPECT_EQ(module.copied[0].source, stored_);
    EXPECT_EQ(module.copied[0].stored, seedsCopy);
    EXPECT_EQ(module.copied[0].projectId, project_->projectId);

    module.refuse = 0;
    EXPECT_TRUE(paste("Gadget"));
    SharedContentItem* gadgetCopy = named(manager(), "Gadget2");
    ASSERT_NE(gadgetCopy, nullptr);
    EXPECT_EQ(gadgetCopy->typeCode(), kKind);
    EXPECT_EQ(static_cast<ModuleSharedItem*>(gadgetCopy)->owner, owner);
    ASSERT_EQ(module.copied.size(), 2u);
    EXPECT_EQ(module.copied[1].source, stored);
    EXPECT_EQ(module.copied[1].stored, gadgetCopy);

    unregisterHookHandler(kHookSharedItemCopied, handle);
    clearUndoAndHistory();
    manager().clear();
}

}  // namespace
