// Setting an item's position, size, angle, corner radius and column count from typed
// values, as the geometry pane and add-on modules do: blank fields keep the item's value,
// sizes below the item's minimum and places beyond the pasteboard's reach are refused
// with an alert before anything changes, and each change is one undo step (kind 8).
// Values are user coordinates (panes/ruler_coordinates.h). Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class ItemObject;
struct ItemSize;

// Hooks around a typed turn: 882 before the item turns, 883 once it has (a 24-byte block,
// the item at 8, as the resize hooks' of items/ui/item_resize_tracker.h).
constexpr int16_t kHookItemTurning = 882, kHookItemTurned = 883;

// The undo kind of a change typed into the palette.
constexpr int16_t kItemValuesUndoKind = 8;

// The geometry pane's values; kBlankField (0x80000000) in a field keeps the item's value.
struct GeometryValues {
    Fixed x, y, width, height;
    Fixed frameWidth;    // not set here: the frame pane owns it
    Fixed angle;         // degrees
    Fixed cornerRadius;  // picture boxes of shape codes 5 to 8
    int16_t columns;     // text boxes; 0 keeps the box's count
};
// A record of blank fields.
GeometryValues blankGeometryValues();
// The item's own values as the pane shows them.
GeometryValues itemGeometryValues(const ItemObject* item);

// The farthest a position or an extent reaches from the zero point, in points.
constexpr Fixed kGeometryLimit = 3456 << 16;
// Messages of refused values: the list times 1000 plus the variant (27: below the minimum
// size, 7 the height, 261 the width of one column, 267 of several; 37: beyond the limit,
// 261 across, 263 down). The alert's parameters are the limit and the value.
constexpr int32_t kMinimumHeightMessage = 27007, kMinimumWidthMessage = 27261, kMinimumColumnsWidthMessage = 41267;
constexpr int32_t kBeyondLimitAcrossMessage = 37261, kBeyondLimitDownMessage = 37263;
// Tells of a value outside [minimum, maximum] with the message; false when it is inside.
bool CheckValueRange(Fixed value, Fixed minimum, Fixed maximum, int32_t message);

// Sizes and moves an item that is not a group from oldRect (its bounds) onto newRect:
// 0, or 13 when the move lock (the top-left moves) or the resize lock (only the size
// changes) holds. Modules hear of the move first (hook 407, which may shift newRect) and
// of its end (408); a module that makes the move itself answers its code in resultCode.
// A rotated item is moved back so that its turned top-left follows the rectangle's.
// flag is passed on to the correcting move (1: members move along).
int32_t resizeItemToRect(FixedRect newRect, ItemObject* item, const FixedRect& oldRect, int16_t* resultCode,
                         int16_t flag);
// Takes the item from oldRect onto newRect: a move when the size is the same (the
// constrained group of its first member moves with it), a group through the matrix from
// one rectangle to the other (for a rotated group, from three turned corners to three),
// anything else through resizeItemToRect. 0, 13 for a lock, 12 for a module's veto.
int32_t transformItemToRect(const FixedRect& newRect, ItemObject* item, const FixedRect& oldRect);

// Gives the item the user origin (as itemUserPosition shows it) and the size of its
// bounds (ItemGetBounds): moved and resized tell what changed. A group, or the first member of a constrained group (which
// stands for its group), is moved with its members and then mapped onto the new bounds;
// any other item goes through resizeItemToRect (flag passed on). 0, 13 for a lock, 12 for a veto.
int32_t applyPositionAndSize(ItemObject* item, FixedPoint origin, ItemSize size, bool* moved, bool* resized,
                             int16_t flag, bool moveMembers);

// The scratch copy on which a typed change is tried before the item takes it: a copy of
// the item's kind with its record, in no document's item list. Ending it destroys it.
ItemObject* BeginItemWorkingCopy(ItemObject* item);
void EndItemWorkingCopy();

// Applies the values to the item: 0 when done or when nothing changed, 13 when a lock
// holds what would change, 12 when a module refuses the move, 5 for a refused value
// (told), 4 without an item. A group's members follow its position and size. Modules hear
// of a turn before and after it, and of a new size by the item's kind.
int32_t applyGeometryValues(ItemObject* item, const GeometryValues& values);
// The line point pane's read (apply false: values and changed only) and apply: the four
// shown values of the mode's slots (panes/ruler_coordinates.h), blanks keeping the line's.
// A change of the end points (mode 0), or of the point, angle or length of modes 1 to 3,
// is one undo step. True when a shown value differed and was applied; false when a lock
// holds a changed value (lineValueHeld).
bool applyLineValues(ItemObject* item, int16_t mode, const Fixed shown[4], bool apply, Fixed values[8],
                     uint8_t changed[4]);
// Whether the line's locks hold the value of slot 0 to 3 of the mode: in mode 0 the move
// and the resize lock hold both end points; in modes 1 to 3 the move lock holds the point,
// the move and the edit lock the angle, the resize lock the length.
bool lineValueHeld(const ItemObject* item, int16_t mode, int16_t slot);
// Turns the item about the centre of its bounds to the angle; false when it has it already.
bool setItemAngleAboutCentre(ItemObject* item, Fixed angle);
// The largest column count that fits a text box's width (1 to 30); 1 for other items.
int16_t maxColumnsForWidth(const ItemObject* item);
