/*
 * Computes where a picture lies, what clips it and which region its box keeps free of text. The
 * placement is worked out in doubles from the picture's bounds, scale, angle, skew and flips, then
 * turned into a fixed-point matrix that carries a copy of the clipping path into page space, where
 * it may be cut to the picture's area and scaled. The runaround side takes its path from the box,
 * or makes one from the clipping path or the picture on first use, and caches the resulting
 * region. Its shared state is the box's contour record, `ownedRunaroundPath` and the cached
 * regions. The contour is read as a copy and takes effect only when written back, so a copy read
 * before another function's write is stale.
 */
#include "pictures/boxes/picture_outlines.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "colour/colour_list.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "geometry/shape_offset.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_contents.h"
#include "pictures/picture_contours.h"
#include "geometry/fixed_polygon.h"
#include "geometry/shape_handle.h"
#include "geometry/shape_system_region.h"
#include "geometry/shape_transform.h"
#include "items/item_accessors.h"
#include "items/item_geometry_services.h"
#include "items/item_hit_testing.h"
#include "items/item_predicates.h"
#include "items/item_object.h"
#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_preview.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/picture_silhouette.h"
#include "geometry/shape_bounds.h"
#include "toolbox/fixed_math.h"

namespace {

// A range test, so it relies on the shape kinds lying between kRegionSystem and kRegionPath in
// numeric order.
bool usable(const RegionRef& r) { return r.kind >= kRegionSystem && r.kind <= kRegionPath; }

PictureBoxItem* asPictureBox(ItemObject* item) {
    return item && item->kind == kItemPictureBox ? static_cast<PictureBoxItem*>(item) : nullptr;
}

// The runaround path through the item's transform, as the wanted kind.
RegionRef pathRegion(ItemObject& item, ShapeHandle path, uint16_t flags) {
    // The path stays the caller's in both branches: the system branch only reads it, the other one
    // transforms a duplicate.
    if (!path) return {};
    FixedMatrix m;
    ItemGetTransform(&item, &m);
    if (flags & kRegionFlagSystem) {
        HRGN region = shapeToSystemRegionPlain(path, &m, false);
        return region ? RegionRef{kRegionSystem, uint64_t(region)} : RegionRef{};
    }
    // transformShape works in place, so without the duplicate each call would move the stored path
    // once more.
    ShapeHandle copy = path;
    duplicateShapeInPlace(&copy);
    if (!copy) return {};
    transformShape(copy, &m);
    return regionRefFromShape(copy);
}

constexpr double kFixedUnit = 65536.0;

// The renderer's constants: the resolution is taken in units of 72 dots, and the hair
// the clipping path is moved in by is a quarter of a device pixel, none under 1/256 point.
constexpr double kResolutionUnit = 72.0;
constexpr double kInsetPixels = 0.25;
constexpr double kMinimumInset = 1.0 / 256.0;
// A path with this many contours or more is used as it stands, without the inset.
constexpr int kMaximumInsetContours = 200;

CanvasMatrix scaledBy(const CanvasMatrix& m, double s) { return {m.a * s, m.b * s, m.c * s, m.d * s, m.tx * s, m.ty * s}; }

// Answers false, with `out` untouched, when a rounded entry does not fit 32 bits. In 16.16 that is
// a value from 32768 up or below -32768, so a far offset can fail as well as a large scale.
bool toFixedMatrix(const CanvasMatrix& m, FixedMatrix* out) {
    Fixed v[6];
    const double in[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    for (int i = 0; i < 6; ++i) {
        const double f = std::round(in[i] * kFixedUnit);
        // The negated form also refuses NaN, for which both comparisons are false.
        if (!(f >= double(INT32_MIN) && f <= double(INT32_MAX))) return false;
        v[i] = static_cast<Fixed>(f);
    }
    *out = FixedMatrix{0, v[0], v[1], v[2], v[3], v[4], v[5]};
    // The kind is derived from the finished entries, so it can be set only after they are in
    // place.
    out->kind = classifyMatrix(*out);
    return true;
}

// Falls back to 1:1 (0x10000) when the document is not open or has no layout view.
Fixed viewScaleOfItem(const ItemObject& item) {
    const DocumentRecord* document = openDocumentRecord(item.itemDocumentId());
    return document && document->layoutView ? document->layoutView->viewScale() : Fixed(0x10000);
}

// A page-space shape as the wanted kind at the scale: a system region of pixels, or the
// shape itself scaled. Takes the shape.
RegionRef shapeAtScale(ShapeHandle shape, Fixed scale, uint16_t flags) {
    if (!shape) return {};
    if (flags & kRegionFlagSystem) {
        FixedMatrix m;
        scalingMatrix(scale, scale, &m);
        HRGN region = shapeToSystemRegionPlain(shape, &m, false);
        // The region is an object of its own, so the shape goes here whether or not the conversion
        // worked.
        HandleDispose(shape);
        return region ? RegionRef{kRegionSystem, uint64_t(region)} : RegionRef{};
    }
    RegionRef r = regionRefFromShape(shape);
    // The handle itself passes into the result here; nothing is copied, and a scale of 1:1 needs
    // no work.
    if (scale != 0x10000) scaleRegionRef(&r, scale);
    return r;
}

// The shape cut to the picture's area (page space); null when nothing is left. Takes it.
ShapeHandle cutToPictureArea(PictureBoxItem& box, ShapeHandle shape) {
    RegionRef kept = regionRefFromShape(shape);
    // The area is taken at 1:1 because the shape is still in page space; callers scale only after
    // the cut.
    RegionRef area = pictureAreaRegion(box, 0x10000, kRegionFlagShape);
    // The order of the tests matters: the intersection runs only on two usable regions, and its
    // result replaces `kept`, which leaves one region to hand on or dispose of.
    const bool any = usable(area) && usable(kept) && regionRefsIntersect(&kept, &area, &kept) && !regionRefIsEmpty(&kept);
    disposeRegionRef(&area);
    if (!any) {
        disposeRegionRef(&kept);
        return ShapeHandle();
    }
    return regionRefShape(kept);
}

// The box's clipping path, a private copy through the matrix; null when it has none.
ShapeHandle clippingPathCopy(PictureBoxItem& box, const FixedMatrix& m) {
    ShapeHandle path = pictureBlockOfItem(&box);
    if (!path) return ShapeHandle();
    // The handle so far is the box's own path; from here on it names a copy that the caller must
    // dispose of or pass on.
    duplicateShapeInPlace(&path);
    if (path) transformShape(path, &m);
    return path;
}

PictureBoxItem* pictureBoxWithPicture(ItemObject* item) {
    PictureBoxItem* box = asPictureBox(item);
    return box && box->content() && box->content()->hasPicture() ? box : nullptr;
}

}  // namespace

// Types 0 and 1 clip to the box, 2 to 5, 8 and 9 to a path; 6, 7 and anything above 9 give no
// clip.
ClippingGroup clippingGroupOf(uint8_t type) {
    if (type <= 1) return ClippingGroup::box;
    if ((type >= 2 && type <= 5) || type == 8 || type == 9) return ClippingGroup::path;
    return ClippingGroup::none;
}

// The size before the picture's scale is applied, moved to start at 0,0. Each side is widened to
// double before the subtraction, so bounds far apart cannot overflow 32 bits.
CanvasRect pictureNaturalExtent(PictureBoxItem& box) {
    FixedRect at;
    pictureBoundsOfBox(box, &at);
    return {0, 0, (double(at.right) - at.left) / kFixedUnit, (double(at.bottom) - at.top) / kFixedUnit};
}

// Maps a point of the natural extent into the box: scale first, then the offset to the bounds' top
// left, then skew, rotation and flips about the centre. With left 10, width 100 and scaleAcross
// 0x8000 (0.5), the right edge lands at 100 * 0.5 + 10 = 60 before any turn.
CanvasMatrix pictureMatrixInBox(PictureBoxItem& box) {
    FixedRect at;
    pictureBoundsOfBox(box, &at);
    const double left = at.left / kFixedUnit, top = at.top / kFixedUnit;
    const CanvasRect extent = pictureNaturalExtent(box);
    const double width = extent.right, height = extent.bottom;
    // Content that is missing or of another class leaves the picture at scale 1, unrotated and
    // unskewed.
    const PictureContent* content = dynamic_cast<PictureContent*>(box.content());
    const double across = content ? content->scaleAcross / kFixedUnit : 1.0;
    const double down = content ? content->scaleDown / kFixedUnit : 1.0;
    const double rotation = content ? content->pictureAngle / kFixedUnit : 0.0;
    const double skew = content ? content->pictureSkew / kFixedUnit : 0.0;
    CanvasMatrix m{across, 0, 0, down, left, top};
    const bool flipH = box.flipHorizontal != 0, flipV = box.flipVertical != 0;
    // The centre is that of the scaled picture, since the turn acts on what `m` has already
    // placed: with left 10, width 100 and scale 0.5 it is 10 + 25 = 35 across.
    if (rotation != 0 || skew != 0 || flipH || flipV)
        m = multiplyCanvasMatrix(CanvasRotationGuard::pictureMatrix(rotation, skew, left + width * across / 2,
                                                                    top + height * down / 2, flipH, flipV),
                                 m);
    return m;
}

CanvasMatrix pictureCanvasMatrix(PictureBoxItem& box) {
    CanvasMatrix m = pictureMatrixInBox(box);
    if (ItemHasTransform(&box)) {
        FixedMatrix t;
        ItemGetTransform(&box, &t);
        // The item's transform goes on the outside, so it acts on the picture as already placed in
        // the box.
        m = multiplyCanvasMatrix({t.a / kFixedUnit, t.b / kFixedUnit, t.c / kFixedUnit, t.d / kFixedUnit, t.tx / kFixedUnit,
                                  t.ty / kFixedUnit},
                                 m);
    }
    return m;
}

// On false `out` keeps its old value, so callers must test the answer before using the matrix.
bool pictureMatrixOfBox(PictureBoxItem& box, FixedMatrix* out, bool withItemTransform) {
    return toFixedMatrix(withItemTransform ? pictureCanvasMatrix(box) : pictureMatrixInBox(box), out);
}

// Upright pictures take their rectangle from picturePixelRect; a turned or skewed one gets the box
// around its four corners. A 100 by 50 picture with the matrix {0, 1, -1, 0, 200, 10} at 1:1 has
// corners at 200,10, 200,110, 150,10 and 150,110, so the answer runs from 150,10 to 200,110.
void pictureScreenRect(PictureBoxItem& box, IntRect* out, Fixed viewScale) {
    const CanvasMatrix m = pictureCanvasMatrix(box);
    if (m.b == 0 && m.c == 0) {
        picturePixelRect(box, out, viewScale);
        return;
    }
    FixedRect at;
    pictureBoundsOfBox(box, &at);
    const double width = (double(at.right) - at.left) / kFixedUnit, height = (double(at.bottom) - at.top) / kFixedUnit;
    // The corners below start from 0,0 because the matrix already holds the picture's position.
    const CanvasMatrix s = scaledBy(m, viewScale / kFixedUnit);
    double left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{width, 0.0}, std::pair{0.0, height}, std::pair{width, height}}) {
        const double h = s.a * x + s.c * y + s.tx, v = s.b * x + s.d * y + s.ty;
        left = first ? h : std::min(left, h), right = first ? h : std::max(right, h);
        top = first ? v : std::min(top, v), bottom = first ? v : std::max(bottom, v);
        first = false;
    }
    // IntRect holds 16-bit sides, and converting a double beyond that range is undefined, so each
    // side is pinned first. Left and top are rounded down, right and bottom up, so that no partly
    // covered pixel is lost.
    const auto side = [](double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); };
    *out = IntRect{side(std::floor(left)), side(std::floor(top)), side(std::ceil(right)), side(std::ceil(bottom))};
}

