/*
 * Runs one pane over two set-ups, runaround and clipping, chosen by the palette tab in front. A
 * refresh copies the target item's set-up into both the mode's state and its saved set-up, then
 * fills the fields from it. Each user change runs inside a ContourEditScope, which marks the pane
 * busy, reloads the set-up from the item and puts a contour in hand. Type, source and check box
 * hits end in commitPaneContour, while leaving a field only makes a preview that commitContourPane
 * stores later. Two orders matter: savedSpec must be updated after a successful derivation for the
 * contour in hand to be stored as made, and a commit ends with a refresh.
 */
#include "panes/contour_pane.h"

#include <cstring>
#include <tuple>

#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_accessors.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/picture_box_item.h"
#include "panes/geometry_values.h"
#include "panes/item_pane.h"
#include "panes/item_palette.h"
#include "panes/palette_tab_strip.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "pictures/ui/contour_regeneration.h"
#include "pictures/ui/contour_tabs.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/dialog_item_kind.h"

namespace {

constexpr uint8_t kPictureBoxKind = 4;
constexpr int16_t kNumericFormat = 113, kPercentFormat = 101;
// Fixed carries 16 fraction bits, so 100 << 16 is 100.0.
constexpr Fixed kSmoothnessLimit = 100 << 16;
// The lowest 32-bit value stands for "nothing to show": show() turns it into a blank field and
// readPaneField refuses it, so it can't reach a set-up.
constexpr Fixed kNoValue = Fixed(0x80000000);
constexpr int16_t kOffsetLabelText = 371, kOutsetLabelText = 379, kEditedPathRow = 439;

// Accepts null, so callers can pass the current item without testing it first.
bool isPictureBox(const ItemObject* item) { return item && item->kind == kPictureBoxKind; }

// The pane's mode is the tab the shared contour operations work for while it lives.
class TabModeScope {
public:
    // The old mode is saved in the initialiser, before the body overwrites it. A refresh made
    // inside an item hit opens a nested scope, and each one puts back the mode it found.
    explicit TabModeScope(uint8_t clipping) : previous_(clippingTabCurrent()) { clippingTabCurrent() = clipping; }
    ~TabModeScope() { clippingTabCurrent() = previous_; }
    TabModeScope(const TabModeScope&) = delete;
    TabModeScope& operator=(const TabModeScope&) = delete;

private:
    uint8_t previous_;
};

// Ties a dialog item to its place in the set-up and to its enabling bit, so that reading, range
// checks and refusals can share one table.
struct PaneField {
    int16_t item;
    ContourField role;
    uint16_t enabledBit;
};
// The typed fields in the order they are read, with the bit of controlFlags that enables each.
constexpr PaneField kPaneFields[] = {
    {kPaneFirstOffset, ContourField::firstOffset, kControlFirstOffset},
    {kPaneSecondOffset, ContourField::secondOffset, kControlOffset2},
    {kPaneThirdOffset, ContourField::thirdOffset, kControlOffset3},
    {kPaneFourthOffset, ContourField::fourthOffset, kControlOffset4},
    {kPaneNoise, ContourField::noise, kControlNoise},
    {kPaneSmoothness, ContourField::smoothness, kControlSmoothness},
    {kPaneThreshold, ContourField::threshold, kControlThreshold},
};
// Reads one numeric field into the set-up: a blank or unreadable field is not read.
// Answers whether the value changed.
bool readPaneField(ContourPaneState& s, const PaneField& f) {
    // The kind is tested first because the value is read and compared as a number. Every failure
    // answers false, the same as an unchanged value, so callers keep the value already in the
    // set-up.
    if (DlgGetItemKind(f.item) != DlgItemKind::numeric) return false;
    Fixed value = 0;
    if (DlgGetItemFixed(f.item, &value) != noErr || value == kNoValue) return false;
    return setContourFieldValue(s, f.role, value);
}
// The answer points into the constant table, so it needs no freeing. It is null for labels, popups
// and check boxes, which is how the item hit code tells a typed field from the rest.
const PaneField* paneField(int16_t item) {
    for (const PaneField& f : kPaneFields)
        if (f.item == item) return &f;
    return nullptr;
}

void show(int16_t item, Fixed value) {
    if (value == kNoValue) {
        DlgSetItemText(item, "");
    } else {
        DlgSetItemFixed(item, value);
    }
}
void setState(int16_t item, bool enabled) { DlgSetItemState(item, enabled ? kItemEnabled : kItemDisabled); }
void setOutsetLabel(int16_t id) { DlgSetItemText(kPaneFirstLabel, contourInterfaceText(id)); }

// Field group 305 (four offsets) or 306 (the outset and the tracing values).
void choosePaneFieldGroup(int32_t group) {
    // The second, third and fourth offsets (items 5 to 10) stay visible in both groups and are
    // only disabled for the outset group. The tracing items 14 to 19 and the source popup are
    // really hidden for the offsets group.
    const bool offsets = group == kOffsetsSubPaneId;
    for (int16_t i = kPaneThirdLabel; i <= kPaneFourthOffset; ++i) DlgShowItem(i, true);
    for (int16_t i = kPaneThirdLabel; i <= kPaneFourthOffset; ++i)
        if (!offsets) DlgSetItemState(i, kItemDisabled);
    for (int16_t i = kPaneNoiseLabel; i <= kPaneSmoothness; ++i) DlgShowItem(i, !offsets);
    DlgShowItem(kPaneSourcePopup, !offsets);
}

// A copy of the contour the box holds for the mode, in the picture's points (null none).
ShapeHandle copyOfHeldContour(ItemObject* item, bool clipping) {
    // The cast gives null for a null item as well as for one that isn't a picture box, so both end
    // as "no contour".
    auto* box = dynamic_cast<PictureBoxItem*>(item);
    if (!box) return nullptr;
    Handle held = box->ownedRunaroundPath;
    if (clipping) {
        const PictureBoxParts* parts = pictureBoxParts(box);
        held = parts ? Handle(parts->pictureBlock) : Handle();
    }
    ShapeHandle copy;
    // The held handle stays the item's own. The caller gets a separate copy to change and dispose,
    // or null when there is nothing valid to copy or the duplication fails.
    if (!held || !HandleIsValid(held) || HandleDuplicateInto(held, &copy) != noErr) return nullptr;
    // Only the runaround path needs converting to the picture's points; the clipping path is used
    // as it is held.
    if (!clipping) contourFromPage(*box, copy);
    return copy;
}

// The contour an edit of the mode starts from: the item's clipping path, or its
// runaround contour taken back from the box's frame when the runaround type owns one.
ShapeHandle contourToEdit(ItemObject* item, bool clipping) {
    // The runaround branch dereferences the item, so it must not be null there. Types up to
    // kContourItemShape, and the one taken from clipping, give null before anything is copied.
    if (!clipping) {
        const uint8_t type = itemRunaroundContour(*item).type;
        if (type <= kContourItemShape || type == kContourFromClipping) return nullptr;
    }
    return copyOfHeldContour(item, clipping);
}

// Null means either no shape or a failed duplication; callers can't tell the two apart.
ShapeHandle copyOf(ShapeHandle shape) {
    ShapeHandle copy;
    if (!shape || HandleDuplicateInto(shape, &copy) != noErr) return nullptr;
    return copy;
}

// The program's message for a typed value outside its field's limits.
constexpr int32_t kValueOutOfRangeMessage = 26;

// The read side of setContourFieldValue for the same roles: offsets come straight from values[0]
// to values[3], the tracing values through their accessors.
Fixed contourFieldValue(const ContourSpec& setUp, ContourField role) {
    switch (role) {
    case ContourField::firstOffset: return setUp.values[0];
    case ContourField::secondOffset: return setUp.values[1];
    case ContourField::thirdOffset: return setUp.values[2];
    case ContourField::fourthOffset: return setUp.values[3];
    case ContourField::noise: return contourNoise(setUp);
    case ContourField::smoothness: return contourSmoothness(setUp);
    case ContourField::threshold: return contourThreshold(setUp);
    }
    return 0;
}

// A typed value beyond the field's limits is refused with the range message at the
// field, which shows the set-up's value again. True when the value was refused.
bool refusedOutOfRange(const PaneField& f, const ContourSpec& setUp) {
    Fixed typed = 0;
    const int32_t range = DlgGetItemFixedBeyondLimits(f.item, &typed);
    // Both -1 and 1 count as beyond the limits; any other answer leaves the field and its text
    // alone.
    if (range != -1 && range != 1) return false;
    AlertFieldMessage(kValueOutOfRangeMessage, kContourPaneDialogId, f.item);
    show(f.item, contourFieldValue(setUp, f.role));
    return true;
}

bool isTracingField(int16_t item) { return item == kPaneNoise || item == kPaneThreshold || item == kPaneSmoothness; }

// The first enabled field typed beyond its limits is refused (see refusedOutOfRange).
bool enabledFieldRefused(uint16_t controlFlags, const ContourSpec& setUp) {
    // Stops at the first refusal, so one pass raises at most one alert. Disabled fields are
    // skipped because their text isn't part of the set-up in use.
    for (const PaneField& f : kPaneFields)
        if ((controlFlags & f.enabledBit) && refusedOutOfRange(f, setUp)) return true;
    return false;
}

// The first enabled field whose typed value differs from the set-up's: where a refusal of
// the typed values is shown (the outset field when none differs).
int16_t firstChangedField(uint16_t controlFlags, const ContourSpec& setUp) {
    for (const PaneField& f : kPaneFields) {
        // A new probe is made for each field because setContourFieldValue writes into the state it
        // is given. The set-up passed must be the one from before the typed values were read, or
        // no field would differ. If noise and threshold both changed, noise is answered, as it
        // comes first in the table.
        ContourPaneState probe;
        probe.contourSetUp = setUp;
        Fixed value = 0;
        if ((controlFlags & f.enabledBit) && DlgGetItemFixed(f.item, &value) == noErr &&
            setContourFieldValue(probe, f.role, value))
            return f.item;
    }
    return kPaneFirstOffset;
}

}  // namespace

