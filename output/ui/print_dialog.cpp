/*
 * Runs the print dialog on a job whose settings it edits in place: the controls write straight
 * into the job, and OK then reads the pages a last time and commits. All events enter through
 * handleEvent, which builds the items, hands hits to itemHit and checks copies and pages before
 * OK. Options that a switch overrides wait in a SavedPrintOptions until the switch goes off. After
 * larger changes refreshOwnItems shows the settings anew, and commands sent to the dialog tell the
 * other panes. runPrintDialog wraps the run and asks for a file path once the dialog has gone.
 */
#include "output/ui/print_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/project_entries.h"
#include "modules/hook_bus.h"
#include "output/output_error.h"
#include "output/page_range.h"
#include "output/postscript_job.h"
#include "output/ui/colour_output_pages.h"
#include "output/ppd/printer_description_table.h"
#include "output/print_command_job.h"
#include "output/sheet_placement.h"
#include "output/ui/dialog_settings.h"
#include "output/ui/eps_option_pages.h"
#include "output/ui/font_download_list_page.h"
#include "output/ui/marks_pane.h"
#include "output/ui/output_dialog_pages.h"
#include "output/ui/output_information_pane.h"
#include "output/ui/page_layout_panes.h"
#include "output/ui/placement_preview.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/print_summary_pane.h"
#include "output/ui/printer_setup_page.h"
#include "output/ui/set_name_dialog.h"
#include "output/ui/settings_bits.h"
#include "resources/ui/dialog_frames.h"
#include "toolbox/alerts.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_texts.h"
#include "toolbox/numbered_names.h"
#include "toolbox/text_string.h"
#include "toolbox/ui/file_dialogs.h"

namespace {

constexpr int32_t kTitleText = 633;
constexpr size_t kTitleSize = 128;
constexpr int32_t kPrintFilePrompt = 166;
constexpr int32_t kSequenceAll = 163, kSequenceOdd = 164, kSequenceEven = 165;
// The sequence mask and kSequenceShift belong together: 0x180 covers bits 7 and 8, so a flags word
// with only 0x100 set holds sequence 2.
constexpr uint32_t kCollate = 1u << 5, kOption6 = 1u << 6, kSequenceMask = 0x180;
constexpr int kSequenceShift = 7;
constexpr int kTilingShift = 11;
// Fixed has 16 fraction bits, so 0x10000 is 1.0 and a count of copies times kOne is its Fixed
// value.
constexpr Fixed kOne = 0x10000;
// Refresh details: what the spreads and fit switches changed, and the own items' range.
constexpr int32_t kRefreshSpreads = 6, kRefreshFit = 11;
// PrintSummaryPane rebuilds on kDlgEventRefresh + 1 and + 3, written there as plain offsets.
// Change kRefreshPostScript or kRefreshSetApplied only together with its handleEvent.
constexpr uint32_t kRefreshPostScript = kDlgEventRefresh + 1, kRefreshOwnItems = kDlgEventRefresh + 2;
constexpr uint32_t kRefreshSetApplied = kDlgEventRefresh + 3, kRefreshPrinter = kDlgEventRefresh + 9;

// The scale as the field shows it: a whole percentage.
Fixed shownScale(const PrintSettings& s) {
    // The settings keep the inverse of the scale: 0x20000 (2.0) is shown as 50 %, and 0x18000
    // (1.5) gives 66.67, rounded to 67 %. A zero or negative inverse counts as 100 %, which also
    // keeps the division defined.
    const double percent = std::round(100.0 * 65536.0 / double(s.inverseScale > 0 ? s.inverseScale : kOne));
    return Fixed(std::lround(percent / 100.0 * 65536.0));
}

// Puts the document's name in place of the first "^1" in the title text. When the name can't be
// had, the marker is replaced with nothing, so it doesn't show in the title.
std::string dialogTitle(int32_t documentId) {
    StringRef name = 0;
    std::string documentName;
    if (getDocumentName(documentId, &name) == 0) {
        // The unique_ptr owns the String made here; the name is copied out before the block ends
        // and frees it.
        std::unique_ptr<const String> owned(String::fromRef(name));
        if (owned) documentName = std::string(owned->view());
    }
    std::string title = InterfaceStringText(kTitleText);
    if (const size_t at = title.find("^1"); at != std::string::npos) title.replace(at, 2, documentName);
    // The limit applies after the name is in, so a long document name is what gets shortened, to
    // 127 bytes in all.
    return CutToBytes(title, kTitleSize - 1);
}

// Finds the dialog through the current dialog context instead of a parameter, so it has to be
// called while that context is the print dialog's, as it is from the item handlers.
void sendToDialog(uint32_t code, intptr_t detail) {
    DialogRecord* dialog = nullptr;
    DlgGetContext(0, &dialog);
    DlgSendCommand(dialog, code, -1, detail);
}

}  // namespace