RegionRef contentClipOfBox(ItemObject* item, uint16_t flags) {
    PictureBoxItem* box = pictureBoxWithPicture(item);
    return box ? contentClipAtScale(box, flags, viewScaleOfItem(*box)) : kNoPictureOutline;
}

// Two answers mean "no region": kNoPictureOutline for an item that is no picture box or holds no
// picture, and an empty RegionRef when there is no clip of this type, nothing is left of it or a
// step failed.
RegionRef contentClipAtScale(ItemObject* item, uint16_t flags, Fixed scale) {
    PictureBoxItem* box = pictureBoxWithPicture(item);
    if (!box) return kNoPictureOutline;
    const uint16_t wanted = wantedRegionKind(flags);
    switch (clippingGroupOf(pictureClippingContour(*box).type)) {
        case ClippingGroup::box: {
            // Outset 0 gives the box's own outline. It is asked for as a shape whatever kind the
            // caller wants, because the cut works on shapes and the conversion comes last.
            RegionRef outline = ItemOutsetRegion(box, 0, kRegionFlagShape);
            ShapeHandle kept = usable(outline) ? regionRefShape(outline) : ShapeHandle();
            return shapeAtScale(cutToPictureArea(*box, kept), scale, wanted);
        }
        case ClippingGroup::path: {
            FixedMatrix m;
            if (!pictureMatrixOfBox(*box, &m)) return {};
            return shapeAtScale(cutToPictureArea(*box, clippingPathCopy(*box, m)), scale, wanted);
        }
        case ClippingGroup::none:
            break;
    }
    return {};
}

