/*
 * Runs the Clipping and Runaround tabs of the item dialog. A control changes the ContourSpec in
 * the tab's pane state and sets flag bits there; a pass through regenerate() then brings the
 * working contour, the controls and the preview in step. ContourTab handles the tab's own controls
 * and ContourSubPane the numeric fields, and both make clippingTabCurrent() name their own tab
 * before the shared helpers run, because those helpers read it. commitPaneSpec writes the result
 * into the item on OK or Apply. A snapshot taken before set-up lets Cancel undo an Apply, and
 * closing a tab frees the working contour and that snapshot.
 */
#include "pictures/ui/contour_tabs.h"

#include <cstring>
#include <memory>

#include "colour/item_colour_targets.h"
#include "document/item_notification.h"
#include "geometry/curve_flattening.h"
#include "geometry/geometry_context.h"
#include "geometry/polygon_simplify.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_offset.h"
#include "geometry/region_ref.h"
#include "items/current_item.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "items/item_runaround_update.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "items/stacking_order.h"
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/boxes/picture_outlines.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/trace_progress.h"
#include "pictures/ui/contour_regeneration.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/ui/dialog_item_kind.h"
#include "undo/undo_stack.h"

namespace {

constexpr uint8_t kPictureBoxKind = 4;
constexpr int16_t kNumericFormat = 113, kPercentFormat = 101;
// 100.0 as a 16.16 fixed-point value.
constexpr Fixed kSmoothnessLimit = 100 << 16;
constexpr int16_t kItemValuesUndoKind = 8;

// The low byte of the shape code decides: 1 to 4 are lines. A null item counts as code 0 and so is
// not a line.
bool isLine(const ItemObject* item) {
    const uint16_t code = item ? uint16_t(item->shapeCode & 0xFF) : 0;
    return code >= 1 && code <= 4;
}
bool isPictureBox(const ItemObject* item) { return item && item->kind == kPictureBoxKind; }

// With all false the other three offsets keep their values. With all true one number stands for
// the four edges, as the types with a single outset need.
void setOffsets(ContourSpec* contourSetUp, Fixed value, bool all) {
    contourSetUp->values[0] = value;
    if (all) contourSetUp->values[1] = contourSetUp->values[2] = contourSetUp->values[3] = value;
}

// A field that does not apply keeps its place in the pane and has its text emptied, so the user
// does not take a stale number for a live one.
void showField(int16_t field, Fixed value, bool shown) {
    if (shown) {
        DlgSetItemFixed(field, value);
    } else {
        DlgSetItemText(field, "");
    }
}
void enable(int16_t item, bool on) { DlgSetItemState(item, on ? kItemEnabled : kItemDisabled); }

// Brings the open tab's contour in step with its set-up (quick, or at full quality).
void regenerateOpenTab(bool fullQuality);

// Makes a tab current with the clip source in its mode, for as long as it lives.
class TabOfPaneScope {
public:
    explicit TabOfPaneScope(bool clipping)
        : tab_(clippingTabCurrent()), sourceFlags_(clipSourceState().flags) {
        // Two pieces of shared state move together here: which tab is current, and the clipping
        // bit of the clip source. The other bits of the source's flags are left as they are.
        clippingTabCurrent() = clipping ? 1 : 0;
        ClipSourceState& source = clipSourceState();
        source.flags = uint16_t(clipping ? source.flags | kClipSourceClipping : source.flags & ~kClipSourceClipping);
    }
    ~TabOfPaneScope() {
        clippingTabCurrent() = tab_;
        ClipSourceState& source = clipSourceState();
        // Puts back the clipping bit alone. Flags the event's work changed in the other bits stay
        // changed, which restoring the whole saved word would undo.
        source.flags = uint16_t((source.flags & ~kClipSourceClipping) | (sourceFlags_ & kClipSourceClipping));
    }
    TabOfPaneScope(const TabOfPaneScope&) = delete;
    TabOfPaneScope& operator=(const TabOfPaneScope&) = delete;

private:
    uint8_t tab_;
    uint16_t sourceFlags_;
};

// One of the two pages under a tab's type popup. The same class serves both: dialogId() tells the
// page of four offsets from the page with source, outset, noise, smoothness and threshold. It
// holds no values itself but writes into the tab's pane state.
class ContourSubPane : public DialogPane {
public:
    ContourSubPane(int16_t id, ItemObject* item, ContourPaneState& state)
        : DialogPane(id), item_(item), state_(state) {}

    int32_t handleEvent(DialogEvent& e) override {
        // Each tab has sub-panes of its own: the tab and the clip source's mode are the
        // sub-pane's own for this event, whichever tab was current.
        TabOfPaneScope tab(&state_ == &clippingPaneState());
        switch (e.code) {
            case kDlgEventDefineItems:
                if (dialogId() == kOffsetsSubPaneId) {
                    // Labels and fields come in pairs: label 1 belongs to field 2, label 3 to
                    // field 4, and so on up to 7 and 8.
                    for (int16_t field : {2, 4, 6, 8}) {
                        DlgDefineItem(int16_t(field - 1), DlgItemKind::label);
                        DlgDefineNumericItem(field, -kContourFieldLimit, kContourFieldLimit, kNumericFormat);
                    }
                } else {
                    DlgDefineItem(kSourceLabel, DlgItemKind::label);
                    DlgDefineItem(kSourcePopup, DlgItemKind::popup);
                    DlgDefineNumericItem(kOutsetField, -kContourFieldLimit, kContourFieldLimit, kNumericFormat);
                    // Unlike the outset, which may be negative to move the contour inwards, noise,
                    // smoothness and threshold start at 0.
                    DlgDefineNumericItem(kNoiseField, 0, kContourFieldLimit, kNumericFormat);
                    DlgDefineNumericItem(kSmoothnessField, 0, kSmoothnessLimit, kNumericFormat);
                    DlgDefineNumericItem(kThresholdField, 0, kFixedOne, kPercentFormat);
                    for (int16_t label : {3, 7, 9, 11}) DlgDefineItem(label, DlgItemKind::label);
                }
                return 1;
            case kDlgEventItemHit:
                return itemHit(e);
            default:
                return 0;
        }
    }

private:
    int32_t itemHit(DialogEvent& e) {
        if (dialogId() == kOutsetSubPaneId && e.item == kSourcePopup && e.detail == kHitRowChosen) {
            const std::vector<int32_t> rows = DlgListSelectedRows(kSourcePopup);
            const int32_t row = rows.empty() ? 0 : rows[0];
            // A newly chosen source has to be derived from the picture. Left set, the hand-edited
            // or cropped mark would make the contour in hand count as final, as passPending()
            // shows.
            state_.contourSetUp.flags = uint16_t(state_.contourSetUp.flags & ~(kContourHandEdited | kContourCropped | 0x10));
            state_.stateFlags = uint8_t(state_.stateFlags & ~kPaneFullQuality);
            // Choosing the row already in force keeps the outsets but still runs a pass; another
            // row starts again with all four at 0.
            if (row != contourSourceIndex(state_.contourSetUp)) {
                setOffsets(&state_.contourSetUp, 0, true);
                DlgSetItemFixed(kOutsetField, 0);
            }
            setContourSourceIndex(&state_.contourSetUp, uint8_t(row));
            // Bit 0x10 was cleared a few lines up, so it is set just while the named path's row of
            // the Embedded Path type is the chosen one.
            if (contourType() == kContourEmbeddedPath && row == state_.namedPathRow) state_.contourSetUp.flags |= 0x10;
            state_.stateFlags |= kPaneRegenerate | kPaneSpecChanged;
            regenerateOpenTab(false);
            return 1;
        }
        if (DlgGetItemKind(e.item) != DlgItemKind::numeric) return 0;
        state_.controlFlags |= kControlEdited;
        // kPaneSpecChanged is set for a hit on a numeric field even if its value turns out the
        // same; whether a pass is needed is decided separately by readNumericField. kPaneBusy
        // covers the reading and is taken off before any pass starts.
        state_.stateFlags |= kPaneSpecChanged | kPaneBusy;
        if (e.detail == kHitTextChanged) {
            // Typing derives a quick contour once the user pauses for a second.
            if (readNumericField(e.item, state_, oldValue(e.item), dialogId(), item_)) {
                state_.stateFlags |= kPaneRegenerate;
                // The timer takes a plain function pointer, so the lambda can capture nothing. The
                // tab is found through gFrontTab when the timer fires, and with no tab in front
                // nothing happens.
                startRegenerationTimer(state_, [] { regenerateOpenTab(false); });
            }
        } else if (e.detail == kHitFieldLeft) {
            if (readNumericField(e.item, state_, oldValue(e.item), dialogId(), item_)) state_.stateFlags |= kPaneRegenerate;
        }
        state_.stateFlags = uint8_t(state_.stateFlags & ~kPaneBusy);
        // Tests the flag and not the result of the read above: a change typed earlier, whose
        // second has not yet run out, is derived now when the user leaves the field.
        if (e.detail == kHitFieldLeft && (state_.stateFlags & kPaneRegenerate)) regenerateOpenTab(false);
        return 1;
    }
    uint8_t contourType() const { return state_.contourSetUp.type; }
    // The value in the set-up before the field is read, to compare against. On the offsets page
    // field 6 gives index (6 - 2) / 2 = 2, the third offset.
    Fixed oldValue(int16_t field) const {
        const ContourSpec& s = state_.contourSetUp;
        if (dialogId() == kOffsetsSubPaneId) return s.values[(field - 2) / 2];
        switch (field) {
            case kNoiseField: return contourNoise(s);
            case kSmoothnessField: return contourSmoothness(s);
            case kThresholdField: return contourThreshold(s);
            default: return s.values[0];
        }
    }

