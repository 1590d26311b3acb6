/*
 * Shows the print settings as an outline of sections with label and value rows. sectionRows turns
 * the job's settings, and the last sheet placement received, into the rows of one section;
 * rebuildPrintSummary puts all sections into the list again and keeps closed ones closed.
 * handleEvent starts a rebuild when the pane is shown, when the settings are refreshed and when a
 * placement arrives. While the pane is hidden nothing is rebuilt, and showing it catches up.
 */
#include "output/ui/print_summary_pane.h"

#include <cstring>
#include <string>
#include <vector>

#include "fonts/missing_fonts.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "document/print_layout_type.h"
#include "modules/hook_bus.h"
#include "output/font_options.h"
#include "output/output_job.h"
#include "output/print_settings.h"
#include "output/ui/outline_rows.h"
#include "output/ui/placement_preview.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/summary_rows.h"

namespace {

constexpr int32_t kNotApplicable = 35, kAutomaticLength = 19;
// Each number is both the heading's text and the case in sectionRows, and the order here is the
// order on the pane. A new section needs an entry here, a case there and a larger kSectionCount.
constexpr int32_t kSections[PrintSummaryPane::kSectionCount] = {127, 128, 117, 135, 141, 144, 148, 152};
constexpr uint32_t kOutputNegativeFlag = 0x200000;
constexpr uint32_t kOutputEmulsion = 0x40000;
constexpr uint32_t kOutputTiffOutput = 0x10000000;
constexpr uint32_t kOutputOverprint = 0x20000000;
constexpr uint32_t kGeneralSeparationsToo = 1u << 16;
// Each shift leads to a two-bit field, read with & 3, so values 0 to 3 can occur.
constexpr int kHalftoneShift = 16, kPictureShift = 22, kQualityShift = 24;

std::string text(int32_t index) { return printDialogText(index); }
std::string yesNo(bool on) { return summaryYesNo(on); }
std::string measure(Fixed value) { return summaryMeasure(value); }

// Each row is a text number, a value and its child rows; a heading within a section has an empty
// value. Values that need a document or a PostScript printer show the text for not applicable when
// there is none. The placement may be null.
std::vector<SummaryRow> sectionRows(int32_t section, OutputJob& job, const SheetPlacement* placement) {
    const PrintSettings& s = *job.settings();
    const uint32_t out = s.outputFlags;
    const bool document = job.hasDocument();
    const bool postScript = job.isPostScriptPrinter();
    const std::string na = text(kNotApplicable);
    // Zeroed so that the fields have a defined value when no placement has been received yet.
    SheetPlacement p{};
    if (placement) p = *placement;
    Fixed pageWidth = 0, pageHeight = 0;
    if (document)
        if (DocumentRecord* d = currentDocument()) {
            // The width comes from the document's settings, the height from its print layout; each
            // stays 0 if its source is missing.
            pageWidth = d->settings.pageWidth;
            if (const PageSetupValues* values = printLayoutPage(d->documentId)) pageHeight = values->height;
        }
    switch (section) {
    case 127:
        // The printable area is the paper less its margins: a paper 600 wide with side margins of
        // 20 and 30 gives 550.
        return {{106, "",
                 {{107, document && placement ? measure(p.paperWidth - p.leftMargin - p.rightMargin) : na, {}},
                  {108, document && placement ? measure(p.paperHeight - p.topMargin - p.bottomMargin) : na, {}}}},
                {109, "", {{110, document ? measure(pageWidth) : na, {}}, {111, document ? measure(pageHeight) : na, {}}}}};
    case 128: {
        const int32_t positionText = pagePositionTextId(s.extraFlags);
        // The name sits in an array of fixed size; strnlen stops at its end even if the name fills
        // it without a terminating zero.
        return {{1, std::string(s.printerDescriptionName, strnlen(s.printerDescriptionName, sizeof s.printerDescriptionName)), {}},
                {119, "",
                 {{110, document ? measure(p.paperWidth) : na, {}},
                  {111, !document ? na : (s.extraFlags & kExtraAutomaticPaperLength) ? text(kAutomaticLength) : measure(p.paperHeight), {}},
                  {118, document ? measure(s.pageGap) : na, {}},
                  {116, document ? measure(s.paperOffset) : na, {}}}},
                {129, text(positionText), {}},
                {130, std::to_string(s.resolution), {}},
                {123, postScript ? yesNo(out & kOutputNegativeFlag) : na, {}},
                {131, postScript ? yesNo(out & kOutputEmulsion) : na, {}}};
    }
    case 117: {
        const bool h = out & kOutputFlipHorizontal, v = out & kOutputFlipVertical;
        // 1 reads as manual and 2 as automatic; 0 and 3 both read as off.
        const uint32_t tiling = (out & kOutputTilingMask) >> kOutputTilingShift;
        return {{132, text(out & kOutputPortrait ? 69 : 70), {}},
                {134, yesNo(out & kOutputBlankPages), {}},
                {133, yesNo(out & kOutputThumbnails), {}},
                {125, text(h && v ? 85 : h ? 83 : v ? 84 : 82), {}},
                {114, text(tiling == 1 ? 54 : tiling == 2 ? 55 : 53), {}}};
    }
    case 135: {
        const uint32_t pictures = (out >> kPictureShift) & 3, quality = (out >> kQualityShift) & 3;
        // The value is added to the first text of its run: pictures 1 gives 97, full resolution.
        // Value 3 has no text and shows an empty string.
        return {{136, pictures < 3 ? text(96 + static_cast<int32_t>(pictures)) : "", {}},
                {137, quality < 3 ? text(99 + static_cast<int32_t>(quality)) : "", {}},
                {139, yesNo(out & kOutputTiffOutput), {}},
                {140, yesNo(out & kOutputOverprint), {}}};
    }
    case 141: {
        FontOptions* options = job.fontOptions();
        // A job without font options shows no here.
        return {{142, summaryFontsText(job), {}}, {143, yesNo(options && options->secondFlag), {}}};
    }
    case 144: {
        const uint32_t halftone = (out >> kHalftoneShift) & 3;
        // Either flag alone is enough to show separations.
        return {{145, text((out & kOutputSeparations) || (s.generalFlags & kGeneralSeparationsToo) ? 68 : 62), {}},
                {146, "", {}},
                {147, !postScript ? na : halftone == 0 ? text(14) : halftone == 1 ? text(15) : "", {}},
                {36, postScript ? printDialogNumber(s.halftoneFrequency) + " lpi" : na, {}}};
    }
    case 148: return marksSummaryRows(s);
    case 152: return {{153, postScriptOptionWord(s, postScript), {}}};
    default: return {};
    }
}

}  // namespace