// One value shared by the whole program, not one per pane or mode. It starts at 0, so tracing
// values aren't previewed until chooseSource has committed with code 0.
uint8_t& sourceRowRegenerated() {
    static uint8_t regenerated = 0;
    return regenerated;
}

// The state is bound once, here. A refresh during the edit may set clippingMode again, yet the
// busy bit is still cleared on the state where it was set.
ContourEditScope::ContourEditScope(ContourPane& p) : pane(p), state(p.state()) { pane.beginContourEdit(*this); }
ContourEditScope::~ContourEditScope() { pane.endContourEdit(*this); }

void ContourPane::beginContourEdit(ContourEditScope& scope) {
    SetCursorById(-1);
    // While this is set, item hits and commitContourPane return at once, so an event arriving in
    // mid-change can't start a second edit.
    busy = 1;
    ItemObject* target = targetItem();
    ClipSourceState& source = clipSourceState();
    // The clip source must be in the pane's mode before buildPaneContour analyses the picture into
    // it.
    if (clippingMode) setClipSourceClippingMode(&source);
    else setClipSourceRunaroundMode(&source);
    scope.state.stateFlags |= kPaneBusy;
    if (target) {
        // The picture's paths and channels, analysed for the mode.
        if (isPictureBox(target))
            buildPaneContour(target, uint16_t(kBuildPrepareOnly | (clippingMode ? kBuildClipping : 0)), &source,
                             nullptr);
        // The set-ups are read again from the item, so whatever an earlier preview left in the
        // state is replaced. Callers can therefore copy contourSetUp right after opening the scope
        // and have the values to go back to.
        if (isPictureBox(target)) clippingState.contourSetUp = itemContourSpec(target, true);
        runaroundState.contourSetUp = itemContourSpec(target, false);
        // A pending preview keeps its contour, made from values the item doesn't hold yet.
        // Otherwise the contour in hand is replaced by a copy of the item's.
        if (!previewPending_) {
            HandleDisposeClear(&contour_);
            contour_ = contourToEdit(target, clippingMode != 0);
            checkBoxContour_ = false;
        }
        // A contour just copied from the item doesn't count as made from the saved set-up, so
        // commitPaneContour won't store it as the result of this edit.
        contourCurrent_ = previewPending_;
    }
    scope.state.controlFlags |= kControlEdited;
    scope.state.stateFlags |= kPaneSpecChanged;
}

