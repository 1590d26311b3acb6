/*
 * Decides whether a click hits an item and on which part, and answers related questions about an
 * item's visibility, kind, type text, parents and document. A click goes from hitTestItem, which
 * handles the pending tool, flagged groups and hooks, to viewHitTestItem, which turns the pixel
 * into a page point and tests it against regions made from the outline. Groups are mostly answered
 * by walking their members, either one level down or to the leaves. The pending tool, its option
 * flags and the installed hit routine are shared state that changes what a click does.
 */
#include "items/item_hit_testing.h"

#include <cstring>
#include <utility>

#include "attributes/handler_set.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "geometry/region_ref.h"
#include "items/anchored_items.h"
#include "items/current_item.h"
#include "items/frame_drawing.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/line_frame_geometry.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "document/layout_view.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "undo/box_contents.h"

uint8_t toolOptionFlags = 0;

namespace {

// 1.0 in 16.16 fixed point.
constexpr Fixed kOne = 0x10000;
constexpr int16_t kToolTakingHits = 2;
constexpr uint16_t kFlaggedGroup = 0x0001, kLeadMemberGroup = 0x0002;
constexpr uint16_t kStateHidden = 0x0080, kCacheListMark = 0x0400;
// How far from a line (in device pixels) a click still hits it.
constexpr Fixed kLineSlop = 2 * kOne;

// Null until a routine is installed; hitTestItem calls it in place of testing the item.
ToolHitRoutine toolHitRoutine = nullptr;

uint16_t shapeSelector(const ItemObject* item) { return item->shapeCode & kShapeSelectorMask; }
bool isLineLike(const ItemObject* item) {
    const uint16_t code = shapeSelector(item);
    return code >= 1 && code <= 4;
}
bool isBox(const ItemObject* item) {
    return shapeSelector(item) >= 5 && item->kind != kItemSpread && item->kind != kItemGroup;
}

// A group's fields, read from the group default for the prototype.
const ItemObject* groupFieldsOf(ItemObject* item) {
    GroupItem* group = asGroupItem(item);
    return group ? static_cast<const ItemObject*>(group) : item;
}

// Disposes the region it is given, so a newly made one can be passed straight in and must not be
// used afterwards.
bool inRegion(RegionRef region, FixedPoint p) {
    const bool in = regionRefContainsPoint(&p, &region);
    disposeRegionRef(&region);
    return in;
}

uint16_t preferenceWord(int32_t offset) {
    // The low byte is stored first: bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(appPreferenceByte(offset) | appPreferenceByte(offset + 1) << 8);
}

void summariseFirst(const ItemObject* m, ItemKindSummary& s) {
    s.kind = m->kind;
    s.lines = isLineLike(m);
    s.boxes = shapeSelector(m) >= 5 && m->kind != kItemSpread && m->kind != kItemGroup;
}

// Narrows the summary by one more item. Kind falls to 0 once two kinds differ, and lines and boxes
// can only go from true to false.
void summariseNext(const ItemObject* x, ItemKindSummary& s) {
    if (x->kind != s.kind) s.kind = 0;
    if (isLineLike(x) != s.lines) {
        s.lines = false;
        // Text boxes of line shape and of box shape share a kind but are not alike, so a mix of
        // them has no common kind.
        if (s.kind == kItemTextBox) s.kind = 0;
    }
    if (s.boxes && !isBox(x)) s.boxes = false;
}

// Depth first, in member order; groups themselves are not added, so an empty group adds nothing.
void collectLeaves(ItemObject* item, std::vector<ItemObject*>& out) {
    if (item->kind == kItemGroup) {
        for (ItemObject* m : item->members) collectLeaves(m, out);
        return;
    }
    out.push_back(item);
}

}  // namespace

// Hands back the previous routine, so that a caller can put it back later.
ToolHitRoutine setToolHitRoutine(ToolHitRoutine routine) { return std::exchange(toolHitRoutine, routine); }

