#include "pictures/ui/picture_content_tracker.h"

#include <algorithm>
#include <cmath>

#include "document/current_document.h"
#include "document/document_listener.h"
#include "document/interface_context.h"
#include "document/item_notification.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/modified_state.h"
#include "document/project_object.h"
#include "document/view_control.h"
#include "document/view_registry.h"
#include "geometry/layout_busy_flag.h"
#include "geometry/region_ref.h"
#include "items/item_geometry.h"
#include "items/item_image_snapshot.h"
#include "items/item_view_drawing.h"
#include "items/item_geometry_services.h"
#include "items/picture_box_contents.h"
#include "geometry/fixed_matrix.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/picture_regions.h"
#include "items/tracker_geometry.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_placement.h"
#include "pictures/boxes/picture_preview.h"
#include "pictures/picture_registry.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/windows.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"
#include "view/view_cursor.h"

namespace {

FixedPoint fixedOf(SysPoint p) { return FixedPoint{Fixed(int64_t{p.y} * 65536), Fixed(int64_t{p.x} * 65536)}; }
SysPoint pointOf(FixedPoint p) {
    const Fixed v = p.v, h = p.h;
    return SysPoint{h >> 16, v >> 16};
}

void raiseEdgeHook(int16_t hook, LayoutView* view, SysPoint at) {
    if (countHookHandlers(hook) <= 0) return;
    PictureDragEdgeHookBlock block{};
    block.point = fixedOf(at);
    block.view = ObjectRefOf(view);
    callHookHandlers(-1, hook, &block, 0, nullptr);
}

// A pixel rectangle at the scale as page points, grown by a pixel on each side: its edges
// are rounded, and a turned picture's smoothed edges reach into the next pixel.
FixedRect pagePointsOf(const IntRect& r, double scale) {
    const auto at = [scale](double pixels) {
        return Fixed(std::clamp<double>(std::floor(pixels / scale * 65536.0), -0x7FFFFFFF, 0x7FFFFFFF));
    };
    return FixedRect{at(r.top - 1.0), at(r.left - 1.0), at(r.bottom + 1.0), at(r.right + 1.0)};
}

FixedRect meet(const FixedRect& a, const FixedRect& b) {
    FixedRect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom), std::min(a.right, b.right)};
    if (r.right <= r.left || r.bottom <= r.top) r = FixedRect{};
    return r;
}

// The other picture boxes of the document that show the box's picture through a shared
// picture item of its project: the push moves their pictures with its own.
std::vector<PictureBoxItem*> boxesSharingPicture(PictureBoxItem* box) {
    std::vector<PictureBoxItem*> out;
    DocumentRecord* document = documentOfItem(box);
    const SharedContentManager* manager =
        document && document->project ? document->project->projectSharedContent() : nullptr;
    if (!manager) return out;
    for (SharedContentItem* item : manager->collectUsers(box)) {
        const auto* shared = dynamic_cast<const SharedPictureItem*>(item);
        if (!shared) continue;
        for (ItemObject* user : shared->pageItemUsers()) {
            auto* other = user && user != box && user->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(user) : nullptr;
            if (!other || documentOfItem(other) != document || !pictureContentOf(other)) continue;
            if (std::find(out.begin(), out.end(), other) == out.end()) out.push_back(other);
        }
    }
    return out;
}

}  // namespace

IntRect lastPictureDrawRect{};

bool restorePictureArea(LayoutView* view, PictureBoxItem& box, const IntRect& newRect, bool redrawBehind) {
    const IntRect old = lastPictureDrawRect;
    lastPictureDrawRect = newRect;
    const double scale = view ? view->viewScale() / 65536.0 : 0.0;
    if (!(scale > 0)) return !redrawBehind;
    FixedRect inBox;
    itemBounds(box, &inBox);
    if (ItemHasTransform(&box)) {
        FixedMatrix m;
        ItemGetTransform(&box, &m);
        transformRectBounds(&inBox, inBox, m);
    }
    const FixedRect was = meet(pagePointsOf(old, scale), inBox), now = meet(pagePointsOf(newRect, scale), inBox);
    RegionRef oldArea = newRectRegionRef(&was, kRegionFlagSystem), newArea = newRectRegionRef(&now, kRegionFlagSystem);
    RegionRef area = newRegionRef(kRegionFlagSystem);
    const bool any = redrawBehind ? unionRegionRef(&oldArea, &newArea, &area) : subtractRegionRef(&oldArea, &newArea, &area);
    if (any) viewControlsInvalidateItemArea(*view, &box, &area);
    disposeRegionRef(&area);
    disposeRegionRef(&newArea);
    disposeRegionRef(&oldArea);
    return !redrawBehind;
}

