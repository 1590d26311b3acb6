// The rulers' position marks of a layout view: the mouse marks, which follow the mouse
// over the view while a tool that makes items is chosen, and the extent marks a drag
// shows for the item it moves. Both are XOR lines drawn by the rulers (a second drawing
// takes them away); the view keeps where its mouse marks are, so the rulers draw them
// again after a paint or a scroll. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class LayoutView;

// The modes of updateViewMarker: hide the marks, draw them again where they are, move
// them to a point.
enum : int16_t { kMarkerHide = 0, kMarkerRedraw = 1, kMarkerMove = 2 };

// Hides (the marked point becomes none), redraws at the marked point, or moves the marks
// to the point (view pixels); a move to the marked point draws nothing. In the view's
// page-arithmetic mode a move draws nothing.
void updateViewMarker(LayoutView& view, int16_t mode, IntPoint point = {-1, -1});

// The extent marks of a dragged item: XOR marks at the two corners (view pixels) of its
// outline, while the view shows rulers (the drag leaves them off while the marks are
// suppressed). Two calls with the same corners cancel.
void showItemRulerMarks(LayoutView& view, IntPoint topLeft, IntPoint bottomRight);