// Unlike contentClipAtScale, this serves path types only, does not cut the path to the picture's
// area and stays at page scale; the resolution decides only the inset.
RegionRef renderClipPath(ItemObject* item, uint16_t flags, Fixed resolution) {
    PictureBoxItem* box = pictureBoxWithPicture(item);
    if (!box || clippingGroupOf(pictureClippingContour(*box).type) != ClippingGroup::path) return kNoPictureOutline;
    FixedMatrix m;
    if (!pictureMatrixOfBox(*box, &m)) return {};
    ShapeHandle path = clippingPathCopy(*box, m);
    if (!path) return {};
    // Device pixels per path unit, with the larger picture scale counted in. At resolution 300 and
    // scale 0.5 it is 300 / 72 * 0.5 = 2.083, so the inset is 0.25 / 2.083 = 0.12, or 7864 in
    // fixed point. A factor above 64 brings the inset under 1/256, and the path is left alone.
    double factor = resolution / kFixedUnit / kResolutionUnit;
    if (const PictureContent* content = dynamic_cast<PictureContent*>(box->content()))
        factor *= std::max(content->scaleAcross, content->scaleDown) / kFixedUnit;
    const double inset = factor > 0 ? kInsetPixels / factor : 0;
    if (inset >= kMinimumInset && contourCount(path) > 0 && contourCount(path) < kMaximumInsetContours) {
        OffsetRequest request{path, static_cast<Fixed>(std::lround(inset * kFixedUnit)), 0, 0, 0};
        offsetShapeOutline(request);
    }
    return shapeAtScale(path, 0x10000, wantedRegionKind(flags));
}

