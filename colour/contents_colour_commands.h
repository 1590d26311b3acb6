// The colour and shade commands of the style menus on the current item's contents (a
// line's frame, a text box's text, a picture, or an add-on item through its hooks), each
// one undoable action; and the small services beside them: a string of a resource list,
// the dragged swatch that owns the cursor, and disposing of handles and wheel data.
// Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "colour/display_palette.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;

// Hooks that let an add-on item take the change: the block is zeroed with the new value
// at offset 8 (16 bits for the colour, 32 for the shades).
enum : int16_t { kHookAddOnColour = 120, kHookAddOnShade = 121, kHookAddOnSecondShade = 726 };

// which 0 applies the shade, any other value the colour (-3 none) to the current item.
// True when a change was made.
bool applyContentsColourOrShade(int16_t colour, Fixed shade, int32_t which);
// The same for the second shade of the item.
bool applyContentsSecondShade(ItemObject* item, Fixed value);

// Entry `index` of string list `listId` of the resource type; empty when there is none.
void stringFromResourceListAsString(std::string& out, int16_t listId, int16_t index, FourCharCode type);

// A floating swatch that shows the arrow cursor while it lives and puts the cursor it
// found back at its end.
class DraggedSwatch : public FloatingSwatch {
public:
    DraggedSwatch(ScreenRgb colour, int16_t size);
    ~DraggedSwatch();
    DraggedSwatch(const DraggedSwatch&) = delete;
    DraggedSwatch& operator=(const DraggedSwatch&) = delete;

    int16_t first = 0, second = 0;

private:
    int32_t keptCursor_;
};

void disposeHandleIfSet(Handle handle);
// The wheel control's data: a record whose second and third words are Handles it owns.
struct WheelData {
    uint32_t first = 0;
    Handle bitmap;
    Handle palette;
};
// Disposes the two Handles and the record; false for a null record.
bool disposeWheelData(WheelData* record);
