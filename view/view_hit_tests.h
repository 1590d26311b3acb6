// What the layout view asks about single items at a press and while it draws: whether the
// mouse hits a selection handle or a point of the item's path (by the view's edit bits),
// whether an item hides what lies behind it, and the small view and item helpers the
// click code shares. The mouse point is the one of eventRecord, in the view's local
// pixels. Window thread only.
#pragma once

#include <cstdint>

#include "document/view_registry.h"
#include "items/item_hit_testing.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class MouseTracker;

// Where the last snapped mouse point lies: its spread (kNoSpread for none). The click
// code sets it from the press before it asks the hit tests.
struct ViewSnapLocation {
    int16_t spread = static_cast<int16_t>(0x8000);
};
extern ViewSnapLocation snapLocation;

// Bits 12 to 15 of the view flags: which parts a handle hit test tries.
constexpr int kViewEditBitsShift = 12;
constexpr uint32_t kViewEditPlainHandles = 0x1000, kViewEditOwnPath = 0x2000, kViewEditRunaround = 0x4000,
                   kViewEditClipping = 0x8000;
// View flag 0x01, set and cleared by setViewFlag1.
constexpr uint32_t kViewFlag1 = 0x0001;
// Bit 0x800 of an item's first flag word: its path is open; bit 0x10: no handles are hit.
constexpr uint16_t kItemOpenPathFlag = 0x0800, kItemNoHandleHitsFlag = 0x0010;

// The handle points of an item on the page: a straight line's two ends, else the eight
// handles of its bounds turned with the item (1 to 3 along the top, 4 and 5 the middles of
// the sides, 6 to 8 along the bottom), each pushed half a pixel (push, in points) away from
// the item's middle. The hit test picks them and the selection marks draw them. Answers
// the count.
int itemHandlePoints(const ItemObject* item, Fixed push, FixedPoint* out);
// The mouse point of eventRecord in the pixels of the spread's band (its top-left 0, 0).
IntPoint mousePointInSpread(const LayoutView& view, int16_t spread);

// Tests the record's shape (its part says which) against the mouse point: the end points
// of an open path within the end tolerance, else the nearest point within the point
// tolerance, filling the record's contour, vertex, mode and handle value. Add-on slot
// 3453 (error pair: 4 unknown view, 5 null record or record without item, 6 null out).
int32_t apiHandleRecordHit(ViewHandle view, ItemHitRecord* record, uint8_t* out);
// The same for a view already looked up; an open path without points leaves out as it was.
int32_t handleRecordHit(LayoutView& view, ItemHitRecord* record, uint8_t* out);
// Whether the mouse hits a handle or a path point of the item in the view; the record
// names what was hit. Only on the spread of the view's current item.
bool handleHitCore(LayoutView* view, ItemObject* item, ItemHitRecord* record, bool trySpecial);
// The hit test the click code and the click tests ask: handleHitCore.
bool itemHandleHit(LayoutView* view, ItemObject* item, ItemHitRecord* record, bool trySpecial);

// A point of the item's own path under the mouse (a free shape whose path the view edits):
// the record names it. False for a plain handle or nothing.
bool pickPathPoint(LayoutView* view, ItemObject* item, ItemHitRecord* record);
// Whether a press with a creation tool first lets a module's item (kind 5) go for its
// module: the item is of kind 5 and takes presses.
bool moduleItemClickable(const ItemObject* item, int16_t flag);

// Whether the item hides what lies behind it in the view: out cleared first; error pair
// 6 null out, 5 null item, 4 unknown view.
int32_t apiItemIsOpaque(ViewHandle view, ItemObject* item, uint8_t* out);
// Add-on slot 73: apiItemIsOpaque in the view of the item's document; the answer in the
// low byte, the error code above it.
int32_t apiItemIsOpaqueInItsView(ItemObject* item);
bool itemIsOpaque(const LayoutView& view, const ItemObject* item);
// A frame that lets what lies behind show through: a dash or stripe whose gaps have no
// colour.
bool frameIsTranslucent(const ItemObject* item);

// Sets or clears view flag 0x01.
void setViewFlag1(LayoutView& view, bool on);
// Both 32-bit words of the pairs are equal (the second words compared first).
bool pairEquals(const int32_t* a, const int32_t* b);
// A view other than the tracker's own whose document is another than that of the
// tracker's view.
bool acceptsOtherDocumentView(const MouseTracker& tracker, const LayoutView* view);
