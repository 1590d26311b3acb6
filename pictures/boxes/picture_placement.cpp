#include "pictures/boxes/picture_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/project_object.h"
#include "document/modified_state.h"
#include "document/layout_view.h"
#include "items/current_item.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_runaround.h"
#include "items/item_runaround_update.h"
#include "items/stacking_order.h"
#include "geometry/region_ref.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_contents.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/tracked_item_state.h"
#include "items/tracker_geometry.h"
#include "modules/app_preferences.h"
#include "resources/listener_registry.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/boxes/picture_preview.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"

uint8_t contentDragActive = 0;
uint8_t contentDragBilevel = 0;

namespace {

constexpr double kFixedUnit = 65536.0;
constexpr Fixed kOnePoint = 0x10000;
// Offsets closer to 0 than 1/512 point count as 0.
constexpr Fixed kOffsetSnap = 128;
constexpr int64_t kFittedSlack = 256;

Fixed clampFixed(int64_t v) { return Fixed(std::clamp<int64_t>(v, -0x7FFFFFFF, 0x7FFFFFFF)); }
Fixed fromDouble(double v) { return clampFixed(std::llround(v * kFixedUnit)); }
Fixed snapOffset(Fixed v) { return std::abs(int64_t{v}) < kOffsetSnap ? 0 : v; }

PictureBoxItem* pictureBoxOf(ItemObject* item) {
    return item && item->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(item) : nullptr;
}

// The picture's own size in points at a shown scale of 100 %: the extent over the size
// factors (the drawn size is the extent times the stored scale, and the shown scale is the
// stored scale times the size factor).
void pictureSizeInPoints(PictureBoxItem& box, const PictureContent& content, double* width, double* height) {
    FixedRect at;
    pictureBoundsOfBox(box, &at);
    const Fixed left = at.left, right = at.right, top = at.top, bottom = at.bottom;
    const double fa = content.sizeFactorAcross ? content.sizeFactorAcross / kFixedUnit : 1.0;
    const double fd = content.sizeFactorDown ? content.sizeFactorDown / kFixedUnit : 1.0;
    *width = std::max(0.0, (double(right) - left) / kFixedUnit / fa);
    *height = std::max(0.0, (double(bottom) - top) / kFixedUnit / fd);
}

// The box's bounds, and its inner rectangle (inside its frame).
void boxRects(PictureBoxItem& box, FixedRect* bounds, FixedRect* inner) {
    ItemGetBounds(&box, bounds);
    const int64_t frame = std::max<int32_t>(frameFieldsOf(box).frameWidth, 0);
    const Fixed top = bounds->top, left = bounds->left, bottom = bounds->bottom, right = bounds->right;
    const Fixed t = clampFixed(top + frame), l = clampFixed(left + frame);
    inner->top = t;
    inner->left = l;
    inner->bottom = std::max(t, clampFixed(bottom - frame));
    inner->right = std::max(l, clampFixed(right - frame));
}

// The scales and offsets set in the order the fit sets them (across, then down), in one
// change of the content.
void setPictureScalesAndOffsets(PictureContent& content, Fixed scaleA, Fixed offsetA, Fixed scaleD, Fixed offsetD) {
    content.beginChange();
    content.setScaleAcross(scaleA);
    content.setOffsetAcross(offsetA);
    content.setScaleDown(scaleD);
    content.setOffsetDown(offsetD);
    content.endChange();
}

// A runaround made from the picture follows it to its new place and scale.
void followPictureWithRunaround(PictureBoxItem& box) {
    if (itemRunaroundContour(box).type >= kContourPictureBounds)
        rebuildPictureBoxContours(&box, &clipSourceState(), nullptr, nullptr);
}

// The changes of one picture command: an undo group of kind 8 on the box, which snapshots
// the box and its content before the change.
struct PictureChange {
    explicit PictureChange(PictureBoxItem& box, int16_t detail) : group(kItemReplaceKind, detail, &box) {}
    UndoGroupScope group;
};

}  // namespace

