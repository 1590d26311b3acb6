// The summary page of the EPS dialog and the EPS set editor (pane 4012): the settings of
// the job being edited as an outline of five sections, rebuilt each time the page is
// shown so that it holds what the other pages hold at that moment.
#pragma once

#include <cstdint>

#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/outline_list.h"

class OutputJob;

class SettingsSummaryPane : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4012;
    static constexpr int16_t kList = 2;
    static constexpr int kSectionCount = 5;
    explicit SettingsSummaryPane(OutputJob* job) : DialogPane(kDialogId), job_(job) {}
    int32_t handleEvent(DialogEvent& event) override;
    virtual void rebuild();
    OutlineListControl& list() { return list_; }

private:
    void showRows();
    OutputJob* job_;
    OutlineListControl list_;
};
