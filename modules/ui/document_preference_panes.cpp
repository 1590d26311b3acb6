/*
 * Fills the document preferences dialog's panes from a packed record held by the host and writes
 * the user's choices back to it. openDocumentPreferences loads the settings block and then adds
 * six panes, which work through pointers into the host, so the host has to outlive them. A pane's
 * fill() reads the record and its confirm() writes it; applyDocumentPreferences must follow the
 * confirms, because that call carries the block to the document, or to the defaults when no
 * document is in force. The zoom pane stands apart and edits its caller's limits, and
 * setMeasurementUnit changes one unit directly, without the dialog.
 */
#include "modules/ui/document_preference_panes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "document/current_document.h"
#include "document/document_listener.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/interface_context.h"
#include "document/layout_view.h"
#include "document/modified_state.h"
#include "document/new_layout_defaults.h"
#include "document/startup_stage.h"
#include "fileformat/jhyf_records.h"
#include "fonts/hyphenation_methods.h"
#include "modules/hook_bus.h"
#include "modules/preferences_file.h"
#include "modules/ui/preference_dialogs.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_texts.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resources.h"

namespace {

// The document that beginDocumentPreferenceEdit switches to when none is current, provided its
// slot is in use.
constexpr DocumentIndex kDefaultsDocumentIndex = 25;
// Numerator that secondMeasureOf and secondMeasureFactorOf share; they are inverses of each other
// only while both use this same value.
constexpr int32_t kSecondMeasureBase = 0x55CF667F;
// The item property palette's code for all of its panes.
constexpr int16_t kAllItemPanes = -2;
// beginDocumentPreferenceEdit copies the block's flag bytes over a DocumentChangeFlags with
// memcpy, so a difference in size would overrun one of them or leave part of it stale.
static_assert(sizeof(DocumentSettingsExchange::changeFlags) == sizeof(DocumentChangeFlags));

// Before startup has finished this is false even with a current document, and the panes then edit
// the defaults.
bool documentInForce() { return startupStage == kStartupFinished && currentDocument(); }
// No document counts as not locked, which keeps the defaults editable.
bool currentDocumentLocked() {
    DocumentRecord* document = currentDocument();
    return startupStage == kStartupFinished && document && !isDocumentUnlocked(*document);
}
// The result code is dropped, so a failed read that stores nothing comes back as 0. Callers that
// must tell an empty field from zero call DlgGetItemFixed themselves, as TrappingPane::confirm
// does.
Fixed itemFixed(int16_t item) {
    Fixed v = 0;
    DlgGetItemFixed(item, &v);
    return v;
}
// Rounds to the nearest whole number, halves upward: 2.5 is 0x28000, adding 0x8000 gives 0x30000,
// and the shift leaves 3.
int32_t itemWhole(int16_t item) { return (itemFixed(item) + 0x8000) >> 16; }
void setRadios(int16_t on, int16_t off) {
    DlgSetCheck(on, true);
    DlgSetCheck(off, false);
}
// Radio pairs: a click on either chooses it.
bool radioClick(int16_t item, int16_t a, int16_t b) {
    // False tells the caller that the item belongs to another pair, which lets
    // GeneralDocumentPane::itemHit chain its pairs with ||.
    if (item != a && item != b) return false;
    setRadios(item, item == a ? b : a);
    return true;
}
// Whether the pane defined the item: a number it has not defined names another pane's.
bool paneOwnsItem(const DialogPane* pane, int16_t number) {
    // A pane that is not yet in a dialog owns nothing.
    if (!pane->dialog()) return false;
    for (const auto& [n, item] : pane->dialog()->items())
        if (n == number && item.owner == pane) return true;
    return false;
}
// The pane's own item, unless hidden, is disabled (a hidden one shows disabled once shown).
void disableUnlessHidden(const DialogPane* pane, int16_t item) {
    // Ownership is tested first because the state calls take a bare item number and would
    // otherwise act on another pane's item. It also lets callers pass number ranges with gaps.
    if (paneOwnsItem(pane, item) && !(DlgGetItemState(item) & kItemHidden)) DlgSetItemState(item, kItemDisabled);
}

// A popup's row from a stored value and back.
int32_t popupRow(int16_t item) { return std::max(0, DlgGetItemValue(item)); }

// Fixed quotient a / b with 64-bit intermediate, saturated.
Fixed fixedQuotient(int64_t a, int64_t b) {
    // A zero divisor gives the largest value of a's sign, and 0 / 0 counts as positive. Otherwise
    // the quotient is cut toward zero: 3 / 2 is (3 << 16) / 2 = 98304, which is 1.5.
    if (b == 0) return a < 0 ? kFixedMin : kFixedMax;
    const int64_t q = (a << 16) / b;
    return static_cast<Fixed>(std::clamp<int64_t>(q, kFixedMin, kFixedMax));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The pane base and the edit bracket.

DocumentPreferencePane::DocumentPreferencePane(int16_t id, PreferenceDialogHost* host, bool requested)
    : PreferencePane(id), record(host ? &host->record : nullptr), block(host ? &host->block : nullptr),
      requested(requested) {}

// The order matters: fill() sets item states of its own, as TrappingPane enables its fields
// through updateStates(), so disabling for a locked document has to come last to prevail.
void DocumentPreferencePane::setUp() {
    fill();

    if (currentDocumentLocked())
        for (int16_t item : editableItems()) disableUnlessHidden(this, item);
}

// Makes number conversion in a pane follow the record being edited while no document is in force.
// With a document in force, or without a pane, the returned state has done false and
// endDocumentPreferenceEdit then does nothing. Each call must be paired with that function, with
// no change of current document in between.
DocumentPreferenceEdit beginDocumentPreferenceEdit(DocumentPreferencePane* pane) {
    DocumentPreferenceEdit saved;
    if (documentInForce() || !pane) return saved;
    saved.savedRecord = setCurrentDocumentPreferences(pane->record);
    // Taken before the switch below, since it is what the end of the bracket returns to.
    saved.savedIndex = currentDocumentIndex;
    if (!currentDocument() && documentTableBuilt() && documentTable().isValidDocumentIndex(kDefaultsDocumentIndex) &&
        documentTable().isDocumentSlotInUse(kDefaultsDocumentIndex))
        switchToDocumentIndex(kDefaultsDocumentIndex);
    // The document converts with the change flags of the block being edited.
    if (DocumentRecord* document = currentDocument(); document && pane->block) {
        // Both sets of flags are copied by value before the block's bytes overwrite the document's
        // own settings; the merge has to run while those are still the original ones.
        saved.savedOwnFlags = document->ownTypeSettings;
        saved.savedFlags = *mergeDocumentChangeFlags(*document);
        saved.flagsSaved = true;
        std::memcpy(&document->ownTypeSettings, pane->block->changeFlags, sizeof(DocumentChangeFlags));
    }
    saved.done = true;
    return saved;
}

// Undoes beginDocumentPreferenceEdit. A bracket that never took effect is left alone, so callers
// need not test for it.
void endDocumentPreferenceEdit(DocumentPreferencePane*, const DocumentPreferenceEdit& saved) {
    if (!saved.done) return;
    setCurrentDocumentPreferences(saved.savedRecord);
    // The merged flags come back as the accumulated ones; the pending ones are the
    // layout type's own settings, which the document keeps as they were (given the merged
    // bytes, a bit only the accumulated flags had would stay in them for good).
    if (DocumentRecord* document = currentDocument(); document && saved.flagsSaved) {
        document->ownTypeSettings = saved.savedOwnFlags;
        document->typeSettings = saved.savedFlags;
    }
    // Last on purpose: the flags above belong to the document that the bracket switched to, and
    // going back earlier would write them into a different one.
    if (currentDocumentIndex != saved.savedIndex) switchToDocumentIndex(saved.savedIndex);
}

// Shows a value that may have been forced into the item's range and records a baseline for
// edited(). The baseline is what the item reads back, not the value passed in, so a number altered
// merely by being shown as text does not count as an edit.
void DocumentPreferencePane::showHeld(int16_t item, Fixed held) {
    DlgSetItemFixed(item, held);
    shown_[item] = itemFixed(item);
    typed_.erase(item);
}

// Typing counts even when the same number is typed again, so a user can deliberately store the
// held value that is on show. Items that never went through showHeld are ignored.
void DocumentPreferencePane::noteTyping(int16_t item, int32_t detail) {
    if (detail == kHitTextChanged && shown_.count(item)) typed_.insert(item);
}

// An item without a baseline counts as edited, so its value gets stored. The comparison of values
// catches changes that arrive without a typing hit.
bool DocumentPreferencePane::edited(int16_t item) const {
    const auto it = shown_.find(item);
    return it == shown_.end() || typed_.count(item) || itemFixed(item) != it->second;
}

// Rewrites a field from its own parsed value when the user leaves it. Text that gives paramErr
// stays as typed. Reading and writing both happen inside the bracket so that they convert under
// the same preferences. Item -1 means no item.
void refreshPaneNumber(DocumentPreferencePane* pane, int16_t item) {
    if (item == -1) return;
    const DocumentPreferenceEdit edit = beginDocumentPreferenceEdit(pane);
    Fixed value = 0;
    if (DlgGetItemFixedBeyondLimits(item, &value) != paramErr) DlgSetItemFixed(item, value);
    endDocumentPreferenceEdit(pane, edit);
}

std::string documentPreferencesTitle() {
    if (DocumentRecord* document = currentDocument(); document && startupStage == kStartupFinished) {
        // The string must live until AlertExpandText has run, because AlertParamText is handed
        // just its character pointer.
        const std::string name = document->name.str();
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
        return AlertExpandText(InterfaceStringText(kDocumentPreferencesTitle));
    }
    return InterfaceStringText(kDefaultPreferencesTitle);
}

// ---------------------------------------------------------------------------------------
// Pane 285.

class GeneralDocumentPane : public DocumentPreferencePane {
public:
    GeneralDocumentPane(PreferenceDialogHost* host, bool requested, int16_t firstHook)
        : DocumentPreferencePane(kDocumentGeneralPaneId, host, requested), host_(host), firstHook_(firstHook) {}

protected:
    void defineItems() override {
        for (int16_t i : {kGeneralBit11Word2, kGeneralBit1Word2, kGeneralRadio9, kGeneralRadio10, kGeneralRadio15,
                          kGeneralRadio16, kGeneralRadio18, kGeneralRadio19, kGeneralBit14Word4})
            DlgDefineItem(i, DlgItemKind::checkBox);
        DlgDefineNumericItem(kGeneralValue72, 2 * kFixedOne, 720 * kFixedOne, 3);
        // Defined without decimals because the record keeps a 16-bit whole number; confirm()
        // rounds it back with itemWhole.
        DlgDefineNumericItem(kGeneralValue60, kFixedOne, 216 * kFixedOne, 0);
        DlgDefineItem(kGeneralPopup54, DlgItemKind::popup);
        DlgDefineItem(kGeneralSubPaneFirst, DlgItemKind::paneArea);
        DlgDefineItem(kGeneralSubPaneSecond, DlgItemKind::paneArea);
    }
    // With a locked document just these two items are disabled; the others stay as fill() leaves
    // them.
    std::vector<int16_t> editableItems() const override { return {kGeneralPopup54, kGeneralBit14Word4}; }
    void fill() override {
        const DocumentPreferences& r = *record;
        // Bit 10 of the block's change-flag word fixes the popup, bit 0 of its byte 5 the radio.
        popupFixed_ = block && (block->changeFlags[1] & 0x04);
        // Without a block neither choice is fixed. The flags take effect in confirm(), which then
        // leaves byte 54, or bit 10 of word 0, as it was stored.
        radioFixed_ = block && (block->changeFlags[5] & 0x01);
        DlgSetCheck(kGeneralBit11Word2, prefBit(r, 2, 11));
        // A smaller stored value is shown as 2.0 but stays in the record until the user edits the
        // field.
        showHeld(kGeneralValue72, std::max(prefField<Fixed>(r, 72), 2 * kFixedOne));
        DlgSetCheck(kGeneralBit1Word2, prefBit(r, 2, 1));
        prefBit(r, 0, 3) ? setRadios(kGeneralRadio9, kGeneralRadio10) : setRadios(kGeneralRadio10, kGeneralRadio9);
        // Clamped before the shift, so the result fits a Fixed: a stored 300 is shown as 216,
        // which is 216 << 16.
        showHeld(kGeneralValue60, std::clamp<int32_t>(prefField<int16_t>(r, 60), 1, 216) << 16);
        prefBit(r, 0, 10) ? setRadios(kGeneralRadio16, kGeneralRadio15) : setRadios(kGeneralRadio15, kGeneralRadio16);
        prefField<uint8_t>(r, 55) ? setRadios(kGeneralRadio18, kGeneralRadio19)
                                  : setRadios(kGeneralRadio19, kGeneralRadio18);
        fillPopupFromList(kGeneralPopup54, 21, 2);
        DlgSetItemValue(kGeneralPopup54, prefField<uint8_t>(r, 54));
        DlgSetCheck(kGeneralBit14Word4, prefBit(r, 4, 14));
        // confirm() compares against this to decide whether the change needs a settings step.
        shownByte55_ = prefField<uint8_t>(r, 55);
        DlgSetItemState(kGeneralValue72, DlgGetCheck(kGeneralBit11Word2) ? kItemEnabled : kItemDisabled);
        // A hook number of 0 skips the modules. Handlers receive the number of the area item in
        // the third word and may add panes to it; the first one is chosen only if there is at
        // least one.
        if (firstHook_) {
            PreferenceHookBlock hookBlock{{0, 0, uint32_t(kGeneralSubPaneFirst), 0}};
            callHookHandlers(-1, firstHook_, &hookBlock, 0, nullptr);
            if (DlgGetPaneCount(kGeneralSubPaneFirst) > 0) DlgSetPane(kGeneralSubPaneFirst, 0);
        }
        DlgShowItem(kGeneralSubPaneSecond, false);
    }
    // Leaving the numeric field is dealt with first and returns, so the radio pairs are not
    // consulted for it. For other hits the || chain stops at the first pair that owns the item.
    void itemHit(int16_t item, int32_t detail, intptr_t, int32_t*) override {
        noteTyping(item, detail);
        if (detail == kHitFieldLeft && item == kGeneralValue72) {
            refreshPaneNumber(this, kGeneralValue72);
            return;
        }
        radioClick(item, kGeneralRadio9, kGeneralRadio10) || radioClick(item, kGeneralRadio15, kGeneralRadio16) ||
            radioClick(item, kGeneralRadio18, kGeneralRadio19);
        if (item == kGeneralBit11Word2)
            DlgSetItemState(kGeneralValue72, DlgGetCheck(kGeneralBit11Word2) ? kItemEnabled : kItemDisabled);
    }
    // Writes to the host's record alone; the document is changed later by
    // applyDocumentPreferences.
    void confirm() override {
        DocumentPreferences& r = *record;
        setPrefBit(r, 0, 3, DlgGetCheck(kGeneralRadio9));
        if (!popupFixed_) setPrefField<uint8_t>(r, 54, static_cast<uint8_t>(popupRow(kGeneralPopup54)));
        setPrefField<uint8_t>(r, 55, DlgGetCheck(kGeneralRadio18) ? 1 : 0);
        if (!radioFixed_) setPrefBit(r, 0, 10, DlgGetCheck(kGeneralRadio16));
        setPrefBit(r, 2, 11, DlgGetCheck(kGeneralBit11Word2));
        // The value is stored only with its check box on, so switching the box off keeps the
        // earlier number for the next time it is switched on.
        if (DlgGetCheck(kGeneralBit11Word2) && edited(kGeneralValue72)) setPrefField<Fixed>(r, 72, itemFixed(kGeneralValue72));
        // Guarding on edited() preserves stored values outside the item's range: a 300 shown as
        // 216 remains 300 if the field is left alone.
        if (edited(kGeneralValue60)) setPrefField<int16_t>(r, 60, static_cast<int16_t>(itemWhole(kGeneralValue60)));
        setPrefBit(r, 4, 14, DlgGetCheck(kGeneralBit14Word4));
        setPrefBit(r, 2, 1, DlgGetCheck(kGeneralBit1Word2));
        // The step is recorded when the record reaches the document.
        if (startupStage == kStartupFinished && prefField<uint8_t>(r, 55) != shownByte55_)
            host_->recordSettingsStep = true;
    }

private:
    PreferenceDialogHost* host_;
    int16_t firstHook_;
    bool popupFixed_ = false, radioFixed_ = false;
    uint8_t shownByte55_ = 0;
};

// ---------------------------------------------------------------------------------------
// Pane 1140: measurements.

Fixed pointsFactorOf(Fixed pointsPerInch) {
    // Factor 72 / n for n points per inch, raised one unit at a time until turning it back gives
    // no more than 80, the item's upper limit. For 80 the quotient 0.9 is 58982 of 65536, which
    // turns back into about 80.0005; one step to 58983 gives about 79.9992. For 72 it is exactly
    // 1.0 and no step is needed.
    Fixed c = FixedDivide(72 * kFixedOne, pointsPerInch);
    while (FixedDivide(72 * kFixedOne, c) > 80 * kFixedOne) ++c;
    return c;
}

// Inversely proportional to the factor: 1.0, which is 65536, gives 143965 of 65536, about 2.197. A
// factor of 0 saturates to the largest Fixed.
Fixed secondMeasureOf(Fixed factor) { return fixedQuotient(kSecondMeasureBase, int64_t{factor} * 10000); }

Fixed secondMeasureFactorOf(Fixed measure) {
    // The starting factor is cut toward zero, so its measure can land slightly too high. For 3.0
    // it is 47988, whose measure is 196610, above the limit of 196608; one step to 47989 gives
    // 196606. The test against kFixedMax ends the loop for a measure of 0 and keeps the increment
    // from overflowing.
    Fixed p = fixedQuotient(kSecondMeasureBase, int64_t{measure} * 10000);
    // A larger factor gives a smaller measure: the factor grows until the measure is at
    // most 3.0 (shrinking it would only take the measure further up).
    while (p < kFixedMax && secondMeasureOf(p) > 3 * kFixedOne) ++p;
    return p;
}

class MeasurementsPane : public DocumentPreferencePane {
public:
    MeasurementsPane(PreferenceDialogHost* host, bool requested)
        : DocumentPreferencePane(kMeasurementsPaneId, host, requested), host_(host) {}

protected:
    void defineItems() override {
        DlgDefineItem(kMeasureHorizontal, DlgItemKind::popup);
        DlgDefineItem(kMeasureVertical, DlgItemKind::popup);
        DlgDefineNumericItem(kMeasurePointsPerInch, 60 * kFixedOne, 80 * kFixedOne, 3);
        DlgDefineNumericItem(kMeasureSecond, 2 * kFixedOne, 3 * kFixedOne, 3);
        DlgDefineItem(kMeasureRadioLabel, DlgItemKind::label);
        DlgDefineItem(kMeasureRadio12, DlgItemKind::checkBox);
        DlgDefineItem(kMeasureRadio13, DlgItemKind::checkBox);
        DlgDefineItem(kMeasureHidden14, DlgItemKind::popup);
        DlgDefineItem(kMeasureHidden15, DlgItemKind::popup);
    }
    std::vector<int16_t> editableItems() const override {
        return {kMeasureHorizontal, kMeasureVertical, kMeasurePointsPerInch, kMeasureSecond, kMeasureRadio12,
                kMeasureRadio13};
    }
    // Without a block the restricted unit counts as not allowed.
    bool restrictedAllowed() const { return block && (block->changeFlags[2] & kRestrictedUnitFlag); }
    // Gives row 0 both for a code missing from the table and for the restricted code where it is
    // not allowed. A shown row 0 therefore does not prove that the record holds that unit;
    // chosenUnit sorts that out.
    int32_t rowOfCode(uint8_t code) const {
        if (code == kRestrictedUnitCode && !restrictedAllowed()) return 0;
        for (int32_t row = 0; row < 10; ++row)
            if (kMeasurementUnitCodes[row] == code) return row;
        return 0;
    }
    void fill() override {
        const DocumentPreferences& r = *record;
        for (int16_t item : {kMeasureHorizontal, kMeasureVertical}) {
            // The popup is cut to ten rows because a row number is used directly as an index into
            // kMeasurementUnitCodes.
            fillPopupFromList(item, 20, 10);
            while (DlgListRowCount(item) > 10) DlgListDeleteRow(item, 10);
            // The restricted row is disabled, not deleted, since removing it would shift the rows
            // after it away from their codes.
            for (int32_t row = 0; row < 10; ++row)
                if (kMeasurementUnitCodes[row] == kRestrictedUnitCode && !restrictedAllowed())
                    DlgListSetRowEnabled(item, row, false);
        }
        // Stored values outside the items' ranges are shown held within them; only an edit
        // stores what the item shows.
        shownHorizontal_ = rowOfCode(prefField<uint8_t>(r, kPreferenceHorizontalUnit));
        // The rows as shown are kept so that chosenUnit can tell a real choice from a popup left
        // alone.
        shownVertical_ = rowOfCode(prefField<uint8_t>(r, kPreferenceVerticalUnit));
        DlgSetItemValue(kMeasureHorizontal, shownHorizontal_);
        DlgSetItemValue(kMeasureVertical, shownVertical_);
        showHeld(kMeasurePointsPerInch, std::clamp(prefField<Fixed>(r, 384), 60 * kFixedOne, 80 * kFixedOne));
        const Fixed factor = prefField<Fixed>(r, 92);
        // A zero factor has its own case: secondMeasureOf would saturate and the clamp would show
        // 3.0, whereas an unset factor is to appear as 2.0.
        showHeld(kMeasureSecond,
                 factor ? std::clamp(secondMeasureOf(factor), 2 * kFixedOne, 3 * kFixedOne) : 2 * kFixedOne);
        prefBit(r, 2, 8) ? setRadios(kMeasureRadio13, kMeasureRadio12) : setRadios(kMeasureRadio12, kMeasureRadio13);
        if (flags_ & 0x02)
            for (int16_t item : {kMeasureRadioLabel, kMeasureRadio12, kMeasureRadio13}) DlgShowItem(item, false);
        DlgShowItem(kMeasureHidden14, false);
        DlgShowItem(kMeasureHidden15, false);
    }
    void itemHit(int16_t item, int32_t detail, intptr_t, int32_t*) override {
        noteTyping(item, detail);
        radioClick(item, kMeasureRadio12, kMeasureRadio13);
    }
    void confirm() override {
        DocumentPreferences& r = *record;
        const bool perInchEdited = edited(kMeasurePointsPerInch);
        const Fixed perInch = perInchEdited ? itemFixed(kMeasurePointsPerInch) : prefField<Fixed>(r, 384);
        // Field 88 is derived from field 384, so it is recomputed only together with it. If the
        // field was not edited, both keep their stored values exactly and no rounding creeps in
        // when the dialog is merely confirmed.
        const Fixed c = perInchEdited ? pointsFactorOf(perInch) : prefField<Fixed>(r, 88);
        const Fixed p =
            edited(kMeasureSecond) ? secondMeasureFactorOf(itemFixed(kMeasureSecond)) : prefField<Fixed>(r, 92);
        const uint8_t horizontal = chosenUnit(kMeasureHorizontal, shownHorizontal_, kPreferenceHorizontalUnit);
        const uint8_t vertical = chosenUnit(kMeasureVertical, shownVertical_, kPreferenceVerticalUnit);
        // Both comparisons need the old codes and must come before the two writes below.
        bool horizontalChanged = horizontal != prefField<uint8_t>(r, kPreferenceHorizontalUnit);
        bool verticalChanged = vertical != prefField<uint8_t>(r, kPreferenceVerticalUnit);
        setPrefField(r, kPreferenceHorizontalUnit, horizontal);
        setPrefField(r, kPreferenceVerticalUnit, vertical);
        const bool radio = DlgGetCheck(kMeasureRadio13);
        // These four values apply to both directions, so a change in one of them marks horizontal
        // and vertical as changed even if the units stayed the same.
        if (radio != prefBit(r, 2, 8) || c != prefField<Fixed>(r, 88) || p != prefField<Fixed>(r, 92) ||
            perInch != prefField<Fixed>(r, 384)) {
            setPrefBit(r, 2, 8, radio);
            setPrefField(r, 88, c);
            setPrefField(r, 92, p);
            setPrefField(r, 384, perInch);
            horizontalChanged = verticalChanged = true;
        }
        if (documentInForce()) {
            DocumentRecord& document = *currentDocument();
            // The second argument tells the directions apart: 1 for horizontal, 0 for vertical, as
            // in setMeasurementUnit.
            if (horizontalChanged) broadcastViewSettingNotice(document, 1);
            if (verticalChanged) broadcastViewSettingNotice(document, 0);
            // The item palette shows its measurements in the new units once the layout has
            // them (the confirmed record reaches it after every pane's confirm).
            if (host_) host_->refreshItemPanes = true;
        }
    }

private:
    // The unit of a popup's chosen row; a row left as shown keeps the stored code, unless
    // that is the unit the record may not have (row 0 then).
    uint8_t chosenUnit(int16_t item, int32_t shownRow, int32_t offset) const {
        // Capped at 9, the last of the ten rows, to keep the table index in range.
        const int32_t row = std::min(popupRow(item), 9);
        const uint8_t stored = prefField<uint8_t>(*record, offset);
        // An unknown stored code is shown as row 0, and if the row is untouched the code survives.
        // A restricted code that is not allowed is also shown as row 0, but there the code of row
        // 0 replaces it even without a click.
        if (row != shownRow || (stored == kRestrictedUnitCode && !restrictedAllowed())) return kMeasurementUnitCodes[row];
        return stored;
    }

    PreferenceDialogHost* host_;
    uint16_t flags_ = 0;
    int32_t shownHorizontal_ = 0, shownVertical_ = 0;
};

// Changes one direction's unit at once. Returns kApiOutOfRange for a row outside the table or a
// unit the target may not have, and 0 otherwise, including when the unit was already set.
int32_t setMeasurementUnit(LayoutView* view, int32_t row, bool vertical, bool notify) {
    if (row < 0 || row >= int32_t(std::size(kMeasurementUnitCodes))) return kApiOutOfRange;
    const uint8_t code = kMeasurementUnitCodes[row];
    DocumentRecord* document = nullptr;
    // The view's own document takes precedence over the current one, so a view of another document
    // changes that document's unit.
    if (documentInForce()) document = view && view->document() ? view->document() : currentDocument();
    if (!document) {
        // The defaults never take the unit that only some documents allow.
        if (code == kRestrictedUnitCode) return kApiOutOfRange;
        // With no document in force the defaults are changed and written out immediately, since no
        // later confirmation would do it.
        DocumentPreferences& defaults = *currentDocumentPreferences();
        setPrefField(defaults, vertical ? kPreferenceVerticalUnit : kPreferenceHorizontalUnit, code);
        saveDefaultPreferences();
        return 0;
    }
    // As pane 1140 offers it: the restricted unit only where the layout's change flags allow it.
    if (code == kRestrictedUnitCode && !(mergeDocumentChangeFlags(*document)->flags2[0] & kRestrictedUnitFlag))
        return kApiOutOfRange;
    uint8_t& unit = vertical ? document->settings.verticalUnit : document->settings.horizontalUnit;
    // Leaving here keeps an unchanged document from being marked as modified or redrawn.
    if (unit == code) return 0;
    unit = code;
    setDocumentModifiedState(*document, 1);
    // The notice goes out only if the caller wants it and the given view shows its rulers.
    if (notify && view && (view->viewFlags & kViewRulers)) broadcastViewSettingNotice(*document, vertical ? 0 : 1);
    // The palette is refreshed only if the document that changed is the current one.
    if (document == currentDocument()) interfaceRefreshItemPane(kAllItemPanes, 0);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Pane 284: languages and hyphenation.

bool parseLanguageValue(const std::string& text, int32_t* value, bool* fraction) {
    // A percent sign anywhere makes the text a fraction, and signs and spaces are dropped, so "5 0
    // %" reads as 50%. The outputs are written only on success; a caller's earlier values survive
    // bad text.
    const bool percent = text.find('%') != std::string::npos;
    std::string digits;
    for (char c : text)
        if (c != '%' && c != ' ') digits += c;
    if (digits.empty()) return false;
    char* end = nullptr;
    const double number = std::strtod(digits.c_str(), &end);
    // strtod stops at the first character it cannot use, so anything left over, as in "12x",
    // rejects the whole text.
    if (!end || *end) return false;
    // Percentages from 0 to 100 become a Fixed fraction, rounded: 50 gives 32768. Without the sign
    // the number must be whole and from -63 to 63.
    if (percent) {
        if (number < 0 || number > 100) return false;
        *value = static_cast<int32_t>(number / 100.0 * 65536.0 + 0.5);
        *fraction = true;
        return true;
    }
    if (number != static_cast<int32_t>(number) || number < -63 || number > 63) return false;
    *value = static_cast<int32_t>(number);
    *fraction = false;
    return true;
}

namespace {

std::string languageValueText(int32_t value, bool fraction) {
    // The counterpart of parseLanguageValue. Fractions are shown as whole percents, rounded: 32768
    // * 100 + 0x8000 is 3309568, and the shift leaves 50.
    if (!fraction) return std::to_string(value);
    const int32_t percent = static_cast<int32_t>((int64_t{value} * 100 + 0x8000) >> 16);
    return std::to_string(percent) + "%";
}

// Reads a bit, in spite of its name, from a set of four 32-bit words with the lowest bit first:
// bit 37 is bit 5 of the word at offset + 4. The bit must be from 0 to 127.
bool setBit128(const DocumentPreferences& r, int32_t offset, int32_t bit) {
    return (prefField<uint32_t>(r, offset + (bit / 32) * 4) >> (bit % 32)) & 1;
}

// Points straight into the handle's block, so the pointer must not be used after the handle is
// resized, because the block may move. The index is not checked; callers keep it below entryCount.
HyphenationMethodEntry* entryAt(Handle table, int32_t i) {
    return reinterpret_cast<HyphenationMethodEntry*>(*table + i * kMethodEntrySize);
}
// A null handle has no entries, and trailing bytes too few for a whole entry are ignored by the
// division.
int32_t entryCount(Handle table) { return table ? HandleSize(table) / kMethodEntrySize : 0; }

// The installed methods that serve a language, in the order registered.
std::vector<const HyphenationMethodRecord*> methodsOfLanguage(int32_t slot) {
    // The order of the result is part of the contract: choice_ holds 1-based positions in this
    // list, and the method popup lists its rows in the same order. A slot outside 0 to 127 gets an
    // empty list, which keeps the bit test within range.
    std::vector<const HyphenationMethodRecord*> out;
    for (const HyphenationMethodRecord* m : installedHyphenationMethods())
        if (slot >= 0 && slot < 128 && m->languages.test(size_t(slot))) out.push_back(m);
    return out;
}

}  // namespace

class LanguagesPane : public DocumentPreferencePane {
public:
    LanguagesPane(PreferenceDialogHost* host, bool requested)
        : DocumentPreferencePane(kLanguagesPaneId, host, requested) {}
    // The handle that fill() creates for the modules' entries belongs to the pane.
    ~LanguagesPane() override {
        if (moduleEntries_) HandleDispose(moduleEntries_);
    }

protected:
    void defineItems() override {
        // A text item, not a numeric one, because it accepts either a whole number or a
        // percentage; checkValue() does the parsing.
        DlgDefineItem(kLanguageValue68, DlgItemKind::text);
        DlgDefineItem(kLanguageBit1Byte6, DlgItemKind::checkBox);
        DlgDefineItem(kLanguageRadio7, DlgItemKind::checkBox);
        DlgDefineItem(kLanguageRadio8, DlgItemKind::checkBox);
        DlgDefineNumericItem(kLanguageValue80, 0, 1000 * kFixedOne, 0);
        DlgDefineNumericItem(kLanguageValue84, kFixedOne, 144 * kFixedOne, 3);
        DlgDefineItem(kLanguageList, DlgItemKind::list);
        DlgDefineItem(kLanguageMethodPopup, DlgItemKind::popup);
    }
    std::vector<int16_t> editableItems() const override {
        return {kLanguageValue68, kLanguageBit1Byte6, kLanguageRadio7, kLanguageRadio8, kLanguageValue80,
                kLanguageValue84, kLanguageMethodPopup};
    }
    void fill() override {
        const DocumentPreferences& r = *record;
        // Modules append their entries to an empty handle; each entry names its method.
        moduleEntries_ = HandleNew(0);
        // The third word lends the handle to the modules, which grow it during the call. The
        // entries are therefore counted only afterwards.
        PreferenceHookBlock hookBlock{{0, 0, moduleEntries_.ref(), 0}};
        callHookHandlers(-1, kHookHyphenationEntries, &hookBlock, 0, nullptr);
        for (int32_t i = 0; i < entryCount(moduleEntries_); ++i) {
            const HyphenationMethodEntry& e = *entryAt(moduleEntries_, i);
            const uint32_t code = e.methodCode;
            for (const HyphenationMethodRecord* m : installedHyphenationMethods())
                if (m->code == code) {
                    // Renames the installed record itself, so the list and the popup both show the
                    // module's name from here on. strnlen bounds the copy because a name filling
                    // the whole field need not end in a zero byte.
                    const_cast<HyphenationMethodRecord*>(m)->name =
                        std::string(e.methodName, strnlen(e.methodName, sizeof e.methodName));
                }
        }
        fraction_ = prefBit(r, 0, 4);
        value_ = prefField<int32_t>(r, 68);
        DlgSetItemText(kLanguageValue68, languageValueText(value_, fraction_));
        // The box shows the opposite of the bit: checked means that bit 0x02 is clear. confirm()
        // inverts it again.
        DlgSetCheck(kLanguageBit1Byte6, !(prefField<uint8_t>(r, 6) & 0x02));
        prefBit(r, 0, 0) ? setRadios(kLanguageRadio7, kLanguageRadio8) : setRadios(kLanguageRadio8, kLanguageRadio7);
        showHeld(kLanguageValue80, std::clamp(prefField<int32_t>(r, 80), 0, 1000) << 16);
        showHeld(kLanguageValue84, std::clamp(prefField<Fixed>(r, 84), kFixedOne, 144 * kFixedOne));
        // The choices per language: a language of the first set chooses method 1, an entry
        // in use its method's place among the language's methods (255: none of them).
        const Handle methods = block ? exchangeMethods(*block) : nullptr;
        // The set at offset 248 gives the starting choices; the entries read below override them.
        for (int32_t slot = 0; slot < kHyphenationLanguageCount; ++slot) {
            choice_[slot] = setBit128(r, 248, slot) ? 1 : 0;
            kind_[slot] = 3;
        }
        // Language 0 has one more bit for its second method: with its bit in the set the choice
        // goes from 1 to 2. confirm() writes a choice of 2 back as both bits.
        if (prefBit(r, 264, 0)) ++choice_[0];
        for (int32_t i = 0; HandleIsValid(methods) && i < entryCount(methods); ++i) {
            const HyphenationMethodEntry& e = *entryAt(methods, i);
            const int16_t slot = e.language;
            // Entries not in use leave the choice from the set in place, and the range test guards
            // the array index. If several entries in use name one language, the last one decides.
            if (!e.active || slot < 0 || slot >= kHyphenationLanguageCount) continue;
            const auto serving = methodsOfLanguage(slot);
            // 255 stays when the entry's method is not among those that serve the language; a
            // match at index 2 becomes choice 3.
            uint8_t position = 255;
            for (size_t k = 0; k < serving.size(); ++k)
                if (serving[k]->code == e.methodCode) position = static_cast<uint8_t>(k + 1);
            choice_[slot] = position;
            kind_[slot] = static_cast<uint8_t>(e.methodOption);
        }
        // Must follow the loop above, so that confirm() sees only the user's changes as
        // differences and leaves the entries of other languages alone.
        std::memcpy(shownChoice_, choice_, sizeof choice_);
        fillLanguageList();
    }
    void itemHit(int16_t item, int32_t detail, intptr_t, int32_t* result) override {
        noteTyping(item, detail);
        if (radioClick(item, kLanguageRadio7, kLanguageRadio8)) return;
        // Refusing the hit here reports bad text when the user leaves the field, ahead of the same
        // test in check().
        if (item == kLanguageValue68 && detail == kHitFieldLeft && !checkValue()) *result = kDlgRefuse;
        if (item == kLanguageList) fillMethodPopup();
        if (item == kLanguageMethodPopup && detail == kHitRowChosen) {
            if (const int32_t slot = selectedSlot(); slot >= 0) {
                // Popup rows and choices use the same numbers, row 0 being no method, so the row
                // is stored as it is.
                choice_[slot] = static_cast<uint8_t>(popupRow(kLanguageMethodPopup));
                // One cell is rewritten in place. The list is sorted by language name, which a
                // change of method does not affect, so rows and selection can stay.
                const int32_t row = DlgListSelectedRows(kLanguageList).front();
                DlgListSetCellText(kLanguageList, row, 1, methodName(slot, choice_[slot]));
            }
        }
    }
    // Besides validating, this brings value_ and fraction_ up to date with the text; confirm()
    // stores those two and does not read the field again.
    bool check() override { return checkValue(); }
    void confirm() override {
        DocumentPreferences& r = *record;
        Handle methods = block ? exchangeMethods(*block) : nullptr;
        // The entries are edited in the block's own handle. If it has none, a new empty handle is
        // given to the block; if that cannot be allocated, the loop below is skipped and just the
        // record is written.
        if (!HandleIsValid(methods)) {
            methods = HandleNew(0);
            if (block && methods) setExchangeMethods(*block, methods);
        }
        for (int32_t slot = 0; methods && slot < kHyphenationLanguageCount; ++slot) {
            // Unchanged languages keep their entries byte for byte, including those whose method
            // is not installed and shows as 255.
            if (choice_[slot] == shownChoice_[slot]) continue;
            replaceEntries(methods, slot);
        }
        setPrefBit(r, 0, 0, DlgGetCheck(kLanguageRadio7));
        setPrefBit(r, 0, 4, fraction_);
        setPrefField<int32_t>(r, 68, value_);
        if (edited(kLanguageValue80)) setPrefField<int32_t>(r, 80, itemWhole(kLanguageValue80));
        if (edited(kLanguageValue84)) setPrefField<Fixed>(r, 84, itemFixed(kLanguageValue84));
        uint8_t byte6 = prefField<uint8_t>(r, 6);
        byte6 = static_cast<uint8_t>(DlgGetCheck(kLanguageBit1Byte6) ? byte6 & ~0x02 : byte6 | 0x02);
        setPrefField(r, 6, byte6);
        // The language sets: a language whose choice is method 1 or more is in the first.
        for (int32_t word = 0; word < 4; ++word) {
            // The set is rebuilt from the choices, not patched. 255 is left out, since it names no
            // method of the list.
            uint32_t bits = 0;
            for (int32_t b = 0; b < 32; ++b) {
                const int32_t slot = word * 32 + b;
                if (slot < kHyphenationLanguageCount && choice_[slot] >= 1 && choice_[slot] != 255)
                    bits |= 1u << b;
            }
            setPrefField(r, 248 + word * 4, bits);
        }
        setPrefBit(r, 264, 0, choice_[0] >= 2 && choice_[0] != 255);
        if (documentInForce()) {
            uint16_t word0 = prefField<uint16_t>(r, 0);
            // Keeps the lower 14 bits of word 0 and sets the top two to binary 10, the pattern
            // TypographyPane shows as a checked kTypeBits14Word0.
            word0 = static_cast<uint16_t>((word0 & 0x3FFFu) | 0x8000u);
            setPrefField(r, 0, word0);
            if (prefBit(r, 2, 12)) setPrefBit(r, 2, 12, false);
        }
    }

private:
    bool checkValue() {
        // Parsed into locals so that bad text leaves the last good value and its kind in the
        // members.
        int32_t value = 0;
        bool fraction = false;
        if (!parseLanguageValue(DlgGetItemText(kLanguageValue68), &value, &fraction)) {
            AlertFieldMessage(kMessageValueOutOfRange, dialogId(), kLanguageValue68);
            return false;
        }
        value_ = value;
        fraction_ = fraction;
        return true;
    }
    int32_t selectedSlot() const {
        // The slot comes from the row's data because the rows are sorted by name and a row number
        // says nothing about the language. -1 means that no language is selected.
        const std::vector<int32_t> rows = DlgListSelectedRows(kLanguageList);
        int64_t data = -1;
        if (rows.empty() || !DlgListGetRowData(kLanguageList, rows.front(), &data)) return -1;
        return static_cast<int32_t>(data);
    }
    static std::string methodName(int32_t slot, uint8_t choice) {
        const auto serving = methodsOfLanguage(slot);
        // Choices 0 and 255 both yield an empty name: the first is no method, the second is a
        // method that cannot be found.
        if (choice >= 1 && choice <= serving.size()) return serving[choice - 1]->name;
        return {};
    }
    void fillLanguageList() {
        struct Row {
            std::string name;
            int32_t slot;
        };
        std::vector<Row> rows;
        for (int32_t slot = 0; slot < kHyphenationLanguageCount; ++slot) {
            // A language is left out only if it has neither a choice nor a method to offer. One
            // whose method is missing has choice 255 and so still appears, with an empty second
            // column.
            if (choice_[slot] == 0 && methodsOfLanguage(slot).empty()) continue;
            char name[256] = {};
            // The strings are numbered from 1 and the slots from 0, so slot 0 takes string 1. A
            // language without a string is listed by its number.
            LoadIndexedCString(name, 499, static_cast<int16_t>(slot + 1));
            rows.push_back({name[0] ? std::string(name) : std::to_string(slot), slot});
        }
        // A stable sort keeps languages of equal name in slot order.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
        DlgListClear(kLanguageList);
        DlgListSetColumnCount(kLanguageList, 2);
        for (const Row& row : rows) {
            int32_t at = 0;
            DlgListAddRow(kLanguageList, kDlgRowEnd, &at);
            DlgListSetRowText(kLanguageList, at, row.name);
            DlgListSetCellText(kLanguageList, at, 1, methodName(row.slot, choice_[row.slot]));
            DlgListSetRowData(kLanguageList, at, row.slot);
        }
    }
    void fillMethodPopup() {
        // Cleared before the selection is tested, so the popup is left empty when no language is
        // selected.
        DlgListClear(kLanguageMethodPopup);
        const int32_t slot = selectedSlot();
        if (slot < 0) return;
        int32_t row = 0;
        // Row 0 stands for no method; adding it first puts the methods at rows 1 and up, matching
        // the numbering of choice_.
        DlgListAddRow(kLanguageMethodPopup, kDlgRowEnd, &row);
        DlgListSetRowText(kLanguageMethodPopup, row, InterfaceStringText(kLanguagesPaneId));
        for (const HyphenationMethodRecord* m : methodsOfLanguage(slot)) {
            DlgListAddRow(kLanguageMethodPopup, kDlgRowEnd, &row);
            DlgListSetRowText(kLanguageMethodPopup, row, m->name);
        }
        // Choice 255 has no row of its own, so the popup gets -1.
        DlgSetItemValue(kLanguageMethodPopup, choice_[slot] == 255 ? -1 : choice_[slot]);
    }
    // The language's entries go (those of the preferences file are only marked not in
    // use) and one entry of the chosen method is appended.
    void replaceEntries(Handle methods, int32_t slot) {
        // The index advances only past entries that stay. After a removal the next entry has moved
        // to the same index and must be looked at too.
        for (int32_t i = 0; i < entryCount(methods);) {
            HyphenationMethodEntry& e = *entryAt(methods, i);
            if (e.language != slot) {
                ++i;
                continue;
            }
            if (e.secondFlag) {
                e.active = 0;
                ++i;
                continue;
            }
            const int32_t count = entryCount(methods);
            // Closes the gap before the handle shrinks, since shrinking first would cut off the
            // last entry. The ranges overlap, hence memmove: removing entry 1 of 5 moves 3 entries
            // down by one.
            std::memmove(*methods + i * kMethodEntrySize, *methods + (i + 1) * kMethodEntrySize,
                         size_t(count - i - 1) * kMethodEntrySize);
            HandleSetSize(methods, (count - 1) * kMethodEntrySize);
        }
        const auto serving = methodsOfLanguage(slot);
        // For choice 0 the work ends here: the old entries are gone or inactive and nothing takes
        // their place.
        if (choice_[slot] < 1 || choice_[slot] > serving.size()) return;
        const HyphenationMethodRecord& method = *serving[choice_[slot] - 1];
        const int32_t count = entryCount(methods);
        // If the handle cannot grow, nothing is appended and the handlers are not told.
        if (HandleSetSizeChecked(methods, (count + 1) * kMethodEntrySize) != noErr) return;
        // Zeroed first, and strncpy fills at most all but the last byte, so the stored name ends
        // in a zero byte even when it is cut short.
        HyphenationMethodEntry entry{};
        entry.methodCode = method.code;
        entry.language = static_cast<int16_t>(slot);
        std::strncpy(entry.methodName, method.name.c_str(), sizeof entry.methodName - 1);
        entry.methodOption = static_cast<int16_t>(ownEntryKind(method.code, slot));
        entry.active = 1;
        entry.secondFlag = 0;
        // The address is taken from the handle anew after the resize, because growing may have
        // moved the block.
        std::memcpy(*methods + count * kMethodEntrySize, &entry, sizeof entry);
        uint8_t hookBlock[16] = {};
        const uint32_t code = method.code;
        const int16_t language = static_cast<int16_t>(slot);
        // Handlers find the method code at byte 8 of the block and the language at byte 12.
        std::memcpy(hookBlock + 8, &code, 4);
        std::memcpy(hookBlock + 12, &language, 2);
        callHookHandlers(-1, kHookMethodChosen, hookBlock, 0, nullptr);
    }
    // Kind 3, or that of the program's own 'HYPH' 500 entry of the code and language.
    static int32_t ownEntryKind(uint32_t code, int32_t slot) {
        Handle own = nullptr;
        {
            // ResourceGet1 searches just the current resource file, so the program's file is made
            // current for the lookup; the scope puts the previous one back at the closing brace.
            ResourceCurrentFileScope restore;
            ResourceUseFile(programResourceFileRef());
            own = ResourceGet1(kHyphenationResource, kHyphenationResourceId);
        }
        int32_t kind = 3;
        for (int32_t i = 0; own && i < entryCount(own); ++i) {
            // With several matching entries the last one wins.
            const HyphenationMethodEntry& e = *entryAt(own, i);
            if (e.methodCode == code && e.language == slot) kind = e.methodOption;
        }
        if (own) ResourceRelease(own);
        return kind;
    }
    Handle moduleEntries_;
    // The parsed content of the text field: a Fixed fraction when fraction_ is true, otherwise a
    // whole number from the user or the record.
    int32_t value_ = 0;
    bool fraction_ = false;
    // Per language: 0 for no method, n for the n-th method of methodsOfLanguage, 255 for a stored
    // method that is not in that list.
    uint8_t choice_[kHyphenationLanguageCount] = {};
    uint8_t shownChoice_[kHyphenationLanguageCount] = {};
    uint8_t kind_[kHyphenationLanguageCount] = {};
};

// ---------------------------------------------------------------------------------------
// Pane 287.

namespace {
// Items 14 to 23 and their offsets.
constexpr int32_t kFractionOffsets[10] = {152, 156, 160, 164, 168, 172, 184, 188, 176, 180};
}  // namespace

class TypographyPane : public DocumentPreferencePane {
public:
    TypographyPane(PreferenceDialogHost* host, bool requested)
        : DocumentPreferencePane(kTypographyPaneId, host, requested) {}

protected:
    void defineItems() override {
        for (int16_t i = 4; i <= 13; ++i) DlgDefineItem(i, DlgItemKind::label);
        for (int16_t i = kTypeFirstFraction; i <= kTypeLastFraction; ++i) {
            // Items 14 and 17 may go down to 0; the others stop at 0.01, stored as 655 of 65536.
            const bool fromZero = i == 14 || i == 17;
            DlgDefineNumericItem(i, fromZero ? 0 : kFixedOne / 100, kFixedOne, 3);
        }
        DlgDefineNumericItem(kTypeValue96, 0, 100 * kFixedOne, 3);
        for (int16_t i : {kTypeBits14Word0, kTypeBit9Word0, kTypeBit11Word0, kTypeBit13Word0})
            DlgDefineItem(i, DlgItemKind::checkBox);
        DlgDefineNumericItem(kTypeValue148, 2 * kFixedOne, 720 * kFixedOne, 3);
        DlgDefineNumericItem(kTypeValue192, kFixedOne / 100, 4 * kFixedOne, 3);
    }
    std::vector<int16_t> editableItems() const override {
        std::vector<int16_t> items;
        // The range includes the labels, so they are dimmed along with their fields. Numbers that
        // the pane has not defined do no harm, because disableUnlessHidden passes over them.
        for (int16_t i = 4; i <= kTypeBit13Word0; ++i) items.push_back(i);
        items.push_back(41);
        return items;
    }
    void fill() override {
        const DocumentPreferences& r = *record;
        // The table is needed because the offsets do not simply rise with the item number: item 20
        // uses offset 184, while item 22 uses 176.
        for (int16_t i = kTypeFirstFraction; i <= kTypeLastFraction; ++i)
            DlgSetItemFixed(i, prefField<Fixed>(r, kFractionOffsets[i - kTypeFirstFraction]));
        DlgSetItemFixed(kTypeValue96, prefField<Fixed>(r, 96));
        // The top two bits form one value. 2 shows as checked and the rest as unchecked; confirm()
        // writes 2 or 1.
        DlgSetCheck(kTypeBits14Word0, (prefField<uint16_t>(r, 0) >> 14) == 2);
        DlgSetCheck(kTypeBit9Word0, prefBit(r, 0, 9));
        showHeld(kTypeValue148, std::max(prefField<Fixed>(r, 148), 2 * kFixedOne));
        showHeld(kTypeValue192, std::max(prefField<Fixed>(r, 192), kFixedOne / 100));
        DlgSetCheck(kTypeBit11Word0, prefBit(r, 0, 11));
        DlgSetCheck(kTypeBit13Word0, prefBit(r, 0, 13));
        // Hiding the box also protects its bit: confirm() leaves bit 13 alone while the item is
        // hidden.
        if (prefField<int16_t>(r, 110) < 6) DlgShowItem(kTypeBit13Word0, false);
        DlgSetItemState(kTypeValue148, DlgGetCheck(kTypeBit9Word0) ? kItemEnabled : kItemDisabled);
    }
    void itemHit(int16_t item, int32_t detail, intptr_t, int32_t*) override {
        noteTyping(item, detail);
        if (item == kTypeBit9Word0)
            DlgSetItemState(kTypeValue148, DlgGetCheck(kTypeBit9Word0) ? kItemEnabled : kItemDisabled);
        if (item == kTypeValue148 && detail == kHitFieldLeft) refreshPaneNumber(this, kTypeValue148);
    }
    void confirm() override {
        DocumentPreferences& r = *record;
        for (int16_t i = kTypeFirstFraction; i <= kTypeLastFraction; ++i)
            setPrefField<Fixed>(r, kFractionOffsets[i - kTypeFirstFraction], itemFixed(i));
        setPrefField<Fixed>(r, 96, itemFixed(kTypeValue96));
        uint16_t word0 = prefField<uint16_t>(r, 0);
        // Replaces both top bits together and keeps the other 14, which hold flags of this pane
        // and of others.
        word0 = static_cast<uint16_t>((word0 & 0x3FFFu) | (DlgGetCheck(kTypeBits14Word0) ? 0x8000u : 0x4000u));
        setPrefField(r, 0, word0);
        setPrefBit(r, 0, 9, DlgGetCheck(kTypeBit9Word0));
        // As with value 72 of the general pane, switching the box off leaves the stored number in
        // place.
        if (DlgGetCheck(kTypeBit9Word0) && edited(kTypeValue148)) setPrefField<Fixed>(r, 148, itemFixed(kTypeValue148));
        if (edited(kTypeValue192)) setPrefField<Fixed>(r, 192, itemFixed(kTypeValue192));
        setPrefBit(r, 0, 11, DlgGetCheck(kTypeBit11Word0));
        if (!(DlgGetItemState(kTypeBit13Word0) & kItemHidden)) setPrefBit(r, 0, 13, DlgGetCheck(kTypeBit13Word0));
    }
};

// ---------------------------------------------------------------------------------------
// Pane 224.

class TrappingPane : public DocumentPreferencePane {
public:
    TrappingPane(PreferenceDialogHost* host, bool requested)
        : DocumentPreferencePane(kTrappingPaneId, host, requested) {}

protected:
    void defineItems() override {
        DlgDefineItem(kTrapPopup, DlgItemKind::popup);
        DlgDefineItem(kTrapBit2, DlgItemKind::checkBox);
        DlgDefineItem(kTrapBit1, DlgItemKind::checkBox);
        DlgDefineNumericChoiceItem(kTrapValue236, 0, 36 * kFixedOne, 3);
        DlgDefineNumericChoiceItem(kTrapValue240, -36 * kFixedOne, 36 * kFixedOne, 3);
        DlgDefineNumericItem(kTrapValue232, 0, kFixedOne, 3);
        DlgDefineNumericItem(kTrapValue228, 0, kFixedOne, 3);
    }
    // Empty text is meaningful for these two fields, since it stands for kTrapValueNotSet, so it
    // must not be refused as a missing number.
    bool mayBeEmpty(int16_t item) const override { return item == kTrapValue236 || item == kTrapValue240; }
    std::vector<int16_t> editableItems() const override {
        return {kTrapPopup, kTrapBit2, kTrapBit1, kTrapValue236, kTrapValue240, kTrapValue232, kTrapValue228};
    }
    void fill() override {
        const DocumentPreferences& r = *record;
        const uint8_t bits = prefField<uint8_t>(r, 244);
        fillPopupFromList(kTrapPopup, 2501, 3);
        while (DlgListRowCount(kTrapPopup) > 3) DlgListDeleteRow(kTrapPopup, 3);
        // Bit 0x01 takes precedence: it gives row 0 even if 0x10 is set as well. 0x10 alone gives
        // row 2, and neither gives row 1.
        DlgSetItemValue(kTrapPopup, (bits & 0x01) ? 0 : (bits & 0x10) ? 2 : 1);
        DlgSetCheck(kTrapBit2, bits & 0x04);
        DlgSetCheck(kTrapBit1, bits & 0x02);
        for (int16_t item : {kTrapValue236, kTrapValue240}) {
            DlgListClear(item);
            for (int16_t index = 1; index <= 8; ++index) {
                char text[256] = {};
                LoadIndexedCString(text, 951, index);
                // The suggestions end at the first missing string, or after eight.
                if (!text[0]) break;
                int32_t row = 0;
                DlgListAddRow(item, kDlgRowEnd, &row);
                DlgListSetRowText(item, row, text);
            }
            const Fixed v = prefField<Fixed>(r, item == kTrapValue236 ? 236 : 240);
            // The unset marker is shown as an empty field, so it never appears as a number.
            v == kTrapValueNotSet ? DlgSetItemText(item, "") : DlgSetItemFixed(item, v);
        }
        DlgSetItemFixed(kTrapValue232, prefField<Fixed>(r, 232));
        DlgSetItemFixed(kTrapValue228, prefField<Fixed>(r, 228));
        updateStates();
    }
    void itemHit(int16_t item, int32_t, intptr_t, int32_t*) override {
        if (item == kTrapPopup) updateStates();
    }
    void confirm() override {
        DocumentPreferences& r = *record;
        const int32_t row = popupRow(kTrapPopup);
        // Clears the four bits that this pane controls, 0x01, 0x02, 0x04 and 0x10, and preserves
        // the rest of the byte. Row 2 with the kTrapBit2 box checked then adds 0x14.
        uint8_t bits = static_cast<uint8_t>(prefField<uint8_t>(r, 244) & ~0x17u);
        if (row == 0) bits |= 0x01;
        if (row == 2) bits |= 0x10;
        if (DlgGetCheck(kTrapBit2)) bits |= 0x04;
        if (DlgGetCheck(kTrapBit1)) bits |= 0x02;
        setPrefField(r, 244, bits);
        // The two widths are kept only while trapping uses them; an empty field is unset.
        for (int16_t item : {kTrapValue236, kTrapValue240}) {
            const int32_t offset = item == kTrapValue236 ? 236 : 240;
            Fixed v = kTrapValueNotSet;
            // In row 2 the fields are disabled and the stored widths remain untouched. In the
            // other rows an empty or unreadable field stores kTrapValueNotSet; the marker is
            // assigned again because a failed read may have altered v.
            if (row != 2 && !DlgGetItemText(item).empty() && DlgGetItemFixed(item, &v) != noErr) v = kTrapValueNotSet;
            if (row != 2) setPrefField<Fixed>(r, offset, v);
        }
        setPrefField<Fixed>(r, 232, itemFixed(kTrapValue232));
        setPrefField<Fixed>(r, 228, itemFixed(kTrapValue228));
    }

private:
    static void updateStates() {
        // Row 2 turns the other six items off.
        const bool on = DlgGetItemValue(kTrapPopup) != 2;
        for (int16_t item : {kTrapBit2, kTrapBit1, kTrapValue236, kTrapValue240, kTrapValue232, kTrapValue228})
            DlgSetItemState(item, on ? kItemEnabled : kItemDisabled);
    }
};

// ---------------------------------------------------------------------------------------
// Pane 288: tools. The list holds the entries that modules give through hook 469.

namespace {
struct ToolEntry {
    std::string name;
    int16_t firstKind = 0, secondKind = 0;
    bool group = false;
};
// The words are positional: two zeros, then references to addToolGroup, nextFirstCounter,
// nextSecondCounter and addToolEntry in that order. Handlers depend on it.
struct ToolHookBlock {
    uint32_t words[6];
};
// Set only during the hook call in ToolsPane::fill. The functions lent to modules take no pane
// argument, so this is how they find the list; at other times the two that add entries return an
// error.
std::vector<ToolEntry>* gToolEntries = nullptr;
// Both are raised before they are handed out, so after a reset the first call gives 5 and 12.
int32_t gFirstCounter = 4, gSecondCounter = 11;

int32_t addToolGroup(const char* name) {
    // The name is copied into the entry, so a module's buffer need not outlive the call.
    if (!gToolEntries || !name) return kToolCounterNullOut;
    gToolEntries->push_back({name, 0, 0, true});
    return 0;
}
int32_t nextFirstCounter(int32_t* out) {
    if (!out) return kToolCounterNullOut;
    *out = ++gFirstCounter;
    return 0;
}
int32_t nextSecondCounter(int32_t* out) {
    if (!out) return kToolCounterNullOut;
    *out = ++gSecondCounter;
    return 0;
}
int32_t addToolEntry(const char* name, int16_t firstKind, int16_t secondKind) {
    if (!gToolEntries || !name) return kToolCounterNullOut;
    gToolEntries->push_back({name, firstKind, secondKind, false});
    return 0;
}
}  // namespace

class ToolsPane : public DocumentPreferencePane {
public:
    ToolsPane(PreferenceDialogHost* host, bool requested)
        : DocumentPreferencePane(kToolsPaneId, host, requested) {}

protected:
    int32_t beforeDefinition() override {
        usedReset_ = false;
        return 0;
    }
    void defineItems() override {
        DlgDefineItem(kToolsLabel, DlgItemKind::label);
        DlgDefineItem(kToolsList, DlgItemKind::list);
        DlgListSetMultiple(kToolsList, true);
        for (int16_t i = kToolsApply; i <= kToolsResetButton; ++i) DlgDefineItem(i, DlgItemKind::button);
    }
    std::vector<int16_t> editableItems() const override { return {kToolsResetButton}; }
    void fill() override {
        // Must be set before the hook call and cleared after it, as the list belongs to this pane
        // and would dangle once the pane is gone.
        gToolEntries = &entries_;
        // Restarting the counters gives modules the same numbers each time the pane is filled,
        // provided they ask in the same order.
        gFirstCounter = 4;
        gSecondCounter = 11;
        // The four references are locals and stay valid until fill() returns, which covers the
        // hook call.
        LentObjectRef group(reinterpret_cast<const void*>(&addToolGroup));
        LentObjectRef first(reinterpret_cast<const void*>(&nextFirstCounter));
        LentObjectRef second(reinterpret_cast<const void*>(&nextSecondCounter));
        LentObjectRef tool(reinterpret_cast<const void*>(&addToolEntry));
        ToolHookBlock hookBlock{{0, 0, group.ref(), first.ref(), second.ref(), tool.ref()}};
        callHookHandlers(-1, kHookToolEntries, &hookBlock, 0, nullptr);
        gToolEntries = nullptr;
        DlgListClear(kToolsList);
        for (size_t i = 0; i < entries_.size(); ++i) {
            int32_t row = 0;
            DlgListAddRow(kToolsList, kDlgRowEnd, &row);
            DlgListSetRowText(kToolsList, row, entries_[i].name);
            // The row carries the entry's index, through which selected() finds the entry again.
            DlgListSetRowData(kToolsList, row, int64_t(i));
        }
        updateStates();
    }
    void itemHit(int16_t item, int32_t, intptr_t, int32_t*) override {
        if (item == kToolsFirstKind || item == kToolsSecondKind) widenSelection(item == kToolsFirstKind);
        if (item == kToolsResetButton) {
            // The button just records the wish. The bits change in confirm(), so cancelling the
            // dialog leaves them alone.
            usedReset_ = true;
            DlgSetItemState(kToolsResetButton, kItemDisabled);
        }
        updateStates();
    }
    void confirm() override {
        if (usedReset_) {
            // The two bits are inverted, not set to fixed values, so the outcome depends on their
            // state at that moment.
            setAppBit(224, 11, !appBit(224, 11));
            setAppBit(224, 12, !appBit(224, 12));
        }
    }

private:
    std::vector<const ToolEntry*> selected() const {
        std::vector<const ToolEntry*> out;
        for (int32_t row : DlgListSelectedRows(kToolsList)) {
            int64_t data = -1;
            if (DlgListGetRowData(kToolsList, row, &data) && data >= 0 && size_t(data) < entries_.size())
                out.push_back(&entries_[size_t(data)]);
        }
        return out;
    }
    // Adds to the selection the rows whose kind equals that of the first selected entry. The kind
    // is read before the loop, so the growing selection cannot change it, and no row is
    // deselected.
    void widenSelection(bool firstKind) {
        const auto chosen = selected();
        if (chosen.empty()) return;
        const int16_t kind = firstKind ? chosen.front()->firstKind : chosen.front()->secondKind;
        for (int32_t row = 0; row < DlgListRowCount(kToolsList); ++row) {
            int64_t data = -1;
            DlgListGetRowData(kToolsList, row, &data);
            const ToolEntry& e = entries_[size_t(data)];
            if ((firstKind ? e.firstKind : e.secondKind) == kind) DlgListSetRowSelected(kToolsList, row, true);
        }
    }
    void updateStates() {
        const auto chosen = selected();
        auto same = [&](bool first) {
            if (chosen.empty()) return false;
            const int16_t kind = first ? chosen.front()->firstKind : chosen.front()->secondKind;
            // Kind 0 means no kind. Group entries are created with 0, so a selection that contains
            // a group enables neither button.
            if (kind == 0) return false;
            return std::all_of(chosen.begin(), chosen.end(),
                               [&](const ToolEntry* e) { return (first ? e->firstKind : e->secondKind) == kind; });
        };
        DlgSetItemState(kToolsFirstKind, same(true) ? kItemEnabled : kItemDisabled);
        DlgSetItemState(kToolsSecondKind, same(false) ? kItemEnabled : kItemDisabled);
        DlgSetItemState(kToolsApply, kItemDisabled);
        DlgSetItemState(kToolsSeven, !chosen.empty() && !currentDocumentLocked() ? kItemEnabled : kItemDisabled);
        // Only ever disables the button; once used, or with a locked document, it stays off
        // through later updates.
        if (usedReset_ || currentDocumentLocked()) DlgSetItemState(kToolsResetButton, kItemDisabled);
    }
    std::vector<ToolEntry> entries_;
    bool usedReset_ = false;
};

// ---------------------------------------------------------------------------------------
// Pane 901: zoom limits of its host.

class ZoomLimitsPane : public PreferencePane {
public:
    // The limits belong to the caller and must outlive the pane; they are written only in
    // confirm().
    explicit ZoomLimitsPane(ZoomLimits* limits) : PreferencePane(kZoomLimitsPaneId), limits_(limits) {}

protected:
    void defineItems() override {
        DlgDefineNumericItem(kZoomFirst, kFixedOne / 10, 8 * kFixedOne, 2);
        DlgDefineNumericItem(kZoomSecond, kFixedOne / 10, 4 * kFixedOne, 2);
        DlgDefineNumericItem(kZoomThird, kFixedOne / 100, 4 * kFixedOne, 2);
        DlgDefineItem(kZoomNote, DlgItemKind::label);
    }
    void setUp() override {
        DlgSetItemFixed(kZoomFirst, limits_->first);
        DlgSetItemFixed(kZoomSecond, limits_->second);
        DlgSetItemFixed(kZoomThird, limits_->third);
        const Fixed limit = zoomLimitAtScale(screenScaleFactor);
        // The note appears only if the screen's scale allows less than 8.0, the upper limit of the
        // first field. A scale of 1.5 gives 108 for the first parameter, and a limit of 4.0 gives
        // 400 for the second.
        if (limit < 8 * kFixedOne) {
            // Both strings must stay alive until the text has been expanded, since only their
            // pointers are passed on.
            const std::string resolution = std::to_string((int64_t{screenScaleFactor} * 72 + 0x8000) >> 16);
            const std::string percent = std::to_string((int64_t{limit} * 100 + 0x8000) >> 16);
            AlertParamText(1000, 0, reinterpret_cast<intptr_t>(resolution.c_str()),
                           reinterpret_cast<intptr_t>(percent.c_str()), 0);
            DlgSetItemText(kZoomNote, AlertExpandText(InterfaceStringText(kZoomLimitsPaneId)));
        } else {
            DlgSetItemText(kZoomNote, "");
        }
        // Numbers in this list that the pane has not defined are skipped by disableUnlessHidden.
        if (currentDocumentLocked())
            for (int16_t item : {1, 10, 11, 12, 13, 14, 15}) disableUnlessHidden(this, item);
    }
    bool check() override {
        // The first limit may equal the second but not fall below it; the third is not compared.
        // The message points at the second field.
        if (itemFixed(kZoomFirst) < itemFixed(kZoomSecond)) {
            AlertFieldMessage(kMessageZoomOrder, dialogId(), kZoomSecond);
            return false;
        }
        return true;
    }
    void confirm() override {
        limits_->first = itemFixed(kZoomFirst);
        limits_->second = itemFixed(kZoomSecond);
        limits_->third = itemFixed(kZoomThird);
    }

private:
    ZoomLimits* limits_;
};

// The pane is allocated here, and the caller takes it over.
DialogPane* makeZoomLimitsPane(ZoomLimits* limits) { return new ZoomLimitsPane(limits); }

// ---------------------------------------------------------------------------------------
// The dialog.

int32_t openDocumentPreferences(PreferenceDialogHost* host) {
    // The block refers to the host's record, the same one the panes hold a pointer to, so the two
    // must be linked before the settings are fetched.
    host->block.record = ObjectRefOf(&host->record, kDocumentPreferencesRefKind);
    host->block.version = kSettingsBlockVersion;
    // A handle left from an earlier opening is disposed of and then cleared; otherwise the block
    // would keep a reference to freed memory.
    if (Handle old = exchangeMethods(host->block); HandleIsValid(old)) HandleDispose(old);
    setExchangeMethods(host->block, nullptr);
    DocumentRecord* document = documentInForce() ? currentDocument() : nullptr;
    // Id 0 selects the defaults. A failure returns before the panes are created, so nothing needs
    // freeing.
    if (const int32_t error = getDocumentSettings(document ? document->documentId : 0, &host->block)) return error;
    auto requested = [&](int32_t index) { return host->requested && host->requestedIndex == index; };
    // A pane's place in this array is the number that requestedIndex refers to, so reordering the
    // panes changes which one a request opens.
    DialogPane* panes[] = {
        new GeneralDocumentPane(host, requested(0), kHookGeneralSubPanes),
        new MeasurementsPane(host, requested(1)),
        new LanguagesPane(host, requested(2)),
        new TypographyPane(host, requested(3)),
        new ToolsPane(host, requested(4)),
        new TrappingPane(host, requested(5)),
    };
    for (int32_t index = 0; index < 6; ++index) {
        if (const int32_t error = DlgAddPane(kPreferencePaneArea, panes[index])) {
            // Deletes just the panes that were never passed to DlgAddPane. Those already passed,
            // including the one that failed, are not touched here.
            for (int32_t rest = index + 1; rest < 6; ++rest) delete panes[rest];
            return error;
        }
        selectRequestedPane(host, index);
    }
    // Modules are called after the six panes are in place, so they find a complete dialog; the
    // reference to it is lent for the duration of this function.
    LentObjectRef ref(DlgGetCurrentRecord());
    PreferenceHookBlock block{{0, 0, ref.ref(), 0}};
    callHookHandlers(-1, kHookDocumentPreferences, &block, 0, nullptr);
    return 0;
}

// Expects every pane to have confirmed, since it carries over whatever the block and its record
// hold at this point.
void applyDocumentPreferences(PreferenceDialogHost* host) {
    if (!documentInForce()) {
        setDocumentSettings(0, &host->block);
        saveDefaultPreferences();
        return;
    }
    DocumentRecord& document = *currentDocument();
    DocumentPreferences before{};
    // The old settings have to be packed before setDocumentSettings replaces them, or the step
    // would record the new state as the earlier one.
    if (host->recordSettingsStep) packDocumentPreferences(document, &before);
    setDocumentSettings(document.documentId, &host->block);
    if (host->recordSettingsStep) recordDocumentPreferencesStep(document, before);
    broadcastViewSettingNotice(document, 1);
    broadcastViewSettingNotice(document, 0);
    // Comes after the settings are stored, so the palette shows its numbers in the new units.
    if (host->refreshItemPanes) interfaceRefreshItemPane(kAllItemPanes, 0);
    broadcastDocumentChanged(document);
    setDocumentModifiedState(document, 1);
}
