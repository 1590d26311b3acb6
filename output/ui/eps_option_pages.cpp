/*
 * Lets the user edit the EPS format and the PostScript option directly in the job's records,
 * without a copy to cancel from. On set-up each page fills its popups and then shows the job's
 * values; a refresh command shows them again after another part of the dialog has changed them. An
 * edit goes the other way: the item hit writes the field or flag and then notifies the dialog, so
 * that the set popup can mark the settings as changed.
 */
#include "output/ui/eps_option_pages.h"

#include <initializer_list>

#include "output/output_job.h"
#include "output/print_settings.h"
#include "output/sheet_placement.h"
#include "output/ui/dialog_settings.h"
#include "output/ui/page_layout_panes.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/settings_bits.h"
#include "toolbox/fixed_math.h"

namespace {

// 1.0 in 16.16 fixed point.
constexpr Fixed kOne = 0x10000;
// The rows of the two EPS choices (the data format and the preview quality) and of the
// PostScript option.
const std::initializer_list<int32_t> kOption20Texts = {159, 156, 155};
const std::initializer_list<int32_t> kOption22Texts = {99, 100, 101};
const std::initializer_list<int32_t> kPostScriptOptionTexts = {104, 105};
constexpr int32_t kOption20Help = 141, kOption22Help = 132, kPostScriptOptionHelp = 2005;

// Row n shows the n-th text, and its index is the value the pages store. The order of the lists
// above is therefore part of the meaning of kept settings.
void fillPopup(int16_t popup, std::initializer_list<int32_t> texts) {
    DlgListClear(popup);
    for (int32_t text : texts) {
        int32_t row = 0;
        DlgListAddRow(popup, kDlgRowEnd, &row);
        DlgListSetRowText(popup, row, printDialogText(text));
    }
}

// The scale the settings keep as its reciprocal; a record without one is at full size.
Fixed scaleOf(const PrintSettings& s) { return s.inverseScale > 0 ? FixedDivide(kOne, s.inverseScale) : kOne; }


}  // namespace

void EpsFormatPage::defineItems() {
    for (int16_t label : {1, 3, 5, 9}) DlgDefineItem(label, DlgItemKind::label);
    DlgDefineNumericItem(kScaleField, kEpsSmallestScale, kEpsLargestScale, 101);
    DlgDefineItem(kOption20Popup, DlgItemKind::popup);
    DlgDefineItem(kOption22Popup, DlgItemKind::popup);
    DlgDefineItem(kFlag3Box, DlgItemKind::checkBox);
    DlgDefineItem(kSpreadsBox, DlgItemKind::checkBox);
}

// Reads both records without a check, relying on handleEvent to have turned away a job that lacks
// either.
void EpsFormatPage::refresh() {
    const PrintSettings& s = *job_->settings();
    const EpsOptions& e = *job_->epsOptions();
    DlgSetItemFixed(kScaleField, scaleOf(s));
    DlgSetCheck(kSpreadsBox, e.epsFlags & kEpsSpreadsFlag);
    DlgSetCheck(kFlag3Box, e.epsFlags & kEpsFlag3);
    DlgSetItemValue(kOption20Popup, e.option20);
    DlgSetItemValue(kOption22Popup, e.option22);
}

