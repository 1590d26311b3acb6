/*
 * Copies or clears an item's common fields one by one, so that one kind of item can be built from
 * another. Both functions write straight into the fields and call no setter. The outline needs
 * care because its first element may be a shape handle that the item owns.
 */
#include "items/item_record_copy.h"

#include <algorithm>
#include <cstring>

#include "items/item_geometry.h"
#include "items/item_object.h"

void copyItemRecordFields(ItemObject& item, const ItemObject& from) {
    item.firstFlags = from.firstFlags;
    item.field8Flag = from.field8Flag;
    item.field18Flag = from.field18Flag;
    item.backgroundColour = from.backgroundColour;
    item.backgroundShade = from.backgroundShade;
    item.backgroundOpacity = from.backgroundOpacity;
    std::copy_n(from.auxValues, 4, item.auxValues);
    std::copy_n(from.auxWords, 2, item.auxWords);
    item.field20Value = from.field20Value;
    item.rotation = from.rotation;
    item.skew = from.skew;
    item.markNumber = from.markNumber;
    item.anchorNumber = from.anchorNumber;
    item.flagsWord = from.flagsWord;
    item.constrained = from.constrained;
    item.flipHorizontal = from.flipHorizontal;
    item.flipVertical = from.flipVertical;
    item.geometry = from.geometry;
    std::memcpy(item.runaroundSpec, from.runaroundSpec, sizeof item.runaroundSpec);
    // Overwrites the target's outline without disposing a shape it may hold, so the target must
    // not own one on entry.
    std::copy_n(from.outline, 5, item.outline);
    item.shapeCode = from.shapeCode;
    // Has to follow the copies of outline and shapeCode, from which the handle is found. Until the
    // duplicate's reference is written back, outline[0] still names the source's shape, and both
    // items would own it.
    if (ShapeHandle shape = itemShapeHandle(item); shape) {
        duplicateShapeInPlace(&shape);
        item.outline[0] = static_cast<int32_t>(shape.ref());
    }
    item.spreadLink = from.spreadLink;
    item.parent = nullptr;
    item.linkValue = from.linkValue;
    item.thirdFlags = from.thirdFlags;
    item.documentId = from.documentId;
}

// Leaves the item id as it was, but cuts the item out of its chain by clearing `next`.
void resetItemRecordFields(ItemObject& item) {
    item.firstFlags = 0;
    item.field8Flag = item.field18Flag = 0;
    item.backgroundColour = 0;
    item.backgroundShade = item.backgroundOpacity = 0;
    std::fill_n(item.auxValues, 4, 0);
    std::fill_n(item.auxWords, 2, 0);
    item.field20Value = 0;
    item.rotation = item.skew = 0;
    item.markNumber = item.anchorNumber = 0;
    item.flagsWord = 0;
    item.constrained = item.flipHorizontal = item.flipVertical = 0;
    item.geometry = {};
    std::memset(item.runaroundSpec, 0, sizeof item.runaroundSpec);
    std::fill_n(item.outline, 5, 0);
    item.shapeCode = 0;
    item.kind = 0;
    item.spreadLink = nullptr;
    item.parent = nullptr;
    item.next = nullptr;
    item.linkValue = 0;
    item.thirdFlags = 0;
    item.documentId = 0;
}
