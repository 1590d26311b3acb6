// Changing an item's geometry as a whole: a matrix (scaling, rotation, skew, mirroring)
// put onto an item and stated again as an unrotated box or line with a rotation and a
// skew angle, and a rotation of an item about a point. Both go into the members of
// groups while the members' attribute links are held apart. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/fixed_matrix.h"
#include "items/item_geometry.h"
#include "toolbox/types.h"

class ItemObject;

// Bit 0 of the item's document's second flag byte held set while an item's page position
// is read.
using DocumentFlagHold = DocumentBusyScope;

// Not 0 while the members of a rotated group are rotated: their angle is then a delta.
extern int16_t rotationDepth;

// Puts the matrix onto the item, after its own transform. contentMode 0 changes the
// geometry only; 1 and 2 are the content modes of trackers (the content of a box keeps
// its place in the box). depth is 0 from outside. Answers 0, 13 for an item locked
// against moving or resizing, or 4 for a group without members, with the error pair set.
int32_t applyMatrixToItem(ItemObject* item, const FixedMatrix* matrix, int16_t contentMode, ItemObject* templateItem,
                          int16_t depth);

// Puts the matrix onto a group and its members, then takes the group's extent again (and
// its parents'). The answers of applyMatrixToItem.
int32_t transformGroupByMatrix(ItemObject* group, const FixedMatrix* matrix);

// Rotates *item to `angle` (Fixed degrees) about *centre; with *restoreFirst set the item
// edit state is restored first; withAnchored moves a text box's anchored items along.
struct RotateAroundPoint {
    ItemObject** item;
    Fixed angle;
    const FixedPoint* centre;
    const uint8_t* restoreFirst;
    bool withAnchored;
};
void rotateItemAroundPoint(const RotateAroundPoint& request);
// The add-on entry: the item turned with its anchored items; the error pair is left alone.
void rotateItemAroundPointEntry(ItemObject* item, Fixed angle, Fixed centreV, Fixed centreH, uint8_t restore);

// Fixed degrees of the vector (dv, dh) (v up), the fraction of the 16.16 value dropped.
Fixed vectorAngle(Fixed dv, Fixed dh);
