#include "pictures/ui/contour_regeneration.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>

#include "geometry/fixed_matrix.h"
#include "geometry/point_in_shape.h"
#include "geometry/region_ref.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_offset.h"
#include "geometry/shape_transform.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "items/prototype_items.h"
#include "modules/app_preferences.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/boxes/picture_preview.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "pictures/trace_progress.h"
#include "pictures/ui/contour_tabs.h"
#include "toolbox/bitmaps.h"
#include "toolbox/raster.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/message_queue.h"

namespace {

constexpr uint8_t kPictureBoxKind = 4;
constexpr uint16_t kCropButtonBit = kControlCrop;

bool isPictureBox(const ItemObject* item) { return item && item->kind == kPictureBoxKind; }
bool hasContours(ShapeHandle s) { return s && !isEmptyShape(s) && contourCount(s) > 0; }
Fixed outsetOf(const ContourSpec& s) { return s.values[0]; }
bool allContours(const ContourSpec& s) { return s.pruneFlag & 1; }

// The set-up under derivation stands in the item for the length of one build, and the
// item's own bytes come back after it, so that the item never keeps what a tab edits.
class SpecInItem {
public:
    SpecInItem(ItemObject* item, const ContourSpec& setup, bool clipping) : item_(item), clipping_(clipping) {
        saved_ = clipping ? pictureClippingContour(*item) : itemRunaroundContour(*item);
        if (auto* box = asPictureBox(item)) std::memcpy(clipBytes_, box->pictureState, sizeof clipBytes_);
        if (clipping) {
            setPictureClippingContour(*item, setup);
        } else {
            setItemRunaroundContour(*item, setup);
        }
    }
    ~SpecInItem() {
        if (clipping_) {
            if (auto* box = asPictureBox(item_)) std::memcpy(box->pictureState, clipBytes_, sizeof clipBytes_);
        } else {
            setItemRunaroundContour(*item_, saved_);
        }
    }
    SpecInItem(const SpecInItem&) = delete;
    SpecInItem& operator=(const SpecInItem&) = delete;

private:
    ItemObject* item_;
    bool clipping_;
    ContourSpec saved_{};
    uint8_t clipBytes_[sizeof(ContourSpec)] = {};
};

// The contour moved by distance (in place; negative outsets), backed up in scratch first:
// the contour as it was comes back on a failure or an empty result (286). shown is the
// outset the status names.
int16_t outsetInPlace(ShapeHandle* contour, Fixed distance, bool outerOnly, ShapeHandle scratch, Fixed shown,
                      bool showStatus) {
    if (showStatus) setProgressStatusFromString(contourInterfaceText(shown > 0 ? 459 : 458));
    SetCursorById(-1);
    const int32_t size = HandleSize(*contour);
    int16_t code = HandleSetSizeChecked(scratch, size);
    if (code == noErr) {
        std::memcpy(*scratch, **contour, size_t(size));
        code = offsetShapeOutline({*contour, distance, 0, 3, outerOnly ? 1 : 0});
        if (code == noErr && !hasContours(*contour)) code = kOutsetLeftNothing;
        if (code != noErr && HandleSetSizeChecked(*contour, size) == noErr) std::memcpy(**contour, *scratch, size_t(size));
    }
    if (showStatus) {
        setProgressFraction(kFixedOne);
        setProgressStatus("");
        SetCursorById(0);
    }
    return code;
}

struct TabContours {
    ShapeHandle contour = nullptr;
    ContourSpec saved{};
    ContourPreviewBitmap cached, shown;
    FixedRect from{}, to{};  // the fitted mapping of the last draw
};
TabContours gTabs[2];
TabContours& tab(bool clipping) { return gTabs[clipping ? 1 : 0]; }

void (*gTimerFire)() = nullptr;
// The queue's own number of each tab's timer (0 none): the pane state's 16-bit word only
// marks that one runs, so that a long session's larger numbers never stop another timer.
uintptr_t gTimerIds[2] = {};
uintptr_t& timerIdOf(const ContourPaneState& state) { return gTimerIds[&state == &clippingPaneState() ? 1 : 0]; }
void timerProc(HWND, uint32_t, uintptr_t id, uint32_t) {
    KillTimer(0, id);
    for (ContourPaneState* s : {&clippingPaneState(), &runaroundPaneState()})
        if (timerIdOf(*s) == id) {
            timerIdOf(*s) = 0;
            s->timerId = 0xFFFF;
        }
    if (gTimerFire) gTimerFire();
}

// The box's picture drawn once for a preview at about the preview's resolution, and the
// colour at a point of the picture's own coordinates (those of its contours).
class PreviewPicture {
public:
    PreviewPicture(PictureBoxItem* box, double pixelsPerPoint) {
        if (!box || !isPictureBoxWithPicture(box)) return;
        rect_ = box->pictureRect;
        if (rect_.right <= rect_.left || rect_.bottom <= rect_.top) return;
        const Fixed factor = Fixed(std::clamp(pixelsPerPoint, 1.0 / 64, 4.0) * 65536.0);
        bitmap_ = buildPicturePreview(*box, screenPreviewFlags(), 0, factor, factor, kPreviewPlain, 0, false, nullptr, 0,
                                      Handle());
        if (const auto* r = HandleAs<OffscreenBitmapRecord>(bitmap_)) raster_ = BitmapRaster(HBITMAP(r->bitmap));
        if (raster_ && (raster_->width() <= 0 || raster_->height() <= 0)) raster_ = nullptr;
    }
    ~PreviewPicture() { disposeOffscreenBitmap(bitmap_); }
    PreviewPicture(const PreviewPicture&) = delete;
    PreviewPicture& operator=(const PreviewPicture&) = delete;
    // False outside the picture, or without one.
    bool colourAt(const FixedPoint& p, uint32_t* rgb) const {
        if (!raster_) return false;
        const double h = (p.h / 65536.0 - rect_.left) / (rect_.right - rect_.left);
        const double v = (p.v / 65536.0 - rect_.top) / (rect_.bottom - rect_.top);
        if (!(h >= 0 && v >= 0 && h < 1 && v < 1)) return false;
        const int32_t x = std::min(int32_t(h * raster_->width()), raster_->width() - 1);
        const int32_t y = std::min(int32_t(v * raster_->height()), raster_->height() - 1);
        *rgb = raster_->rgb(x, y) & 0xFFFFFF;
        return true;
    }

private:
    PictureRect rect_{};
    OffscreenBitmap bitmap_;
    Raster* raster_ = nullptr;
};

// A pixel inside the contour: the colour under it darkened, so that white shows the
// preview's inside shade.
uint32_t shadeInside(uint32_t rgb) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= (((rgb >> shift) & 0xFF) * ((kPreviewInside >> shift) & 0xFF) / 0xFF) << shift;
    return out;
}