FixedPoint pagePointOfPixel(const LayoutView* view, IntPoint pixel) {
    const Fixed scale = view ? view->viewScale() : kOne;
    const Fixed s = scale > 0 ? scale : kOne;
    // Takes the middle of the pixel and scales about the page origin at 1.0, which therefore stays
    // put at any scale. Pixel 101 at scale 2.0 gives (101.5 - 1) / 2 + 1 = 51.25. The vertical
    // value comes first.
    return {FixedDivide((pixel.v << 16) + kOne / 2 - kOne, s) + kOne, FixedDivide((pixel.h << 16) + kOne / 2 - kOne, s) + kOne};
}

// A group is hit when a member is, the first in member order winning. Sets only hit->part, and
// only on a hit; hit->item is left to the caller.
bool viewHitTestItem(LayoutView* view, ItemObject* item, HitRecord* hit, int16_t mode) {
    if (!item || !hit) return false;
    if (item->kind == kItemGroup) {
        for (ItemObject* m : item->members)
            if (viewHitTestItem(view, m, hit, mode)) return true;
        return false;
    }
    const Fixed scale = view ? view->viewScale() : kOne;
    const Fixed s = scale > 0 ? scale : kOne;
    const FixedPoint p = pagePointOfPixel(view, hit->where);
    if (isLineLike(item)) {
        // Dividing by the scale keeps the slop at two pixels on screen: 1.0 on the page at scale
        // 2.0, 4.0 at scale 0.5.
        if (!inRegion(ItemLineOutline(item, FixedDivide(kLineSlop, s), kRegionFlagShape), p)) return false;
        hit->part = kHitFrame;
        return true;
    }
    if (!inRegion(ItemOutsetRegion(item, 0, kRegionFlagShape), p)) return false;
    const Fixed width = frameFieldsOf(*item).frameWidth;
    // The point is already known to lie within the outline, so it is on the frame if it falls
    // outside the outline moved in by the frame width. Without a frame it is content.
    hit->part = width > 0 && !inRegion(ItemOutsetRegion(item, width, kRegionFlagShape), p) ? kHitFrame : kHitContent;
    return true;
}

bool hitTestItem(LayoutView* view, ItemObject* item, HitRecord* hit, int16_t mode) {
    if (!hit) return false;
    // While this tool is pending, the routine gets the record and the answer is false even if an
    // item lies under the point. The test comes before the null check, so the routine also runs
    // without an item.
    if (pendingTool == kToolTakingHits && !(toolOptionFlags & kToolOptionHitsItems)) {
        if (toolHitRoutine) toolHitRoutine(hit);
        return false;
    }
    if (!item) return false;
    if (item->kind == kItemGroup && (groupFieldsOf(item)->groupFlags & kFlaggedGroup)) {
        GroupItem* group = asGroupItem(item);
        for (ItemObject* member : item->members) {
            // Stored before the test, so that a nested flagged group can overwrite it with its own
            // member: the innermost one remains. After a miss it still names the last member
            // tried, so only the answer tells of a hit.
            hit->item = ObjectRefOf(member);
            if (hitTestItem(view, member, hit, mode)) {
                // The group remembers the member that was hit.
                if (group) group->groupValue1 = static_cast<int32_t>(hit->item);
                return true;
            }
        }
        return false;
    }
    bool answer = viewHitTestItem(view, item, hit, mode);
    // Handlers are asked only about a hit, so they can change its part or turn it into a miss, but
    // cannot make a miss a hit.
    if (answer && countHookHandlers(kHookItemHit) > 0) {
        ItemHitHookBlock block{};
        block.item = ObjectRefOf(item);
        block.part = hit->part;
        callHookHandlers(-1, kHookItemHit, &block, 0, nullptr);
        if (block.answered) {
            hit->part = block.part;
            answer = block.hit != 0;
        }
    }
    return answer;
}

bool hitTestItemInOwnView(ItemObject* item, HitRecord* hit) {
    return hitTestItem(item ? layoutViewOfDocument(item->documentId) : nullptr, item, hit, 0);
}

