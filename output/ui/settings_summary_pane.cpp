/*
 * Shows one job's settings as an outline copied into a dialog list. When the pane is shown,
 * rebuild empties the outline, sectionRows turns the job into rows for each heading, and the
 * result goes to the list item. Later clicks and row-state commands change that same outline, so
 * the list has to be filled again after a change.
 */
#include "output/ui/settings_summary_pane.h"

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/print_layout_type.h"
#include "output/output_job.h"
#include "output/print_settings.h"
#include "output/ui/outline_rows.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/print_summary_pane.h"
#include "output/ui/summary_rows.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr int32_t kNotApplicable = 35;
// Each number is both a heading's text and a case of sectionRows, and the array order is the order
// on the page. A number without a case gives a heading with no rows.
constexpr int32_t kSections[SettingsSummaryPane::kSectionCount] = {127, 144, 141, 148, 152};
constexpr int32_t kSizeRow = 109;

// A word of a value in a table, "" for a value outside it.
std::string wordOf(int32_t value, std::initializer_list<int32_t> words) {
    return value >= 0 && size_t(value) < words.size() ? printDialogText(*(words.begin() + value)) : std::string();
}

// The page of the document at the output scale (the settings keep its reciprocal).
Fixed scaled(Fixed length, const PrintSettings& s) { return s.inverseScale > 0 ? FixedDivide(length, s.inverseScale) : length; }

// The settings are used unchecked, so the caller must make sure they exist, as rebuild does.
std::vector<SummaryRow> sectionRows(int32_t section, OutputJob& job) {
    const PrintSettings& s = *job.settings();
    switch (section) {
    case 127: {
        std::string width = printDialogText(kNotApplicable), height = width;
        if (job.hasDocument())
            if (DocumentRecord* d = currentDocument()) {
                // With an inverseScale of one half, a 300 pt width is listed as 600 pt.
                width = summaryMeasure(scaled(d->settings.pageWidth, s));
                const PageSetupValues* values = printLayoutPage(d->documentId);
                height = summaryMeasure(scaled(values ? values->height : 0, s));
            }
        std::vector<SummaryRow> rows = {{kSizeRow, "", {{110, width, {}}, {111, height, {}}}}};
        if (const EpsOptions* e = job.epsOptions()) {
            // The option value picks the word: 0 shows text 159, 2 shows 155, and 3 leaves nothing
            // after the label's colon.
            rows.push_back({154, wordOf(e->option20, {159, 156, 155}), {}});
            rows.push_back({137, wordOf(e->option22, {99, 100, 101}), {}});
            rows.push_back({158, summaryYesNo(e->epsFlags & kEpsFlag3), {}});
            rows.push_back({157, summaryYesNo(e->epsFlags & kEpsSpreadsFlag), {}});
        }
        return rows;
    }
    case 144: return {{146, job.colourSetUpTitle, {}}};
    case 141: return {{142, summaryFontsText(job), {}}};
    case 148: return marksSummaryRows(s);
    case 152: return {{153, postScriptOptionWord(s, true), {}}};
    default: return {};
    }
}

}  // namespace

void SettingsSummaryPane::rebuild() {
    // Without a job or settings, the outline and the list keep their former rows.
    if (!job_ || !job_->settings()) return;
    OutlineListClear(list_);
    for (int32_t section : kSections) {
        ItemHandleList heading;
        addSummarySection(list_, section, sectionRows(section, *job_), heading);
        OutlineListSetColumnText(list_, heading.row, printDialogText(section));
        if (section == kSections[0]) {
            // The size row starts closed.
            ItemHandleList sizeRow;
            // sectionRows puts the size row first in this section, so the heading's first child is
            // the row to close.
            firstChildOfReference(heading, sizeRow);
            if (sizeRow.row) OutlineListSetRowState(list_, kOutlineOpenState, sizeRow.row->id, 0);
        }
    }
    showRows();
}

void SettingsSummaryPane::showRows() { showSummaryRows(list_, kList); }

int32_t SettingsSummaryPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle: return describe(event);
    case kDlgEventDefineItems: defineSummaryList(list_, kList); return 1;
    case kDlgEventSetUp: return 1;
    case kDlgEventItemHit: summaryListClicked(list_, kList, event); return 0;
    case kDlgEventPaneShown: rebuild(); return 0;
    case kDlgCommandRowState: {
        if (event.detail != kRowStateDetail) return 0;
        // The list is copied again only when a row took the close.
        if (closeSummaryRow(list_, static_cast<uint32_t>(event.value))) showRows();
        return 0;
    }
    default: return 0;
    }
}
