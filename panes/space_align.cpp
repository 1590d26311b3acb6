/*
 * Aligns the current item, or aligns and spaces the members of the current flagged group, against
 * the members themselves, a page or a spread. A command number is turned into a type and a
 * reference, which the settings remember, and the work goes to alignSingleItem or
 * spaceAlignMembers. These measure outlines with spaceAlignRectOf, build the target from the
 * reference rectangle and its offset, and move items through checkedMove inside one undo group.
 * The settings are shared state: offsets and spaces that had to be limited are written back into
 * them. A refused move ends the run, puts moved members back and discards the undo record.
 */
#include "panes/space_align.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "document/current_document.h"
#include "geometry/fixed_values.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_handle.h"
#include "items/current_item.h"
#include "items/group_structure.h"
#include "items/item_accessors.h"
#include "items/item_copy.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "items/item_structure.h"
#include "items/tracked_item_state.h"
#include "items/tracker_geometry.h"
#include "panes/geometry_values.h"
#include "panes/item_pane.h"
#include "panes/ruler_coordinates.h"
#include "panes/spacing_pane.h"
#include "resources/resource_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/fixed_math.h"
#include "undo/undo_stack.h"

namespace {


SpaceAlignSettings* gSettings = nullptr;
// Set while the settings are being constructed: a nested call to spaceAlignSettings then gets null
// instead of starting a second construction.
bool gMakingSettings = false;

// Subtracted in 64 bits, since the difference of two Fixed values may not fit in one; an oversized
// result is held at the limit.
Fixed width(const FixedRect& r) { return saturateToFixed(int64_t{r.right} - r.left); }
Fixed height(const FixedRect& r) { return saturateToFixed(int64_t{r.bottom} - r.top); }
// Halves and quotients truncate toward zero.
Fixed half(int64_t v) { return saturateToFixed(v / 2); }
// A divisor of 0 gives 0, so n - 1 gaps is harmless for a single member.
Fixed quotient(int64_t v, int64_t n) { return saturateToFixed(n ? v / n : 0); }

struct CommandRow {
    int32_t command, type, relativeTo;
};
// Two runs of the same six align types, first relative to the items and then to the page. No
// distribute type is listed, so runSpaceAlignCommand reaches one through the repeat command's
// lastType.
const CommandRow kCommands[] = {
    {14982, kAlignLefts, kRelativeToItems},   {14983, kAlignHorizontalCentres, kRelativeToItems},
    {14984, kAlignRights, kRelativeToItems},  {14985, kAlignTops, kRelativeToItems},
    {14986, kAlignVerticalCentres, kRelativeToItems}, {14987, kAlignBottoms, kRelativeToItems},
    {14993, kAlignLefts, kRelativeToPage},    {14994, kAlignHorizontalCentres, kRelativeToPage},
    {14995, kAlignRights, kRelativeToPage},   {14996, kAlignTops, kRelativeToPage},
    {14997, kAlignVerticalCentres, kRelativeToPage}, {14998, kAlignBottoms, kRelativeToPage},
};

// The move that lines the rectangle up with the target, for the align types.
Fixed alignOffset(int32_t type, const FixedRect& t, const FixedRect& r) {
    switch (type) {
    case kAlignBottoms: return saturateToFixed(int64_t{t.bottom} - r.bottom);
    // Both centres are taken as sums and halved once, which avoids two roundings. A target of 0 to
    // 100 and a rectangle of 10 to 30 give (100 - 40) / 2 = 30, and the rectangle lands on 40 to
    // 60.
    case kAlignVerticalCentres: return half(int64_t{t.top} + t.bottom - r.top - r.bottom);
    case kAlignTops: return saturateToFixed(int64_t{t.top} - r.top);
    case kAlignLefts: return saturateToFixed(int64_t{t.left} - r.left);
    case kAlignHorizontalCentres: return half(int64_t{t.left} + t.right - r.left - r.right);
    case kAlignRights: return saturateToFixed(int64_t{t.right} - r.right);
    // Distribute types have no single target edge and fall through to no move.
    default: return 0;
    }
}

// The edge or centre of the rectangle that a distribute type measures, doubled for the
// centres so that the halving comes last; the gap types measure from the previous
// rectangle's far edge to this one's near edge.
int64_t distributeEdge(int32_t type, const FixedRect& r, bool far) {
    // `far` matters for the two gap types alone; the others use one edge or centre for both
    // rectangles.
    switch (type) {
    case kSpaceBottoms: return r.bottom;
    case kSpaceVerticalCentres: return int64_t{r.top} + r.bottom;
    case kSpaceTops: return r.top;
    case kSpaceVerticalGaps: return far ? r.bottom : r.top;
    case kSpaceLefts: return r.left;
    case kSpaceHorizontalCentres: return int64_t{r.left} + r.right;
    case kSpaceRights: return r.right;
    case kSpaceHorizontalGaps: return far ? r.right : r.left;
    default: return 0;
    }
}
// For these two types distributeEdge returns twice the position, so whoever subtracts its results
// must halve the difference.
bool isCentreType(int32_t type) { return type == kSpaceVerticalCentres || type == kSpaceHorizontalCentres; }
// The distance from P to C that a distribute type measures (centres halved).
Fixed distributeDistance(int32_t type, const FixedRect& c, const FixedRect& p) {
    // With the previous member at 0 to 10 and this one at 25 to 35, the gap is 15, the distance
    // between lefts 25 and between centres (60 - 10) / 2 = 25.
    const int64_t d = distributeEdge(type, c, false) - distributeEdge(type, p, true);
    return isCentreType(type) ? half(d) : saturateToFixed(d);
}

// The members' sizes and the extent a distribute type reduces the available room by.
Fixed distributeReduction(int32_t type, const FixedRect& f, const FixedRect& l, int64_t sumW, int64_t sumH) {
    // The room runs from the first member's near edge to the far limit, but the measured points
    // cover less of it. Tops end one last height short of the limit, bottoms start one first
    // height in, centres lose half of each, and gaps lose the size of every member.
    switch (type) {
    case kSpaceBottoms: return height(f);
    case kSpaceVerticalCentres: return half(int64_t{height(l)} + height(f));
    case kSpaceTops: return height(l);
    case kSpaceVerticalGaps: return saturateToFixed(sumH);
    case kSpaceLefts: return width(l);
    case kSpaceHorizontalCentres: return half(int64_t{width(l)} + width(f));
    case kSpaceRights: return width(f);
    case kSpaceHorizontalGaps: return saturateToFixed(sumW);
    default: return 0;
    }
}

// The even step over the target for n members.
Fixed evenStep(int32_t type, const FixedRect& t, const FixedRect& f, const FixedRect& l, int64_t sumW, int64_t sumH,
               int64_t n) {
    // Members 20, 30 and 50 wide in a target of 200 show the cases: gaps (200 - 100) / 2 = 50,
    // lefts (200 - 50) / 2 = 75, rights (200 - 20) / 2 = 90, centres (200 - 10 - 25) / 2 = 82.5.
    // In each case the last member ends at 200. If the members need more than the target has, the
    // step is negative and they overlap.
    switch (type) {
    case kSpaceBottoms: return quotient(int64_t{t.bottom} - t.top - height(f), n - 1);
    case kSpaceVerticalCentres: return quotient(int64_t{height(t)} - height(f) / 2 - height(l) / 2, n - 1);
    case kSpaceTops: return quotient(int64_t{t.bottom} - height(l) - t.top, n - 1);
    case kSpaceVerticalGaps: return quotient(int64_t{height(t)} - sumH, n - 1);
    case kSpaceLefts: return quotient(int64_t{t.right} - width(l) - t.left, n - 1);
    case kSpaceHorizontalCentres: return quotient(int64_t{width(t)} - width(f) / 2 - width(l) / 2, n - 1);
    case kSpaceRights: return quotient(int64_t{width(t)} - width(f), n - 1);
    case kSpaceHorizontalGaps: return quotient(int64_t{width(t)} - sumW, n - 1);
    default: return 0;
    }
}

// The present distance between the first and the last member.
Fixed presentSpan(int32_t type, const FixedRect& f, const FixedRect& l, int64_t sumW, int64_t sumH) {
    switch (type) {
    case kSpaceBottoms: return saturateToFixed(int64_t{l.bottom} - f.bottom);
    case kSpaceVerticalCentres: return half(int64_t{l.top} + l.bottom - f.top - f.bottom);
    case kSpaceTops: return saturateToFixed(int64_t{l.top} - f.top);
    // For gaps this is the sum of the gaps now present, which goes negative when the members
    // overlap by more than they leave free.
    case kSpaceVerticalGaps: return saturateToFixed(int64_t{l.bottom} - sumH - f.top);
    case kSpaceLefts: return saturateToFixed(int64_t{l.left} - f.left);
    case kSpaceHorizontalCentres: return half(int64_t{l.left} + l.right - f.left - f.right);
    case kSpaceRights: return saturateToFixed(int64_t{l.right} - f.right);
    case kSpaceHorizontalGaps: return saturateToFixed(int64_t{l.right} - sumW - f.left);
    default: return 0;
    }
}

// Whether a member goes before a sorted one: it does not follow it (the primary edge
// first, then the other one; equal in both goes before).
bool goesBefore(bool horizontal, const FixedRect& a, const FixedRect& b) {
    const Fixed a1 = horizontal ? a.left : a.top, b1 = horizontal ? b.left : b.top;
    const Fixed a2 = horizontal ? a.top : a.left, b2 = horizontal ? b.top : b.left;
    // Because ties answer true, a member whose near edges equal those of a sorted one is inserted
    // ahead of it.
    return a1 < b1 || (a1 == b1 && a2 <= b2);
}

// Whether a later member's rectangle replaces the extreme one.
bool replacesExtreme(int32_t type, const FixedRect& r, const FixedRect& e) {
    // The comparisons are strict, so of equal candidates the earlier member stays. When
    // distributing, the extreme is the member that reaches farthest right or down; its far edge
    // becomes the end of the range.
    if (isDistributeType(type)) return isHorizontalSpaceAlign(type) ? r.right > e.right : r.bottom > e.bottom;
    switch (type) {
    case kAlignLefts: return r.left < e.left;
    case kAlignHorizontalCentres:
    case kAlignRights: return r.left > e.left;
    case kAlignBottoms: return r.top > e.top;
    default: return r.top < e.top;  // vertical centres and tops
    }
}

// The reference rectangle with the offset applied. A page or spread is measured in user
// coordinates and moved into stored ones; the spread's own bounds (relative to items)
// are stored coordinates already.
FixedRect offsetTarget(SpaceAlignSettings& settings, const ItemObject* item, bool horizontal) {
    FixedRect t;
    spaceAlignReferenceRect(settings, item, &t, false);
    if (settings.relativeTo != kRelativeToItems)
        t = {saturateToFixed(int64_t{t.top} + kStoredOffset), saturateToFixed(int64_t{t.left} + kStoredOffset),
             saturateToFixed(int64_t{t.bottom} + kStoredOffset), saturateToFixed(int64_t{t.right} + kStoredOffset)};
    // The settings keep the offset as it was held.
    applyReferenceOffset(settings, item, horizontal, &settings.offsetValue, settings.offsetFormat, &t);
    // The offset was passed by address, so after this call settings.offsetValue may hold a limited
    // value in place of the one entered.
    return t;
}

// The item's move checked against the limits it keeps; 0 when it may stay, else the
// refusal (reported).
uint16_t checkedMove(ItemObject* item, Fixed d, bool horizontal) {
    // The move goes along one axis; d is ignored for the other.
    const int32_t moved = moveItemBy(item, horizontal ? d : 0, horizontal ? 0 : d, true);
    if (moved != 0) {
        ShowErrorMessage(moved);
        return static_cast<uint16_t>(moved);
    }
    // The limits are judged on the item in its new place, so the move has to come first and be
    // reversed on a refusal.
    const uint16_t code = checkChangedItemLimits(item, 0);
    if (code != kTrackAccepted) {
        moveItemBy(item, horizontal ? -d : 0, horizontal ? 0 : -d, true);
    }
    return code;
}

void refreshPaletteAfterMove() { refreshItemPane(998, 0); }

void alignSingleItem(SpaceAlignSettings& settings, int32_t type) {
    ItemObject* item = currentItem();
    // A member of a constrained group cannot be aligned by itself, so its parent takes its place.
    // A current item that is itself a group is kept.
    if (item && item->kind != kItemGroup && isInConstrainedGroup(item) && item->parent) item = item->parent;
    // Anchored items are left where they are.
    if (!item || item->anchorNumber != 0) return;
    const bool horizontal = isHorizontalSpaceAlign(type);
    const FixedRect r = spaceAlignRectOf(item);
    const FixedRect t = offsetTarget(settings, item, horizontal);
    Fixed d = alignOffset(type, t, r);
    // An item already in line leaves no undo step and causes no palette refresh.
    if (d == 0) return;
    roundToWholePoint(documentForItem(item), &d);
    UndoActionScope undo(kItemValuesUndoKind);
    beginUndoGroup(kItemValuesUndoKind, 0, item);
    // The change is announced before the move and closed after it, with a last argument that tells
    // whether the move was accepted. Both calls lie inside the undo group.
    notifyItemChange(item, 2, 0);
    const uint16_t code = checkedMove(item, d, horizontal);
    notifyItemChange(item, 1, code == kTrackAccepted ? 1 : 0);
    endUndoGroup();
    // Has to be set before close(), so that a refused move leaves no step to undo.
    undo.discard = code != kTrackAccepted;
    undo.close();
    if (code == kTrackAccepted) refreshPaletteAfterMove();
}

// Keeps distributed members within the reference area with its pasteboard.
void limitSpaceValue(SpaceAlignSettings& settings, const ItemObject* item, const FixedRect& f, const FixedRect& l,
                     int64_t n, int32_t type, int64_t sumW, int64_t sumH) {
    const bool horizontal = isHorizontalSpaceAlign(type);
    FixedRect x;
    // The area with its pasteboard is asked for here, unlike in offsetTarget, so members may be
    // spaced out past the page edge.
    spaceAlignReferenceRect(settings, item, &x, true);
    // With the limit at 500, the first left at 100 and a last member 50 wide, spacing lefts leaves
    // 350; for three members the step is then at most 175.
    const Fixed available = saturateToFixed((horizontal ? int64_t{x.right} - f.left : int64_t{x.bottom} - f.top) -
                                 distributeReduction(type, f, l, sumW, sumH));
    if (settings.spaceFormat != kPercentFormat) {
        // Written into the settings, not a local copy: the caller reads its step from there.
        settings.spaceValue = std::min(settings.spaceValue, quotient(available, n - 1));
    } else if (settings.spaceValue > kFixedOne && settings.relativeTo == kRelativeToItems) {
        const Fixed span = presentSpan(type, f, l, sumW, sumH);
        // Members that lie on one another have no distance to scale: nothing is limited.
        if (span != 0) settings.spaceValue = std::min(settings.spaceValue, saturateToFixed(std::abs(int64_t{FixedDivide(available, span)})));
    }
}

// Sorts the members by position, works out one target and one step, then walks them in that order,
// each placed from where the one before it ended up. Either all the moves stand or none do.
void spaceAlignMembers(SpaceAlignSettings& settings, int32_t type) {
    ItemObject* group = currentItem();
    if (!group) return;
    const bool horizontal = isHorizontalSpaceAlign(type);
    const bool distribute = isDistributeType(type);
    const int64_t n = static_cast<int64_t>(group->members.size());
    // Distributing divides by the gaps between members: one member has none.
    if (n == 0 || (distribute && n < 2)) return;

    // `rect` stays the rectangle from before the run. `undo` is the opposite of the move made, and
    // 0 for a member that was not moved.
    struct Member {
        ItemObject* item;
        FixedRect rect;
        Fixed undo = 0;
    };
    std::vector<Member> sorted;
    int64_t sumW = 0, sumH = 0;
    FixedRect e{};
    for (ItemObject* m : group->members) {
        const FixedRect r = spaceAlignRectOf(m);
        sumW += width(r), sumH += height(r);
        // The first member seeds the extreme, so the empty starting rectangle is not compared with
        // anything.
        if (sorted.empty() || replacesExtreme(type, r, e)) e = r;
        auto at = std::find_if(sorted.begin(), sorted.end(), [&](const Member& s) { return goesBefore(horizontal, r, s.rect); });
        sorted.insert(at, Member{m, r});
    }
    // Copies, not references; the early return for an empty group guarantees that both ends exist.
    const FixedRect f = sorted.front().rect, l = sorted.back().rect;
    FixedRect t = e;
    if (settings.relativeTo == kRelativeToItems) {
        // The target then runs from the first member's near edge to the farthest far edge, so the
        // first member stays and the others share what lies between. No offset is applied when the
        // reference is the items.
        if (distribute) t.top = f.top, t.left = f.left;
    } else {
        t = offsetTarget(settings, group, horizontal);
    }
    Fixed step = 0;
    if (distribute) {
        if (settings.spaceValue == kSpaceEvenly) {
            step = evenStep(type, t, f, l, sumW, sumH, n);
        } else {
            // Must run before the step is read, as it may lower settings.spaceValue. Even spacing
            // skips it because evenStep already fits the target.
            limitSpaceValue(settings, group, f, l, n, type, sumW, sumH);
            step = settings.spaceValue;
        }
    }

    DocumentRecord* document = documentForItem(group);
    // One record for the selection group keeps the whole run one undo step; undo puts
    // the members back and selects them again.
    UndoActionScope undo(kItemValuesUndoKind);
    beginUndoGroup(kItemValuesUndoKind, 0, group);
    bool failed = false;
    // Two views of the preceding member: its place before the run, for percentages of the old
    // distances, and its place after its move, for setting the next one.
    FixedRect previousBefore = f, previousAfter = f;
    for (size_t i = 0; i < sorted.size(); ++i) {
        Member& m = sorted[i];
        const FixedRect c = m.rect;
        Fixed d = 0;
        if (!distribute) {
            d = alignOffset(type, t, c);
        } else if (i == 0) {
            // The first member goes to the start of the target whatever is being distributed;
            // relative to the items this is no move.
            d = horizontal ? saturateToFixed(int64_t{t.left} - c.left) : saturateToFixed(int64_t{t.top} - c.top);
        } else {
            // As a percentage the step scales the old distance: 150 percent of a 20 gap gives 30.
            // Measuring from previousBefore keeps moves already made out of that distance.
            Fixed s = step;
            if (settings.spaceFormat == kPercentFormat && settings.relativeTo == kRelativeToItems)
                s = FixedMultiply(distributeDistance(type, c, previousBefore), step);
            // This brings the member level with the previous one's new place, and the space is
            // then added. If the previous one now ends at 40, this one starts at 70 and the gap is
            // 15, the move is 15 + 40 - 70 = -15, and it starts at 55.
            const int64_t moved = distributeEdge(type, previousAfter, true) - distributeEdge(type, c, false);
            d = saturateToFixed(int64_t{s} + (isCentreType(type) ? moved / 2 : moved));
        }
        previousBefore = c;
        if (d != 0) {
            notifyItemChange(m.item, 2, 0);
            roundToWholePoint(document, &d);
            // Taken after the rounding, so that a rollback reverses exactly the distance that was
            // moved.
            m.undo = -d;
            const uint16_t code = checkedMove(m.item, d, horizontal);
            notifyItemChange(m.item, 1, code == kTrackAccepted ? 1 : 0);
            if (code != kTrackAccepted) {
                // This member went back already; the earlier ones follow, last first.
                for (size_t k = i; k-- > 0;)
                    if (sorted[k].undo != 0)
                        moveItemBy(sorted[k].item, horizontal ? sorted[k].undo : 0, horizontal ? 0 : sorted[k].undo, true);
                // The break leaves the remaining members untouched. The group closed below is
                // still ended properly, then discarded.
                failed = true;
                break;
            }
        }
        // Measured again rather than computed, so the rounding of one member does not add up along
        // the row: the next one is placed from the true position.
        previousAfter = spaceAlignRectOf(m.item);
    }
    endUndoGroup();
    // After a rollback the members are back in their old places, so the group's bounds need no new
    // calculation.
    if (!failed) recalcGroupBounds(group, true, false);
    undo.discard = failed;
    undo.close();
    if (failed) return;
    refreshPaletteAfterMove();
}

}  // namespace

