/*
 * Fills the print dialog's information page from the job's settings, its device record and the
 * sheet placement held by the preview. handleEvent drives it: the shown event registers the pane
 * in shownPane() and fills the page, and later refresh events fill it again while it is visible.
 * The picture's draw handler is a free function, so it reaches the preview through shownPane().
 */
#include "output/ui/output_information_pane.h"

#include <cstring>
#include <string>

#include "document/current_document.h"
#include "modules/hook_bus.h"
#include "output/job_plates.h"
#include "output/output_job.h"
#include "output/print_settings.h"
#include "output/sheet_placement.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/summary_rows.h"
#include "toolbox/fixed_math.h"

namespace {

// The pane now on screen, or null. The shown event sets it; the hidden event and the destructor
// clear it, so a deleted pane does not stay registered.
OutputInformationPane*& shownPane() {
    static OutputInformationPane* pane = nullptr;
    return pane;
}

constexpr int32_t kTextSeparations = 68, kTextComposite = 62, kTextNotApplicable = 35, kTextFitted = 56;
constexpr int32_t kTextPortrait = 69, kTextLandscape = 70, kTextModules = 86, kTextBleed = 87;
constexpr uint32_t kGeneralAllProcess = 1u << 0;
constexpr uint32_t kOutputBlackAndSpots = 0x4000;
constexpr int16_t kModuleRows = 4;

std::string measure(Fixed value) { return summaryMeasure(value); }
void show(int16_t item, bool shown) { DlgSetItemState(item, shown ? kItemEnabled : kItemHidden); }
// Reads a fixed-size text field: strnlen stops at the field's end, so text that fills it without a
// closing zero is still taken whole and no further.
std::string textOf(const char* bytes, size_t size) { return std::string(bytes, strnlen(bytes, size)); }

}  // namespace

PreviewOptions informationPreviewOptions() {
    PreviewOptions o;
    o.picture = OutputInformationPane::kPicture;
    o.infoPopup = OutputInformationPane::kPagePopup;
    o.paperPopup = OutputInformationPane::kPaperPopup;
    o.firstModuleButton = OutputInformationPane::kFirstModuleButton;
    o.legendButton = OutputInformationPane::kLegendButton;
    o.form = PlacementForm::handle;
    o.negativeOnPostScriptOnly = false;
    o.orientationLetter = false;
    o.announce = false;
    o.drawHandler = redrawInformationPicture;
    return o;
}

// The first test that matches chooses the text id, so the order counts: generalFlags 0x3001 gives
// 67, because 0x2000 is tested before 0x1000. Without bit 0 the choice is between 65 and 64 and
// rests on outputFlags instead.
int32_t compositeKindText(const PrintSettings& s, const OutputDeviceRecord& device) {
    if (!(device.flags[0] & kDevicePapersFromDescription)) return 63;
    const uint32_t g = s.generalFlags;
    if (!(g & kGeneralAllProcess)) return (s.outputFlags & kOutputBlackAndSpots) ? 65 : 64;
    if (g & 0x2000) return 67;
    if (g & 0x1000) return 66;
    if (g & 0x4000) return 93;
    if (g & 0x8000) return 94;
    return kTextComposite;
}

OutputInformationPane::OutputInformationPane(OutputJob* job)
    : DialogPane(kDialogId), job_(job), preview_(std::make_unique<PlacementPreview>(job, informationPreviewOptions())) {}

OutputInformationPane::~OutputInformationPane() {
    // Another pane may have registered itself since, and its entry must stay.
    if (shownPane() == this) shownPane() = nullptr;
}

int32_t OutputInformationPane::defineInformationItems() {
    // The text items go in the order of the rows they make: the module labels beside their values.
    static const int16_t order[] = {35, 39, 36, 40, 37, 41, 38, 42};
    for (int16_t item = 1; item < kFirstModuleLabel; ++item)
        if (!DlgDefineItem(item, DlgItemKind::label)) return paramErr;
    for (int16_t item : order)
        if (!DlgDefineItem(item, DlgItemKind::label)) return paramErr;
    // The picture (its 144-byte block), the legend, the popups and the module buttons.
    preview_->definePlacementItems();
    return DlgUserItemData(kPicture) ? 0 : paramErr;
}