// Only reads the settings. The constructor takes this snapshot so that a switch turned off before
// it was ever turned on restores this job's values and not the defaults of the struct.
SavedPrintOptions savedPrintOptions(const PrintSettings& s) {
    const uint32_t flags = s.outputFlags, extra = s.extraFlags;
    SavedPrintOptions saved;
    saved.collate = (flags & kCollate) ? 1 : 0;
    saved.thumbnails = (flags & kOutputThumbnails) ? 1 : 0;
    saved.option6 = (flags & kOption6) ? 1 : 0;
    saved.pageSequence = int32_t(field(flags, kSequenceMask, kSequenceShift));
    saved.pagePosition = int32_t(extra & kExtraPagePositionMask);
    saved.tiling = int32_t(field(flags, kOutputTilingMask, kTilingShift));
    saved.inverseScale = s.inverseScale;
    return saved;
}

// With odd pages chosen (sequence 1, 0x80), switching on saves 1 and clears the bits, and
// switching off writes 0x80 back. Call it only when the state really changes: a second call with
// on would save the cleared values over the ones put aside.
void switchSpreads(PrintSettings& s, SavedPrintOptions& saved, bool on) {
    // FlagsWord works on the settings word itself through its address, which is why nothing is
    // written back at the end.
    FlagsWord flags(&s.outputFlags);
    setBit(flags, kOutputSpreads, on);
    if (on) {
        // The three values must be read before the line below clears their bits.
        saved.thumbnails = (flags & kOutputThumbnails) ? 1 : 0;
        saved.option6 = (flags & kOption6) ? 1 : 0;
        saved.pageSequence = int32_t(field(flags, kSequenceMask, kSequenceShift));
        flags &= ~(kOutputThumbnails | kOption6 | kSequenceMask);
    } else {
        setBit(flags, kOutputThumbnails, saved.thumbnails);
        setBit(flags, kOption6, saved.option6);
        setField(flags, kSequenceMask, kSequenceShift, uint32_t(saved.pageSequence));
    }
}

// Saves before it clears, like switchSpreads, and so must not be switched on twice in a row
// either. The print dialog passes restoreScale as false: switching on then leaves inverseScale
// alone here, and switching off sets it to 100 % whatever was saved.
void switchFitToPaper(PrintSettings& s, SavedPrintOptions& saved, bool on, bool restoreScale) {
    FlagsWord flags(&s.outputFlags), extra(&s.extraFlags);
    setBit(flags, kOutputFitToPaper, on);
    if (on) {
        saved.pagePosition = int32_t(extra & kExtraPagePositionMask);
        saved.tiling = int32_t(field(flags, kOutputTilingMask, kTilingShift));
        saved.inverseScale = s.inverseScale;
        flags &= ~kOutputTilingMask;
        // The page position starts at bit 0 of extraFlags, so its shift is 0.
        setField(extra, kExtraPagePositionMask, 0, kPositionCentred);
        if (restoreScale) s.inverseScale = kOne;
    } else {
        setField(extra, kExtraPagePositionMask, 0, uint32_t(saved.pagePosition));
        setField(flags, kOutputTilingMask, kTilingShift, uint32_t(saved.tiling));
        s.inverseScale = restoreScale ? saved.inverseScale : kOne;
    }
}