// The picture's rectangle goes through the item's transform as a polygon, because a rotated item
// no longer has an upright rectangle. An extent that cannot be had gives an empty RegionRef.
RegionRef pictureAreaRegion(PictureBoxItem& box, Fixed viewScale, uint16_t flags) {
    int16_t extent[4] = {};
    if (pictureExtentOfBox(box, extent) != 0) return {};
    FixedRect r;
    pictureRectInBox(box, &r);
    FixedMatrix m;
    ItemGetTransform(&box, &m);
    Handle polygon = rectPolygonHandle(r.top, r.left, r.bottom, r.right, &m);
    if (!polygon) return {};
    // The scale flag is added to whatever the caller asked for, next to the view scale it goes
    // with.
    RegionRef area = newRegionRefFromPolygon(polygon, nullptr, false, false, uint16_t(flags | kRegionFlagScale), viewScale);
    HandleDispose(polygon);
    return usable(area) ? area : RegionRef{};
}

namespace {

constexpr uint16_t kRunaroundTraceFromPicture = 0x0008;

// The same numbers as ClippingGroup::path. Types 0, 1 and 7 are left out, as
// pictureBoxRunaroundOutline handles them separately.
bool pathRunaroundType(uint8_t type) { return (type >= 2 && type <= 5) || type == 8 || type == 9; }

// The box's runaround path becomes `path` (taken), which the box owns; its stored number
// is forgotten so that the next save writes it.
void keepRunaroundPath(PictureBoxItem& box, ShapeHandle path) {
    ContourSpec contour = itemRunaroundContour(box);
    // Given the handle the box already owns, disposing of it would free the very path about to be
    // stored.
    if (box.ownedRunaroundPath.ref() != path.ref()) HandleDisposeClear(&box.ownedRunaroundPath);
    box.ownedRunaroundPath = path;
    contour.auxData[0] = path.ref();
    // Must come before forgetRunaroundPathNumber, which reads the contour afresh and writes it
    // back; the other way round, this older copy would restore the number.
    setItemRunaroundContour(box, contour);
    forgetRunaroundPathNumber(&box);
}

// The region the box's own outline keeps free (runaround type 1's region), uncached.
RegionRef itemOutlineRunaround(PictureBoxItem& box, uint16_t wanted) {
    ContourSpec contour = itemRunaroundContour(box);
    // Only the local copy changes type; the box keeps its own, and the copy's other values still
    // go into the request.
    contour.type = kRunaroundItem;
    RunaroundRequest request;
    request.item = &box;
    request.wanted = wanted;
    return itemRunaroundRegionOfContour(request, contour);
}

// How far the runaround's path reaches out of what it was made from (0 when it reaches in):
// the largest of the four offsets of the picture's bounds; for any other path its one
// outset, the first value (the others may be left from another type).
Fixed largestOutset(const ContourSpec& contour) {
    int32_t values[4];
    contourSpecRect(&contour, values);
    if (contour.type != kContourPictureBounds) return std::max(Fixed(0), values[0]);
    // The zero in the list keeps the result from going negative: offsets of 4, -2, 6 and 0 give 6,
    // and four negative ones give 0.
    return std::max({Fixed(0), values[0], values[1], values[2], values[3]});
}

// The region cut to the item's outline moved inward by `inset` (outward when negative);
// none when nothing of it is left. Takes it.
RegionRef cutToItemOutline(PictureBoxItem& box, RegionRef region, uint16_t wanted, Fixed inset = 0) {
    // An unusable region goes back unchanged. Otherwise `region` is consumed: the cut is written
    // over it, or it is disposed of when the cut fails.
    if (!usable(region)) return region;
    RegionRef outline = ItemOutsetRegion(&box, inset, wanted);
    const bool cut = usable(outline) && regionRefsIntersect(&region, &outline, &region);
    disposeRegionRef(&outline);
    if (!cut) disposeRegionRef(&region);
    return cut ? region : RegionRef{};
}

}  // namespace