// askModuleButtons fills the block and sets handled. If handled, the block's title and up to four
// label and value pairs are shown; otherwise the page falls back to one row with the bleed.
void OutputInformationPane::showModuleRows() {
    PlacementModulesBlock block;
    bool handled = false;
    const int16_t button = preview_->askModuleButtons(-4, &block, &handled);
    if (handled) {
        const std::string title = textOf(block.title, sizeof block.title);
        show(kModuleTitle, !title.empty());
        DlgSetItemText(kModuleTitle, title);
        for (int16_t k = 0; k < kModuleRows; ++k) {
            const std::string label = textOf(block.labels[k], sizeof block.labels[k]);
            const int16_t labelItem = int16_t(kFirstModuleLabel + k), valueItem = int16_t(kFirstModuleValue + k);
            show(labelItem, !label.empty());
            show(valueItem, !label.empty());
            // Old text may remain in the two hidden items; it is overwritten when a later call
            // brings a label for the row.
            if (label.empty()) continue;
            DlgSetItemText(labelItem, label);
            DlgSetItemText(valueItem, measure(block.values[k]));
        }
    } else {
        const PrintSettings& s = *job_->settings();
        const bool described = job_->device()->flags[0] & kDevicePapersFromDescription;
        show(kModuleTitle, true);
        DlgSetItemText(kModuleTitle, printDialogText(kTextModules));
        show(kFirstModuleLabel, true);
        show(kFirstModuleValue, true);
        DlgSetItemText(kFirstModuleLabel, printDialogText(kTextBleed));
        DlgSetItemText(kFirstModuleValue, measure(described ? s.defaultBleed : 0));
        // Rows 1 to 3 may still be visible from an earlier call that a module answered, so they
        // are hidden explicitly.
        for (int16_t k = 1; k < kModuleRows; ++k) {
            show(int16_t(kFirstModuleLabel + k), false);
            show(int16_t(kFirstModuleValue + k), false);
        }
    }
    preview_->setModuleButton(button);
}

