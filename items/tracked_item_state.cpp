/*
 * Judges whether an item may keep the geometry that a drag, an edit or a typed value has given it,
 * and moves outline points for such edits. A capture first turns the item's surroundings into a
 * state of limits (container, group members, minimum size), which hook handlers may alter; the
 * judgement then tests the item's present outline against that state and answers 0 or a code that
 * joins a reason with a side. The state owns the regions put into it, so each capture is paired
 * with a disposal once the judging is done. Groups are judged by running the same capture,
 * judgement and disposal on their members. Memory refused on the way turns into a failure or a
 * refusal, so that a lost region does not pass for a kept limit. The last part keeps one pending
 * error number, which is cleared when it is shown.
 */
#include "items/tracked_item_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_scratch.h"
#include "geometry/shape_transform.h"
#include "geometry/vertex_kinds.h"
#include "items/current_item.h"
#include "items/item_edit_state.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/picture_box_item.h"
#include "items/prototype_items.h"
#include "items/stacking_order.h"
#include "items/text_box_item.h"
#include "items/tracker_geometry.h"
#include "modules/hook_bus.h"
#include "toolbox/alerts.h"
#include "toolbox/fixed_math.h"
#include "toolbox/memory_refusals.h"
#include "toolbox/object_refs.h"

namespace {

constexpr Fixed kTenPoints = 0xA0000;
constexpr Fixed kOnePoint = 0x10000;
constexpr Fixed kSizeCeiling = 0xD800000;  // 3456 points
// Half the side of the square that stands for the whole plane when a container's area is turned
// into the region outside it; that region therefore ends 3276 points from the origin on each axis.
constexpr Fixed kOutsideExtent = 3276 << 16;
// On a group, this flag makes its first member the box that the other members must stay in;
// constrainingBoxOf and the capture both rely on that member being at index 0.
constexpr uint16_t kGroupFlag1 = 0x0002;
constexpr uint16_t kGroupFlagged = 0x0001;
constexpr uint8_t kShapeFlagCurves = 0x04;  // some contour is a Bezier contour
constexpr int16_t kWrapFormatRevision = 10;  // from here on an empty outline is refused

uint16_t codeOf(const ItemObject* item) { return item->shapeCode & kShapeCodeMask; }
bool isFreeOutline(const ItemObject* item) { return ownsShapeHandleCode(codeOf(item)); }
Fixed frameWidthOf(const ItemObject* item) { return item->geometry.words[0]; }
// A contour stored closed repeats its first vertex at its end. Loops over vertices must not count
// that copy twice, and the neighbour before vertex 0 exists only for such outlines.
bool wrapping(ShapeHandle s) { return shapeStoredClosed(s); }

// The spread the item lies on; a member of a group lies on its topmost group's spread.
ItemObject* spreadUnder(const ItemObject* item) {
    for (const ItemObject* at = item; at; at = at->parent)
        if (ItemObject* spread = spreadOfItem(at)) return spread;
    return nullptr;
}

bool isEmpty(const FixedRect& r);
void unionInto(FixedRect* into, const FixedRect& r);

// The bounds of the item's outline on the page; a group's, the union of its members'.
// *lost (may be null) is set when an outline could not be made for want of memory.
FixedRect outlineBounds(const ItemObject* item, bool* lost = nullptr) {
    FixedRect r = kEmptyFixedRect;
    if (item->kind == kItemGroup) {
        // Nested groups recurse, and a group whose members all have empty outlines stays empty
        // itself. The lost flag is set and never cleared here, so one failure anywhere below is
        // still seen by the caller.
        for (const ItemObject* member : item->members) unionInto(&r, outlineBounds(member, lost));
        return r;
    }
    if (ShapeHandle outline = ItemGetOutline(item)) {
        if (!isEmptyShape(outline)) shapeBounds(outline, &r);
        disposeHandleRef(&outline);
    } else if (lost) {
        *lost = true;
    }
    return r;
}

// The comparison is strict, so a rectangle without width or height, such as the bounds of a
// horizontal line, is not empty; only inverted edges are. {0, 0, 0, 0} therefore counts as a real
// rectangle at the origin.
bool isEmpty(const FixedRect& r) { return r.top > r.bottom || r.left > r.right; }

// An empty rectangle adds nothing, so that a union that starts empty is not pulled
// towards the origin.
void unionInto(FixedRect* into, const FixedRect& r) {
    if (isEmpty(r)) return;
    if (isEmpty(*into)) {
        *into = r;
        return;
    }
    RectUnion(*into, r, into);
}

// The number of distinct vertices of contour c.
int distinctVertices(ShapeHandle s, int c) {
    const ShapeContour* contour = shapeContour(s, c);
    if (!contour) return 0;
    int n = contourVertexCount(contour);
    if (wrapping(s) && isContourClosed(contour)) --n;
    return std::max(n, 0);
}

// The extent of a group's members and the members that lie nearest to each side's
// opposite: the least right edge, the greatest left, the least bottom, the greatest top.
struct Extent {
    FixedRect bounds;
    FixedRect nearest;  // top: greatest top; left: greatest left; bottom: least bottom; right: least right
};

// For a single item, or a group that does not have kGroupFlagged set, both rectangles are the same
// bounds. The differences that relaxPageLimit takes, such as nearest.right - bounds.left, are then
// simply the item's width or height.
Extent trackedExtent(const ItemObject* item) {
    const bool byMembers = item->kind == kItemGroup && (item->groupFlags & kGroupFlagged) && !item->members.empty();
    if (!byMembers) {
        const FixedRect r = outlineBounds(item);
        return {r, r};
    }
    // Both rectangles start at the opposite extremes so that the first member with an outline
    // replaces every edge. If no member has one, bounds stays inverted, which relaxPageLimit
    // recognises as empty.
    Extent e{{kFixedMax, kFixedMax, kFixedMin, kFixedMin}, {kFixedMin, kFixedMin, kFixedMax, kFixedMax}};
    for (auto it = item->members.rbegin(); it != item->members.rend(); ++it) {
        const FixedRect r = outlineBounds(*it);
        if (isEmpty(r)) continue;
        e.bounds = {std::min(e.bounds.top, r.top), std::min(e.bounds.left, r.left), std::max(e.bounds.bottom, r.bottom),
                    std::max(e.bounds.right, r.right)};
        // Ties go to the member met later in this walk.
        if (r.right <= e.nearest.right) e.nearest.right = r.right;
        if (r.left >= e.nearest.left) e.nearest.left = r.left;
        if (r.bottom <= e.nearest.bottom) e.nearest.bottom = r.bottom;
        if (r.top >= e.nearest.top) e.nearest.top = r.top;
    }
    return e;
}

// An item may be dragged past its page until 10 points of its nearest member remain on
// it; the limit widens only where the item already crosses it, except while moving.
void relaxPageLimit(const ItemObject* item, int32_t mode, FixedRect* limit) {
    const Extent e = trackedExtent(item);
    if (isEmpty(e.bounds)) return;
    const FixedRect& x = e.bounds;
    FixedRect& l = *limit;
    // With a left limit of 0 and an item from 0 to 100 points, the limit becomes 0 - 100 + 10 =
    // -90: at -90 the last 10 points still show. For flagged group members at 0 to 30 and 100 to
    // 200, the nearest right edge is 30, so the limit is -20 and 10 points of the first member
    // remain. An extent of 10 points or less leaves the limit as it is. The other three sides
    // mirror this.
    if (e.nearest.right - x.left > kTenPoints && (mode == 0 || x.left < l.left))
        l.left += x.left - e.nearest.right + kTenPoints;
    if (x.right - e.nearest.left > kTenPoints && (mode == 0 || x.right > l.right))
        l.right += x.right - e.nearest.left - kTenPoints;
    if (e.nearest.bottom - x.top > kTenPoints && (mode == 0 || x.top < l.top))
        l.top += x.top - e.nearest.bottom + kTenPoints;
    if (x.bottom - e.nearest.top > kTenPoints && (mode == 0 || x.bottom > l.bottom))
        l.bottom += x.bottom - e.nearest.top - kTenPoints;
}

// Answers true as soon as one vertex of a curved outline is not selected, also when none is. When
// all are selected the outline moves as a whole, and the judgement compares its full region
// instead of single segments.
bool hasPartialVertexMove(const ItemObject* item) {
    ShapeHandle s = itemShapeHandle(*item);
    if (!s || !*s || !(shapeHeader(s)->flags & kShapeFlagCurves)) return false;
    for (int c = 0; c < shapeContourCount(s); ++c) {
        const int n = distinctVertices(s, c);
        for (int j = 0; j < n; ++j)
            if (!(shapeVertexKind(s, int16_t(c), int16_t(j)) & kVertexSelected)) return true;
    }
    return false;
}

// Resets the reference after disposing it, so that calling it again on the same variable finds
// nothing to free. The test depends on the region kinds from kRegionSystem to kRegionPath being
// consecutive.
void disposeRegion(RegionRef* r) {
    if (r->kind >= kRegionSystem && r->kind <= kRegionPath) disposeRegionRef(r);
    *r = {};
}

// Whether the segment from vertex j of contour c meets the region: four points of a
// Bezier segment, or the straight segment of a polygon, flattened and tested as a thin
// band.
bool segmentMeetsRegion(ShapeHandle s, int c, int j, const RegionRef& region) {
    const FixedPoint* p = bezierSegmentPoints(s, int16_t(c), int16_t(j));
    if (!p) return false;
    // Sample the curve; each piece's bounds is tested against the region.
    constexpr int kPieces = 16;
    FixedPoint previous = p[0];
    for (int i = 1; i <= kPieces; ++i) {
        const double t = double(i) / kPieces, u = 1.0 - t;
        // The cubic Bernstein weights, which sum to 1: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
        // At i = 16 only b3 is left, so the last piece ends on the segment's end point.
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        const FixedPoint q{Fixed(b0 * p[0].v + b1 * p[1].v + b2 * p[2].v + b3 * p[3].v),
                           Fixed(b0 * p[0].h + b1 * p[1].h + b2 * p[2].h + b3 * p[3].h)};
        // The bottom and right edges go one Fixed unit further, since a horizontal or vertical
        // piece would otherwise have no area to meet the region with. The test uses the piece's
        // bounding box, so a diagonal piece can count as a hit when the region just reaches a
        // corner of that box.
        FixedRect piece{std::min(previous.v, q.v), std::min(previous.h, q.h), std::max(previous.v, q.v) + 1,
                        std::max(previous.h, q.h) + 1};
        if (regionRefMeetsRect(&piece, &region)) return true;
        previous = q;
    }
    return false;
}

// The moving segments of point editing against the region: a segment moves when its
// start vertex is selected, or its end vertex is selected and smooth or symmetric.
bool movingSegmentsMeet(const ItemObject* item, bool frozen, const RegionRef& region) {
    ShapeHandle s = itemShapeHandle(*item);
    if (!s || !*s) return false;
    for (int c = 0; c < shapeContourCount(s); ++c) {
        // A frozen outline leaves the last segment of each contour out of the test. Segments that
        // do not move are skipped, so an outline without selected vertices answers false.
        const int n = distinctVertices(s, c) - (frozen ? 1 : 0);
        for (int j = 0; j < n; ++j) {
            const uint8_t kind = shapeVertexKind(s, int16_t(c), int16_t(j));
            const uint8_t next = shapeVertexKind(s, int16_t(c), int16_t(j + 1));
            const bool moves = (kind & kVertexSelected) || ((next & kVertexSelected) && (next & kVertexSmoothOrSymmetric));
            if (moves && segmentMeetsRegion(s, c, j, region)) return true;
        }
    }
    return false;
}

// One side is reported at most, because each later test overwrites the earlier ones: bottom wins
// over top, top over right, right over left. With a limit of 0 to 100 both ways, an outline
// reaching left to -5 and down to 110 gives the bottom side. Edges that coincide pass, as the
// comparisons are strict.
uint16_t sideOf(const FixedRect& limit, const FixedRect& o, bool inside) {
    // inside: o must lie inside limit; otherwise limit must lie inside o.
    uint16_t side = 0;
    if (inside ? limit.left > o.left : limit.left < o.left) side = kTrackSideLeft;
    if (inside ? limit.right < o.right : limit.right > o.right) side = kTrackSideRight;
    if (inside ? limit.top > o.top : limit.top < o.top) side = kTrackSideTop;
    if (inside ? limit.bottom < o.bottom : limit.bottom > o.bottom) side = kTrackSideBottom;
    return side;
}

// Each member gets a capture of its own in the group's track mode, and the first code that
// survives the filters decides for the group.
uint16_t groupMemberCode(ItemObject* group, const TrackedItemState* state, int16_t checkFlag) {
    // The member list may not change while it is walked: hold a copy.
    const std::vector<ItemObject*> members = group->members;
    for (ItemObject* member : members) {
        TrackedItemState tmp;
        // The answer of the capture is not looked at. Memory refused during it still raises the
        // count that the group's own trackedItemCode compares at its end, so the group is not
        // accepted on the strength of a half-made state.
        captureTrackedItem(member, state->trackMode, &tmp, nullptr, 0);
        uint16_t code = trackedItemCode(member, &tmp, checkFlag, nullptr);
        disposeTrackedItemState(&tmp);
        const uint8_t reason = trackReason(code);
        // Reasons that concern the page or the anchored group are dropped for a single member; the
        // group as a whole is tested for them afterwards. Leaving the limiting box counts only if
        // the group is itself constrained.
        if (reason == kTrackLeftLimit || reason == kTrackAboveAnchoredGroup) code = 0;
        if (reason == kTrackLeftBoxLimit && !isConstrained(group)) code = 0;
        if (code) return code;
    }
    return 0;
}

// The top-left corner of an item's bounds on the page, through its own transform.
FixedPoint anchoredCorner(const ItemObject* item) {
    // The corner is taken from the untransformed bounds and then transformed, so for a turned item
    // it is the turned box's own corner, not the top left of the area it covers on the page.
    FixedRect r;
    ItemGetBounds(item, &r);
    FixedMatrix m;
    ItemGetTransform(item, &m);
    return transformPoint(r.top, r.left, &m);
}

}  // namespace

