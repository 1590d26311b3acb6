#include "items/item_geometry_services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/fixed_polygon.h"
#include "geometry/geometry_context.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_offset.h"
#include "geometry/shape_system_region.h"
#include "geometry/shape_transform.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "pictures/picture_contours.h"

namespace {

bool isEmptyRect(const FixedRect& r) { return r.top > r.bottom || r.left > r.right; }

void unionInto(FixedRect& into, const FixedRect& r) {
    if (isEmptyRect(r)) return;
    if (isEmptyRect(into)) {
        into = r;
        return;
    }
    // By value: the rectangle's fields are packed and may lie off their alignment.
    const Fixed top = into.top, left = into.left, bottom = into.bottom, right = into.right;
    const Fixed rTop = r.top, rLeft = r.left, rBottom = r.bottom, rRight = r.right;
    into = {std::min(top, rTop), std::min(left, rLeft), std::max(bottom, rBottom), std::max(right, rRight)};
}

Fixed saturatingAdd(Fixed a, Fixed b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<Fixed>(std::clamp<int64_t>(sum, kFixedMin, kFixedMax));
}

// How far the frame widens the outline's bounds on each side.
Fixed frameWidening(const ItemObject& item) {
    const Fixed widen = std::max(Fixed{item.geometry.words[0]}, Fixed{0});
    return hasLineShape(&item) ? saturatingAdd(widen, widen) : widen;
}

// The bounds of the untransformed outline, widened by the frame.
void ownBounds(const ItemObject& item, FixedRect* out) {
    itemBounds(item, out);
    if (isEmptyRect(*out)) return;
    const Fixed widen = frameWidening(item);
    *out = {saturatingAdd(out->top, -widen), saturatingAdd(out->left, -widen), saturatingAdd(out->bottom, widen),
            saturatingAdd(out->right, widen)};
}

}  // namespace

void ItemGetBounds(const ItemObject* item, FixedRect* out) {
    *out = kEmptyFixedRect;
    if (!item) return;
    if (item->kind != kItemGroup) {
        ownBounds(*item, out);
        return;
    }
    for (const ItemObject* member : item->members) {
        FixedRect r;
        ItemGetBounds(member, &r);
        if (ItemHasTransform(member) && !isEmptyRect(r)) {
            FixedMatrix m;
            ItemGetTransform(member, &m);
            transformRectBounds(&r, r, m);
        }
        unionInto(*out, r);
    }
}

FixedRect outlineRectOfBounds(const ItemObject& item, const FixedRect& bounds) {
    const int64_t widen = frameWidening(item);
    // Each side comes in by the frame, but never past the middle.
    const auto inset = [&](Fixed low, Fixed high, Fixed* outLow, Fixed* outHigh) {
        if (int64_t{high} - low >= 2 * widen) {
            *outLow = static_cast<Fixed>(low + widen), *outHigh = static_cast<Fixed>(high - widen);
        } else {
            *outLow = *outHigh = static_cast<Fixed>((int64_t{low} + high) / 2);
        }
    };
    Fixed top = 0, left = 0, bottom = 0, right = 0;
    inset(bounds.top, bounds.bottom, &top, &bottom);
    inset(bounds.left, bounds.right, &left, &right);
    return {top, left, bottom, right};
}

bool ItemHasTransform(const ItemObject* item) { return item && (item->rotation != 0 || item->skew != 0); }

void ItemGetTransform(const ItemObject* item, FixedMatrix* out) {
    identityMatrix(out);
    if (!ItemHasTransform(item)) return;
    FixedRect bounds;
    itemBounds(*item, &bounds);
    if (isEmptyRect(bounds)) bounds = {0, 0, 0, 0};
    const Fixed cv = bounds.top / 2 + bounds.bottom / 2, ch = bounds.left / 2 + bounds.right / 2;
    FixedMatrix toOrigin, turn, back;
    translationMatrix(-ch, -cv, &toOrigin);
    translationMatrix(ch, cv, &back);
    if (item->skew) {
        FixedMatrix skew;
        skewMatrix(item->skew, 0, &skew);
        concatMatrices(&toOrigin, &skew, &toOrigin);
    }
    rotationMatrix(item->rotation, &turn);
    concatMatrices(&toOrigin, &turn, out);
    concatMatrices(out, &back, out);
}

