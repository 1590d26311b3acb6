// Keys, the contextual menu and the tip of a real project window's pages, sent as the
// window gets them: the zoom keys, the item tool's spin, the menu's commands run through
// the command chain, and the tip naming the picture under the mouse.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "document/ui/tests/project_window_test_support.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/picture_content.h"
#include "items/tracker_geometry.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "shell/commands/main_menus.h"
#include "shell/commands/run_command.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/ui/tooltips.h"
#include "toolbox/ui/window_messages.h"
#include "undo/box_contents.h"
#include "undo/undo_history.h"
#include "view/context_menu.h"
#include "view/layout_content_control.h"

namespace {

class ContentWindowInput : public WindowedInputTest {
protected:
    void SetUp() override {
        WindowedInputTest::SetUp();
        buildMainMenus();
        index = newLayoutProject("Input");
        content = openLayoutWindow(projects_.back(), index, SysRect{0, 0, 600, 450}, &window);
        ASSERT_NE(content, nullptr);
        SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(window), 0);
        switchToDocumentIndex(index);
        box = placeBoxOfKind(record(index), kItemPictureBox, 40, 60, 60, 200, 180);
        content->takeActivation(nullptr, content);
        savedTool = pendingTool;
        pendingTool = kItemTool;
    }
    void TearDown() override {
        pendingTool = savedTool;
        MenuSetResponder(nullptr);
        storeCurrentItem(nullptr);
        WindowedInputTest::TearDown();
    }
    LayoutView& view() { return *record(index).layoutView; }
    void select(ItemObject* item) {
        view().setCurrentItem(item);
        storeCurrentItem(item);
    }
    // A key-down as the window gets it, with the modifiers held (the timeline's bits).
    void key(uint32_t code, uint8_t held) {
        InputEvent state;
        state.modifiers = held;
        const uint32_t message = held & kModAlt ? WM_SYSKEYDOWN : WM_KEYDOWN;
        const QueuedMessage m{window, message, code, 1, 0, {}, state};
        DispatchMessageA(&m);
    }
    // The centre of the pixels that show the item (client coordinates), every fourth one.
    SysPoint itemCentre(const ItemObject* item) {
        int64_t x = 0, y = 0, n = 0;
        findScreenPoint(*content, [&](SysPoint p) {
            if (content->itemAtPoint(p) == item) x += p.x, y += p.y, ++n;
            return false;
        });
        return n ? SysPoint{static_cast<int32_t>(x / n), static_cast<int32_t>(y / n)} : SysPoint{-1, -1};
    }

    DocumentIndex index = kNoDocument;
    HWND window = 0;
    LayoutContentControl* content = nullptr;
    ItemObject* box = nullptr;
    int16_t savedTool = 0;
};

TEST_F(ContentWindowInput, ControlWithThePlusAndMinusKeysZoomsTheView) {
    struct Case {
        uint32_t code;
        uint8_t held;
        int direction;  // 1 in, -1 out, 0 unchanged
    };
    const Case cases[] = {
        {107, kModControl, 1},  {109, kModControl, -1},  // keypad plus and minus
        {187, kModControl, 1},  {189, kModControl, -1},  // the plus and minus keys
        {107, 0, 0},            {187, kModShift, 0},     // without Control
        {188, kModControl, 0},                           // another key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " held " << int(c.held));
        view().viewFlags |= kViewFitMode;
        const Fixed before = view().zoom;
        key(c.code, c.held);
        const int moved = view().zoom > before ? 1 : view().zoom < before ? -1 : 0;
        EXPECT_EQ(moved, c.direction);
        EXPECT_EQ((view().viewFlags & kViewFitMode) != 0, c.direction == 0) << "a zoom ends fitting the window";
    }
    EXPECT_EQ(TranslateKey(kZoomKeyTable, 187), '%');
    EXPECT_EQ(TranslateKey(kZoomKeyTable, 189), '(');
    EXPECT_EQ(TranslateKey(kZoomKeyTable, 107), 0);
    EXPECT_EQ(TranslateKey(kZoomKeyTable + 1, 187), 0);
}