bool itemShownInView(const LayoutView* view, const ItemObject* item) {
    if (!item) return false;
    // A marked item is never shown, not even as the current item.
    if (item->thirdFlags & kCacheListMark) return false;
    if (!(item->firstFlags & kStateHidden)) return true;
    // A hidden item is shown only as the current item or a host around it.
    ItemObject* current = view ? view->currentItem() : nullptr;
    // Without a view there is no current item to compare with, so a hidden item is not shown.
    if (!current) return false;
    return item == current || item == current->parent || item == topmostParent(current) ||
           item == outermostAnchorHost(current);
}

// Goes down to the leaves; a group's own flags are not looked at, and an empty group counts as
// shown.
bool allMembersShown(const LayoutView* view, const ItemObject* item) {
    if (!item) return false;
    if (item->kind != kItemGroup) return itemShownInView(view, item);
    for (const ItemObject* m : item->members)
        if (!allMembersShown(view, m)) return false;
    return true;
}

ItemObject* firstLeafItem(ItemObject* group) {
    if (!group || group->members.empty()) return nullptr;
    ItemObject* m = group->members.front();
    if (m->kind != kItemGroup) return m;
    // A constrained group answers with its first member as it is, even if that is a group, or with
    // itself when empty. Other groups are resolved and searched further.
    if (m->constrained) return m->members.empty() ? m : m->members.front();
    return firstLeafItem(resolvePrototypeItem(m));
}

void askListenersWithoutCurrentItem(LayoutView* view, int32_t value) {
    if (!view) return;
    DocumentRecord* record = openDocumentRecord(view->documentId());
    if (!record) return;
    ItemObject* saved = currentItem();
    // Listeners must find no current item during the broadcast; the saved one is put back once it
    // is over.
    storeCurrentItem(nullptr);
    ViewValueQuery query(view, value);
    broadcastNotification(*record, query);
    storeCurrentItem(saved);
}

bool collectFromListeners(ItemListQuery& query, DocumentRecord& document, ItemObject* item) {
    // Only growth during this broadcast counts, so the query may arrive with items already in it.
    const size_t before = query.items.size();
    ItemObject* saved = std::exchange(query.item, item);
    broadcastNotification(document, query);
    query.item = saved;
    return query.items.size() > before;
}

// Tries in turn the item's own word, the hooks and the tables; -1 means no text. A lead-member
// group is first replaced by its first member.
int32_t itemTypeTextId(ItemObject* item) {
    if (!item) return -1;
    if (item->kind == kItemGroup && (groupFieldsOf(item)->groupFlags & kLeadMemberGroup) && !item->members.empty())
        item = item->members.front();
    if (item->kind == kItemLine) {
        if (auto* five = dynamic_cast<Kind5Item*>(item)) return static_cast<int32_t>(five->wordA);
    }
    ItemTypeTextHookBlock block{};
    block.item = ObjectRefOf(item);
    // Preset so that an unanswered block can be told apart; the tables are then used.
    block.answer = -1;
    callHookHandlers(-1, kHookItemTypeText, &block, 0, nullptr);
    if (block.answer != -1) return block.answer;
    // Type texts by shape code 1 to 11: plain items, text boxes, picture boxes.
    static constexpr int32_t kPlain[] = {8412, 8411, 8408, 8457, 8449, 8450, 8451, 8452, 8453, 8447, 8455};
    static constexpr int32_t kText[] = {8459, 8458, 8461, 8460, 8405, 8442, 8443, 8444, 8445, 8447, 8446};
    static constexpr int32_t kPicture[] = {-1, -1, -1, -1, 8404, 8407, 8416, 8415, 8417, 8440, 8406};
    const uint16_t code = shapeSelector(item);
    // Keeps code - 1 within the eleven entries. A text box of shape code 5 gives kText[4], 8405.
    if (code < 1 || code > 11) return -1;
    switch (item->kind) {
    case kItemPlain: return kPlain[code - 1];
    case kItemTextBox: return kText[code - 1];
    case kItemPictureBox: return kPicture[code - 1];
    default: return -1;
    }
}

