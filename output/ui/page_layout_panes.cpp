/*
 * Handles the events of two print dialog panes, whose controls read and write the flag words of
 * the job's print settings directly, with no copy in between. Both handleEvent methods work alike:
 * defining the items comes first, set-up fills the popups and calls update(), and item hits go to
 * itemHit(), which changes the settings and then tells the dialog. update() works the other way,
 * from settings to controls, and also runs on refresh events. The layout pane keeps a snapshot of
 * the options that thumbnails and tiling switch off and puts them back from it.
 */
#include "output/ui/page_layout_panes.h"

#include "output/output_job.h"
#include "output/print_settings.h"
#include "output/sheet_placement.h"
#include "output/ui/dialog_settings.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/settings_bits.h"

namespace {

constexpr uint32_t kOutputSeparationsBit = 1u << 1;
constexpr uint32_t kGeneralNoThumbnails = 1u << 16;
// Lowest bits of the two-bit picture and quality fields: picture begins at bit 22 and quality
// takes bits 24 and 25.
constexpr uint32_t kOutputPictureShift = 22;
constexpr uint32_t kOutputQualityShift = 24;
constexpr uint32_t kOutputOption28 = 1u << 28;
constexpr uint32_t kOutputOption29 = 1u << 29;
// What thumbnails switch off beside tiling and marks: spreads and option 6.
constexpr uint32_t kThumbnailsClear = kOutputSpreads | kOutputOption6 | kOutputMarkStyleMask | kOutputTilingMask |
                                      kOutputAbsoluteOverlap;
// The limit given to the overlap field, 432 in 16.16 fixed form like the overlap setting itself.
constexpr Fixed kMostOverlap = 432 << 16;
// The strings that title item 4.
constexpr int32_t kBlankPagesText = 57, kBlankPlatesText = 58;
const int32_t kFlipTexts[4] = {82, 83, 84, 85};
const int32_t kTilingTexts[3] = {53, 54, 55};
const int32_t kPictureTexts[3] = {97, 98, 96};  // rows 0 to 2 hold the values 1, 2 and 0
const int32_t kQualityTexts[3] = {99, 100, 101};
// The two picture tables are each other's inverse and must change together with kPictureTexts: row
// 0 stores 1, and value 1 shows row 0 again.
const int32_t kPictureValueOfRow[3] = {1, 2, 0};
// Value 3 has no row of its own, so it maps to -1. Without this fourth entry a field holding 3
// would read past the table.
const int32_t kPictureRowOfValue[4] = {2, 0, 1, -1};

// A numeric field reports its edits as text changes as well as clicks, so both count as a hit.
bool isFieldHit(int32_t detail) { return detail == kHitClick || detail == kHitTextChanged; }
void enable(int16_t item, bool on) { DlgSetItemState(item, on ? kItemEnabled : kItemDisabled); }

}  // namespace

void sendRefreshPart(int32_t detail) {
    DialogRecord* dialog = nullptr;
    DlgGetContext(0, &dialog);
    DlgSendCommand(dialog, kDlgEventRefreshPart, -1, detail);
}

// Without a job or its settings the snapshot keeps its zero defaults, which stand for everything
// off.
SavedLayoutOptions saveLayoutOptions(OutputJob* job) {
    SavedLayoutOptions saved;
    saved.job = job;
    const PrintSettings* s = job ? job->settings() : nullptr;
    if (!s) return saved;
    // Fields with a shift are stored shifted down, so that setField() can put them back with the
    // same mask and shift. The page position is only masked and is therefore ORed back as it is.
    saved.tiling = static_cast<uint8_t>(field(s->outputFlags, kOutputTilingMask, kOutputTilingShift));
    saved.absoluteOverlap = (s->outputFlags & kOutputAbsoluteOverlap) != 0;
    saved.layoutOption = (s->outputFlags & kOutputLayoutOption) != 0;
    saved.option6 = (s->outputFlags & kOutputOption6) != 0;
    saved.option30 = (s->outputFlags & kOutputFitToPaper) != 0;
    saved.marks = static_cast<uint8_t>(field(s->outputFlags, kOutputMarkStyleMask, kOutputMarkStyleShift));
    saved.position = static_cast<uint8_t>(s->extraFlags & kExtraPagePositionMask);
    return saved;
}

