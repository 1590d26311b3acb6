// Drawing the items anchored in a text box's text, last to first, through the view that
// draws them. The layout view implements the view side.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"
#include "toolbox/memory.h"

class ItemObject;
class TextBoxItem;

// Set while the output code draws items for print or export.
extern uint8_t outputInProgress;

class AnchoredItemView {
public:
    virtual ~AnchoredItemView() = default;
    // Readies the view for the first anchored item of a box.
    virtual void prepareItem(ItemObject* item) = 0;
    // Draws an item; with a clip shape, clipped to it (the view saves and restores its
    // clip around the drawing).
    virtual void drawItem(ItemObject* item, ShapeHandle clip) = 0;
    // The view's drawing option word (bit 1: an item drawn with the item behind it is
    // clipped to both outlines); 0 for views without one.
    virtual uint16_t drawingOptions() const { return 0; }
    // A drawing-state scope centred on a horizontal middle, for text on a path.
    virtual void beginPathScope(Fixed middle) = 0;
    virtual void endPathScope() = 0;
};

// items: a handle of object references to the anchored items. Nothing for fewer than 4
// bytes; with first set the first item readies the view before the walk. The walk ends at
// the first item that must not be output while output is in progress.
void drawAnchoredItems(TextBoxItem* box, AnchoredItemView& view, Handle items, bool first);
