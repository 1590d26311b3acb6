#include "items/group_structure.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/project_window_context.h"
#include "items/anchored_items.h"
#include "items/current_item.h"
#include "items/item_chains.h"
#include "items/group_item.h"
#include "items/item_attributes.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_reference.h"
#include "items/item_structure.h"
#include "items/item_structure_undo.h"
#include "items/item_utilities.h"
#include "items/item_view_drawing.h"
#include "items/stacking_order.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "toolbox/api_error.h"
#include "undo/undo_stack.h"

namespace {

constexpr Fixed kDegrees90 = 90 << 16;
constexpr Fixed kDegrees360 = 360 << 16;
constexpr int16_t kItemChangeUndoKind = 8;
constexpr int16_t kUngroupUndoKind = 0;
constexpr uint16_t kShapeLine = 1;      // a straight line across: angle 0
constexpr uint16_t kShapeLineAt = 2;    // a straight line at its rotation
constexpr uint8_t kShapeRectangle = 5;

uint16_t shapeOf(const ItemObject* item) { return item->shapeCode & kShapeCodeMask; }
bool isStraightLine(const ItemObject* item) {
    const uint16_t code = shapeOf(item);
    return code == kShapeLine || code == kShapeLineAt;
}

bool isSelectionGroup(const ItemObject* group) { return isFlaggedGroup(group); }

// Whether a line at `angle` lies along or across the candidate: equal, or 90, 180 or
// 270 degrees from it.
bool lineSupports(Fixed angle, Fixed candidate) {
    Fixed d = (angle - candidate) % kDegrees360;
    if (d < 0) d += kDegrees360;
    return d % kDegrees90 == 0;
}

const std::vector<ItemObject*> membersConsidered(const ItemObject* group) {
    if ((group->groupFlags & kLeadMemberGroup) && !group->members.empty()) return {group->members.front()};
    return group->members;
}

double radians(Fixed degrees) { return degrees / 65536.0 * M_PI / 180.0; }

// A point (h, v) turned counter-clockwise on the page (v grows down) about a centre.
void turn(double& h, double& v, double ch, double cv, double angle) {
    const double dh = h - ch, dv = v - cv;
    h = ch + dh * std::cos(angle) + dv * std::sin(angle);
    v = cv - dh * std::sin(angle) + dv * std::cos(angle);
}

Fixed toFixed(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }

// Takes a top-level item's block out of its spread's chain; its spread link stays.
void takeOutOfChain(ItemObject* item) {
    ItemObject* start = blockStartOf(item);
    ItemObject* before = previousItem(start);
    auto* spread = static_cast<SpreadRecord*>(spreadOfItem(item));
    if (!spread) return;
    ItemObject*& into = before ? before->next : spread->firstItem;
    if (into != start) return;
    into = item->next;
    item->next = nullptr;
}

// The group's state bits after a member joined: the first member's two-bit state, 2 once
// members differ; the one-bit state only while every member has it.
void takeMemberState(ItemObject* group, const ItemObject* item) {
    uint16_t two = item->firstFlags & kTwoBitStateMask;
    uint16_t one = item->firstFlags & kOneBitStateMask;
    if (group->members.size() > 1) {
        if (two != (group->firstFlags & kTwoBitStateMask)) two = 2u << kTwoBitStateShift;
        one &= group->firstFlags;
    }
    group->firstFlags = static_cast<uint16_t>((group->firstFlags & ~kItemStateBits) | two | one);
}

// The item and the items anchored in its text, which stand just before it (in its
// group's members or its spread's chain), in their order; the item alone when the run
// cannot be followed.
std::vector<ItemObject*> itemWithAnchoredRun(ItemObject* item) {
    ItemObject* start = blockStartOf(item);
    if (start == item) return {item};
    if (const ItemObject* group = item->parent) {
        auto from = std::find(group->members.begin(), group->members.end(), start);
        auto to = std::find(group->members.begin(), group->members.end(), item);
        if (from == group->members.end() || to == group->members.end() || from > to) return {item};
        return std::vector<ItemObject*>(from, to + 1);
    }
    std::vector<ItemObject*> run;
    for (ItemObject* at = start; at != item; at = at->next) {
        if (!at) return {item};
        run.push_back(at);
    }
    run.push_back(item);
    return run;
}

}  // namespace

