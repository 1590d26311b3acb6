// The printer marks page of the print and EPS dialogs and the style editors (pane 4007):
// the registration-marks mode and the marks' line width, length and offset.
#pragma once

#include <cstdint>

#include "toolbox/ui/dialog_manager.h"

class OutputJob;

class MarksPane : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4007;
    enum : int16_t { kModePopup = 2, kLineWidthField = 4, kLengthField = 6, kOffsetField = 8 };
    explicit MarksPane(OutputJob* job) : DialogPane(kDialogId), job_(job) {}
    int32_t handleEvent(DialogEvent& event) override;

private:
    void defineItems();
    void update();
    int32_t itemHit(const DialogEvent& event);
    OutputJob* job_;
};
