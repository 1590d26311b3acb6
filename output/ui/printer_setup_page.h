// The printer set-up page of the print dialog and the print set editor (pane 4003): the
// printer description, the paper and its custom size and position, the page position,
// the resolution and two PostScript options. Each value goes straight into the job's
// print settings and its device record.
#pragma once

#include <cstdint>

#include "toolbox/ui/dialog_manager.h"

class OutputJob;

class PrinterSetupPage : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4003;
    enum : int16_t {
        kDescriptionPopup = 2, kPaperPopup = 4, kWidthField = 6, kLengthField = 8, kOffsetField = 10, kGapField = 12,
        kPositionPopup = 14, kResolutionField = 16, kNegativeBox = 17, kOption18Box = 18, kResolutionPopup = 19,
    };
    explicit PrinterSetupPage(OutputJob* job) : DialogPane(kDialogId), job_(job) {}
    int32_t handleEvent(DialogEvent& event) override;

private:
    void defineItems();
    void refreshAll();
    void refreshDescriptions();
    void refreshPapers();
    void refreshPaperFields();
    void refreshResolutions();
    void refreshPosition();
    void refreshChecks();
    void takeCustomWidth();
    void takeCustomLength();
    int32_t itemHit(const DialogEvent& event);
    OutputJob* job_;
};
