/*
 * Checks the rows that the settings summary page lists for a job. Each test fills in a job by
 * hand, opens the page over it and reads the list back as strings, which the helpers then match
 * against the program's own dialog texts, so no wording is fixed here. Changes to the job reach
 * the list when the page is told it is shown again. Clicks go through the list as a user's would.
 */
#include "output/ui/settings_summary_pane.h"

#include <gtest/gtest.h>

#include "output/ui/outline_rows.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/print_summary_pane.h"
#include "output/ui/tests/print_page_fixture.h"

namespace {

// Answers EPS options of its own, which the tests can set directly before the page reads them.
class EpsJob : public SettingsJob {
public:
    EpsOptions* epsOptions() override { return &options; }
    EpsOptions options{};
};

using Opened = OpenedPage<SettingsSummaryPane>;

std::vector<std::string> rows(Opened& o) {
    std::vector<std::string> t;
    for (int32_t i = 0; i < o.rows(SettingsSummaryPane::kList); ++i) t.push_back(o.rowText(SettingsSummaryPane::kList, i));
    return t;
}

// Counts rows, not occurrences: a row holding the text twice still adds one.
int count(const std::vector<std::string>& rows, const std::string& text) {
    int n = 0;
    for (const std::string& r : rows) n += r.find(text) != std::string::npos;
    return n;
}

// Rows that are the heading of the title.
int headings(const std::vector<std::string>& rows, int32_t title) {
    const std::string t = printDialogText(title);
    int n = 0;
    // The size test comes first because the unsigned subtraction would wrap for a row shorter than
    // the title. Matching the end allows for whatever the outline puts before a heading.
    for (const std::string& r : rows) n += r.size() >= t.size() && r.compare(r.size() - t.size(), t.size(), t) == 0;
    return n;
}

std::string row(int32_t label, int32_t word) { return printDialogText(label) + ": " + printDialogText(word); }

TEST(SettingsSummaryPane, SectionsFollowTheJob) {
    EpsJob job;
    job.options.option20 = 1;
    job.options.option22 = 2;
    job.options.epsFlags = kEpsSpreadsFlag;
    job.s().outputFlags &= ~kOutputMarkStyleMask;
    // The field is cleared before 1 is put in, so bits already there cannot mix with it.
    job.s().extraFlags = (job.s().extraFlags & ~kExtraPostScriptOptionMask) | 1u << kExtraPostScriptOptionShift;
    job.colourSetUpTitle = "Press CMYK";
    // The page goes on reading the job, so the job is declared first and outlives it.
    Opened o(new SettingsSummaryPane(&job));  // the first page of its area is shown
    std::vector<std::string> r = rows(o);
    for (int32_t title : {127, 144, 141, 148, 152}) EXPECT_EQ(headings(r, title), 1) << title;
    EXPECT_EQ(count(r, row(154, 156)), 1) << "data format 1";
    EXPECT_EQ(count(r, row(137, 101)), 1) << "quality 2";
    EXPECT_EQ(count(r, row(158, 79)), 1);
    EXPECT_EQ(count(r, row(157, 78)), 1);
    EXPECT_EQ(count(r, row(142, 102)), 1) << "no document: the include-all word";
    EXPECT_EQ(count(r, row(153, 105)), 1);
    EXPECT_EQ(count(r, printDialogText(146) + ": Press CMYK"), 1) << "the colour set-up the job holds";
    EXPECT_EQ(count(r, printDialogText(149)), 0) << "marks off: the mode row alone";
    EXPECT_EQ(count(r, printDialogText(110)), 0) << "the size row starts closed";

    // Plain OR gives exactly style 2, since the field was cleared above.
    job.s().outputFlags |= 2u << kOutputMarkStyleShift;
    job.options.option20 = 3;
    o.send(kDlgEventPaneShown);
    o.send(kDlgEventPaneShown);
    r = rows(o);
    EXPECT_EQ(headings(r, 127), 1) << "rebuilt twice, one copy of each section";
    EXPECT_EQ(count(r, row(145, 73)), 1);
    EXPECT_EQ(count(r, printDialogText(149) + ": "), 1);
    EXPECT_EQ(count(r, printDialogText(154) + ": "), 1) << "a value outside the table shows no word";
}

TEST(SettingsSummaryPane, TheSizeRowKeepsClicksFromTheOutline) {
    EpsJob job;
    Opened o(new SettingsSummaryPane(&job));
    const auto before = rows(o);
    ASSERT_NE(before[1].find(printDialogText(109)), std::string::npos) << "the size row under the first section";
    // Row 1 is the size row, directly below the first heading at row 0.
    o.choose(SettingsSummaryPane::kList, 1);
    EXPECT_EQ(rows(o), before) << "a click on it is not passed on";
    EXPECT_EQ(count(rows(o), printDialogText(110) + ": " + printDialogText(35)), 0);
}

}  // namespace