// Keeps both pointers without owning them: the job and the caller's byte must outlive the dialog.
PrintDialog::PrintDialog(PrintCommandJob* job, uint8_t* printRequested)
    : DialogPane(kDialogId), job_(job), printRequested_(printRequested) {
    saved_ = savedPrintOptions(*job_->settings());
    // This call also fills currentSet_. It stays in the body because currentSet_ is declared after
    // printSets_: from the initialiser list, the null default of currentSet_ would overwrite the
    // result.
    printSets_ = offeredSets(kPrintKindCode, job_->documentId(), &currentSet_);
}

// Defined here and not in the header, where PlacementPreview is only declared: the unique_ptr
// needs the complete type to delete it.
PrintDialog::~PrintDialog() = default;

void PrintDialog::defineItems() {
    DlgDefineItem(kPrint, DlgItemKind::button);
    DlgDefineItem(kCancel, DlgItemKind::button);
    DlgDefineItem(kKeepOnly, DlgItemKind::button);
    for (int16_t label : {12, 14, 16, 18, 20, 22}) DlgDefineItem(label, DlgItemKind::label);
    DlgDefineItem(kPrinterPopup, DlgItemKind::popup);
    DlgDefineItem(kSetPopup, DlgItemKind::popup);
    DlgSetItemFlags(kSetPopup, 0xC0000070);
    // The limits are Fixed values: 1 to 999 copies.
    DlgDefineNumericItem(kCopiesField, kOne, 999 * kOne, 100);
    DlgDefineTextChoiceItem(kPagesField);
    DlgDefineItem(kSequencePopup, DlgItemKind::popup);
    // A quarter to four times, which is 25 % to 400 %.
    DlgDefineNumericItem(kScaleField, kOne / 4, 4 * kOne, 101);
    for (int16_t box : {kCollateBox, kSpreadsBox, kOption6Box, kFitBox}) DlgDefineItem(box, DlgItemKind::checkBox);
    DlgDefineItem(kPageList, DlgItemKind::list);
    DlgDefineItem(kPages, DlgItemKind::paneArea);
    DlgDefineItem(kPropertiesButton, DlgItemKind::button);
    // The preview is made once and kept if the items are defined again. It must exist before its
    // items can be defined, and setUp later draws through it.
    if (!preview_) preview_ = std::make_unique<PlacementPreview>(job_);
    preview_->definePlacementItems();
}

void PrintDialog::fillPrinters() {
    DlgListClear(kPrinterPopup);
    // printerNames_ runs parallel to the popup's rows: entry i is the name of row i. choosePrinter
    // relies on this, so rows and names must be cleared and added together.
    printerNames_.clear();
    // Stays -1 when the job's printer is not among those the system offers, so that no row is
    // taken for it.
    int32_t selected = -1;
    for (const PrinterInfo& printer : systemPrinters()) {
        int32_t row = 0;
        DlgListAddRow(kPrinterPopup, kDlgRowEnd, &row);
        DlgListSetRowText(kPrinterPopup, row, printer.name);
        printerNames_.push_back(printer.name);
        if (printer.name == job_->printer().name) selected = row;
    }
    DlgListSelectRow(kPrinterPopup, selected);
}

