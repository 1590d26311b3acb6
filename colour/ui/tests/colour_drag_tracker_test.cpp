// The colour drag tracker on input timelines: the preview on the item under the mouse,
// the exact values given back on leaving, the colour kept on release, Control keeping
// every item passed, Alt forcing 100 %, Shift the blend's colour; add-on modules taking
// the drag over; and the palette's start of a drag.
#include "colour/ui/colour_drag_tracker.h"

#include "colour/tests/item_colour_support.h"
#include "document/current_document.h"
#include "document/layout_view.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/tests/project_window_test_support.h"
#include "items/item_kinds.h"
#include "items/item_reference.h"
#include "toolbox/drawing_port.h"
#include "view/layout_content_control.h"
#include "items/item_property_tables.h"
#include "modules/hook_bus.h"
#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"

namespace {

LRESULT plainProc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(w, message, wParam, lParam);
}

// Items 10, 11 and 12 lie side by side, 30 pixels wide each, from the window's left edge;
// the top 10 pixels of each are its frame.
class ColourDragTest : public ItemColourTest {
protected:
    void SetUp() override {
        ItemColourTest::SetUp();
        ClockSetVirtual(true);
        InputScriptClear();
        WindowClass c;
        c.proc = plainProc;
        c.className = "ColourDragWindow";
        RegisterClassA(&c);
        window = CreateWindowExA(0, "ColourDragWindow", "Layout", WS_VISIBLE, 0, 0, 200, 100, 0, 0, 0, nullptr);
        active() = this;
        setColourDragHitTest(&hit);
        for (int32_t id : {10, 11, 12}) {
            item(id)->backgroundShade = 0x4000;
            item(id)->backgroundOpacity = 0x8000;
        }
    }
    void TearDown() override {
        setColourDragHitTest(nullptr);
        active() = nullptr;
        WindowsReset();
        MessageQueueReset();
        InputScriptClear();
        ClockSetVirtual(false);
        ItemColourTest::TearDown();
    }
    static ColourDragTest*& active() {
        static ColourDragTest* test = nullptr;
        return test;
    }
    static ColourDragHit hit(void*, HWND, TrackerPoint p) {
        ColourDragTest* t = active();
        if (!t || p.h < 0 || p.h >= 90) return {};
        return {t->item(t->ids[p.h / 30]), p.v < 10};
    }

    // Presses at the left edge, passes over the three items at height v and lets go over
    // the last, with the modifier keys held from the first move on.
    void dragAcross(int16_t colour, uint8_t modifiers, int v = 50, int releaseAt = 75) {
        // The timeline runs on from the clock's time now (an earlier drag moved it on).
        const uint32_t t = TickCountMillis();
        InputScriptSet({{t, {2, v}, kButtonLeft, 0, {}},
                        {t + 100, {15, v}, kButtonLeft, modifiers, {}},
                        {t + 200, {45, v}, kButtonLeft, modifiers, {}},
                        {t + 300, {75, v}, kButtonLeft, modifiers, {}},
                        {t + 400, {releaseAt, v}, kButtonLeft, modifiers, {}},
                        {t + 500, {releaseAt, v}, 0, modifiers, {}}});
        breakUndoMerge(1);
        ColourDragTracker tracker(nullptr, window, 0, colour, 0);
        trackMouse(tracker);
    }
    std::string values(int32_t id) {
        ItemObject* at = item(id);
        const FrameColourSet f = frameColourSet(at->geometry, false);
        ItemBlendData blend;
        const int16_t second = itemBlendData(at, &blend) ? blend.colour : int16_t(-9);
        return std::to_string(at->backgroundColour) + "/" + std::to_string(at->backgroundShade) + "/" +
               std::to_string(at->backgroundOpacity) + " f" + std::to_string(f.colour) + " b" + std::to_string(second);
    }

    HWND window = 0;
    int32_t ids[3] = {10, 11, 12};
};

TEST_F(ColourDragTest, TheItemWhereTheButtonIsReleasedKeepsTheColourAsOneUndoStep) {
    const std::string before = colourLayout();
    const std::string first = values(10), second = values(11);
    SetCursorById(3);
    InterfaceRequestLogClear();
    SetCursorById(3);
    dragAcross(7, 0);
    const std::vector<InterfaceRequest>& cursors = InterfaceRequestLog();
    ASSERT_GE(cursors.size(), 3u);
    EXPECT_EQ(cursors[1].value, 0) << "the swatch shows the arrow while it follows the mouse";
    EXPECT_EQ(CursorCurrentId(), 3) << "and puts the cursor back at the drop";
    InterfaceRequestLogClear();
    EXPECT_EQ(values(10), first) << "the item left gets its exact values back";
    EXPECT_EQ(values(11), second);
    EXPECT_EQ(item(12)->backgroundColour, 7);
    EXPECT_EQ(item(12)->backgroundShade, 0x4000) << "without Alt the shades stay";
    expectColourUndoRedo(before);
}

