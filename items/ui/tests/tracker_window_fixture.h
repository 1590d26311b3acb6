// The item trackers' test scene: the tracking fixture's document and spread, and a window
// at the screen's origin (its pixels are page points) on a virtual clock, so that an input
// timeline drives the tracking loop. The window can be put over another scene too.
#pragma once

#include <gtest/gtest.h>

#include "items/item_edit_copy.h"
#include "items/item_edit_state.h"
#include "items/item_object.h"
#include "items/tests/tracking_fixture.h"
#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"

// Puts the item, unturned, on the rectangle (page points).
inline void placeItem(ItemObject& item, const FixedRect& r) {
    item.rotation = 0;
    item.outline[0] = r.top, item.outline[1] = r.left, item.outline[2] = r.bottom, item.outline[3] = r.right;
    item.outline[4] = 0;
}

template <class Scene>
class TrackerWindowOver : public Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        ClockSetVirtual(true);
        InputScriptClear();
        WindowClass c;
        c.proc = [](HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
            return DefWindowProcA(w, message, wParam, lParam);
        };
        c.className = "TrackerTestWindow";
        RegisterClassA(&c);
        window = CreateWindowExA(0, "TrackerTestWindow", "view", WS_VISIBLE, 0, 0, 1000, 1000, 0, 0, 0, nullptr);
    }
    void TearDown() override {
        endItemEditCopy();
        clearItemEditState();
        WindowsReset();
        MessageQueueReset();
        InputScriptClear();
        ClockSetVirtual(false);
        Scene::TearDown();
    }
    HWND window = 0;
};
using TrackerWindowTest = TrackerWindowOver<TrackingTest>;
