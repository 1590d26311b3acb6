// Two pages of the print dialog that edit the job's print settings directly: the page
// layout pane (orientation, blank pages, thumbnails, flips, tiling and its overlap) and
// the output option pane (picture output, quality and two PostScript options).
#pragma once

#include <cstdint>

#include "toolbox/ui/dialog_manager.h"

class OutputJob;

// The options that thumbnails and tiling switch off, kept so that switching them off
// again brings them back.
struct SavedLayoutOptions {
    OutputJob* job = nullptr;
    uint8_t tiling = 0;
    uint8_t absoluteOverlap = 0;
    uint8_t layoutOption = 0;
    uint8_t option6 = 0;
    uint8_t option30 = 0;
    uint8_t marks = 0;
    uint8_t position = 0;
};
SavedLayoutOptions saveLayoutOptions(OutputJob* job);

class PrintPageLayoutPane : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4004;
    enum : int16_t {
        kPortrait = 2, kLandscape = 3, kLayoutOptionBox = 4, kThumbnailsBox = 5, kFlipLabel = 6, kFlipPopup = 7,
        kTilingLabel = 8, kTilingPopup = 9, kOverlapLabel = 10, kOverlapField = 11, kAbsoluteOverlapBox = 12,
    };
    explicit PrintPageLayoutPane(OutputJob* job);
    int32_t handleEvent(DialogEvent& event) override;
    const SavedLayoutOptions& saved() const { return saved_; }

private:
    void defineItems();
    void update();
    void updateTiling();
    void updateLayoutOptionTitle();
    int32_t itemHit(const DialogEvent& event);
    int32_t announce(int32_t detail);
    OutputJob* job_;
    SavedLayoutOptions saved_;
};

class OutputOptionsPane : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4005;
    enum : int16_t { kPicturePopup = 2, kQualityPopup = 4, kOption28Box = 5, kOption29Box = 6 };
    explicit OutputOptionsPane(OutputJob* job) : DialogPane(kDialogId), job_(job) {}
    int32_t handleEvent(DialogEvent& event) override;

private:
    void defineItems();
    void update();
    int32_t itemHit(const DialogEvent& event);
    OutputJob* job_;
};

// Details of the refresh-part command (kDlgEventRefreshPart) that the print pages send.
enum : int32_t {
    kRefreshThumbnails = 8,
    kRefreshMarks = 9,
    kRefreshPaper = 12,
    kRefreshPosition = 13,
    kRefreshResolution = 14,
    kRefreshNegative = 15,
    kRefreshOrientation = 16,
    kRefreshFlips = 17,
    kRefreshTiling = 18,
};
// Sends the refresh-part command with the detail to the panes of the current dialog.
void sendRefreshPart(int32_t detail);