// Made on first use, with its destruction registered for cleanup. After destroySpaceAlignSettings
// the next call makes a new object, so don't hold the pointer across cleanup.
SpaceAlignSettings* spaceAlignSettings() {
    if (!gSettings && !gMakingSettings) {
        gMakingSettings = true;
        gSettings = new SpaceAlignSettings;
        addCleanupCallback(&destroySpaceAlignSettings);
        gMakingSettings = false;
    }
    return gSettings;
}

void destroySpaceAlignSettings() {
    delete gSettings;
    // Cleared so that a second call deletes null, which does nothing.
    gSettings = nullptr;
}

int32_t spaceAlignTypeOfCommand(SpaceAlignSettings& settings, int32_t command, int32_t* type) {
    // Repeating brings back the applied space or offset, whichever the last reference used, along
    // with the last type and reference. An open spacing pane is then given the same values.
    if (command == kRepeatSpaceAlignCommand) {
        if (settings.lastRelativeTo == kRelativeToItems) settings.spaceValue = settings.appliedSpace;
        else settings.offsetValue = settings.appliedOffset;
        *type = settings.lastType;
        settings.relativeTo = settings.lastRelativeTo;
        restoreOpenSpacingPaneValues(settings.relativeTo);
        return settings.relativeTo;
    }
    for (const CommandRow& row : kCommands) {
        if (row.command != command) continue;
        *type = settings.lastType = row.type;
        // The last type and reference are stored already when the command is looked up, so a
        // command whose move is refused can still be repeated.
        settings.lastRelativeTo = settings.relativeTo = row.relativeTo;
        return row.relativeTo;
    }
    *type = settings.lastType = -1;
    // An unknown command also resets lastType to -1; a repeat straight after it yields no valid
    // type and runs nothing.
    return settings.relativeTo;
}