namespace {
ShapeHandle onPage(const ItemObject* item, ShapeHandle shape) {
    if (shape && ItemHasTransform(item)) {
        FixedMatrix m;
        ItemGetTransform(item, &m);
        transformShape(shape, &m);
    }
    return shape;
}
}  // namespace

ShapeHandle ItemGetOutline(const ItemObject* item) { return item ? onPage(item, itemOutlineShape(*item)) : nullptr; }

uint16_t wantedRegionKind(uint16_t wanted) {
    return wanted & kRegionFlagShape ? uint16_t{kRegionFlagShape} : uint16_t{kRegionFlagSystem};
}

namespace {
// The rules of the installed geometry context that an offset follows.
struct OffsetRules {
    const GeometryContext* context;
    int16_t level;
    bool followsDocument, scalesAboutOrigin;
    Fixed viewScale, documentScale;
    friend bool operator==(const OffsetRules&, const OffsetRules&) = default;
};

OffsetRules offsetRulesNow() {
    const GeometryContext& c = geometryContext();
    return {&c, c.formatLevel(), c.followsDocument(), c.scalesAboutOrigin(), c.viewScale(), c.documentScaleFactor()};
}

// The last insets of item outlines, each by the outline's bytes, the distance and the
// rules in force. An item's background and its frame (on screen and in print) ask for the
// same inset one after the other, and for a curved outline it is the costly part of
// drawing; the offset depends on nothing else, so a remembered answer is the same shape.
class RememberedInsets {
public:
    // Insets the shape in place as offsetShapeOutline does.
    void inset(ShapeHandle shape, Fixed d) {
        const OffsetRules rules = offsetRulesNow();
        const size_t size = size_t(HandleSize(shape));
        const uint8_t* bytes = *shape;
        for (const Entry& e : entries_)
            if (e.distance == d && e.rules == rules && e.outline.size() == size &&
                std::memcmp(e.outline.data(), bytes, size) == 0 &&
                HandleSetSizeChecked(shape, int32_t(e.inset.size())) == noErr) {
                std::memcpy(*shape, e.inset.data(), e.inset.size());
                return;
            }
        std::vector<uint8_t> outline(bytes, bytes + size);
        // Only a finished offset is kept: one that ran out of memory or was cancelled is not.
        if (offsetShapeOutline({shape, d, 0, 0, 0}) != noErr || geometryContext().cancelWord() != 0) return;
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % kEntries;
        e.outline = std::move(outline);
        e.inset.assign(*shape, *shape + HandleSize(shape));
        e.distance = d;
        e.rules = rules;
    }

private:
    static constexpr size_t kEntries = 4;
    struct Entry {
        std::vector<uint8_t> outline, inset;
        Fixed distance = 0;
        OffsetRules rules{};
    };
    Entry entries_[kEntries];
    size_t next_ = 0;
};

// Each thread keeps its own set, so that no lock is needed.
RememberedInsets& rememberedInsets() {
    thread_local RememberedInsets insets;
    return insets;
}

// The shape (owned, taken) moved inward by inset as a region of the wanted kind.
RegionRef insetRegionOf(ShapeHandle shape, Fixed inset, uint16_t wanted) {
    const uint16_t kind = wantedRegionKind(wanted);
    if (!shape || isEmptyShape(shape)) {
        disposeHandleRef(&shape);
        return newRegionRef(kind);
    }
    RegionRef region = regionRefFromShape(shape);
    if (inset != 0) {
        if (ShapeHandle own = region.kind == kRegionShape ? regionRefShape(region) : ShapeHandle(); own && *own)
            rememberedInsets().inset(own, inset);
        else
            insetRegionRefFixed(&region, inset, 0);
    }
    if (kind == kRegionFlagShape) return region;
    HRGN system = shapeToSystemRegion(nullptr, nullptr, regionRefShape(region), false);
    disposeRegionRef(&region);
    if (!system) return newRegionRef(kRegionFlagSystem);
    return RegionRef{kRegionSystem, static_cast<uint64_t>(system)};
}
}  // namespace