void ContourPane::endContourEdit(ContourEditScope& scope) {
    scope.state.stateFlags = uint8_t(scope.state.stateFlags & ~kPaneBusy);
    // A preview's contour has to outlive the scope, for the next edit or commit to use; any other
    // was a working copy and is freed.
    if (!previewPending_) HandleDisposeClear(&contour_);
    resetClipPathState(true, &clipSourceState());
    busy = 0;
    SetCursorById(0);
}

// Clears the flags together with the handle, so that none of them describes a contour already
// freed. Calling it with no preview pending does no harm.
void ContourPane::dropPreview() {
    previewPending_ = contourCurrent_ = false;
    checkBoxContour_ = false;
    HandleDisposeClear(&contour_);
}

int16_t ContourPane::regeneratePaneContour(bool fullQuality, bool force, bool showErrors) {
    PaletteContourPass pass;
    // The pass works through pointers to the pane's own contour and to the mode's saved set-up, so
    // it can change both in place.
    pass.contour = &contour_;
    pass.savedSpec = &savedSpec();
    pass.setOutsetRange = &ContourPane::setPaneOutsetRange;
    const int16_t code = regenerateContour(state(), clippingMode != 0, fullQuality, force, showErrors, targetItem(), pass);
    // On success the caller must still copy the set-up into savedSpec(). Until then the contour
    // and the saved set-up don't match, and commitPaneContour's comparison would fail.
    contourCurrent_ = code == 0;
    return code;
}

void ContourPane::setPaneOutsetRange(ContourPaneState& s, ShapeHandle contour) {
    // The inward limit depends on the contour: with a limit of 12.0 the field accepts -12.0 up to
    // kContourFieldLimit. It is static so that its address can be handed to the pass.
    DlgSetItemFixedRange(kPaneFirstOffset, -outsetInsetLimit(contour, s.controlFlags), kContourFieldLimit);
}

std::unique_ptr<ContourSnapshot>& paletteContourSnapshot() {
    static std::unique_ptr<ContourSnapshot> snapshot;
    return snapshot;
}

ContourSpec& paletteSavedRunaroundSpec() {
    static ContourSpec saved{};
    return saved;
}
ContourSpec& paletteSavedClippingSpec() {
    static ContourSpec saved{};
    return saved;
}

// The snapshot is shared and would outlive the pane, so it is released here explicitly; contour_
// is a plain handle that nothing else would free.
ContourPane::~ContourPane() {
    paletteContourSnapshot().reset();
    HandleDisposeClear(&contour_);
}

