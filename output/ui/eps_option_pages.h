// Two small pages of the print and EPS dialogs: the EPS format page (4017: the scale, two
// choices of the EPS options and two EPS flags) and the PostScript option page (4011: one
// three-bit option of the settings, for PostScript printers only). Both edit the job's
// settings in place.
#pragma once

#include <cstdint>

#include "toolbox/types.h"
#include "toolbox/ui/dialog_manager.h"

class OutputJob;

// The scale limits of the EPS format page: 10 % to 100 %.
constexpr Fixed kEpsSmallestScale = 6553, kEpsLargestScale = 0x10000;
// The details that the spreads box sends with kDlgEventRefreshPart.
constexpr int32_t kRefreshEpsSpreads = 6;

class EpsFormatPage : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4017;
    enum : int16_t { kScaleField = 2, kOption20Popup = 4, kOption22Popup = 6, kFlag3Box = 7, kSpreadsBox = 8 };
    explicit EpsFormatPage(OutputJob* job) : DialogPane(kDialogId), job_(job) {}
    int32_t handleEvent(DialogEvent& event) override;

private:
    void defineItems();
    void refresh();
    int32_t itemHit(const DialogEvent& event);
    OutputJob* job_;
};

class PostScriptOptionPage : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4011;
    enum : int16_t { kLabel = 1, kOptionPopup = 2 };
    explicit PostScriptOptionPage(OutputJob* job) : DialogPane(kDialogId), job_(job) {}
    int32_t handleEvent(DialogEvent& event) override;

private:
    void refresh();
    OutputJob* job_;
};