    ItemObject* item_;
    // Shared with the tab, not owned. Its address also tells which tab the sub-pane belongs to,
    // see handleEvent.
    ContourPaneState& state_;
};

// Rows of popup 5 before modules add theirs.
const char* const kClippingRows[] = {"Item", "Embedded Path", "Alpha Channel", "Non-White Areas", "Picture Bounds"};
// Row positions matter: chooseType counts module rows from the end of these, after
// addContourTypeRows has cut or extended the list for the kind of item.
const char* const kRunaroundRows[] = {"None", "Item", "Auto Image", "Embedded Path", "Alpha Channel", "Non-White Areas",
                                      "Picture Bounds"};

void addTypeRow(const std::string& text, int32_t at = kDlgRowEnd, int16_t popup = kContourTypePopup) {
    int32_t row = 0;
    if (DlgListAddRow(popup, at, &row)) DlgListSetRowText(popup, row, text);
}

// Points into the ContourTab last set up, which owns the record. It is null when no tab is open,
// and the progress functions and addModuleContourType test for that.
ContourDialogRecord* gOpenRecord = nullptr;
constexpr int16_t kProgressDialogId = 255;

constexpr uint8_t kGroupKind = 2;
constexpr uint32_t kDlgEventApply = 0x08000002;

// Shared by both tabs: whichever is set up first takes it, and closing a tab frees it.
std::unique_ptr<ContourSnapshot> gSnapshot;

// The caller owns the result. Null comes back for a null source as well as for a failed copy, so a
// caller that must tell the two apart tests the source first, as ContourSnapshot::take does.
Handle copyOfHandle(Handle h) {
    Handle copy;
    if (h && HandleIsValid(h) && HandleDuplicateInto(h, &copy) == noErr) return copy;
    return Handle();
}

// Made once per dialog, so that Cancel after Apply puts the item back; false when no
// copy could be made.
bool takeContourSnapshot(ItemObject* item) {
    // A second call keeps the first snapshot. Taking a new one after an Apply would record the
    // applied state, and Cancel could no longer reach the original.
    if (!gSnapshot) gSnapshot = ContourSnapshot::take(item);
    return gSnapshot != nullptr;
}

// Puts the snapshot back into the item and frees it.
void restoreFromSnapshot(ItemObject* item) {
    // Moving it out empties the shared pointer. When both tabs were applied and both hear Cancel,
    // the first restores the item and the second finds nothing; restoreInto gives its handles away
    // and cannot run twice.
    std::unique_ptr<ContourSnapshot> snapshot = std::move(gSnapshot);
    if (snapshot) snapshot->restoreInto(item);
}

class ContourTab;
// The open Clipping and Runaround tabs, and the one in front.
ContourTab* gOpenTabs[2] = {};
// Not owned. The timer's pass and the progress display both go by it, so it has to be cleared
// before the tab it names is gone.
ContourTab* gFrontTab = nullptr;

int32_t clippingPreviewProc(int16_t item, const DialogEvent& e);
int32_t runaroundPreviewProc(int16_t item, const DialogEvent& e);

static void forgetProgressDialog(DialogRecord* dialog) {
    // The comparison keeps the close of some other dialog from dropping the one now recorded.
    if (gOpenRecord && gOpenRecord->progressDialog == dialog) gOpenRecord->progressDialog = nullptr;
}

// The modal progress dialog: item 1 the status text, item 2 the bar (0 at set-up); the
// model's handler takes Cancel.
class ProgressDialogPane : public DialogPane {
public:
    ProgressDialogPane() : DialogPane(kProgressDialogId) {}
    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
            case kDlgEventDefineItems:
                DlgDefineItem(1, DlgItemKind::text);
                DlgDefineItem(2, DlgItemKind::user);
                return 1;
            case kDlgEventSetUp:
                DlgSetItemValue(2, 0);
                return 1;
            case kDlgEventClose:
                // Closed during the work (by the user or a module): the work no longer
                // shows progress in it, nor closes it again.
                forgetProgressDialog(dialog());
                return progressDialogHandler(e.code) ? 1 : 0;
            default:
                return progressDialogHandler(e.code) ? 1 : 0;
        }
    }
};

// One tab, for either clipping or runaround. The set-up and the working contour live in shared
// storage picked by clipping_, so the other tab and free functions can reach them; the object
// itself holds the set-up of the last pass, the dialog record and pointers to its two sub-panes.
class ContourTab : public DialogPane {
public:
    ContourTab(ItemObject* item, bool clipping)
        : DialogPane(int16_t(clipping ? kClippingPaneId : kRunaroundPaneId)), item_(item), clipping_(clipping) {}
    ~ContourTab() override {
        for (ContourTab*& open : gOpenTabs)
            if (open == this) open = nullptr;
        if (gFrontTab == this) gFrontTab = nullptr;
        // A tab let go without hearing its close leaves no record for the progress display.
        if (gOpenRecord == &record_) gOpenRecord = nullptr;
    }

    // One pass over the tab's contour; the tab's own controls follow its result.
    int16_t regenerate(bool fullQuality, bool force = false) {
        // Set here too, and not just in handleEvent, because a pass can start from the timer or
        // from a click in the preview, which do not come through this tab's handleEvent.
        const uint8_t previousTab = clippingTabCurrent();
        clippingTabCurrent() = clipping_ ? 1 : 0;
        {
            // The fields are read afresh before the pass, since a value may have been typed
            // without the field having been left. Items are looked up in the current pane, hence
            // the scope on the sub-pane.
            DlgPaneScope scope(shownContourSubPane());
            readChangedFields(state(), item_);
        }
        const int16_t code = regenerateContour(state(), clipping_, fullQuality, force, true, item_);
        if (code != 0 && shownContourSubPane()) {
            // A failed outset is held as 0: the field shows it.
            DlgPaneScope scope(shownContourSubPane());
            updatePaneControls(state(), savedContourSpec(clipping_), shownContourSubPane()->dialogId(), item_);
        }
        // From here on the items meant are the tab's own again: the crop button and the preview.
        DlgPaneScope scope(this);
        if (isPictureBox(item_) && !item_->editLock.locked())
            DlgSetItemState(kContourCropButton, (state().controlFlags & kControlCrop) ? kItemEnabled : kItemDisabled);
        // saved_ is what updatePaneControls compares the type with, so it has to follow the stored
        // set-up after a pass.
        saved_ = savedContourSpec(clipping_);
        drawPreview();
        clippingTabCurrent() = previousTab;
        return code;
    }
    // A change waits for a pass, or the contour in hand is a quick one.
    bool passPending() {
        // Two cases need a pass: a change is marked, or the contour came from a quick derivation
        // and still lacks its full-quality one. The second leaves out types up to the item's
        // shape, which need no contour, and contours that were edited or cropped, which must not
        // be derived over.
        const ContourPaneState& s = state();
        return (s.stateFlags & kPaneRegenerate) ||
               (!(s.stateFlags & kPaneFullQuality) && s.contourSetUp.type > kContourItemShape &&
                !(s.contourSetUp.flags & (kContourHandEdited | kContourCropped)));
    }
    void drawPreview() {
        IntRect r{};
        // Used when the preview item has no rectangle or an empty one, so that the drawing never
        // gets a zero size.
        int32_t width = 160, height = 120;
        if (DlgGetItemRect(kContourPreviewItem, &r) && r.right > r.left && r.bottom > r.top) {
            width = r.right - r.left;
            height = r.bottom - r.top;
        }
        // A copy owned here and disposed after the drawing. When it is null the tab's working
        // contour is drawn instead.
        ShapeHandle followed = clipping_ ? nullptr : clippingPathForRunaround();
        drawContourPreview(followed ? followed : workingContour(clipping_), item_, width, height, clipping_,
                           contourPreviewColour(clipping_));
        HandleDispose(followed);
    }
    // A runaround that follows the clipping path (type 7) shows that path as text would
    // go round it: the Clipping tab's contour when it has one, else the box's, simplified
    // by the runaround's smoothness when it is large and moved out by its outset. Null for
    // other types or a clipping of the box's own shape.
    ShapeHandle clippingPathForRunaround() {
        const ContourSpec& runaround = state().contourSetUp;
        PictureBoxItem* box = asPictureBox(item_);
        if (!box || runaround.type != kContourFromClipping) return nullptr;
        // While the Clipping tab is open its set-up counts even if not yet committed, so the
        // runaround preview follows edits made there.
        const bool clippingTabOpen = gOpenTabs[1] != nullptr;
        const ContourSpec clip = clippingTabOpen ? clippingPaneState().contourSetUp : pictureClippingContour(*box);
        if (clip.type <= kContourItemShape) return nullptr;
        ShapeHandle copy = copyOfHandle(clippingTabOpen && workingContour(true) ? Handle(workingContour(true))
                                                                                : Handle(pictureBlockOfItem(box)));
        // An empty path is treated like none, and the caller falls back to the working contour.
        if (!copy || contourCount(copy) == 0) {
            HandleDispose(copy);
            return nullptr;
        }
        const int32_t points = contourPointTotal(copy);
        const bool curves = shapeHasCurves(copy);
        // Simplified when it has more than 200 points, or when it has curves and the format level
        // is above 10. So 150 points of straight lines stay as they are, and 250 are reduced.
        // Curves are flattened before simplifyShape sees the shape.
        if (points > 200 || (curves && geometryContext().formatLevel() > 10)) {
            if (curves) flattenShapeCurves(copy);
            simplifyShape(copy, contourSmoothness(runaround));
        }
        // The offset is passed with its sign turned, and an outset of 0 skips the call. The first
        // value is enough, because for this type setContourFieldValue keeps all four equal.
        if (runaround.values[0] != 0 && offsetShapeOutline({copy, -runaround.values[0], 0, 2, 0}) != noErr) {
            HandleDispose(copy);
            return nullptr;
        }
        return copy;
    }
    // The contour in hand after the invert or inner-contours box changed, when it is not
    // derived again (false); the preview shows it.
    bool reshapeByCheckBox(ContourCheckBox check) {
        if (!isPictureBoxWithPicture(item_)) return false;
        ShapeHandle& contour = workingContour(clipping_);
        // The helper gets a copy and takes it over. If it cannot reshape and gives null, the
        // working contour is still whole and the caller can run an ordinary pass.
        ShapeHandle made = contourAfterCheckBox(check, item_, state().contourSetUp, clipping_, copyOfHandle(contour),
                                                gSnapshot.get());
        if (!made) return false;
        HandleDisposeClear(&contour);
        contour = made;
        // Remembered for commit(): without it contourWorthStoring would turn down a hand-edited
        // contour whose outset has not changed.
        checkBoxContour_ = true;
        // The next draw would otherwise copy the cached picture of the contour just replaced.
        freePreviewBitmaps();
        drawPreview();
        return true;
    }
    // A click in the preview derives a change that is still waiting.
    void previewClicked() {
        if (state().stateFlags & kPaneRegenerate) regenerate(false);
    }

