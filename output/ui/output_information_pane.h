// The print dialog's information page (pane 4013): the placement picture of the sheet, drawn
// as the placement pane's with its own options (the handle form of the placement, a black
// sheet for every negative output, the orientation icon turned in landscape), beside the
// numbers of the output: the imageable area, the page, composite kind or number of plates,
// tiles, scale, paper offset and page gap, orientation, marks, position, negative, emulsion
// and flips, and up to four values of add-on modules (hook 340).
#pragma once

#include <cstdint>
#include <memory>

#include "output/ui/placement_preview.h"
#include "toolbox/ui/dialog_manager.h"

class OutputJob;
struct OutputDeviceRecord;
struct PrintSettings;

class OutputInformationPane : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4013;
    enum : int16_t {
        kImageableWidth = 3, kImageableHeight = 5, kPageWidth = 8, kPageHeight = 10, kColourMode = 11, kColourKind = 12,
        kTiles = 14, kScale = 16, kPaperOffset = 18, kPageGap = 20, kOrientation = 22, kMarks = 24, kPosition = 26,
        kNegative = 28, kEmulsion = 30, kFlips = 32, kModuleTitle = 34, kFirstModuleLabel = 35, kFirstModuleValue = 39,
        kLastText = 42, kLegendButton = 43, kPaperPopup = 44, kPagePopup = 45, kFirstModuleButton = 46, kPicture = 50,
    };
    explicit OutputInformationPane(OutputJob* job);
    ~OutputInformationPane() override;
    int32_t handleEvent(DialogEvent& event) override;

    // Defines the items; answers 0, or the dialog manager's refusal of the first item it
    // could not define.
    int32_t defineInformationItems();
    // The module rows (hook 340), the picture with the chosen module button and the
    // values of the placement.
    void setUpInformationPane();
    int32_t informationItemHit(const DialogEvent& event);
    PlacementPreview& preview() { return *preview_; }

private:
    void showModuleRows();
    void showValues();
    OutputJob* job_;
    std::unique_ptr<PlacementPreview> preview_;
    bool visible_ = false;
};

// The picture's options on this page.
PreviewOptions informationPreviewOptions();
// The picture's user-item handler: draws on kUserItemDraw with the page's preview.
int32_t redrawInformationPicture(int16_t item, const DialogEvent& event);
// The text of item 12 for composite output: which plates a composite job prints.
int32_t compositeKindText(const PrintSettings& settings, const OutputDeviceRecord& device);