TEST_F(ContentWindowInput, AZoomKeyKeepsTheCurrentItemWhereItIsUnlessTheTextTakesTheKey) {
    select(box);
    const SysPoint centre = itemCentre(box);
    ASSERT_NE(centre.x, -1);
    const Fixed before = view().zoom;
    key(107, kModControl);
    ASSERT_GT(view().zoom, before);
    const SysPoint after = itemCentre(box);
    EXPECT_NEAR(after.x, centre.x, 4) << "zoomed about the item's centre";
    EXPECT_NEAR(after.y, centre.y, 4);
    // The content tool typing in a text box keeps Control-plus for the text.
    ItemObject* text = placeBoxOfKind(record(index), kItemTextBox, 41, 300, 60, 400, 300);
    select(text);
    pendingTool = kContentTool;
    const Fixed zoom = view().zoom;
    key(107, kModControl);
    EXPECT_EQ(view().zoom, zoom);
}

TEST_F(ContentWindowInput, TheSpinTurnsTheItemRoundAndLeavesItAsItWasWithNothingRecorded) {
    ItemSetRotation(box, 10 << 16);
    select(box);
    record(index).modifiedState = 0;
    UndoHistory* history = currentUndoHistory();
    const bool couldUndo = history && history->canUndo();
    key(192, kModControl | kModAlt | kModShift);
    EXPECT_EQ(ItemGetRotation(box), 10 << 16) << "back at its own angle";
    EXPECT_EQ(record(index).modifiedState, 0) << "the document is not changed";
    EXPECT_EQ(history && history->canUndo(), couldUndo) << "no undo step";
    // Only the item tool spins; the item tool without all three keys leaves the key.
    pendingTool = kContentTool;
    key(192, kModControl | kModAlt | kModShift);
    EXPECT_EQ(ItemGetRotation(box), 10 << 16);
    pendingTool = kItemTool;
    EXPECT_FALSE(content->viewKeys(WM_KEYDOWN, 192, 1, kModifierControl | kModifierShift));
    EXPECT_TRUE(content->viewKeys(WM_KEYDOWN, 192, 1, kModifierControl | kModifierShift | kModifierOption));
    // Without a current item every item of the spread shown turns, and comes back.
    select(nullptr);
    EXPECT_TRUE(content->spinItems(true));
    EXPECT_EQ(ItemGetRotation(box), 10 << 16);
}

// What the menu showed: each row's text, "(off)" after a greyed one.
struct MenuProbe {
    std::vector<std::string> rows;
    std::string choose;
    int32_t operator()(HMENU menu, SysPoint) {
        rows.clear();
        int32_t chosen = 0;
        for (int32_t i = 1; i <= MenuCount(menu); ++i) {
            std::string text;
            MenuGetItemText(menu, i, &text);
            if (text == choose) chosen = i;
            rows.push_back(text + (MenuGetItemStyle(menu, i) & kMenuItemDisabled ? " (off)" : ""));
        }
        return chosen;
    }
};

TEST_F(ContentWindowInput, ARightClickShowsTheItemsCommandsAndRunsTheChosenOneThroughTheWindow) {
    auto probe = std::make_shared<MenuProbe>();
    MenuSetResponder([probe](HMENU menu, SysPoint at) { return (*probe)(menu, at); });
    select(box);
    SysPoint screen = itemCentre(box);
    ClientToScreen(window, &screen);
    probe->choose = "Delete";
    SendMessageA(window, WM_CONTEXTMENU, static_cast<WPARAM>(window), MakeLParam(screen.x, screen.y));
    EXPECT_EQ(probe->rows, (std::vector<std::string>{"Cut", "Copy", "Paste", "Clear", "-", "Modify...", "Duplicate",
                                                     "Delete", "-", "Bring to Front", "Send to Back", "-",
                                                     "Paste In Place", "Select All", "-", "Fit in Window",
                                                     "Actual Size"}));
    SpreadRecord* spread = spreadRecordAt(record(index), 1);
    EXPECT_EQ(spread->firstItem, nullptr) << "Delete ran";
    ASSERT_TRUE(currentUndoHistory()->undoSteps(1, 1));
    EXPECT_EQ(spread->firstItem, box) << "as one undo step";
    // Without a current item the item's commands are greyed; the menu key shows the
    // view's commands alone; closing the menu runs nothing.
    select(nullptr);
    probe->choose.clear();
    SendMessageA(window, WM_CONTEXTMENU, static_cast<WPARAM>(window), MakeLParam(screen.x, screen.y));
    ASSERT_EQ(probe->rows.size(), 17u);
    EXPECT_EQ(probe->rows[0], "Cut (off)");
    EXPECT_EQ(probe->rows[6], "Duplicate (off)");
    EXPECT_EQ(probe->rows[13], "Select All");
    SendMessageA(window, WM_CONTEXTMENU, static_cast<WPARAM>(window), static_cast<LPARAM>(-1));
    EXPECT_EQ(probe->rows, (std::vector<std::string>{"Paste", "Paste In Place", "Select All", "-", "Fit in Window",
                                                     "Actual Size"}));
    EXPECT_EQ(spread->firstItem, box);
    // A chosen view command: Actual Size.
    view().setViewScale(kFixedOne / 2);
    probe->choose = "Actual Size";
    SendMessageA(window, WM_CONTEXTMENU, static_cast<WPARAM>(window), static_cast<LPARAM>(-1));
    EXPECT_EQ(view().zoom, kFixedOne);
}

