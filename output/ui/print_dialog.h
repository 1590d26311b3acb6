// The print dialog (401): the printer, the print output-setting set, copies, pages, the
// page sequence, scale and four page options in its own items, the placement preview, and
// the other print settings in the pages of its pane container. The print command runs it
// on its PrintCommandJob; on acceptance the caller's byte says whether to print (1) or
// only to keep the settings (0), and the job is committed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/print_settings.h"
#include "output/ui/output_set_popup.h"
#include "toolbox/types.h"
#include "toolbox/ui/dialog_manager.h"

class PlacementPreview;
class PrintCommandJob;

// The values that a switch of the dialog puts aside while it overrides them.
struct SavedPrintOptions {
    uint8_t collate = 0;
    uint8_t thumbnails = 0;
    uint8_t option6 = 0;
    int32_t pageSequence = 0;   // outputFlags bits 7-8
    int32_t pagePosition = 0;   // extraFlags bits 0-2
    int32_t tiling = 0;         // outputFlags bits 11-12
    Fixed inverseScale = 0x10000;
};

// The options as the settings hold them now.
SavedPrintOptions savedPrintOptions(const PrintSettings& s);
// The spreads switch: on puts thumbnails, option 6 and the page sequence aside and clears
// them, off brings them back.
void switchSpreads(PrintSettings& s, SavedPrintOptions& saved, bool on);
// Fit in print area: on puts the page position, tiling and scale aside, clears tiling and
// centres the page; off brings position and tiling back, and the scale too with
// restoreScale (else the scale is 100 %). On sets the scale to 100 % with restoreScale.
void switchFitToPaper(PrintSettings& s, SavedPrintOptions& saved, bool on, bool restoreScale);

class PrintDialog : public DialogPane {
public:
    static constexpr int16_t kDialogId = 401;
    enum : int16_t {
        kPrint = 1, kCancel = 2, kKeepOnly = 3,
        kPrinterPopup = 13, kSetPopup = 15, kCopiesField = 17, kPagesField = 19, kSequencePopup = 21,
        kScaleField = 23, kCollateBox = 24, kSpreadsBox = 25, kOption6Box = 26, kFitBox = 27,
        kPageList = 28, kPages = 29, kPropertiesButton = 30,
    };
    PrintDialog(PrintCommandJob* job, uint8_t* printRequested);
    ~PrintDialog() override;
    int32_t handleEvent(DialogEvent& event) override;

    const OfferedSets& printSets() const { return printSets_; }
    const SavedPrintOptions& savedOptions() const { return saved_; }
    PlacementPreview* preview() const { return preview_.get(); }

private:
    void defineItems();
    void setUp();
    void fillPrinters();
    void refreshOwnItems();
    int32_t itemHit(const DialogEvent& event);
    void choosePrinter();
    void chooseSet();
    void settingChanged();
    int32_t readPages(bool applying);
    void closing();

    PrintCommandJob* job_;
    std::unique_ptr<PlacementPreview> preview_;
    uint8_t* printRequested_;
    uint8_t keepOnly_ = 0;
    bool accepted_ = false;
    OfferedSets printSets_;
    OutputSettingsDocument* currentSet_ = nullptr;
    int32_t currentSetRow_ = 0;
    SavedPrintOptions saved_;
    std::vector<std::string> printerNames_;
};

// The help texts of the page sequence popup and the scale field (the print dialog's and the
// print set editor's).
constexpr int32_t kSequenceHelp = 134, kScaleHelp = 170;

// An empty pages field that names no row.
constexpr int32_t kPagesMissingMessage = 146;

// The print command's set-up: runs the dialog on the job; true to print.
bool runPrintDialog(PrintCommandJob& job);
// The print-to-file dialog: the save dialog for a PostScript file, offering the default
// name; true with the chosen path when confirmed. The print job asks it for a print into a
// file that has none yet.
bool askPrintToFile(const std::string& defaultName, std::string* path);