    int32_t handleEvent(DialogEvent& e) override {
        // The tab that was current is put back afterwards, because one tab's event can arrive
        // while the other is current.
        const uint8_t previousTab = clippingTabCurrent();
        clippingTabCurrent() = clipping_ ? 1 : 0;
        const int32_t answer = dispatch(e);
        clippingTabCurrent() = previousTab;
        return answer;
    }

private:
    ContourPaneState& state() { return clipping_ ? clippingPaneState() : runaroundPaneState(); }
    int32_t paneId() const { return clipping_ ? kClippingPaneId : kRunaroundPaneId; }

    int32_t dispatch(DialogEvent& e) {
        switch (e.code) {
            case kDlgEventDefineItems:
                DlgDefineItem(kContourPreviewItem, DlgItemKind::user);
                DlgInstallUserItem(kContourPreviewItem, clipping_ ? clippingPreviewProc : runaroundPreviewProc, 72);
                DlgDefineItem(kContourSubPaneArea, DlgItemKind::paneArea);
                DlgDefineItem(kContourTypePopup, DlgItemKind::popup);
                DlgDefineItem(kContourDeriveButton, DlgItemKind::button);
                DlgDefineItem(kContourCropButton, DlgItemKind::button);
                DlgDefineItem(kContourPictureText, DlgItemKind::text);
                DlgDefineItem(kContourInfoLine, DlgItemKind::text);
                DlgDefineItem(kContourStatusText, DlgItemKind::text);
                // The progress bar, hidden until long work shows it.
                DlgDefineItem(kContourProgressBar, DlgItemKind::user);
                DlgShowItem(kContourProgressBar, false);
                for (int16_t check : {kContourInvertCheck, kContourInnerCheck, kContourFlag4Check})
                    DlgDefineItem(check, DlgItemKind::checkBox);
                state().stateFlags |= kPaneControlsExist;
                return 1;
            case kDlgEventBeforeSetUp: {
                takeContourSnapshot(item_);
                // The controls defined just before stay marked until the dialog closes.
                const uint8_t controls = state().stateFlags & kPaneControlsExist;
                // initPaneState clears kPaneControlsExist, which the define event has already set;
                // that is why the bit is saved before and put back after.
                initPaneState(item_, state(), clipping_);
                state().stateFlags |= controls;
                state().timerId = 0xFFFF;
                // No row has this index, so the named-path test in the source popup fails until a
                // real row is stored.
                state().namedPathRow = -1;
                saved_ = state().contourSetUp;
                // A pass compares the set-up with this one. Starting both equal to the item's
                // means that opening the tab does not count as a change.
                savedContourSpec(clipping_) = saved_;
                takeWorkingContour();
                // The contour taken from the item counts as made at full quality. Otherwise
                // passPending() would be true for a tab where nothing was touched.
                state().stateFlags = uint8_t((state().stateFlags & ~(kPaneSpecChanged | kPaneApplied)) | kPaneFullQuality);
                return 1;
            }
            case kDlgEventSetUp:
                setUp();
                return 1;
            case kDlgEventPaneShown:
            case kDlgEventPaneHidden:
                setClipPaneFront(e.code == kDlgEventPaneShown);
                if (e.code == kDlgEventPaneShown) {
                    gFrontTab = this;
                    refresh();
                } else {
                    // Leaving the tab makes its contour at full quality, once.
                    if ((state().stateFlags & kPaneSpecChanged) && passPending()) regenerate(true);
                    // Cleared after the pass, since progressPaneHidden() would suppress its
                    // progress with no tab in front. If the other tab has already been shown,
                    // gFrontTab names that one and is kept.
                    if (gFrontTab == this) gFrontTab = nullptr;
                }
                return 1;
            case kDlgEventItemHit:
                return itemHit(e);
            case kDlgEventOk:
                commit();
                return 1;
            case kDlgEventApply:
                // Without a snapshot a Cancel could not undo it: Apply does nothing.
                if (!gSnapshot) return 1;
                commit();
                // Cancel restores the item when it finds this mark on a tab. The snapshot holds
                // both set-ups, so one restore covers what either tab applied.
                state().stateFlags |= kPaneApplied;
                return 1;
            case kDlgEventCancel:
                // Stopped first, so that no delayed pass starts in a tab that is being given up.
                stopRegenerationTimer(state());
                state().stateFlags |= kPaneBusy | kPaneUncommitted;
                if (state().stateFlags & kPaneApplied) restoreFromSnapshot(item_);
                state().stateFlags = uint8_t(state().stateFlags & ~(kPaneBusy | kPaneApplied));
                return 1;
            case kDlgEventClose:
                stopRegenerationTimer(state());
                HandleDisposeClear(&workingContour(clipping_));
                freePreviewBitmaps();
                // Frees whatever copies restoreInto has not handed to the item.
                gSnapshot.reset();
                state().stateFlags = uint8_t(state().stateFlags & ~(kPaneControlsExist | kPaneSpecChanged));
                if (gOpenRecord == &record_) gOpenRecord = nullptr;
                setShownContourSubPane(nullptr);
                setClipPaneFront(false);
                return 1;
            default:
                return 0;
        }
    }

    // The contour the item holds is where the tab starts, in the picture's points: the
    // clipping path, or the runaround contour taken back from the box's frame (so that a
    // hand-edited one is reshaped, never derived again).
    void takeWorkingContour() {
        checkBoxContour_ = false;
        ShapeHandle& contour = workingContour(clipping_);
        // A contour may be left from an earlier item; it goes before any of the returns below, so
        // that a tab without a contour of its own starts with null.
        HandleDisposeClear(&contour);
        freePreviewBitmaps();
        PictureBoxItem* box = asPictureBox(item_);
        if (!box) return;
        if (clipping_) {
            const PictureBoxParts* parts = pictureBoxParts(box);
            if (parts && parts->pictureBlock) contour = copyOfHandle(parts->pictureBlock);
            return;
        }
        const uint8_t type = itemRunaroundContour(*box).type;
        // The item's shape and the type that follows the clipping path have no contour of their
        // own to edit. For the latter clippingPathForRunaround builds the one the preview shows.
        if (!box->ownedRunaroundPath || type <= kContourItemShape || type == kContourFromClipping) return;
        contour = copyOfHandle(box->ownedRunaroundPath);
        contourFromPage(*box, contour);
    }

    void setUp() {
        gOpenTabs[clipping_ ? 1 : 0] = this;
        gFrontTab = this;
        // Set before the module hook runs below: addModuleContourType adds to this record and
        // refuses when there is none.
        gOpenRecord = &record_;
        record_ = {};
        record_.pane = this;
        DlgShowItem(record_.progressItem, false);
        storeCurrentItem(item_);
        const bool picture = isPictureBox(item_);
        addContourTypeRows(kContourTypePopup, clipping_, item_);
        offsets_ = new ContourSubPane(kOffsetsSubPaneId, item_, state());
        outset_ = new ContourSubPane(kOutsetSubPaneId, item_, state());
        // The order fixes the page numbers chooseSubPane uses: offsets are page 0 and outset is
        // page 1. Pages added by modules come after them.
        DlgAddPane(kContourSubPaneArea, offsets_);
        DlgAddPane(kContourSubPaneArea, outset_);
        if (picture) {
            uint8_t block[24] = {};
            block[8] = 3;
            callHookHandlers(kHookAllModules, clipping_ ? kClippingTypesHook : kRunaroundTypesHook, block, 0, nullptr);
            showPictureInfo(item_, clipSourceState());
        }
        const ContourSpec& contourSetUp = state().contourSetUp;
        if (contourSetUp.type == kContourModule && !moduleEntry(contourSetUp)) {
            addTypeRow(contourInterfaceText(430));
            record_.flags |= 0x2;
        }
        if (contourSetUp.flags & kContourHandEdited) addTypeRow(contourInterfaceText(439));
        refresh();
    }

    // Key and type number must both match. The pointer goes into the record's vector, so it must
    // not be kept across addModuleContourType, which may move the entries.
    const ModuleContourEntry* moduleEntry(const ContourSpec& contourSetUp) const {
        for (const ModuleContourEntry& entry : record_.moduleTypes)
            if (entry.key == moduleTypeKey(contourSetUp) && entry.typeNumber == moduleTypeId(contourSetUp)) return &entry;
        return nullptr;
    }