// A menu that throws (its command, or a module answering it) gives the content area's
// activation back and leaves no menu behind.
TEST_F(ContentWindowInput, ARightClickWhoseMenuThrowsGivesTheActivationBack) {
    HMENU shown = 0;
    MenuSetResponder([&](HMENU menu, SysPoint) -> int32_t {
        shown = menu;
        EXPECT_TRUE(content->isActive()) << "the content area is active while its menu shows";
        throw std::runtime_error("menu failed");
    });
    select(box);
    for (const bool fromKeyboard : {false, true}) {
        SCOPED_TRACE(fromKeyboard ? "the menu key" : "a right click");
        // The content area not active before the menu (another control held it).
        content->yieldActivation(0, 0);
        SysPoint screen = itemCentre(box);
        ClientToScreen(window, &screen);
        ControlEvent event;
        event.point = screen;
        shown = 0;
        EXPECT_THROW(deliverContextMenu(content, &event, 0, nullptr, fromKeyboard), std::runtime_error);
        EXPECT_NE(shown, 0u);
        EXPECT_FALSE(content->isActive()) << "the activation is given back";
        EXPECT_EQ(MenuCount(shown), 0) << "the menu is disposed";
    }
    MenuSetResponder(nullptr);
}

TEST_F(ContentWindowInput, ARightClickInARulerShowsTheViewsCommandsAndRunsTheChosenOne) {
    auto probe = std::make_shared<MenuProbe>();
    MenuSetResponder([probe](HMENU menu, SysPoint at) { return (*probe)(menu, at); });
    if (!(view().viewFlags & kViewRulers)) toggleRulers(view());
    ASSERT_TRUE(view().viewFlags & kViewRulers);
    select(box);
    const IntRect c = content->rect();
    // The top ruler, the left one and the corner where they meet.
    for (const SysPoint client : {SysPoint{c.left + 40, c.top - 5}, SysPoint{c.left - 5, c.top + 40},
                                  SysPoint{c.left - 5, c.top - 5}}) {
        SCOPED_TRACE(std::to_string(client.x) + ", " + std::to_string(client.y));
        SysPoint screen = client;
        ClientToScreen(window, &screen);
        probe->rows.clear();
        view().setViewScale(kFixedOne / 2);
        probe->choose = "Actual Size";
        SendMessageA(window, WM_CONTEXTMENU, static_cast<WPARAM>(window), MakeLParam(screen.x, screen.y));
        EXPECT_EQ(probe->rows, (std::vector<std::string>{"Paste", "Paste In Place", "Select All", "-",
                                                         "Fit in Window", "Actual Size"}));
        EXPECT_EQ(view().zoom, kFixedOne);
    }
}

TEST_F(ContentWindowInput, TheWindowsTipNamesThePictureFileUnderTheMouse) {
    PictureRegistry& registry = *documentPictureRegistry(record(index));
    auto picture = std::make_unique<PictureContent>(&registry, 0);
    PictureFileRecord* file = registry.fileTable().addNewRecord(picture.get());
    file->setPath("/pictures/harbour/boats.tif");
    file->referenceKind = 1;
    picture->useFileRecord(file);
    setPictureContent(box, std::move(picture), true);
    auto tipAt = [&](SysPoint client) {
        SysPoint screen = client;
        ClientToScreen(window, &screen);
        InputEvent state;
        state.point = screen;
        InputScriptSet({state});
        return TooltipText(window, client);
    };
    const SysPoint over = itemCentre(box);
    EXPECT_EQ(tipAt(over), "boats.tif");
    EXPECT_EQ(tipAt(SysPoint{content->rect().left + 2, content->rect().top + 2}), "") << "no item there";
    // A box without a picture has no tip.
    ItemObject* empty = placeBoxOfKind(record(index), kItemPictureBox, 42, 300, 60, 400, 180);
    EXPECT_EQ(tipAt(itemCentre(empty)), "");
    EXPECT_TRUE(TooltipFind(window, content));
}

}  // namespace