TEST_F(ColourDragTest, ModifierKeysChooseWhatThePassedItemsKeep) {
    giveBlend(item(12), 3, 9, 0);
    struct Case {
        uint8_t modifiers;
        int v;
        int releaseAt;
        std::string want[3];
        const char* why;
    };
    const Case cases[] = {
        {kModAlt, 50, 75, {"10/16384/32768 f0 b-9", "11/16384/32768 f0 b-9", "7/65536/65536 f0 b9"},
         "Alt forces 100 % on the drop"},
        {kModShift, 50, 75, {"10/16384/32768 f0 b-9", "11/16384/32768 f0 b-9", "12/16384/32768 f0 b7"},
         "Shift targets the blend's second colour"},
        {0, 5, 75, {"10/16384/32768 f0 b-9", "11/16384/32768 f0 b-9", "12/16384/32768 f7 b9"},
         "over the frame the frame takes it"},
        {0, 50, 150, {"10/16384/32768 f0 b-9", "11/16384/32768 f0 b-9", "12/16384/32768 f0 b9"},
         "released over nothing, nothing keeps it"},
        {kModControl, 50, 75, {"7/16384/32768 f0 b-9", "7/16384/32768 f0 b-9", "7/16384/32768 f0 b9"},
         "Control keeps every item passed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string before = colourLayout();
        dragAcross(7, c.modifiers, c.v, c.releaseAt);
        EXPECT_EQ(values(10), c.want[0]);
        EXPECT_EQ(values(11), c.want[1]);
        EXPECT_EQ(values(12), c.want[2]);
        // Every change of the drag undoes back to the layout before it.
        while (colourLayout() != before && history(a_).canUndo()) ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(colourLayout(), before);
    }
}

TEST_F(ColourDragTest, AColourLockedItemStaysAsItWas) {
    initItemPropertyTable();
    ItemPropertyRecord locked;
    locked.firstWord = kItemColourLocked;
    const int32_t index = appendItemPropertyRecord(&locked);
    ASSERT_GE(index, 0);
    item(11)->propertyIndex = int16_t(index);
    const std::string second = values(11);
    dragAcross(7, kModControl);
    EXPECT_EQ(values(11), second) << "even Control keeps no colour on it";
    EXPECT_EQ(item(10)->backgroundColour, 7);
    EXPECT_EQ(item(12)->backgroundColour, 7);
    freeItemPropertyTable();
}

struct DragModule {
    static int32_t hook(void* block, void* user) {
        auto* b = static_cast<ColourDragBlock*>(block);
        auto* log = static_cast<std::vector<std::string>*>(user);
        auto* target = static_cast<ItemObject*>(ObjectFromRef(b->item));
        log->push_back(std::string(b->apply ? "apply " : "restore ") + std::to_string(target->itemId) +
                       (b->dropped ? " dropped" : ""));
        if (b->apply) b->appliedAnswer = 1;
        else b->restoredAnswer = 1;
        return 0;
    }
};

TEST_F(ColourDragTest, AModuleTakesOverTheItemsOfConstrainedGroups) {
    item(40)->constrained = 1;
    item(41)->constrained = 1;
    ids[1] = 41;
    std::vector<std::string> log;
    registerCodeHandler(kProgramOwnerCode, kHookColourDrag, &DragModule::hook, kHookModeInTurn, kHookPriorityFirst,
                        nullptr, &log);
    const std::string member = values(41);
    dragAcross(7, 0, 50, 45);
    EXPECT_EQ(values(41), member) << "the module applied the colour itself";
    // Over 41, on to 12 and back to 41, where the button goes up.
    EXPECT_EQ(log, (std::vector<std::string>{"apply 41", "restore 41", "apply 41", "apply 41 dropped"}));
    EXPECT_EQ(item(12)->backgroundColour, 12);
}

TEST_F(ColourDragTest, ThePaletteStartsADragOnTheSeventhMoveReport) {
    PaletteDragState palette;
    palette.colourId = 7;
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(startPaletteDrag(palette, window, 0)) << i;
    EXPECT_EQ(palette.moveCounter, 6);
    InputScriptSet({{0, {15, 50}, kButtonLeft, 0, {}},
                    {100, {25, 50}, kButtonLeft, 0, {}},
                    {200, {25, 50}, 0, 0, {}}});
    EXPECT_TRUE(startPaletteDrag(palette, window, 0));
    EXPECT_EQ(item(10)->backgroundColour, 7);
}

// The drag without a test's hit test: over a project window's layout the view's own hit
// test finds the box under the mouse; beside the pages, and while another window holds
// the mouse, nothing changes.
class LayoutColourDragTest : public WindowedInputTest {
protected:
    void SetUp() override {
        WindowedInputTest::SetUp();
        index_ = newLayoutProject("Swatches");
        switchToDocumentIndex(index_);
        box_ = placePlainBox(record(index_), 10, 100, 100, 200, 200);
        box_->backgroundColour = 2;
        content_ = openLayoutWindow(projects_[0], index_, {0, 0, 400, 400}, &layoutWindow_);
        ASSERT_NE(content_, nullptr);
        WindowClass c;
        c.proc = plainProc;
        c.className = "SwatchList";
        RegisterClassA(&c);
        palette_ = CreateWindowExA(0, "SwatchList", "Colours", WS_VISIBLE, 600, 0, 100, 100, 0, 0, 0, nullptr);
    }
    // A pixel of the window's pages where the box lies, in screen pixels.
    SysPoint overBox() { return screenPointOverItem(*content_, box_); }
    // The mouse pressed on the palette, moved to the point (screen pixels) and released
    // there.
    void scriptDragTo(SysPoint at) {
        SysPoint press{20, 20};
        ClientToScreen(palette_, &press);
        const uint32_t t = TickCountMillis();
        InputScriptSet({{t, press, kButtonLeft, 0, {}},
                        {t + 100, at, kButtonLeft, 0, {}},
                        {t + 200, at, kButtonLeft, 0, {}},
                        {t + 300, at, 0, 0, {}}});
    }
    // That drag, tracked from the palette.
    void dragTo(SysPoint at, int16_t colour) {
        scriptDragTo(at);
        ColourDragTracker tracker(nullptr, palette_, 0, colour, 0);
        trackMouse(tracker);
    }

    DocumentIndex index_{};
    ItemObject* box_ = nullptr;
    HWND layoutWindow_ = 0, palette_ = 0;
    LayoutContentControl* content_ = nullptr;
};

TEST_F(LayoutColourDragTest, TheBoxUnderTheMouseInTheLayoutWindowTakesTheColour) {
    const SysPoint over = overBox();
    ASSERT_GE(over.y, 0) << "the box shows in the window";
    SysPoint beside{10, 380}, palette{50, 50};
    ClientToScreen(content_->window()->window, &beside);
    ClientToScreen(palette_, &palette);
    ASSERT_EQ(WindowFromPoint(palette), palette_);
    dragTo(beside, 7);
    EXPECT_EQ(box_->backgroundColour, 2) << "released over the window but beside the box";
    dragTo(palette, 7);
    EXPECT_EQ(box_->backgroundColour, 2) << "released over the palette itself";
    dragTo(over, 7);
    EXPECT_EQ(box_->backgroundColour, 7);
    UndoHistory* history = currentUndoHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->undoSteps(1, 1));
    EXPECT_EQ(box_->backgroundColour, 2) << "the drop undoes as one step";
    ASSERT_TRUE(history->redoSteps(1));
    EXPECT_EQ(box_->backgroundColour, 7);
}