void PrintSummaryPane::rebuildPrintSummary() {
    // A hidden pane does no work: a refresh that arrives meanwhile is dropped here and made good
    // when the pane is shown.
    if (!visible_ || !job_ || !job_->settings()) return;
    ++rebuilds_;
    // Which sections were open; a section not built yet counts as open.
    bool open[kSectionCount];
    ItemHandleList root, walk;
    makeItemHandleList(list_, root);
    firstChildOfReference(root, walk);
    // The open states must be read before the list is cleared. Sections are added in the order of
    // kSections, so the i-th top row belongs to section i.
    for (bool& o : open) {
        ItemHandleList row;
        nextOutlineSibling(walk, row);
        o = !row.row || row.row->open;
    }
    OutlineListClear(list_);
    for (int i = 0; i < kSectionCount; ++i) {
        ItemHandleList heading;
        addSummarySection(list_, kSections[i], sectionRows(kSections[i], *job_, hasPlacement_ ? &placement_ : nullptr), heading);
        // Only closed sections need their state set again, so the heading's id is used only for
        // those.
        if (!open[i]) OutlineListSetRowState(list_, kOutlineOpenState, heading.row->id, 0);
    }
    // Handlers add to the list after the pane's own sections and before the rows are shown, so
    // their rows appear in the same pass.
    if (countHookHandlers(kHookSummaryRows) > 0) {
        SummaryRowsBlock block{};
        block.list = &list_;
        callHookHandlers(-1, kHookSummaryRows, &block, 0, nullptr);
    }
    showRows();
}

void PrintSummaryPane::showRows() { showSummaryRows(list_, kList); }

int32_t PrintSummaryPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle: return describe(event);
    case kDlgEventDefineItems: defineSummaryList(list_, kList); return 1;
    case kDlgEventSetUp: return 1;
    case kDlgEventItemHit: summaryListClicked(list_, kList, event); return 0;
    case kDlgEventPaneShown:
        // Must be set before the rebuild, which does nothing while the pane counts as hidden.
        visible_ = true;
        rebuildPrintSummary();
        return 0;
    case kDlgEventPaneHidden: visible_ = false; return 0;
    // The print dialog sends these two after a new printer is chosen and after a set is applied.
    case kDlgEventRefresh + 1:
    case kDlgEventRefresh + 3: rebuildPrintSummary(); return 0;
    case kDlgCommandPlacement:
        // The value carries the address of a placement; 0 carries none, and the last one received
        // is kept.
        if (event.value) {
            // A copy: the announcing preview's block may move or go before the next rebuild.
            std::memcpy(&placement_, reinterpret_cast<const void*>(event.value), kSheetPlacementSize);
            hasPlacement_ = true;
            rebuildPrintSummary();
        }
        return 0;
    case kDlgCommandRowState: {
        // The marker may come in either the detail or the item; without it the command is not
        // meant for this list.
        if (event.detail != kRowStateDetail && event.item != kRowStateDetail) return 0;
        // The value is the row's id. The list is shown again only if closeSummaryRow reports true.
        if (closeSummaryRow(list_, static_cast<uint32_t>(event.value))) showRows();
        return 0;
    }
    default: return 1;
    }
}