    // Brings popup, page and controls in line with the set-up, at set-up and whenever the tab is
    // shown. The lock is applied last because the calls before it may enable the same controls.
    void refresh() {
        const uint8_t type = state().contourSetUp.type;
        updateClipTypePopup(state(), (record_.flags & 0x2) ? 255 : type, item_);
        chooseSubPane();
        updatePaneControls(state(), saved_, paneId(), item_);
        if (clipping_ && isPictureBoxWithPicture(item_)) {
            const PictureBoxParts* parts = pictureBoxParts(item_);
            showContourPointCount(parts ? parts->pictureBlock : ShapeHandle(), state());
        }
        if (item_ && (item_->editLock.locked())) {
            DlgSetItemState(kContourTypePopup, kItemDisabled);
            setItemStateUnlessKind1(kContourDeriveButton, kItemDisabled);
            setItemStateUnlessKind1(kContourCropButton, kItemDisabled);
        }
    }

    // Picks the page that goes with the type and fills both pages. For a module type that is not
    // available it also changes the set-up, so it runs before the tab's own controls are updated.
    void chooseSubPane() {
        ContourSpec& contourSetUp = state().contourSetUp;
        int32_t page = subPaneOfType(contourSetUp) == kOffsetsSubPaneId ? 0 : 1;
        // A runaround of type 8 makes the clipping path: the tab shows its tracing values.
        if (clipping_ && itemRunaroundContour(*item_).type == kContourTracedWithClipping) page = 1;
        if (contourSetUp.type == kContourModule) {
            if (record_.moduleTypes.empty()) {
                // No module offers types here: the item's own outline stands in.
                if (clipping_) {
                    contourSetUp.flags = kContourHandEdited;
                } else {
                    contourSetUp.type = kContourItemShape;
                }
                page = 0;
            } else if (const ModuleContourEntry* entry = moduleEntry(contourSetUp); entry && entry->subPane > 0) {
                // subPane is the number of pages there were when the module registered, so its
                // page is the last one at that moment. With the two built-in pages and one added
                // by the module the count is 3 and the page is 2.
                page = entry->subPane - 1;
            }
        }
        DlgSetPane(kContourSubPaneArea, page);
        DialogPane* shown = DlgGetPaneAt(kContourSubPaneArea, page);
        // regenerate() and commit() read the fields of this pane, so it has to change together
        // with the page.
        setShownContourSubPane(shown);
        // The hidden page is filled as well, so that it shows current values once the type brings
        // it forward.
        for (DialogPane* sub : {static_cast<DialogPane*>(offsets_), static_cast<DialogPane*>(outset_)}) {
            DlgPaneScope scope(sub);
            updatePaneControls(state(), saved_, sub->dialogId(), item_);
        }
    }

    int32_t itemHit(DialogEvent& e) {
        ContourSpec& contourSetUp = state().contourSetUp;
        switch (e.item) {
            case kContourTypePopup: {
                if (e.detail != kHitRowChosen) return 0;
                const std::vector<int32_t> rows = DlgListSelectedRows(kContourTypePopup);
                const int32_t row = rows.empty() ? 0 : rows[0];
                // A disabled row counts as handled, yet the set-up does not change.
                if (!DlgListRowEnabled(kContourTypePopup, row)) return 1;
                const uint8_t type = menuIndexToClipType(int16_t(row), clipping_);
                chooseType(type, row);
                return 1;
            }
            case kContourInvertCheck:
                setContourInvert(&contourSetUp, !contourInvert(contourSetUp));
                state().stateFlags |= kPaneSpecChanged;
                if (reshapeByCheckBox(ContourCheckBox::invert)) {
                    // The contour in hand is already inverted, so the stored set-up takes the same
                    // value. A later pass would otherwise see a difference and act on it again.
                    setContourInvert(&savedContourSpec(clipping_), contourInvert(contourSetUp));
                    saved_ = savedContourSpec(clipping_);
                    return 1;
                }
                state().stateFlags |= kPaneRegenerate;
                regenerate(false);
                return 1;
            case kContourInnerCheck: {
                // The sense is turned round: pruneFlag 0 shows as a ticked box, see
                // pictureBoxCheckValues.
                contourSetUp.pruneFlag = contourSetUp.pruneFlag ? 0 : 1;
                state().stateFlags |= kPaneSpecChanged;
                // The item's shape and a contour cut to the box only take the value.
                const bool store = contourSetUp.type == kContourItemShape || (contourSetUp.flags & kContourCropped);
                if (store || reshapeByCheckBox(ContourCheckBox::inner)) {
                    savedContourSpec(clipping_).pruneFlag = contourSetUp.pruneFlag;
                    saved_ = savedContourSpec(clipping_);
                    return 1;
                }
                state().stateFlags |= kPaneRegenerate;
                regenerate(false);
                return 1;
            }
            case kContourFlag4Check:
                // Also inverted: the box is ticked while bit 0x4 is clear. This word does not need
                // a pass.
                contourSetUp.flags ^= 0x4;
                state().stateFlags |= kPaneSpecChanged;
                // An Auto Image runaround makes the clipping path: both carry the word.
                if (!clipping_ && contourSetUp.type == kContourTracedWithClipping) clippingPaneState().contourSetUp.flags = contourSetUp.flags;
                return 1;
            case kContourDeriveButton: {
                // Derive again: the contour is no longer the cropped one.
                DlgPaneScope scope(shownContourSubPane());
                contourSetUp.flags = uint16_t(contourSetUp.flags & ~kContourCropped);
                readChangedFields(state(), item_);
                state().stateFlags |= kPaneRegenerate | kPaneSpecChanged;
                // Forced, because the set-up may be the same as at the last pass and would then
                // give no reason to derive.
                regenerate(false, true);
                return 1;
            }
            case kContourCropButton:
                // Cut the contour to the box: kept as cut until the set-up changes.
                if (!isPictureBox(item_) || !workingContour(clipping_)) return 1;
                contourSetUp.flags |= kContourCropped;
                state().stateFlags |= kPaneSpecChanged;
                regenerate(true);
                return 1;
            default:
                return 0;
        }
    }

    // Takes the type chosen in the popup: asks where needed, resets the set-up, switches the page
    // and runs a quick pass. Choosing the type already in force skips the reset and keeps the
    // values.
    void chooseType(uint8_t type, int32_t row) {
        ContourSpec& contourSetUp = state().contourSetUp;
        if (!contourTypeConfirmed(item_, clipping_, type)) {
            // The user said no: the popup goes back to the type still in force and nothing else
            // has changed yet.
            DlgListSelectRow(kContourTypePopup, clipTypeMenuIndex(contourSetUp.type, clipping_));
            return;
        }
        if (type != contourSetUp.type) {
            resetSpecForType(state(), type, clipping_);
            if (type == kContourModule) {
                // Index among the module rows, which follow the built-in ones: 5 for clipping, and
                // for a runaround 3 on a line, 8 on a picture box (seven plus the inserted one)
                // and 2 on other items. Row 9 on a picture box's Runaround tab is thus entry 1.
                const int32_t entry = row - (clipping_ ? 5 : isLine(item_) ? 3 : isPictureBox(item_) ? 8 : 2);
                if (entry >= 0 && entry < int32_t(record_.moduleTypes.size())) {
                    const ModuleContourEntry& chosen = record_.moduleTypes[size_t(entry)];
                    setContourModuleType(&contourSetUp, chosen.key, chosen.typeNumber);
                }
            }
        }
        state().stateFlags |= kPaneRegenerate | kPaneSpecChanged;
        // Comes before the pass, because regenerate() reads the fields of the shown page back into
        // the set-up. They must already show the reset values, or the old type's numbers would
        // return.
        chooseSubPane();
        updatePaneControls(state(), saved_, paneId(), item_);
        regenerate(false);
    }

    // Writes the set-up into the item, rebuilds its contour and recomposes the text that
    // runs around it.
    void commit() {
        ContourPaneState& s = state();
        s.stateFlags = uint8_t(s.stateFlags & ~kPaneUncommitted);
        // A tab without changes writes nothing, so it adds no undo step and sends no notice.
        if (!(s.stateFlags & kPaneSpecChanged) || !item_) return;
        s.stateFlags = uint8_t(s.stateFlags & ~kPaneSpecChanged);
        {
            DlgPaneScope scope(shownContourSubPane());
            readChangedFields(s, item_);
        }
        // The contour is made at full quality once; a cancelled derivation changes nothing.
        // A picture box's tab that is not in front shows the pass in the progress dialog.
        if (passPending() && (gFrontTab != this && isPictureBox(item_) ? regenerateInProgressDialog()
                                                                         : regenerate(true)) == kUserCancelled)
            return;
        // Null from contourWorthStoring leaves it to commitPaneSpec to keep, reshape or derive the
        // item's contour; a copy saves deriving it a second time.
        commitPaneSpec(item_, s.contourSetUp, clipping_, false,
                       contourWorthStoring(s, savedContourSpec(clipping_), workingContour(clipping_), item_, clipping_,
                                           checkBoxContour_));
        saved_ = s.contourSetUp;
    }

    // Runs the full-quality pass for a tab that is not in front, with status and bar in a small
    // dialog of its own. If that dialog cannot be opened, the record goes on naming the tab's own
    // items.
    int16_t regenerateInProgressDialog() {
        record_.progressDialog = DlgOpenModeless(new ProgressDialogPane);
        if (record_.progressDialog) {
            record_.statusItem = 1;
            record_.progressItem = 2;
        }
        ContourTab* front = gFrontTab;
        // The tab's own items are not shown; the dialog's are.
        gFrontTab = this;
        const int16_t answer = regenerate(true);
        gFrontTab = front;
        // Tested again, because the dialog may have been closed during the work, and
        // forgetProgressDialog then cleared the pointer.
        if (record_.progressDialog) DlgClose(record_.progressDialog);
        record_.progressDialog = nullptr;
        record_.statusItem = kContourStatusText;
        record_.progressItem = kContourProgressBar;
        setPictureOperationError(0);
        return answer;
    }

