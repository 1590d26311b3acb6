// The font download page of the print and EPS dialogs (pane 4010): whether every font is
// downloaded and, for the print kind, the second option with the items it shows.
#pragma once

#include <cstdint>

#include "toolbox/ui/dialog_manager.h"

class OutputJob;

class FontDownloadPane : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4010;
    enum : int16_t { kIncludeAllBox = 1, kSecondBox = 2, kSecondNote = 3, kLabel = 4, kSecondDetail = 5 };
    explicit FontDownloadPane(OutputJob* job) : DialogPane(kDialogId), job_(job) {}
    int32_t handleEvent(DialogEvent& event) override;

private:
    void defineItems();
    void update();
    void showSecondItems(bool shown);
    OutputJob* job_;
};
