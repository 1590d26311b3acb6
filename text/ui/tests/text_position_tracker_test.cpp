// The mouse tracker over text, following the pointer of the input timeline.
#include "text/ui/text_position_tracker.h"

#include <gtest/gtest.h>

#include "text/tests/text_positions_fixture.h"
#include "text/ui/tests/test_window.h"
#include "toolbox/ui/input_timeline.h"

namespace {

TEST_F(TextPositions, TheTrackerFollowsThePointerOverTheText) {
    composeBox(kParagraphs, 120);
    TestWindow testWindow;
    testWindow.open(400, 400, port);
    view.setPort(port);
    const LineRecord* first = textLines().front();
    // Both points lie 2 points above the first line's baseline, so they fall on that line. One is
    // at its left edge, the other at x = 119 in a box composed 120 points wide, which is why the
    // hit ends at the line's end.
    const IntPoint from = pixelAt(0, first->baseline - points(2)), to = pixelAt(points(119), first->baseline - points(2));
    InputScriptSet({{0, {from.h, from.v}, kButtonLeft, 0, {}},
                    {100, {to.h, to.v}, kButtonLeft, 0, {}},
                    {200, {to.h, to.v}, 0, 0, {}}});
    TextPositionTracker tracker(&view, testWindow.window, box.get(), from, 7);
    // Only the low 16 bits carry the end code compared here.
    EXPECT_EQ(trackMouse(tracker) & 0xFFFF, kEndWhenButtonUp);
    EXPECT_EQ(tracker.hit.position, lineEnd(first)) << "under the pointer where it was released";
    EXPECT_TRUE(tracker.hit.atLineEnd);

    // A new script is needed for the second call. The pointer stays still this time, so only the
    // end code is checked.
    InputScriptSet({{0, {from.h, from.v}, kButtonLeft, 0, {}}, {100, {from.h, from.v}, 0, 0, {}}});
    EXPECT_EQ(trackTextPosition(&view, from, box.get(), 7) & 0xFFFF, kEndWhenButtonUp);
    InputScriptClear();
}

}  // namespace