    ItemObject* item_;
    bool clipping_;
    // The set-up as of the last pass or commit, against which the controls are updated.
    ContourSpec saved_{};
    // gOpenRecord points at this member, so the destructor clears that pointer when the tab goes.
    ContourDialogRecord record_;
    // The contour in hand was made by a check box from the one the item held.
    bool checkBoxContour_ = false;
    // Created in setUp() and handed to the dialog as pages; the destructor here does not delete
    // them.
    ContourSubPane* offsets_ = nullptr;
    ContourSubPane* outset_ = nullptr;

};

int32_t previewProc(bool clipping, const DialogEvent& e) {
    clearLastError();
    ContourTab* open = gOpenTabs[clipping ? 1 : 0];
    // A draw or click can come when the tab is not set up or already gone; it is answered as not
    // handled.
    if (!open) return 0;
    if (e.code == kUserItemDraw) {
        open->drawPreview();
        return 1;
    }
    if (e.code == kUserItemMouseDown) {
        open->previewClicked();
        return 1;
    }
    return 0;
}
int32_t clippingPreviewProc(int16_t, const DialogEvent& e) { return previewProc(true, e); }
int32_t runaroundPreviewProc(int16_t, const DialogEvent& e) { return previewProc(false, e); }

// Long work shows its progress in the open tab's items; nothing is drawn while a tab is
// open but none is in front.
std::unique_ptr<DlgPaneScope> gProgressScope;
// Without an open record this is false, and beginProgressDisplay then declines by itself.
bool progressPaneHidden() { return gOpenRecord && !gFrontTab; }
DialogRecord* gDialogBeforeProgress = nullptr;
bool gProgressDialogMadeCurrent = false;
bool beginProgressDisplay() {
    if (!gOpenRecord || !gOpenRecord->pane) return false;
    // Remembered at the start, because the record's dialog pointer may be cleared during the work,
    // and endProgressDisplay must still undo what was done here.
    gProgressDialogMadeCurrent = gOpenRecord->progressDialog != nullptr;
    if (gProgressDialogMadeCurrent) gDialogBeforeProgress = DlgSetCurrent(gOpenRecord->progressDialog);
    else gProgressScope = std::make_unique<DlgPaneScope>(gOpenRecord->pane);
    return true;
}
// Restores what begin made current, even when the record went meanwhile.
void endProgressDisplay() {
    if (gProgressDialogMadeCurrent) DlgRestoreCurrent(gDialogBeforeProgress);
    gProgressDialogMadeCurrent = false;
    gProgressScope.reset();
}
void setProgressStatusItem(const std::string& text) {
    if (gOpenRecord) DlgSetItemText(gOpenRecord->statusItem, text);
}
void setProgressBarItem(int32_t position) {
    if (!gOpenRecord) return;
    // A negative position leaves the value alone and hides the bar; 0 and above set it and show
    // it.
    if (position >= 0) DlgSetItemValue(gOpenRecord->progressItem, position);
    DlgShowItem(gOpenRecord->progressItem, position >= 0);
}
// Installed while the program's globals are initialised: the comma expression calls
// setProgressDisplay and then yields true, which merely gives the constant a value.
const bool gProgressDisplayInstalled = (setProgressDisplay({&progressPaneHidden, &beginProgressDisplay,
                                                            &endProgressDisplay, &setProgressStatusItem,
                                                            &setProgressBarItem}),
                                        true);

void regenerateOpenTab(bool fullQuality) {
    if (gFrontTab) gFrontTab->regenerate(fullQuality);
}

}  // namespace

// Reshapes a contour after one check box changed, where that can be done without going back to the
// picture. It takes held over: on each path the handle is either given back as the result or
// disposed. Null means that the caller has to derive again.
ShapeHandle contourAfterCheckBox(ContourCheckBox check, ItemObject* item, const ContourSpec& now, bool clipping,
                                 ShapeHandle held, const ContourSnapshot* snapshot) {
    const bool handEdited = now.flags & kContourHandEdited;
    if (handEdited && snapshot && snapshot->isOf(item)) {
        const ContourSpec was = snapshot->contourSetUp(clipping);
        // Turning a box back to what it was when the dialog opened gives back the contour kept
        // then. Pruning removes contours that cannot be rebuilt: for a hand-edited contour opened
        // with pruneFlag 0, switching to 1 prunes it, and switching back to 0 finds the values
        // equal and returns the kept copy.
        const bool same = check == ContourCheckBox::inner ? (was.pruneFlag & 1) == (now.pruneFlag & 1)
                                                          : contourInvert(was) == contourInvert(now);
        if (same && (was.flags & kContourHandEdited))
            if (ShapeHandle kept = snapshot->copyOfContour(clipping)) {
                HandleDispose(held);
                return kept;
            }
    }
    if (!held || contourCount(held) == 0) {
        HandleDispose(held);
        return nullptr;
    }
    if (check == ContourCheckBox::inner) {
        if (handEdited) {
            pruneSmallContours(item, &held, contourNoise(now), !(now.pruneFlag & 1));
            // Kept as compact as a copy of it, so that undo and redo give the same bytes.
            ShapeHandle pruned = held;
            // Replaces held with a fresh copy, so the old handle has to be remembered first and
            // disposed after.
            duplicateShapeInPlace(&held);
            HandleDispose(pruned);
            return held;
        }
    } else if (handEdited && !clipping && asPictureBox(item)) {
        // A hand-edited runaround inverts against the box, as a traced one does: what is
        // left of the box once the contour is taken out.
        ContourSpec invert = now;
        // Works on a copy of the set-up with offsets of 0, since the contour in hand already has
        // its outset and would otherwise be moved a second time. Inversion is forced on, because
        // each click inverts what is in hand whichever way the box now stands.
        setOffsets(&invert, 0, true);
        setContourInvert(&invert, true);
        placeRunaroundPath(*asPictureBox(item), invert, &held, true);
        return held;
    } else if (handEdited || (contourInvert(now) && clipping)) {
        // A hand-edited contour is turned round for either state of the box. A derived clipping
        // path is turned round just when the box goes on; when it goes off the code falls through
        // to null and the path is derived again.
        invertContour(item, &held, clipping);
        return held;
    } else if (contourInvert(now) && asPictureBox(item) && now.type <= kContourPictureBounds) {
        // The picture's bounds invert against the box, as the box's own rebuild inverts
        // them; a traced runaround is traced again, as its rebuild traces it.
        placeRunaroundPath(*asPictureBox(item), now, &held, true);
        return held;
    }
    HandleDispose(held);
    return nullptr;
}

// restoreInto empties the handles it gives to the item, so this frees only what the snapshot still
// owns.
ContourSnapshot::~ContourSnapshot() {
    HandleDisposeClear(&runaroundPath_);
    HandleDisposeClear(&clippingPath_);
}

// Copies the item's two set-ups, its colour flag and the paths it owns. Null for no item, for a
// group, or when a path cannot be copied: half a snapshot could not undo an Apply.
std::unique_ptr<ContourSnapshot> ContourSnapshot::take(ItemObject* item) {
    if (!item || item->kind == kGroupKind) return nullptr;
    std::unique_ptr<ContourSnapshot> snapshot(new ContourSnapshot);
    snapshot->item_ = item;
    snapshot->itemId_ = item->itemId;
    snapshot->runaround_ = itemRunaroundContour(*item);
    snapshot->noColour_ = item->field18Flag;
    const Handle path = Handle::fromRef(snapshot->runaround_.auxData[0]);
    // The set-up refers to its path by a handle reference. The path is copied only if it is the
    // item's own; otherwise the reference goes back unchanged with the set-up.
    snapshot->pathWasOwned_ = path && path == item->ownedRunaroundPath;
    if (snapshot->pathWasOwned_ && !(snapshot->runaroundPath_ = copyOfHandle(path))) return nullptr;
    if (auto* box = dynamic_cast<PictureBoxItem*>(item)) {
        // The picture's state is kept as raw bytes, so everything in it is restored and not just
        // the contour set-up at its start.
        std::memcpy(snapshot->clipping_, box->pictureState, sizeof snapshot->clipping_);
        const PictureBoxParts* parts = pictureBoxParts(box);
        if (parts && parts->pictureBlock && !(snapshot->clippingPath_ = copyOfHandle(parts->pictureBlock)))
            return nullptr;
    }
    return snapshot;
}

// The address alone could be reused by another item, so the id is compared as well.
bool ContourSnapshot::isOf(const ItemObject* item) const { return item && item == item_ && item->itemId == itemId_; }

ContourSpec ContourSnapshot::contourSetUp(bool clipping) const {
    if (!clipping) return runaround_;
    ContourSpec clip{};
    // The clipping set-up lies at the start of the saved bytes; copying it out avoids reading the
    // byte array through another type.
    std::memcpy(&clip, clipping_, sizeof clip);
    return clip;
}

// The caller owns the copy, or gets null when the snapshot holds no such path. For a runaround it
// uses the remembered item, so isOf() should have confirmed first that this item is still the one.
ShapeHandle ContourSnapshot::copyOfContour(bool clipping) const {
    ShapeHandle copy = copyOfHandle(clipping ? clippingPath_ : runaroundPath_);
    // The runaround is held on the page; the contour is given in the picture's points.
    if (copy && !clipping) {
        if (auto* box = dynamic_cast<PictureBoxItem*>(item_)) contourFromPage(*box, copy);
    }
    return copy;
}

// Gives the saved paths to the item instead of copying them, so a snapshot can be restored once.
void ContourSnapshot::restoreInto(ItemObject* item) {
    if (!item) return;
    ContourSpec runaround = runaround_;
    if (pathWasOwned_) {
        HandleDisposeClear(&item->ownedRunaroundPath);
        item->ownedRunaroundPath = runaroundPath_;
        runaroundPath_ = Handle();
        // The old path was just disposed, and the saved set-up still refers to it. The reference
        // has to name the new handle before the set-up is stored.
        runaround.auxData[0] = item->ownedRunaroundPath.ref();
    }
    setItemRunaroundContour(*item, runaround);
    setItemNoColourByte(item, noColour_);
    if (auto* box = dynamic_cast<PictureBoxItem*>(item)) {
        std::memcpy(box->pictureState, clipping_, sizeof clipping_);
        if (PictureBoxParts* parts = pictureBoxParts(box)) {
            HandleDisposeClear(&parts->pictureBlock);
            parts->pictureBlock = clippingPath_;
            clippingPath_ = Handle();
        }
    }
    // The text around it is recomposed.
    discardRunaroundCache(*item);
    if (itemAffectsTextWrap(item)) updateItemRunaround(item, nullptr, 1, 0, 0);
}

