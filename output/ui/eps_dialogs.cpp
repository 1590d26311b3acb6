/*
 * Runs the set-up of an EPS export: a modal pane that takes a page label and a stored style, and a
 * second modal dialog, opened from it, that edits the same job in detail. Both apply a chosen set
 * straight to the job, so the pane copies the settings before opening the options dialog and
 * writes them back on cancel. The two share the set list, the noted set and the edited and
 * save-now bytes, which the pane passes by pointer. The page reaches the job when the pane is
 * accepted, after a check that refuses a label naming no page.
 */
#include "output/ui/eps_dialogs.h"

#include <cstring>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/project_entries.h"
#include "modules/hook_bus.h"
#include "output/page_range.h"
#include "output/print_command_job.h"
#include "output/print_settings.h"
#include "output/ui/dialog_settings.h"
#include "output/ui/eps_option_pages.h"
#include "output/ui/font_download_list_page.h"
#include "output/ui/marks_pane.h"
#include "output/ui/output_dialog_pages.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/set_name_dialog.h"
#include "output/ui/settings_summary_pane.h"
#include "output/ui/colour_output_pages.h"
#include "resources/ui/dialog_frames.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/file_dialogs.h"

namespace {

// The rows of the options popup: the three values of EpsOptions' option18.
constexpr int32_t kOptionRowTexts[] = {155, 156, 159};
constexpr int32_t kEpsFilePrompt = 167;
constexpr int32_t kEpsOptionHelp = 2500;
// The second code is for what depends on the PostScript option: PostScriptOptionPage and
// FontDownloadListPage answer it, EpsFormatPage does not.
constexpr uint32_t kRefreshEps = kDlgEventRefresh, kRefreshPostScript = kDlgEventRefresh + 1;

struct ClosedHookBlock {
    uint32_t reserved[2] = {};
    uint8_t notAccepted = 0;
    uint8_t rest[7] = {};
};
// Two 4-byte words, the flag and 7 more bytes make 16, which puts notAccepted at byte 8; a new
// field has to come out of rest.
static_assert(sizeof(ClosedHookBlock) == 16);

// Set by the pane's constructor and cleared by its destructor; it does not own the pane.
EpsPane* gCurrentPane = nullptr;

// The label of a document page: its stored label, else its number as the page shows it.
std::string labelOfPage(int32_t documentId, int16_t page) {
    DocumentRecord* record = layoutRecordOfId(documentId);
    if (!record) return std::string();
    char buffer[kPageRangeTextSize] = {};
    // A failed lookup and an empty stored label both fall back to the formatted number.
    if (pageLabelText(*record, page, buffer, false) != 0 || !buffer[0]) formatPageNumber(*record, page, buffer);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

// The page a label names (the first of a range), 0 when it names none.
int16_t pageOfLabel(const char* label) {
    Handle list;
    // An empty label is turned away before parsing; a list that parsed is disposed of below, once
    // its first entry has been read.
    if (!label[0] || parsePageRange(label, &list) != 0) return 0;
    const int16_t page = pageRangeCount(list) > 0 ? pageRangeEntry(list, 0).first : int16_t(0);
    HandleDisposeClear(&list);
    return page;
}

// The row index is itself the value kept in option18, so row 2 shows text 159 and stores 2.
// Reordering the texts would change what stored settings mean.
void fillOptionRows(int16_t popup) {
    DlgListClear(popup);
    for (int32_t text : kOptionRowTexts) {
        int32_t row = 0;
        DlgListAddRow(popup, kDlgRowEnd, &row);
        DlgListSetRowText(popup, row, printDialogText(text));
    }
}

}  // namespace

bool EpsJobAdapter::acceptsPlate(int32_t kind) { return documentAcceptsPlate(job_->documentId(), kind); }
std::string EpsJobAdapter::colourName(int16_t colourId) { return documentColourName(job_->documentId(), colourId); }

// The options dialog.

void EpsOptionsDialog::setUp() {
    fillOptionRows(kOptionPopup);
    // Needs the rows added just above; the stored value is used directly as the row.
    DlgListSelectRow(kOptionPopup, job_->epsOptions()->option18);
    DlgSetItemHelp(kOptionPopup, kEpsOptionHelp);
    const std::string first = printDialogText(*settingsMarked_ ? kSetRowChanged : kSetRowNone);
    currentSetRow_ = fillSetPopup(kSetPopup, *sets_, *selectedSet_, first, printDialogText(kSetRowNewEps));
    // The font list page stretches its list to this area, so the rectangle is read before the
    // pages are made.
    IntRect bounds{};
    DlgGetItemRect(kPages, &bounds);
    addOutputDialogPages(kPages, kPageList,
                         {new EpsFormatPage(job_), new EpsColourPage(job_), new FontDownloadListPage(job_, bounds), new MarksPane(job_)},
                         {new PostScriptOptionPage(job_), new SettingsSummaryPane(job_)}, kEpsKindCode, false);
}

// Row 0 tells the state of the settings, the last row makes a new set, and the sets lie between.
// With four rows, 1 and 2 are sets and 3 is the new one. Choosing a set overwrites the job's
// settings at once; cancelling is undone by EpsPane::openOptions from its copies.
void EpsOptionsDialog::chooseSet() {
    const int32_t previousRow = currentSetRow_;
    const int32_t rows = DlgListRowCount(kSetPopup);
    const int32_t chosen = DlgGetItemInt(kSetPopup);
    currentSetRow_ = chosen;
    if (chosen < rows - 1) {
        // Takes off the changed mark that a kDlgEventSettingChanged may have put on the row being
        // left.
        markSetRow(kSetPopup, previousRow, false);
        OutputSettingsDocument* set = setOfRow(kSetPopup, chosen, *sets_);
        // A row without a set, such as row 0, leaves the job's settings as they are and just
        // forgets the selected set.
        if (!set) {
            *selectedSet_ = nullptr;
            return;
        }
        applyOutputSettings(*job_, set, ownerOfSet(*sets_, set));
        // The set may have brought another option18, and this popup belongs to the dialog rather
        // than to a page, so the refresh sent next does not update it.
        DlgListSelectRow(kOptionPopup, job_->epsOptions()->option18);
        // The pages re-read the job here. The selected set is noted afterwards, because the
        // dialog's own kDlgEventSettingChanged case nulls it.
        DlgSendCommand(nullptr, kRefreshEps, -1, 0);
        *selectedSet_ = set;
    } else {
        // A set made here carries no font options.
        OutputSettingsDocument* made = nullptr;
        // On false nothing is marked or selected. The previous row goes in with the address of
        // currentSetRow_, so that the call can set the row again.
        if (!addSetFromPopup(kSetPopup, *sets_, *job_, false, previousRow, &currentSetRow_, &made)) return;
        if (made) *selectedSet_ = made;
    }
    // The byte set below is the pane's edited_, so the pane's popup also shows the changed text in
    // row 0 when it is refilled.
    DlgListSetRowText(kSetPopup, 0, printDialogText(kSetRowChanged));
    *settingsMarked_ = 1;
}

int32_t EpsOptionsDialog::itemHit(const DialogEvent& event) {
    switch (event.item) {
    case kSetPopup:
        if (event.detail != kHitRowChosen) return 0;
        chooseSet();
        return 1;
    case kOptionPopup: {
        if (event.detail != kHitRowChosen) return 0;
        const int32_t row = DlgGetItemInt(kOptionPopup);
        // Rows 0 to 2 are accepted; with no row chosen the stored option stays as it was.
        if (row >= 0 && row < int32_t(std::size(kOptionRowTexts))) job_->epsOptions()->option18 = int16_t(row);
        // This reaches the panes inside kPages, while the notification after it goes to the whole
        // dialog and makes handleEvent mark the set row.
        DlgSendToPanes(kPages, kRefreshPostScript, -1, 0);
        notifyDialogSettingChanged();
        return 1;
    }
    case kPageList:
        if (event.detail != kHitRowChosen) return 0;
        showChosenOutputPage(kPages, kPageList);
        return 1;
    // The byte is set before the run ends because openOptions reads it as soon as the modal run
    // returns. Ending as kAccept keeps that function from restoring the old settings.
    case kSaveNow:
        if (event.detail != kHitClick) return 0;
        *saveNow_ = 1;
        DlgEndRunAsItem(kAccept);
        return 1;
    default: return 0;
    }
}

int32_t EpsOptionsDialog::handleEvent(DialogEvent& event) {
    event.result = 0;
    // Runs for every event, ahead of the switch, including those the switch does not handle.
    followKeptFrame(event, dialog(), kDialogId);
    switch (event.code) {
    case kDlgEventTitle: return describe(event, std::string(), true);
    case kDlgEventDefineItems:
        for (int16_t button : {kAccept, kCancel, kSaveNow}) DlgDefineItem(button, DlgItemKind::button);
        DlgDefineItem(3, DlgItemKind::label);
        DlgDefineItem(5, DlgItemKind::label);
        DlgDefineItem(kSetPopup, DlgItemKind::popup);
        DlgDefineItem(kOptionPopup, DlgItemKind::popup);
        DlgDefineItem(kPages, DlgItemKind::paneArea);
        DlgDefineItem(kPageList, DlgItemKind::list);
        return 1;
    case kDlgEventBeforeSetUp:
        if (countHookHandlers(kHookEpsOptionsOpened) > 0) {
            ClosedHookBlock block;
            callHookHandlers(kHookAllModules, kHookEpsOptionsOpened, &block, 0, nullptr);
        }
        return 1;
    case kDlgEventSetUp: setUp(); return 1;
    case kDlgEventItemHit: event.result = itemHit(event); return event.result;
    // A changed setting means the job no longer equals a stored set, so the selected set is nulled
    // whichever row is current. A set's row stays chosen and gets a mark; on row 0 the text
    // changes and the caller's byte is set.
    case kDlgEventSettingChanged: {
        const int32_t row = DlgGetItemInt(kSetPopup);
        if (row > 0 && row < DlgListRowCount(kSetPopup) - 1) {
            markSetRow(kSetPopup, row, true);
        } else if (row == 0) {
            DlgListSetRowText(kSetPopup, 0, printDialogText(kSetRowChanged));
            *settingsMarked_ = 1;
        }
        *selectedSet_ = nullptr;
        return 0;
    }
    case kDlgEventOk:
        accepted_ = true;
        job_->commit();
        return 1;
    // accepted_ is still false here unless kDlgEventOk came first, and that is how the hook learns
    // of a cancel.
    case kDlgEventClose: {
        ClosedHookBlock block;
        block.notAccepted = accepted_ ? 0 : 1;
        callHookHandlers(kHookAllModules, kHookEpsOptionsClosed, &block, 0, nullptr);
        return 0;
    }
    default: return 0;
    }
}

// The pane.

EpsPane::EpsPane(EpsSetUpJob* job, uint8_t* commitFlag) : DialogPane(kDialogId), job_(job), commitFlag_(commitFlag) {
    gCurrentPane = this;
    // currentSet_ gets its value from this call alone; setUp later selects it and applies it to
    // the job.
    styles_ = offeredSets(kEpsKindCode, job_->documentId(), &currentSet_);
}

EpsPane::~EpsPane() {
    // A newer pane may have taken the pointer over, and destroying an older one must not clear it.
    if (gCurrentPane == this) gCurrentPane = nullptr;
}

EpsPane* currentEpsPane() { return gCurrentPane; }

void EpsPane::fillStyles(const OutputSettingsDocument* select) {
    fillSetPopup(kStylePopup, styles_, select, printDialogText(edited_ ? kSetRowChanged : kSetRowNone), std::string());
}

void EpsPane::setUp() {
    bool fixed = false;
    int16_t first = 1, last = 1;
    // The first page of the job's range becomes the suggested label; the other two values are not
    // used.
    job_->pageRange(&fixed, &first, &last);
    const std::string label = labelOfPage(job_->documentId(), first);
    // Copies at most 63 characters; the buffer starts zeroed, so its last byte remains the
    // terminator.
    std::strncpy(pageLabel_, label.c_str(), sizeof pageLabel_ - 1);
    DlgSetItemText(kPageLabel, pageLabel_);
    fillStyles(currentSet_);
    // Without an owner there is no set to apply, and the job keeps the settings it came with.
    if (ResourceTables* owner = ownerOfSet(styles_, currentSet_)) {
        EpsJobAdapter adapter(job_);
        applyOutputSettings(adapter, currentSet_, owner);
    }
}

void EpsPane::openOptions() {
    // What Cancel in the options dialog gives back, byte for byte.
    const PrintSettings settings = *job_->settings();
    const EpsOptions options = *job_->epsOptions();
    // A job may have no font options; the copy then keeps its defaults and is not written back.
    FontOptions fonts(kEpsKindCode);
    if (job_->fontOptions()) fonts = *job_->fontOptions();
    const int32_t row = DlgGetItemInt(kStylePopup);
    // The dialog changes noted through its address, so the value from before is kept apart for a
    // cancel.
    OutputSettingsDocument* noted = row > 0 ? setOfRow(kStylePopup, row, styles_) : nullptr;
    const OutputSettingsDocument* notedBefore = noted;
    const uint8_t editedBefore = edited_;

    EpsJobAdapter adapter(job_);
    EpsOptionsDialog dialog(&adapter, &noted, &styles_, &saveNow_, &edited_);
    // The run reports 1 for cancel and 2 for accept, unlike the item numbers, where kAccept is 1.
    // Starting at 2 keeps the edits if the run leaves the value alone.
    int32_t result = 2;
    DlgRunModal2(&dialog, &result);
    // The dialog may have added sets to styles_, so the rows are rebuilt by fillStyles, except
    // when saving ends this dialog too.
    DlgListClear(kStylePopup);
    if (result == 1) {
        *job_->settings() = settings;
        *job_->epsOptions() = options;
        if (FontOptions* target = job_->fontOptions(); target && target != &fonts) *target = fonts;
        noted = const_cast<OutputSettingsDocument*>(notedBefore);
        edited_ = editedBefore;
    } else if (saveNow_) {
        job_->settingsChanged();
        // Saving from the options dialog ends the export's dialog as accepted.
        DlgEndRunAsItem(1);
        return;
    }
    fillStyles(noted);
}

int32_t EpsPane::itemHit(const DialogEvent& event) {
    switch (event.item) {
    case kPageLabel: {
        if (event.detail != kHitTextChanged && event.detail != kHitFieldLeft) return 0;
        const std::string text = DlgGetItemText(kPageLabel);
        // Clearing the whole buffer first leaves no tail of a longer earlier label and guarantees
        // the terminator.
        std::memset(pageLabel_, 0, sizeof pageLabel_);
        std::strncpy(pageLabel_, text.c_str(), sizeof pageLabel_ - 1);
        // Leaving the field with a label that names no page keeps the focus there.
        return event.detail == kHitFieldLeft && pageOfLabel(pageLabel_) == 0 ? kDlgRefuse : 1;
    }
    case kStylePopup: {
        if (event.detail != kHitRowChosen) return 0;
        const int32_t row = DlgGetItemInt(kStylePopup);
        // Row 0 has no set, so the job is untouched, yet the pane still counts as edited.
        if (OutputSettingsDocument* set = row > 0 ? setOfRow(kStylePopup, row, styles_) : nullptr) {
            EpsJobAdapter adapter(job_);
            applyOutputSettings(adapter, set, ownerOfSet(styles_, set));
            job_->refresh();
        }
        edited_ = 1;
        DlgListSetRowText(kStylePopup, 0, printDialogText(kSetRowChanged));
        return 1;
    }
    case kOptionsButton:
        if (event.detail != kHitClick) return 0;
        openOptions();
        return 1;
    default: return 0;
    }
}

int32_t EpsPane::handleEvent(DialogEvent& event) {
    event.result = 0;
    switch (event.code) {
    case kDlgEventTitle: return describe(event, std::string(), true);
    case kDlgEventDefineItems:
        DlgDefineItem(1, DlgItemKind::label);
        DlgDefineItem(kPageLabel, DlgItemKind::text);
        // 63 characters, so that what can be typed fits pageLabel_ with its terminator.
        DlgSetTextLimit(kPageLabel, int16_t(kPageLabelSize - 1));
        DlgDefineItem(3, DlgItemKind::label);
        DlgDefineItem(kStylePopup, DlgItemKind::popup);
        DlgSetItemFlags(kStylePopup, 0xC0000070);
        DlgDefineItem(kOptionsButton, DlgItemKind::button);
        return 1;
    case kDlgEventBeforeSetUp:
        raiseOutputDialogHook(kHookOutputDialogOpened, job_->documentId(), kEpsKindCode, 0, 0);
        return 0;
    case kDlgEventSetUp: setUp(); return 1;
    case kDlgEventItemHit:
        event.result = itemHit(event);
        // The result may be kDlgRefuse, so the return value tells just whether the hit was
        // handled.
        return event.result != 0;
    case kDlgEventCheckOk:
        // The export needs a page: a label that names none keeps the dialog open.
        if (pageOfLabel(pageLabel_) == 0) {
            AlertBeep();
            event.result = kDlgRefuse;
        }
        return 1;
    case kDlgEventOk:
        // Saving from the options dialog gives 0 here, an ordinary accept gives 1.
        if (commitFlag_) *commitFlag_ = saveNow_ == 0 ? 1 : 0;
        job_->settingsChanged();
        // The label is parsed again because the job takes a page number, and 0 is never passed on.
        if (const int16_t page = pageOfLabel(pageLabel_)) job_->setEpsPage(page);
        return 1;
    case kDlgEventClose:
        // The fourth argument is 1 when nothing was accepted. With a commit byte, an ordinary
        // accept sends 0 and 0, saving from the options dialog 0 and 1, and a cancel 1 and 0.
        raiseOutputDialogHook(kHookOutputDialogClosed, job_->documentId(), kEpsKindCode,
                              (!commitFlag_ || *commitFlag_ == 0) && saveNow_ == 0 ? 1 : 0, saveNow_);
        return 0;
    default: return 0;
    }
}

bool runEpsExportSetUp(EpsSetUpJob& job, std::string* path) {
    // A null path is refused before a dialog opens. Once the pane is accepted the job keeps its
    // new settings and page, even if the file dialog is then cancelled.
    if (!path || !runEpsSetUp(job)) return false;
    *path = job.defaultFileName();
    return FileSaveDialog(printDialogText(kEpsFilePrompt), ".eps", path);
}

bool runEpsSetUp(EpsSetUpJob& job) {
    // Declared before the pane, which keeps its address and reads it on closing; the answer comes
    // from result. That starts at 1, so a run that reports nothing counts as cancelled.
    uint8_t commit = 0;
    EpsPane pane(&job, &commit);
    int32_t result = 1;
    DlgRunModal2(&pane, &result);
    return result == 2;
}