// The Clipping tab of an Auto Image runaround: the set-up the runaround's (a traced one,
// naming no contour) and the contour a normalised copy of the runaround's traced contour.
// When no copy can be made the tab keeps the box's own clipping set-up and path, marked
// for another pass.
void takeClippingFromRunaround(ItemObject* item, const ContourSpec& runaround, ShapeHandle traced) {
    ContourPaneState& clip = clippingPaneState();
    ShapeHandle copy = traced;
    duplicateShapeInPlace(&copy);
    if (copy && normaliseShape({&copy, 2, 0, 0}) == noErr && hasContours(copy)) {
        ContourSpec setup = runaround;
        setup.type = kContourTraced;
        setup.auxData[0] = setup.auxData[1] = 0;
        clip.contourSetUp = setup;
        HandleDispose(workingContour(true));
        workingContour(true) = copy;
        tab(true).saved = setup;
        clip.stateFlags |= kPaneFullQuality;
        return;
    }
    HandleDispose(copy);
    clip.stateFlags |= kPaneRegenerate;
    clip.contourSetUp = pictureClippingContour(*item);
    const PictureBoxParts* parts = pictureBoxParts(asPictureBox(item));
    HandleDisposeClear(&workingContour(true));
    ShapeHandle path = parts ? parts->pictureBlock : ShapeHandle();
    if (path && HandleDuplicateInto(path, &path) == noErr) workingContour(true) = path;
}

}  // namespace




ShapeHandle& workingContour(bool clipping) { return tab(clipping).contour; }
uint8_t& traceHappened() {
    static uint8_t happened = 0;
    return happened;
}