DialogRecord* contourProgressDialog() { return gOpenRecord ? gOpenRecord->progressDialog : nullptr; }

bool contourTabIsOpen(bool clipping) { return gOpenTabs[clipping ? 1 : 0] != nullptr; }

ContourDialogRecord& contourDialogRecord() {
    static ContourDialogRecord none;
    return gOpenRecord ? *gOpenRecord : none;
}

// Loads the item's set-up into the pane state and works out the first control bits for its type.
// updateContourControlFlags replaces most of these bits once the controls are updated.
void initPaneState(ItemObject* item, ContourPaneState& state, bool clipping) {
    ContourSpec contourSetUp = itemContourSpec(item, clipping);
    state.stateFlags = uint8_t(state.stateFlags & ~kPaneControlsExist);
    uint16_t flags = uint16_t(state.controlFlags & ~(kControlSourceLabel | kControlSourcePopup | kControlEdited | kControlDerive));
    if (contourSetUp.type > kContourItemShape) flags |= kControlDerive;
    switch (contourSetUp.type) {
        case kContourNone:
            flags = uint16_t(flags & ~0x020F);
            break;
        case kContourItemShape:
            // Lines and items of kind 0, 3, 4 and 5 keep their stored offsets. For other kinds the
            // offsets are set to 0, in the pane's copy of the set-up.
            if (isLine(item) || item->kind == 0 || item->kind == 3 || item->kind == 4 || item->kind == 5) {
                flags = uint16_t(flags & ~0x000F);
                if (!clipping) flags |= kControlFirstOffset;
            } else {
                setOffsets(&contourSetUp, 0, true);
                flags = uint16_t(flags & ~0x000F);
            }
            break;
        case kContourEmbeddedPath:
            flags = uint16_t((flags & ~kControlOffset4) | 0x0067);
            break;
        case kContourAlphaChannel:
            flags |= 0x0060 | 0x000F;
            break;
        case kContourFromClipping:
            flags = uint16_t((flags & ~0x008E) | kControlFirstOffset);
            break;
        case kContourModule:
            flags |= kControlInner;
            break;
        default:  // 2, 5, 6 and 8
            flags |= 0x000F;
            break;
    }
    // The item itself changes only when the tab commits.
    state.controlFlags = flags;
    state.contourSetUp = contourSetUp;
}

// Types that offset the edges or the item's shape use the offsets page. The rest use the outset
// page, module types included, though chooseSubPane may give those a page of their own.
int32_t subPaneOfType(const ContourSpec& contourSetUp) {
    switch (contourSetUp.type) {
        case kContourNone:
        case kContourItemShape:
        case kContourPictureBounds:
        case kContourLineShape:
            return kOffsetsSubPaneId;
        default:
            return kOutsetSubPaneId;
    }
}

// Works out afresh which controls the set-up allows and returns the type the controls should
// follow. That type differs from the set-up's own when the item's runaround makes the clipping
// path. It is also where a change of type resets the clip source.
uint8_t updateContourControlFlags(ContourPaneState& state, const ContourSpec& saved, ItemObject* item) {
    ContourSpec& contourSetUp = state.contourSetUp;
    const bool clipping = clippingTabCurrent() != 0;
    const bool madeByRunaround =
        clipping && item && itemRunaroundContour(*item).type == kContourTracedWithClipping;
    const uint8_t type = madeByRunaround ? uint8_t(kContourTracedWithClipping) : contourSetUp.type;
    uint16_t flags = type <= kContourItemShape ? uint16_t(kControlFlag4) : uint16_t(0x0680);
    // What the clip source holds was made for the saved type, so it is reset once the type
    // differs.
    if (type != saved.type && isPictureBox(item)) resetClipPathState(false, &clipSourceState());
    if (madeByRunaround) {
        flags = kControlOutsetPane;
    } else if (contourSetUp.flags & kContourHandEdited) {
        // For a derived type the start value 0x0680 becomes 0x0691, the mask leaves 0x0491, and
        // the last step gives 0x0C91. Types from the embedded path on get the outset page's bit as
        // well.
        flags = uint16_t(((flags | 0x0011) & 0x8D91) | 0x0C00 | (type >= kContourEmbeddedPath ? kControlOutsetPane : 0));
    } else {
        switch (type) {
            case kContourNone:
                flags = uint16_t(flags & ~0x0E00);
                break;
            case kContourItemShape:
            case kContourLineShape:
                flags = uint16_t(flags & ~kControlFlag4);
                if (!clipping) {
                    flags |= kControlFirstOffset;
                    // A free contour of several contours may keep its holes free or not.
                    if (type == kContourItemShape && hasFreeContourShape(item) && contourCount(itemShapeHandle(*item)) > 1)
                        flags |= kControlInner;
                }
                break;
            case kContourPictureBounds:
                flags = uint16_t((flags & ~kControlInner) | 0x000F);
                break;
            case kContourEmbeddedPath:
                flags = uint16_t(((flags | 0x0071) & 0x4FFF) | kControlOutsetPane);
                break;
            case kContourAlphaChannel:
            case kContourTraced:
            case kContourTracedWithClipping:
                if (type == kContourAlphaChannel) flags |= 0x0060;
                if (type == kContourTraced && clipping && isEpsPicture(item)) {
                    // Replaces the bits collected so far and leaves the case early, so for an EPS
                    // picture neither the inversion nor the first offset is offered here.
                    flags = 0x8400;
                    break;
                }
                // The traced types have no list of sources, so an index left from another type is
                // cleared. The alpha channel keeps its index, which names the channel.
                if (type != kContourAlphaChannel) setContourSourceIndex(&contourSetUp, 0);
                if (type != kContourTracedWithClipping) flags |= kControlInvert;
                flags |= kControlFirstOffset | 0xF000;
                break;
            case kContourFromClipping:
                flags = uint16_t((flags & 0x7B7E) | 0x8001);
                // From 0x0680 the mask leaves 0x0200, and the result is 0x8201.
                break;
            default:
                break;
        }
    }
    // The crop button follows the contour in hand, which the regeneration keeps.
    const uint16_t kept = kControlEdited | (workingContour(clipping) ? (state.controlFlags & kControlCrop) : 0);
    // Apart from the edited mark, the crop bit alone outlives the recalculation, and that only
    // while there is a working contour.
    state.controlFlags = uint16_t(flags | (state.controlFlags & kept));
    return type;
}