// The result refers to the same region as the state and is no copy. Dispose it through the state
// or through this reference, not through both.
RegionRef trackedRegionRef(const TrackedRegion& r) {
    switch (r.kind) {
        case kRegionSystem:
        case kRegionShape: return RegionRef{uint16_t(r.kind), r.region};
        case kRegionPath: return RegionRef{kRegionPath, uint64_t(reinterpret_cast<uintptr_t>(ObjectFromRef(r.region)))};
        default: return RegionRef{};
    }
}

// The field is 32 bits wide, so a path region, whose reference is a pointer, is stored as an
// object reference and looked up again in trackedRegionRef. Ownership goes along with the value:
// after storing the result the caller no longer disposes the original.
TrackedRegion trackedRegionOf(const RegionRef& r) {
    TrackedRegion out;
    switch (r.kind) {
        case kRegionSystem:
        case kRegionShape:
            out.kind = int16_t(r.kind);
            out.region = uint32_t(r.region);
            break;
        case kRegionPath:
            out.kind = kRegionPath;
            out.region = ObjectRefOf(reinterpret_cast<const void*>(uintptr_t(r.region)));
            break;
        default: break;
    }
    return out;
}


namespace {

void disposeTrackedRegion(TrackedRegion* field) {
    // The object reference is resolved before it is released, because after the release the
    // pointer could no longer be found. Clearing the field afterwards makes a second disposal do
    // nothing.
    RegionRef r = trackedRegionRef(*field);
    if (field->kind == kRegionPath) ObjectRefRelease(reinterpret_cast<const void*>(uintptr_t(r.region)));
    disposeRegion(&r);
    *field = TrackedRegion{};
}

// The original is passed by value because the field has already been overwritten with the
// handler's version. An unchanged field returns at once and keeps its region; a field the handler
// emptied ends up empty with the original disposed.
void adoptReplacedRegion(TrackedRegion original, TrackedRegion* field) {
    if (*field == original) return;
    disposeTrackedRegion(&original);
    const RegionRef theirs = trackedRegionRef(*field);
    *field = theirs.kind == kRegionNone ? TrackedRegion{} : trackedRegionOf(copyRegionRef(&theirs));
}

}  // namespace

