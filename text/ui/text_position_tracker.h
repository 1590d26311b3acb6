// The mouse tracker over text: it follows the mouse over a text box and answers the text
// position under it (text/editing/text_positions.h) at each step. Window thread only.
#pragma once

#include <cstdint>

#include "colour/ui/mouse_tracker.h"
#include "text/editing/text_positions.h"

// Follows the mouse over a text box until the button is released (or pressed, as the
// mode says), answering the text position under it at each step.
class TextPositionTracker : public MouseTracker {
public:
    TextPositionTracker(LayoutView* view, HWND window, TextBoxItem* box, IntPoint start, int32_t value);
    void step() override;
    int32_t end() override { return 0; }

    LayoutView* layoutView;
    TextBoxItem* box;
    IntPoint start;
    int32_t value;
    StoryRef story;
    TextPointHit hit;  // under the pointer at the last step
};
// Runs the tracker for the view's window over box from the point; answers the loop's
// finish code.
int32_t trackTextPosition(LayoutView* view, IntPoint point, ItemObject* box, int32_t value);
