// The EPS export's dialogs: the EPS pane (4015), which names the page to export and offers
// the stored EPS styles, and the EPS options dialog (4019) that its options button opens
// on the job, with the EPS pages in a pane container and a popup of the same styles. The
// EpsJobAdapter is the OutputJob through which the pages edit the EPS job being set up.
#pragma once

#include <cstdint>
#include <string>

#include "output/font_options.h"
#include "output/output_job.h"
#include "output/ui/output_set_popup.h"
#include "toolbox/ui/dialog_manager.h"

class EpsJobAdapter : public EpsOutputJob {
public:
    explicit EpsJobAdapter(EpsSetUpJob* job) : job_(job) {}
    PrintSettings* settings() override { return job_->settings(); }
    EpsOptions* epsOptions() override { return job_->epsOptions(); }
    FontOptions* fontOptions() override { return job_->fontOptions(); }
    OutputDeviceRecord* device() override { return job_->device(); }
    bool hasDocument() override { return true; }
    bool acceptsPlate(int32_t kind) override;
    std::string colourName(int16_t colourId) override;
    void commit() override { job_->settingsChanged(); }

private:
    EpsSetUpJob* job_;
};

class EpsOptionsDialog : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4019;
    enum : int16_t { kAccept = 1, kCancel = 2, kSetPopup = 4, kOptionPopup = 6, kPages = 7, kPageList = 8, kSaveNow = 9 };
    // The caller's variable of the set the settings equal, its sets, and its two bytes.
    EpsOptionsDialog(OutputJob* job, OutputSettingsDocument** selectedSet, OfferedSets* sets, uint8_t* saveNow,
                     uint8_t* settingsMarked)
        : DialogPane(kDialogId), sets_(sets), selectedSet_(selectedSet), job_(job), saveNow_(saveNow),
          settingsMarked_(settingsMarked) {}
    int32_t handleEvent(DialogEvent& event) override;
    bool accepted() const { return accepted_; }

private:
    void setUp();
    void chooseSet();
    int32_t itemHit(const DialogEvent& event);

    OfferedSets* sets_;
    OutputSettingsDocument** selectedSet_;
    bool accepted_ = false;
    OutputJob* job_;
    int32_t currentSetRow_ = 0;
    uint8_t* saveNow_;
    uint8_t* settingsMarked_;
};

class EpsPane : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4015;
    enum : int16_t { kPageLabel = 2, kStylePopup = 4, kOptionsButton = 5 };
    static constexpr size_t kPageLabelSize = 64;
    // The commit byte: 1 when the export is to be written now by the caller.
    EpsPane(EpsSetUpJob* job, uint8_t* commitFlag);
    ~EpsPane() override;
    int32_t handleEvent(DialogEvent& event) override;
    const OfferedSets& styles() const { return styles_; }
    bool edited() const { return edited_; }
    const char* pageLabel() const { return pageLabel_; }

private:
    void setUp();
    void fillStyles(const OutputSettingsDocument* select);
    void openOptions();
    int32_t itemHit(const DialogEvent& event);

    OfferedSets styles_;
    OutputSettingsDocument* currentSet_ = nullptr;
    EpsSetUpJob* job_;
    uint8_t* commitFlag_;
    uint8_t saveNow_ = 0;
    char pageLabel_[kPageLabelSize] = {};
    uint8_t edited_ = 0;
};

// The pane made last and still open, null for none.
EpsPane* currentEpsPane();

// The EPS job's set-up: runs the EPS pane as a dialog on the job; true to export, with the
// page given to the job.
bool runEpsSetUp(EpsSetUpJob& job);
// The EPS export's set-up: the pane, then the file the page goes to; true to export.
bool runEpsExportSetUp(EpsSetUpJob& job, std::string* path);

// Hooks of the options dialog: opened (807, a zero block) and closed (808: byte 8 is 1
// when it was not accepted).
constexpr int16_t kHookEpsOptionsOpened = 807;
constexpr int16_t kHookEpsOptionsClosed = 808;
