/*
 * Runs the dialog that switches printer descriptions on and off and picks the folder they come
 * from. The list is a filtered view of the shared description table, and each row carries its
 * record's table position, through which a click or a selection finds the record again. Folder,
 * flag and check changes go into the shared state at once, so set-up keeps the former values and
 * opens a table edit, which OK ends after saving and Cancel ends after reverting.
 */
#include "output/ui/printer_description_dialog.h"

#include <filesystem>
#include <system_error>

#include "output/ppd/description_folder.h"
#include "output/ppd/ppd_folder_list.h"
#include "output/ppd/printer_description_table.h"
#include "output/ui/list_check_cells.h"
#include "resources/ui/dialog_frames.h"
#include "toolbox/alerts.h"
#include "toolbox/resources.h"
#include "toolbox/ui/folder_chooser.h"

namespace {

using D = PrinterDescriptionDialog;
constexpr int16_t kPromptList = 519, kBrowsePrompt = 4;
constexpr int16_t kAnswerCreate = 1;

// The included flag is left out of this test, so a description that is switched off keeps its row
// and can be switched on again.
bool listed(const PrinterDescriptionRecord& r) {
    return !r.builtIn && !r.hidden && r.preferred && r.displayName[0] != 0;
}

std::string tableFolder() {
    std::string folder;
    tableSecondPpdFolderText(&folder);
    return folder;
}

// The table's folder as the dialog shows it: the first searched folder while it has none.
std::string shownFolder() {
    std::string folder = tableFolder();
    if (folder.empty()) {
        char first[256] = {};
        if (firstPpdFolder(first) == 0) folder = first;
    }
    return folder;
}

void enableFolderItems(bool single) {
    for (int16_t item : {D::kBrowseButton, D::kFolderText}) DlgSetItemState(item, single ? kItemEnabled : kItemDisabled);
}

// Only the folder the person named is made, inside a parent that exists: no folders above
// it, and no relative path that would land wherever the program happens to run.
bool createFolder(const std::string& path) {
    std::error_code error;
    // create_directory returns false without an error when the folder already exists, so the
    // result is true for a folder made by this call and false for anything else.
    return std::filesystem::create_directory(path, error) && !error;
}

void refuseFolder() {
    AlertFieldMessage(kFolderRefusedMessage, kPrinterDescriptionDialog, D::kBrowseButton);
    DlgSelectItemText(D::kFolderText, 0, -1);
    DlgSetFocusItem(D::kFolderText);
}

}  // namespace

void setDescriptionCheckCell(int32_t row, bool included) {
    setListCheckCell(D::kDescriptionList, row, D::kCheckColumn, included ? kCheckCellOn : kCheckCellOff);
}

void fillDescriptionList() {
    clearListRows(D::kDescriptionList);
    const PrinterDescriptionTable& table = printerDescriptions();
    for (uint16_t position = 0; position < table.count(); ++position) {
        const PrinterDescriptionRecord& r = *table.records[position];
        // Skipped records make row numbers and table positions drift apart: if position 1 is not
        // listed, positions 0 and 2 become rows 0 and 1. The position therefore goes into the row
        // data.
        if (!listed(r)) continue;
        int32_t row = 0;
        DlgListAddRow(D::kDescriptionList, kDlgRowEnd, &row);
        DlgListSetRowText(D::kDescriptionList, row, r.displayName);
        DlgListSetRowData(D::kDescriptionList, row, position);
        setDescriptionCheckCell(row, r.included != 0);
    }
    showDescriptionPath();
}

void showDescriptionPath() {
    const std::vector<int32_t> rows = DlgListSelectedRows(D::kDescriptionList);
    std::string path;
    int64_t position = 0;
    const PrinterDescriptionTable& table = printerDescriptions();
    // The position is checked against the present count, because the table may have been refreshed
    // since the row was filled in; a bad one leaves the path empty.
    if (rows.size() == 1 && DlgListGetRowData(D::kDescriptionList, rows[0], &position) && position >= 0 &&
        position < table.count()) {
        const PrinterDescriptionRecord& r = *table.records[size_t(position)];
        std::string folder;
        // In single-folder mode the path follows the text field as it reads now, so that field has
        // to be set before this runs; otherwise the folder comes from the record's own folder
        // number.
        if (getSingleFolderFlag()) {
            folder = DlgGetItemText(D::kFolderText);
        } else {
            char text[256] = {};
            if (ppdFolderAt(int16_t(r.folderNumber), text) == 0) folder = text;
        }
        path = folder + "/" + r.ppdFileName;
    }
    DlgSetItemText(D::kPathText, path);
}

bool acceptPpdFolder(const std::string& path) {
    if (path.empty()) return true;
    // Tested ahead of is_directory, which would resolve a relative path against the current
    // directory and might find a folder there.
    if (!std::filesystem::path(path).is_absolute()) {
        refuseFolder();
        return false;
    }
    std::error_code error;
    // A path that names a plain file also gets past this test: the alert offers to create it,
    // create_directory fails and the folder is refused.
    if (!std::filesystem::is_directory(path, error)) {
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(path.c_str()), 0, 0);
        AlertPrepareMessage(0, kCreateFolderAlert, 0, 0);
        if (ShowAlert(kCreateFolderAlert) != kAnswerCreate || !createFolder(path)) {
            refuseFolder();
            return false;
        }
    }
    if (!setTableSecondPpdFolder(path)) {
        refuseFolder();
        return false;
    }
    fillDescriptionList();
    return true;
}