uint32_t itemAuxDataPointer(const ItemObject* item) {
    if (!item) return 0;
    const ContourSpec contour = itemRunaroundContour(*item);
    const bool kindTakes = item->kind == kItemPlain || item->kind == kItemTextBox || item->kind == kItemPictureBox ||
                           item->kind == kItemLine;
    if (contour.type <= 1 || !(isLineLike(item) || kindTakes)) return 0;
    return contour.auxData[0];
}

// One requested test that succeeds is enough; with no flags set nothing matches.
bool itemMatchesFilter(ItemObject* item, uint32_t flags) {
    if (!item) return false;
    if ((flags & kFilterFreeContour) && hasFreeContourShape(item)) return true;
    if ((flags & kFilterPicture) && item->kind == kItemPictureBox && pictureBoxHasPicture(item)) return true;
    return (flags & kFilterAuxData) && itemAuxDataPointer(item) != 0;
}

int32_t setItemShapeHandle(ItemObject* item, ShapeHandle shape) {
    if (!item) return 0;
    // Works on a copy of the outline words and replaces only the first, so the other four reach
    // setItemShape unchanged.
    int32_t words[5];
    std::memcpy(words, item->outline, sizeof words);
    words[0] = static_cast<int32_t>(shape.ref());
    return item->setItemShape(words, nullptr);
}

int32_t documentIdOfItem(const ItemObject* item) { return item ? item->documentId : -1; }

DocumentIndex documentIndexOfItem(const ItemObject* item) {
    // The table is checked before it is fetched; an unbuilt table and an unknown document both
    // answer -1.
    if (!item || !documentTableBuilt()) return -1;
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(documentIdOfItem(item));
    return table.isValidDocumentIndex(index) ? index : DocumentIndex(-1);
}

ProjectObject* projectOfItem(const ItemObject* item) {
    DocumentRecord* record = item ? openDocumentRecord(item->documentId) : nullptr;
    return record ? record->project : nullptr;
}

// With the preference bit clear this is false for all items; with it set, true for those not
// shaped as lines.
bool itemOptionDisabled(const ItemObject* item) {
    if (!(preferenceWord(kPrefItemOptionWord) & kPrefItemOptionBit)) return false;
    return item && !isLineLike(item);
}

ItemTypeMask itemTypeMask(const ItemObject* item) {
    const uint16_t word = preferenceWord(kPrefItemOptionWord);
    // With the bit clear the item does not matter: the mask is the word's top seven bits, moved
    // down to bit 0.
    if (!(word & kPrefItemOptionBit)) return {false, static_cast<uint32_t>(word >> 9)};
    if (!item) return {false, 0};
    // Line shapes are marked by shape code, so code 3 gives mask 8; other items below are marked
    // by kind.
    if (isLineLike(item)) return {false, 1u << shapeSelector(item)};
    return {item->kind == kItemTextBox || item->kind == kItemLine, 1u << item->kind};
}

// Looks one level down, so a nested group counts as a single member. An empty group is summarised
// as itself.
ItemKindSummary itemKindSummary(const ItemObject* item) {
    ItemKindSummary s;
    if (!item) return s;
    if (item->kind != kItemGroup || item->members.empty()) {
        summariseFirst(item, s);
        return s;
    }
    summariseFirst(item->members.front(), s);
    for (size_t i = 1; i < item->members.size(); ++i) summariseNext(item->members[i], s);
    return s;
}