// The drag's program-wide state, put back however the drag ends.
struct PictureContentTracker::DragState {
    DragState() {
        contentDragActive = 1;
        setLayoutBusyFlag(layoutBusyFlag(), 1);
    }
    ~DragState() {
        clearLayoutBusyFlag(layoutBusyFlag());
        contentDragActive = 0;
        contentDragBilevel = 0;
        SetCursorById(0);
    }
};

// The boxes that show the content hear of its change once, as the drag ends: each step
// redraws no more than the picture's old and new places. A module told of a step may
// take the content away and end it: the bracket is closed only on a content its registry
// still holds (or the box, when it has no registry).
struct PictureContentTracker::ContentChange {
    PictureContent* content;
    PictureBoxItem* box;
    const ObjectRef boxRef = ObjectRefOf(box);
    const ObjectRef registry = content->registeredIn;
    ContentChange(PictureContent* c, PictureBoxItem* b) : content(c), box(b) { content->beginChange(); }
    ~ContentChange() {
        if (registry) {
            auto* owner = ObjectFromRefAs<PictureRegistry>(registry);
            const std::vector<PictureContent*> held = owner ? owner->contents() : std::vector<PictureContent*>{};
            if (std::find(held.begin(), held.end(), content) == held.end()) return;
        } else if (ObjectFromRef(boxRef) != box || box->content() != content) {
            return;
        }
        content->endChange();
    }
};

PictureContentTracker::PictureContentTracker(LayoutView* view, HWND window, PictureBoxItem* box,
                                             PictureContent* content, SysPoint press, SysPoint firstMove)
    : MouseTracker(view, window, kEndWhenButtonUp, kEveryStepMoves),
      view_(view),
      box_(box),
      content_(content),
      boxRef_(ObjectRefOf(box)),
      viewHandle_(viewHandle(view)),
      press_(press),
      now_(firstMove),
      last_{press.x - 1, press.y - 1} {}

PictureContentTracker::~PictureContentTracker() {
    change_.reset();
    state_.reset();
    group_.reset();
    disposeRegionRef(&wrapBefore_);
    for (Sharer& other : sharers_) disposeRegionRef(&other.wrapBefore);
}

// A module told of a step may delete the box or take its picture away, or close the view:
// the drag then ends at once, touching neither what went nor the view.
bool PictureContentTracker::boxStays() const { return ObjectFromRef(boxRef_) == box_ && box_->content() == content_; }
bool PictureContentTracker::Sharer::stays() const { return ObjectFromRef(ref) == box && box->content() == content; }
bool PictureContentTracker::viewStays() const { return !viewHandle_ || lookupLayoutView(viewHandle_) == view_; }

bool PictureContentTracker::begin() {
    if (!content_ || pictureContentLocked(*box_)) return false;
    scale_ = view_->viewScale() / 65536.0;
    if (!(scale_ > 0)) return false;
    startAcross_ = content_->offsetAcross, startDown_ = content_->offsetDown;
    liveTextFlow_ = (appPreferenceByte(kPrefLiveDragByte) & kPrefLiveDragBit) != 0;
    // The mouse's movement is taken into the box's own frame through the inverse of the
    // box's matrix: a turned or skewed box slides its picture along its own axes.
    ItemGetTransformB(box_, &toBox_);
    boxOrigin_ = transformPoint(0, 0, &toBox_);
    // The text that flows around the box flows again over where the picture's runaround was.
    wrapBefore_ = pictureWrapAreaBefore(*box_);
    group_ = std::make_unique<UndoGroupScope>(kItemReplaceKind, 0, box_);
    // The boxes that share the picture are kept in the same step, so that one undo puts
    // every one of them back.
    for (PictureBoxItem* other : boxesSharingPicture(box_))
        sharers_.push_back(Sharer{other, ObjectRefOf(other), other->content(), pictureWrapAreaBefore(*other)});
    if (UndoRecord* record = currentUndoRecord())
        for (const Sharer& other : sharers_) addItemToUndoRecord(other.box, record);
    state_ = std::make_unique<DragState>();
    SetCursorById(kCursorGrabber);
    raiseEdgeHook(kHookPictureDragStarts, view_, press_);
    begun_ = true;
    if (!(stays_ = boxStays() && viewStays())) return true;
    pictureDrawRect(view_, *box_, &lastPictureDrawRect);
    // The box is shown live at each step through an off-screen picture of it, put into the
    // window at once; the areas marked for redrawing bring the page under it back after.
    change_ = std::make_unique<ContentChange>(content_, box_);
    return true;
}

