// Small helpers of the item layer and its neighbours: 16-bit rectangles (IntRect, left,
// top, right, bottom), point ordering, the phase shift of dash patterns, closed polygons
// in the classic polygon layout and the end points of lines drawn with a one-pixel pen.
#pragma once

#include <cstdint>


#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"

struct FixedMatrix;
class ItemObject;
class Story;
struct CharacterFormatRecord;
struct ParagraphFormatRecord;
struct StoryRun;

bool isEmptyShortRect(const IntRect& r);  // true unless left < right and top < bottom
bool shortRectsEqual(const IntRect& a, const IntRect& b);
void offsetShortRect(IntRect& r, int16_t dh, int16_t dv);

// The rectangle widened to 32 bits, in the same order.
struct LongRect {
    int32_t left, top, right, bottom;
};
LongRect shortRectToLongRect(const IntRect& r);
void setRegionToShortRect(HRGN region, const IntRect& r);
// Makes the destination a copy of the source.
void copyRegionInto(HRGN source, HRGN destination);

// Whether no part of a's outline lies outside b's (both in page coordinates).
bool itemInsideItem(const ItemObject* a, const ItemObject* b);
// The first point of an outline: its first two words for the rectangle and line codes
// (0, 1, 2, 5 to 9 and 12), the second and third words of the shape's data for the
// shape-handle codes (3, 4, 10 and 11), (0, 0) for other codes.
FixedPoint outlineFirstPoint(const ItemObject& item);
// When the line from (x1, y1) to (x2, y2) runs upward (or leftward along a level), the
// corner code is replaced by the one of the reversed line; answers whether it was.
bool reverseCornerCode(int16_t* code, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// A 32-bit point {h, v}.
struct LongPoint {
    int32_t h, v;
};
// Puts the pair in order (by v, then h) and answers the first.
LongPoint& orderPointPair(LongPoint& a, LongPoint& b);

// A frame's dash pattern: dash, gap, dash, gap ... lengths in 16.16.
struct DashPhaseRecord {
    static constexpr int kMaxLengths = 16;
    Fixed lengths[kMaxLengths];
    int16_t count;
    uint8_t solid;         // 1: no dashes
    int16_t pendingPhase;  // not 0: the shift is still to be applied
    uint8_t scaled;
    Fixed scale;
};
// Starts the pattern `shift` further along, keeping its total length; a gap that the
// shift passes merges its dashes. Applied once (the pending flag is cleared).
void shiftDashPhase(Fixed shift, DashPhaseRecord& dash);

// The closed polygon through the table's points in the order of the index list
// (list[0] the count, then indices): a handle of its 16-bit size, bounds (top, left,
// bottom, right) and (v, h) points, the first repeated at the end. Null for a count
// below 1, an index outside the table or no memory.
Handle buildClosedPolygon(const IntPoint* points, int32_t pointCount, const int16_t* list);

// The end points of a line (16.16, h then v) as a one-pixel pen draws it, rounded to
// whole points: the pen hangs below and right of its path, so the points move onto the
// pixels the line covers. orderFlag: p1 is the line's start.
struct PenPoint {
    int32_t h, v;
    friend bool operator==(const PenPoint&, const PenPoint&) = default;
};
void lineEndPointsForPen(PenPoint p1, PenPoint p2, PenPoint* out1, PenPoint* out2, bool scaleFlag, bool orderFlag,
                         Fixed scale);

// Entries of the text tables by index, each null for a missing story or table and for an
// index outside it: the story's paragraph runs and the records of a format table.
StoryRun* paragraphRunAt(const Story* story, int32_t index);
ParagraphFormatRecord* paragraphFormatAt(Handle table, int32_t index);
CharacterFormatRecord* characterFormatAt(Handle table, int32_t index);

// The two-bit state of an item (bits 11 and 12 of its first flag word) and its one-bit
// state (bit 13).
constexpr uint16_t kTwoBitStateShift = 11, kTwoBitStateMask = 0x1800, kOneBitStateMask = 0x2000;
constexpr uint16_t kItemStateBits = kTwoBitStateMask | kOneBitStateMask;
uint8_t twoBitStateOf(const ItemObject& item);
uint8_t oneBitStateOf(const ItemObject& item);

// The unit normal (u, v) of the line from a to b in 16.16: u = (b.v - a.v) / length,
// v = (a.h - b.h) / length; (0, 0) for a line of no length.
struct LineNormal {
    Fixed u, v;
    friend bool operator==(const LineNormal&, const LineNormal&) = default;
};
LineNormal unitNormalOfLine(PenPoint a, PenPoint b);

// Whether a curve passes through vertex i of the contour: the vertex is selected (its
// handles shown), or the next one is selected and smooth or symmetric.
bool isCurveVertex(Handle shape, int16_t contour, int16_t i);

// Draws the line between two 16.16 points with the current pen: both transformed by the
// matrix when there is one, scaled for the view when scaleFlag is set, then rounded to
// whole points.
void drawFixedLine(FixedPoint p1, FixedPoint p2, const FixedMatrix* matrix, bool scaleFlag, Fixed scale);

// A list that numbers what is appended to it: appendNumbered raises the counter and
// hands the value with its new number to insert.
class NumberedList {
public:
    virtual ~NumberedList() = default;
    virtual void insert(int32_t value, int32_t number) = 0;
    int32_t counter = 0;
};
void appendNumbered(NumberedList& list, int32_t value);

// Clears the record's reference word when it holds the given value; answers the record.
template <class Record, class Word>
Record& clearMatchingReference(Word held, Record& record, Word Record::*reference) {
    if (record.*reference == held) record.*reference = Word{};
    return record;
}
// Deletes the object a holder points to, if any, and clears the holder.
template <class T>
void deleteHeld(T*& held) {
    delete held;
    held = nullptr;
}

// The predicate for commands where every item qualifies.
inline bool alwaysTrue(const ItemObject*, const ItemObject*) { return true; }

// An item, or the default of the kind of the item asked about when useDefault is set.
struct ItemOrDefault {
    ItemObject* item;
    bool useDefault;
};
ItemObject* itemOrDefault(const ItemOrDefault& holder, const ItemObject& item);