int32_t ContourPane::handleEvent(DialogEvent& event) {
    // The base class sees every event first, and one it answers doesn't reach the switch.
    if (ItemPropertySubPane::handleEvent(event)) return 1;
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event);
    case kDlgEventDefineItems:
        DlgDefineItem(kPaneTypePopup, DlgItemKind::popup);
        DlgDefineItem(kPaneSourcePopup, DlgItemKind::popup);
        for (int16_t label : {kPaneFirstLabel, kPaneThirdLabel, kPaneSecondLabel, kPaneFourthLabel, kPaneNoiseLabel,
                              kPaneThresholdLabel, kPaneSmoothnessLabel})
            DlgDefineItem(label, DlgItemKind::label);
        // These are only the starting limits. The first offset's range is set again later, from
        // the item's shape or from the picture's contour.
        for (int16_t field : {kPaneFirstOffset, kPaneThirdOffset, kPaneSecondOffset, kPaneFourthOffset})
            DlgDefineNumericItem(field, -kContourFieldLimit, kContourFieldLimit, kNumericFormat);
        DlgDefineNumericItem(kPaneNoise, 0, kContourFieldLimit, kNumericFormat);
        DlgDefineNumericItem(kPaneThreshold, 0, kFixedOne, kPercentFormat);
        DlgDefineNumericItem(kPaneSmoothness, 0, kSmoothnessLimit, kNumericFormat);
        for (int16_t check : {kPaneInnerCheck, kPaneFlag4Check, kPaneInvertCheck}) DlgDefineItem(check, DlgItemKind::checkBox);
        return 1;
    case kDlgEventSetUp:
        setOutsetLabel(kOffsetLabelText);
        DlgSetItemText(kPaneSecondLabel, contourInterfaceText(373));
        DlgSetItemText(kPaneThirdLabel, contourInterfaceText(372));
        DlgSetItemText(kPaneFourthLabel, contourInterfaceText(374));
        // The labels are written before the refresh, because the refresh may replace the first
        // label's text to suit the type shown.
        refresh(kRefreshCurrentItem, 1);
        return 1;
    case kDlgEventItemHit:
        return contourPaneItemHit(event.detail, event.item);
    default:
        return 0;
    }
}

ItemObject* ContourPane::targetItem() const {
    ItemObject* item = currentItem();
    // Only runaround is redirected to the group's first member; clipping stays with the item
    // itself. If the group gives no first member, the current item is used.
    if (!clippingMode && item && isInConstrainedGroup(item))
        if (ItemObject* first = firstGroupMember(item)) return first;
    return item;
}

void ContourPane::refreshContourPane(int16_t code, int16_t force) {
    // Only the low byte of force counts: 1 refreshes, while 0 and 0x100 both return here.
    if (code != kRefreshCurrentItem || !(force & 0xFF)) return;
    // The mode is worked out again at each refresh and before state() or savedSpec() is used,
    // since both pick their storage by it. With no palette or tab strip it falls back to
    // runaround.
    clippingMode = itemPalette && itemPalette->tabStrip &&
                           itemPalette->tabStrip->currentTabPaneIndex() == kClippingTabPane
                       ? 1
                       : 0;
    TabModeScope mode(clippingMode);
    ItemObject* item = targetItem();
    // Set even when the item can't be shown in this mode, so showsTarget() compares with what the
    // pane last looked at.
    shownItem = item;
    if (!item || (clippingMode && !isPictureBox(item))) {
        for (int16_t i = kPaneTypePopup; i <= kPaneSmoothness; ++i) DlgSetItemState(i, kItemDisabled);
        return;
    }
    ContourPaneState& s = state();
    // The item's set-up is shown again: a preview of values typed before is dropped.
    dropPreview();
    // The contour in hand is the item's, made at full quality.
    s.stateFlags |= kPaneFullQuality;
    // The contours as the user edited them by hand, kept while the palette shows the item.
    std::unique_ptr<ContourSnapshot>& snapshot = paletteContourSnapshot();
    // A snapshot of another item is dropped before a new one is considered. One already held for
    // this item is kept, so later refreshes don't overwrite the contours first seen.
    if (snapshot && !snapshot->isOf(item)) snapshot.reset();
    if (!snapshot && (itemContourSpec(item, clippingMode).flags & kContourHandEdited))
        snapshot = ContourSnapshot::take(item);
    // The picture's paths and channels, analysed again after a change reset them.
    if (isPictureBox(item))
        buildPaneContour(item, uint16_t(kBuildPrepareOnly | (clippingMode ? kBuildClipping : 0)), &clipSourceState(),
                         nullptr);
    s.contourSetUp = itemContourSpec(item, clippingMode);
    s.namedPathRow = -1;
    s.controlFlags = 0;
    // Saved and current set-ups start out equal, so a later byte comparison between them shows
    // whether anything was typed or chosen since.
    savedSpec() = s.contourSetUp;

    // The type popup is filled again for another mode or kind of item.
    const uint8_t picture = isPictureBox(item) ? 1 : 0;
    // Filling drops the extra row along with the others, so extraRowShown goes back to 0 and the
    // code below adds the row again if this item needs it.
    if (!filled_ || lastClippingMode != clippingMode || lastWasPictureBox != picture) {
        DlgListClear(kPaneTypePopup);
        addContourTypeRows(kPaneTypePopup, clippingMode, item);
        extraRowShown = 0;
        filled_ = true;
        lastClippingMode = clippingMode;
        lastWasPictureBox = picture;
    }
    const bool handEdited = s.contourSetUp.flags & kContourHandEdited;
    if (handEdited && !extraRowShown) {
        int32_t row = 0;
        if (DlgListAddRow(kPaneTypePopup, kDlgRowEnd, &row))
            DlgListSetRowText(kPaneTypePopup, row, contourInterfaceText(kEditedPathRow));
        extraRowShown = 1;
    } else if (!handEdited && extraRowShown) {
        // The hand-edited row was added at the end, so the last row is the one to remove.
        DlgListDeleteRow(kPaneTypePopup, DlgListRowCount(kPaneTypePopup) - 1);
        extraRowShown = 0;
    }
    DlgSetItemState(kPaneTypePopup, kItemEnabled);
    updateClipTypePopup(s, s.contourSetUp.type, item, kPaneTypePopup);
    // The argument is evaluated first: updateContourControlFlags sets the control flags that
    // updatePaneValues then reads, and its answer is the type to show.
    updatePaneValues(updateContourControlFlags(s, savedSpec(), item));
}

