// The tests a press passes before a tracker is made: the double-click memory, and the
// gates of the grabber and zoom clicks, with a press on a handle of the current item
// handed to the item.
#include "view/view_click_tests.h"

#include <gtest/gtest.h>

#include "document/layout_view.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "modules/app_preferences.h"
#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "undo/box_contents.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/view_hit_tests.h"

namespace {

class ClickTests : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        ClockSetVirtual(true);
        InputScriptClear();
        index = openDocument();
        giveSpreads(record(index), {1}, {1});
        view().setViewScale(kFixedOne);
        view().viewFlags |= kViewEditPlainHandles;
        box = new ItemObject(kItemTextBox, record(index).documentId);
        box->shapeCode = 5;
        box->outline[0] = 100 << 16, box->outline[1] = 100 << 16, box->outline[2] = 200 << 16, box->outline[3] = 300 << 16;
        spreadRecordAt(record(index), 2)->appendItem(box);
        registerItemId(box, record(index).documentId, 1);
        handleDoubleClick(nullptr, 0, true);
        lastClickPointH = lastClickPointV = 0;  // another test's last press is not this one's
        eventRecord = LayoutEventRecord{};
    }
    void TearDown() override {
        view().setCurrentItem(nullptr);
        handleDoubleClick(nullptr, 0, true);
        eventRecord = LayoutEventRecord{};
        snapLocation = ViewSnapLocation{};
        pendingTool = 0;
        InputScriptClear();
        ClockSetVirtual(false);
        DocumentTableTest::TearDown();
    }
    LayoutView& view() { return *record(index).layoutView; }
    // A press of the event record at a point of the view, at a tick.
    void press(int16_t x, int16_t y, uint32_t ticks, uint16_t modifiers = 0) {
        eventRecord.x = x, eventRecord.y = y, eventRecord.ticks = ticks, eventRecord.modifiers = modifiers;
    }
    // The press on the box's top-left handle, its spread snapped.
    void pressOnHandle(uint16_t modifiers) {
        view().setCurrentItem(box);
        const int16_t spread = itemPageNumberInView(view(), box);
        snapLocation.spread = spread;
        IntPoint origin{0, 0};
        pageOriginInView(view(), spread, &origin);
        press(static_cast<int16_t>(origin.h + 100), static_cast<int16_t>(origin.v + 100), 1, modifiers);
    }
    DocumentIndex index = kNoDocument;
    ItemObject* box = nullptr;
};

TEST_F(ClickTests, TheDoubleClickMemory) {
    press(10, 10, 100);
    EXPECT_FALSE(handleDoubleClick(&view(), 0, false)) << "a first press";
    EXPECT_EQ(lastClickTime, 100u);
    press(40, 40, 100);
    EXPECT_FALSE(handleDoubleClick(&view(), 0, false)) << "the same press seen twice";
    EXPECT_EQ(lastClickTime, 100u);
    EXPECT_EQ(lastClickPointH, 40) << "only the point follows";

    // Within the time, but with Shift, Control and Alt all held: a new first press.
    press(40, 40, 101, kEventShift | kEventControl | kEventAlt);
    EXPECT_FALSE(handleDoubleClick(&view(), 0, false));
    EXPECT_EQ(lastClickTime, 101u);

    EXPECT_FALSE(handleDoubleClick(&view(), 0, true));
    EXPECT_EQ(lastClickTime, 0u) << "reset";
}

TEST_F(ClickTests, ASecondPressInTimeAndInPlaceCompletesTheDoubleClick) {
    // An hour into the day: a reset memory (time 0) lies far back.
    ClockAdvanceMillis(3600 * 1000);
    InputScriptSet({{TickCountMillis(), {0, 0}, 0, 0, {}}});
    const uint32_t now = TickCountMillis() * 3 / 50;
    struct Case {
        uint32_t after;  // ticks after the first press
        int16_t dx;
        uint16_t modifiers;
        bool completes;
        const char* why;
    } const cases[] = {
        {2, 1, 0, true, "two ticks later, a pixel beside"},
        {2, 1, kEventShift, true, "with Shift"},
        {2, 1, kEventShift | kEventControl | kEventAlt, false, "with Shift, Control and Alt"},
        {2, 40, 0, false, "beyond the double-click width"},
        {600, 1, 0, false, "after the double-click time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        handleDoubleClick(&view(), 0, true);
        press(10, 10, now - c.after);
        ASSERT_FALSE(handleDoubleClick(&view(), 0, false)) << "the first press";
        press(static_cast<int16_t>(10 + c.dx), 10, now, c.modifiers);
        EXPECT_EQ(handleDoubleClick(&view(), 0, false), c.completes);
        // A completed pair leaves the memory as it was; any other press starts a new one.
        EXPECT_EQ(lastClickTime, c.completes ? now - c.after : now);
    }
}

TEST_F(ClickTests, TheGrabberGate) {
    // Preference byte 29: bit 0x02 turns the grabber off; bit 0x04 (the text colours'
    // plate test) leaves it alone.
    const Handle saved = appPreferences();
    Handle preferences = HandleNew(kAppPreferencesSize);
    ASSERT_TRUE(preferences);
    setAppPreferences(preferences);
    struct Case {
        uint16_t modifiers;
        int16_t tool;
        bool current, applies;
        uint8_t byte29;
        const char* why;
    } const cases[] = {
        {kEventAlt, 0, false, true, 0, "Alt alone without a current item"},
        {kEventAlt | kEventShift, 0, false, false, 0, "Alt with Shift"},
        {0, 0, false, false, 0, "no modifier"},
        {kEventAlt, 3, false, false, 0, "the zoom tool"},
        {kEventAlt, 0, true, false, 0, "on a handle of the current item"},
        {kEventAlt, 0, false, false, 0x02, "the grabber turned off"},
        {kEventAlt, 0, false, true, 0x04, "the plate test's bit beside it"},
        {kEventAlt, 0, false, false, 0xFF, "every bit of the byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        (*preferences)[29] = c.byte29;
        pendingTool = c.tool;
        if (c.current) {
            pressOnHandle(c.modifiers);
        } else {
            view().setCurrentItem(nullptr);
            press(5, 5, 1, c.modifiers);
        }
        EXPECT_EQ(clickStartsHandScroll(eventRecord, &view(), false), c.applies);
    }
    // Beside the handles of the current item the grabber still applies.
    (*preferences)[29] = 0;
    pressOnHandle(kEventAlt);
    eventRecord.x = static_cast<int16_t>(eventRecord.x + 50);
    EXPECT_TRUE(clickStartsHandScroll(eventRecord, &view(), false));
    setAppPreferences(saved);
    HandleDispose(preferences);
}

TEST_F(ClickTests, TheZoomGate) {
    struct Case {
        uint16_t modifiers;
        bool applies;
        const char* why;
    } const cases[] = {
        {kEventControl, true, "Control"},
        {kEventControl | kEventAlt, true, "Control with Alt"},
        {kEventControl | kEventShift, false, "Control with Shift"},
        {kEventAlt, false, "Alt alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        press(5, 5, 1, c.modifiers);
        EXPECT_EQ(zoomClickApplies(&view(), eventRecord, false), c.applies);
    }
    pressOnHandle(kEventControl);
    EXPECT_FALSE(zoomClickApplies(&view(), eventRecord, false)) << "a press on a handle is no zoom click";
}

}  // namespace