void disposeTrackedItemState(TrackedItemState* state) {
    disposeTrackedRegion(&state->outsideRegion);
    disposeTrackedRegion(&state->membersRegion);
}

// Climbs through the enclosing groups until one has kGroupFlag1 and a first member other than the
// item itself. An item in a plain group inside such a group is thus limited by the outer group's
// first member. The limiting box gets no limit from its own group, and the search goes on further
// up. Null means that no box limits the item.
ItemObject* constrainingBoxOf(const ItemObject* item) {
    for (const ItemObject* at = item; at; at = parentOfItem(at)) {
        ItemObject* p = parentOfItem(at);
        if (!p) return nullptr;
        const uint16_t flags = isPrototypeItem(prototypeItems(), p) ? prototypeItems().group.groupFlags : p->groupFlags;
        if ((flags & kGroupFlag1) && !p->members.empty() && p->members.front() != item) return p->members.front();
    }
    return nullptr;
}

// Fills the state with everything the judgement needs, so that many steps of a drag can be judged
// against one capture. The old contents are overwritten without being disposed, so dispose a used
// state before reusing it. A container passed in takes precedence over the one found through the
// groups or the spread. The answer is memFullErr when a region could not be made, 0 when no
// handler is installed, and otherwise what the handlers returned.
int32_t captureTrackedItem(ItemObject* item, int32_t mode, TrackedItemState* state, ItemObject* container,
                           int16_t flag) {
    *state = TrackedItemState{};
    state->trackMode = mode;
    const bool inConstrained = isInConstrainedGroup(item);
    ItemObject* r = item;
    // r is the item whose place in the groups supplies the limits: inside a constrained group the
    // group itself rather than its member, and for the prototype that stands in for the selection
    // the current item.
    if (inConstrained) {
        r = item->kind == kItemGroup ? item : parentOfItem(item);
    } else if (item == prototypeOfKind(prototypeItems())) {
        if (ItemObject* current = currentItem()) r = current;
    }
    ItemObject* const parent = parentOfItem(item);
    ItemObject* c = container;
    if (!c) {
        if (parent) c = constrainingBoxOf(r);
        if (!c) c = spreadUnder(item);
    }

    const uint16_t code = codeOf(item);
    state->itemIsRectangular = ItemIsRectangular(item);
    // At most one of these two is set. A rectangular container is compared by its edges, which is
    // cheap and tells the side; another shape needs a region and yields no side.
    state->limitIsRegion = c && !ItemIsRectangular(c);
    state->limitIsRect = c && ItemIsRectangular(c);
    ItemObject* p = r ? parentOfItem(r) : nullptr;
    // True when r is the limiting box of its group. The test then runs the other way round as
    // well: the other members must still fit inside the item after it was resized or reshaped.
    // Mode 0 asks for neither form of that test.
    const bool g = !inConstrained && parent && p && (p->groupFlags & kGroupFlag1) && !p->members.empty() &&
                   p->members.front() == r;
    state->membersAsRect = mode != 0 && g && state->itemIsRectangular;
    state->membersAsRegion = mode != 0 && g && !state->itemIsRectangular;
    state->checkMinimumSize = mode != 0 && mode != 2 && !(code >= 1 && code <= 4);
    state->partialVertexMove = mode == 2 && isFreeOutline(item) && hasPartialVertexMove(item);

    if (state->limitIsRect) {
        ItemGetAreaRect(c, &state->limitRect);
        // A container without an area (a spread whose page area is not known) sets no
        // limit, rather than one that refuses every position.
        if (isEmpty(state->limitRect)) {
            state->limitIsRect = 0;
            state->limitRect = {0, 0, 0, 0};
        }
    }
    if (state->membersAsRect) {
        FixedRect u = kEmptyFixedRect;
        // Index 0 is left out, since it is the limiting box itself: with four members, i takes the
        // values 3, 2 and 1.
        for (size_t i = p->members.size(); i-- > 1;) unionInto(&u, outlineBounds(p->members[i]));
        state->membersRect = isEmpty(u) ? FixedRect{0, 0, 0, 0} : u;
    }
    if (state->checkMinimumSize) {
        int16_t columns = 1;
        if (item->kind == kItemTextBox) {
            const ItemObject* source = isPrototypeItem(prototypeItems(), item) ? &prototypeItems().textBox : item;
            columns = static_cast<const TextBoxItem*>(source)->columnCount;
        }
        Fixed width = 0, height = 0;
        minimumItemSize(item, columns, &width, &height);
        // The frame comes off both sides because the judgement insets the bounds by the frame
        // before comparing. With a minimum of 20 points and a frame of 2, 16 is stored; a box 19
        // points wide measures 15 inside its frame and is refused.
        width -= 2 * frameWidthOf(item);
        height -= 2 * frameWidthOf(item);
        if (item->kind == kItemLine && countHookHandlers(kHookMinimumWidth) > 0) {
            MinimumWidthNotice notice{};
            notice.item = ObjectRefOf(item);
            // Handlers change the minimum by writing through this pointer to the local variable,
            // so it is valid only during the call. The state takes the value afterwards.
            notice.width = &width;
            callHookHandlers(-1, kHookMinimumWidth, &notice, 0, nullptr);
        }
        state->minimumHeight = height;
        state->minimumWidth = width;
    }
    // A limit region that could not be made (memory) would leave the item free of that
    // limit: the capture answers the failure instead, holding no region.
    bool regionsMade = true;
    const int64_t refusedBefore = MemoryRefusedRequests();
    if (state->limitIsRegion) {
        RegionRef outside = ItemGetAreaRegion(c, 2);
        RegionRef everything = newRegionRef(kRegionFlagShape);
        const FixedRect all{-kOutsideExtent, -kOutsideExtent, kOutsideExtent, kOutsideExtent};
        regionsMade = outside.kind != kRegionNone && everything.kind != kRegionNone;
        if (regionsMade) {
            // The region kept is the plane less the container's area. Whether the item leaves its
            // container then becomes the question whether it touches this region, which an
            // intersection can answer.
            setRegionRefToRect(&everything, &all);
            subtractRegionRef(&everything, &outside, &outside);
        }
        disposeRegion(&everything);
        // A step that ran out leaves a region that looks whole but is not.
        regionsMade = regionsMade && MemoryRefusedRequests() == refusedBefore;
        if (regionsMade) {
            state->outsideRegion = trackedRegionOf(outside);
        } else {
            disposeRegion(&outside);
        }
    }
    if (state->membersAsRegion && regionsMade) {
        RegionRef u = newRegionRef(kRegionFlagShape);
        regionsMade = u.kind != kRegionNone;
        // The loop ends at the first member whose region fails, and the partial union is disposed
        // below. A union that lacked a member would let the box shrink past that member.
        for (size_t i = p->members.size(); regionsMade && i-- > 1;) {
            RegionRef m = ItemGetRegion(p->members[i], 0, 2);
            regionsMade = m.kind != kRegionNone;
            if (regionsMade) unionRegionRef(&u, &m, &u);
            disposeRegion(&m);
            regionsMade = regionsMade && MemoryRefusedRequests() == refusedBefore;
        }
        if (regionsMade) {
            state->membersRegion = trackedRegionOf(u);
        } else {
            disposeRegion(&u);
        }
    }
    if (!regionsMade) {
        disposeTrackedItemState(state);
        return memFullErr;
    }
    // Items may hang over the edge of a spread, so its rectangle is widened here. The rectangle of
    // a limiting box stays exact. This has to happen before the hook, so that handlers see the
    // limits that will be applied.
    if (c && c->kind == kItemSpread && state->limitIsRect) relaxPageLimit(item, mode, &state->limitRect);

    const int16_t handlers = countHookHandlers(kHookTrackLimits);
    if (handlers < 1) return handlers;
    TrackLimitsNotice notice;
    ItemObject* told = item;
    // Handlers are given the real selected item rather than the prototype, unless the caller's
    // flag says otherwise or nothing is selected.
    if (item == prototypeOfKind(prototypeItems()) && flag == 0 && currentItem()) told = currentItem();
    notice.item = ObjectRefOf(told);
    notice.state = *state;
    notice.captureFlag = flag == 1 ? 1 : 0;
    // The notice shares its regions with the state. This copy remembers which ones were made here,
    // so that those a handler replaces can be told apart and disposed.
    const TrackedItemState before = *state;
    const int32_t result = callHookHandlers(-1, kHookTrackLimits, &notice, 0, nullptr);
    *state = notice.state;
    // A handler that put regions of its own into the state keeps them: the state takes
    // copies, which its holder disposes, and the regions it replaced are disposed here.
    adoptReplacedRegion(before.outsideRegion, &state->outsideRegion);
    adoptReplacedRegion(before.membersRegion, &state->membersRegion);
    return result;
}

