/*
 * Tests the page that shows a job's font map as a list with a mark column, next to boxes for
 * include-all and a second flag. A click on a mark updates the all box and is written back to the
 * map, and a click on the all box sets the marks in turn. The tests therefore check list, boxes,
 * notes and font options together. The last one uses installed fonts to check how font numbers
 * become names.
 */
#include "output/ui/font_download_list_page.h"

#include <gtest/gtest.h>

#include "colour/colour_space_stack.h"
#include "fonts/missing_fonts.h"
#include "fonts/tests/test_fonts.h"
#include "output/font_options.h"
#include "output/ui/list_check_cells.h"
#include "output/ui/summary_rows.h"
#include "output/ui/tests/print_page_fixture.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/ui/popup_menus.h"

namespace {

using P = FontDownloadListPage;
using Opened = OpenedPage<FontDownloadListPage>;

const IntRect kArea{0, 0, 400, 300};

bool hidden(Opened& o, int16_t item) { return o.state(item) & kItemHidden; }
bool marked(Opened& o, int32_t row) {
    // The list is addressed by item number alone, so the page has to be the current pane while its
    // rows are read.
    DlgPaneScope scope(o.page);
    return o.page->rowMarked(row);
}
void clickCell(Opened& o, int32_t row, int32_t column) {
    DlgPaneScope scope(o.page);
    DlgClickCell(P::kFontList, row, column);
}

TEST(FontDownloadListPage, MarksEditTheFontMap) {
    SettingsJob job;
    FontOptions& f = *job.fontOptions();
    f.fonts = {{-7, 1}, {-1, 1}, {3, 1}, {5, 0}};
    f.includeAll = 0;
    Opened o(new FontDownloadListPage(&job, kArea));
    ASSERT_EQ(o.rows(P::kFontList), 3) << "font -1 is no row";
    EXPECT_EQ(o.state(P::kFontList) & kItemEnabled, kItemEnabled);
    // Map order: -7 (unknown to the font service: disabled, unmarked), 3, 5.
    {
        DlgPaneScope scope(o.page);
        EXPECT_FALSE(DlgListRowEnabled(P::kFontList, 0));
    }
    EXPECT_FALSE(marked(o, 0));
    EXPECT_TRUE(marked(o, 1)) << "without include-all each font keeps its byte";
    EXPECT_FALSE(marked(o, 2));
    EXPECT_EQ(o.value(P::kAllBox), 0);
    EXPECT_FALSE(hidden(o, P::kNotAllNote));

    clickCell(o, 2, P::kNameColumn);
    EXPECT_FALSE(marked(o, 2)) << "the name column toggles nothing";
    // Row 2 is font 5, the last enabled row without a mark. Marking it completes the set, so
    // include-all switches on as well.
    clickCell(o, 2, P::kMarkColumn);
    EXPECT_TRUE(marked(o, 2));
    EXPECT_EQ(o.value(P::kAllBox), 1) << "disabled rows do not count";
    EXPECT_TRUE(hidden(o, P::kNotAllNote));
    EXPECT_EQ(f.fonts[5], 1);
    EXPECT_EQ(f.includeAll, 1);
    clickCell(o, 0, P::kMarkColumn);
    EXPECT_FALSE(marked(o, 0)) << "a disabled row keeps its mark";

    // A cell that holds no check reads as not marked, for the all test and the write-back.
    {
        DlgPaneScope scope(o.page);
        HMENU other = MenuNew();
        MenuAppendItem(other, "x");
        DlgListSetCell(P::kFontList, 1, P::kMarkColumn, other);
    }
    EXPECT_FALSE(marked(o, 1));
    // Font 5 is unmarked and marked again just to cause a write-back. The foreign cell in row 1
    // counts as unmarked, so font 3 is stored as 0 and the all box stays off.
    clickCell(o, 2, P::kMarkColumn);
    clickCell(o, 2, P::kMarkColumn);
    EXPECT_EQ(f.fonts[3], 0);
    EXPECT_EQ(o.value(P::kAllBox), 0);

    o.click(P::kAllBox);
    EXPECT_TRUE(marked(o, 1) && marked(o, 2));
    EXPECT_EQ(f.fonts[3], 1);
    // Font -7 began with 1, but its row is disabled and unmarked, and the write-back stores that.
    EXPECT_EQ(f.fonts[-7], 0);
    o.click(P::kAllBox);
    EXPECT_FALSE(marked(o, 1) || marked(o, 2));
    EXPECT_EQ(f.fonts[3], 0);
    EXPECT_EQ(f.includeAll, 0);
    // Three clicks on the mark of row 2 and two on the all box. The clicks on the name column and
    // on the disabled row announce nothing.
    EXPECT_EQ(o.host->changes, 5);
}

TEST(FontDownloadListPage, SecondFlagAndPrinters) {
    SettingsJob job;
    FontOptions& f = *job.fontOptions();
    f.fonts = {{3, 0}};
    f.includeAll = 1;
    f.secondFlag = 1;
    {
        Opened o(new FontDownloadListPage(&job, kArea));
        EXPECT_TRUE(marked(o, 0)) << "include-all marks every font";
        EXPECT_EQ(o.value(P::kSecondBox), 1);
        EXPECT_FALSE(hidden(o, P::kSecondNote));
        o.click(P::kSecondBox);
        EXPECT_EQ(f.secondFlag, 0);
        EXPECT_TRUE(hidden(o, P::kSecondNote));

        job.postScript = false;
        o.send(kDlgEventRefresh + 1);
        EXPECT_FALSE(o.enabled(P::kFontList));
        EXPECT_FALSE(o.enabled(P::kAllBox));
        EXPECT_TRUE(hidden(o, P::kNotAllNote));
        job.postScript = true;
    }
    // The click above cleared the flag, so it is set again; otherwise the zero expected below
    // would hold before the page is even opened.
    f.secondFlag = 1;
    startColourSpaceStack();
    // The job stays the same. The EPS entry on the colour space stack is what tells the page that
    // the output is EPS, so it must be there before the page opens.
    ASSERT_EQ(pushColourSpace(kEpsKindCode), 0);
    {
        Opened o(new FontDownloadListPage(&job, kArea));
        EXPECT_EQ(f.secondFlag, 0) << "EPS output clears the second flag";
        EXPECT_TRUE(hidden(o, P::kSecondBox));
    }
    EXPECT_EQ(popColourSpace(kEpsKindCode), 0);
    clearColourSpaceStack();
}

}  // namespace

