#include "items/text_wrap_region.h"

#include <algorithm>
#include <vector>

#include "document/document_record.h"
#include "document/layout_type_settings.h"
#include "geometry/fixed_matrix.h"
#include "geometry/shape_transform.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_queries.h"
#include "items/item_runaround.h"
#include "items/item_structure.h"
#include "items/line_frame_geometry.h"
#include "items/render_devices.h"
#include "items/stacking_order.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"

namespace {

constexpr uint16_t kPlainRectangleShape = 5;
// Bit 7 of the first record word hides an item from runaround unless bit 8 is set too.
constexpr uint16_t kRunaroundHiddenBit = 0x80, kRunaroundShownBit = 0x100;
// The runaround flags word: bit 2, its runaround is not the item's outline.
constexpr uint16_t kRunaroundNotOutline = 0x4;
// The wrap flags are the seventh 16-bit word of the record (offset 12): the low half of
// its fourth 32-bit word, whose high half (offset 14) holds the vertical alignment's
// disabled modes. Flag 0x8 is also the angle exemption of the runaround region.
constexpr uint32_t kWrapOverlapOnce = 0x2, kWrapClampOutsets = 0x4, kWrapAsRectangles = 0x8;
// From this format revision on, items of an anchored group wrap the group's own boxes.
constexpr int16_t kGroupWrapRevision = 13;
// Byte 2 of the document's merged change flags: text wraps around items without a
// runaround type.
constexpr uint8_t kWrapAllFlag = 0x08;

uint32_t wrapWord(const ItemObject* item) {
    if (!item || item->kind != kItemTextBox) return 0;
    const TextBoxPropertyRecord* r = textBoxPropertyRecord(textBoxPropertyIndex(item));
    return r ? r->words[3] : 0;
}

TextBoxItem* cachedBox(ItemObject* item) { return item && item->kind == kItemTextBox ? asTextBox(item) : nullptr; }

bool shownForRunaround(const ItemObject* item) {
    return !(item->firstFlags & kRunaroundHiddenBit) || (item->firstFlags & kRunaroundShownBit);
}

bool visibleForWrap(const ItemObject* item) { return itemVisibleInMode(nullptr, item) && shownForRunaround(item); }

RegionRef emptyShapeRegion() { return newRegionRef(kRegionFlagShape); }

bool rectWithin(const FixedRect& inner, const FixedRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// To whole points; a top or left edge below one point becomes 0.
FixedRect roundedToPoints(FixedRect r) {
    auto round = [](Fixed v) { return Fixed((int64_t(v) + 0x8000) & ~int64_t(0xFFFF)); };
    r = {round(r.top), round(r.left), round(r.bottom), round(r.right)};
    if (r.top < kFixedOne) r.top = 0;
    if (r.left < kFixedOne) r.left = 0;
    return r;
}

Fixed clampedFixed(int64_t v) { return Fixed(std::clamp<int64_t>(v, kFixedMin, kFixedMax)); }

// The leaves of the items in front of the box, nearest first: the members of its own
// groups that lie in front of it, then the items in front of its top-level item. Lists
// and members run from the back to the front; a group stands for its members (it keeps
// nothing free itself).
void addLeaves(ItemObject* item, std::vector<ItemObject*>* out) {
    if (item->kind != kItemGroup) {
        out->push_back(item);
        return;
    }
    for (ItemObject* member : item->members) addLeaves(member, out);
}

std::vector<ItemObject*> itemsInFront(ItemObject* box) {
    std::vector<ItemObject*> out;
    ItemObject* top = box;
    for (ItemObject* group = parentOfItem(top); group; top = group, group = parentOfItem(group)) {
        auto at = std::find(group->members.begin(), group->members.end(), top);
        if (at == group->members.end()) break;
        for (++at; at != group->members.end(); ++at) addLeaves(*at, &out);
    }
    if (top != topmostParent(box)) return out;
    for (ItemObject* p = top->next; p; p = p->next) addLeaves(p, &out);
    return out;
}

DocumentRecord* documentOf(const ItemObject& item) { return openDocumentRecord(item.documentId); }

// A shape region of the rectangle, or none for an empty one.
RegionRef rectShapeRegion(const FixedRect& r) {
    if (r.top >= r.bottom || r.left >= r.right) return emptyShapeRegion();
    return newRectRegionRef(&r, kRegionFlagShape);
}

}  // namespace

void TextWrapCache::clear() {
    disposeShapeRef(&region);
    region = nullptr;
    state = 0;
}

bool isOverlapOnceTextBox(const ItemObject* item) { return (wrapWord(item) & kWrapOverlapOnce) != 0; }
bool textBoxHasPropertyFlag4(const ItemObject* item) { return (wrapWord(item) & kWrapClampOutsets) != 0; }
bool textBoxHasPropertyFlag8(const ItemObject* item) { return (wrapWord(item) & kWrapAsRectangles) != 0; }

void setRunaroundCached(ItemObject* textBox, bool on) {
    if (TextBoxItem* box = cachedBox(textBox)) {
        uint8_t& state = box->runaroundCache.state;
        state = uint8_t(on ? state | kRunaroundCacheKept : state & ~kRunaroundCacheKept);
    }
}

void invalidateTextWrapCache(ItemObject* textBox) {
    if (TextBoxItem* box = cachedBox(textBox)) box->runaroundCache.state &= uint8_t(~kRunaroundCacheValid);
}

namespace {

void invalidateTree(ItemObject* item) {
    if (item->kind == kItemGroup) {
        for (ItemObject* member : item->members) invalidateTree(member);
        return;
    }
    invalidateTextWrapCache(item);
}

}  // namespace

void textWrapNeighbourChanged(ItemObject* item) {
    if (!item) return;
    invalidateTree(item);
    ItemObject* top = topmostParent(item);
    ItemObject* spread = top ? spreadOfItem(top) : nullptr;
    if (!spread || spread == item) return;
    // Boxes behind the item lie between the head of the list and it; the whole top-level
    // item is passed over too, for the boxes grouped with it.
    for (ItemObject* at = static_cast<SpreadRecord*>(spread)->firstItem; at; at = at->next) {
        invalidateTree(at);
        if (at == top) break;
    }
}

void textWrapSpreadChanged(ItemObject* item) {
    ItemObject* spread = item ? spreadOfItem(topmostParent(item)) : nullptr;
    if (!spread) return;
    for (ItemObject* at = static_cast<SpreadRecord*>(spread)->firstItem; at; at = at->next) invalidateTree(at);
}

bool hasRunaroundOutline(const ItemObject* item) {
    if (!item) return true;
    const ContourSpec contour = itemRunaroundContour(*item);
    return !((contour.flags & kRunaroundNotOutline) && contour.type > kRunaroundItem);
}

RegionRef textWrapRegion(ItemObject* box) {
    if (!box || !visibleForWrap(box)) return emptyShapeRegion();
    DocumentRecord* document = documentOf(*box);
    const bool wrapAll = document && (mergeDocumentChangeFlags(*document)->flags2[0] & kWrapAllFlag);
    const bool groupWrap = document && document->settings.formatRevision >= kGroupWrapRevision;
    const uint32_t flags = wrapWord(box);
    const bool textBox = box->kind == kItemTextBox;

    FixedRect area;
    ItemGetTextArea(box, &area);
    if (!hasLineShape(box) && needsComplexDrawing(box)) {
        FixedMatrix m;
        ItemGetTransform(box, &m);
        transformRectBounds(&area, area, m);
    }
    FixedRect outline;
    ItemGetBounds(box, &outline);
    const FixedRect boxBounds = roundedToPoints(outline);
    ColumnLayout columns(box);
    const int32_t columnCount = std::max<int32_t>(columns.columnCount(), 1);
    const int64_t gutter = columns.gutter();

    ItemObject* boxTop = topmostParent(box);
    RegionRef result;
    RegionRef once = emptyShapeRegion();
    RegionRef areaRegion = rectShapeRegion(area);
    for (ItemObject* p : itemsInFront(box)) {
        ItemObject* pTop = topmostParent(p);
        if (isAnchoredItem(pTop) && !(groupWrap && pTop == boxTop)) continue;
        ContourSpec contour = itemRunaroundContour(*p);
        const bool noWrap = contour.type == kRunaroundNone;
        if (noWrap && !wrapAll) continue;
        bool partial = true;
        // The neighbour's record is read, not changed: outsets taken as 0 live on a copy.
        if (textBox && (flags & kWrapClampOutsets) && !noWrap)
            for (int32_t& v : contour.values) v = std::max(v, 0);
        FixedRect pBounds;
        ItemGetBounds(p, &pBounds);
        const FixedRect pRounded = roundedToPoints(pBounds);
        const FixedRect grown{pRounded.top - std::max(contour.values[1], 0), pRounded.left - std::max(contour.values[0], 0),
                              pRounded.bottom + std::max(contour.values[3], 0),
                              pRounded.right + std::max(contour.values[2], 0)};
        if (textBox && (flags & kWrapOverlapOnce) && !noWrap) {
            if (rectWithin(grown, boxBounds)) {
                if (columnCount > 1) {
                    const int64_t width = (int64_t(boxBounds.right - boxBounds.left) - gutter * (columnCount - 1)) /
                                          columnCount;
                    const int64_t step = width + gutter;
                    const int64_t offset = int64_t(pRounded.left) - boxBounds.left;
                    const int64_t c = offset < 0 || step <= 0 ? 0 : offset / step * step;
                    if (c + width < int64_t(pRounded.right) - boxBounds.left) partial = false;
                }
            } else {
                partial = false;
            }
        }
        if (!visibleForWrap(p)) continue;

        RegionRef shape;
        if (textBox && (flags & kWrapAsRectangles) && (flags & kWrapClampOutsets)) {
            shape = rectShapeRegion(partial ? grown : pRounded);
        } else {
            // With wrap-all an item of type 0 wraps by its outline.
            if (noWrap) contour.type = kRunaroundItem;
            shape = itemRunaroundRegionOfContour({p, 0, 0, kRegionFlagShape, kFixedOne}, contour);
            if (shape.kind == kRegionShape && textBox && (flags & kWrapAsRectangles)) {
                IntRect r;
                if (regionRefBounds(shape.kind, shape.region, &r)) {
                    const FixedRect bounds{r.top * kFixedOne, r.left * kFixedOne, r.bottom * kFixedOne,
                                           r.right * kFixedOne};
                    disposeRegionRef(&shape);
                    shape = rectShapeRegion(bounds);
                }
            }
        }
        if (shape.kind != kRegionShape || regionRefIsEmpty(&shape) || !regionRefMeetsRect(&area, &shape)) {
            disposeRegionRef(&shape);
            continue;
        }
        bool notCounted = !partial;
        if (isOverlapOnceTextBox(box)) {
            notCounted = regionRefsIntersect(&once, &shape, nullptr) || !partial;
            unionRegionRef(&once, &shape, &once);
        }
        if (notCounted) {
            disposeRegionRef(&shape);
            continue;
        }
        regionRefsIntersect(&shape, &areaRegion, &shape);
        if (result.kind == kRegionNone) {
            result = shape;
        } else {
            unionRegionRef(&result, &shape, &result);
            disposeRegionRef(&shape);
        }
    }
    disposeRegionRef(&once);
    disposeRegionRef(&areaRegion);
    if (result.kind == kRegionNone) result = emptyShapeRegion();

    if (countHookHandlers(kHookTextWrapRegion) > 0) {
        TextWrapHookBlock block{};
        block.item = ObjectRefOf(box);
        block.region = uint64_t(reinterpret_cast<uintptr_t>(&result));
        callHookHandlers(-1, kHookTextWrapRegion, &block, 0, nullptr);
    }
    return result;
}

int32_t apiTextWrapRegion(ItemObject* item, RegionRef* out) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = textWrapRegion(item);
    return 0;
}

