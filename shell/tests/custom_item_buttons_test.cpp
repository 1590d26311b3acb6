// The program's custom items on hook 594: the container's events, the plain button, and
// the undo and redo buttons with their bitmaps, tips, clicks and the history list.
#include "shell/layout_window/custom_item_buttons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/ui/module_item_bar.h"
#include "fileformat/tests/program_resources.h"
#include "items/item_accessors.h"
#include "modules/app_preferences.h"
#include "modules/hook_registration.h"
#include "shell/commands/main_menus.h"
#include "shared/tests/shared_fixture.h"
#include "text/story_module_entries.h"
#include "toolbox/clock.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/list_box.h"
#include "toolbox/ui/menu_bar.h"
#include "toolbox/ui/menu_bar_window.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/text_controls.h"
#include "toolbox/ui/tooltips.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/layout_window_frame.h"
#include "view/view_percent_box.h"

namespace {

TEST(HistoryRows, AmpersandsGoAndADoubledOneStays) {
    struct Case {
        const char* in;
        const char* want;
    };
    for (const Case& c : {Case{"Undo &Typing", "Undo Typing"}, Case{"Cut && Paste", "Cut & Paste"},
                          Case{"&&&", "&"}, Case{"", ""}, Case{"&", ""}})
        EXPECT_EQ(stripAmpersands(c.in), c.want) << c.in;
}

class CustomItemButtons : public SharedContentTest {
protected:
    // The texts come from the program's resource file, closed again after each test.
    ScopedProgramResources resources_;
    void SetUp() override {
        SharedContentTest::SetUp();
        flushPendingHookRegistrations(kProgramOwnerCode);
        installProgramCustomItems();
        ClockSetVirtual(true);
        TextControlsRegisterClasses();
        parent_ = CreateWindowExA(0, kStaticClassName, "", WS_POPUP | WS_VISIBLE, 100, 300, 400, 40, 0, 0, 0, nullptr);
        box_ = textBox(10, u"");
    }
    void TearDown() override {
        container_.reset();
        if (IsWindow(parent_)) DestroyWindow(parent_);
        InputScriptClear();
        SharedContentTest::TearDown();
    }
    static CustomItemDefinition definition(bool withPlain) {
        CustomItemDefinition d;
        int16_t x = 0;
        for (int32_t id = 11; id <= 14; ++id, x += 30) d.items.push_back({kProgramItemOwner, kUndoItemKind, {x, 0, int16_t(x + 25), 20}, id});
        if (withPlain) d.items.push_back({kProgramItemOwner, kPlainItemKind, {200, 0, 240, 20}, 20});
        d.items.push_back({fourCC("XMOD"), kUndoItemKind, {300, 0, 325, 20}, 30});
        return d;
    }
    UndoRedoButtons& buttons() { return *static_cast<UndoRedoButtons*>(container_->definition().items[0].claimedBy); }
    // Steps of typing, each one undo step.
    void type(int n) {
        for (int i = 0; i < n; ++i) {
            UndoActionScope scope(1);
            const uint16_t c = 'a';
            insertStoryText(shown(box_)->ref(), 0, 1, &c, nullptr);
        }
    }
    void pointAt(HWND w, int32_t dx, int32_t dy) {
        SysRect r{};
        GetWindowRect(w, &r);
        InputScriptSet({{0, {r.left + dx, r.top + dy}, 0}});
    }
    HWND parent_ = 0;
    ItemObject* box_ = nullptr;
    std::unique_ptr<ModuleItemContainer> container_;
};

TEST_F(CustomItemButtons, TheProgramsItemsAreClaimedAndGoWithTheirEvents) {
    container_ = std::make_unique<ModuleItemContainer>(definition(true), parent_);
    container_->createItems();
    const auto& items = container_->definition().items;
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(items[i].claimedBy, items[0].claimedBy) << "one object for the four";
    ASSERT_NE(items[4].claimedBy, nullptr);
    EXPECT_NE(items[4].claimedBy, items[0].claimedBy) << "the plain button is its own";
    EXPECT_EQ(items[5].claimedBy, nullptr) << "a module's item is not the program's";
    UndoRedoButtons& b = buttons();
    EXPECT_EQ(GetWindowLongA(b.redoButton, GWL_ID), 13);
    const HWND plain = static_cast<PlainItemButton*>(items[4].claimedBy)->window;
    ASSERT_TRUE(IsWindow(plain));
    EXPECT_EQ(GetWindowLongA(plain, GWL_ID), 20);
    const HWND undo = b.undoButton;
    // The objects' references are lent for each event only: none is left with the address
    // of an object gone, where a definition made later would be refused under its kind.
    const void* claimed = &b;
    container_->showDocument(index_);
    container_->activate(true);
    EXPECT_FALSE(ObjectHasRef(claimed));
    container_->destroyItems();
    EXPECT_FALSE(IsWindow(undo));
    EXPECT_FALSE(IsWindow(plain));
    EXPECT_FALSE(ObjectHasRef(claimed));

    // Without an item of kind 20 no plain button is left behind.
    container_ = std::make_unique<ModuleItemContainer>(definition(false), parent_);
    container_->createItems();
    EXPECT_NE(container_->definition().items[0].claimedBy, nullptr);
}

// Module item bars raise hook 594 too: a bar placed is kind 0 with the bar where event 0
// has its definition. The program's handlers take a definition only from a reference the
// container lent as one, so a bar, or any other object, gets no buttons.
TEST_F(CustomItemButtons, OnlyADefinitionTheContainerLentIsClaimedIn) {
    ModuleItemBar bar(parent_);
    EXPECT_EQ(bar.setBarRect(IntRect{0, 0, 100, 20}), 0);
    EXPECT_EQ(bar.count(), 0);

    CustomItemDefinition other = definition(true);
    CustomItemBlock block{};
    block.event = 0;
    block.definition = ObjectRefOf(&other);
    block.parent = uint32_t(parent_);
    callHookHandlers(kHookProgram, kHookCustomItems, &block, 0, nullptr);
    ObjectRefRelease(&other);
    for (const CustomItem& item : other.items) EXPECT_EQ(item.claimedBy, nullptr);

    container_ = std::make_unique<ModuleItemContainer>(definition(true), parent_);
    container_->createItems();
    EXPECT_NE(container_->definition().items[0].claimedBy, nullptr) << "the container's own are claimed";
    EXPECT_NE(container_->definition().items[4].claimedBy, nullptr);
}

TEST_F(CustomItemButtons, BitmapsAndTipsFollowTheHistoryAndAClickUndoesOneStep) {
    container_ = std::make_unique<ModuleItemContainer>(definition(false), parent_);
    container_->createItems();
    UndoRedoButtons& b = buttons();
    EXPECT_EQ(TooltipText(b.undoButton, {1, 1}), "") << "no history followed yet";
    container_->showDocument(index_);
    ASSERT_EQ(b.history, &history());
    EXPECT_EQ(b.bitmapOf(b.undoButton), 703);
    EXPECT_EQ(b.bitmapOf(b.undoArrow), 701);
    EXPECT_EQ(TooltipText(b.undoButton, {1, 1}), "Can't Undo");
    pointAt(b.undoButton, 2, 2);
    SendMessageA(b.undoButton, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(history().undoStepCount(), 0) << "nothing to undo, nothing done";

    type(3);
    EXPECT_EQ(b.bitmapOf(b.undoButton), 702);
    EXPECT_EQ(b.bitmapOf(b.redoButton), 705);
    EXPECT_EQ(TooltipText(b.undoButton, {1, 1}), "Undo Typing");
    EXPECT_EQ(TooltipText(b.undoArrow, {1, 1}), "Undo several steps");
    EXPECT_EQ(TooltipText(b.redoButton, {1, 1}), "Can't Redo");
    SendMessageA(b.undoButton, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(history().undoStepCount(), 2);
    EXPECT_EQ(history().redoStepCount(), 1);
    EXPECT_EQ(b.bitmapOf(b.redoArrow), 700);
    // Released outside the button: nothing.
    pointAt(b.redoButton, 40, 2);
    SendMessageA(b.redoButton, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(history().redoStepCount(), 1);
    pointAt(b.redoButton, 2, 2);
    SendMessageA(b.redoButton, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(history().redoStepCount(), 0);

    // The space bar on a button runs the command: Undo here.
    SendMessageA(b.undoButton, WM_KEYUP, 32, 0);
    EXPECT_EQ(history().undoStepCount(), 2);
    SendMessageA(b.redoButton, WM_KEYUP, 32, 0);
    EXPECT_EQ(history().undoStepCount(), 3);

    // Deactivated, every button shows disabled.
    container_->activate(false);
    EXPECT_EQ(b.bitmapOf(b.undoButton), 703);
    EXPECT_FALSE(IsWindowEnabled(b.undoButton));
    container_->activate(true);
    EXPECT_EQ(b.bitmapOf(b.undoButton), 702);

    // The document whose history is followed closes: the buttons stop following it.
    container_->documentClosing(index_);
    EXPECT_EQ(b.history, nullptr);
    EXPECT_FALSE(history().hasListener(&b));
    EXPECT_EQ(TooltipText(b.undoButton, {1, 1}), "");
}

TEST_F(CustomItemButtons, TheHistoryListChoosesHowManyStepsGo) {
    container_ = std::make_unique<ModuleItemContainer>(definition(false), parent_);
    container_->createItems();
    container_->showDocument(index_);
    UndoRedoButtons& b = buttons();
    type(10);
    const HWND list = openHistoryList(b, true, b.undoArrow);
    ASSERT_TRUE(IsWindow(list));
    const HWND popup = GetParent(list);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 10);
    SysRect r{};
    GetClientRect(popup, &r);
    EXPECT_EQ(r.bottom - r.top, 6 * kListBoxRowHeight + 2) << "six rows in sight";
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 4) << "scrolled to the last row";
    SysRect arrow{}, shownAt{};
    GetWindowRect(b.undoArrow, &arrow);
    GetWindowRect(popup, &shownAt);
    EXPECT_EQ(shownAt.bottom, arrow.top - 1);

    // The mouse over the third row shown selects the steps up to it; a press there undoes them.
    SendMessageA(list, LB_SETTOPINDEX, 0, 0);
    const LPARAM third = LPARAM((2 * kListBoxRowHeight + 3) << 16 | 5);
    SendMessageA(list, WM_MOUSEMOVE, 0, third);
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(SendMessageA(list, LB_GETSEL, WPARAM(i), 0), i <= 2 ? 1 : 0) << i;

    // Held below the list, one more step and one row down a tick; above, one fewer.
    SysRect listRect{};
    GetWindowRect(list, &listRect);
    InputScriptSet({{0, {listRect.left + 5, listRect.bottom + 10}, kButtonLeft}});
    SendMessageA(list, WM_TIMER, 1, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETSEL, 3, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 1);
    InputScriptSet({{0, {listRect.left + 5, listRect.top - 10}, kButtonLeft}});
    SendMessageA(list, WM_TIMER, 1, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETSEL, 3, 0), 0);
    EXPECT_EQ(SendMessageA(list, LB_GETSEL, 0, 0), 1);

    SendMessageA(list, LB_SETTOPINDEX, 0, 0);
    SendMessageA(list, WM_LBUTTONDOWN, 0, third);
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_EQ(history().undoStepCount(), 7) << "the third row undoes three steps";
    EXPECT_EQ(history().redoStepCount(), 3);
    DestroyWindow(popup);
}

}  // namespace

namespace {

TEST_F(CustomItemButtons, APressOnTheArrowRunsTheListUntilARowIsChosen) {
    container_ = std::make_unique<ModuleItemContainer>(definition(false), parent_);
    container_->createItems();
    container_->showDocument(index_);
    UndoRedoButtons& b = buttons();
    type(3);
    SysRect arrow{};
    GetWindowRect(b.undoArrow, &arrow);
    // Three rows in sight above the arrow; the second row is at its middle.
    const int32_t listTop = arrow.top - 1 - (3 * kListBoxRowHeight + 2);
    const SysPoint second{arrow.left + 20, listTop + kListBoxRowHeight + kListBoxRowHeight / 2};
    const SysPoint onArrow{arrow.left + 2, arrow.top + 2};
    const uint32_t now = GetTickCount();
    // The press on the arrow is the message sent below; then the mouse goes up to the
    // second row, where it presses after two ticks of the list's timer.
    InputScriptSet({{now, onArrow, 0},
                    {now + 40, second, 0},
                    {now + 600, second, kButtonLeft},
                    {now + 620, second, 0}});
    SendMessageA(b.undoArrow, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(history().undoStepCount(), 1) << "the second row undoes two steps";
    EXPECT_EQ(history().redoStepCount(), 2);
    EXPECT_TRUE(IsWindow(b.undoArrow));

    // A press on another window takes the activation from the list: it goes, and nothing
    // is undone; a quit ends it as well and stays for the program's loop.
    while (history().canRedo()) history().redoSteps(1);
    SysRect palette{};
    GetWindowRect(parent_, &palette);
    const SysPoint outside{palette.right - 5, palette.bottom - 5};
    const uint32_t later = GetTickCount();
    InputScriptSet({{later, onArrow, 0}, {later + 40, outside, kButtonLeft}, {later + 60, outside, 0}});
    SendMessageA(b.undoArrow, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(history().undoStepCount(), 3) << "a press outside the list undoes nothing";
    InputScriptClear();
    PostQuitMessage(3);
    SendMessageA(b.undoArrow, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(history().undoStepCount(), 3);
    QueuedMessage quit{};
    EXPECT_TRUE(PeekMessageA(&quit, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is not swallowed";
    EXPECT_EQ(quit.wParam, 3u);

    // The Redo arrow with nothing to redo opens nothing.
    while (history().canRedo()) history().redoSteps(1);
    InputScriptClear();
    SendMessageA(b.redoArrow, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(history().undoStepCount(), 3);

    // The buttons go while their list is open (the palette closes): the list goes with them
    // and a press where its row was undoes nothing.
    static std::unique_ptr<ModuleItemContainer>* closing;
    closing = &container_;
    const uint32_t start = GetTickCount();
    InputScriptSet({{start, onArrow, 0}, {start + 200, second, kButtonLeft}, {start + 220, second, 0}});
    const uintptr_t timer =
        SetTimer(0, 77, 100, [](HWND, uint32_t, uintptr_t, uint32_t) { closing->reset(); });
    SendMessageA(b.undoArrow, WM_LBUTTONDOWN, 0, 0);
    KillTimer(0, timer);
    EXPECT_FALSE(container_);
    EXPECT_LT(GetTickCount() - start, 200u) << "the list ended with its buttons, before the press";
    EXPECT_EQ(history().undoStepCount(), 3) << "no row reached the buttons that went";
    InputScriptClear();
    EXPECT_EQ(history().undoStepCount(), 3);
}

}  // namespace

// The redo-key choice of the preferences sets the menu bar's Undo and Redo keys when the
// buttons are made: a key pressed then runs the command of the choice.
TEST_F(CustomItemButtons, TheRedoKeyChoiceSetsTheUndoAndRedoKeys) {
    Handle previous = appPreferences();
    Handle preferences = HandleNew(kAppPreferencesSize);
    ASSERT_TRUE(preferences);
    std::memset(*preferences, 0, kAppPreferencesSize);
    setAppPreferences(preferences);
    std::vector<uint16_t> chosen;
    const HWND bar = MenuBarWindowCreate(parent_, mainMenuBar,
                                         MenuBarOwner{{}, [&](uint16_t id) { chosen.push_back(id); }, {}},
                                         mainMenuAccelerators());
    ASSERT_TRUE(bar);
    const auto press = [&](int vk, uint8_t modifiers) {
        chosen.clear();
        InputEvent held;
        held.modifiers = modifiers;
        MenuBarFilterMessage(QueuedMessage{parent_, WM_KEYDOWN, static_cast<WPARAM>(vk), 0, 0, {}, held});
        return chosen.empty() ? 0 : chosen.front();
    };
    struct Case {
        int16_t choice;
        int redoKey;
        uint8_t redoModifiers;
        uint8_t alternate;
    };
    // Choices outside 0 to 2 count as 0.
    for (const Case& c : {Case{2, 'Z', kModControl | kModShift, 0}, Case{0, 'Y', kModControl, 0},
                          Case{1, 'Z', kModControl, 1}, Case{3, 'Y', kModControl, 0}, Case{-1, 'Y', kModControl, 0}}) {
        SCOPED_TRACE(c.choice);
        setPreferenceWord(preferences, kPrefUndoListRow, uint16_t(c.choice));
        container_ = std::make_unique<ModuleItemContainer>(definition(false), parent_);
        container_->createItems();
        EXPECT_EQ(buttons().alternateKeys, c.alternate);
        std::vector<MenuAccelerator> table;
        ASSERT_TRUE(MenuBarAccelerators(&table));
        ASSERT_EQ(table.size(), mainMenuAccelerators().size()) << "no entry added or lost";
        int undoEntries = 0, redoEntries = 0;
        for (const MenuAccelerator& a : table) {
            if (a.commandId == 201) {
                ++undoEntries;
                EXPECT_EQ(a.virtualKey, 'Z');
                EXPECT_EQ(a.modifiers, kModControl);
            } else if (a.commandId == 202) {
                ++redoEntries;
                EXPECT_EQ(a.virtualKey, c.redoKey);
                EXPECT_EQ(a.modifiers, c.redoModifiers);
            }
        }
        EXPECT_EQ(undoEntries, 1);
        EXPECT_EQ(redoEntries, 1);
        EXPECT_EQ(press('Z', kModControl), 201) << "Undo comes first for a key both share";
        if (c.alternate == 0) {
            EXPECT_EQ(press(c.redoKey, c.redoModifiers), 202);
        }
        EXPECT_EQ(press('S', kModControl), 105) << "the other keys stay";
        // The menus show a key only on the row whose command it runs: Ctrl+Y on Redo while
        // Redo holds it, else on Preferences; Ctrl+Z on Undo alone.
        const bool redoOnY = c.redoKey == 'Y';
        EXPECT_EQ(press('Y', kModControl), redoOnY ? 202 : 219);
        EXPECT_EQ(MenuBarShortcutText(219), redoOnY ? "" : "Ctrl+Y");
        EXPECT_EQ(MenuBarShortcutText(202), c.alternate ? "" : redoOnY ? "Ctrl+Y" : "Ctrl+Shift+Z");
        EXPECT_EQ(MenuBarShortcutText(201), "Ctrl+Z");
        container_.reset();
    }
    DestroyWindow(bar);
    setAppPreferences(previous);
    HandleDispose(preferences);

    // Without a bar nothing is changed, and the choice still sets alternateKeys.
    UndoRedoButtons alone;
    alone.updateUndoAccelerators(1);
    EXPECT_EQ(alone.alternateKeys, 1);
    std::vector<MenuAccelerator> none;
    EXPECT_FALSE(MenuBarAccelerators(&none));
}

// Every layout window has the buttons: the strip after the page field in its bar row holds
// them, following the history of the document its view shows, and a click there undoes.
TEST_F(CustomItemButtons, ALayoutWindowsBarRowHoldsTheButtonsOfItsDocument) {
    ASSERT_NE(layout().layoutView, nullptr);
    DrawingPort* port = PortNewForWindow(parent_);
    int owner = 0;
    auto frame = std::make_unique<LayoutWindowFrame>(layout().layoutView, port, &owner);
    frame->setRect({0, 0, 400, 40});
    ModuleItemHostControl* strip = frame->viewPercentBox()->moduleHost();
    ASSERT_NE(strip->container(), nullptr) << "made at the first placement";
    auto* b = static_cast<UndoRedoButtons*>(strip->container()->definition().items[0].claimedBy);
    ASSERT_NE(b, nullptr);
    const HWND boxWindow = frame->viewPercentBox()->boxWindow();
    for (HWND w : {b->undoButton, b->undoArrow, b->redoButton, b->redoArrow}) EXPECT_EQ(GetParent(w), boxWindow);
    // Side by side from the strip's left edge, in the box window.
    SysRect undo{}, redoArrow{}, box{};
    GetWindowRect(b->undoButton, &undo);
    GetWindowRect(b->redoArrow, &redoArrow);
    GetWindowRect(boxWindow, &box);
    EXPECT_EQ(undo.left - box.left, strip->rect().left - frame->viewPercentBox()->rect().left);
    EXPECT_EQ(redoArrow.right - undo.left, 80);
    EXPECT_EQ(b->history, &history());

    type(2);
    EXPECT_EQ(b->bitmapOf(b->undoButton), 702);
    pointAt(b->undoButton, 2, 2);
    SendMessageA(b->undoButton, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(history().undoStepCount(), 1);
    EXPECT_EQ(history().redoStepCount(), 1);

    // A view of no document: the buttons follow no history.
    frame->viewPercentBox()->setView(nullptr);
    EXPECT_EQ(b->history, nullptr);
    EXPECT_FALSE(history().hasListener(b));
    frame->viewPercentBox()->setView(layout().layoutView);
    EXPECT_EQ(b->history, &history());

    // The buttons' windows go with the frame, and no listener is left behind.
    const HWND button = b->undoButton;
    frame.reset();
    EXPECT_FALSE(IsWindow(button));
    EXPECT_FALSE(history().hasListener(b));
    PortDispose(port);
}

// The buttons paint their bitmaps: black while a step can be taken, grey while not, the
// bitmap's white left out so that the face shows around it, moved a pixel while pressed.
TEST_F(CustomItemButtons, AButtonPaintsItsBitmapOverItsFace) {
    container_ = std::make_unique<ModuleItemContainer>(definition(false), parent_);
    container_->createItems();
    container_->showDocument(index_);
    UndoRedoButtons& b = buttons();
    const auto pixel = [](HWND w, int32_t x, int32_t y) {
        InvalidateRect(w, nullptr, false);
        UpdateWindow(w);
        HDC dc = GetDC(w);
        const ColorRef c = GetPixel(dc, x, y);
        ReleaseDC(w, dc);
        return c;
    };
    SysRect r{};
    GetClientRect(b.undoButton, &r);
    // The Undo bitmap is 12 by 9, centred; its row 3 starts with ink, row 0 with white.
    const int32_t x0 = (r.right - 12) / 2, y0 = (r.bottom - 9) / 2;
    const ColorRef face = pixel(b.undoButton, 2, r.bottom / 2);
    EXPECT_NE(face, 0xFFFFFFu) << "the face is not the bitmap's white";
    EXPECT_EQ(pixel(b.undoButton, x0, y0 + 3), 0x808080u) << "nothing to undo: grey";
    EXPECT_EQ(pixel(b.undoButton, x0, y0), face) << "white is left out";
    type(1);
    EXPECT_EQ(pixel(b.undoButton, x0, y0 + 3), 0x000000u);
    EXPECT_EQ(pixel(b.undoButton, x0 + 11, y0 + 6), 0x000000u) << "the hook of the Undo arrow, on its right";
    // Redo is Undo mirrored: its hook on the left.
    type(0);
    history().undoSteps(1, 1);
    GetClientRect(b.redoButton, &r);
    EXPECT_EQ(pixel(b.redoButton, (r.right - 12) / 2, (r.bottom - 9) / 2 + 6), 0x000000u);
    // Pressed, the bitmap moves one pixel right and down.
    SendMessageA(b.redoButton, BM_SETSTATE, 1, 0);
    EXPECT_EQ(pixel(b.redoButton, (r.right - 12) / 2 + 1, (r.bottom - 9) / 2 + 7), 0x000000u);
    SendMessageA(b.redoButton, BM_SETSTATE, 0, 0);

    // The arrows' bitmap is a triangle of 7 by 4 pointing down: a step to redo, none to undo.
    GetClientRect(b.redoArrow, &r);
    EXPECT_EQ(pixel(b.redoArrow, (r.right - 7) / 2 + 3, (r.bottom - 4) / 2 + 3), 0x000000u);
    EXPECT_EQ(pixel(b.undoArrow, (r.right - 7) / 2 + 3, (r.bottom - 4) / 2 + 3), 0x808080u);
    EXPECT_EQ(loadButtonBitmap(699), 0u);
    EXPECT_EQ(loadButtonBitmap(706), 0u);
}