// The snapshot is taken at construction, so that switching thumbnails off has values to restore
// even when the job came in with thumbnails already on.
PrintPageLayoutPane::PrintPageLayoutPane(OutputJob* job) : DialogPane(kDialogId), job_(job), saved_(saveLayoutOptions(job)) {}

void PrintPageLayoutPane::defineItems() {
    DlgDefineItem(1, DlgItemKind::label);
    DlgDefineItem(kPortrait, DlgItemKind::checkBox);
    DlgDefineItem(kLandscape, DlgItemKind::checkBox);
    DlgDefineItem(kLayoutOptionBox, DlgItemKind::checkBox);
    DlgDefineItem(kThumbnailsBox, DlgItemKind::checkBox);
    DlgDefineItem(kFlipLabel, DlgItemKind::label);
    DlgDefineItem(kFlipPopup, DlgItemKind::popup);
    DlgDefineItem(kTilingLabel, DlgItemKind::label);
    DlgDefineItem(kTilingPopup, DlgItemKind::popup);
    DlgDefineItem(kOverlapLabel, DlgItemKind::label);
    DlgDefineNumericItem(kOverlapField, 0, kMostOverlap, 116);
    DlgDefineItem(kAbsoluteOverlapBox, DlgItemKind::checkBox);
    DlgDefineItem(13, DlgItemKind::label);
}

// Brings the tiling controls in line with the settings. The popup's rows are in the order of the
// field's values, so the value serves as the row. It is separate from update() because a change of
// tiling touches only these items.
void PrintPageLayoutPane::updateTiling() {
    const PrintSettings& s = *job_->settings();
    const bool thumbnails = s.outputFlags & kOutputThumbnails;
    const uint32_t tiling = field(s.outputFlags, kOutputTilingMask, kOutputTilingShift);
    enable(kTilingLabel, !thumbnails);
    DlgSetItemValue(kTilingPopup, static_cast<int32_t>(tiling));
    enable(kTilingPopup, !(s.outputFlags & kOutputFitToPaper) && !thumbnails);
    // The overlap counts only for automatic tiling. The constant is shifted down because tiling
    // already holds the bare field value.
    const bool overlap = tiling == (kOutputAutomaticTiling >> kOutputTilingShift) && !thumbnails;
    for (int16_t item : {kOverlapLabel, kOverlapField, kAbsoluteOverlapBox}) enable(item, overlap);
    if (overlap) {
        DlgSetItemFixed(kOverlapField, s.tileOverlap);
        DlgSetCheck(kAbsoluteOverlapBox, s.outputFlags & kOutputAbsoluteOverlap);
    } else {
        // Only the display is emptied. The overlap setting keeps its value and shows again once
        // automatic tiling returns.
        DlgSetItemText(kOverlapField, "");
        DlgSetCheck(kAbsoluteOverlapBox, false);
    }
}

// The same option bit is titled for plates when separations are on and for pages otherwise, so the
// title has to follow the separations bit.
void PrintPageLayoutPane::updateLayoutOptionTitle() {
    const PrintSettings& s = *job_->settings();
    DlgSetItemText(kLayoutOptionBox, printDialogText(s.outputFlags & kOutputSeparationsBit ? kBlankPlatesText : kBlankPagesText));
}