Fixed groupRotationOf(const ItemObject* group) {
    if ((group->groupFlags & kLeadMemberGroup) && !group->members.empty()) return group->members.front()->rotation;
    Fixed bestBox = 0, bestLine = 0;
    int32_t bestBoxCount = 0, bestLineCount = 0;
    for (const ItemObject* proposer : group->members) {
        const bool line = isStraightLine(proposer);
        if (line && bestBoxCount > 0) continue;
        const Fixed candidate = shapeOf(proposer) == kShapeLine ? 0 : proposer->rotation;
        if (line ? (candidate == bestLine && bestLineCount) : (candidate == bestBox && bestBoxCount)) continue;
        int32_t boxes = 0, lines = 0;
        for (const ItemObject* m : group->members) {
            if (!isStraightLine(m)) boxes += m->rotation == candidate;
            else if (shapeOf(m) == kShapeLine) lines += candidate == 0;
            else lines += lineSupports(m->rotation, candidate);
        }
        if (boxes > bestBoxCount || (boxes == bestBoxCount && boxes > 0 && candidate == 0)) {
            bestBox = candidate;
            bestBoxCount = boxes;
        }
        if (lines > bestLineCount || (lines == bestLineCount && lines > 0 && candidate == 0)) {
            bestLine = candidate;
            bestLineCount = lines;
        }
    }
    return bestBoxCount > 0 ? bestBox : bestLine;
}

FixedRect rotatedItemBounds(const ItemObject* item, Fixed frame) {
    FixedRect r;
    itemBounds(*item, &r);
    if (r.top > r.bottom || r.left > r.right) return r;
    const double ch = (1.0 * r.left + r.right) / 2.0, cv = (1.0 * r.top + r.bottom) / 2.0;
    double h[4] = {1.0 * r.left, 1.0 * r.right, 1.0 * r.right, 1.0 * r.left};
    double v[4] = {1.0 * r.top, 1.0 * r.top, 1.0 * r.bottom, 1.0 * r.bottom};
    // Lines carry their angle in their end points already.
    const Fixed own = isStraightLine(item) ? 0 : item->rotation;
    double top = 1e300, left = 1e300, bottom = -1e300, right = -1e300;
    for (int i = 0; i < 4; ++i) {
        turn(h[i], v[i], ch, cv, radians(own));
        turn(h[i], v[i], 0, 0, -radians(frame));
        top = std::min(top, v[i]);
        bottom = std::max(bottom, v[i]);
        left = std::min(left, h[i]);
        right = std::max(right, h[i]);
    }
    return {toFixed(top / 65536.0), toFixed(left / 65536.0), toFixed(bottom / 65536.0), toFixed(right / 65536.0)};
}

int32_t recalcGroupBounds(ItemObject* group, bool recurseUp, bool recurseDown) {
    if (!group || group->kind != kItemGroup) return kApiNoObject;
    if (recurseDown)
        for (ItemObject* member : group->members)
            if (member->kind == kItemGroup) recalcGroupBounds(member, false, true);
    const Fixed rotation = groupRotationOf(group);
    // The union in the group's own frame; its centre turned back gives the group's place.
    FixedRect u = kEmptyFixedRect;
    for (const ItemObject* member : membersConsidered(group)) {
        const FixedRect r = rotatedItemBounds(member, rotation);
        if (r.top > r.bottom || r.left > r.right) continue;
        u.top = std::min(u.top, r.top);
        u.left = std::min(u.left, r.left);
        u.bottom = std::max(u.bottom, r.bottom);
        u.right = std::max(u.right, r.right);
    }
    if (u.top <= u.bottom && u.left <= u.right) {
        double ch = (u.left + u.right) / 2.0, cv = (u.top + u.bottom) / 2.0;
        const double fromH = ch, fromV = cv;
        turn(ch, cv, 0, 0, radians(rotation));
        const Fixed dh = toFixed((ch - fromH) / 65536.0), dv = toFixed((cv - fromV) / 65536.0);
        const int32_t words[5] = {u.top + dv, u.left + dh, u.bottom + dv, u.right + dh, 0};
        // A group's outline is always its rectangle: a group that had none takes the code
        // first, so that the words place the rectangle rather than keep an old position.
        if (shapeOf(group) != kShapeRectangle) group->shapeCode = kShapeRectangle;
        group->setItemShape(words, nullptr);
    }
    const Fixed zero = 0;
    group->setItemField0(&rotation, nullptr);
    if (rotation == 0) group->setItemField1(&zero, nullptr);
    if (recurseUp && group->parent) recalcGroupBounds(group->parent, true, false);
    return 0;
}