ContourSpec& savedClippingSpec() { return tab(true).saved; }
ContourSpec& savedRunaroundSpec() { return tab(false).saved; }
ContourSpec& savedContourSpec(bool clipping) { return clipping ? savedClippingSpec() : savedRunaroundSpec(); }
bool contourIsCurrent(const ContourPaneState& state, bool clipping) {
    const uint8_t type = state.contourSetUp.type;
    const bool reduced = clipSourceState().flags & kClipSourceReducedMask;
    const bool has = workingContour(clipping) != nullptr;
    if (clipping) return type <= kContourItemShape || (has && (type == kContourPictureBounds || !reduced));
    return type <= kContourItemShape || (has && !(type == kContourTracedWithClipping && reduced));
}

int16_t cropContourToItem(ShapeHandle* contour, ItemObject* item, bool showStatus) {
    PictureBoxItem* box = asPictureBox(item);
    if (!contour || !*contour || !box) return 0;
    if (showStatus) {
        SetCursorById(-1);
        setProgressStatusFromString(contourInterfaceText(460));
    }
    cropShapeToBoxOutline(*contour, *box);
    if (showStatus) {
        setProgressFraction(kFixedOne);
        setProgressStatus("");
        SetCursorById(0);
    }
    return 0;
}

int16_t regenerateContour(ContourPaneState& state, bool clipping, bool fullQuality, bool force, bool showErrors,
                          ItemObject* item) {
    return regenerateContour(state, clipping, fullQuality, force, showErrors, item, PaletteContourPass{});
}