// Rebuilds every control from the settings. It changes no setting, so refresh events may call it
// at any time once the popups are filled.
void PrintPageLayoutPane::update() {
    const PrintSettings& s = *job_->settings();
    const bool portrait = s.outputFlags & kOutputPortrait;
    DlgSetCheck(kPortrait, portrait);
    DlgSetCheck(kLandscape, !portrait);
    const bool thumbnails = s.outputFlags & kOutputThumbnails;
    DlgSetCheck(kLayoutOptionBox, s.outputFlags & kOutputLayoutOption);
    enable(kLayoutOptionBox, !thumbnails);
    DlgSetCheck(kThumbnailsBox, thumbnails);
    // Thumbnails cannot be switched while separations or spreads are on, or when the general flags
    // rule them out.
    enable(kThumbnailsBox, !(s.outputFlags & (kOutputSeparationsBit | kOutputSpreads)) &&
                               !(s.generalFlags & kGeneralNoThumbnails));
    const bool h = s.outputFlags & kOutputFlipHorizontal, v = s.outputFlags & kOutputFlipVertical;
    // Rows 0 to 3 mean none, horizontal, vertical and both; itemHit() decodes them the same way,
    // row 3 setting both bits.
    DlgSetItemValue(kFlipPopup, h && v ? 3 : h ? 1 : v ? 2 : 0);
    updateTiling();
    updateLayoutOptionTitle();
}

// Ends a change of layout: the other panes hear which part changed, then the dialog hears that a
// setting did. The 1 is passed on by itemHit() as its answer for a handled hit.
int32_t PrintPageLayoutPane::announce(int32_t detail) {
    sendRefreshPart(detail);
    notifyDialogSettingChanged();
    return 1;
}

// Carries one control's new state into the settings. Hits with a detail that does not change the
// control return 0 and leave the settings alone.
int32_t PrintPageLayoutPane::itemHit(const DialogEvent& event) {
    PrintSettings& s = *job_->settings();
    FlagsWord out(&s.outputFlags);
    switch (event.item) {
    case kPortrait:
    case kLandscape: {
        const bool wanted = event.item == kPortrait;
        const bool was = out & kOutputPortrait;
        // The two check boxes act as a pair of radio buttons. Both are set before the test for a
        // change, so that clicking the chosen one again leaves it checked.
        DlgSetCheck(kPortrait, wanted);
        DlgSetCheck(kLandscape, !wanted);
        if (was == wanted) return 1;
        setBit(out, kOutputPortrait, wanted);
        return announce(kRefreshOrientation);
    }
    case kLayoutOptionBox:
        if (event.detail != kHitClick) return 0;
        setBit(out, kOutputLayoutOption, DlgGetCheck(kLayoutOptionBox));
        notifyDialogSettingChanged();
        return 1;
    case kThumbnailsBox: {
        if (event.detail != kHitClick) return 0;
        const bool on = DlgGetCheck(kThumbnailsBox);
        // The snapshot is taken only on the step from off to on. Taken with thumbnails already on,
        // it would save the cleared options over the ones to be restored.
        if (on && !(out & kOutputThumbnails)) {
            saved_ = saveLayoutOptions(job_);
            // The options are cleared after the snapshot, never before it. The layout option is
            // forced on here, and update() then disables its box.
            out &= ~kThumbnailsClear;
            out |= kOutputLayoutOption | kOutputThumbnails;
            s.extraFlags &= ~kExtraPagePositionMask;
        } else if (!on && (out & kOutputThumbnails)) {
            // The way back: each saved field returns to its own bits, replacing whatever they hold
            // now, and the other bits of both words stay as they are.
            out &= ~kOutputThumbnails;
            setField(out, kOutputTilingMask, kOutputTilingShift, saved_.tiling);
            setBit(out, kOutputAbsoluteOverlap, saved_.absoluteOverlap);
            setBit(out, kOutputLayoutOption, saved_.layoutOption);
            setBit(out, kOutputOption6, saved_.option6);
            setField(out, kOutputMarkStyleMask, kOutputMarkStyleShift, saved_.marks);
            s.extraFlags = (s.extraFlags & ~kExtraPagePositionMask) | saved_.position;
        }
        // The announcement tells the other panes; update() is still needed here because clearing
        // or restoring the options changes several of this pane's own controls.
        announce(kRefreshThumbnails);
        update();
        return 1;
    }
    case kFlipPopup: {
        if (event.detail != kHitRowChosen) return 0;
        const int32_t row = DlgGetItemValue(kFlipPopup);
        setBit(out, kOutputFlipHorizontal, row == 1 || row == 3);
        setBit(out, kOutputFlipVertical, row == 2 || row == 3);
        return announce(kRefreshFlips);
    }
    case kTilingPopup: {
        if (event.detail != kHitRowChosen) return 0;
        // The value before the change decides about the page position. Only the steps between zero
        // and non-zero count: going from 1 to 2 must not save again, since the position bits are
        // already cleared and would overwrite the saved position with 0.
        const uint32_t before = field(out, kOutputTilingMask, kOutputTilingShift);
        const uint32_t now = static_cast<uint32_t>(DlgGetItemValue(kTilingPopup)) & 3;
        setField(out, kOutputTilingMask, kOutputTilingShift, now);
        // This pane does not answer to the kRefreshTiling detail it sends, so it updates its own
        // overlap items here.
        updateTiling();
        // Tiling and a page position exclude each other: the position comes back when
        // tiling goes off.
        if (before == 0 && now != 0) {
            saved_.position = static_cast<uint8_t>(s.extraFlags & kExtraPagePositionMask);
            s.extraFlags &= ~kExtraPagePositionMask;
        } else if (before != 0 && now == 0) {
            s.extraFlags = (s.extraFlags & ~kExtraPagePositionMask) | saved_.position;
        }
        return announce(kRefreshTiling);
    }
    case kOverlapField: {
        if (!isFieldHit(event.detail)) return 0;
        Fixed value = 0;
        // An empty or unreadable field leaves the last overlap in force. This also covers the text
        // that updateTiling() empties when the overlap does not apply.
        if (!DlgGetItemText(kOverlapField).empty() && DlgGetItemFixed(kOverlapField, &value) == noErr) s.tileOverlap = value;
        return announce(kRefreshTiling);
    }
    case kAbsoluteOverlapBox:
        if (event.detail != kHitClick) return 0;
        setBit(out, kOutputAbsoluteOverlap, DlgGetCheck(kAbsoluteOverlapBox));
        return announce(kRefreshTiling);
    default: return 0;
    }
}