// Needs a shown item: it is dereferenced without a test, and both callers have made sure of one.
// Besides filling the fields it can change the set-up's source index, so chooseType calls it
// before committing.
void ContourPane::updatePaneValues(uint8_t t) {
    ItemObject* item = shownItem;
    ContourPaneState& s = state();
    const ContourSpec& contourSetUp = s.contourSetUp;
    const uint16_t flags = s.controlFlags;
    // Here the runaround's type makes the clipping path, so the clipping tab shows the outset
    // group with an outset of 0, its check boxes off and disabled.
    const bool madeByRunaround = clippingMode && itemRunaroundContour(*item).type == kContourTracedWithClipping;
    const bool outsetGroup = madeByRunaround || subPaneOfType(contourSetUp) == kOutsetSubPaneId;
    choosePaneFieldGroup(outsetGroup ? kOutsetSubPaneId : kOffsetsSubPaneId);
    const bool locked = item->editLock.locked();
    const bool namedPath = t == kContourEmbeddedPath && epsHasNamedClippingPath();
    if (!outsetGroup) {
        const bool four = t == kContourPictureBounds;
        const bool outsetShown = !clippingMode && (t == kContourItemShape || t == kContourLineShape);
        // The first label and field serve both groups, so the label's text is chosen again at each
        // update.
        setOutsetLabel(four ? kOffsetLabelText : kOutsetLabelText);
        // A line's runaround grows out from the line only: its outset is never negative.
        const bool lineOutset = outsetShown && hasLineShape(item) && !(contourSetUp.flags & kContourHandEdited);
        DlgSetItemFixedRange(kPaneFirstOffset, lineOutset ? 0 : -kContourFieldLimit, kContourFieldLimit);
        // Listed in the order of values[], not of item numbers: items 4, 8, 6 and 10 take
        // values[0] to values[3]. For the picture bounds all four are shown; for an item shape in
        // runaround mode only item 4 is, and the others are blank.
        const int16_t fields[4] = {kPaneFirstOffset, kPaneSecondOffset, kPaneThirdOffset, kPaneFourthOffset};
        for (int i = 0; i < 4; ++i)
            show(fields[i], four || (i == 0 && (outsetShown || (flags & kControlFirstOffset))) ? contourSetUp.values[i] : kNoValue);
        const uint16_t bits[4] = {kControlFirstOffset, kControlOffset2, kControlOffset3, kControlOffset4};
        for (int i = 0; i < 4; ++i) {
            setState(fields[i], !locked && (flags & bits[i]));
            // Each label's number is one below its field's, as with 7 for field 8, so the two are
            // enabled together. Renumbering the items would break this.
            setState(int16_t(fields[i] - 1), !locked && (flags & bits[i]));
        }
    } else {
        setOutsetLabel(kOutsetLabelText);
        show(kPaneFirstOffset, madeByRunaround || namedPath ? 0 : contourSetUp.values[0]);
        show(kPaneNoise, contourNoise(contourSetUp));
        show(kPaneSmoothness, contourSmoothness(contourSetUp));
        show(kPaneThreshold, t == kContourEmbeddedPath ? kNoValue : contourThreshold(contourSetUp));
        // An outset read from a named path is shown as 0 and can't be typed, whatever its control
        // bit says.
        const bool outset = !locked && (flags & kControlFirstOffset) && !namedPath;
        setState(kPaneFirstLabel, outset);
        setState(kPaneFirstOffset, outset);
        // The tracing fields need two bits: kControlOutsetPane for the group and their own for the
        // field.
        const bool more = !locked && (flags & kControlOutsetPane);
        for (const auto& [label, field, bit] : {std::tuple{kPaneNoiseLabel, kPaneNoise, kControlNoise},
                                                std::tuple{kPaneSmoothnessLabel, kPaneSmoothness, kControlSmoothness},
                                                std::tuple{kPaneThresholdLabel, kPaneThreshold, kControlThreshold}}) {
            setState(label, more && (flags & bit));
            setState(field, more && (flags & bit));
        }
        if (!(contourSetUp.flags & kContourHandEdited) && (t == kContourEmbeddedPath || t == kContourAlphaChannel)) {
            const int16_t row = fillSourceIndexPopup(s, t);
            // A type that differs from the saved one was just chosen, so there is no stored row to
            // select and the row the popup was filled with goes into the set-up. For the saved
            // type the stored index is selected instead.
            if (t != savedSpec().type) {
                setContourSourceIndex(&s.contourSetUp, uint8_t(row));
            } else {
                DlgListSelectRow(kPaneSourcePopup, contourSourceIndex(contourSetUp));
            }
        } else {
            DlgShowItem(kPaneSourcePopup, false);
        }
        if (locked) DlgSetItemState(kPaneSourcePopup, kItemDisabled);
        if (t == kContourEmbeddedPath || t == kContourAlphaChannel || t == kContourTraced ||
            t == kContourTracedWithClipping) {
            // The inward limit is measured on a contour built only for this, which is freed
            // straight away.
            ShapeHandle own = pictureOwnContour();
            setPaneOutsetRange(s, own);
            HandleDispose(own);
        }
    }
    // The check boxes.
    if (isPictureBox(item)) {
        for (int16_t check : {kPaneInnerCheck, kPaneFlag4Check, kPaneInvertCheck}) DlgShowItem(check, true);
        if (madeByRunaround) {
            for (int16_t check : {kPaneInnerCheck, kPaneFlag4Check, kPaneInvertCheck}) DlgSetCheck(check, false);
        } else {
            const ContourCheckValues checks = pictureBoxCheckValues(s, t, item);
            DlgSetCheck(kPaneInvertCheck, checks.invert);
            DlgSetCheck(kPaneInnerCheck, checks.inner);
            // Types up to kContourItemShape show this box off, whatever the flags word holds.
            DlgSetCheck(kPaneFlag4Check, t > kContourItemShape && checks.flag4);
        }
        const bool open = !locked && t != kContourFromClipping && !madeByRunaround;
        setState(kPaneInvertCheck, open && (flags & kControlInvert) && !namedPath);
        setState(kPaneInnerCheck, open && (flags & kControlInner) && !namedPath);
        setState(kPaneFlag4Check, open && (flags & kControlFlag4));
    } else {
        // Clears the bit in the state only; the local copy in flags, taken at the top, keeps its
        // value for the lines below.
        s.controlFlags = uint16_t(s.controlFlags & ~kControlInvert);
        DlgShowItem(kPaneFlag4Check, false);
        DlgShowItem(kPaneInvertCheck, false);
        const bool inner = !hasLineShape(item) && !isInConstrainedGroup(item);
        DlgShowItem(kPaneInnerCheck, inner);
        // The box is the reverse of the field: pruneFlag 0 shows it ticked.
        DlgSetCheck(kPaneInnerCheck, (flags & kControlInner) && contourSetUp.pruneFlag == 0);
        if (inner) setState(kPaneInnerCheck, !locked && (flags & kControlInner));
    }
    // Comes last so that a locked item's type popup ends up disabled, though the refresh enabled
    // it just before.
    if (locked) DlgSetItemState(kPaneTypePopup, kItemDisabled);
}