void browsePpdFolder() {
    char prompt[256] = {};
    LoadIndexedCString(prompt, kPromptList, kBrowsePrompt);
    std::string chosen;
    if (!ChooseFolder(prompt, tableFolder(), &chosen)) return;
    if (!setTableSecondPpdFolder(chosen) || !setTableUserPpdFolder(chosen)) return;
    setSingleFolderFlag(1);
    refreshPrinterDescriptions(false);
    // Set ahead of the refill, which ends in showDescriptionPath, and that reads this field now
    // that the single-folder flag is on.
    DlgSetItemText(D::kFolderText, chosen);
    fillDescriptionList();
}

int32_t PrinterDescriptionDialog::handleEvent(DialogEvent& event) { return printerDescriptionDialogHandler(*this, event); }

int16_t runPrinterDescriptionDialog() {
    PrinterDescriptionDialog dialog;
    return DlgRunModal(&dialog);
}

int32_t printerDescriptionDialogHandler(PrinterDescriptionDialog& dialog, DialogEvent& event) {
    followKeptFrame(event, dialog.dialog(), kPrinterDescriptionDialog);
    switch (event.code) {
    case kDlgEventTitle: return dialog.describe(event, {}, true);
    case kDlgEventDefineItems:
        for (int16_t button : {int16_t(1), int16_t(2), int16_t(D::kApplyButton), int16_t(D::kBrowseButton)}) DlgDefineItem(button, DlgItemKind::button);
        DlgDefineItem(D::kDescriptionList, DlgItemKind::list);
        DlgListSetMultiple(D::kDescriptionList, true);
        DlgListSetColumnCount(D::kDescriptionList, 2);
        DlgDefineItem(D::kPathLabel, DlgItemKind::label);
        DlgDefineItem(D::kPathText, DlgItemKind::label);
        DlgDefineItem(D::kFolderText, DlgItemKind::text);
        DlgDefineItem(D::kSingleFolderBox, DlgItemKind::checkBox);
        return 1;
    case kDlgEventBeforeSetUp:
        // Return presses no button while the list and the folder are edited.
        DlgSetDefaultItem(0);
        return 1;
    case kDlgEventSetUp: {
        fillDescriptionList();
        DlgSetItemText(D::kFolderText, shownFolder());
        // tableFolder is kept, not the text from shownFolder, so cancelling puts back an empty
        // folder as empty and not as the default shown in its place.
        dialog.keptFolder_ = tableFolder();
        tableUserPpdFolder(&dialog.keptUserFolder_);
        dialog.keptSingleFolder_ = getSingleFolderFlag();
        editDescriptionTable(kEditBegin, false);
        DlgSetCheck(D::kSingleFolderBox, getSingleFolderFlag() != 0);
        enableFolderItems(getSingleFolderFlag() != 0);
        return 1;
    }
    case kDlgEventCheckOk:
        // A folder that cannot be taken keeps the dialog open at it.
        if (!acceptPpdFolder(DlgGetItemText(D::kFolderText))) event.result = kDlgRefuse;
        return 1;
    case kDlgEventOk: {
        // Check marks are saved before the refresh, and a second save after the folder and flag
        // are set writes out whatever those calls left dirty.
        saveDescriptionTableIfDirty();
        refreshPrinterDescriptions(true);
        DlgSetDefaultItem(1);
        editDescriptionTable(kEditEnd, true);
        const bool single = DlgGetCheck(D::kSingleFolderBox);
        if (single) setTableSecondPpdFolder(DlgGetItemText(D::kFolderText));
        setSingleFolderFlag(single ? 1 : 0);
        saveDescriptionTableIfDirty();
        return 0;
    }
    case kDlgEventCancel:
        // Folders and flag go back first and the refresh comes last, so that it works from the
        // restored settings and the reverted table.
        setTableSecondPpdFolder(dialog.keptFolder_);
        setTableUserPpdFolder(dialog.keptUserFolder_);
        setSingleFolderFlag(dialog.keptSingleFolder_);
        editDescriptionTable(kEditRevert, false);
        editDescriptionTable(kEditEnd, false);
        refreshPrinterDescriptions(false);
        return 0;
    case kDlgEventItemHit:
        switch (event.item) {
        case D::kApplyButton:
            // acceptPpdFolder may already have filled the list, but from the table before its
            // refresh, so it is filled again. An empty field is accepted too and still gets the
            // refresh.
            if (acceptPpdFolder(DlgGetItemText(D::kFolderText))) {
                refreshPrinterDescriptions(false);
                fillDescriptionList();
            }
            return 1;
        case D::kDescriptionList:
            if (event.detail == kHitRowChosen) showDescriptionPath();
            if (event.detail == kHitCellClicked && event.extra == D::kCheckColumn) {
                int64_t position = -1;
                const auto row = static_cast<int32_t>(event.value);
                PrinterDescriptionTable& table = printerDescriptions();
                if (!DlgListGetRowData(D::kDescriptionList, row, &position) || position < 0 || position >= table.count())
                    return 1;
                PrinterDescriptionRecord& r = *table.records[size_t(position)];
                // The record changes at once in the shared table; the dirty mark makes OK save it,
                // and kEditRevert on Cancel undoes it.
                r.included = r.included ? 0 : 1;
                setDescriptionCheckCell(row, r.included != 0);
                markDescriptionTableDirty();
            }
            return 1;
        case D::kBrowseButton: browsePpdFolder(); return 1;
        case D::kSingleFolderBox: {
            const bool single = DlgGetCheck(D::kSingleFolderBox);
            enableFolderItems(single);
            setSingleFolderFlag(single ? 1 : 0);
            if (single) {
                setTableSecondPpdFolder(DlgGetItemText(D::kFolderText));
            } else {
                setFirstPpdFolder(DlgGetItemText(D::kFolderText).c_str());
            }
            refreshPrinterDescriptions(false);
            fillDescriptionList();
            return 1;
        }
        default: return 0;
        }
    default: return 0;
    }
}