// Fills the items in an order that matters: the current set is applied to the job first, then the
// panes are made on that job, and the own items are shown last from the final settings.
void PrintDialog::setUp() {
    fillPrinters();
    currentSetRow_ = fillSetPopup(kSetPopup, printSets_, currentSet_, printDialogText(kSetRowNone),
                                  printDialogText(kSetRowNewPrint));
    // Row 0 stands for no set, so there is something to apply only above it.
    if (currentSetRow_ > 0) applyOutputSettings(*job_, currentSet_, ownerOfSet(printSets_, currentSet_));
    DlgListClear(kPagesField);
    DlgListAddRow(kPagesField, kDlgRowEnd, nullptr);
    DlgListSetRowText(kPagesField, 0, printDialogText(18));
    // The field starts with the same text that readPages compares with to recognise all pages;
    // both must come from the same number.
    DlgSetItemText(kPagesField, printDialogText(18));
    DlgSetItemHelp(kSequencePopup, kSequenceHelp);
    DlgSetItemHelp(kScaleField, kScaleHelp);
    // A job with a fixed range takes its pages from the job in readPages, which then ignores this
    // field.
    if (job_->fixedRange) DlgSetItemState(kPagesField, kItemDisabled);
    // A count that is not positive leaves the field as it is; itemHit stores -1 for an empty one.
    if (job_->copies > 0) DlgSetItemFixed(kCopiesField, job_->copies * kOne);
    DlgListClear(kSequencePopup);
    // The order of the rows is the stored value: row 0 is all, 1 odd, 2 even. itemHit writes the
    // chosen row straight into the sequence bits.
    for (int32_t text : {kSequenceAll, kSequenceOdd, kSequenceEven}) {
        int32_t at = 0;
        DlgListAddRow(kSequencePopup, kDlgRowEnd, &at);
        DlgListSetRowText(kSequencePopup, at, printDialogText(text));
    }
    std::vector<DialogPane*> before{new PrinterSetupPage(job_), new PrintPageLayoutPane(job_), new ColourOutputPage(job_),
                                    new OutputOptionsPane(job_)};
    IntRect bounds{};
    // The font list page takes the rectangle of the page area in its constructor, so the area is
    // measured before that page is made.
    DlgGetItemRect(kPages, &bounds);
    before.push_back(new FontDownloadListPage(job_, bounds));
    before.push_back(new MarksPane(job_));
    addOutputDialogPages(kPages, kPageList, before, {new PostScriptOptionPage(job_), new PrintSummaryPane(job_), new OutputInformationPane(job_)},
                         kPrintKindCode, true);
    refreshOwnItems();
    DlgSetFocusItem(kCopiesField);
}

// Brings the dialog's own items in line with the settings and redraws the preview. Call it after
// code has changed settings behind the items, as a set, a switch or a new printer does.
void PrintDialog::refreshOwnItems() {
    PrintSettings& s = *job_->settings();
    const uint32_t flags = s.outputFlags;
    // Either option disables the page sequence and option 6; switchSpreads clears those two while
    // spreads are on.
    const bool spreadsOrThumbnails = flags & (kOutputSpreads | kOutputThumbnails);
    // Bits 7-8: 0 every page, 1 the odd ones, 2 and 3 the even ones.
    DlgListSelectRow(kSequencePopup, std::min<int32_t>(int32_t(field(flags, kSequenceMask, kSequenceShift)), 2));
    // Item 20 is the label just before the sequence popup and is enabled or disabled together with
    // it.
    DlgSetItemState(20, spreadsOrThumbnails ? kItemDisabled : kItemEnabled);
    DlgSetItemState(kSequencePopup, spreadsOrThumbnails ? kItemDisabled : kItemEnabled);
    DlgSetCheck(kOption6Box, flags & kOption6);
    DlgSetItemState(kOption6Box, spreadsOrThumbnails ? kItemDisabled : kItemEnabled);
    if (flags & kOutputFitToPaper) {
        // Must run before the scale is shown below, so that the field gives the scale as it stands
        // after fitting.
        job_->computeFittedScale();
        DlgSetItemState(kScaleField, kItemDisabled);
    } else {
        DlgSetItemState(kScaleField, kItemEnabled);
    }
    DlgSetItemFixed(kScaleField, shownScale(s));
    DlgSetCheck(kCollateBox, flags & kCollate);
    // Collating has a meaning only with more than one copy, so the box is disabled for one copy
    // and for no count.
    DlgSetItemState(kCollateBox, job_->copies > 1 ? kItemEnabled : kItemDisabled);
    if (job_->copies > 0) DlgSetItemFixed(kCopiesField, job_->copies * kOne);
    DlgSetCheck(kFitBox, flags & kOutputFitToPaper);
    DlgSetCheck(kSpreadsBox, flags & kOutputSpreads);
    // Thumbnails disable both fit and spreads, so these boxes can't be clicked until thumbnails
    // are off.
    const int32_t thumbnails = (flags & kOutputThumbnails) ? kItemDisabled : kItemEnabled;
    DlgSetItemState(kFitBox, thumbnails);
    DlgSetItemState(kSpreadsBox, thumbnails);
    // The preview is gone once closing has run, hence the test.
    if (preview_) preview_->setUpPlacementPane();
}

