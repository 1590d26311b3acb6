// Live mode's start: with the live-drag preference on, a resize or a rotation that rests at
// the press until the preference's delay goes live; a mouse that leaves the double-click
// rectangle first, a move before the delay or the preference off keep the
// outline mode. Over a window at the screen's origin on the input timeline.
#include <gtest/gtest.h>

#include <memory>

#include "items/item_hit_testing.h"
#include "items/tests/tracking_fixture.h"
#include "items/ui/item_resize_tracker.h"
#include "items/ui/item_rotate_tracker.h"
#include "items/ui/tests/tracker_window_fixture.h"
#include "modules/app_preferences.h"
#include "shared/tests/shared_fixture.h"
#include "toolbox/clock.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/input_timeline.h"

namespace {

// The delay of the tests' preference record: 10 ticks (about 167 ms).
constexpr uint16_t kDelayTicks = 10;

class LiveStartTest : public TrackerWindowTest {
protected:
    void SetUp() override {
        TrackerWindowTest::SetUp();
        preferences_ = std::make_unique<ScopedFreshPreferences>();
        setPreferenceWord(preferences_->record(), kPrefLiveDragDelay, kDelayTicks);
        livePreference(true);
    }
    void TearDown() override {
        liveItemDrag = 0;
        preferences_.reset();
        TrackerWindowTest::TearDown();
    }
    void livePreference(bool on) {
        uint8_t& byte = reinterpret_cast<uint8_t*>(*preferences_->record())[kPrefLiveDragByte];
        byte = on ? byte | kPrefLiveDragBit : byte & ~kPrefLiveDragBit;
    }
    // A press at (h, v), held still (or moved by jiggle) for rest milliseconds, then moved
    // by (dh, dv) and released there.
    void script(int h, int v, uint32_t rest, int jiggle, int dh, int dv) {
        const uint32_t t = TickCountMillis();
        InputScriptSet({{t, {h, v}, kButtonLeft, 0, {}},
                        {t + 100, {h + jiggle, v}, kButtonLeft, 0, {}},
                        {t + rest, {h + jiggle, v}, kButtonLeft, 0, {}},
                        {t + rest + 50, {h + dh, v + dv}, kButtonLeft, 0, {}},
                        {t + rest + 100, {h + dh, v + dv}, 0, 0, {}}});
    }

    std::unique_ptr<ScopedFreshPreferences> preferences_;
};

TEST_F(LiveStartTest, AResizeGoesLiveOnlyWhenTheMouseRestsAtThePress) {
    struct Case {
        const char* what;
        bool preference;
        uint32_t rest;
        int jiggle;
        bool live;
    } const cases[] = {
        {"rested past the delay", true, 400, 0, true},
        {"rested within the rectangle", true, 400, 2, true},
        {"moved out of the rectangle first", true, 400, 5, false},
        {"moved on before the delay", true, 110, 0, false},
        {"the preference off", false, 400, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        livePreference(c.preference);
        ItemObject* item = box(rectPts(100, 100, 200, 200));
        ItemHitRecord hit{};
        hit.item = ObjectRefOf(item);
        hit.vertex = 8;  // the bottom-right handle
        script(200, 200, c.rest, c.jiggle, 40, 30);
        ItemResizeTracker tracker(nullptr, item, false, window, 0, hit);
        tracker.track();
        EXPECT_EQ(tracker.wentLive, c.live ? 1 : 0);
        EXPECT_EQ(liveItemDrag, 0) << "cleared when the drag ends";
        EXPECT_EQ(item->outline[2], pts(230)) << "the handle followed the mouse either way";
        EXPECT_EQ(item->outline[3], pts(240));
    }
}

// The rectangle lies around the press: a mouse that had left it by the time the drag
// began, and rests there, keeps the outline.
TEST_F(LiveStartTest, TheRestIsMeasuredFromThePress) {
    ItemObject* item = box(rectPts(100, 100, 200, 200));
    ItemHitRecord hit{};
    hit.item = ObjectRefOf(item);
    hit.vertex = 8;
    const uint32_t t = TickCountMillis();
    InputScriptSet({{t, {200, 200}, kButtonLeft, 0, {}},
                    {t + 20, {206, 200}, kButtonLeft, 0, {}},
                    {t + 600, {246, 230}, kButtonLeft, 0, {}},
                    {t + 650, {246, 230}, 0, 0, {}}});
    ClockAdvanceMillis(40);
    ItemResizeTracker tracker(nullptr, item, false, window, 0, hit);
    tracker.pressPoint = {200, 200};
    tracker.hasPressPoint = 1;
    tracker.track();
    EXPECT_EQ(tracker.wentLive, 0);
}

TEST_F(LiveStartTest, ARotationGoesLiveWhenTheMouseRests) {
    ItemObject* item = box(rectPts(100, 100, 200, 200));
    script(180, 150, 400, 0, 0, 60);
    ItemRotateTracker plain(nullptr, item, window, {pts(150), pts(150)});
    plain.track();
    EXPECT_EQ(plain.wentLive, 1);
    EXPECT_EQ(liveItemDrag, 0);
}

}  // namespace