RegionRef ItemOutsetRegion(const ItemObject* item, Fixed inset, uint16_t wanted) {
    return insetRegionOf(ItemGetOutline(item), inset, wanted);
}

RegionRef ItemContourRegion(const ItemObject* item, Fixed inset, uint16_t wanted, bool dropInner) {
    constexpr Fixed kSmallContour = 4 << 16;
    ShapeHandle outline = ItemGetOutline(item);
    if (contourCount(outline) > 1) {
        // Which contours are inner ones is settled by normalising the outline again: the
        // nesting bits a transformed copy carries are stale.
        shapeHeader(outline)->flags = uint16_t(shapeHeader(outline)->flags & ~kShapeSimpleKnown);
        normaliseShape({&outline, 2, 0, 1});
        // No item is given: pruning every contour away leaves the region empty.
        pruneSmallContours(nullptr, &outline, kSmallContour, dropInner);
    }
    return insetRegionOf(outline, inset, wanted);
}

RegionRef ItemLineOutline(const ItemObject* item, Fixed outset, uint16_t wanted) {
    if (!item || !isLineShapeCode(item->shapeCode & kShapeCodeMask)) return ItemOutsetRegion(item, -outset, wanted);
    FixedPoint a, b;
    itemAnchorPoints(*item, &a, &b);
    const double dv = double(b.v) - a.v, dh = double(b.h) - a.h;
    const double length = std::hypot(dv, dh);
    const double half = double(std::max<Fixed>(item->geometry.words[0], 0)) + outset;
    if (length < 1.0 || half <= 0) return ItemOutsetRegion(item, -outset, wanted);
    // The unit normal of the segment, scaled to the half width.
    const double nv = -dh / length * half, nh = dv / length * half;
    const double corners[5][2] = {{a.v + nv, a.h + nh}, {b.v + nv, b.h + nh}, {b.v - nv, b.h - nh},
                                  {a.v - nv, a.h - nh}, {a.v + nv, a.h + nh}};
    constexpr int32_t kPoints = 5;
    Handle polygon = HandleNewClear(kFixedPolygonHeaderSize + kPoints * int32_t(sizeof(FixedPoint)));
    if (!polygon) return newRegionRef(wantedRegionKind(wanted));
    FixedPolygonHeader head{};
    head.size = static_cast<int16_t>(HandleSize(polygon));
    uint8_t* block = HandleAs<uint8_t>(polygon);
    std::memcpy(block, &head, sizeof head);
    auto* points = reinterpret_cast<FixedPoint*>(block + kFixedPolygonHeaderSize);
    for (int i = 0; i < kPoints; ++i) {
        const auto clampFixed = [](double x) {
            return static_cast<Fixed>(std::clamp(std::lround(x), long(kFixedMin), long(kFixedMax)));
        };
        points[i] = {clampFixed(corners[i][0]), clampFixed(corners[i][1])};
    }
    FixedPolygonUpdateBounds(polygon);
    FixedMatrix m;
    ItemGetTransform(item, &m);
    RegionRef region = newRegionRefFromPolygon(polygon, &m, false, false, wanted, 0x10000);
    HandleDispose(polygon);
    return region.kind == kRegionNone ? newRegionRef(wantedRegionKind(wanted)) : region;
}

Fixed itemFrameEdge(const ItemObject&, int16_t, int16_t, uint16_t* flags) {
    if (flags) *flags = 0;
    return 0;
}