// Font numbers of the map are 32-bit, the font service's 16-bit: a number that does not
// fit names no font, never the font it would be cut to.
TEST(FontDownloadListPage, NumbersPast16BitsNameNoFont) {
    TempFolder folder;
    TestFontService service(folder);
    // Takes the first number below 100 that has an installed name, so the test does not depend on
    // which number the service gave its font.
    int16_t sans = 1;
    while (sans < 100 && installedFontName(sans).empty()) ++sans;
    const std::string name = installedFontName(sans);
    ASSERT_FALSE(name.empty());
    SettingsJob job;
    job.document = true;
    FontOptions& f = *job.fontOptions();
    // The second number equals the first in its low 16 bits: with sans at 1 it is 65537, which
    // would be cut back to 1. It must get a row of its own with an empty name.
    f.fonts = {{sans, 1}, {sans + 0x10000, 1}};
    f.includeAll = 0;
    Opened o(new FontDownloadListPage(&job, kArea));
    ASSERT_EQ(o.rows(P::kFontList), 2);
    EXPECT_EQ(o.rowText(P::kFontList, 0), name);
    EXPECT_EQ(o.rowText(P::kFontList, 1), "");
    EXPECT_EQ(summaryFontsText(job), name) << "the summary lists the fonts by name alike";
}