namespace {

// The tests run in a fixed order and the first refusal is the answer: group members, overhang and
// overall size, line length, minimum size, empty outline, anchored group, container, and last the
// members of a limiting box. The caller gets a message number only when the container or the
// members refuse the item.
uint16_t judgedItemCode(ItemObject* item, const TrackedItemState* state, int16_t checkFlag, int16_t* outMessage) {
    if (item->kind == kItemGroup && !item->members.empty()) {
        if (const uint16_t code = groupMemberCode(item, state, checkFlag)) return code;
    }
    const uint16_t code = codeOf(item);
    const uint16_t r = constrainingBoxOf(item) ? kTrackLeftBoxLimit : kTrackLeftLimit;
    FixedRect page = kEmptyFixedRect;
    if (ItemObject* spread = spreadUnder(item)) ItemGetBounds(spread, &page);
    const bool hasPage = !isEmpty(page);

    // Fast path: a free outline wholly inside its page and its rectangular limit.
    if (isFreeOutline(item) && state->limitIsRect && !state->limitIsRegion && !state->membersAsRect &&
        !state->membersAsRegion && !state->checkMinimumSize && !state->itemIsRectangular && hasPage) {
        bool lost = false;
        FixedRect q = outlineBounds(item, &lost);
        // Two negative insets of twice the frame width enlarge the rectangle, so that a line's
        // thickness and ends have to fit as well.
        if (hasLineShape(item)) RectInset(&q, -2 * frameWidthOf(item), -2 * frameWidthOf(item));
        FixedRect within;
        // The outline lies inside both rectangles exactly when cutting it with them leaves it
        // unchanged. This path can only accept; when it does not, the full tests below decide.
        RectIntersect(q, page, &within);
        RectIntersect(within, state->limitRect, &within);
        if (!lost && RectEqual(within, q)) return 0;
    }

    // An outline that could not be measured keeps no limit: the geometry is refused.
    bool lost = false;
    const FixedRect o = outlineBounds(item, &lost);
    if (lost) return r;
    FixedRect b{0, 0, 0, 0};
    if (state->checkMinimumSize || state->membersAsRect) {
        // The bounds without the frame, in the item's untransformed coordinates; this is the same
        // measure as the stored minimum size.
        ItemGetBounds(item, &b);
        RectInset(&b, frameWidthOf(item), frameWidthOf(item));
    }
    if (!state->skipOverhangTest && !isEmpty(o)) {
        uint16_t side = 0;
        if (hasPage) {
            // In 64 bits: outlines may lie at the edge of the plane.
            const int64_t ten = kTenPoints;
            // With the page ending at 600, an outline from 595 to 700 is refused because less than
            // 10 points remain on the page. One from 592 to 598 passes, since the second condition
            // requires it to cross the edge; without that, narrow items near an edge would be
            // refused.
            if (o.left + ten > page.right && o.right > page.right) side = kTrackSideLeft | kTrackLeftLimit;
            if (o.right - ten < page.left && o.left < page.left) side = kTrackSideRight | kTrackLeftLimit;
            if (o.top + ten > page.bottom && o.bottom > page.bottom) side = kTrackSideBottom | kTrackLeftLimit;
            if (o.bottom - ten < page.top && o.top < page.top) side = kTrackSideTop | kTrackLeftLimit;
        }
        // This test comes last and replaces a side found above, so an outline that is too large is
        // reported without a side. Exactly 3456 points still passes.
        if (int64_t(o.right) - o.left > kSizeCeiling || int64_t(o.bottom) - o.top > kSizeCeiling) side = kTrackLeftLimit;
        if (side) return side;
    }
    if (isLineShapeCode(code) && checkFlag) {
        FixedPoint a, z;
        ItemGetAnchorPoints(item, &a, &z);
        // Both distances must be below one point: a line of 0 by 1 points passes, one of 0.9 by
        // 0.9 does not. The test is skipped when checkFlag is 0.
        if (std::abs(int64_t(a.v) - z.v) < kOnePoint && std::abs(int64_t(a.h) - z.h) < kOnePoint)
            return kTrackLineTooShort;
    }
    const bool frozen = isFreeOutline(item) && isItemFrozen(item);
    if (state->checkMinimumSize) {
        uint16_t side = 0;
        if (int64_t(b.right) - b.left < state->minimumWidth) side = kTrackSideRight;
        if (int64_t(b.bottom) - b.top < state->minimumHeight) side = kTrackSideBottom;
        if (side) return side | kTrackTooSmall;
    }

    uint16_t result = 0;
    RegionRef itemRegion{};
    bool haveRegion = false;
    // The region is made early here for the test of an empty outline and is used again for the
    // region limit below. haveRegion records that it has to be disposed before returning, so do
    // not add a return between here and the end.
    if (isFreeOutline(item) && checkFlag && !frozen) {
        if (state->partialVertexMove) {
            ShapeHandle outline = ItemGetOutline(item);
            itemRegion = outline ? regionRefFromShape(outline) : newRegionRef(kRegionFlagShape);
        } else {
            itemRegion = ItemGetRegion(item, 0, 2);
        }
        haveRegion = true;
        const DocumentRecord* document = documentOfItem(item);
        if (document && document->settings.formatRevision >= kWrapFormatRevision && regionRefIsEmpty(&itemRegion))
            result = kTrackTooSmall;
    }
    if (!result && parentOfItem(item)) {
        const ItemObject* top = item;
        while (top->parent) top = top->parent;
        // Inside an anchored group an item may not start to the left of the topmost group's corner
        // or above it. The horizontal test goes first, so an item that breaks both is reported
        // with the left side.
        if (top->kind == kItemGroup && top->anchorNumber != 0 && !isInConstrainedGroup(item)) {
            const FixedPoint mine = anchoredCorner(item), theirs = anchoredCorner(top);
            if (mine.h < theirs.h) result = kTrackSideLeft | kTrackAboveAnchoredGroup;
            else if (mine.v < theirs.v) result = kTrackSideTop | kTrackAboveAnchoredGroup;
        }
    }
    if (!result && state->limitIsRect) {
        // The side comes from the rectangle and the reason from r, so the same test reports either
        // the page or the limiting box as the limit that was left.
        if (const uint16_t side = sideOf(state->limitRect, o, true)) {
            result = side | r;
            if (outMessage) *outMessage = state->limitMessage;
        }
    }
    if (!result && state->limitIsRegion) {
        const RegionRef outside = trackedRegionRef(state->outsideRegion);
        // The bounds are a cheap first test: if they miss the outside region, the outline does
        // too. A frozen outline skips it and is always judged by its moving segments.
        if (frozen || regionRefMeetsRect(&o, &outside)) {
            bool hit;
            if (state->itemIsRectangular && !frozen) {
                // For a rectangular item the bounds are the item itself, so meeting the outside
                // region with them already proves the overlap.
                hit = true;
            } else if (frozen || state->partialVertexMove) {
                hit = movingSegmentsMeet(item, frozen, outside);
            } else {
                if (!haveRegion) {
                    itemRegion = ItemGetRegion(item, 0, 2);
                    haveRegion = true;
                }
                RegionRef scratch = newRegionRef(kRegionFlagShape);
                hit = regionRefsIntersect(&itemRegion, &outside, &scratch);
                disposeRegion(&scratch);
            }
            if (hit) {
                result = r;
                if (outMessage) *outMessage = state->limitMessage;
            }
        }
    }
    if (!result && state->membersAsRect) {
        if (const uint16_t side = sideOf(state->membersRect, b, false)) {
            result = side | kTrackMembersOutside;
            if (outMessage) *outMessage = state->membersMessage;
        }
    }
    if (!result && state->membersAsRegion) {
        RegionRef area = ItemGetAreaRegion(item, 2);
        const RegionRef members = trackedRegionRef(state->membersRegion);
        RegionRef u = newRegionRef(kRegionFlagShape);
        // The members lie inside the box's area exactly when adding them does not enlarge it. A
        // member that sticks out makes the union differ from the area.
        unionRegionRef(&area, &members, &u);
        if (!regionRefsEqual(&u, &area)) {
            result = kTrackMembersOutside;
            if (outMessage) *outMessage = state->membersMessage;
        }
        disposeRegion(&u);
        disposeRegion(&area);
    }
    if (haveRegion) disposeRegion(&itemRegion);
    return result;
}

}  // namespace

