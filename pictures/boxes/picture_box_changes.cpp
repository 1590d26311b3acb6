/*
 * Keeps a picture box's cached drawings and clipping set-up in step with changes to it, and has
 * the views redraw what the change touches. Change bits come in through updatePictureOnChange,
 * which drops the runaround outline, the screen preview or both. Clipping setters rewrite the
 * set-up stored in the box and send nothing themselves. Redrawing goes by a notice broadcast to
 * the box's document, which each layout view turns into an invalidated rectangle around the
 * clipping path, so the notice must go out while that path still exists. A scope class at the end
 * puts the global item edit state aside and brings it back.
 */
#include "pictures/boxes/picture_box_changes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/current_document.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "geometry/fixed_matrix.h"
#include "geometry/region_ref.h"
#include "geometry/shape_bounds.h"
#include "items/item_edit_state.h"
#include "items/item_geometry_services.h"
#include "items/item_predicates.h"
#include "items/picture_content.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "geometry/offscreen_bitmap.h"
#include "items/item_object.h"
#include "items/picture_box_contents.h"
#include "items/picture_box_item.h"
#include "items/prototype_items.h"
#include "pictures/boxes/picture_colouring.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/picture_contours.h"
#include "pictures/picture_registry.h"
#include "toolbox/api_error.h"

namespace {
// Compared with what pictureDisplayKind answers; any other kind is treated as colour below.
constexpr int16_t kBilevelKind = 1, kGreyKind = 2;
}  // namespace

// The order of the tests decides: a bilevel picture loses its preview only to the any-preview
// bits, a grey one also to the grey bits. For the other kinds a background change counts only
// without a mask, so a masked colour picture given just the background bit keeps its preview
// unless the colour bits include it.
bool pictureChangeDropsPreview(uint32_t bits, int16_t colourKind, bool masked) {
    if (bits & kPictureChangeAnyPreview) return true;
    if (colourKind == kBilevelKind) return false;
    if (colourKind == kGreyKind) return (bits & kPictureChangeGreyPreview) != 0;
    if ((bits & kPictureChangeBackground) && !masked) return true;
    return (bits & kPictureChangeColourPreview) != 0;
}

int32_t updatePictureOnChange(ItemObject* item, uint32_t bits) {
    clearLastError();
    if (!item) {
        DocumentRecord* document = currentDocument();
        if (!document) return 0;
        // Each call gets a real box, so the recursion goes one level deep. Every call clears the
        // last error only on entry, hence the further clear after the loop.
        forEachPictureBox(*document, [bits](ItemObject& box) { updatePictureOnChange(&box, bits); });
        clearLastError();
        return 0;
    }
    auto* box = item->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(item) : nullptr;
    if (!box) return 0;
    if (bits & kPictureChangeRunaround) discardRunaroundOutline(box);
    if (box->screenPreview && (box->displayState & kReductionMask)) {
        const auto* record = HandleAs<OffscreenBitmapRecord>(box->screenPreview);
        // A preview whose record cannot be had counts as unmasked, so a background change drops it
        // for colour kinds.
        const bool masked = record && (record->flags & kOffscreenHasMask) != 0;
        if (pictureChangeDropsPreview(bits, pictureDisplayKind(*box), masked)) discardScreenPreview(*box, false);
    }
    return 0;
}

bool pictureBoxHasClippingPath(ItemObject* box) {
    auto* picture = box && box->kind == kItemPictureBox ? static_cast<PictureBoxItem*>(box) : nullptr;
    // A lower state answers false even when a path is still stored.
    if (!picture || picture->pictureState[0] < kContourPictureBounds) return false;
    const PictureBoxParts* parts = box->pictureParts;
    // Either the path's handle or a nonzero block number is enough.
    return parts && (parts->pictureBlock || parts->blockNumber != 0);
}

namespace {

// Changes the stored clipping set-up of the box a setter is given (the picture-box
// default for the prototype holder or any of its defaults) as it stands: a stored type 0
// stays 0. Other items are left alone.
template <class Change>
void changeStoredClipping(ItemObject* item, Change change) {
    PictureBoxItem* box = item ? asPictureBox(item) : nullptr;
    if (!box) return;
    ContourSpec setup{};
    static_assert(sizeof box->pictureState == sizeof setup);
    // The bytes are copied out, changed and copied back whole, so a setter for one field keeps the
    // others. The size check above keeps both copies within the array.
    std::memcpy(&setup, box->pictureState, sizeof setup);
    change(setup);
    std::memcpy(box->pictureState, &setup, sizeof setup);
}

}  // namespace

void setPictureClipType(ItemObject* item, uint8_t type) {
    changeStoredClipping(item, [type](ContourSpec& s) { s.type = type; });
}

void setPictureClipFlags(ItemObject* item, uint16_t flags) {
    changeStoredClipping(item, [flags](ContourSpec& s) { s.flags = flags; });
}