// Selects the printer of the chosen row in the job. If the job refuses it, the popup goes back to
// the earlier row and no pane is told.
void PrintDialog::choosePrinter() {
    const int32_t row = DlgGetItemInt(kPrinterPopup);
    // Name and kind are taken before selectPrinter, the name as a copy: the error path needs the
    // old name to find its row, and the last line compares the old kind with the new.
    const std::string previous = job_->printer().name;
    const bool wasPostScript = job_->isPostScriptPrinter();
    if (row < 0 || size_t(row) >= printerNames_.size()) return;
    try {
        job_->selectPrinter(printerNames_[size_t(row)]);
    } catch (const OutputError&) {
        // A printer the system no longer offers: the one before stays chosen.
        for (size_t i = 0; i < printerNames_.size(); ++i)
            if (printerNames_[i] == previous) DlgListSelectRow(kPrinterPopup, int32_t(i));
        return;
    }
    refreshOwnItems();
    // The detail is 1 only when the kind of printer changed: going from a PostScript printer to
    // another kind sends 1, from one PostScript printer to the next sends 0.
    sendToDialog(kRefreshPostScript, wasPostScript != job_->isPostScriptPrinter() ? 1 : 0);
}

// The last row makes a new set, the rows before it choose one. With four rows, 0 is no set, 1 and
// 2 are sets and 3 asks for a new one.
void PrintDialog::chooseSet() {
    const int32_t previousRow = currentSetRow_;
    const int32_t rows = DlgListRowCount(kSetPopup);
    const int32_t chosen = DlgGetItemInt(kSetPopup);
    currentSetRow_ = chosen;
    if (chosen < rows - 1) {
        // Takes the changed mark off the row being left; settingChanged may have set it there.
        markSetRow(kSetPopup, previousRow, false);
        if (chosen > 0) {
            if (OutputSettingsDocument* set = setOfRow(kSetPopup, chosen, printSets_))
                applyOutputSettings(*job_, set, ownerOfSet(printSets_, set));
            // Tells the other panes to read the settings again; the caller refreshes the dialog's
            // own items afterwards.
            sendToDialog(kRefreshSetApplied, 0);
            DlgListSetRowText(kSetPopup, 0, printDialogText(kSetRowChanged));
        }
        return;
    }
    OutputSettingsDocument* made = nullptr;
    // previousRow goes along because currentSetRow_ already holds the row for a new set by now.
    // When no set is added, the text of row 0 stays as it was.
    if (!addSetFromPopup(kSetPopup, printSets_, *job_, true, previousRow, &currentSetRow_, &made)) return;
    DlgListSetRowText(kSetPopup, 0, printDialogText(kSetRowChanged));
}

