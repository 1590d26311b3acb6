// Deciding, when a clipping or runaround set-up changes, whether the contour in hand is
// kept, reshaped (outset, pruning, inversion, cropping applied to it) or derived again
// from the picture; and applying a set-up to a real item for an add-on module, checked
// first, with the item's contour kept, reshaped or derived again as the change needs.
// Window thread only.
#pragma once

#include <cstdint>

#include "geometry/region_ref.h"
#include "items/item_accessors.h"
#include "pictures/clip_source_state.h"

class ItemObject;

// The hook raised with each set-up committed to an item (the item dialog's OK, or a
// module's call).
constexpr int16_t kContourCommittedHook = 931;
// The block of hook 931: the set-up being committed, the item, and 1 for the clipping
// set-up (0 the runaround). The pointers take the machine's width.
struct ContourChangeNotice {
    uint32_t reserved[2] = {};
    ContourSpec* contourSetUp = nullptr;
    ItemObject* item = nullptr;
    uint8_t clipping = 0;
    uint32_t last = 0;
};
// Raises hook 931 for the item's set-up.
void raiseContourCommitted(ItemObject* item, ContourSpec* contourSetUp, bool clipping);

// A threshold may move this far (raw 16.16 units) without the contour being derived
// again.
constexpr Fixed kThresholdStep = 6;

// What a regeneration pass does with the contour in hand.
struct RegenerationPlan {
    bool retrace = false;      // derive it again from the picture
    bool reshape = false;      // work on the contour in hand
    bool resetSource = false;  // the clip source's cached mask and lists are stale
    bool pruneOnly = false;    // only which contours are kept changed
};
// Where the pass runs: the item dialog's tabs (the working contour) or a real item for a
// module; cropped is the set-up's cropped bit as the pass counts it; hasContour whether a
// contour is in hand.
struct RegenerationVariant {
    bool itemPass = false;
    bool cropped = false;
    bool force = false;
    bool hasContour = false;
};
// The decisions of one pass from the set-up being edited (edited) and the set-up of the
// contour in hand (held).
RegenerationPlan planContourRegeneration(const ContourSpec& edited, const ContourSpec& held, const RegenerationVariant& v);


// The item pass: applies the set-up to the item's own clipping (picture box) or runaround
// set-up, keeping, reshaping or deriving again its contour as the change needs, and
// with notify raises hook 931 when it changed. The contour the set-up names (a module's)
// is never kept by reference: a hand-edited one becomes the item's own copy. Answers the
// derivation's code (0, 80, -27, 286, ...).
int16_t regenerateItemContour(ItemObject* item, ContourSpec edited, bool clipping, bool force, bool notify = true);
// Checks a set-up for the item (null: the current item) and applies it: -50 for what the
// item cannot take (groups, kind 1, clipping of kinds 3 and 5 and lines, a runaround
// above type 1 for kinds 3 and 5, lines with a type other than 0, 1 and 6, type 6 on
// anything but a line, clipping types 7 and 8, a clipping source the picture lacks,
// tracing values or offsets out of range), else the code of the pass. The clip source is
// saved before and restored after.
int16_t applyContourSpecToItem(ItemObject* item, ClipSourceState* clipSource, const ContourSpec& setup, bool clipping,
                               bool force, bool redraw);
// A picture box whose runaround follows its clipping path (type 7) and pushes text: the
// area it covers before its clipping path changes (empty otherwise), for
// rewrapAfterClippingChange.
RegionRef clippingChangeArea(ItemObject* item);
// After the clipping path changed: the runaround path made of the old one is dropped, to
// be made again of the new, and the text around the box flows round it; before (from
// clippingChangeArea) is disposed. Nothing for a box whose runaround is another type.
void rewrapAfterClippingChange(ItemObject* item, RegionRef* before);
// Add-on entry: error pair 4 without an item, 5 without a set-up or with one whose contour
// has an open contour, 12 when the set-up was refused or failed; one undo step of item
// values.
int32_t setItemContourSpec(ItemObject* item, ContourSpec* setup, int32_t clipping, int32_t force, int32_t redraw);
// Every contour of the shape ends where it starts.
bool shapeContoursClosed(ShapeHandle shape);

// Sets a clip source aside for an operation on another item (analysing the item's picture
// when it is a picture box) and puts it back afterwards.
void saveClipSourceState(bool clipping, ItemObject* item, ClipSourceState* clipSource, ClipSourceState* saved);
void restoreClipSourceState(ClipSourceState* clipSource, ClipSourceState* saved);
