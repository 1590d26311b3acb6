/*
 * Follows the mouse over a text box: trackTextPosition runs a tracker on the stack through
 * trackMouse, and step turns the current pass point into the text position kept in hit.
 */
#include "text/ui/text_position_tracker.h"

#include "document/layout_view.h"
#include "items/text_box_item.h"
#include "text/stories/box_stories.h"
#include "toolbox/drawing_port.h"

TextPositionTracker::TextPositionTracker(LayoutView* view, HWND window, TextBoxItem* box, IntPoint start, int32_t value)
    : MouseTracker(view, window, kEndWhenButtonUp, kEveryStepMoves),
      layoutView(view),
      box(box),
      start(start),
      value(value),
      story(storyRefOfTextBox(box)) {}

void TextPositionTracker::step() { positionAtPoint(layoutView, box, {passPoint.v, passPoint.h}, &hit); }

int32_t trackTextPosition(LayoutView* view, IntPoint point, ItemObject* item, int32_t value) {
    DrawingPort* port = viewPort(view);
    // A view without a port gives the tracker window 0.
    TextPositionTracker tracker(view, port ? port->window : 0, asTextBox(item), point, value);
    return trackMouse(tracker);
}