namespace {

// The matrix that takes page coordinates into the box's untransformed ones, or false when
// the box draws the simple way.
bool intoBoxCoordinates(const ItemObject* box, FixedMatrix* out) {
    if (!needsComplexDrawing(box)) return false;
    FixedMatrix m;
    ItemGetTransform(box, &m);
    return invertMatrix(&m, out) != nullptr;
}

// What lies around the box's interior, far enough out to cover any line of the box: for a
// turned or skewed box the lines of its text area reach past its corners.
RegionRef outsideInterior(const TextBoxItem& box, const FixedMatrix* into, bool steepSkew) {
    FixedRect bounds;
    itemBounds(box, &bounds);
    const int64_t size = std::max<int64_t>(int64_t(bounds.bottom) - bounds.top, int64_t(bounds.right) - bounds.left);
    int64_t reach = size * 3 / 2;
    if (steepSkew) reach += reach / 4;
    const Fixed r = clampedFixed(std::min<int64_t>(reach, kFixedMax / 4));
    FixedRect around{clampedFixed(int64_t(bounds.top) - r), clampedFixed(int64_t(bounds.left) - r),
                     clampedFixed(int64_t(bounds.bottom) + r), clampedFixed(int64_t(bounds.right) + r)};
    // The lines lie in the text area widened by the text's angle and skew and are drawn
    // through the text matrix, so the ring also covers that widened area as drawn (a steep
    // skew draws it far beyond the box's size), with a line's room to spare.
    if (Fixed angle, skew; textTurnOfBox(&box, &angle, &skew)) {
        FixedRect widened, drawn;
        ColumnLayout(&box).textArea(&widened);
        FixedMatrix m;
        ItemGetTextMatrix(&box, &m);
        transformRectBounds(&drawn, widened, m);
        constexpr int64_t kSpare = int64_t{72} << 16;
        const FixedRect reach{clampedFixed(int64_t(drawn.top) - kSpare), clampedFixed(int64_t(drawn.left) - kSpare),
                              clampedFixed(int64_t(drawn.bottom) + kSpare),
                              clampedFixed(int64_t(drawn.right) + kSpare)};
        RectUnion(around, reach, &around);
    }
    RegionRef outside = newRectRegionRef(&around, kRegionFlagShape);
    RegionRef interior;
    if ((box.shapeCode & kShapeSelectorMask) == kPlainRectangleShape) {
        FixedRect text;
        ItemGetTextArea(&box, &text);
        interior = rectShapeRegion(text);
    } else if (ShapeHandle shape = ItemGetOutline(&box)) {
        if (into) transformShape(shape, into);
        interior = regionRefFromShape(shape);
        // Free shapes take no text inset; the frame is inside the outline for every shape.
        const uint16_t code = box.shapeCode & kShapeSelectorMask;
        const bool freeShape = code == 3 || code == 4 || code == 10 || code == 11;
        const Fixed inset = frameFieldsOf(box).frameWidth + (freeShape ? 0 : box.textInsets.inset[0]);
        if (inset > 0) insetRegionRefFixed(&interior, inset, 0);
    }
    if (interior.kind != kRegionNone) subtractRegionRef(&outside, &interior, &outside);
    disposeRegionRef(&interior);
    return outside;
}

// What lies outside the box's own interior when its lines can reach past it (its text
// turned against it, or a shape other than a plain rectangle); none otherwise.
RegionRef interiorLimit(const TextBoxItem& box, const FixedMatrix* into) {
    Fixed angle, skew;
    const bool turned = textTurnOfBox(&box, &angle, &skew);
    if (!turned && (box.shapeCode & kShapeSelectorMask) == kPlainRectangleShape) return RegionRef{};
    return outsideInterior(box, into, skew > 50 * kFixedOne || skew < -50 * kFixedOne);
}

}  // namespace