// Records that the settings no longer match the chosen row: row 0 changes its text, a set's row
// gets a mark. The last row, which makes a new set, and no selection at all are left alone.
void PrintDialog::settingChanged() {
    const int32_t row = DlgGetItemInt(kSetPopup);
    if (row == 0) DlgListSetRowText(kSetPopup, 0, printDialogText(kSetRowChanged));
    else if (row > 0 && row < DlgListRowCount(kSetPopup) - 1) markSetRow(kSetPopup, row, true);
}

// Returns 1 for a hit it has dealt with and 0 for one it leaves; handleEvent passes the value on
// as the event's result. Most items react to one kind of hit only, so other details for the same
// item fall through with 0.
int32_t PrintDialog::itemHit(const DialogEvent& event) {
    PrintSettings& s = *job_->settings();
    FlagsWord flags(&s.outputFlags), extra(&s.extraFlags);
    const bool activated = event.detail == kHitClick || event.detail == kHitTextChanged;
    const bool chosen = event.detail == kHitRowChosen;
    switch (event.item) {
    case kKeepOnly:
        if (event.detail != kHitClick) return 0;
        // Set before the dialog is ended as if by Print: the OK event then takes the common path
        // and reads keepOnly_ to tell the caller not to print.
        keepOnly_ = 1;
        DlgEndRunAsItem(kPrint);
        return 1;
    case kPrinterPopup:
        if (!chosen) return 0;
        choosePrinter();
        return 1;
    case kSetPopup:
        if (!chosen) return 0;
        chooseSet();
        refreshOwnItems();
        return 1;
    case kCopiesField: {
        if (!activated) return 0;
        Fixed value = 0;
        const bool empty = DlgGetItemText(kCopiesField).empty();
        // Text that gives no valid number leaves the job's last count in place; the check at OK
        // refuses it.
        if (!empty && DlgGetItemFixed(kCopiesField, &value) != noErr) return 1;
        // An empty field is stored as -1. Otherwise the shift drops the fraction, so 0x30000
        // becomes 3.
        job_->copies = empty ? int16_t(-1) : int16_t(value >> 16);
        if (job_->copies > 1) {
            setBit(flags, kCollate, saved_.collate);
            DlgSetCheck(kCollateBox, saved_.collate);
            DlgSetItemState(kCollateBox, kItemEnabled);
        } else {
            saved_.collate = (flags & kCollate) ? 1 : 0;
            setBit(flags, kCollate, false);
            DlgSetCheck(kCollateBox, false);
            DlgSetItemState(kCollateBox, kItemDisabled);
        }
        return 1;
    }
    case kPagesField: return 1;
    case kSequencePopup:
        if (!chosen) return 0;
        // The row number is the value of the two sequence bits, see the order of the rows in
        // setUp.
        setField(flags, kSequenceMask, kSequenceShift, uint32_t(DlgGetItemInt(kSequencePopup)));
        notifyDialogSettingChanged();
        return 1;
    case kScaleField: {
        // Leaving the field shows the scale the settings keep.
        if (event.detail == kHitFieldLeft) {
            DlgSetItemFixed(kScaleField, shownScale(s));
            return 1;
        }
        if (!activated) return 0;
        Fixed value = 0;
        // A half-typed or invalid number keeps the last good scale, and the test for a positive
        // value keeps zero out of the division.
        if (!DlgGetItemText(kScaleField).empty() && DlgGetItemFixed(kScaleField, &value) == noErr && value > 0) {
            // Stored as the inverse: 50 % is 0x8000 and becomes 0x20000.
            s.inverseScale = FixedDivide(kOne, value);
            if (preview_) preview_->setUpPlacementPane();
            notifyDialogSettingChanged();
        }
        return 1;
    }
    case kCollateBox:
        if (event.detail != kHitClick) return 0;
        setBit(flags, kCollate, DlgGetCheck(kCollateBox));
        // Keeps the saved value equal to the user's click, since the copies field restores
        // collating from it.
        saved_.collate = (flags & kCollate) ? 1 : 0;
        notifyDialogSettingChanged();
        return 1;
    case kSpreadsBox: {
        if (event.detail != kHitClick) return 0;
        switchSpreads(s, saved_, DlgGetCheck(kSpreadsBox));
        // The own items come first, then the command tells the other panes. handleEvent ignores
        // this part number, so the own items are not refreshed twice.
        refreshOwnItems();
        sendToDialog(kDlgEventRefreshPart, kRefreshSpreads);
        notifyDialogSettingChanged();
        return 1;
    }
    case kOption6Box:
        if (event.detail != kHitClick) return 0;
        setBit(flags, kOption6, DlgGetCheck(kOption6Box));
        notifyDialogSettingChanged();
        return 1;
    case kFitBox: {
        if (event.detail != kHitClick) return 0;
        switchFitToPaper(s, saved_, DlgGetCheck(kFitBox), false);
        refreshOwnItems();
        sendToDialog(kDlgEventRefreshPart, kRefreshFit);
        notifyDialogSettingChanged();
        return 1;
    }
    case kPageList:
        if (!chosen) return 0;
        showChosenOutputPage(kPages, kPageList);
        return 1;
    case kPropertiesButton:
        if (event.detail != kHitClick) return 0;
        try {
            if (job_->showPrinterProperties()) {
                // Sent only when the properties call reports true; an error is shown and leaves
                // the dialog open.
                sendToDialog(kRefreshPrinter, 0);
                refreshOwnItems();
            }
        } catch (const OutputError& e) {
            ShowErrorMessage(e.code());
        }
        return 1;
    default:
        // The preview's buttons lie in one range of item numbers, and it handles their hits
        // itself.
        if (event.item >= PlacementPreview::kFirstModuleButton && event.item <= PlacementPreview::kLegendButton && preview_)
            return preview_->placementItemHit(event);
        return 0;
    }
}