void afterPictureChange(PictureBoxItem& box, bool quiet, const RegionRef* before, bool tellListeners) {
    if (quiet) return;
    followPictureWithRunaround(box);
    redrawItem(&box, kItemChangedEvent, before, 0, 0, 0, tellListeners ? 1 : 0);
}

bool pictureRunaroundFollowsPicture(PictureBoxItem& box) {
    return itemAffectsTextWrap(&box) && itemRunaroundContour(box).type >= kContourPictureBounds;
}

RegionRef pictureWrapAreaBefore(PictureBoxItem& box) {
    if (!itemAffectsTextWrap(&box) || itemRunaroundContour(box).type == kContourItemShape) return {};
    return itemChangeArea(&box);
}

PictureContent* placedPictureOf(ItemObject* item) {
    PictureBoxItem* box = pictureBoxOf(item);
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    return content && content->hasPicture() ? content : nullptr;
}

bool pictureContentLocked(const PictureBoxItem& box) {
    const PictureContentBase* content = box.content();
    return content && !registryPermits(content->registry, 0);
}

void pictureOffsetLimits(PictureBoxItem& box, bool rotatedForm, Fixed* minAcross, Fixed* maxAcross, Fixed* minDown,
                         Fixed* maxDown) {
    FixedRect bounds;
    ItemGetBounds(&box, &bounds);
    const Fixed bl = bounds.left, br = bounds.right, bt = bounds.top, bb = bounds.bottom;
    const int64_t boxWidth = std::max<int64_t>(int64_t{br} - bl, 0), boxHeight = std::max<int64_t>(int64_t{bb} - bt, 0);
    // The picture at 100 % of its stored scales, in points.
    FixedRect at;
    pictureRectInBox(box, &at);
    const Fixed al = at.left, ar = at.right, atop = at.top, ab = at.bottom;
    const int64_t width = std::max<int64_t>(int64_t{ar} - al, 0), height = std::max<int64_t>(int64_t{ab} - atop, 0);
    int64_t lowA = -(width + kOnePoint), highA = boxWidth + kOnePoint;
    int64_t lowD = -(height + kOnePoint), highD = boxHeight + kOnePoint;
    auto* content = dynamic_cast<PictureContent*>(box.content());
    // A turned, skewed or flipped picture is drawn in the box's own frame through the same
    // matrix as the drawing (about the centre of the picture as scaled); the box's own turn
    // carries frame and picture alike and changes nothing here. Each limit follows how far
    // the transformed picture reaches beyond its upright form on that side.
    if (content && content->hasPicture() &&
        (content->pictureAngle != 0 || content->pictureSkew != 0 || box.flipHorizontal || box.flipVertical)) {
        const double left = al / kFixedUnit, top = atop / kFixedUnit;
        const double right = left + width / kFixedUnit, bottom = top + height / kFixedUnit;
        const CanvasMatrix m = CanvasRotationGuard::pictureMatrix(
            content->pictureAngle / kFixedUnit, content->pictureSkew / kFixedUnit, (left + right) / 2,
            (top + bottom) / 2, box.flipHorizontal != 0, box.flipVertical != 0);
        const double xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
        double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
        for (int i = 0; i < 4; ++i) {
            const double x = m.a * xs[i] + m.c * ys[i] + m.tx, y = m.b * xs[i] + m.d * ys[i] + m.ty;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        // How far the transformed picture reaches past the upright one: left, right, up, down.
        auto reach = [rotatedForm](double points) {
            const int64_t v = std::llround(points * kFixedUnit);
            return rotatedForm ? v : std::max<int64_t>(v, 0);
        };
        highA += reach(left - minX);
        lowA -= reach(maxX - right);
        highD += reach(top - minY);
        lowD -= reach(maxY - bottom);
    }
    if (minAcross) *minAcross = clampFixed(lowA);
    if (maxAcross) *maxAcross = clampFixed(highA);
    if (minDown) *minDown = clampFixed(lowD);
    if (maxDown) *maxDown = clampFixed(highD);
}

void pictureOffsetsOfItem(ItemObject* item, Fixed* across, Fixed* down) {
    auto* content = item && item->kind == kItemPictureBox ? pictureContentOf(item) : nullptr;
    if (across) *across = content ? content->offsetAcross : 0;
    if (down) *down = content ? content->offsetDown : 0;
}

bool isPictureFittedToBox(PictureBoxItem& box) {
    auto* content = dynamic_cast<PictureContent*>(box.content());
    if (!content) return false;
    if (content->pictureAngle != 0 || content->pictureSkew != 0) return false;
    if (std::abs(int64_t{content->offsetAcross}) > kOffsetSnap || std::abs(int64_t{content->offsetDown}) > kOffsetSnap)
        return false;
    FixedRect bounds, at;
    ItemGetBounds(&box, &bounds);
    pictureRectInBox(box, &at);
    const int64_t boxWidth = int64_t{bounds.right} - bounds.left, boxHeight = int64_t{bounds.bottom} - bounds.top;
    const int64_t width = int64_t{at.right} - at.left, height = int64_t{at.bottom} - at.top;
    // Within 1/256 point of the box on both axes.
    return std::abs(boxWidth - width) <= kFittedSlack && std::abs(boxHeight - height) <= kFittedSlack;
}

bool setPictureOffsets(PictureBoxItem& box, Fixed across, Fixed down) {
    auto* content = dynamic_cast<PictureContent*>(box.content());
    if (!content) return false;
    Fixed minA, maxA, minD, maxD;
    pictureOffsetLimits(box, false, &minA, &maxA, &minD, &maxD);
    across = std::clamp(across, minA, maxA);
    down = std::clamp(down, minD, maxD);
    if (across == content->offsetAcross && down == content->offsetDown) return false;
    content->beginChange();
    content->setOffsetAcross(across);
    content->setOffsetDown(down);
    content->endChange();
    return true;
}

int32_t movePictureBy(LayoutView* view, Fixed dx, Fixed dy) {
    return movePictureOfBoxBy(view ? view->currentItem() : nullptr, dx, dy);
}

int32_t movePictureOfBoxBy(ItemObject* item, Fixed dx, Fixed dy) {
    PictureBoxItem* box = pictureBoxOf(item);
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    if (!content) return kApiNoObject;
    if (pictureContentLocked(*box)) return 13;
    const Fixed across = clampFixed(int64_t{content->offsetAcross} + dx);
    const Fixed down = clampFixed(int64_t{content->offsetDown} + dy);
    // A distance the range cuts to nothing leaves everything as it was.
    Fixed minA, maxA, minD, maxD;
    pictureOffsetLimits(*box, false, &minA, &maxA, &minD, &maxD);
    if (std::clamp(across, minA, maxA) == content->offsetAcross && std::clamp(down, minD, maxD) == content->offsetDown)
        return 0;
    // One undo step (inside a caller's group, part of it); none for a refused move.
    PictureChange change(*box, kPictureNudgeDetail);
    notifyItemChange(box, kItemCompositionEvent, 0);
    RegionRef before = pictureWrapAreaBefore(*box);
    if (setPictureOffsets(*box, across, down)) {
        MarkDocumentChanged(documentOfItem(box));
        afterPictureChange(*box, false, &before);
    }
    disposeRegionRef(&before);
    return 0;
}

PicturePlacementAtStart picturePlacementAtStart(ItemObject* item) {
    PicturePlacementAtStart start;
    PictureBoxItem* box = pictureBoxOf(item);
    PictureContent* content = box ? placedPictureOf(box) : nullptr;
    if (!content) return start;
    start.held = true;
    ItemGetBounds(box, &start.bounds);
    start.scaleAcross = content->scaleAcross, start.scaleDown = content->scaleDown;
    start.offsetAcross = content->offsetAcross, start.offsetDown = content->offsetDown;
    return start;
}

bool placePictureForBoxSize(ItemObject* item, const PicturePlacementAtStart& start, bool withBox) {
    PictureBoxItem* box = pictureBoxOf(item);
    PictureContent* content = start.held && box ? placedPictureOf(box) : nullptr;
    // A locked picture keeps its placement while its box is resized.
    if (!content || pictureContentLocked(*box)) return false;
    Fixed scaleA = start.scaleAcross, scaleD = start.scaleDown, offsetA = start.offsetAcross, offsetD = start.offsetDown;
    if (withBox) {
        FixedRect now;
        ItemGetBounds(box, &now);
        const double wasWide = double(start.bounds.right) - start.bounds.left;
        const double wasHigh = double(start.bounds.bottom) - start.bounds.top;
        // A side of no size at the start gives no ratio: that axis keeps its placement.
        const double across = wasWide > 0 ? (double(now.right) - now.left) / wasWide : 1.0;
        const double down = wasHigh > 0 ? (double(now.bottom) - now.top) / wasHigh : 1.0;
        const auto scaled = [](Fixed scale, double ratio) {
            const double v = std::clamp(std::abs(scale * ratio), double(kMinPictureScale), double(kMaxPictureScale));
            return Fixed(std::llround(scale < 0 ? -v : v));
        };
        const auto moved = [](Fixed offset, double ratio) {
            return Fixed(std::llround(std::clamp(offset * ratio, -2147483647.0, 2147483647.0)));
        };
        scaleA = scaled(start.scaleAcross, across), scaleD = scaled(start.scaleDown, down);
        offsetA = moved(start.offsetAcross, across), offsetD = moved(start.offsetDown, down);
    }
    if (scaleA == content->scaleAcross && scaleD == content->scaleDown && offsetA == content->offsetAcross &&
        offsetD == content->offsetDown)
        return false;
    setPictureScalesAndOffsets(*content, scaleA, offsetA, scaleD, offsetD);
    followPictureWithRunaround(*box);
    return true;
}

Fixed pictureAngleWithinTurn(Fixed angle) { return Fixed(int64_t{angle} % (int64_t{360} << 16)); }

namespace {

// Where the picture's own origin lies on the page.
void pictureOriginOnPage(PictureBoxItem& box, double* x, double* y) {
    const CanvasMatrix m = pictureCanvasMatrix(box);
    *x = m.tx, *y = m.ty;
}

// A distance on the page as a distance in the box's own frame (before the item's
// transform), so that offsets can take it up; the distance itself without a transform or
// with one that cannot be inverted.
void pageDistanceInBox(PictureBoxItem& box, double* dx, double* dy) {
    if (!ItemHasTransform(&box)) return;
    FixedMatrix t;
    ItemGetTransform(&box, &t);
    const double a = t.a / kFixedUnit, b = t.b / kFixedUnit, c = t.c / kFixedUnit, d = t.d / kFixedUnit;
    const double det = a * d - b * c;
    if (std::abs(det) < 1e-12) return;
    const double x = *dx, y = *dy;
    *dx = (d * x - c * y) / det;
    *dy = (a * y - b * x) / det;
}

Fixed shownScale(Fixed scale, Fixed factor) { return FixedMultiply(scale, factor); }

}  // namespace

Fixed picturePlacementValue(ItemObject* item, PicturePlacementField field) {
    auto* content = pictureBoxOf(item) ? pictureContentOf(item) : nullptr;
    if (!content) return kNoPlacementValue;
    switch (field) {
    case PicturePlacementField::scaleAcross:
        return shownScale(content->scaleAcross, content->sizeFactorAcross);
    case PicturePlacementField::scaleDown:
        return shownScale(content->scaleDown, content->sizeFactorDown);
    case PicturePlacementField::offsetAcross:
        return content->offsetAcross;
    case PicturePlacementField::offsetDown:
        return content->offsetDown;
    case PicturePlacementField::angle:
        return content->pictureAngle;
    case PicturePlacementField::skew:
        return content->pictureSkew;
    }
    return kNoPlacementValue;
}

int32_t setPicturePlacementValue(ItemObject* item, PicturePlacementField field, Fixed value) {
    PictureBoxItem* box = pictureBoxOf(item);
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    if (!content) return kApiNoObject;
    if (pictureContentLocked(*box)) return 13;
    using F = PicturePlacementField;
    if (field == F::offsetAcross || field == F::offsetDown) {
        const Fixed across = field == F::offsetAcross ? value : content->offsetAcross;
        const Fixed down = field == F::offsetDown ? value : content->offsetDown;
        return movePictureOfBoxBy(box, clampFixed(int64_t{across} - content->offsetAcross),
                                  clampFixed(int64_t{down} - content->offsetDown));
    }
    Fixed stored = value;
    if (field == F::angle) stored = pictureAngleWithinTurn(value);
    if (field == F::scaleAcross || field == F::scaleDown) {
        const Fixed factor = field == F::scaleAcross ? content->sizeFactorAcross : content->sizeFactorDown;
        stored = factor > 0 ? FixedDivide(value, factor) : value;
    }
    const Fixed current = field == F::scaleAcross ? content->scaleAcross
                          : field == F::scaleDown ? content->scaleDown
                          : field == F::angle     ? content->angle()
                                                  : content->skew();
    if (stored == current) return 0;
    PictureChange change(*box, kPictureScaleDetail);
    notifyItemChange(box, kItemChangedEvent, 0);
    double beforeX = 0, beforeY = 0;
    pictureOriginOnPage(*box, &beforeX, &beforeY);
    content->beginChange();
    switch (field) {
    case F::scaleAcross: content->setScaleAcross(stored); break;
    case F::scaleDown: content->setScaleDown(stored); break;
    case F::angle: content->setAngle(stored); break;
    default: content->setSkew(stored); break;
    }
    if (field == F::scaleAcross || field == F::scaleDown) {
        // The picture keeps its place: its origin goes back to where it was.
        double afterX = 0, afterY = 0;
        pictureOriginOnPage(*box, &afterX, &afterY);
        double dx = beforeX - afterX, dy = beforeY - afterY;
        pageDistanceInBox(*box, &dx, &dy);
        content->setOffsetAcross(fromDouble(content->offsetAcross / kFixedUnit + dx));
        content->setOffsetDown(fromDouble(content->offsetDown / kFixedUnit + dy));
    }
    content->endChange();
    afterPictureChange(*box, false);
    return 0;
}

int32_t setPictureMaskIndex(ItemObject* item, int32_t index) {
    PictureBoxItem* box = pictureBoxOf(item);
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    if (!content) return kApiNoObject;
    if (pictureContentLocked(*box)) return 13;
    if (index == content->maskIndex) return 0;
    PictureChange change(*box, 0);
    notifyItemChange(box, kItemChangedEvent, 0);
    content->beginChange();
    content->setMaskIndex(index);
    content->endChange();
    afterPictureChange(*box, false);
    return 0;
}

// Fitting.

namespace {

enum class BoxFit { changed, unchanged, refused };

// Answers whether the box changed, or was refused by the limits it keeps (reported; the
// box is as it was).
BoxFit fitBoxToPicture(PictureBoxItem& box, PictureContent& content, double width, double height) {
    const Fixed offsetAcross = snapOffset(content.offsetAcross), offsetDown = snapOffset(content.offsetDown);
    // A skewed box whose picture is turned is left as it is.
    if (box.skew != 0 && content.pictureAngle != 0) return BoxFit::unchanged;
    Fixed skew = box.skew;
    if (content.pictureSkew != 0) {
        double degrees = content.pictureSkew / kFixedUnit;
        if (box.skew != 0) {
            constexpr double kRadians = std::numbers::pi / 180.0;
            degrees = std::atan(std::tan(box.skew / kFixedUnit * kRadians) + std::tan(degrees * kRadians)) / kRadians;
        }
        if (!(degrees >= -75.0 && degrees <= 75.0)) {
            ShowErrorMessage(kSkewTooLargeMessage);
            return BoxFit::unchanged;
        }
        skew = fromDouble(degrees);
    }
    FixedRect bounds;
    ItemGetBounds(&box, &bounds);
    const double frame = std::max<int32_t>(frameFieldsOf(box).frameWidth, 0) / kFixedUnit;
    const double left = bounds.left / kFixedUnit + offsetAcross / kFixedUnit;
    const double top = bounds.top / kFixedUnit + offsetDown / kFixedUnit;
    const double right = left + width * content.scaleAcross / kFixedUnit * content.sizeFactorAcross / kFixedUnit;
    const double bottom = top + height * content.scaleDown / kFixedUnit * content.sizeFactorDown / kFixedUnit;
    // The box's frame lies inside its bounds: the picture fills the inside.
    FixedRect rect;
    rect.left = fromDouble(left - frame);
    rect.top = fromDouble(top - frame);
    rect.right = fromDouble(right + frame);
    rect.bottom = fromDouble(bottom + frame);
    const Fixed oldRotation = ItemGetRotation(&box), oldSkew = box.skew;
    const Fixed newRotation = clampFixed(int64_t{oldRotation} + content.pictureAngle);
    auto shape = [&](const FixedRect& r, Fixed withSkew, Fixed rotation) {
        ItemSetBounds(&box, r);
        if (withSkew != box.skew) box.setItemField1(&withSkew, nullptr);
        if (rotation != ItemGetRotation(&box)) ItemSetRotation(&box, rotation);
    };
    shape(rect, skew, newRotation);
    // The box keeps the limits a resize keeps (its spread, its constraining box).
    if (checkChangedItemLimits(&box, kTrackResizeMode) != kTrackAccepted) {
        shape(bounds, oldSkew, oldRotation);
        return BoxFit::refused;
    }
    content.beginChange();
    content.setOffsetAcross(0);
    content.setOffsetDown(0);
    content.setAngle(0);
    content.setSkew(0);
    content.endChange();
    return BoxFit::changed;
}

}  // namespace

namespace {
// What the box's sharing record says of itself: the shared box that shows the box when
// there is one, else the first shared item that uses it (its picture shared alone); false
// when the box shares nothing through its project. The project's list has no order, so a
// shared picture listed before the box must not hide the box's own sharing.
bool boxSharingRecord(PictureBoxItem& box, SharedItemDescription* out) {
    DocumentRecord* document = documentOfItem(&box);
    const SharedContentManager* manager =
        document && document->project ? document->project->projectSharedContent() : nullptr;
    if (!manager) return false;
    bool found = false;
    for (SharedContentItem* user : manager->collectUsers(&box)) {
        if (!user) continue;
        SharedItemDescription d;
        user->describe(d);
        if (!found || d.kind == kSharedPictureBoxKind) *out = d;
        found = true;
        if (d.kind == kSharedPictureBoxKind) break;
    }
    return found;
}
}  // namespace

int32_t fitPictureAndBox(ItemObject* item, int16_t flags, bool) {
    clearLastError();
    PictureBoxItem* box = pictureBoxOf(item);
    if (!box) {
        setLastError(kApiNoObject);
        return kApiNoObject;
    }
    auto fail = [](int32_t code) {
        setLastError(code);
        return code;
    };
    if ((flags & kFitBoxToPicture) && (box->moveLock.locked() || box->resizeLock.locked())) return fail(13);
    // Every fit but the box's own changes the picture: a locked picture refuses them all,
    // the plain fit (flags 0) too.
    if (!(flags & kFitBoxToPicture) && pictureContentLocked(*box)) return fail(13);
    // A box that shares with others: its box is shared (a shared picture box) and is not
    // fitted to its picture; a proportional fit is left to a box that shares its box alone.
    if (SharedItemDescription sharing; (flags & (kFitBoxToPicture | kFitProportional)) && boxSharingRecord(*box, &sharing)) {
        const bool sharedBox = sharing.kind == kSharedPictureBoxKind;
        if ((flags & kFitBoxToPicture) && sharedBox) return fail(kFitRefused);
        if ((flags & kFitProportional) && !(sharedBox && sharing.subkind == 0)) return fail(kFitRefused);
    }
    auto* content = dynamic_cast<PictureContent*>(box->content());
    if (!content || !content->hasPicture()) return 0;
    if ((flags == 0 || flags == kFitBoxToPicture) && isPictureFittedToBox(*box)) return 0;
    double width = 0, height = 0;
    pictureSizeInPoints(*box, *content, &width, &height);
    const bool quiet = (flags & kFitQuiet) != 0;
    if (flags & kFitBoxToPicture) {
        // The box's geometry changes under a pending edit state of its own, which goes
        // afterwards; the caller's comes back.
        const ItemEditStateAside aside(box);
        PictureChange change(*box, 0);
        notifyItemChange(box, kItemChangedEvent, 0);
        // A refused fit leaves no step to undo.
        const BoxFit fit = fitBoxToPicture(*box, *content, width, height);
        if (fit == BoxFit::changed) {
            discardRunaroundCaches(box);
            afterPictureChange(*box, quiet);
            return 0;
        }
        change.group.discard();
        return fit == BoxFit::refused ? fail(kFitRefused) : 0;
    }
    FixedRect bounds, inner;
    boxRects(*box, &bounds, &inner);
    const double boxWidth = (double(inner.right) - inner.left) / kFixedUnit;
    const double boxHeight = (double(inner.bottom) - inner.top) / kFixedUnit;
    const double insetA = (double(inner.left) - bounds.left) / kFixedUnit;
    const double insetD = (double(inner.top) - bounds.top) / kFixedUnit;
    const double factorA = content->sizeFactorAcross ? content->sizeFactorAcross / kFixedUnit : 1.0;
    const double factorD = content->sizeFactorDown ? content->sizeFactorDown / kFixedUnit : 1.0;
    Fixed scaleA = content->scaleAcross, scaleD = content->scaleDown;
    double shownA = scaleA / kFixedUnit * factorA, shownD = scaleD / kFixedUnit * factorD;
    if (!(flags & kFitCentre)) {
        if (!(width > 0) || !(height > 0)) return 0;
        const double grow = (flags & kFitEnlarged) ? 2.0 : 0.0;
        const double theta = content->pictureAngle / kFixedUnit * std::numbers::pi / 180.0;
        const double c = std::abs(std::cos(theta)), s = std::abs(std::sin(theta));
        const double w = boxWidth + grow, h = boxHeight + grow;
        shownA = (w * c + h * s) / width;
        shownD = (w * s + h * c) / height;
        if (flags & kFitProportional) {
            const bool fill = (appPreferenceByte(kPrefPictureFitByte) & kPrefPictureFitFillsBit) != 0;
            shownA = shownD = fill ? std::max(shownA, shownD) : std::min(shownA, shownD);
        }
        if (!(flags & kFitEnlarged)) {
            shownA = std::clamp(shownA, kMinPictureScale / kFixedUnit, kMaxPictureScale / kFixedUnit);
            shownD = std::clamp(shownD, kMinPictureScale / kFixedUnit, kMaxPictureScale / kFixedUnit);
        }
        scaleA = fromDouble(shownA / factorA);
        scaleD = fromDouble(shownD / factorD);
    }
    // Centred in the box (inside its frame), the offsets measured from the box's corner.
    const Fixed offsetA = snapOffset(fromDouble(insetA + (boxWidth - width * shownA) / 2));
    const Fixed offsetD = snapOffset(fromDouble(insetD + (boxHeight - height * shownD) / 2));
    if (scaleA != content->scaleAcross || scaleD != content->scaleDown || offsetA != content->offsetAcross ||
        offsetD != content->offsetDown || quiet) {
        PictureChange change(*box, 0);
        notifyItemChange(box, kItemChangedEvent, 0);
        setPictureScalesAndOffsets(*content, scaleA, offsetA, scaleD, offsetD);
        afterPictureChange(*box, quiet);
    }
    return 0;
}

int32_t fitPictureWithOptions(ItemObject* box, bool centre, bool proportional, bool quiet, bool enlarge) {
    const int16_t flags = int16_t((centre ? kFitCentre : 0) | (proportional ? kFitProportional : 0) |
                                  (quiet ? kFitQuiet : 0) | (enlarge ? kFitEnlarged : 0));
    return fitPictureAndBox(box, flags, true);
}

int32_t apiFitPicture(ItemObject* box, int16_t flags, bool notify) {
    ApiCall call;
    if (!pictureBoxOf(box)) return call.fail(kApiNoObject);
    return fitPictureAndBox(box, flags, notify);
}

int32_t fitCurrentPicture(bool centre, bool proportional) {
    const int16_t flags = int16_t((centre ? kFitCentre : 0) | (proportional ? kFitProportional : 0));
    return fitPictureAndBox(currentItem(), flags, true);
}

int32_t shownPictureScalePercent(const PictureBoxItem& box) {
    const auto* content = dynamic_cast<const PictureContent*>(box.content());
    if (!content) return 100;
    const int64_t shown = (int64_t{content->scaleAcross} * content->sizeFactorAcross) >> 16;
    return int32_t((shown * 100 + 0x8000) >> 16);
}

int32_t stepPictureScale(ItemObject* item, bool enlarge) {
    PictureBoxItem* box = pictureBoxOf(item);
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    if (!content || !content->hasPicture()) return kApiNoObject;
    if (pictureContentLocked(*box)) return 13;
    const int32_t t = shownPictureScalePercent(*box);
    int32_t v = enlarge ? (t / 5 + 1) * 5 : ((t + 4) / 5 - 1) * 5;
    v = std::clamp(v, 10, 1000);
    // Past a limit (a fit that was not limited) the step never goes the other way.
    if (t <= 0 || (enlarge ? v <= t : v >= t)) return 0;
    const double ratio = double(v) / t;
    const double factorA = content->sizeFactorAcross ? content->sizeFactorAcross / kFixedUnit : 1.0;
    const double factorD = content->sizeFactorDown ? content->sizeFactorDown / kFixedUnit : 1.0;
    const int64_t shownA = (int64_t{content->scaleAcross} * content->sizeFactorAcross) >> 16;
    const int64_t shownD = (int64_t{content->scaleDown} * content->sizeFactorDown) >> 16;
    const Fixed newShownA = Fixed(int64_t{v} * 65536 / 100);
    const Fixed scaleA = fromDouble(newShownA / kFixedUnit / factorA);
    Fixed scaleD;
    if (shownA == shownD) {
        scaleD = fromDouble(newShownA / kFixedUnit / factorD);
    } else {
        const double d = std::clamp(shownD / kFixedUnit * ratio, kMinPictureScale / kFixedUnit, kMaxPictureScale / kFixedUnit);
        scaleD = fromDouble(d / factorD);
    }
    PictureChange change(*box, kPictureScaleDetail);
    notifyItemChange(box, kItemChangedEvent, 0);
    content->beginChange();
    content->setScaleAcross(scaleA);
    content->setScaleDown(scaleD);
    content->setOffsetAcross(fromDouble(content->offsetAcross / kFixedUnit * ratio));
    content->setOffsetDown(fromDouble(content->offsetDown / kFixedUnit * ratio));
    content->endChange();
    afterPictureChange(*box, false);
    return 0;
}