bool runSpaceAlignCommand(SpaceAlignSettings& settings, int32_t command) {
    if (currentDocumentIndex < 0 || !currentDocument()) return false;
    ItemObject* item = currentItem();
    if (!item || !isRegisteredItem(item)) return false;
    int32_t type = -1;
    spaceAlignTypeOfCommand(settings, command, &type);
    // Rejects the -1 of an unknown command and of a repeat with nothing to repeat.
    if (type < 0 || type >= kSpaceAlignTypeCount) return false;
    if (isDistributeType(type)) distributeCurrentItem(settings, type);
    else alignCurrentItem(settings, type);
    // True means the command was carried out as an align or distribute; it does not promise that
    // an item moved.
    return true;
}

bool runSpaceAlignCommandOfSettings(int32_t command) { return runSpaceAlignCommand(*spaceAlignSettings(), command); }

void alignCurrentItem(SpaceAlignSettings& settings, int32_t type) {
    if (isFlaggedGroup(currentItem())) spaceAlignMembers(settings, type);
    else alignSingleItem(settings, type);
}

void distributeCurrentItem(SpaceAlignSettings& settings, int32_t type) {
    // A single item has no neighbours to be spaced from, so nothing happens without a flagged
    // group.
    if (isFlaggedGroup(currentItem())) spaceAlignMembers(settings, type);
}