// The caller owns the contour and must dispose it. Building it works in the shared clip source
// state.
ShapeHandle ContourPane::pictureOwnContour() const {
    if (!isPictureBox(shownItem)) return nullptr;
    return buildPaneContour(shownItem, clippingMode ? kBuildClipping : 0, &clipSourceState(), nullptr);
}

bool ContourPane::showsTarget() const { return shownItem && targetItem() == shownItem; }

int32_t ContourPane::contourPaneItemHit(int32_t detail, int16_t item) {
    // The values on show must belong to the item that would be changed; otherwise a hit could
    // write one item's set-up into another.
    if (!showsTarget() || busy) return 0;
    TabModeScope mode(clippingMode);
    // A reference, not a copy: opening the edit scope reloads the set-up in place, and the code
    // below sees the reloaded values.
    ContourSpec& contourSetUp = state().contourSetUp;
    switch (item) {
    case kPaneTypePopup:
        if (detail == kHitRowChosen) {
            ContourEditScope edit(*this);
            chooseType();
        }
        return 1;
    case kPaneSourcePopup:
        if (detail == kHitRowChosen) {
            ContourEditScope edit(*this);
            chooseSource();
        }
        return 1;
    case kPaneInnerCheck:
    case kPaneFlag4Check:
    case kPaneInvertCheck:
    {
        if (detail != kHitClick) return 0;
        // The values being typed are taken first, as when their field is left, so that the
        // box acts on the contour they make; one the field or the contour refuses cancels
        // the click.
        if (enabledFieldRefused(state().controlFlags, contourSetUp)) {
            refresh(kRefreshCurrentItem, 1);
            return 0;
        }
        ContourEditScope edit(*this);
        // Taken after the scope opened, so it holds the item's own values, to which a refused
        // preview goes back.
        const ContourSpec before = contourSetUp;
        // When nothing was typed the preview is skipped. When it is refused the click ends here,
        // before the box's value is switched.
        if (readChangedPaneFields() && !previewTypedValues(before)) return 0;
        // Any nonzero value becomes 0, and 0 becomes 1.
        if (item == kPaneInnerCheck) contourSetUp.pruneFlag = contourSetUp.pruneFlag ? 0 : 1;
        if (item == kPaneFlag4Check) {
            contourSetUp.flags ^= 0x4;
            // An Auto Image runaround makes the clipping path: both carry the word.
            flagsToClipping_ = !clippingMode && contourSetUp.type == kContourTracedWithClipping;
        }
        if (item == kPaneInvertCheck) setContourInvert(&contourSetUp, !contourInvert(contourSetUp));
        // checkedContour runs before the commit, while the preview it may copy still exists; the
        // commit then drops that preview.
        commitPaneContour(checkedContour(item));
        return 1;
    }
    case kPaneFirstOffset:
        if (detail == kHitTextChanged) {
            // Typing an outset: how far in it may go follows the contour in hand.
            const uint8_t t = contourSetUp.type;
            if (t > kContourItemShape && t != kContourFromClipping) {
                if (ShapeHandle own = pictureOwnContour()) {
                    setPaneOutsetRange(state(), own);
                    HandleDispose(own);
                }
                // Measuring the contour used the shared clip source, so its state is reset before
                // anything else relies on it.
                resetClipPathState(true, &clipSourceState());
            }
            return 1;
        }
        [[fallthrough]];
    default: {
        const PaneField* field = paneField(item);
        if (!field || detail != kHitFieldLeft) return 0;
        // Leaving a field previews the value on the pane's contour; the item takes it
        // when the pending edits are applied.
        ContourEditScope edit(*this);
        const ContourSpec before = contourSetUp;
        // Checked before reading, so that an out-of-range value gets its message instead of
        // passing as unchanged.
        if (refusedOutOfRange(*field, before)) return 0;
        if (!readPaneField(state(), *field)) return 1;
        // The value stays in its field and is read when commitContourPane goes through all enabled
        // fields.
        if (isTracingField(item) && !sourceRowRegenerated()) return 1;
        const int16_t code = regeneratePaneContour(false, false, false);
        if (code == kOutsetLeftNothing || code == kContourTooComplexError) {
            refuseField(item, code, before);
            return 2;
        }
        if (code != 0) {
            // Other codes raise no message: the failed contour is dropped and the typed text stays
            // for a later commit.
            dropPreview();
            return 1;
        }
        // Saved set-up and contour now agree, and the pending flag keeps the contour when the
        // scope closes.
        savedSpec() = contourSetUp;
        previewPending_ = true;
        return 1;
    }
    }
}

