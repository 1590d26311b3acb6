/*
 * Turns print settings into labelled texts and puts them as rows into an outline, which is then
 * copied flat into a dialog list. The outline holds the state and the list is a copy, so each
 * change needs showSummaryRows afterwards: summaryListClicked calls it itself, while
 * closeSummaryRow leaves it to the caller.
 */
#include "output/ui/summary_rows.h"

#include "output/font_options.h"
#include "output/output_job.h"
#include "output/print_settings.h"
#include "output/sheet_placement.h"
#include "output/ui/outline_rows.h"
#include "output/ui/print_dialog_texts.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

constexpr int32_t kNotApplicable = 35, kYes = 78, kNo = 79;
constexpr char kFontSeparator[] = ", ";

}  // namespace

std::string summaryMeasure(Fixed value) { return printDialogNumber(value) + " pt"; }

std::string summaryYesNo(bool on) { return printDialogText(on ? kYes : kNo); }

// Include-all matters only without a document; with one, the flagged fonts are listed by name, and
// the text is empty when none qualifies.
std::string summaryFontsText(OutputJob& job) {
    FontOptions* options = job.fontOptions();
    if (!options) return printDialogText(kNotApplicable);
    if (!job.hasDocument()) return printDialogText(options->includeAll ? 102 : 103);
    std::string names;
    for (const auto& [font, flag] : options->fonts) {
        if (font <= 0 || !flag) continue;
        const std::string name = downloadFontName(font);
        // Skipped before the separator is added, so a nameless font leaves no empty place between
        // commas.
        if (name.empty()) continue;
        if (!names.empty()) names += kFontSeparator;
        names += name;
    }
    return names;
}

std::vector<SummaryRow> marksSummaryRows(const PrintSettings& s) {
    const uint32_t style = (s.outputFlags & kOutputMarkStyleMask) >> kOutputMarkStyleShift;
    std::vector<SummaryRow> rows = {{145, printDialogText(style == 1 ? 72 : style == 2 ? 73 : 71), {}}};
    // Style 0 gives the mode row alone; style 1 gives four rows, the first with text 72.
    if (style != 0) {
        rows.push_back({149, summaryMeasure(s.markSetting), {}});
        rows.push_back({150, summaryMeasure(s.markLength), {}});
        rows.push_back({151, summaryMeasure(s.markOffset), {}});
    }
    return rows;
}

std::string postScriptOptionWord(const PrintSettings& s, bool applies) {
    const uint32_t option = (s.extraFlags & kExtraPostScriptOptionMask) >> kExtraPostScriptOptionShift;
    if (!applies) return printDialogText(kNotApplicable);
    // An option above 1 has no word, so its row ends after the colon.
    return option == 0 ? printDialogText(104) : option == 1 ? printDialogText(105) : "";
}

void addSummaryRows(OutlineListControl& list, const ItemHandleList& parent, const std::vector<SummaryRow>& rows) {
    for (const SummaryRow& r : rows) {
        ItemHandleList row;
        OutlineListAddChildRows(list, row, parent, noOutlineRow(), 1, !r.rows.empty());
        std::string t = printDialogText(r.label);
        if (r.rows.empty()) t += ": " + r.value;
        OutlineListSetRowText(list, row.row, t);
        if (!r.rows.empty()) {
            // This 0 marks a heading: summaryRowClicked holds back clicks on it, and
            // closeSummaryRow closes only rows that have it.
            OutlineListSetRowData(list, row.row, 0);
            addSummaryRows(list, row, r.rows);
        }
    }
}

void addSummarySection(OutlineListControl& list, int32_t title, const std::vector<SummaryRow>& rows, ItemHandleList& out) {
    ItemHandleList root;
    makeItemHandleList(list, root);
    OutlineListAddTopRows(list, out, root, noOutlineRow(), 1);
    OutlineListSetRowText(list, out.row, printDialogText(title));
    addSummaryRows(list, out, rows);
}

void showSummaryRows(const OutlineListControl& list, int16_t listItem) {
    DlgListClear(listItem);
    // Rows are appended in display order, so a list index is also the display index that
    // summaryRowClicked looks up.
    for (const std::string& t : OutlineListDisplayTexts(list)) {
        int32_t row = 0;
        DlgListAddRow(listItem, kDlgRowEnd, &row);
        DlgListSetRowText(listItem, row, t);
    }
}

bool summaryRowClicked(OutlineListControl& list, int32_t index) {
    ItemHandleList row;
    itemHandleListAtIndex(list, row, index);
    // A row that is found must hold 1 to get the click; an index without a row still goes on to
    // the outline.
    if (row.row && OutlineListGetRowData(list, row.row) != 1) return false;
    return OutlineListHandleEvent(list, index);
}

// An unknown id or a row with a value other than 0 changes nothing. The answer is true even if the
// row was closed already.
bool closeSummaryRow(OutlineListControl& list, uint32_t rowId) {
    OutlineRow* row = OutlineListRowById(list, rowId);
    if (!row || OutlineListGetRowData(list, row) != 0) return false;
    OutlineListSetRowState(list, kOutlineOpenState, row->id, 0);
    return true;
}

void defineSummaryList(OutlineListControl& list, int16_t listItem) {
    DlgDefineItem(listItem, DlgItemKind::list);
    OutlineListSetStyle(list, kSummaryListStyle);
}

bool summaryListClicked(OutlineListControl& list, int16_t listItem, const DialogEvent& event) {
    if (event.item != listItem || event.detail != kHitRowChosen) return false;
    if (summaryRowClicked(list, static_cast<int32_t>(event.value))) showSummaryRows(list, listItem);
    // True also when no row changed, since the answer tells whose event it was.
    return true;
}