// Fills and enables the controls of one pane: the offsets page, the outset page or, for any other
// id, the tab itself. Items are looked up in the current pane, so the caller makes that pane
// current first. The call also rewrites state.controlFlags, even if the pane is hidden.
void updatePaneControls(ContourPaneState& state, const ContourSpec& saved, int32_t paneId, ItemObject* item) {
    ContourSpec& contourSetUp = state.contourSetUp;
    const bool clipping = clippingTabCurrent() != 0;
    const bool madeByRunaround =
        clipping && item && itemRunaroundContour(*item).type == kContourTracedWithClipping;
    const uint8_t type = updateContourControlFlags(state, saved, item);
    const uint16_t flags = state.controlFlags;
    if (paneId == kOffsetsSubPaneId) {
        const bool four = type == kContourPictureBounds;
        const bool outsetShown = !clipping && (type == kContourItemShape || type == kContourLineShape);
        for (int16_t i = 0; i < 4; ++i) {
            const int16_t field = int16_t(2 + 2 * i);
            // Index i belongs to field 2 + 2 * i, so the third offset is in field 6. Picture
            // bounds show all four; other types show the first at most, and the rest are emptied.
            showField(field, contourSetUp.values[i], four || (i == 0 && (outsetShown || (flags & kControlFirstOffset))));
        }
        enable(1, flags & kControlFirstOffset);
        enable(2, flags & kControlFirstOffset);
        enable(3, flags & kControlOffset2);
        enable(4, flags & kControlOffset2);
        enable(5, flags & kControlOffset3);
        enable(6, flags & kControlOffset3);
        enable(7, flags & kControlOffset4);
        enable(8, flags & kControlOffset4);
        // The lock comes last, so that it wins over the enabling above.
        if (item && item->editLock.locked())
            for (int16_t i = 1; i <= 8; ++i) DlgSetItemState(i, kItemDisabled);
        return;
    }
    if (paneId == kOutsetSubPaneId) {
        showField(kOutsetField, contourSetUp.values[0], !madeByRunaround);
        showField(kNoiseField, contourNoise(contourSetUp), true);
        showField(kSmoothnessField, contourSmoothness(contourSetUp), true);
        showField(kThresholdField, contourThreshold(contourSetUp), type != kContourEmbeddedPath);
        DlgShowItem(kSourcePopup, flags & kControlSourcePopup);
        DlgShowItem(kSourceLabel, flags & kControlSourceLabel);
        // The outset cannot be edited while the EPS picture has a named clipping path, even if the
        // type's bits would allow it.
        const bool outset = (flags & kControlFirstOffset) && !epsHasNamedClippingPath();
        enable(3, outset);
        enable(kOutsetField, outset);
        // Noise, smoothness and threshold need two bits each: the one for the whole group and
        // their own.
        const bool more = flags & kControlOutsetPane;
        enable(7, more && (flags & kControlNoise));
        enable(kNoiseField, more && (flags & kControlNoise));
        enable(9, more && (flags & kControlSmoothness));
        enable(kSmoothnessField, more && (flags & kControlSmoothness));
        enable(11, more && (flags & kControlThreshold));
        enable(kThresholdField, more && (flags & kControlThreshold));
        // A hand-edited contour no longer comes from a path or channel, so the source list is not
        // filled for it.
        if (!(contourSetUp.flags & kContourHandEdited) && (type == kContourEmbeddedPath || type == kContourAlphaChannel)) {
            const int16_t row = fillSourceIndexPopup(state, type);
            // After a change of type the stored index belongs to the old list, so the row from the
            // fresh list is taken. With the same type the stored index is selected again, as
            // refilling the popup may have lost it.
            if (type != saved.type) {
                setContourSourceIndex(&contourSetUp, uint8_t(row));
            } else {
                DlgListSelectRow(kSourcePopup, contourSourceIndex(contourSetUp));
            }
        }
        if (type == kContourEmbeddedPath || type == kContourAlphaChannel || type == kContourTraced ||
            type == kContourTracedWithClipping)
            setOutsetFieldRange(false, state);
        if (item && item->editLock.locked())
            for (int16_t i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) DlgSetItemState(i, kItemDisabled);
        return;
    }
    // The tab's own controls.
    if (isPictureBox(item)) {
        // The Runaround tab makes this path, so its boxes are shown cleared here.
        if (madeByRunaround) {
            for (int16_t check : {kContourInvertCheck, kContourInnerCheck, kContourFlag4Check}) DlgSetCheck(check, false);
        } else {
            const ContourCheckValues checks = pictureBoxCheckValues(state, type, item);
            DlgSetCheck(kContourInvertCheck, checks.invert);
            DlgSetCheck(kContourInnerCheck, checks.inner);
            if (type > kContourItemShape) DlgSetCheck(kContourFlag4Check, checks.flag4);
        }
        // A runaround that follows the clipping path shows that path's boxes but does not let them
        // be changed here.
        const bool seven = type == kContourFromClipping;
        enable(kContourInvertCheck,
               !seven && (flags & kControlInvert) && !(type == kContourEmbeddedPath && epsHasNamedClippingPath()));
        enable(kContourInnerCheck, !seven && (flags & kControlInner));
        enable(kContourFlag4Check, !seven && (flags & kControlFlag4));
        enable(kContourDeriveButton, flags & kControlDerive);
        enable(kContourCropButton, flags & kControlCrop);
    } else {
        // Items other than picture boxes have no picture to derive from: the picture controls are
        // hidden and just the inner-contours box remains, and a line loses that too.
        state.controlFlags = uint16_t(state.controlFlags & ~kControlInvert);
        if (isLine(item)) {
            state.controlFlags = uint16_t(state.controlFlags & ~kControlInner);
            DlgShowItem(kContourInnerCheck, false);
        } else {
            DlgSetCheck(kContourInnerCheck, (flags & kControlInner) && contourSetUp.pruneFlag == 0);
            enable(kContourInnerCheck, flags & kControlInner);
        }
        DlgShowItem(kContourFlag4Check, false);
        DlgShowItem(kContourDeriveButton, false);
        for (int16_t hidden : {kContourCropButton, kContourPictureText, kContourInfoLine, kContourInvertCheck})
            DlgShowItem(hidden, false);
    }
    if (item && item->editLock.locked()) {
        DlgSetItemState(kContourInnerCheck, kItemDisabled);
        if (isPictureBox(item)) {
            DlgSetItemState(kContourInvertCheck, kItemDisabled);
            DlgSetItemState(kContourFlag4Check, kItemDisabled);
        }
    }
}

// Stores one field in the set-up and tells whether the value changed. The old value is taken
// before writing, so entering the same number again gives false.
bool setContourFieldValue(ContourPaneState& state, ContourField role, Fixed value) {
    ContourSpec& contourSetUp = state.contourSetUp;
    const uint8_t type = contourSetUp.type;
    // Clipping to the item's own shape has no outset, so whatever was typed is stored as 0.
    if (clippingTabCurrent() != 0 && type == kContourItemShape) value = 0;
    Fixed old = 0;
    switch (role) {
        case ContourField::firstOffset:
            old = contourSetUp.values[0];
            // For these three types one outset stands for all four edges. For picture bounds the
            // first field changes its own edge alone.
            setOffsets(&contourSetUp, value,
                       type == kContourFromClipping || type == kContourItemShape || type == kContourTracedWithClipping);
            break;
        case ContourField::secondOffset:
        case ContourField::thirdOffset:
        case ContourField::fourthOffset: {
            // The distance between the enumerators is the index, so the four offsets must stay
            // next to each other and in this order.
            const int i = int(role) - int(ContourField::firstOffset);
            old = contourSetUp.values[i];
            contourSetUp.values[i] = value;
            break;
        }
        case ContourField::noise: old = contourNoise(contourSetUp); setContourNoise(&contourSetUp, value); break;
        case ContourField::smoothness: old = contourSmoothness(contourSetUp); setContourSmoothness(&contourSetUp, value); break;
        case ContourField::threshold: old = contourThreshold(contourSetUp); setContourThreshold(&contourSetUp, value); break;
    }
    return value != old;
}

// Reads one field of the current pane into the set-up and tells whether it differs from oldValue.
// False also when the item is not numeric, holds no usable number or is not one of the page's
// fields; the set-up is then left alone.
bool readNumericField(int16_t field, ContourPaneState& state, Fixed oldValue, int32_t paneId, ItemObject*) {
    if (DlgGetItemKind(field) != DlgItemKind::numeric) return false;
    Fixed value = 0;
    // 0x80000000 marks a field without a number. It must not reach the set-up, where it would
    // count as a huge negative value.
    if (DlgGetItemFixed(field, &value) != noErr || value == Fixed(0x80000000)) return false;
    ContourField role;
    if (paneId == kOffsetsSubPaneId) {
        if (field != 2 && field != 4 && field != 6 && field != 8) return false;
        // Field 2 gives 0 and field 8 gives 3, so the offsets have to be the enumerators 0 to 3.
        role = ContourField(field / 2 - 1);
    } else {
        switch (field) {
            case kOutsetField: role = ContourField::firstOffset; break;
            case kNoiseField: role = ContourField::noise; break;
            case kSmoothnessField: role = ContourField::smoothness; break;
            case kThresholdField: role = ContourField::threshold; break;
            default: return false;
        }
    }
    setContourFieldValue(state, role, value);
    // Repeats the forcing to 0 from setContourFieldValue, so that the comparison is made with what
    // was really stored.
    if (clippingTabCurrent() != 0 && state.contourSetUp.type == kContourItemShape) value = 0;
    return value != oldValue;
}

// Reads the page's fields before a pass or a commit. The set-up is copied first, because writing
// the first offset can change the other three, and each comparison should be with the value at
// entry.
bool readChangedFields(ContourPaneState& state, ItemObject* item) {
    const ContourSpec before = state.contourSetUp;
    const uint16_t flags = state.controlFlags;
    const uint8_t type = before.type;
    if (type > kContourTracedWithClipping) return false;
    bool changed = false;
    if (subPaneOfType(before) == kOffsetsSubPaneId) {
        const uint16_t bits[4] = {kControlFirstOffset, kControlOffset2, kControlOffset3, kControlOffset4};
        // A field whose control is off may be empty or show something that does not apply, so it
        // is not read.
        for (int i = 0; i < 4; ++i)
            if (flags & bits[i]) changed |= readNumericField(int16_t(2 + 2 * i), state, before.values[i], kOffsetsSubPaneId, item);
    } else {
        // The |= does not stop at the first change, so the fields after it are still read.
        if (flags & kControlFirstOffset) changed |= readNumericField(kOutsetField, state, before.values[0], kOutsetSubPaneId, item);
        if (flags & kControlNoise) changed |= readNumericField(kNoiseField, state, contourNoise(before), kOutsetSubPaneId, item);
        if (flags & kControlSmoothness)
            changed |= readNumericField(kSmoothnessField, state, contourSmoothness(before), kOutsetSubPaneId, item);
        if (flags & kControlThreshold)
            changed |= readNumericField(kThresholdField, state, contourThreshold(before), kOutsetSubPaneId, item);
    }
    return changed;
}

// Called by modules while the tab's type list is being built. Gives 4 for a missing name or when
// no tab is open, else 0.
int32_t addModuleContourType(const char* name, int32_t key, int16_t typeNumber) {
    ApiCall call;
    if (!name) return call.fail(4);
    if (!gOpenRecord) return 4;
    addTypeRow(name);
    // The row and this entry are added together, so rows and entries stay in the same order, which
    // chooseType relies on. The page count is taken now, so a module with a page of its own has to
    // add it before this call.
    gOpenRecord->moduleTypes.push_back({key, DlgGetPaneCount(kContourSubPaneArea), typeNumber});
    return 0;
}

DialogPane* newContourTab(ItemObject* item, bool clipping) { return new ContourTab(item, clipping); }

ContourSpec itemContourSpec(ItemObject* item, bool clipping) {
    ContourSpec contourSetUp = clipping ? pictureClippingContour(*item) : itemRunaroundContour(*item);
    // The clipping list has no row for none, so a box without clipping is shown as clipped to its
    // own shape.
    if (clipping && contourSetUp.type == kContourNone) contourSetUp.type = kContourItemShape;
    return contourSetUp;
}