RegionRef textBoxInteriorLimit(ItemObject* item) {
    TextBoxItem* box = cachedBox(item);
    if (!box || hasLineShape(box)) return emptyShapeRegion();
    FixedMatrix into;
    const bool complex = intoBoxCoordinates(box, &into);
    RegionRef limit = interiorLimit(*box, complex ? &into : nullptr);
    return limit.kind == kRegionNone ? emptyShapeRegion() : limit;
}

RegionRef textBoxRunaroundRegion(ItemObject* item) {
    TextBoxItem* box = cachedBox(item);
    if (!box || !visibleForWrap(box) || (box->firstFlags & kTextBoxNoRunaroundFlag) || hasLineShape(box))
        return emptyShapeRegion();
    TextWrapCache& cache = box->runaroundCache;
    ShapeHandle cached = cache.region;
    cache.region = nullptr;
    RegionRef answer;
    const bool kept = cache.state & kRunaroundCacheKept;
    if ((cache.state & kRunaroundCacheValid) && (!kept || cached)) {
        if (kept) {
            const RegionRef held = regionRefFromShape(cached);
            answer = copyRegionRef(&held);
        } else {
            answer = emptyShapeRegion();
        }
        cache.region = cached;
        return answer;
    }
    disposeShapeRef(&cached);

    answer = textWrapRegion(box);
    FixedMatrix into;
    const bool complex = intoBoxCoordinates(box, &into);
    if (complex && answer.kind == kRegionShape)
        if (ShapeHandle s = regionRefShape(answer)) transformShape(s, &into);
    if (RegionRef outside = interiorLimit(*box, complex ? &into : nullptr); outside.kind != kRegionNone) {
        if (answer.kind == kRegionShape) {
            unionRegionRef(&answer, &outside, &answer);
            disposeRegionRef(&outside);
        } else {
            disposeRegionRef(&answer);
            answer = outside;
        }
    }
    cache.state |= kRunaroundCacheValid;
    if (!regionRefIsEmpty(&answer) && answer.kind == kRegionShape) {
        cache.state |= kRunaroundCacheKept;
        RegionRef copy = copyRegionRef(&answer);
        cache.region = regionRefShape(copy);
    } else {
        cache.state &= uint8_t(~kRunaroundCacheKept);
    }
    return answer;
}
