// The cursor over a layout view: add-on modules choose first (hook 220), then the rules
// of a press are applied without acting, so the cursor tells what a press at that spot
// would do. The mouse point is the one of eventRecord, in the view's local pixels.
// Window thread only.
#pragma once

#include <cstdint>

#include "items/item_hit_testing.h"
#include "toolbox/record_layout.h"

class ItemObject;
class LayoutContentControl;
class LayoutView;

// A tool that makes items: a code of 4 or more other than the link tools (30, 31) and the
// two other non-creating tools (62, 63).
bool isCreationTool(int16_t tool);

// The program's cursor resources that the view shows.
constexpr int32_t kCursorArrow = 1;           // the default arrow
constexpr int32_t kCursorGrabber = 3;         // the hand
constexpr int32_t kCursorHandle = 4;          // a handle that may be dragged
constexpr int32_t kCursorMove = 6;            // an item that moves with the press
constexpr int32_t kCursorNoAction = 11;       // a press does nothing here
// The cursors of the kinds of press below are ids that no other cursor of the program
// uses (14 closes a freehand shape, 26 and 46 rotate, 32 drops on a library, 44 resizes).
constexpr int32_t kCursorCreation = 15;       // a creation tool makes an item here
constexpr int32_t kCursorZoomIn = 20, kCursorZoomOut = 21;
constexpr int32_t kCursorLink = 33, kCursorUnlink = 34;
// A press of the link or unlink tool with no current item.
constexpr int32_t kCursorLinkNoItem = 9, kCursorUnlinkNoItem = 10;
constexpr int32_t kCursorPictureContent = 35;  // the content tool moves the picture
constexpr int32_t kCursorForbiddenHandle = 47;
constexpr int32_t kCursorLocked = 48;
// Hook 220: the module may set the cursor itself (it clears keepRules then).
constexpr int16_t kHookViewCursor = 220;
#define VIEW_CURSOR_HOOK_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(inside, 8, uint8_t, keep)           \
    FIELD(pad, 9, uint8_t, keep)              \
    FIELD(page, 10, int16_t, swap)            \
    FIELD(keepRules, 12, uint8_t, keep)       \
    FIELD(pad2, 13, uint8_t[3], keep)
GALLEY_RECORD(ViewCursorHookBlock, 16, VIEW_CURSOR_HOOK_BLOCK_FIELDS)
// The document's state bits that ask modules for the cursor (either one).
constexpr uint16_t kStateCursorQuery = 0x0080 | 0x0800;

// Sets the cursor for the mouse at eventRecord's point in the control: modules first when
// the document asks for it, else chooseViewCursor. The event point is put back.
void setViewCursor(LayoutView* view, LayoutContentControl* control);
// The rules of a press, without acting: sets the cursor and answers its id.
int32_t chooseViewCursor(LayoutView* view, LayoutContentControl* control);
// Whether the item takes no press at the hit (a constrained group's member answers by its
// group): a locked position refuses a move, a locked document everything.
bool itemRefusesCursorAction(const LayoutView& view, const ItemObject* item, const ItemHitRecord& hit);