int16_t regenerateContour(ContourPaneState& state, bool clipping, bool fullQuality, bool force, bool showErrors,
                          ItemObject* item, const PaletteContourPass& palette) {
    // The palette's pass works on the pane's contour and set-up, the dialog's on the tab's.
    const bool dialog = palette.contour == nullptr;
    ShapeHandle scratch = newEmptyShape();
    if (!scratch) return memFullErr;
    ContourSpec& n = state.contourSetUp;
    const ContourSpec o = dialog ? savedContourSpec(clipping) : *palette.savedSpec;
    ShapeHandle& contour = dialog ? workingContour(clipping) : *palette.contour;
    state.stateFlags |= kPaneBusy;
    if (dialog) {
        stopRegenerationTimer(state);
        progressOn(fullQuality, false);
    }

    const bool handEdited = n.flags & kContourHandEdited;
    const bool picture = isPictureBox(item);
    const bool cropped = fullQuality && picture && (n.flags & kContourCropped);
    RegenerationVariant variant;
    variant.cropped = cropped;
    variant.force = force;
    variant.hasContour = contour != nullptr;
    RegenerationPlan plan = planContourRegeneration(n, o, variant);
    // The palette's contour may be the box's own, taken back from the page: a new outset
    // of a picture box's runaround is derived again there, as the box's rebuild derives
    // it, so that no trip between the page and the picture moves it.
    if (!dialog && !clipping && plan.reshape && !handEdited && !cropped && asPictureBox(item)) plan.retrace = true;
    const bool typeChanged = n.type != o.type;
    if (typeChanged && item) {
        // A type following the picture shows it without a white background, which the
        // commit takes away; the interface is asked to show the byte's change, and the
        // byte a type of the item's shape finds set.
        const PictureBoxItem* box = asPictureBox(item);
        const uint8_t clippingType = dialog && contourTabIsOpen(true) ? clippingPaneState().contourSetUp.type
                                     : box                            ? pictureClippingContour(*box).type
                                                                      : uint8_t(kContourNone);
        const bool itemShape = n.type == kContourItemShape ||
                               (n.type == kContourFromClipping && clippingType == kContourItemShape);
        const uint8_t held = item->field18Flag;
        if (noColourByteForContourType(*item, n.type, clippingType, held, false) != held || (held && itemShape))
            RequestUiUpdate(1);
    }
    // An Auto Image runaround makes the box's clipping path as well: on the item dialog
    // the open Clipping tab's set-up and contour follow it, as the box's rebuild will make
    // them on OK (the traced contour, pruned and normalised, as a traced clipping path).
    const bool makesClipping = dialog && !clipping && n.type == kContourTracedWithClipping && isPictureBox(item) &&
                               contourTabIsOpen(true) && pictureHasTraceablePreview(item);
    const auto pruneClippingToo = [&](Fixed minimum, bool dropFlagged) {
        if (makesClipping && workingContour(true)) pruneSmallContours(item, &workingContour(true), minimum, dropFlagged);
    };
    bool changed = false;
    int16_t result = 0;
    bool outsetFailed = false;

    // A picture box's runaround is held on the page: its outset is in the page's points
    // and it inverts against the box, as the box's own rebuild makes it; the tab keeps it
    // in the picture's points, where the preview shows it.
    PictureBoxItem* const runaroundBox = clipping ? nullptr : asPictureBox(item);
    const auto failed = [&](int16_t code) {
        if (code == noErr) return false;
        outsetFailed = true;
        result = code;
        return true;
    };
    // Outsets of the contour in hand; a failure keeps the contour as it was.
    auto outset = [&](Fixed distance, Fixed shown) {
        // A hand-edited runaround too moves by page points; its parts are the user's
        // drawing, which no noise prunes.
        if (runaroundBox) contourToPage(*runaroundBox, contour);
        const bool ok = !failed(outsetInPlace(&contour, distance, !allContours(n), scratch, shown, dialog));
        if (runaroundBox) contourFromPage(*runaroundBox, contour);
        if (ok && !(n.flags & kContourHandEdited)) pruneSmallContours(item, &contour, contourNoise(n), !allContours(n));
    };
    if (plan.resetSource) resetClipPathState(false, &clipSourceState());
    if (plan.pruneOnly && contour) {
        pruneSmallContours(item, &contour, 0, true);
        pruneClippingToo(0, true);
        if (makesClipping) clippingPaneState().contourSetUp.flags = n.flags;
        changed = true;
    }
    if (plan.reshape && n.type <= kContourItemShape) HandleDisposeClear(&contour);
    changed = changed || plan.retrace || plan.reshape;
    if ((typeChanged || plan.reshape || plan.retrace) &&
        (n.type <= kContourItemShape || n.type == kContourFromClipping)) {
        resetClipPathState(false, &clipSourceState());
        n.flags = uint16_t(n.flags & ~(kContourHandEdited | kContourCropped));
        HandleDisposeClear(&contour);
        changed = true;
    }
    if (!picture) {
        plan.retrace = false;
    } else if (!plan.retrace && !(state.stateFlags & kPaneFullQuality) && fullQuality && !handEdited && !cropped &&
               n.type > kContourItemShape && n.type != kContourFromClipping && n.type != kContourLineShape &&
               n.type != kContourModule) {
        // A quick contour is made again at full quality.
        plan.retrace = changed = true;
    }
    if (!changed && contour && n.type > kContourItemShape && contourNoise(n) != contourNoise(o)) {
        changed = true;
        pruneSmallContours(item, &contour, contourNoise(n), !allContours(n));
        pruneClippingToo(contourNoise(n), !allContours(n));
    }
    if (dialog) freePreviewBitmaps();

    // An item outside the document's own changes is left as it is: nothing is traced.
    const bool leftAlone = item && (item->firstFlags & kItemRecordsNoUndo);
    if (plan.retrace && !leftAlone && n.type != kContourFromClipping && n.type != kContourLineShape &&
        n.type != kContourModule) {
        n.flags = uint16_t(n.flags & ~(kContourHandEdited | kContourCropped));
        HandleDisposeClear(&contour);
        uint16_t mode = clipping ? kBuildClipping : 0;
        if (!fullQuality) {
            if (dialog) mode |= kBuildFreshMask;
            if (!force && !typeChanged && std::abs(int64_t(contourThreshold(n)) - contourThreshold(o)) < kThresholdStep &&
                contourInvert(n) == contourInvert(o))
                mode = uint16_t((mode & ~kBuildFreshMask) | kBuildReuseMask);
        }
        {
            SpecInItem scope(item, n, clipping);
            contour = dialog ? buildPictureContour(item, mode, &clipSourceState(), nullptr, nullptr)
                             : buildPaneContour(item, mode, &clipSourceState(), nullptr);
        }
        if (traceCancelWord() == kUserCancelled || pictureOperationError() == kUserCancelled) {
            // A cancelled derivation keeps nothing half made: the tab derives again later.
            HandleDisposeClear(&contour);
            setPictureOperationError(kUserCancelled);
        }
        if (dialog && contour) traceHappened() = 1;
        if (!contour) {
            state.stateFlags = uint8_t(n.type <= kContourItemShape ? state.stateFlags | kPaneFullQuality
                                                                    : state.stateFlags & ~kPaneFullQuality);
        } else {
            if (typeChanged || contourSourceIndex(n) != contourSourceIndex(o)) {
                if (dialog) setOutsetFieldRange(true, state);
                else if (palette.setOutsetRange) palette.setOutsetRange(state, contour);
            }
            const bool current = fullQuality || n.type < kContourAlphaChannel || contourIsCurrent(state, clipping);
            state.stateFlags = uint8_t(current ? state.stateFlags | kPaneFullQuality : state.stateFlags & ~kPaneFullQuality);
            if (hasContours(contour)) pruneSmallContours(item, &contour, contourNoise(n), !allContours(n));
            if (makesClipping) takeClippingFromRunaround(item, n, contour);
            if (runaroundBox) {
                const bool outsets = n.type > kContourPictureBounds && outsetOf(n) != 0;
                if (outsets && dialog) setProgressStatusFromString(contourInterfaceText(outsetOf(n) > 0 ? 459 : 458));
                failed(placeRunaroundPath(*runaroundBox, n, &contour, true));
                if (outsets && dialog) {
                    setProgressFraction(kFixedOne);
                    setProgressStatus("");
                }
            } else {
                if (n.type > kContourPictureBounds && outsetOf(n) != 0) outset(-outsetOf(n), outsetOf(n));
                if (contourInvert(n) && result == 0) invertContour(item, &contour, clipping);
            }
        }
    } else if (plan.reshape && picture && n.type != kContourItemShape && n.type != kContourFromClipping && contour) {
        const Fixed delta = outsetOf(o) - outsetOf(n);
        if (delta != 0) outset(delta, -delta);
    }
    if (outsetFailed) {
        // The contour before the outset stays, and it is held with no outset.
        state.stateFlags |= kPaneRegenerate;
        if (showErrors && result != kUserCancelled) ShowErrorMessage(result);
        n.values[0] = 0;
        if (n.type == kContourFromClipping || n.type == kContourTracedWithClipping) n.values[1] = n.values[2] = n.values[3] = 0;
    }

    if (cropped && changed && n.type != kContourFromClipping && n.type != kContourTracedWithClipping)
        cropContourToItem(&contour, item, dialog);
    if (contour && hasContours(contour)) recomputeShapeBounds(contour);
    const bool crop = contour && n.type != kContourTracedWithClipping;
    state.controlFlags = uint16_t(crop ? state.controlFlags | kCropButtonBit : state.controlFlags & ~kCropButtonBit);

    if (dialog) progressOff();
    const int16_t opError = pictureOperationError();
    const bool cancelled = opError == kUserCancelled;
    if (cancelled) {
        if (dialog) DlgSetItemText(kContourStatusText, contourInterfaceText(447));
        state.stateFlags = uint8_t((state.stateFlags | kPaneRegenerate) & ~kPaneFullQuality);
    }
    if (opError == kContourTooComplexError && result == 0) result = kContourTooComplexError;
    setPictureOperationError(0);
    setTraceCancelWord(0);
    if (changed) state.stateFlags |= kPaneSpecChanged;
    if (!outsetFailed && !cancelled) state.stateFlags = uint8_t(state.stateFlags & ~kPaneRegenerate);
    if (dialog && clipping && picture)
        showContourPointCount((state.stateFlags & kPaneFullQuality) ? contour : ShapeHandle(), state);
    // The held set-up is the one whose contour is in hand, also after a failed outset.
    if (dialog && (result == 0 || outsetFailed)) savedContourSpec(clipping) = n;
    state.stateFlags = uint8_t(state.stateFlags & ~kPaneBusy);
    if (dialog && changed) {
        // Escape, Cancel and other keys typed while the contour was made are taken here,
        // so that they do not reach the dialog once it is done. Only the flags change: the
        // status item keeps what the pass left in it (the cancel message among others).
        const uint8_t flags = progressFlags();
        setProgressFlags(uint8_t(flags | kProgressShown | kProgressKeysCancel | kProgressMouseCancels));
        traceProgressAndCancel(-1, 0);
        setProgressFlags(uint8_t(flags & ~(kProgressShown | kProgressKeysCancel | kProgressMouseCancels)));
        setPictureOperationError(0);
        setTraceCancelWord(0);
    }
    traceHappened() = 0;
    HandleDispose(scratch);
    resetClipPathState(false, &clipSourceState());
    return cancelled ? kUserCancelled : result;
}