void addContourTypeRows(int16_t popup, bool clipping, ItemObject* item) {
    if (clipping) {
        for (const char* row : kClippingRows) addTypeRow(row, kDlgRowEnd, popup);
        return;
    }
    // All rows are added first and then cut: items other than picture boxes keep None and Item,
    // and a line gets one row more.
    for (const char* row : kRunaroundRows) addTypeRow(row, kDlgRowEnd, popup);
    if (!isPictureBox(item)) {
        while (DlgListRowCount(popup) > 2) DlgListDeleteRow(popup, 2);
        if (isLine(item)) addTypeRow(contourInterfaceText(450), kDlgRowEnd, popup);
    } else {
        // Goes in before Picture Bounds, which moves to row 7, so module rows on a picture box
        // start at row 8.
        addTypeRow(contourInterfaceText(452), 6, popup);
    }
}

// True without asking unless the new runaround would replace a clipping path the box already has.
// Answer 2 of the alert declines.
bool contourTypeConfirmed(ItemObject* item, bool clipping, uint8_t type) {
    if (clipping || type != kContourTracedWithClipping || !isPictureBoxWithPicture(item) ||
        pictureClippingContour(*item).type <= kContourItemShape)
        return true;
    // Deriving both replaces the box's clipping path: ask first.
    AlertParamText(1000, 0, 0, 0, 0);
    AlertPrepareMessage(0, 74, 0, 0);
    return ShowAlert(513) != 2;
}

ContourCheckValues pictureBoxCheckValues(const ContourPaneState& state, uint8_t type, ItemObject* box) {
    const ContourSpec& contourSetUp = state.contourSetUp;
    const uint16_t flags = state.controlFlags;
    // A box is ticked only if its control is offered for the type. Two of the three words count
    // the other way round: inner is on for pruneFlag 0, the last one for a clear bit 0x4.
    ContourCheckValues checks{(flags & kControlInvert) && contourInvert(contourSetUp),
                              (flags & kControlInner) && contourSetUp.pruneFlag == 0,
                              (flags & kControlFlag4) && !(contourSetUp.flags & 0x4)};
    // A runaround of the clipping path shows the clipping set-up's boxes.
    if (type == kContourFromClipping && box) {
        // The clipping set-up is read from the box, and a box is ticked if either set-up has it
        // on.
        const ContourSpec clip = pictureClippingContour(*box);
        checks.invert = checks.invert || contourInvert(clip);
        checks.inner = checks.inner || clip.pruneFlag == 0;
        checks.flag4 = checks.flag4 || !(clip.flags & 0x4);
    }
    return checks;
}

void warnPictureFileMissing(ItemObject* item, uint8_t oldType, uint8_t type) {
    if (type == oldType || type == kContourItemShape || !isPictureBox(item)) return;
    // Only a linked file can be missing: a pasted picture has none.
    const PictureContent* content = pictureContentOf(item);
    const PictureFileRecord* file = content ? content->fileRecord() : nullptr;
    // Also silent for a picture without a file path and for EPS pictures, even when the file
    // cannot be reached.
    if (!file || !file->path[0] || pictureFileReachable(item) || isEpsPicture(item)) return;
    AlertParamText(107, 0, -43, 0, 0);
    AlertPrepareMessage(0, 6, 0, 0);
    ShowAlert(512);
}

// Clears what belonged to the old type before the new one is stored: offsets, inversion, source,
// and the edited and cropped marks. Without that the new type's contour could be taken for a
// finished one and not be derived.
void resetSpecForType(ContourPaneState& state, uint8_t type, bool clipping) {
    ContourSpec& contourSetUp = state.contourSetUp;
    const uint8_t old = contourSetUp.type;
    setOffsets(&contourSetUp, 0, true);
    setContourInvert(&contourSetUp, false);
    // Keeps passPending() true until a full-quality pass has run, so the quick contour is redone
    // on leaving the tab or on OK.
    state.stateFlags = uint8_t(state.stateFlags & ~kPaneFullQuality);
    // Embedded paths and alpha channels start with the inner-contours box off on the Clipping tab.
    // A runaround keeps the value it had.
    if (clipping) contourSetUp.pruneFlag = (type == kContourEmbeddedPath || type == kContourAlphaChannel) ? 1 : 0;
    if (old == kContourTraced) {
        // Leaving the traced type sets noise and smoothness to 2.0 (2 << 16 in 16.16), and
        // entering it sets them to 0. The old type is tested first, so the values of a trace are
        // not carried over to the next type.
        setContourNoise(&contourSetUp, 2 << 16);
        setContourSmoothness(&contourSetUp, 2 << 16);
    } else if (type == kContourTraced) {
        setContourNoise(&contourSetUp, 0);
        setContourSmoothness(&contourSetUp, 0);
    }
    contourSetUp.flags = uint16_t(contourSetUp.flags & ~(kContourHandEdited | kContourCropped | 0x10));
    setContourSourceIndex(&contourSetUp, 0);
    contourSetUp.type = type;
}

// Gives a copy of the working contour when it can go into the item as it is, so that it need not
// be derived again. It has to be cropped or of full quality, and of a type between picture bounds
// and traced. Null leaves the decision to commitPaneSpec.
ShapeHandle contourWorthStoring(const ContourPaneState& state, const ContourSpec& saved, ShapeHandle contour,
                                ItemObject* item, bool clipping, bool fromCheckBox) {
    const ContourSpec& n = state.contourSetUp;
    if (!contour || !isPictureBoxWithPicture(item) ||
        !((state.stateFlags & kPaneFullQuality) || (n.flags & kContourCropped)) || n.type < kContourPictureBounds ||
        n.type > kContourTraced)
        return nullptr;
    if ((n.flags & kContourHandEdited) && !fromCheckBox) {
        const ContourSpec held = clipping ? pictureClippingContour(*item) : itemRunaroundContour(*item);
        // With the outset unchanged the item already holds this hand-edited contour, and only the
        // set-up has to be written. A contour reshaped by a check box differs from the item's and
        // is exempt.
        if (saved.values[0] == held.values[0]) return nullptr;
    }
    return copyOfHandle(contour);
}

void discardPicturePreview(ItemObject* item) {
    if (PictureBoxItem* box = asPictureBox(item)) discardScreenPreview(*box, false);
}

// Writes a tab's set-up, and its contour if one is given, into the item as one undo step. The
// order matters: old values and the area the text avoided are read before anything is stored, and
// previews and listeners follow once the item is complete.
int16_t commitPaneSpec(ItemObject* item, ContourSpec& committed, bool clipping, bool clippingFlagsFollow,
                       ShapeHandle contour) {
    ContourSpec contourSetUp = committed;
    // One undo step: the item as it was, its set-ups and the paths it owns.
    UndoActionScope undo(kItemValuesUndoKind);
    // Opened before the first write, so that the step records the item as it was; both scopes end
    // when the function returns.
    UndoGroupScope group(kItemValuesUndoKind, 0, item);
    int16_t code = 0;
    if (clippingFlagsFollow && !clipping && isPictureBox(item)) setPictureClipFlags(item, contourSetUp.flags);
    // A new type following the picture takes a white or shade-0 background away, as the
    // tabs' passes showed it: only a change of the tab's own type, and never the item's
    // shape (nor a runaround following a clipping path of the item's shape).
    const ContourSpec held = clipping ? pictureClippingContour(*item) : itemRunaroundContour(*item);
    // The type still held by the item is compared here, because the writes below replace it.
    if (contourSetUp.type != held.type) {
        const uint8_t clippingType = isPictureBox(item) ? pictureClippingContour(*item).type : uint8_t(kContourNone);
        setItemNoColourByte(item,
                            noColourByteForContourType(*item, contourSetUp.type, clippingType, item->field18Flag, false));
    }
    // A hand-edited contour is kept as edited: only its set-up's words change.
    const bool handEdited = contourSetUp.flags & kContourHandEdited;
    // The contour the item holds is kept, reshaped or derived again as the change needs,
    // as the item dialog's regeneration decides.
    if (clipping) {
        // A runaround that follows the clipping path moves the text with it.
        RegionRef before = clippingChangeArea(item);
        contourSetUp.flags = uint16_t(contourSetUp.flags & ~0x8);
        // Worked out while the item still has its old set-up; after setPictureClippingContour the
        // two would be equal.
        const bool inverted = contourInvert(contourSetUp) != contourInvert(pictureClippingContour(*item));
        // Without a finished contour the item's regeneration stores the set-up and decides what to
        // do with the path. With one, or with a hand-edited path, the set-up is written here and
        // the path is stored, inverted or left alone.
        if (!contour && !handEdited && isPictureBoxWithPicture(item)) {
            code = regenerateItemContour(item, contourSetUp, true, false, false);
        } else {
            setPictureClippingContour(*item, contourSetUp);
            if (contour) {
                storePictureBoxContour(item, contourSetUp, contour, true);
            } else if (handEdited && inverted) {
                invertPictureBoxClipping(item);
            }
        }
        // The area was taken before the change, so text that ran around the old path is recomposed
        // along with text touched by the new one.
        rewrapAfterClippingChange(item, &before);
        disposeRegionRef(&before);
    } else {
        // The text behind flows around the new runaround, and no longer around the old
        // one even when the new type pushes no text away (none, or the item's shape).
        RegionRef before = itemChangeArea(item);
        if (!contour && !handEdited && isPictureBox(item)) {
            code = regenerateItemContour(item, contourSetUp, false, false, false);
        } else {
            setItemRunaroundContour(*item, contourSetUp);
            if (contour) storePictureBoxContour(item, contourSetUp, contour, false);
        }
        updateItemRunaround(item, &before, 0, 0, 0);
        disposeRegionRef(&before);
    }
    // The box's cached screen picture was drawn with the old contour, so it goes before the views
    // are told to look again.
    discardPicturePreview(item);
    // The item's listeners (the views showing it) hear of the change.
    notifyItemChange(item, kItemChangedEvent, 0);
    markItemDocumentChanged(item);
    raiseContourCommitted(item, &committed, clipping);
    // The code comes from the item's regeneration and is 0 on the other paths. A failure does not
    // cut the work short: the text, the listeners and the hook have been served by then.
    return code;
}