uint16_t trackedItemCode(ItemObject* item, const TrackedItemState* state, int16_t checkFlag, int16_t* outMessage) {
    if (outMessage) *outMessage = 0;
    // The regions the judgement makes are made as memory allows; one that ran out would
    // let the item through its limit, so the step is refused instead.
    const int64_t refusedBefore = MemoryRefusedRequests();
    const uint16_t code = judgedItemCode(item, state, checkFlag, outMessage);
    // Only an acceptance is overruled. A refusal found by the tests stands with its own reason,
    // even if memory ran short on the way.
    if (code == 0 && MemoryRefusedRequests() != refusedBefore) return kTrackOutOfMemory;
    return code;
}

namespace {

FixedPoint throughTransform(const ItemObject* item, FixedPoint p) {
    FixedMatrix m;
    ItemGetTransform(item, &m);
    return transformPoint(p.v, p.h, &m);
}

// A point of the outline: for a Bezier contour the control point before (sub-mode 0),
// after (1) or the vertex (2); for a polygon the vertex.
FixedPoint outlinePoint(ShapeHandle s, const TrackerShapeRecord& record) {
    const ShapeContour* c = shapeContour(s, record.contour);
    if (!c) return {0, 0};
    const int16_t ci = int16_t(record.contour), k = int16_t(record.handle);
    if (!isBezierContour(c)) return shapeVertexPoint(s, ci, k);
    switch (record.subMode) {
        case 0: return shapeVertexControlBefore(s, ci, k);
        case 1: return shapeVertexControlAfter(s, ci, k);
        case 2: return shapeVertexPoint(s, ci, k);
        default: return {0, 0};
    }
}

// A shape held by the record, such as one still being edited, takes precedence over the item's
// stored outline. The result can be an empty handle when there is neither.
ShapeHandle recordShape(const TrackerShapeRecord& record) {
    if (record.shape && *record.shape) return record.shape;
    return record.item ? itemShapeHandle(*record.item) : ShapeHandle{};
}

void moveVertexWithControls(ShapeHandle s, int16_t c, int16_t k, Fixed dv, Fixed dh) {
    // All three points are read before the first one is written, so that both control points keep
    // their distance from the vertex whatever setting the vertex does to them. Polygon vertices
    // have no control points to move.
    const FixedPoint before = shapeVertexControlBefore(s, c, k), at = shapeVertexPoint(s, c, k),
                     after = shapeVertexControlAfter(s, c, k);
    const ShapeContour* contour = shapeContour(s, c);
    setShapeVertexPoint(s, c, k, at.v + dv, at.h + dh);
    if (contour && isBezierContour(contour)) {
        setShapeControlBefore(s, c, k, before.v + dv, before.h + dh);
        setShapeControlAfter(s, c, k, after.v + dv, after.h + dh);
    }
}

}  // namespace

