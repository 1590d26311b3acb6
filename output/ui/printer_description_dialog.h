// The printer description dialog (408): the descriptions of the table that a person may
// switch on or off for the printer menus, the path of the selected one, and the folder in
// which descriptions are searched. OK saves and refreshes the table; Cancel restores the
// folders and the table as they were. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/ui/dialog_manager.h"

constexpr int16_t kPrinterDescriptionDialog = 408;
// Asked when a typed folder does not exist: 1 creates it, 3 keeps the old one.
constexpr int32_t kCreateFolderAlert = 608;
constexpr int32_t kFolderRefusedMessage = 122;

class PrinterDescriptionDialog : public DialogPane {
public:
    enum : int16_t {
        kApplyButton = 3,
        kDescriptionList = 6,
        kPathLabel = 8,
        kPathText = 9,
        kBrowseButton = 10,
        kFolderText = 11,
        kSingleFolderBox = 13,
    };
    // Columns of the list: the included check, then the name.
    enum : int32_t { kCheckColumn = 0, kNameColumn = 1 };
    PrinterDescriptionDialog() : DialogPane(kPrinterDescriptionDialog) {}
    int32_t handleEvent(DialogEvent& event) override;

private:
    friend int32_t printerDescriptionDialogHandler(PrinterDescriptionDialog& dialog, DialogEvent& event);
    // What cancel restores.
    std::string keptFolder_, keptUserFolder_;
    uint8_t keptSingleFolder_ = 0;
};

int32_t printerDescriptionDialogHandler(PrinterDescriptionDialog& dialog, DialogEvent& event);
// The dialog run modally, as its command opens it: the item that ended it (1 OK, 2 Cancel).
int16_t runPrinterDescriptionDialog();

void setDescriptionCheckCell(int32_t row, bool included);
// Fills the list with the descriptions a person may choose: not built in, not hidden,
// preferred and named; row data is the table position.
void fillDescriptionList();
// The folder and file of the one selected row in item 9; empty unless exactly one is.
void showDescriptionPath();
// A typed folder made the table's: empty changes nothing; a missing one is created only
// when alert 608 answers 1. False (error 122 shown, item 11 selected) when refused.
bool acceptPpdFolder(const std::string& path);
// The folder chooser over the table's folder; a choice becomes the single folder.
void browsePpdFolder();