int32_t moveRunIntoGroup(GroupItem& group, const std::vector<ItemObject*>& run, size_t at) {
    if (run.empty()) return 0;
    ItemObject* spread = spreadOfItem(run.back());
    if (auto* from = dynamic_cast<GroupItem*>(run.back()->parent)) {
        for (ItemObject* item : run) removeMember(*from, item, true);
    } else {
        takeOutOfChain(run.back());
    }
    const size_t had = group.members.size();
    for (ItemObject* item : run) {
        item->spreadLink = spread;
        if (int32_t code = addMember(group, item, true)) return code;
    }
    std::vector<ItemObject*>& members = group.members;
    if (at < had) std::rotate(members.begin() + std::ptrdiff_t(at), members.begin() + std::ptrdiff_t(had), members.end());
    return 0;
}

void moveRunIntoChain(const std::vector<ItemObject*>& run) {
    if (run.empty()) return;
    auto* from = dynamic_cast<GroupItem*>(run.back()->parent);
    auto* spread = static_cast<SpreadRecord*>(spreadOfItem(run.back()));
    if (!from || !spread) return;
    for (ItemObject* item : run) removeMember(*from, item, true);
    ItemObject** link = &spread->firstItem;
    while (*link) link = &(*link)->next;
    for (ItemObject* item : run) {
        item->spreadLink = spread;
        *link = item;
        link = &item->next;
    }
    *link = nullptr;
}

namespace {

// addItemToGroup, the run placed at the member place of `before` (last when it is no
// member), all inside the one undo step.
int32_t joinGroup(ItemObject* group, ItemObject* item, ItemObject* before, bool redraw) {
    ApiCall call;
    auto* g = dynamic_cast<GroupItem*>(group);
    if (!g || group->kind != kItemGroup) return call.fail(kApiNoObject);
    if (!item || item == group || item->kind == kItemSpread || isDescendantOf(group, item) ||
        item->itemDocumentId() != group->itemDocumentId() || spreadOfItem(item) != spreadOfItem(group))
        return call.fail(kApiOutOfRange);
    if (!isSelectionGroup(group) && itemEditLockOf(*group).isLocked()) return call.fail(kApiLocked);
    // The items anchored in the item's text go with it, just before it; a group anchored
    // there cannot take it.
    const std::vector<ItemObject*> run = itemWithAnchoredRun(item);
    if (std::any_of(run.begin(), run.end(), [&](ItemObject* at) { return at == group || isDescendantOf(group, at); }))
        return call.fail(kApiOutOfRange);
    if (g->members.size() + run.size() > static_cast<size_t>(INT16_MAX)) return call.fail(kApiStorageFailure);
    // The place of `before` among the members that stay where they are (the run may be
    // members already); past them all when it is no member.
    size_t at = SIZE_MAX;
    if (std::find(g->members.begin(), g->members.end(), before) != g->members.end()) {
        at = 0;
        for (ItemObject* m : g->members) {
            if (m == before) break;
            at += std::find(run.begin(), run.end(), m) == run.end();
        }
    }
    // The step keeps where the run stood, so that undo can put it back there rather than
    // only the group as it was.
    const bool undo = !isSelectionGroup(group);
    if (undo) beginUndoGroupWith(kItemChangeUndoKind, 0, group, [&](ItemObject*) {
        return new GroupJoinRecord(kItemChangeUndoKind, group, run);
    });
    const int32_t code = moveRunIntoGroup(*g, run, at);
    if (code == 0) {
        if (redraw) recalcGroupBounds(group, true, false);
        takeMemberState(group, item);
    }
    if (undo) endUndoGroup();
    return code ? call.fail(kApiStorageFailure) : 0;
}

}  // namespace

int32_t addItemToGroup(ItemObject* group, ItemObject* item, bool redraw) {
    return joinGroup(group, item, nullptr, redraw);
}