bool ContourPane::previewTypedValues(const ContourSpec& before) {
    // The whole struct is compared byte by byte, so a new member of ContourSpec is covered without
    // a change here. Equal means the contour in hand already stands for these values, as after a
    // preview made on leaving the field.
    if (std::memcmp(&state().contourSetUp, &savedSpec(), sizeof(ContourSpec)) == 0) return true;
    const int16_t code = regeneratePaneContour(false, false, false);
    if (code == 0) {
        savedSpec() = state().contourSetUp;
        previewPending_ = true;
        return true;
    }
    if (code == kOutsetLeftNothing || code == kContourTooComplexError) {
        // Several fields may have been read at once, so the one to blame is found by comparing the
        // typed values with before.
        refuseField(firstChangedField(state().controlFlags, before), code, before);
    } else {
        dropPreview();
        refresh(kRefreshCurrentItem, 1);
    }
    return false;
}

ShapeHandle ContourPane::checkedContour(int16_t check) {
    ItemObject* item = targetItem();
    // Null tells commitPaneContour that no finished contour is given. That covers items without a
    // picture and the flag 4 box.
    if (!isPictureBoxWithPicture(item) || (check != kPaneInnerCheck && check != kPaneInvertCheck)) return nullptr;
    // The contour in hand: a preview's, else the one the box holds.
    ShapeHandle held = previewPending_ ? copyOf(contour_) : copyOfHeldContour(item, clippingMode != 0);
    return contourAfterCheckBox(check == kPaneInnerCheck ? ContourCheckBox::inner : ContourCheckBox::invert, item,
                                state().contourSetUp, clippingMode != 0, held, paletteContourSnapshot().get());
}

void ContourPane::refuseField(int16_t field, int16_t code, const ContourSpec& before) {
    ContourSpec& n = state().contourSetUp;
    const bool tracingValue = field == kPaneNoise || field == kPaneThreshold || field == kPaneSmoothness;
    // The offsets go back in every case, the tracing values only when one of their fields was at
    // fault. The refresh at the end then reads the item again and shows its values.
    for (int i = 0; i < 4; ++i) n.values[i] = before.values[i];
    if (tracingValue) {
        setContourNoise(&n, contourNoise(before));
        setContourSmoothness(&n, contourSmoothness(before));
        setContourThreshold(&n, contourThreshold(before));
    }
    // The message goes to the field typed in; an outset that left nothing after a tracing
    // value changed goes to the outset field.
    AlertFieldMessage(code, kContourPaneDialogId, code == kOutsetLeftNothing && tracingValue ? int16_t(kPaneFirstOffset) : field);
    refresh(kRefreshCurrentItem, 1);
}

void ContourPane::chooseType() {
    ContourPaneState& s = state();
    const std::vector<int32_t> rows = DlgListSelectedRows(kPaneTypePopup);
    // A disabled row can still be reported as selected, so it is turned away here.
    if (rows.empty() || !DlgListRowEnabled(kPaneTypePopup, rows[0])) return;
    const uint8_t type = menuIndexToClipType(int16_t(rows[0]), clippingMode);
    // Module types are offered only by the item dialog, where modules add their rows.
    if (type == kContourModule) return;
    if (!contourTypeConfirmed(shownItem, clippingMode, type)) {
        // The popup already shows the refused row, so the row of the type still in force is
        // selected again.
        DlgListSelectRow(kPaneTypePopup, clipTypeMenuIndex(s.contourSetUp.type, clippingMode));
        return;
    }
    warnPictureFileMissing(shownItem, savedSpec().type, type);
    // Work starts from the saved set-up, so values of a pending preview are carried into the reset
    // for the new type.
    s.contourSetUp = savedSpec();
    // A hand-edited contour is left for the chosen type even when it is the same.
    if (type == s.contourSetUp.type && !(s.contourSetUp.flags & kContourHandEdited)) return;
    // Must come before the control flags are worked out, as they are derived from the set-up it
    // changes.
    resetSpecForType(s, type, clippingMode);
    // The new type's fields and path row, then the set-up as shown is stored.
    updatePaneValues(updateContourControlFlags(s, savedSpec(), shownItem));
    commitPaneContour();
}