ItemKindSummary itemTreeKindSummary(ItemObject* item) {
    ItemKindSummary s;
    if (!item) return s;
    std::vector<ItemObject*> leaves;
    collectLeaves(item, leaves);
    if (leaves.empty()) return s;
    // A leaf inside a constrained group is represented by that group's first member, so the
    // group's other members do not make the summary mixed.
    auto stand = [](ItemObject* x) {
        ItemObject* group = constrainedMemberGroup(x);
        return group != x && group && !group->members.empty() ? group->members.front() : x;
    };
    summariseFirst(stand(leaves.front()), s);
    // Stops once kind, lines and boxes are all cleared, since further items could not bring them
    // back.
    for (size_t i = 1; i < leaves.size() && (s.boxes || s.lines || s.kind); ++i) summariseNext(stand(leaves[i]), s);
    return s;
}

// Checks direct members only; an empty group passes.
bool allMembersOrdinary(ItemObject* group) {
    if (!group) return false;
    for (ItemObject* m : group->members)
        if (!isOrdinaryItem(m)) return false;
    return true;
}

bool allStraightLines(const ItemObject* item) {
    if (!item) return false;
    if (hasStraightLineShape(item)) return true;
    if (item->kind != kItemGroup) return false;
    for (const ItemObject* m : item->members)
        if (!allStraightLines(m)) return false;
    return true;
}

// Climbs from the parent and keeps overwriting the answer, so the outermost match below stop wins.
// Null when no parent has an opacity under 1.0.
ItemObject* outermostParentBelowOne(ItemObject* item, const ItemObject* stop) {
    ItemObject* answer = nullptr;
    for (ItemObject* p = item ? parentOfItem(item) : nullptr; p && p != stop; p = parentOfItem(p))
        if (p->backgroundOpacity < kOne) answer = p;
    return answer;
}

ItemObject* outermostLargeGroup(ItemObject* item) {
    ItemObject* p = item ? parentOfItem(item) : nullptr;
    if (!p) return nullptr;
    // The nearest parent is judged by opacity alone; those further out must also be no flagged
    // group and have no property that keeps outside. The last match, the outermost, is returned.
    ItemObject* answer = p->backgroundOpacity < kOne ? p : nullptr;
    for (ItemObject* a = parentOfItem(p); a; a = parentOfItem(a)) {
        const ItemPropertyRecord* r = itemPropertyRecord(itemPropertyIndex(a));
        const bool keepsOutside = r && (r->flagByte & kPropertyKeepsOutside);
        if (a->backgroundOpacity <= 0xFFFF && !(a->kind == kItemGroup && (a->groupFlags & kFlaggedGroup)) && !keepsOutside)
            answer = a;
    }
    return answer;
}

int32_t itemHasListeners(const ItemObject* item, uint32_t eventBit, uint8_t* out) {
    ApiCall call;
    if (!item) return call.fail(4);
    if (!out) return call.fail(6);
    *out = 0;
    for (uint32_t n = 0; n <= 20; ++n) {
        // Matches only a single bit from 0 to 20: 8 looks up key 3, while 12 matches nothing and
        // leaves the answer 0 without an error.
        if (eventBit != (1u << n)) continue;
        const auto found = item->listeners.find(n);
        *out = found != item->listeners.end() && !found->second.empty();
    }
    return 0;
}

int32_t apiHandlerSetItemCount(HandlerSet* set, int32_t selector, int32_t* out) {
    ApiCall call;
    if (!set) return call.fail(4);
    // Each missing argument fails with its own number, and nothing is written to out. Selector 0
    // is passed on as true, other values as false.
    if (!out) return call.fail(5);
    *out = handlerSetItemCount(*set, selector == 0);
    return 0;
}

int32_t apiHandlerSetItems(HandlerSet* set, int32_t selector, Handle items, int32_t* out) {
    ApiCall call;
    if (!set) return call.fail(4);
    if (!items) return call.fail(6);
    if (!out) return call.fail(7);
    *out = handlerSetItems(*set, selector == 0, items);
    return 0;
}

void initItemHitRecord(ItemHitRecord* record) {
    if (!record) return;
    *record = ItemHitRecord{};
    // Set after the full reset, which would otherwise overwrite these three starting values; the
    // parameter starts at -1.0 in fixed point.
    record->contour = -1;
    record->parameter = -kOne;
    record->handleValue = kNoHandleValue;
}