// Without an outline the result is kEmptyFixedRect. The outline reference belongs to this function
// and is released before it returns.
FixedRect spaceAlignRectOf(const ItemObject* item) {
    FixedRect r = kEmptyFixedRect;
    ShapeHandle outline = ItemGetOutline(item);
    if (outline && *outline) shapeBounds(outline, &r);
    disposeHandleRef(&outline);
    return r;
}

int16_t spreadPageCount(const ItemObject* item) {
    // The kind test is what makes the cast to SpreadRecord below valid. 0 means that the item lies
    // on no spread.
    if (!item || !item->spreadLink || item->spreadLink->kind != kItemSpread) return 0;
    return spreadPageCount(*static_cast<const SpreadRecord*>(item->spreadLink));
}

void spaceAlignReferenceRect(const SpaceAlignSettings& settings, const ItemObject* item, FixedRect* out,
                             bool withPasteboard) {
    const RulerFrame f = rulerFrameOf(documentForItem(item));
    const int16_t pages = spreadPageCount(item);
    // The whole spread area: its pages with the pasteboard around them.
    const FixedRect spreadArea{0, 0, saturateToFixed(2 * int64_t{f.pasteboardHeight} + f.pageHeight),
                               saturateToFixed(2 * int64_t{f.pasteboardWidth} + int64_t{std::max<int16_t>(pages, 1)} * f.pageWidth)};
    // In this mode withPasteboard changes nothing: the spread's own bounds come back either way.
    if (settings.relativeTo == kRelativeToItems) {
        ItemGetBounds(item ? item->spreadLink : nullptr, out);
        // A spread without an outline of its own measures as its area.
        if (!hasBounds(*out)) *out = spreadArea;
        return;
    }
    // The item lies on a page when it meets the pages' area; its page is the one under
    // its origin, held to the spread's pages.
    const FixedRect r = spaceAlignRectOf(item);
    // The comparisons are strict, so an item that merely touches the pages from the pasteboard is
    // not on a page, nor is one with empty bounds. Such items are measured against the whole
    // spread area.
    const bool onPage = pages > 0 && hasBounds(r) && r.bottom > f.pasteboardHeight &&
                        r.top < int64_t{f.pasteboardHeight} + f.pageHeight && r.right > f.pasteboardWidth &&
                        r.left < int64_t{f.pasteboardWidth} + int64_t{pages} * f.pageWidth;
    if (!onPage) {
        *out = spreadArea;
        return;
    }
    const FixedPoint origin = itemPageOrigin(item);
    // An origin to the right of the last page would give an index past the end, hence the cap at
    // pages - 1.
    const int16_t page = std::min<int16_t>(pageIndexAt(f, saturateToFixed(int64_t{origin.h} - kStoredOffset)), static_cast<int16_t>(pages - 1));
    // A page-sized rectangle at the zero point, placed on the item's page.
    const int64_t top = int64_t{f.pasteboardHeight} + f.pageZero.v;
    // With a pasteboard of 100, pages 600 wide and the zero point at 0, page index 1 runs from 700
    // to 1300.
    const int64_t left = int64_t{f.pasteboardWidth} + int64_t{page} * f.pageWidth + f.pageZero.h;
    *out = {saturateToFixed(top), saturateToFixed(left), saturateToFixed(top + f.pageHeight), saturateToFixed(left + f.pageWidth)};
    if (withPasteboard)
        *out = {saturateToFixed(int64_t{out->top} - f.pasteboardHeight), saturateToFixed(int64_t{out->left} - f.pasteboardWidth),
                saturateToFixed(int64_t{out->bottom} + f.pasteboardHeight), saturateToFixed(int64_t{out->right} + f.pasteboardWidth)};
    if (settings.relativeTo == kRelativeToSpread) {
        // Widens the page's rectangle to the pages on both sides: index 1 of two pages goes from
        // 700 to 1300 to 100 to 1300. A pasteboard margin added above is kept.
        out->left = saturateToFixed(int64_t{out->left} - int64_t{page} * f.pageWidth);
        out->right = saturateToFixed(int64_t{out->right} + int64_t{pages - page - 1} * f.pageWidth);
    }
}

