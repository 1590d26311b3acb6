// The change records of the geometry fields: size (6), corner radius (7), position (5),
// outline block and shape code (2) and line end points (19). Their swap moves, resizes or
// reshapes the item through the item geometry service and keeps the value the item had;
// while it works it silences the listeners of the fields it touches, so that listeners
// hear of the change once, through the record.
#pragma once

#include "items/item_change.h"
#include "items/item_fields.h"

class ItemObject;

class SizeRecord final : public ItemChangeRecord {
public:
    // Boxes: the extent down and across; lines: the vector from the first end point to
    // the second.
    SizeRecord(ItemObject& item, const ItemSize& size) : item(item), stored(size) {}
    bool swap() override;
    ItemObject& item;
    ItemSize stored;
};

class CornerRadiusRecord final : public ItemChangeRecord {
public:
    CornerRadiusRecord(ItemObject& item, Fixed radius) : item(item), stored(radius) {}
    bool swap() override;
    ItemObject& item;
    Fixed stored;
};

class PositionRecord final : public ItemChangeRecord {
public:
    PositionRecord(ItemObject& item, const FixedPoint& origin) : item(item), stored(origin) {}
    bool swap() override;
    ItemObject& item;
    FixedPoint stored;
};

// Owns the shape handle its stored block carries (shape-handle codes): it takes a copy of
// the caller's when made, and the item's previous one after a swap.
class ShapeBlockRecord final : public ItemChangeRecord {
public:
    ShapeBlockRecord(ItemObject& item, const ItemShapeBlock& block);
    ~ShapeBlockRecord() override;
    bool swap() override;
    ItemObject& item;
    ItemShapeBlock stored;
};

// Mode 0: the values are added to both end points; modes 1 to 3: the first two move the
// reference point and the last two (length and angle) are set. After a swap the record
// holds what takes the change back.
class LineEndPointsRecord final : public ItemChangeRecord {
public:
    LineEndPointsRecord(ItemObject& item, const LineEndPoints& points) : item(item), stored(points) {}
    bool swap() override;
    ItemObject& item;
    LineEndPoints stored;
};
