// The content tool's drag of a picture inside its box: the picture follows the mouse while
// the box stays put, its offsets held to the range that keeps it reachable, and the whole
// drag is one undo group on the box. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"

class LayoutView;

// A press of the content tool on the view's current item, a picture box with a picture,
// at the point (client coordinates of the window): the picture slides by the mouse's
// movement over the view scale, turned into the box's own frame, until the button comes
// up. A locked content, or a press released without moving, changes and records nothing.
// Answers whether the picture moved.
bool trackPictureInBox(LayoutView* view, HWND window, SysPoint press);