bool backgroundNone(const ItemObject& item) { return item.backgroundColour == kNoColour; }

void forgetRunaroundPathNumber(ItemObject* item) {
    if (!item) return;
    ContourSpec contour = itemRunaroundContour(*item);
    // auxData[1] is the stored path number, and 0 means none, so there is nothing to write back.
    if (!contour.auxData[1]) return;
    contour.auxData[1] = 0;
    setItemRunaroundContour(*item, contour);
}

// Drops the cached regions and, for a picture box, the stored path number; the path itself stays.
void discardRunaroundOutline(ItemObject* item) {
    discardRunaroundCaches(item);
    if (item && item->kind == kItemPictureBox && itemRunaroundContour(*item).auxData[1]) forgetRunaroundPathNumber(item);
}

// Order matters: the path is freed while auxData[0] can still be compared with it, then the
// reference is cleared and written, then the number is forgotten.
void dropRunaroundPath(ItemObject* item) {
    PictureBoxItem* box = asPictureBox(item);
    if (!box) return;
    ContourSpec contour = itemRunaroundContour(*box);
    if (itemAuxDataPointer(box)) {
        // A path that a record copy names without owning it stays its owner's.
        if (box->ownedRunaroundPath.ref() == contour.auxData[0]) HandleDisposeClear(&box->ownedRunaroundPath);
        contour.auxData[0] = 0;
        setItemRunaroundContour(*box, contour);
        if (contour.auxData[1]) forgetRunaroundPathNumber(box);
        // Read again because forgetRunaroundPathNumber wrote its own copy; storing the earlier one
        // below would bring the number back.
        contour = itemRunaroundContour(*box);
    }
    // Type 0 stays as it is, and so does type 7, whose path pictureBoxRunaroundOutline makes anew
    // on the next request. Any other type falls back to the item's outline, its path being gone.
    if (contour.type != 0 && contour.type != kContourFromClipping) {
        contour.type = kRunaroundItem;
        setItemRunaroundContour(*box, contour);
    }
    discardRunaroundCaches(box);
}