int32_t PrintPageLayoutPane::handleEvent(DialogEvent& event) {
    // The other methods use job_->settings() without a test, so this guard must stay in front of
    // them. Without settings only the title is still answered.
    if (!job_ || !job_->settings()) return event.code == kDlgEventTitle ? describe(event) : 0;
    switch (event.code) {
    case kDlgEventTitle: return describe(event);
    case kDlgEventDefineItems: defineItems(); return 1;
    case kDlgEventSetUp:
        // The popups need their rows before update() can select one of them.
        fillPopupWithTexts(kFlipPopup, kFlipTexts, 4);
        fillPopupWithTexts(kTilingPopup, kTilingTexts, 3);
        update();
        return 1;
    case kDlgEventItemHit: return itemHit(event);
    // Refresh events return 0 even though they are acted on, unlike set-up and item definition,
    // which return 1.
    case kDlgEventRefresh + 1:
    case kDlgEventRefresh + 3:
    case kDlgEventRefresh + 9: update(); return 0;
    // A refresh of one part: 4, 5 and 6 rebuild the pane, 11 only the tiling items. Other details,
    // among them those this pane sends itself, change nothing here.
    case kDlgEventRefreshPart:
        if (event.value == 4 || event.value == 5) {
            update();
            updateLayoutOptionTitle();
        } else if (event.value == 6) {
            update();
        } else if (event.value == 11) {
            updateTiling();
        }
        return 0;
    default: return 0;
    }
}

void OutputOptionsPane::defineItems() {
    DlgDefineItem(1, DlgItemKind::label);
    DlgDefineItem(kPicturePopup, DlgItemKind::popup);
    DlgDefineItem(3, DlgItemKind::label);
    DlgDefineItem(kQualityPopup, DlgItemKind::popup);
    DlgDefineItem(kOption28Box, DlgItemKind::checkBox);
    DlgDefineItem(kOption29Box, DlgItemKind::checkBox);
    DlgDefineItem(7, DlgItemKind::label);
}

