// The item edit state: a snapshot of the geometry of every item an interactive edit
// touches (the item, a group's members, a text box's anchored items), kept in one
// program-wide table from the first build of an edit until it is cleared. Each step of
// the edit restores the snapshot and then reshapes the item for the tracker's current
// mouse point, so rounding never accumulates and cancelling is one more restore. The
// table owns the outline copies of its entries. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/fixed_matrix.h"
#include "geometry/shape_handle.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;

// One item of the table: the item's object reference (0 ends the table), five words of
// shape data by shape code (lines: the two end points; free outlines: a duplicate of the
// outline handle in the first word; boxes: the bounds), fields 0 and 1, the frame width,
// the related number, fields 9 and 10, the shape code and the arrowhead style bits.
#define ITEM_EDIT_ENTRY_FIELDS(FIELD)         \
    FIELD(item, 0, uint32_t, swap)            \
    FIELD(shapeData, 4, int32_t[5], swap)     \
    FIELD(rotation, 24, Fixed, swap)          \
    FIELD(skew, 28, Fixed, swap)              \
    FIELD(frameWidth, 32, Fixed, swap)        \
    FIELD(relatedNumber, 36, uint16_t, swap)  \
    FIELD(itemField9, 38, uint8_t, keep)      \
    FIELD(itemField10, 39, uint8_t, keep)     \
    FIELD(shapeCode, 40, uint8_t, keep)       \
    FIELD(arrowBits, 41, uint8_t, keep)       \
    FIELD(reserved, 42, uint16_t, swap)
GALLEY_RECORD(ItemEditEntry, 44, ITEM_EDIT_ENTRY_FIELDS)

// The room the table starts with and grows by.
constexpr int32_t kEditStateFirstEntries = 5;
constexpr int32_t kEditStateGrowth = 25;

// The program-wide table (null while no edit is in progress) and the index of its next
// free entry while it is being filled.
extern Handle itemEditStateTable;
extern int32_t itemEditStateCursor;

// Hooks raised around the restore of an item that has listeners of events 5 or 6.
enum : int16_t { kHookEditStateRestoring = 612, kHookEditStateRestored = 613 };
struct EditStateNotice {
    int32_t hook;
    int32_t zero;
    uint32_t item;
    int32_t zero2;
};
static_assert(sizeof(EditStateNotice) == 16);

// The arrowhead style: bits 2 to 5 of the style byte of the item's geometry block.
constexpr int kGeometryStyleByte = 20;
constexpr uint8_t kArrowStyleMask = 0x3C;
uint8_t itemArrowBits(const ItemObject& item);

// Fills one entry from the item (the outline of a free outline is duplicated, and the
// entry owns the copy).
void recordItemEditState(ItemEditEntry* entry, ItemObject* item);
// Records the item, a group's members (depth first) and a text box's anchored items into
// the table; reset starts again at the first entry, keeping the table's memory. False
// when memory ran out (the user was told, and the table is as it was).
bool buildItemEditState(ItemObject* item, bool reset);
// The same over a caller's table and its cursor (the table is made when null).
bool buildItemEditStateAt(ItemObject* item, bool reset, Handle* table, int32_t* cursor);
// Starts the table again with the item and everything it holds.
bool buildItemEditStateTree(ItemObject* item);
// Disposes the outline copies and the table, and clears the cursor.
void clearItemEditState();
// Puts every item of the table (null: the program-wide one) back into its recorded state.
void applyItemEditState(Handle table);

// The part of an item tracker that the reshaping reads and writes.
struct TrackerShapeRecord {
    ItemObject* item = nullptr;
    ShapeHandle shape;          // the outline being edited (point editing, mode 48)
    uint16_t contour = 0xFFFF;  // point editing: the contour of the dragged point
    uint16_t handle = 0;        // modes 1, 2, 48: the handle; point editing: the vertex
    int32_t value1 = -1;        // point editing: negative for a vertex, else t on its segment
    int32_t value2 = 0;
    uint8_t subMode = 2;        // Bezier point editing: 0 control before, 1 after, 2 the point
    uint8_t mode = 1;           // see the kTrack* modes; others edit points
};
enum : uint8_t {
    kTrackByHandle = 1,
    kTrackPoints = 2,  // a line's end point, or a point of an outline
    kTrackPictureContent4 = 4,
    kTrackPictureContent8 = 8,
    kTrackPictureContent16 = 16,
    kTrackOutlineBounds = 48,
    kTrackPictureContent80 = 80,
};

// Whether a step of the record's drag restores the table first: every drag but those of
// a picture's content, which build on the previous step. A drag that restores starts each
// step from the record as it was at mouse-down (a handle turned over by one step is the
// original handle again after the restore).
bool editStateRestores(const TrackerShapeRecord& record);

// The point constraint of a constrained drag: the point is changed towards anchor by
// code 10 (keep the larger axis of the move), 15 (a multiple of 45 degrees from the
// anchor), 16 (kept on the anchor's diagonal through `reference`, the proportion of the
// box) or 32 (horizontal or vertical from the anchor); other codes leave it.
void ConstrainTrackedPoint(int16_t code, FixedPoint anchor, FixedPoint reference, FixedPoint* point);

// Restores the table, then reshapes the record's item so that the dragged handle or
// point goes to (v, h) on the page (handle 0: where the item's first corner goes);
// constraint 0 free, 1 or 2 the two constrained drags. contentFlag and templateItem go
// on to applyMatrixToItem for groups. Answers the last geometry call's low byte.
int32_t applyTrackedTransform(TrackerShapeRecord* record, Fixed v, Fixed h, int16_t constraint, int16_t contentFlag,
                              ItemObject* templateItem, Handle table);