FixedPoint trackerHandlePoint(const TrackerShapeRecord& record) {
    const ItemObject* item = record.item;
    if (!item) return {0, 0};
    const uint8_t mode = record.mode;
    if (mode <= kTrackPoints && hasStraightLineShape(item)) {
        FixedPoint first, second;
        ItemGetAnchorPoints(item, &first, &second);
        const FixedPoint p = record.handle == 2 ? second : first;
        // Handle 0 is returned as it is, without the transform; the other handles are taken to
        // their place on the page. The rectangle handles below follow the same rule.
        return record.handle == 0 ? p : throughTransform(item, p);
    }
    switch (mode) {
        case 0:
        case kTrackByHandle: {
            const FixedPoint p = rectHandlePoint(trackedBounds(item), int16_t(record.handle));
            return record.handle == 0 || !ItemHasTransform(item) ? p : throughTransform(item, p);
        }
        case kTrackPoints: {
            const FixedPoint p = outlinePoint(recordShape(record), record);
            return ItemHasTransform(item) ? throughTransform(item, p) : p;
        }
        case kTrackPictureContent4:
        case kTrackPictureContent8:
        case kTrackPictureContent16:
        case kTrackPictureContent80:
            return throughTransform(item, outlinePoint(recordShape(record), record));
        case kTrackOutlineBounds: {
            ShapeHandle s = recordShape(record);
            FixedRect bounds = kEmptyFixedRect;
            if (s && *s && !isEmptyShape(s)) shapeBounds(s, &bounds);
            return throughTransform(item, rectHandlePoint(bounds, int16_t(record.handle)));
        }
        default: return {0, 0};
    }
}

