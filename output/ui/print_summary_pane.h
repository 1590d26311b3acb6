// The print dialog's summary page (pane 4008): every print setting of the job as an
// outline of eight sections, rebuilt while the page is shown whenever a setting or the
// placement changes, keeping which sections were open. Modules may add rows (hook 946).
#pragma once

#include <cstdint>

#include "output/sheet_placement.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/outline_list.h"

class OutputJob;

constexpr int16_t kHookSummaryRows = 946;
// Hook 946's block: the list at offset 8.
struct SummaryRowsBlock {
    uint8_t reserved[8];
    OutlineListControl* list;
};
static_assert(sizeof(SummaryRowsBlock) == 16);

// The command the dialog's panes send when a row of the list wants its state set
// (detail 41: the row's id in the value).
constexpr uint32_t kDlgCommandRowState = 0x20000000;
constexpr int32_t kRowStateDetail = 41;

class PrintSummaryPane : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4008;
    static constexpr int16_t kList = 2;
    static constexpr int kSectionCount = 8;
    explicit PrintSummaryPane(OutputJob* job) : DialogPane(kDialogId), job_(job) {}
    int32_t handleEvent(DialogEvent& event) override;
    void rebuildPrintSummary();
    OutlineListControl& list() { return list_; }
    bool visible() const { return visible_; }
    int rebuilds() const { return rebuilds_; }

private:
    void showRows();
    OutputJob* job_;
    OutlineListControl list_;
    SheetPlacement placement_{};
    bool hasPlacement_ = false;
    bool visible_ = false;
    int rebuilds_ = 0;
};
