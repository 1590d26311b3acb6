// The limits an item keeps while a tracker drags, resizes, rotates or reshapes it: the
// state captured at mouse-down, the 16-bit constraint code judged after each trial
// geometry, the page position of a tracker handle and the reshaping of an outline by one
// of its points. The tracker owns each state and disposes its regions when done. Window
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/region_ref.h"
#include "geometry/shape_handle.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;
struct TrackerShapeRecord;

// A region as the state keeps it in 8 bytes: its kind (1 system region, 2 shape, 3 path
// object) and a 32-bit reference (the region or shape handle, or the path object's
// object reference).
#define TRACKED_REGION_FIELDS(FIELD)     \
    FIELD(kind, 0, int16_t, swap)        \
    FIELD(reserved, 2, uint16_t, swap)   \
    FIELD(region, 4, uint32_t, swap)
GALLEY_RECORD(TrackedRegion, 8, TRACKED_REGION_FIELDS)

// Add-on modules receive the state in the block of hook 411, so its 76 bytes are a
// format. The flag bytes at 5 to 11 say which limits hold.
#define TRACKED_ITEM_STATE_FIELDS(FIELD)          \
    FIELD(trackMode, 0, int32_t, swap)            \
    FIELD(zeroByte, 4, uint8_t, keep)             \
    FIELD(limitIsRect, 5, uint8_t, keep)          \
    FIELD(limitIsRegion, 6, uint8_t, keep)        \
    FIELD(membersAsRect, 7, uint8_t, keep)        \
    FIELD(membersAsRegion, 8, uint8_t, keep)      \
    FIELD(checkMinimumSize, 9, uint8_t, keep)     \
    FIELD(itemIsRectangular, 10, uint8_t, keep)   \
    FIELD(partialVertexMove, 11, uint8_t, keep)   \
    FIELD(limitRect, 12, FixedRect, swap)         \
    FIELD(membersRect, 28, FixedRect, swap)       \
    FIELD(minimumHeight, 44, Fixed, swap)         \
    FIELD(minimumWidth, 48, Fixed, swap)          \
    FIELD(outsideRegion, 52, TrackedRegion, swap) \
    FIELD(membersRegion, 60, TrackedRegion, swap) \
    FIELD(limitMessage, 68, int16_t, swap)        \
    FIELD(membersMessage, 70, int16_t, swap)      \
    FIELD(skipOverhangTest, 72, uint8_t, keep)    \
    FIELD(zeroTail, 73, uint8_t[3], keep)
GALLEY_RECORD(TrackedItemState, 76, TRACKED_ITEM_STATE_FIELDS)

// The block of hook 411, zeroed first: the item's object reference at 8, the state at 12
// (copied back after the call, so handlers may change any field), 1 at 88 for a capture
// with flag 1.
#define TRACK_LIMITS_NOTICE_FIELDS(FIELD)       \
    FIELD(zero, 0, uint32_t[2], swap)           \
    FIELD(item, 8, uint32_t, swap)              \
    FIELD(state, 12, TrackedItemState, swap)    \
    FIELD(captureFlag, 88, uint8_t, keep)       \
    FIELD(zeroTail, 89, uint8_t[3], keep)
GALLEY_RECORD(TrackLimitsNotice, 92, TRACK_LIMITS_NOTICE_FIELDS)

// The block of hook 130, raised for kind-5 items: the item at 8 and, at 12, the address
// of the minimum width being computed, which a handler may change.
#pragma pack(push, 1)
struct MinimumWidthNotice {
    uint32_t zero[2];
    uint32_t item;
    Fixed* width;
};
#pragma pack(pop)
static_assert(offsetof(MinimumWidthNotice, width) == 12);

enum : int16_t { kHookMinimumWidth = 130, kHookTrackLimits = 411 };

// Constraint codes: the reason in the low byte, the side handle (2 top, 4 left, 5 right,
// 7 bottom) in the high byte.
constexpr uint16_t kTrackAccepted = 0;
constexpr uint16_t kTrackLeftLimit = 37;
constexpr uint16_t kTrackLeftBoxLimit = 38;
constexpr uint16_t kTrackTooSmall = 42;
constexpr uint16_t kTrackMembersOutside = 43;
constexpr uint16_t kTrackLineTooShort = 77;
constexpr uint16_t kTrackAboveAnchoredGroup = 249;
// Memory ran out while judging: the low byte is the memory error's message.
constexpr uint16_t kTrackOutOfMemory = uint8_t(memFullErr);
constexpr uint16_t kTrackSideTop = 0x200, kTrackSideLeft = 0x400, kTrackSideRight = 0x500, kTrackSideBottom = 0x700;
constexpr uint8_t trackReason(uint16_t code) { return uint8_t(code & 0xFF); }

// The region a state field holds as a RegionRef (kind 0 for none), and back.
RegionRef trackedRegionRef(const TrackedRegion& r);
TrackedRegion trackedRegionOf(const RegionRef& r);
// Disposes the two regions of the state (kinds 1 to 3 only) and clears them.
void disposeTrackedItemState(TrackedItemState* state);

// The first parent group with group flag 1 whose first member is not the item gives the
// box the item must stay in: that first member. Null for none.
ItemObject* constrainingBoxOf(const ItemObject* item);

// Fills the whole state for a drag of the item in the tracker's mode (0 to 3); container
// is where the item must stay (null: the constraining box or the spread). The answer is
// the hook's handler count when below 1, else the hook call's result; memFullErr, with no
// region held and the hook not raised, when a limit region could not be made. Non-zero:
// the state does not hold the item's limits.
int32_t captureTrackedItem(ItemObject* item, int32_t mode, TrackedItemState* state, ItemObject* container,
                           int16_t flag);
// 0 when the item's current geometry keeps the state's limits, else the code of the limit
// it broke. outMessage (may be null) receives 0, or the state's message word of the limit.
// checkFlag turns on the line-length test and the outline tests of point editing.
uint16_t trackedItemCode(ItemObject* item, const TrackedItemState* state, int16_t checkFlag, int16_t* outMessage);
// Whether a change just made may stay: the item's limits for the mode, captured and
// checked at once. A refusal is told to the user (the limit's message, else its reason)
// and answered; the caller takes the change back.
uint16_t checkChangedItemLimits(ItemObject* item, int32_t mode);
// A refused item change's message, kept until the step that made it ends (the first one
// kept wins, so a change that several limits refuse says one thing); kind tells which step
// refused it (255 a move, 256 a typed value). FlushItemErrors shows the kept message and
// answers whether there was one.
void ReportItemError(int16_t message, int16_t kind);
bool FlushItemErrors();

// The page position of the handle or point the record designates.
FixedPoint trackerHandlePoint(const TrackerShapeRecord& record);
// Reshapes the item's outline for a drag of one of its points to (v, h): pointRef holds
// the contour index (low 16 bits) and the vertex index (high 16 bits); position is
// negative for a vertex, else the parameter t (0 to 1.0) of the dragged point on the
// segment after the vertex; modes the sub-mode (low byte) and mode (high byte).
void moveShapeVertex(ItemObject* item, ShapeHandle shape, int32_t pointRef, int32_t position, int32_t spare,
                     uint16_t modes, Fixed v, Fixed h);