int32_t EpsFormatPage::itemHit(const DialogEvent& event) {
    PrintSettings& s = *job_->settings();
    EpsOptions& e = *job_->epsOptions();
    bool spreads = false;
    switch (event.item) {
    case kScaleField: {
        if (event.detail != kHitClick && event.detail != kHitTextChanged) return 0;
        Fixed value = 0;
        // An empty field or one outside the limits changes nothing.
        if (DlgGetItemText(kScaleField).empty() || DlgGetItemFixed(kScaleField, &value) != noErr || value <= 0) return 1;
        // The field holds the scale and the record its reciprocal: 0.5 (0x8000) is stored as 2.0
        // (0x20000), and scaleOf turns that back into 0x8000. The test above also keeps zero out
        // of this division.
        s.inverseScale = FixedDivide(kOne, value);
        break;
    }
    case kOption20Popup:
    case kOption22Popup: {
        if (event.detail != kHitRowChosen) return 0;
        // The row index goes into the record unchanged; one branch serves both popups, told apart
        // by the item.
        const auto row = static_cast<int16_t>(DlgGetItemInt(event.item));
        (event.item == kOption20Popup ? e.option20 : e.option22) = row;
        break;
    }
    case kFlag3Box: setBit(FlagsWord(&e.epsFlags), kEpsFlag3, DlgGetCheck(kFlag3Box)); break;
    // The choice is kept in two records, the EPS flags and the output flags. They must be written
    // together, since refresh reads the first and would not show a difference.
    case kSpreadsBox: {
        const bool on = DlgGetCheck(kSpreadsBox);
        setBit(FlagsWord(&e.epsFlags), kEpsSpreadsFlag, on);
        setBit(FlagsWord(&s.outputFlags), kOutputSpreads, on);
        spreads = true;
        break;
    }
    default: return 0;
    }
    // Reached only when something was written; the early returns above skip it, so an unusable
    // scale does not mark the settings as changed.
    notifyDialogSettingChanged();
    // Sent once both flags are written, so that whatever answers it reads the new state.
    if (spreads) sendRefreshPart(kRefreshEpsSpreads);
    return 1;
}

int32_t EpsFormatPage::handleEvent(DialogEvent& event) {
    // Answered before the job is checked, so a page can give its title without one.
    if (event.code == kDlgEventTitle) return describe(event);
    if (!job_ || !job_->settings() || !job_->epsOptions()) return 0;
    switch (event.code) {
    case kDlgEventDefineItems: defineItems(); return 1;
    case kDlgEventSetUp:
        // Rows come before refresh, which selects among them by index.
        fillPopup(kOption20Popup, kOption20Texts);
        fillPopup(kOption22Popup, kOption22Texts);
        DlgSetItemHelp(kOption20Popup, kOption20Help);
        DlgSetItemHelp(kOption22Popup, kOption22Help);
        refresh();
        return 1;
    case kDlgEventRefresh: refresh(); return 1;
    case kDlgEventItemHit: return itemHit(event);
    default: return 0;
    }
}

// For a printer that is not PostScript the items are greyed and the popup keeps its last row; the
// stored bits are not touched.
void PostScriptOptionPage::refresh() {
    const bool postScript = job_->isPostScriptPrinter();
    for (int16_t item : {kLabel, kOptionPopup}) DlgSetItemState(item, postScript ? kItemEnabled : kItemDisabled);
    if (postScript)
        DlgSetItemValue(kOptionPopup, int32_t((job_->settings()->extraFlags & kExtraPostScriptOptionMask) >> kExtraPostScriptOptionShift));
}

int32_t PostScriptOptionPage::handleEvent(DialogEvent& event) {
    if (event.code == kDlgEventTitle) return describe(event);
    if (!job_ || !job_->settings()) return 0;
    switch (event.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(kLabel, DlgItemKind::label);
        DlgDefineItem(kOptionPopup, DlgItemKind::popup);
        DlgDefineItem(3, DlgItemKind::label);
        return 1;
    case kDlgEventSetUp:
        fillPopup(kOptionPopup, kPostScriptOptionTexts);
        DlgSetItemHelp(kOptionPopup, kPostScriptOptionHelp);
        refresh();
        return 1;
    // The page has a single state to show, so these three refresh codes are treated alike.
    case kDlgEventRefresh:
    case kDlgEventRefresh + 1:
    case kDlgEventRefresh + 3: refresh(); return 1;
    case kDlgEventItemHit: {
        if (event.item != kOptionPopup || event.detail != kHitRowChosen) return 0;
        FlagsWord flags(&job_->settings()->extraFlags);
        // Three bits are kept, so a row value outside 0 to 7 cannot spill into the neighbouring
        // flags.
        const auto row = static_cast<uint32_t>(DlgGetItemInt(kOptionPopup)) & 7u;
        // The option's bits are cleared before the new ones go in; without that, going from row 1
        // to row 0 would leave the old bit set. The other extra flags are preserved.
        flags = (flags & ~kExtraPostScriptOptionMask) | row << kExtraPostScriptOptionShift;
        notifyDialogSettingChanged();
        return 1;
    }
    default: return 0;
    }
}