TEST_F(LayoutColourDragTest, NothingIsFoundWhileAnotherWindowHoldsTheMouse) {
    const SysPoint over = overBox();
    ASSERT_GE(over.y, 0);
    ColourDragTracker tracker(nullptr, palette_, 0, 7, 0);
    SysPoint at = over;
    ScreenToClient(palette_, &at);
    tracker.passPoint = {int16_t(at.y), int16_t(at.x)};
    SetCapture(layoutWindow_);
    tracker.findItemUnderMouse();
    EXPECT_EQ(tracker.item, nullptr) << "a window holding the mouse keeps the target as it was";
    SetCapture(palette_);
    tracker.findItemUnderMouse();
    EXPECT_EQ(tracker.item, box_);
    ReleaseCapture();
    tracker.trackItemUnderMouse(nullptr, false);
    EXPECT_EQ(box_->backgroundColour, 2) << "leaving the box gives its colour back";
}

// The palette's own start (no list window): the drag still finds the box under the mouse.
TEST_F(LayoutColourDragTest, APaletteDragWithoutAListWindowColoursTheBoxUnderTheMouse) {
    const SysPoint over = overBox();
    ASSERT_GE(over.y, 0);
    scriptDragTo(over);
    PaletteDragState drag;
    drag.colourId = 7;
    drag.moveCounter = kPaletteDragMoves + 1;
    EXPECT_TRUE(startPaletteDrag(drag, 0, 0));
    EXPECT_EQ(box_->backgroundColour, 7);
}

// The swatch follows the mouse in screen pixels, also while the point is read in the
// layout window under the mouse rather than the tracker's own.
TEST_F(LayoutColourDragTest, TheSwatchFollowsTheMouseOverTheLayoutWindow) {
    const SysPoint over = overBox();
    ASSERT_GE(over.y, 0);
    ColourDragTracker tracker(nullptr, palette_, 0, 7, 0);
    ASSERT_TRUE(tracker.begin());
    ASSERT_NE(tracker.feedback, nullptr);
    const IntPoint offset = tracker.feedback->swatch.offset;
    tracker.currentWindow = WindowFromPoint(over);
    ASSERT_NE(tracker.currentWindow, palette_);
    SysPoint at = over;
    ScreenToClient(tracker.currentWindow, &at);
    tracker.passPoint = {int16_t(at.y), int16_t(at.x)};
    tracker.step();
    EXPECT_EQ(tracker.feedback->swatch.position().v, over.y + offset.v);
    EXPECT_EQ(tracker.feedback->swatch.position().h, over.x + offset.h);
    tracker.trackItemUnderMouse(nullptr, false);
    tracker.end();
}

}  // namespace
