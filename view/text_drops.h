// Text dragged from another program over a layout window: the current text box of the
// view under the mouse shows the insertion caret at the text position under the mouse, and
// a drop inserts the text there. Only the view's current item takes part, and only when it
// is a text box whose story is not locked. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class DropDataObject;
class LayoutView;

// Where the drop caret was shown last, and whether it stood at the end of a line.
extern int32_t lastDropCaretPosition;
extern uint8_t lastDropCaretFlag;

// The text position of the view's current text box (or a box of its chain) under a pixel
// of the view: true when none was found (*position -1, *atLineEnd 0).
bool textDropPositionInView(LayoutView* view, IntPoint pixel, int32_t* position, uint8_t* atLineEnd);
// The same for a point of the screen over a window.
bool textDropPosition(HWND window, SysPoint global, int32_t* position, uint8_t* atLineEnd);
// The same as the two below for a pixel of a view.
bool showTextDropCaretInView(LayoutView* view, IntPoint pixel);
bool dropTextOnViewAt(LayoutView* view, IntPoint pixel, DropDataObject* data);
// Shows the caret at the position under the point (only blinking it when the position is
// the one shown last); hides it when there is none. Answers as textDropPosition.
bool showTextDropCaret(HWND window, SysPoint global);
// Inserts the object's Unicode text at the position under the point. Answers as
// textDropPosition.
bool dropTextOnView(HWND window, SysPoint global, DropDataObject* data);
