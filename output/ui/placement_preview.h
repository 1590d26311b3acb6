// The print dialog's picture of the sheet: the placement of the page (output/sheet_placement.h)
// mapped into a user item and drawn with the paper, imageable area, bleed, marks, tiles and
// thumbnails; up to four buttons of add-on modules beside it (hooks 340 and 341), which also
// give the bleed; a legend shown while its button is held. The print dialog's placement
// pane owns one PlacementPreview and calls it for its items 4 to 11; the print information
// page (output/ui/output_information_pane.h) owns another with its own items and options.
#pragma once

#include <cstdint>

#include "output/sheet_placement.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"
#include "toolbox/ui/dialog_manager.h"

class OutputJob;
struct DrawingPort;

// The data block of the picture item: the rectangles in pixels of the picture, then a
// copy of the placement with its thumbnails in picture coordinates.
#define PREVIEW_GEOMETRY_FIELDS(FIELD)        \
    FIELD(tileArea, 0, IntRect, swap)         \
    FIELD(paper, 8, IntRect, swap)            \
    FIELD(tiledImageable, 16, IntRect, swap)  \
    FIELD(imageable, 24, IntRect, swap)       \
    FIELD(page, 32, IntRect, swap)            \
    FIELD(marked, 40, IntRect, swap)          \
    FIELD(overlapAcross, 48, int16_t, swap)   \
    FIELD(overlapDown, 50, int16_t, swap)     \
    FIELD(markReach, 52, int16_t, swap)       \
    FIELD(markLength, 54, int16_t, swap)      \
    FIELD(markShift, 56, int16_t, swap)       \
    FIELD(bleedTop, 58, int16_t, swap)        \
    FIELD(bleedLeft, 60, int16_t, swap)       \
    FIELD(bleedBottom, 62, int16_t, swap)     \
    FIELD(bleedRight, 64, int16_t, swap)      \
    FIELD(unused, 66, uint8_t[2], keep)       \
    FIELD(placement, 68, SheetPlacement, swap)
GALLEY_RECORD(PreviewGeometry, 144, PREVIEW_GEOMETRY_FIELDS)

// Hook 340: what modules put beside the picture (answers in the block).
constexpr int16_t kHookPlacementModules = 340;
#define PLACEMENT_MODULES_BLOCK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint8_t[8], keep)        \
    FIELD(title, 8, char[64], keep)             \
    FIELD(labels, 72, char[4][64], keep)        \
    FIELD(values, 328, Fixed[4], swap)          \
    FIELD(showButton, 344, uint8_t[4], keep)    \
    FIELD(initialButton, 348, uint16_t, swap)   \
    FIELD(reserved2, 350, uint8_t[2], keep)
GALLEY_RECORD(PlacementModulesBlock, 352, PLACEMENT_MODULES_BLOCK_FIELDS)

// Hook 341: the chosen module button; modules retitle the buttons and give the bleed.
constexpr int16_t kHookPlacementButton = 341;
#define PLACEMENT_BUTTON_BLOCK_FIELDS(FIELD)    \
    FIELD(reserved, 0, uint8_t[8], keep)        \
    FIELD(chosenButton, 8, int16_t, swap)       \
    FIELD(reserved2, 10, uint8_t[2], keep)      \
    FIELD(titles, 12, char[4][64], keep)        \
    FIELD(menus, 268, uint32_t[4], swap)        \
    FIELD(bleed, 284, Fixed[4], swap)
GALLEY_RECORD(PlacementButtonBlock, 300, PLACEMENT_BUTTON_BLOCK_FIELDS)

// The seven colours of the picture and the legend.
enum PreviewColour : int32_t {
    kPreviewTileLines = 1, kPreviewFrames = 2, kPreviewInnerBleed = 3, kPreviewOuter = 4,
    kPreviewOuterBleed = 5, kPreviewPaper = 6, kPreviewManualPage = 7,
};
ColorRef previewColour(int32_t colour);

int32_t redrawPlacementPreview(int16_t item, const DialogEvent& event);