// Drags a vertex or a point on a segment to v, h. A negative position means the vertex itself;
// otherwise position is the Fixed parameter from 0 to 1 along the segment that starts at the
// vertex.
void moveShapeVertex(ItemObject* item, ShapeHandle shape, int32_t pointRef, int32_t position, int32_t,
                     uint16_t modes, Fixed v, Fixed h) {
    if (!shape || !*shape) return;
    // Contour and vertex share one number: 0x00030001 is vertex 3 of contour 1. The low byte of
    // modes holds the sub-mode and the high byte the mode.
    const int16_t i = int16_t(pointRef & 0xFFFF), j = int16_t(uint32_t(pointRef) >> 16);
    const ShapeContour* contour = shapeContour(shape, i);
    if (!contour) return;
    const uint8_t subMode = uint8_t(modes & 0xFF), mode = uint8_t(modes >> 8);
    const bool wraps = wrapping(shape);
    if (position < 0) {
        if (subMode != 2) {
            setShapeVertexPoint(shape, i, j, v, h);
            return;
        }
        const FixedPoint at = shapeVertexPoint(shape, i, j);
        // The distance is measured once, from the grabbed vertex, and applied to the selected
        // vertices of all contours, so the selection keeps its shape. Measuring inside the loop
        // would give 0 once the grabbed vertex had moved.
        const Fixed dv = v - at.v, dh = h - at.h;
        for (int c = 0; c < shapeContourCount(shape); ++c) {
            const int n = distinctVertices(shape, c);
            const int last = contourVertexCount(shapeContour(shape, c)) - 1;
            for (int k = 0; k < n; ++k) {
                const int16_t ck = int16_t(c), kk = int16_t(k);
                if (!(shapeVertexKind(shape, ck, kk) & kVertexSelected)) continue;
                moveVertexWithControls(shape, ck, kk, dv, dh);
                // A straight segment has to have its control points laid out again when either of
                // its ends moves. The last vertex of an open outline has no segment after it, and
                // its first vertex has none before it, hence the two guards with wraps.
                if (!(!wraps && k == last) && (shapeVertexKind(shape, ck, kk) & kVertexStraightAfter)) {
                    adjustControlBefore(shape, ck, kk);
                    adjustControlAfter(shape, ck, int16_t(k + 1));
                }
                if ((k > 0 || wraps) && (shapeVertexKind(shape, ck, int16_t(k - 1)) & kVertexStraightAfter)) {
                    adjustControlAfter(shape, ck, kk);
                    adjustControlBefore(shape, ck, int16_t(k - 1));
                }
            }
        }
        return;
    }
    // A point of the segment after vertex j, at parameter t.
    FixedPoint reference = shapeVertexPoint(shape, i, j);
    const ShapeScratch& scratch = shapeScratchBuffer();
    // Both words at -1.0 mean that no grabbed point is stored, and the distance is then taken from
    // the vertex. Otherwise they hold the point's v and h before the transform, which is applied
    // here because v and h of the drag are compared with it.
    if (mode > 2 && !(scratch.modeWord == -kFixedOne && scratch.frameWord == -kFixedOne)) {
        FixedMatrix m;
        ItemGetTransformB(item, &m);
        reference = transformPoint(scratch.modeWord, scratch.frameWord, &m);
    }
    const Fixed dv = v - reference.v, dh = h - reference.h;
    const int last = contourVertexCount(contour) - 1;
    if (shapeVertexKind(shape, i, j) & kVertexStraightAfter) {
        // A straight segment moves as a whole with both end vertices. Afterwards the smooth
        // neighbours have their control points on the far side realigned, or the outline would get
        // a corner there.
        moveVertexWithControls(shape, i, j, dv, dh);
        moveVertexWithControls(shape, i, int16_t(j + 1), dv, dh);
        const uint8_t previous = shapeVertexKind(shape, i, int16_t(j - 1));
        if ((j > 0 || wraps) && (previous & kVertexStraightAfter) && (previous & kVertexSmooth))
            adjustControlBefore(shape, i, int16_t(j - 1));
        if (!wraps && j == last) return;
        if (shapeVertexKind(shape, i, int16_t(j + 1)) & kVertexSmooth) adjustControlAfter(shape, i, int16_t(j + 1));
        return;
    }
    const Fixed t = position, u = kFixedOne - position, three = 3 * kFixedOne;
    const FixedPoint after = shapeVertexControlAfter(shape, i, j);
    const FixedPoint before = shapeVertexControlBefore(shape, i, int16_t(j + 1));
    // The end vertices stay put and the control points share the movement by their nearness to the
    // grabbed point. For a drag of 4 points, t = 0.5 moves both by 4 * 0.5 * 3 = 6; at t = 0.25
    // the first moves by 9 and the second by 3.
    setControlAfterKeepingKind(shape, i, j, after.v + FixedMultiply(FixedMultiply(dv, u), three),
                               after.h + FixedMultiply(FixedMultiply(dh, u), three));
    setControlBeforeKeepingKind(shape, i, int16_t(j + 1), before.v + FixedMultiply(FixedMultiply(dv, t), three),
                                before.h + FixedMultiply(FixedMultiply(dh, t), three));
}