// Returns 0 or the code of a message. It runs twice on the way out: first as the check, whose code
// keeps the dialog open, then with applying true. Only the fixed range looks at applying; typed
// pages are set in the job on both passes.
int32_t PrintDialog::readPages(bool applying) {
    if (job_->fixedRange) {
        if (applying) {
            // Room for the head and exactly one entry, matching the count of 1 in the head.
            Handle list = HandleNewClear(int32_t(sizeof(PageRangeHead) + sizeof(PageRangeEntry)));
            if (!list) return memFullErr;
            PageRangeHead head{1, 0};
            // The last page is included: first page 4 with 3 pages gives 4 + 3 - 1 = 6.
            const int16_t last = int16_t(job_->spreadFirstPage + job_->spreadPageCount - 1);
            PageRangeEntry entry{job_->spreadFirstPage, last};
            std::memcpy(*list, &head, sizeof head);
            std::memcpy(reinterpret_cast<uint8_t*>(*list) + sizeof head, &entry, sizeof entry);
            job_->setPageRanges(list);
            HandleDisposeClear(&list);
        } else {
            job_->setAllPages();
        }
        return 0;
    }
    const std::string text = DlgGetItemText(kPagesField);
    if (text.empty()) return kPagesMissingMessage;
    // The untouched field still holds the text for all pages, which is a word and not a range, so
    // it must be caught before parsing.
    if (text == printDialogText(18)) {
        job_->setAllPages();
        return 0;
    }
    Handle list;
    // list has no value until the parser sets it, so it is used and disposed only after a result
    // of 0.
    if (const int32_t code = parsePageRange(text.c_str(), &list); code != 0) return code;
    // Text that parses to no range at all means all pages.
    if (pageRangeCount(list) > 0) job_->setPageRanges(list);
    else job_->setAllPages();
    HandleDisposeClear(&list);
    return 0;
}