void applyReferenceOffset(const SpaceAlignSettings& settings, const ItemObject* item, bool horizontal, Fixed* offset,
                          int16_t format, FixedRect* rect) {
    // A positive offset pushes both edges outward and a negative one pulls them in, along one
    // axis. The extent is taken before the edges move, so a percentage refers to the original
    // size: 10 percent of 600 moves each edge by 60.
    const Fixed extent = horizontal ? width(*rect) : height(*rect);
    Fixed d = 0;
    if (format == kPercentFormat) {
        d = FixedMultiply(extent, *offset);
    } else {
        // An inward offset stops at half the extent, where the edges meet: -80 on a width of 100
        // becomes -50. Beyond that the rectangle would turn inside out.
        if (*offset < 0) *offset = std::max(*offset, static_cast<Fixed>(-(extent / 2)));
        // Outward vertical offsets stop at the pasteboard's height, found by comparing the
        // rectangle with and without it. Where the two are the same, as for an item off the pages,
        // the offset becomes 0.
        if (*offset > 0 && !horizontal) {
            FixedRect plain, grown;
            spaceAlignReferenceRect(settings, item, &plain, false);
            spaceAlignReferenceRect(settings, item, &grown, true);
            *offset = std::min(*offset, saturateToFixed(int64_t{plain.top} - grown.top));
        }
        d = *offset;
    }
    if (horizontal) rect->left = saturateToFixed(int64_t{rect->left} - d), rect->right = saturateToFixed(int64_t{rect->right} + d);
    else rect->top = saturateToFixed(int64_t{rect->top} - d), rect->bottom = saturateToFixed(int64_t{rect->bottom} + d);
}