void startRegenerationTimer(ContourPaneState& state, void (*fire)()) {
    stopRegenerationTimer(state);
    gTimerFire = fire;
    const uintptr_t id = SetTimer(0, 0, kRegenerationDelayMillis, timerProc);
    if (!id) return;
    timerIdOf(state) = id;
    state.timerId = uint16_t(id & 0x7FFF);
}
void stopRegenerationTimer(ContourPaneState& state) {
    if (timerIdOf(state)) KillTimer(0, timerIdOf(state));
    timerIdOf(state) = 0;
    state.timerId = 0xFFFF;
}

ContourPreviewBitmap& previewBitmapOfTab(bool clipping) { return tab(clipping).cached; }
ContourPreviewBitmap& shownPreviewOfTab(bool clipping) { return tab(clipping).shown; }
void freePreviewBitmaps() {
    for (TabContours& t : gTabs) t.cached = {};
}
void blitBitmapToDialogItem(bool clipping) { tab(clipping).shown = tab(clipping).cached; }

uint32_t contourPreviewColour(bool clipping) {
    const int32_t at = clipping ? 120 : 114;
    if (!appPreferences()) return clipping ? 0x00A000 : 0xFF00FF;
    // Three 16-bit components (red, green, blue; the record's words are little-endian);
    // the high byte of each makes the colour.
    const Handle record = appPreferences();
    return uint32_t(preferenceWord(record, at) >> 8) << 16 | uint32_t(preferenceWord(record, at + 2) >> 8) << 8 |
           uint32_t(preferenceWord(record, at + 4) >> 8);
}