int32_t removeItemFromGroup(ItemObject* item, bool recalc) {
    auto* group = item ? dynamic_cast<GroupItem*>(item->parent) : nullptr;
    if (!group) return kApiOutOfRange;
    if (!isSelectionGroup(group) && itemEditLockOf(*group).isLocked()) return kApiLocked;
    const bool undo = !isSelectionGroup(group);
    if (undo) beginUndoGroup(kUngroupUndoKind, 0, group);
    // The item, with the items anchored in its text before it, goes back into the chain
    // just after its group (or into the group's own parent).
    const std::vector<ItemObject*> run = itemWithAnchoredRun(item);
    for (ItemObject* at : run) removeMember(*group, at, true);
    if (auto* parent = dynamic_cast<GroupItem*>(group->parent)) {
        for (ItemObject* at : run) addMember(*parent, at, true);
    } else {
        ItemObject* after = group->next;
        ItemObject* before = group;
        for (ItemObject* at : run) {
            at->spreadLink = group->spreadLink;
            before->next = at;
            before = at;
        }
        item->next = after;
    }
    if (group->members.size() == 1) {
        // The last member stands for the group it leaves, also in the views that show it.
        ItemObject* remaining = group->members.front();
        const bool wasCurrent = currentItem() == group;
        std::vector<LayoutView*> showing;
        for (LayoutView* view : viewRegistry().views())
            if (view->currentItem() == group) showing.push_back(view);
        ungroupItemOrCurrent(group);
        for (LayoutView* view : showing) view->setCurrentItem(remaining);
        if (wasCurrent) storeCurrentItem(remaining);
    } else if (recalc) recalcGroupBounds(group, true, false);
    if (undo) endUndoGroup();
    return 0;
}

namespace {

// The item that moves in the chain: the top-level item a member belongs to, a
// constrained member's group first.
ItemObject* stackingItemOf(ItemObject* item) {
    if (item && isMemberOfConstrainedGroup(item)) item = item->parent;
    return item ? topmostParent(item) : nullptr;
}

// The marks of a group in its document's view, taken away before the group moves and
// drawn again after it (a selection's members keep theirs).
void groupMarksInView(ItemObject* item, bool draw) {
    if (!item || item->kind != kItemGroup || isFlaggedGroup(item)) return;
    DocumentRecord* document = documentOfItem(item);
    if (!document || !document->layoutView) return;
    if (draw) drawItemMarksInView(*document->layoutView, item);
    else eraseItemMarksInView(*document->layoutView, item);
}

int32_t stackingMove(ItemObject* item, bool front, bool allTheWay) {
    ApiCall call;
    ItemObject* moving = stackingItemOf(item);
    if (!moving || !spreadOfItem(moving)) return call.fail(kApiNoObject);
    if (itemDocumentLocked(moving)) return call.fail(kApiLocked);
    UndoRecord* record = new ChainPositionRecord(kItemChangeUndoKind, moving);
    pushUndoRecord(record);
    groupMarksInView(moving, false);
    int32_t code;
    if (front) code = moveItemTowardTail(moving, allTheWay, true, nullptr, nullptr) ? 0 : kApiStorageFailure;
    else code = moveItemTowardHead(moving, allTheWay, nullptr, nullptr);
    groupMarksInView(moving, true);
    endUndoGroup();
    return code ? call.fail(code) : 0;
}

}  // namespace

int32_t addItemToGroupAt(ItemObject* group, ItemObject* item, ItemObject* before, bool redraw) {
    return joinGroup(group, item, before, redraw);
}

int32_t pairItems(ItemObject* item, ItemObject* leader) {
    if (!item || !leader || item == leader) return kApiNoObject;
    if (isInConstrainedGroup(item) || isInConstrainedGroup(leader)) return 0;
    suspendUndo(1);
    struct Resume {
        ~Resume() { suspendUndo(0); }
    } resume;
    ItemObject* current = currentItem();
    ItemObject* group = leader->parent;
    const bool leads = group && (group->groupFlags & kLeadMemberGroup) && group->members.front() == leader;
    int32_t code = 0;
    if (!leads) {
        GroupItem* made = nullptr;
        code = newGroupOnSpread(static_cast<SpreadRecord*>(spreadOfItem(leader)), &made);
        if (code != 0) return code;
        made->documentId = leader->itemDocumentId();
        // The pair takes the place of the leader (or of its former group) in the chain.
        ItemObject* former = leader->parent ? topmostParent(leader) : nullptr;
        ItemObject* place = former ? former : leader;
        takeOutOfChain(made);
        made->next = place->next;
        place->next = made;
        if (former) {
            // The former group keeps its other members, even a single one, inside the
            // pair, behind the leader, which leads.
            removeMember(*static_cast<GroupItem*>(leader->parent), leader, true);
            leader->spreadLink = made->spreadLink;
            code = addMember(*made, leader, true);
            if (code == 0) code = addItemToGroup(made, former, false);
        } else {
            code = addItemToGroup(made, leader, false);
        }
        made->groupFlags = static_cast<uint16_t>((made->groupFlags & ~kGroupFlagged) | kLeadMemberGroup);
        group = made;
    }
    if (code == 0) code = addItemToGroup(group, item, false);
    if (code == 0) recalcGroupBounds(group, true, false);
    storeCurrentItem(current);
    return code;
}