int16_t PictureContentTracker::track() {
    int16_t code = 0;
    if (begin()) {
        if (window) SetCapture(window);
        TrackerPoint at;
        while (code == 0) {
            if (const TrackerPoint* p = currentPoint(&at)) passPoint = *p;
            code = pollEnd();
        }
        if (window && GetCapture() == window) ReleaseCapture();
    }
    end();
    return code;
}

const TrackerPoint* PictureContentTracker::currentPoint(TrackerPoint* out) {
    // The first pass takes the move that started the drag; the others read the mouse.
    if (!firstPass_) now_ = MouseInWindow(window);
    firstPass_ = false;
    if (stays_) pass();
    out->v = int16_t(now_.y);
    out->h = int16_t(now_.x);
    return out;
}

int16_t PictureContentTracker::pollEnd() { return !stays_ || !MouseStillDown() ? kEndWhenButtonUp : 0; }

void PictureContentTracker::pass() {
    PictureDragStepHookBlock step{};
    step.box = ObjectRefOf(box_);
    step.view = ObjectRefOf(view_);
    // A module may move the points before the step.
    if (countHookHandlers(kHookPictureDragStep) > 0) {
        step.current = fixedOf(now_);
        step.previous = fixedOf(last_);
        step.pageChanged = 0;
        callHookHandlers(-1, kHookPictureDragStep, &step, 0, nullptr);
        if (!(stays_ = boxStays() && viewStays())) return;
        now_ = pointOf(step.current);
        last_ = pointOf(step.previous);
    }
    if (now_.x == last_.x && now_.y == last_.y) return;
    last_ = now_;
    // The movement in page points, then in the box's frame.
    const auto pagePoints = [this](int32_t pixels) {
        return Fixed(std::clamp<double>(std::llround(pixels / scale_ * 65536.0), -0x7FFFFFFF, 0x7FFFFFFF));
    };
    const FixedPoint moved = transformPoint(pagePoints(now_.y - press_.y), pagePoints(now_.x - press_.x), &toBox_);
    const int64_t across = int64_t{moved.h} - boxOrigin_.h, downwards = int64_t{moved.v} - boxOrigin_.v;
    const Fixed a = Fixed(std::clamp<int64_t>(startAcross_ + across, -0x7FFFFFFF, 0x7FFFFFFF));
    const Fixed d = Fixed(std::clamp<int64_t>(startDown_ + downwards, -0x7FFFFFFF, 0x7FFFFFFF));
    // With live drags the text around the box flows at each step: the runaround made from
    // the picture follows it, and the text flows again over where it lay before the step.
    const bool flowsLive = liveTextFlow_ && pictureRunaroundFollowsPicture(*box_);
    RegionRef stepBefore = flowsLive ? pictureWrapAreaBefore(*box_) : RegionRef{};
    // Only the area the picture leaves and the one it comes to are drawn again.
    const bool movedNow = setPictureOffsets(*box_, a, d);
    if (movedNow && flowsLive) afterPictureChange(*box_, false, &stepBefore, false);
    disposeRegionRef(&stepBefore);
    if (movedNow && !(stays_ = boxStays() && viewStays())) return;
    if (movedNow) {
        IntRect drawn{};
        pictureDrawRect(view_, *box_, &drawn);
        restorePictureArea(view_, *box_, drawn, true);
        // The boxes that share the picture take its new offsets and are shown with it.
        std::vector<const Sharer*> shown;
        for (const Sharer& other : sharers_) {
            if (!other.stays()) continue;
            const bool otherFlows = liveTextFlow_ && pictureRunaroundFollowsPicture(*other.box);
            RegionRef otherBefore = otherFlows ? pictureWrapAreaBefore(*other.box) : RegionRef{};
            const bool otherMoved = setPictureOffsets(*other.box, content_->offsetAcross, content_->offsetDown);
            if (otherMoved && otherFlows) afterPictureChange(*other.box, false, &otherBefore, false);
            disposeRegionRef(&otherBefore);
            if (!(stays_ = boxStays() && viewStays())) return;
            if (!otherMoved || !other.stays()) continue;
            viewControlsInvalidateItem(*view_, 0, other.box);
            shown.push_back(&other);
        }
        showTogether(shown);
        if (!(stays_ = boxStays() && viewStays())) return;
        // The measurements follow the picture when the preferences ask for it.
        if (appPreferenceByte(kPrefLiveMeasurementsByte) & kPrefLiveMeasurementsBit)
            interfaceRefreshItemPane(kItemPaneLiveOffsets, 0);
    }
    if (countHookHandlers(kHookPictureDragStepDone) > 0) {
        step.current = fixedOf(now_);
        step.pageChanged = 0;
        callHookHandlers(-1, kHookPictureDragStepDone, &step, 0, nullptr);
        stays_ = boxStays() && viewStays();
    }
}