// Shows the output options. Quality and option 28 apply to PostScript printers only; for other
// printers they are shown blank and disabled while their settings keep their values. Unlike the
// layout pane's update(), this one can also change a setting.
void OutputOptionsPane::update() {
    PrintSettings& s = *job_->settings();
    DlgSetItemValue(kPicturePopup, kPictureRowOfValue[field(s.outputFlags, kOutputPictureModeMask, kOutputPictureShift)]);
    if (job_->isPostScriptPrinter()) {
        DlgSetItemValue(kQualityPopup, static_cast<int32_t>(field(s.outputFlags, 3u << kOutputQualityShift, kOutputQualityShift)));
        enable(kQualityPopup, true);
        DlgSetCheck(kOption28Box, s.outputFlags & kOutputOption28);
        enable(kOption28Box, true);
        if (s.outputFlags & kOutputHalftoneMask) {
            // This halftoning needs the option: it is set and cannot be cleared.
            s.outputFlags |= kOutputOption29;
            DlgSetItemState(kOption29Box, kItemDisabled);
        } else {
            enable(kOption29Box, true);
        }
    } else {
        // Row -1 selects nothing, so the popup does not suggest a quality that the printer would
        // not use.
        DlgSetItemValue(kQualityPopup, -1);
        enable(kQualityPopup, false);
        DlgSetCheck(kOption28Box, false);
        enable(kOption28Box, false);
        enable(kOption29Box, false);
    }
    // This check comes after the branches because the halftone case may just have set the bit.
    DlgSetCheck(kOption29Box, s.outputFlags & kOutputOption29);
}

// Stores the hit control's state. Cases that break out of the switch have accepted the hit and
// share the notification at the end; the others return 0 before it.
int32_t OutputOptionsPane::itemHit(const DialogEvent& event) {
    FlagsWord out(&job_->settings()->outputFlags);
    switch (event.item) {
    case kPicturePopup: {
        if (event.detail != kHitRowChosen) return 0;
        const int32_t row = DlgGetItemValue(kPicturePopup);
        // The range test guards the table: a popup without a selected row would otherwise index it
        // with a negative number.
        if (row >= 0 && row < 3) setField(out, kOutputPictureModeMask, kOutputPictureShift, kPictureValueOfRow[row]);
        break;
    }
    case kQualityPopup:
        if (event.detail != kHitRowChosen) return 0;
        // Quality needs no table, as its rows are in the order of its values. The mask keeps the
        // row within the two bits of the field.
        setField(out, 3u << kOutputQualityShift, kOutputQualityShift, static_cast<uint32_t>(DlgGetItemValue(kQualityPopup)) & 3);
        break;
    case kOption28Box:
        if (event.detail != kHitClick) return 0;
        setBit(out, kOutputOption28, DlgGetCheck(kOption28Box));
        break;
    case kOption29Box:
        if (event.detail != kHitClick) return 0;
        setBit(out, kOutputOption29, DlgGetCheck(kOption29Box));
        break;
    default: return 0;
    }
    notifyDialogSettingChanged();
    return 1;
}

int32_t OutputOptionsPane::handleEvent(DialogEvent& event) {
    // As in the layout pane, nothing past this guard tests the job or its settings again.
    if (!job_ || !job_->settings()) return event.code == kDlgEventTitle ? describe(event) : 0;
    switch (event.code) {
    case kDlgEventTitle: return describe(event);
    case kDlgEventDefineItems: defineItems(); return 1;
    case kDlgEventSetUp:
        fillPopupWithTexts(kPicturePopup, kPictureTexts, 3);
        fillPopupWithTexts(kQualityPopup, kQualityTexts, 3);
        update();
        return 1;
    case kDlgEventItemHit: return itemHit(event);
    case kDlgEventRefresh + 1:
    case kDlgEventRefresh + 3:
    case kDlgEventRefresh + 7:
    case kDlgEventRefresh + 9: update(); return 0;
    default: return 0;
    }
}