ItemObject* unlinkItem(ItemObject* item) {
    if (!item || item->parent || item->kind == kItemSpread) return nullptr;
    auto* spread = static_cast<SpreadRecord*>(spreadOfItem(item));
    if (!spread) return nullptr;
    ItemObject* start = blockStartOf(item);
    ItemObject* end = item;
    if (!hasItemPropertyFlag(item) && item->next && hasItemPropertyFlag(item->next)) end = item->next;
    ItemObject* before = previousItem(start);
    ItemObject*& into = before ? before->next : spread->firstItem;
    if (into != start) return nullptr;
    into = end->next;
    end->next = nullptr;
    return start;
}

bool swapItemPosition(ItemObject* item, ItemObject* before) {
    if (!item || item->parent || !spreadOfItem(item)) return false;
    ItemObject* after = before ? before : spreadOfItem(item);
    if (previousItem(blockStartOf(item)) == before) return false;
    notifyItemChange(item, kStackingAllEvent, 1);
    if (placeItemAfter(item, after) != 0) return false;
    notifyItemChange(item, kItemChangedEvent, 1);
    return true;
}

bool isDirectlyAbove(const ItemObject* item, const ItemObject* other) {
    if (!item || !other) return false;
    const ItemObject* top = topmostParent(const_cast<ItemObject*>(item));
    const ItemObject* below = topmostParent(const_cast<ItemObject*>(other));
    if (top == below || spreadOfItem(top) != spreadOfItem(below)) return false;
    const ItemObject* at = below->next;
    while (at && hasItemPropertyFlag(at) && at != top) at = at->next;
    return at == top;
}

int32_t moveGroupToSpread(ItemObject* group, ItemObject* spread) {
    if (!group || !spread || spread->kind != kItemSpread) return kApiNoObject;
    return placeItemAfter(group, spread);
}

bool itemDocumentLocked(const ItemObject* item) {
    const DocumentRecord* document = documentOfItem(item);
    return document && document->lockRegistry.isLocked();
}

int32_t bringForwardOrBackward(ItemObject* item, bool forward) { return stackingMove(item, forward, false); }

int32_t bringToFrontOrBack(ItemObject* item, bool toFront) { return stackingMove(item, toFront, true); }

int32_t recalcGroupBoundsEntry(ItemObject* item, bool recurseUp) {
    ApiCall call;
    if (!item || item->kind != kItemGroup) return call.fail(kApiNoObject);
    return recalcGroupBounds(item, recurseUp, false);
}

int32_t addToFrontGroup(ItemObject* item, bool redraw) {
    ApiCall call;
    LayoutView* view = frontLayoutView();
    if (!view) return call.fail(kApiNoObject);
    return addItemToGroup(view->currentItem(), item, redraw);
}

int32_t removeItemFromGroupInView(LayoutView* view, ItemObject* item, bool recalc) {
    ApiCall call;
    if (!view || !viewRegistry().holds(view)) return call.fail(kApiNoObject);
    if (!item || !dynamic_cast<GroupItem*>(item->parent)) return call.fail(kApiOutOfRange);
    const int32_t code = removeItemFromGroup(item, recalc);
    return code ? call.fail(code) : 0;
}

int32_t removeFromGroupInFrontView(ItemObject* item, bool recalc) {
    return removeItemFromGroupInView(frontLayoutView(), item, recalc);
}

bool removeFromGroupInEveryView(ItemObject* item) {
    ItemObject* group = item ? item->parent : nullptr;
    if (!group) return false;
    for (LayoutView* view : viewRegistry().views())
        if (view->currentItem() == group) return removeItemFromGroupInView(view, item, true) == 0;
    return false;
}