void PictureContentTracker::showTogether(const std::vector<const Sharer*>& others) {
    std::vector<ItemObject*> boxes{box_};
    for (const Sharer* other : others) boxes.push_back(other->box);
    // The area: each box the view shows, grown by the snapshots' recapture margin for the
    // smoothed edges, united with the area drawn at the step before.
    const double margin = scale_ - kSnapshotMarginK;
    std::vector<CanvasRect> area;
    for (ItemObject* box : boxes) {
        const CanvasRect r = itemViewArea(box, *view_);
        if (r.right <= r.left || r.bottom <= r.top) continue;
        area.push_back(withinViewContent(*view_, RectInsetD(r, -margin, -margin)));
    }
    for (const CanvasRect& before : drawnArea_)
        if (std::none_of(area.begin(), area.end(), [&](const CanvasRect& r) {
                return r.left == before.left && r.top == before.top && r.right == before.right &&
                       r.bottom == before.bottom;
            }))
            area.push_back(before);
    drawnArea_ = area;
    if (area.empty()) return;
    CanvasRect all = area.front();
    for (const CanvasRect& r : area)
        all = CanvasRect{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                         std::max(all.bottom, r.bottom)};
    // One off-screen image of the whole area with every box drawn into it, put into the
    // window over the boxes' parts alone: what lies between them stays as it is.
    ItemImageSnapshot image(all.left, all.top, all.right, all.bottom, view_);
    if (!image.snapshotDevice) return;
    image.clearSnapshot();
    // Drawing raises the item-drawing hooks, whose modules may delete a box or close the view.
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (!viewStays()) return;
        if (i == 0 ? boxStays() : others[i - 1]->stays()) drawItemIntoSnapshot(image, *view_, boxes[i], false);
    }
    if (!viewStays()) return;
    for (const CanvasRect& part : area) drawSnapshotInView(image, *view_, &part);
}

int32_t PictureContentTracker::end() {
    if (!begun_) return 0;
    clearLayoutBusyFlag(layoutBusyFlag());
    // A picture whose view closed during the drag still ends where it was pushed to; one
    // whose box went or lost it is left alone.
    if (boxStays()) {
        moved_ = content_->offsetAcross != startAcross_ || content_->offsetDown != startDown_;
        // A picture that ended where it began leaves no step to undo.
        if (!moved_) group_->discard();
        // The document is marked changed, and its views told (the layout busy meanwhile,
        // for an editable box of what the view shows), only when the picture ends
        // somewhere else; the text that flows round the box follows its new place.
        if (moved_) {
            MarkDocumentChanged(documentOfItem(box_));
            if (ItemIsEditable(*box_) && viewStays() && ItemsRelated(view_, *box_))
                if (DocumentRecord* current = currentDocument()) {
                    LayoutBusyGuard busy(layoutBusyFlag(), true);
                    broadcastDocumentChanged(*current);
                }
            afterPictureChange(*box_, false, &wrapBefore_, false);
            for (Sharer& other : sharers_)
                if (other.stays()) afterPictureChange(*other.box, false, &other.wrapBefore, false);
        }
    }
    raiseEdgeHook(kHookPictureDragEnds, viewStays() ? view_ : nullptr, now_);
    change_.reset();
    state_.reset();
    group_.reset();
    return 0;
}

bool trackPictureInBox(LayoutView* view, HWND window, SysPoint press) {
    ItemObject* item = view ? view->currentItem() : nullptr;
    auto* box = item && item->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(item) : nullptr;
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    if (!content || !content->hasPicture() || pictureContentLocked(*box)) return false;
    // A press released without moving is a click: nothing changes, nothing is recorded.
    SysPoint now = press;
    while (MouseStillDown()) {
        now = MouseInWindow(window);
        if (now.x != press.x || now.y != press.y) break;
    }
    if (now.x == press.x && now.y == press.y) return false;
    if (!(view->viewScale() > 0)) return false;
    // A picture the screen cannot show (its data cannot be read), of which no preview can
    // be made either, is not dragged: nothing would show where it went.
    if (!box->screenPreview && pictureDisplayColourInfo(*box) != 0 &&
        !buildScreenPreview(*box, view->viewScale(), previewFlagsForBox(*box), 1, 7, 3, 1))
        return false;
    PictureContentTracker tracker(view, window, box, content, press, now);
    tracker.track();
    return tracker.moved();
}
