// Small helpers of the item layer and its neighbours: 16-bit rectangles (IntRect, left,
// top, right, bottom), point ordering, the phase shift of dash patterns, closed polygons
// in the classic polygon layout and the end points of lines drawn with a one-pixel pen.
#pragma once

#include <cstdint>


#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"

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