void resetClippingAndNotify(ItemObject* item) {
    auto* box = item && item->kind == kItemPictureBox ? static_cast<PictureBoxItem*>(item) : nullptr;
    if (!box) return;
    if (pictureBoxHasClippingPath(box)) {
        // The views redraw where the old path clipped, while it is still there.
        notifyPictureBoxChanged(box);
        PictureBoxParts* parts = pictureBoxParts(box);
        // Both must go: a block number left behind would still make pictureBoxHasClippingPath find
        // a path.
        HandleDisposeClear(&parts->pictureBlock);
        parts->blockNumber = 0;
    }
    setPictureClipType(box, kContourItemShape);
}

void PictureBoxChangedNotice::applyTo(DocumentListener& listener) const {
    if (auto* view = dynamic_cast<LayoutView*>(&listener)) invalidatePictureAreaInView(*this, *view);
}

void sendPictureBoxChangedNotice(PictureBoxChangedNotice& notice, ItemObject* item) {
    notice.box = item;
    if (DocumentRecord* record = item ? documentOfItem(item) : nullptr) broadcastNotification(*record, notice);
    // The notice points to the box only during the broadcast, so a notice kept by the caller holds
    // no stale pointer.
    notice.box = nullptr;
}

void notifyPictureBoxChanged(ItemObject* box) {
    if (!box || box->kind != kItemPictureBox) return;
    PictureBoxChangedNotice notice;
    sendPictureBoxChangedNotice(notice, box);
}

// Unlike updatePictureOnChange, this drops the preview whatever changed and whatever the display
// state.
void refreshPictureScreenPreview(ItemObject* item) {
    if (auto* box = item && item->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(item) : nullptr)
        discardScreenPreview(*box, true);
}

void invalidatePictureAreaInView(const PictureBoxChangedNotice& notice, LayoutView& view) {
    ItemObject* box = notice.box;
    if (!box || box != view.currentItem()) return;
    // The active picture box is passed over unless the view's flag asks for its redraw.
    if (!(view.viewFlags & kViewRedrawsActiveClip) && isActivePictureBox(box)) return;
    ShapeHandle path = pictureBlockOfItem(box);
    auto* picture = dynamic_cast<PictureBoxItem*>(box);
    if (!path || !picture) return;
    FixedRect bounds;
    shapeBounds(path, &bounds);
    // The path lies in the picture's own coordinates: it is placed on the page as the
    // picture is, with its offsets, scales, turn, skew and flips and the box's own turn.
    CanvasMatrix m;
    if (!picturePlacement(*picture, &m)) return;
    const double xs[2] = {bounds.left / 65536.0, bounds.right / 65536.0};
    const double ys[2] = {bounds.top / 65536.0, bounds.bottom / 65536.0};
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    // All four corners are needed, since a turn can make any of them the outermost. With a = 0, b
    // = 1, c = -1, d = 0 and no offset, x 0 to 10 and y 0 to 20 become x -20 to 0 and y 0 to 10.
    for (const double x : xs)
        for (const double y : ys) {
            const double px = m.a * x + m.c * y + m.tx, py = m.b * x + m.d * y + m.ty;
            left = std::min(left, px), right = std::max(right, px);
            top = std::min(top, py), bottom = std::max(bottom, py);
        }
    // Whole points outwards, held to the 16.16 range.
    const auto fixedOf = [](double points, bool up) {
        // A left edge at 10.2 goes down to 10 and a right edge at 20.1 up to 21, stored as
        // 1376256. An edge at 40000 points would overflow 32 bits and is held at 2147483647.
        const double v = (up ? std::ceil(points) : std::floor(points)) * 65536.0;
        return Fixed(std::clamp(v, -2147483647.0, 2147483647.0));
    };
    FixedRect placed{fixedOf(top, false), fixedOf(left, false), fixedOf(bottom, true), fixedOf(right, true)};
    RegionRef area = newRectRegionRef(&placed, kRegionFlagSystem);
    viewControlsInvalidateItemArea(view, box, &area);
    disposeRegionRef(&area);
}

bool apiPictureBoxIsActive(ItemObject* item) { return item && isActivePictureBox(item); }

// The globals are saved before the body empties them, so building for the new item starts from an
// empty table and leaves the saved one alone. With a null item the state just starts empty.
ItemEditStateAside::ItemEditStateAside(ItemObject* build) : table_(itemEditStateTable), cursor_(itemEditStateCursor) {
    itemEditStateTable = Handle();
    itemEditStateCursor = 0;
    if (build) buildItemEditState(build, true);
}

ItemEditStateAside::~ItemEditStateAside() {
    // A table the scope built and left is its own to dispose.
    clearItemEditState();
    // Restoring comes after the clearing, which would otherwise empty the table being brought
    // back.
    itemEditStateTable = table_;
    itemEditStateCursor = cursor_;
}