namespace {
// The item error kept until it is shown (0: none).
int16_t gPendingItemError = 0;
}  // namespace

void ReportItemError(int16_t message, int16_t) {
    // The first error wins: after reports of 5 and then 7, 5 is kept until it is shown. Message 0
    // leaves the slot free.
    if (gPendingItemError == 0) gPendingItemError = message;
}

bool FlushItemErrors() {
    const int16_t message = gPendingItemError;
    // The slot is cleared before the alert appears, so an error reported while it is on screen is
    // kept for the next call instead of being wiped out.
    gPendingItemError = 0;
    if (message == 0) return false;
    ShowErrorMessage(message);
    return true;
}

// Judges the item as it now stands, shows the reason for a refusal and returns the code. It does
// not restore the old geometry; that is left to the caller, who has to look at the code.
uint16_t checkChangedItemLimits(ItemObject* item, int32_t mode) {
    // A move's refusal (mode 0) and a typed value's are told apart.
    constexpr int16_t kMoveStep = 255, kTypedValueStep = 256;
    TrackedItemState state{};
    captureTrackedItem(item, mode, &state, nullptr, 0);
    int16_t detail = 0;
    const uint16_t code = trackedItemCode(item, &state, 1, &detail);
    disposeTrackedItemState(&state);
    if (code != kTrackAccepted) {
        // A message supplied by the limit itself goes first; without one, the reason part of the
        // code serves as the message number. If an earlier error is still pending, that one is
        // shown instead of this one.
        ReportItemError(detail != 0 ? detail : int16_t(trackReason(code)), mode == 0 ? kMoveStep : kTypedValueStep);
        FlushItemErrors();
    }
    return code;
}