// Without `rebuild` a usable cached region is the quick answer. With it, the empty-picture check
// and the cache lookup are both skipped and the region is made again.
RegionRef pictureBoxRunaroundOutline(ItemObject* item, bool rebuild, bool skipEmptyCheck, uint16_t flags,
                                     const ItemObject* context) {
    PictureBoxItem* box = asPictureBox(item);
    if (!box) return kNoPictureOutline;
    const uint16_t wanted = wantedRegionKind(flags);
    const ContourSpec contour = itemRunaroundContour(*box);
    const uint8_t type = contour.type;
    if (!rebuild) {
        if (type == kRunaroundItem && !backgroundNone(*box)) return {};
        if (!skipEmptyCheck && !box->content()->hasPicture()) return kNoPictureOutline;
        RegionRef hit = cachedRunaroundRegion(*box, wanted);
        if (usable(hit)) return hit;
    }
    discardRunaroundCaches(box);
    // Repeated from above because a rebuild does not pass through the first test.
    if (type == kRunaroundItem && !backgroundNone(*box)) return {};
    // A type 7 runaround whose clipping is the item's own shape has no path to follow, so it takes
    // the box outline route below.
    const bool followsBox = type == kContourFromClipping && pictureClippingContour(*box).type == kContourItemShape;
    ShapeHandle path = runaroundPathOfItem(box);
    // Type 7 follows the clipping path: its first use makes the runaround path of it. A
    // path type marked for it traces its path from the picture on first use.
    if (!path && type == kContourFromClipping && !followsBox) {
        // keepRunaroundPath hands the new path to the box, so later calls find it through
        // runaroundPathOfItem and do not make it again.
        path = runaroundPathFromClipping(box, context ? context : box);
        if (path) keepRunaroundPath(*box, path);
    } else if (!path && pathRunaroundType(type) && (contour.flags & kRunaroundTraceFromPicture)) {
        path = runaroundPathFromPicture(box);
        if (path) keepRunaroundPath(*box, path);
    }
    if (type == 0 || type == kRunaroundItem || followsBox)
        return cacheRunaroundRegion(*box, itemOutlineRunaround(*box, wanted));
    if (type == kContourFromClipping) {
        RegionRef region = pathRegion(*box, path, wanted);
        return cacheRunaroundRegion(*box, isActivePictureBox(box) ? cutToItemOutline(*box, region, wanted) : region);
    }
    // Types 0, 1 and 7 have returned by now, so this drops type 6 and anything above 9.
    if (!pathRunaroundType(type)) return {};
    RegionRef region = pathRegion(*box, path, wanted);
    // A path never edited by hand keeps to what the box shows of the picture: it is cut
    // to the box grown by the runaround's outset, so the outset still holds at the box's
    // edges while a cropped picture's hidden part keeps no text away.
    if (isRunaroundUnedited(box)) region = cutToItemOutline(*box, region, wanted, -largestOutset(contour));
    return cacheRunaroundRegion(*box, region);
}

ItemObject* discardRunaroundCaches(ItemObject* item) {
    if (!item) return nullptr;
    const uint8_t code = item->shapeCode & 0xFF;
    // Either test is enough: a shape code of 1 to 4 in the low byte, or one of the listed item
    // kinds. Other items are returned untouched.
    const bool shaped = code >= 1 && code <= 4;
    const bool kind = item->kind == 0 || item->kind == 3 || item->kind == 4 || item->kind == 5;
    if (shaped || kind) discardRunaroundCache(*item);
    return item;
}

// For a group it visits the direct members that are picture boxes; an item outside a group counts
// only if it is a picture box itself.
void discardGroupRunaroundCaches(ItemObject* item) {
    if (!item) return;
    if (item->kind != kItemGroup) {
        if (item->kind == kItemPictureBox) discardRunaroundCaches(item);
        return;
    }
    for (ItemObject* member : item->members)
        if (member && member->kind == kItemPictureBox) discardRunaroundCaches(member);
}

// Measures the silhouette clipped to the box's outline. Answers false, leaving `out` alone, when
// there is no picture, the silhouette is no shape, or its bounds have no width or height.
bool pictureDrawnBounds(ItemObject* item, FixedRect* out) {
    if (!item || !pictureBoxHasPicture(item)) return false;
    RegionRef drawn = pictureSilhouette(item, kSilhouetteClipToOutline);
    FixedRect b{};
    const ShapeHandle shape = drawn.kind == kRegionShape ? regionRefShape(drawn) : ShapeHandle();
    if (shape) shapeBounds(shape, &b);
    // The shape belongs to `drawn`, so its bounds are read before this; afterwards `shape` serves
    // only as a null test.
    disposeRegionRef(&drawn);
    if (!shape || !(b.right > b.left) || !(b.bottom > b.top)) return false;
    *out = b;
    return true;
}