// What tells the pictures of the print dialog's placement pane and of the print
// information pane apart: their items, the form of the placement (the information pane's
// turns the page in landscape and reads the job as the current output set-up), whether a
// negative sheet is black only on a PostScript printer, whether the page shows the letter
// of the preview font or always the orientation icon (turned in landscape), whether new
// placements are announced to the dialog, and the picture's draw handler.
struct PreviewOptions {
    int16_t picture = 4, infoPopup = 5, paperPopup = 6, firstModuleButton = 7, legendButton = 11;
    PlacementForm form = PlacementForm::preview;
    bool negativeOnPostScriptOnly = true;
    bool orientationLetter = true;
    bool announce = true;
    DlgUserItemHandler drawHandler = redrawPlacementPreview;
};

class PlacementPreview {
public:
    enum : int16_t {
        kPicture = 4, kInfoPopup = 5, kPaperPopup = 6, kFirstModuleButton = 7, kLastModuleButton = 10, kLegendButton = 11,
    };
    static constexpr int32_t kFrameInset = 6;

    // The placement pane's picture; its draw handler draws the preview made last.
    explicit PlacementPreview(OutputJob* job, const PreviewOptions& options = {});
    virtual ~PlacementPreview();
    PlacementPreview(const PlacementPreview&) = delete;
    PlacementPreview& operator=(const PlacementPreview&) = delete;

    // The placement of the job's page on its sheet into this preview's handle; with
    // announce the dialog's panes hear of it (command kDlgCommandPlacement with the record).
    void placePageOnSheet(Fixed bleed[4]);
    // The picture's items of the current dialog's pane.
    void definePlacementItems();
    void setUpPlacementPane();
    // Hook 340 asked with the target into block: the module buttons shown or hidden, and
    // the button to choose (-1 when none, or no module asks for buttons); handled tells
    // whether a module answered.
    int16_t askModuleButtons(int16_t target, PlacementModulesBlock* block, bool* handled);
    // The two information popups: the paper's (custom paper or paper) and the page's.
    void fillInformationPopups();
    // Item hits of the picture's items; answers 1 when handled.
    int32_t placementItemHit(const DialogEvent& event);
    // Refreshes with the module button (one of the four) or, with -1, the first time.
    void setModuleButton(int16_t item);
    // The placement mapped into the picture item's data block.
    void mapPlacementToPreview(Fixed bleed[4]);
    // Draws the picture item into the current port; false when there is nothing to draw.
    bool drawPlacementPreview();

    Handle placement() const { return placement_; }
    int16_t selectedModuleButton() const { return selectedModuleButton_; }
    const PreviewGeometry* geometry() const;
    DialogRecord* openLegend() const { return legend_; }
    const PreviewOptions& options() const { return options_; }
    // Whether the sheet is drawn black: negative output (on a PostScript printer, unless
    // the options say otherwise).
    bool negativePaper() const;

protected:
    // What the placement reads of the job's document: the current document's facts
    // while the job is bound to one, else none.
    virtual SheetDocument documentOfJob();

private:
    void closeLegend();
    OutputJob* job_;
    PreviewOptions options_;
    int16_t selectedModuleButton_ = 0;
    Handle placement_;
    DialogRecord* legend_ = nullptr;
};

// The command that announces a new placement to the dialog's panes (value: the record).
constexpr uint32_t kDlgCommandPlacement = 0x28000011;

// The orientation icon (2004 and up) of the page: negative output, the flips and a small
// page; with turned, also a landscape sheet.
int32_t orientationIcon(const PreviewGeometry& g, bool negative, uint32_t outputFlags, bool turned = false);

// The placement pane's preview made last; the picture's draw callback draws with it.
PlacementPreview* currentPlacementPreview();

// The legend (dialog 409): a swatch of each colour beside its label.
class PlacementLegendPane : public DialogPane {
public:
    static constexpr int16_t kDialogId = 409;
    explicit PlacementLegendPane(bool negativePaper) : DialogPane(kDialogId), negative_(negativePaper) {}
    int32_t handleEvent(DialogEvent& event) override;
    // The colour of a swatch item (1, 3, 5, 7 or 9).
    int32_t swatchColour(int16_t item) const;

private:
    bool negative_;
};