void ContourPane::chooseSource() {
    ContourPaneState& s = state();
    const std::vector<int32_t> rows = DlgListSelectedRows(kPaneSourcePopup);
    if (rows.empty()) return;
    // Typed values are taken first, so those that survive the change of row are stored in the same
    // commit.
    readChangedPaneFields();
    const int32_t row = rows[0];
    s.stateFlags = uint8_t(s.stateFlags & ~kPaneFullQuality);
    // The mask 0xFFEC clears bits 0, 1 and 4 and keeps the rest: 0x17 becomes 0x04. Bit 4 is then
    // set again only for an embedded path on the named path's row, so that 0x04 becomes 0x14.
    s.contourSetUp.flags = uint16_t(s.contourSetUp.flags & 0xFFEC);
    if (s.contourSetUp.type == kContourEmbeddedPath && row == s.namedPathRow) s.contourSetUp.flags |= 0x10;
    // Choosing the row already saved stores nothing.
    if (row == contourSourceIndex(savedSpec())) return;
    setContourSourceIndex(&s.contourSetUp, uint8_t(row));
    // Another path or channel starts again from no outset.
    s.contourSetUp.values[0] = 0;
    if (s.contourSetUp.type == kContourTracedWithClipping || s.contourSetUp.type == kContourItemShape) s.contourSetUp.values[1] = s.contourSetUp.values[2] = s.contourSetUp.values[3] = 0;
    // Typed tracing values are previewed once a path or channel was derived.
    sourceRowRegenerated() = commitPaneContour() == 0 ? 1 : 0;
}

bool ContourPane::readChangedPaneFields() {
    ContourPaneState& s = state();
    bool changed = false;
    for (const PaneField& f : kPaneFields) {
        if (!(s.controlFlags & f.enabledBit)) continue;
        if (s.contourSetUp.type == kContourFromClipping && f.role != ContourField::firstOffset) continue;
        // The compound assignment calls readPaneField for every enabled field. A short-circuit
        // "or" would stop reading at the first change and lose the later values.
        changed |= readPaneField(s, f);
    }
    return changed;
}

// Takes over the contour passed in: it is disposed here when there is no target, and otherwise
// handed on to commitPaneSpec.
int16_t ContourPane::commitPaneContour(ShapeHandle contour) {
    ItemObject* target = targetItem();
    if (!target) {
        HandleDispose(contour);
        return 0;
    }
    ContourPaneState& s = state();
    // The pane's contour is stored as made when it stands for the set-up committed.
    const ContourSpec& saved = savedSpec();
    // All three conditions are needed: no contour given by the caller, a last pass that succeeded,
    // and no change to the set-up since. A type, row or check box changed after the pass makes the
    // bytes differ, so the old contour isn't stored for the new set-up.
    if (!contour && contourCurrent_ && std::memcmp(&s.contourSetUp, &saved, sizeof saved) == 0)
        contour = contourWorthStoring(s, saved, contour_, target, clippingMode != 0, checkBoxContour_);
    int16_t code = 0;
    {
        // The change is made with the target item current (a constrained group's first
        // member may not be).
        CurrentItemSwitch current(target);
        code = commitPaneSpec(target, s.contourSetUp, clippingMode, flagsToClipping_, contour);
    }
    // Serves one commit only; left set, it would send the flags word along with the next,
    // unrelated change.
    flagsToClipping_ = false;
    s.stateFlags |= kPaneApplied;
    dropPreview();
    // Runs after the item switch has ended, so the target is found again from the user's own
    // current item.
    refresh(kRefreshCurrentItem, 1);
    return code;
}

void ContourPane::commitContourPane() {
    if (busy || !showsTarget()) return;
    TabModeScope mode(clippingMode);
    ContourEditScope edit(*this);
    ContourPaneState& s = state();
    const ContourSpec before = s.contourSetUp;
    // The answer isn't needed: a refused field shows its old value again, so the reading below
    // finds it unchanged and the other typed values can still be stored.
    enabledFieldRefused(s.controlFlags, before);
    if (!readChangedPaneFields()) {
        // Nothing differs from the item, for example after a value was previewed and then typed
        // back, so the preview is dropped and the item left alone.
        dropPreview();
        return;
    }
    // Previews pass false for quality; the contour to be stored is made again at full quality.
    const int16_t code = regeneratePaneContour(true, false, false);
    if (code == kOutsetLeftNothing || code == kContourTooComplexError) {
        // As when the field is left: the message at the field, the item as it was.
        refuseField(firstChangedField(s.controlFlags, before), code, before);
        return;
    }
    // Makes the comparison in commitPaneContour succeed, so that the full-quality contour is the
    // one stored. After another code it is skipped, and the set-up is committed without a contour.
    if (code == 0) savedSpec() = s.contourSetUp;
    const uint8_t t = s.contourSetUp.type;
    // These types depend on a contour got from the picture, so without one the full-quality mark
    // is taken off before the set-up is stored.
    if ((t == kContourEmbeddedPath || t == kContourAlphaChannel || t == kContourTraced) && (!contour_ || code != 0))
        s.stateFlags = uint8_t(s.stateFlags & ~kPaneFullQuality);
    commitPaneContour();
}
