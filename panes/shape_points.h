// The selected points of an item's edited outline as the shape point pane shows them: one
// summary of the selection (the point kinds met, the selected segments, where the points
// lie in their contours, the six values where every selected point agrees) and the typed
// values applied back to every selected point: a position, a handle's angle or its
// length. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/fixed_matrix.h"
#include "geometry/shape_handle.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;

// The six values of a point, in this order, and their number formats.
enum PointValue : int8_t {
    kPointX, kPointY, kPointAngleBefore, kPointLengthBefore, kPointAngleAfter, kPointLengthAfter, kPointValueCount
};
extern const int16_t kPointValueFormats[kPointValueCount];

// Summary flags.
enum : uint16_t {
    kPointKindSymmetric = 0x01, kPointKindSmooth = 0x02, kPointKindCorner = 0x04, kPointKindBits = 0x07,
    kSummaryStraightSegment = 0x08, kSummaryCurvedSegment = 0x10,
    kSummaryNoPoint = 0x20, kSummaryOnePoint = 0x40, kSummarySeveralPoints = 0x80,
    kSummarySegment = 0x100, kSummaryFirstVertex = 0x200, kSummaryMiddleVertex = 0x400,
    kSummaryLastVertex = 0x800, kSummaryAllClosed = 0x1000, kSummaryNoPointOpenItem = 0x2000,
    kSummaryNoPointWorkingCopy = 0x4000,
};
struct ShapePointSummary {
    uint16_t flags = kSummaryNoPoint;
    uint8_t same[kPointValueCount] = {};
    Fixed values[kPointValueCount] = {};
};

// The shape the view edits points of for the item, and the transform that takes its
// points onto the page: the item's own outline while the view edits paths (view flag
// 0x2000) and the item has a free outline (shape codes 3, 4, 10, 11); else none.
ShapeHandle EditedShapeOfItem(const LayoutView* view, const ItemObject* item, FixedMatrix* transform);
// Writes a change of the edited shape back to the item: its bounds recomputed and its
// outline marked changed (the view edits the item's own outline, so no copy is released).
void CommitEditedShape(ItemObject* item, ShapeHandle shape);

void selectedPointsSummary(const LayoutView* view, const ItemObject* item, ShapePointSummary* summary);
bool hasSelectedPoints(const LayoutView* view, const ItemObject* item);
// The six values of one vertex: its position in user coordinates, and the angle (with the
// item's rotation, within -180 to 180) and length of each handle.
void pointValues(int16_t vertex, const LayoutView* view, const ItemObject* item, ShapeHandle shape, int16_t contour,
                 Fixed values[kPointValueCount]);

// Value codes of the typed values.
enum : int16_t {
    kSetPointX = 19, kSetPointY = 21, kSetAngleBefore = 23, kSetLengthBefore = 25, kSetAngleAfter = 27,
    kSetLengthAfter = 29,
};
// Code 19 sets x, 21 y, of every selected point (each on its own page). False when the
// moves left a closed outline's first contour with one vertex or none (the points all met):
// the caller takes the change back.
bool setSelectedPointsCoordinate(const LayoutView* view, int16_t code, ItemObject* item, Fixed value);
// Code 23 the handle before, 27 the handle after; a smooth point's other handle turns too.
void setSelectedHandleAngles(const LayoutView* view, int16_t code, ItemObject* item, Fixed angle);
// Code 25 the handle before, 29 the handle after; a symmetric point's other handle follows.
void setSelectedHandleLengths(const LayoutView* view, int16_t code, ItemObject* item, Fixed length);
// Turns one handle to the angle (degrees) keeping its length; a handle of length 0 stays.
void setHandleAngle(ShapeHandle shape, int16_t contour, int16_t vertex, int16_t code, Fixed angle);
// Puts one handle at the length from its vertex in the direction (radians).
void setHandleByLength(int16_t code, ShapeHandle shape, int16_t contour, int16_t vertex, double radians, Fixed length);

// The kind codes the pane's radios give: 4 symmetric, 2 smooth, 0 corner (points), 1
// straight and 254 curved (the selected segments).
enum : uint8_t { kPointKindCodeStraight = 1, kPointKindCodeCurved = 254 };
// Gives the selected points (codes 0, 2, 4) or the selected segments (1, 254) of the
// item's edited shape that kind; false when there is nothing to change.
bool setSelectedPointsKind(const LayoutView* view, ItemObject* item, uint8_t code);
