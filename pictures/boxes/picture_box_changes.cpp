#include "pictures/boxes/picture_box_changes.h"

#include "document/current_document.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "geometry/offscreen_bitmap.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "pictures/boxes/picture_colouring.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/picture_registry.h"
#include "toolbox/api_error.h"

namespace {
constexpr int16_t kBilevelKind = 1, kGreyKind = 2;
}  // namespace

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
        forEachPictureBox(*document, [bits](ItemObject& box) { updatePictureOnChange(&box, bits); });
        clearLastError();
        return 0;
    }
    auto* box = item->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(item) : nullptr;
    if (!box) return 0;
    if (bits & kPictureChangeRunaround) discardRunaroundCaches(box);
    if (box->screenPreview && (box->displayState & kReductionMask)) {
        const auto* record = HandleAs<OffscreenBitmapRecord>(box->screenPreview);
        const bool masked = record && (record->flags & kOffscreenHasMask) != 0;
        if (pictureChangeDropsPreview(bits, pictureDisplayKind(*box), masked)) discardScreenPreview(*box, false);
    }
    return 0;
}