void OutputInformationPane::showValues() {
    const PrintSettings& s = *job_->settings();
    const OutputDeviceRecord& device = *job_->device();
    // Starts as all zeros, so with no handle, or one that is too small, the page shows zero sizes
    // and 0 x 0 tiles instead of reading past the block.
    SheetPlacement p{};
    if (const Handle h = preview_->placement(); h && HandleSize(h) >= kSheetPlacementSize)
        std::memcpy(&p, *h, kSheetPlacementSize);
    const uint32_t out = s.outputFlags;
    const std::string na = printDialogText(kTextNotApplicable);
    DlgSetItemText(kImageableWidth, measure(p.paperWidth - p.rightMargin - p.leftMargin));
    DlgSetItemText(kImageableHeight, measure(p.paperHeight - p.bottomMargin - p.topMargin));
    const SheetDocument document = sheetDocumentOf(currentDocument());
    DlgSetItemText(kPageWidth, measure(document.pageWidth));
    DlgSetItemText(kPageHeight, measure(document.pageHeight));
    if (out & kOutputSeparations) {
        DlgSetItemText(kColourMode, printDialogText(kTextSeparations));
        DlgSetItemText(kColourKind, std::to_string(countPrintingPlates(*job_)));
    } else {
        DlgSetItemText(kColourMode, printDialogText(kTextComposite));
        DlgSetItemText(kColourKind, printDialogText(compositeKindText(s, device)));
    }
    DlgSetItemText(kTiles, std::to_string(p.tilesDown) + " x " + std::to_string(p.tilesAcross));
    // Both flags are needed; with fit-to-paper alone the numeric scale is shown.
    const bool fitted = (out & kOutputFitToPaper) && (out & kOutputSpreads);
    // The setting holds the reciprocal of the scale in 16.16 fixed point: 0x20000 (2.0) shows 50%,
    // 0x8000 (0.5) shows 200%. Zero or a negative value shows the not-applicable text, which also
    // keeps zero out of the division.
    const Fixed inverse = s.inverseScale;
    DlgSetItemText(kScale, fitted       ? printDialogText(kTextFitted)
                           : inverse > 0 ? printDialogNumber(FixedDivide(100 << 16, inverse)) + "%"
                                         : na);
    const bool custom = p.placementFlags & kPlacementCustomPaper;
    DlgSetItemText(kPaperOffset, custom ? measure(p.paperOffset) : na);
    DlgSetItemText(kPageGap, custom ? measure(p.pageGap) : na);
    DlgSetItemText(kOrientation, printDialogText((out & kOutputPortrait) ? kTextPortrait : kTextLandscape));
    const uint32_t marks = (out & kOutputMarkStyleMask) >> kOutputMarkStyleShift;
    DlgSetItemText(kMarks, printDialogText(marks == 1 ? 72 : marks == 2 ? 73 : 71));
    DlgSetItemText(kPosition, printDialogText(pagePositionTextId(s.extraFlags)));
    const bool described = device.flags[0] & kDevicePapersFromDescription;
    const bool h = out & kOutputFlipHorizontal, v = out & kOutputFlipVertical;
    DlgSetItemText(kNegative, described ? printDialogText((out & kOutputNegative) ? 78 : 79) : na);
    // Flipping both ways turns the image by 180 degrees without mirroring it, so it counts like no
    // flip; one flip alone mirrors it and gives text 81.
    DlgSetItemText(kEmulsion, described ? printDialogText(h == v ? 80 : 81) : na);
    DlgSetItemText(kFlips, described ? printDialogText(h && v ? 85 : h ? 83 : v ? 84 : 82) : na);
}

// Does nothing until the job, its settings, its device and a placement exist, because the two
// steps that follow dereference settings and device without testing them.
void OutputInformationPane::setUpInformationPane() {
    if (!job_ || !job_->settings() || !job_->device() || !preview_->placement()) return;
    showModuleRows();
    showValues();
    preview_->fillInformationPopups();
}

// Only the module buttons (46 to 49) and the legend button go on to the preview. After a module
// button the values are read again, as the placement may differ once the preview has handled the
// click.
int32_t OutputInformationPane::informationItemHit(const DialogEvent& event) {
    const bool moduleButton = event.item >= kFirstModuleButton && event.item < kFirstModuleButton + kModuleRows;
    if (!moduleButton && event.item != kLegendButton) return 0;
    const int32_t answer = preview_->placementItemHit(event);
    if (moduleButton) showValues();
    return answer;
}

int32_t OutputInformationPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle: return describe(event);
    case kDlgEventDefineItems: return defineInformationItems() == 0;
    case kDlgEventSetUp: return 1;
    case kDlgEventPaneShown:
        visible_ = true;
        // Registered before the page is filled, so that a draw of the picture during the filling
        // finds this pane.
        shownPane() = this;
        setUpInformationPane();
        return 0;
    case kDlgEventPaneHidden:
        visible_ = false;
        if (shownPane() == this) shownPane() = nullptr;
        return 0;
    case kDlgEventItemHit: return informationItemHit(event);
    // What the other pages change is shown again while the page is up.
    case kDlgEventRefresh + 1:
    case kDlgEventRefresh + 3:
    case kDlgEventRefreshPart:
    case kDlgCommandPlacement:
        // A hidden page can skip the refresh, because the next shown event fills everything from
        // the current settings.
        if (visible_) setUpInformationPane();
        return 0;
    default: return 0;
    }
}

// The handler gets only an item number and an event, so it takes the pane from shownPane(); with
// no page shown it draws nothing.
int32_t redrawInformationPicture(int16_t, const DialogEvent& event) {
    if (event.code != kUserItemDraw) return 0;
    if (OutputInformationPane* pane = shownPane()) pane->preview().drawPlacementPreview();
    return 0;
}