FixedPoint previewPixelToContour(bool clipping, int32_t x, int32_t y) {
    const TabContours& t = tab(clipping);
    const FixedRect from = t.from, to = t.to;
    const int64_t toW = std::max<int64_t>(1, int64_t(to.right) - to.left), toH = std::max<int64_t>(1, int64_t(to.bottom) - to.top);
    const int64_t px = (int64_t(x) << 16) + 0x8000, py = (int64_t(y) << 16) + 0x8000;
    FixedPoint p;
    p.h = Fixed(from.left + (px - to.left) * (int64_t(from.right) - from.left) / toW);
    p.v = Fixed(from.top + (py - to.top) * (int64_t(from.bottom) - from.top) / toH);
    return p;
}

void drawContourPreview(ShapeHandle contour, ItemObject* item, int32_t width, int32_t height, bool clipping,
                        uint32_t contourColour) {
    TabContours& t = tab(clipping);
    if (!t.cached.pixels.empty() && t.cached.width == width && t.cached.height == height) {
        blitBitmapToDialogItem(clipping);
        return;
    }
    ContourPreviewBitmap bitmap;
    bitmap.width = std::max(width, 1);
    bitmap.height = std::max(height, 1);
    bitmap.pixels.assign(size_t(bitmap.width) * size_t(bitmap.height), kPreviewBackground);
    // The source rectangle (the contour's bounds, else the box's outline's, at least one
    // point each way) fitted into the preview, keeping its proportions, made a quarter
    // smaller and centred.
    PictureBoxItem* box = asPictureBox(item);
    ShapeHandle outline = box ? outlineInPicture(*box) : nullptr;
    FixedRect src = {0, 0, kFixedOne, kFixedOne};
    if (hasContours(contour)) {
        recomputeShapeBounds(contour);
        shapeBounds(contour, &src);
    } else if (hasContours(outline)) {
        recomputeShapeBounds(outline);
        shapeBounds(outline, &src);
    }
    if (src.right - src.left <= 0) src.right = src.left + kFixedOne;
    if (src.bottom - src.top <= 0) src.bottom = src.top + kFixedOne;
    const double sw = double(src.right - src.left), sh = double(src.bottom - src.top);
    const double scale = std::min(bitmap.width / sw, bitmap.height / sh);
    double fw = sw * scale, fh = sh * scale;
    fw -= fw / 4;
    fh -= fh / 4;
    const double left = (bitmap.width - fw) / 2, top = (bitmap.height - fh) / 2;
    t.from = src;
    t.to = {Fixed(top * 65536), Fixed(left * 65536), Fixed((top + fh) * 65536), Fixed((left + fw) * 65536)};
    // Which pixels' centres lie inside the contour, and inside the box's outline; the
    // picture under each: on the Clipping tab where the contour holds, on the Runaround
    // tab as the box shows it, cut by its clipping path (by its outline without one).
    std::vector<uint8_t> in(bitmap.pixels.size(), 0), inBox(bitmap.pixels.size(), 0);
    std::vector<uint32_t> under(bitmap.pixels.size(), kPreviewBackground);
    const PreviewPicture picture(box, scale * 65536.0);
    const ShapeHandle clippingPath = !clipping && box ? pictureBlockOfItem(box) : nullptr;
    for (int32_t y = 0; y < bitmap.height; ++y)
        for (int32_t x = 0; x < bitmap.width; ++x) {
            const FixedPoint p = previewPixelToContour(clipping, x, y);
            const size_t i = size_t(y) * size_t(bitmap.width) + size_t(x);
            if (hasContours(contour)) in[i] = pointInShape(p.v, p.h, contour, nullptr, nullptr, false);
            if (outline) inBox[i] = pointInShape(p.v, p.h, outline, nullptr, nullptr, false);
            uint32_t rgb = 0;
            if (!picture.colourAt(p, &rgb)) continue;
            const bool shown = clipping ? in[i] != 0
                                        : (hasContours(clippingPath) ? pointInShape(p.v, p.h, clippingPath, nullptr, nullptr, false)
                                                                      : inBox[i] != 0);
            if (shown) under[i] = rgb;
        }
    HandleDispose(outline);
    // The runaround hatching lies outside the contour; without one, outside the box's
    // outline, except that no runaround at all (type 0) hatches the whole preview.
    const bool hatchOutsideBox = !hasContours(contour) && runaroundPaneState().contourSetUp.type != kContourNone;
    for (int32_t y = 0; y < bitmap.height; ++y)
        for (int32_t x = 0; x < bitmap.width; ++x) {
            const size_t i = size_t(y) * size_t(bitmap.width) + size_t(x);
            if (in[i]) {
                // The edge: an inside pixel next to an outside one.
                const bool edge = x == 0 || y == 0 || x + 1 == bitmap.width || y + 1 == bitmap.height || !in[i - 1] ||
                                  !in[i + 1] || !in[i - size_t(bitmap.width)] || !in[i + size_t(bitmap.width)];
                bitmap.pixels[i] = edge ? contourColour : shadeInside(under[i]);
            } else if (!clipping && y % 8 == 3 && y / 8 < bitmap.height / 8 && x > 0 && x + 1 < bitmap.width &&
                       !(hatchOutsideBox && inBox[i])) {
                bitmap.pixels[i] = kPreviewHatch;  // outside the runaround
            } else {
                bitmap.pixels[i] = under[i];
            }
        }
    // The box's outline in blue over everything: an inside pixel next to an outside one.
    for (int32_t y = 1; y + 1 < bitmap.height; ++y)
        for (int32_t x = 1; x + 1 < bitmap.width; ++x) {
            const size_t i = size_t(y) * size_t(bitmap.width) + size_t(x), w = size_t(bitmap.width);
            if (inBox[i] && (!inBox[i - 1] || !inBox[i + 1] || !inBox[i - w] || !inBox[i + w]))
                bitmap.pixels[i] = kPreviewOutline;
        }
    t.shown = bitmap;
    // A draw while a trace runs, or after one in the same pass, is never kept.
    if (!traceHappened() && !(traceProgressEnabled() && traceCancelWord() == 0 && (clippingPaneState().stateFlags | runaroundPaneState().stateFlags) & kPaneBusy))
        t.cached = std::move(bitmap);
}

OffscreenBitmap* cachedMaskOfTab(bool clipping) {
    OffscreenBitmap& mask = clipping ? cachedClippingMask() : cachedRunaroundMask();
    return mask ? &mask : nullptr;
}
int32_t setClipSourceClippingMode(ClipSourceState* state) {
    state->flags |= kClipSourceClipping;
    state->cachedMask = &cachedClippingMask();
    return 0;
}
int32_t setClipSourceRunaroundMode(ClipSourceState* state) {
    state->flags = uint16_t(state->flags & ~kClipSourceClipping);
    state->cachedMask = &cachedRunaroundMask();
    return 0;
}
