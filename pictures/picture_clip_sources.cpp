/*
 * Renders a picture box's picture into a one-bit mask for the tracer. The entry points share
 * drawMask, which sets box settings aside, draws, inverts the result and hands the bitmap to the
 * caller. They differ in threshold and in whether a large size factor may reduce the drawing. The
 * state brings the clipping flag in and takes out the scale that undoes a reduction.
 */
#include "pictures/picture_clip_sources.h"

#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/item_offscreen.h"
#include "pictures/mask_edge_chains.h"
#include "pictures/picture_contours.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr OSErr kNoMemory = -108;
// The background colour the picture is drawn over for a mask.
constexpr int16_t kMaskBackgroundColour = 0;

PictureBoxItem* asPictureBox(ItemObject* item) {
    return item && item->kind == kItemPictureBox ? static_cast<PictureBoxItem*>(item) : nullptr;
}

// The box's background colour, and for non-white areas its picture option, set aside
// while the mask is drawn.
class MaskDrawingSettings {
public:
    // A null content_ also records that the option was left alone, so the destructor restores just
    // what was changed.
    MaskDrawingSettings(PictureBoxItem& box, PictureContent* content, bool nonWhiteAreas)
        : box_(box), content_(nonWhiteAreas ? content : nullptr), background_(box.backgroundColour) {
        box_.backgroundColour = kMaskBackgroundColour;
        if (content_) {
            option_ = content_->pictureOption;
            content_->pictureOption = 0;
        }
    }
    ~MaskDrawingSettings() {
        box_.backgroundColour = background_;
        if (content_) content_->pictureOption = option_;
    }
    MaskDrawingSettings(const MaskDrawingSettings&) = delete;
    MaskDrawingSettings& operator=(const MaskDrawingSettings&) = delete;

private:
    PictureBoxItem& box_;
    PictureContent* content_;
    int16_t background_;
    uint8_t option_ = 0;
};

// Draws the mask at `factor`, set bits the picture. bool reduce: the size-factor rule.
OSErr drawMask(ItemObject* item, OffscreenBitmap* out, int32_t threshold, ClipSourceState* state,
               ItemObject* settingsItem, bool reduce) {
    if (out) *out = nullptr;
    PictureBoxItem* box = asPictureBox(item);
    if (!box || !out || !state) return kNoMemory;
    if (const int16_t e = pictureDisplayColourInfo(*box)) return e;
    // Reset first, so that the scale of an earlier reduced mask cannot enlarge this one's outline.
    clipModeScale(state) = kFixedOne;
    PictureContent* content = pictureContentOf(box);
    const ItemObject* settings = settingsItem ? settingsItem : item;
    // The clipping flag must be set in the state before this call, as it picks which set-up's type
    // is tested below.
    const ContourSpec setup = (state->flags & kClipSourceClipping) ? pictureClippingContour(*settings)
                                                                   : itemRunaroundContour(*settings);
    Fixed factor = kFixedOne;
    // A size factor of 4.0 draws at 0.25 and leaves 4.0 as the scale; exactly 2.0 still draws at
    // 1.0.
    if (reduce && content && content->sizeFactorAcross > kMaskReductionFactor) {
        factor = FixedDivide(kFixedOne, content->sizeFactorAcross);
        clipModeScale(state) = content->sizeFactorAcross;
    }
    OffscreenBitmap mask;
    {
        // The inner block ends this object's life right after drawing, so the box is restored on
        // the failure path too.
        const MaskDrawingSettings aside(*box, content, setup.type == kContourTraced);
        mask = drawPictureToMask(*box, factor, threshold);
    }
    if (!mask) {
        clipModeScale(state) = kFixedOne;
        return kNoMemory;
    }
    invertMaskBitmap(mask);
    *out = mask;
    return noErr;
}

}  // namespace

OSErr renderPictureMask(ItemObject* item, OffscreenBitmap* out, int32_t threshold, ClipSourceState* state,
                        ItemObject* settingsItem, ItemObject* /*extra*/) {
    return drawMask(item, out, threshold, state, settingsItem, true);
}

OSErr renderPictureMaskForConversion(ClipSourceState* state, ItemObject* item, OffscreenBitmap* out) {
    // The threshold below dereferences the item, so a null one goes straight to drawMask, which
    // clears *out and answers -108.
    if (!item) return drawMask(item, out, 0, state, nullptr, false);
    return drawMask(item, out, contourThreshold(pictureClippingContour(*item)) >> 16, state, nullptr, false);
}

OSErr renderPictureForTrace(ItemObject* item, OffscreenBitmap* out, int32_t threshold, int16_t channel,
                            ClipSourceState* state, ItemObject* settingsItem) {
    if (out) *out = nullptr;
    // Success here comes with a null mask, so callers must test the bitmap as well as the code.
    if (channel != 0 || !state) return noErr;
    state->flags |= kClipSourceReducedMask;
    return renderPictureMask(item, out, threshold, state, settingsItem, nullptr);
}