void PrintDialog::closing() {
    unloadPrinterDescription();
    // Cancelled means that neither OK nor the button that only keeps the settings ended the
    // dialog; the hook gets both facts.
    const bool cancelled = !accepted_ && keepOnly_ == 0;
    raiseOutputDialogHook(kHookOutputDialogClosed, job_->documentId(), kPrintKindCode, cancelled ? 1 : 0, keepOnly_);
    preview_.reset();
    printerNames_.clear();
}

// Routes the dialog's events. The result is cleared first, so an event that sets none reports 0
// and not a leftover value.
int32_t PrintDialog::handleEvent(DialogEvent& event) {
    event.result = 0;
    followKeptFrame(event, dialog(), kDialogId);
    switch (event.code) {
    case kDlgEventTitle: return describe(event, dialogTitle(job_->documentId()), true);
    case kDlgEventDefineItems: defineItems(); return 1;
    case kDlgEventBeforeSetUp:
        raiseOutputDialogHook(kHookOutputDialogOpened, job_->documentId(), kPrintKindCode, 0, 0);
        return 1;
    case kDlgEventSetUp: setUp(); return 1;
    case kDlgEventItemEarly:
    case kDlgEventItemHit: event.result = itemHit(event); return event.result;
    case kDlgEventFieldLeft:
        if (event.item == kScaleField) DlgSetItemFixed(kScaleField, shownScale(*job_->settings()));
        return 1;
    case kDlgEventSettingChanged: settingChanged(); return 0;
    case kRefreshOwnItems: refreshOwnItems(); return 0;
    case kDlgEventRefreshPart:
        // The dialog's own part numbers, 6 for spreads and 11 for fit, are left out because
        // itemHit has already refreshed the items when it sends them.
        if (event.value >= 8 && event.value <= 18 && event.value != 11 && event.value != 14) refreshOwnItems();
        return 0;
    case kDlgEventCheckOk: {
        // Copies outside 1 to 999 (or no number) would print the count kept before.
        Fixed copies = 0;
        if (!DlgGetItemText(kCopiesField).empty() && DlgGetItemFixed(kCopiesField, &copies) != noErr) {
            DlgSetFocusItem(kCopiesField);
            AlertBeep();
            event.result = kDlgRefuse;
            return 1;
        }
        const int32_t code = readPages(false);
        if (code != 0) {
            DlgSetFocusItem(kPagesField);
            ShowErrorMessage(code);
            event.result = kDlgRefuse;
        }
        return 1;
    }
    case kDlgEventOk:
        // The text passed the check just before; should it fail now, the job falls back to all
        // pages and doesn't keep an older range.
        if (readPages(true) != 0) job_->setAllPages();
        accepted_ = true;
        // The byte is optional. It gets 1 for printing and 0 for keeping the settings only.
        if (printRequested_) *printRequested_ = keepOnly_ == 0 ? 1 : 0;
        // Comes last, so that the committed job holds the page range just read.
        job_->commit();
        return 1;
    case kDlgEventClose: closing(); return 0;
    default: return 0;
    }
}

bool runPrintDialog(PrintCommandJob& job) {
    uint8_t print = 0;
    {
        // The block destroys the dialog before the save dialog can open.
        PrintDialog dialog(&job, &print);
        int32_t result = 1;
        DlgRunModal2(&dialog, &result);
        // Both conditions count: keeping the settings ends the run through the same OK path but
        // leaves the byte at 0.
        if (result != 2 || print != 1) return false;
    }
    // Printing to file asks where the PostScript goes, offering the document's title; no
    // file chosen prints nothing.
    if (job.printer().name == kPrintToFilePrinter && job.outputPath.empty())
        return askPrintToFile(printToFileName(job.documentId()), &job.outputPath);
    return true;
}

bool askPrintToFile(const std::string& defaultName, std::string* path) {
    // Works on a copy, so a cancelled save dialog leaves the caller's path unchanged.
    std::string chosen = defaultName;
    if (!FileSaveDialog(printDialogText(kPrintFilePrompt), ".ps", &chosen)) return false;
    *path = chosen;
    return true;
}
