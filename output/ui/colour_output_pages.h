// The colour output pages: 4006 of the print dialog and the print set editor (composite or
// separated output, the colour set-up, halftoning, the halftone frequency and the plates
// with their print marks and screens) and 4018 of the EPS options dialog and the EPS set
// editor (the colour set-up and the plates with their print marks). The colour set-ups
// come from the colour code through hook 763, and a chosen one is announced through 764.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/types.h"
#include "toolbox/ui/dialog_manager.h"

class OutputJob;

constexpr int16_t kHookColourSetUps = 763;
constexpr int16_t kHookColourSetUpChosen = 764;
// Both hooks' 24-byte block: 763 {first word, 0, flags, answer row, handle, 0} with the
// handle filled by the handlers with 8-byte entries (owner word, text reference); 764
// {0, 0, owner word, text reference, settings, 0}.
struct ColourSetUpBlock {
    uint32_t words[6] = {};
};
// Flags of hook 763 from page 4006.
enum : uint32_t { kColourSetUpDevice = 1, kColourSetUpSeparated = 2, kColourSetUpNotPostScript = 4 };
// The details that page 4006 sends with kDlgEventRefreshPart.
constexpr int32_t kRefreshColourOutput = 4, kRefreshColourSetUp = 5;
// The limits of a typed frequency (above the first) and angle.
constexpr Fixed kLowestFrequency = 15 << 16, kHighestFrequency = 600 << 16, kHighestAngle = 360 << 16;
constexpr int32_t kFrequencyAlert = 25, kAngleAlert = 26;

// A colour set-up offered by the colour code: its owner word and its title.
using ColourSetUpEntry = std::pair<uint32_t, std::string>;

// Fill flags of the plate list.
enum : int32_t { kPlatesClear = 1, kPlatesResetProcess = 2, kPlatesResetSpot = 4 };

class ColourOutputPage : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4006;
    enum : int16_t {
        kOutputPopup = 2, kSetUpPopup = 4, kHalftonePopup = 6, kFrequencyLabel = 7, kFrequencyField = 8, kPlateList = 15,
    };
    enum : int32_t { kMarkColumn = 0, kNameColumn, kScreenColumn, kFrequencyColumn, kAngleColumn, kFunctionColumn };
    explicit ColourOutputPage(OutputJob* job) : DialogPane(kDialogId), job_(job) {}
    int32_t handleEvent(DialogEvent& event) override;
    const std::vector<ColourSetUpEntry>& setUps() const { return setUps_; }

private:
    void defineItems();
    void rebuildAll(int32_t plateFlags);
    void fillOutputPopup();
    void fillSetUps();
    void chooseSetUp();
    void fillHalftoning();
    // Takes the halftoning row: normal, optimised, or a screen of the printer (mode 2 and
    // its name); false for a name longer than the settings hold.
    bool chooseHalftoning(int32_t row);
    void fillFrequency();
    void fillPlates(int32_t flags);
    void fillPlateRow(int32_t row, int32_t plate);
    int32_t itemHit(DialogEvent& event);
    int32_t endCellEdit(DialogEvent& event, const DlgCellEdit& edit);
    void toggleMark(int32_t row);

    OutputJob* job_;
    int32_t editedRow_ = -1;
    std::vector<ColourSetUpEntry> setUps_;
};

class EpsColourPage : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4018;
    enum : int16_t { kSetUpPopup = 2, kPlateList = 3 };
    explicit EpsColourPage(OutputJob* job) : DialogPane(kDialogId), job_(job) {}
    int32_t handleEvent(DialogEvent& event) override;
    const std::vector<ColourSetUpEntry>& setUps() const { return setUps_; }

private:
    void rebuild();
    OutputJob* job_;
    std::vector<ColourSetUpEntry> setUps_;
};
