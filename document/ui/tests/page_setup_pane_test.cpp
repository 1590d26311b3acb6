// The page set-up pane: the checks before OK, the page-size popup and the new-layout
// defaults it writes.
#include "document/ui/page_setup_pane.h"

#include <gtest/gtest.h>

#include "document/new_layout_defaults.h"
#include "document/tests/scoped_layout_defaults.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// Runs PageSetupPane through scripted modal dialogs and checks what it accepts, which item it
// selects on a refusal, how its size popup and orientation follow the page size, and which
// new-layout defaults it writes. page() makes the opening values, runOk() queues the script
// entries and runs the pane, and the tests read the outcome from the alert log, the dialog log,
// pane.values() or the defaults. The logs and the script queue live outside the fixture, so
// TearDown empties them. Lengths are 16.16 fixed point: pt() multiplies by 65536, so half a point
// is 32768.
constexpr Fixed pt(double points) { return static_cast<Fixed>(points * 65536.0); }

// The values pass the pane's checks for a page of ordinary size: at 300 points wide the two
// 36-point margins leave 228 for the single column. Fields not set here, such as facing, keep what
// PageSetupValues gives them, so a test that depends on one has to set it.
PageSetupValues page(double width, double height) {
    PageSetupValues v;
    v.width = pt(width);
    v.height = pt(height);
    v.top = v.bottom = v.left = v.right = pt(36);
    v.gutter = pt(12);
    v.columns = 1;
    return v;
}

// The items a refusal may select. runOk clears the text selection in these before the actions run
// and looks through the same list afterwards, so an item left out here would go unnoticed as the
// offending one.
constexpr int16_t kCandidates[] = {kSetupWidth, kSetupHeight, kSetupTop, kSetupBottom, kSetupLeft, kSetupRight};

class PageSetupPaneTest : public ::testing::Test {
protected:
    void TearDown() override {
        DialogScriptClear();
        DialogLogClear();
        AlertLogClear();
    }
    // Runs the pane with one OK that does `actions`, then a Cancel when the OK is refused;
    // answers whether the OK went through.
    bool runOk(PageSetupPane& pane, std::function<void()> actions, int16_t* selectedOut = nullptr) {
        DialogScriptPush({kPageSetupPaneId, [actions] {
                              for (int16_t item : kCandidates) DlgSelectItemText(item, 0, 0);
                              if (actions) actions();
                          }, 1});
        // Reached when the pane refused item 1 and is still up; it reads the selection before item
        // 2 closes the dialog. If several candidates had a selection, the last one in the order of
        // kCandidates would be reported.
        DialogScriptPush({kPageSetupPaneId, [selectedOut] {
                              for (int16_t item : kCandidates)
                                  if (selectedOut && DlgGetCurrentRecord()->item(item)->selectionEnd > 0)
                                      *selectedOut = item;
                          }, 2});
        const int16_t end = DlgRunModal(&pane);
        // After an accepted OK the Cancel entry is still queued. Left there, it would be played as
        // the first entry of the next run of this pane.
        if (end == 1) DialogScriptClear();
        return end == 1;
    }
    std::vector<int32_t> messages() const {
        std::vector<int32_t> out;
        for (const AlertRecord& r : AlertLog()) out.push_back(r.message);
        return out;
    }
    ScopedLayoutDefaults defaults_;
};

TEST_F(PageSetupPaneTest, ChecksBeforeOk) {
    struct Case {
        const char* why;
        double width, height, top, bottom, left, right;
        int columns;
        double gutter;
        bool facing;
        bool accepted;
        int32_t message;
        int16_t selected;
    };
    // What is left after the margins decides. 100 - 43 - 43 = 14 holds the 12-point gutter and two
    // columns of 1 point, while 100 - 43 - 44 = 13 leaves half a point for each. With a single
    // column the gutter does not count. A right or bottom margin is the one selected when it alone
    // leaves less than a point, as 100 - 99.5 = 0.5; otherwise the left or top one is.
    const Case cases[] = {
        {"two columns fit in 14 points", 100, 200, 10, 10, 43, 43, 2, 12, false, true, 0, 0},
        {"13 points are too narrow for two columns", 100, 200, 10, 10, 43, 44, 2, 12, false, false, 41, kSetupLeft},
        {"one column in too little width", 100, 200, 10, 10, 50, 50, 1, 12, false, false, 40, kSetupLeft},
        {"the right margin alone eats the page", 100, 200, 10, 10, 0, 99.5, 1, 12, false, false, 40, kSetupRight},
        {"exactly one point of height is enough", 100, 200, 100, 99, 10, 10, 1, 12, false, true, 0, 0},
        {"0.99 points of height are not", 100, 200, 100, 99.01, 10, 10, 1, 12, false, false, 40, kSetupTop},
        {"the bottom margin alone eats the page", 100, 200, 0, 199.5, 10, 10, 1, 12, false, false, 40, kSetupBottom},
        {"facing pages halve the widest page", 1800, 2000, 10, 10, 10, 10, 1, 12, true, false, 0, kSetupWidth},
        {"1728 points are wide enough for facing pages", 1728, 2000, 10, 10, 10, 10, 1, 12, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        AlertLogClear();
        PageSetupValues values = page(c.width, c.height);
        // The script has no click on the facing box, so the flag has to be in the opening values.
        values.facing = c.facing;
        PageSetupPane pane(values, kNoDocument, kSetupNewLayout);
        int16_t selected = 0;
        const bool ok = runOk(pane, [&] {
            DlgTypeText(kSetupWidth, std::to_string(c.width));
            DlgTypeText(kSetupHeight, std::to_string(c.height));
            DlgSetItemFixed(kSetupTop, pt(c.top));
            DlgSetItemFixed(kSetupBottom, pt(c.bottom));
            DlgSetItemFixed(kSetupLeft, pt(c.left));
            DlgSetItemFixed(kSetupRight, pt(c.right));
            DlgSetItemFixed(kSetupColumns, pt(c.columns));
            DlgSetItemFixed(kSetupGutter, pt(c.gutter));
        }, &selected);
        EXPECT_EQ(ok, c.accepted);
        // A zero skips the comparison: the accepted rows have it, and so does the refused row for
        // facing pages, whose alert is not compared. For the others the one-element vector also
        // proves that a single alert came up.
        if (c.message) {
            EXPECT_EQ(messages(), std::vector<int32_t>{c.message});
        }
        EXPECT_EQ(selected, c.selected) << "the offending item is selected";
        if (!c.accepted) {
            ASSERT_FALSE(DialogLog().empty());
            EXPECT_EQ(DialogLog().back().refusals, 1);
        }
    }
}

TEST_F(PageSetupPaneTest, ThePopupFollowsTheSizeInEitherOrientation) {
    for (auto [width, height] : {std::pair{612.0, 792.0}, std::pair{792.0, 612.0}}) {
        PageSetupPane pane(page(width, height), kNoDocument, kSetupNewProject);
        // The start value of -5 is no row of the popup, so the check for row 0 fails if the script
        // entry does not run.
        int32_t row = -5, rows = 0;
        bool landscape = false;
        DialogScriptPush({kPageSetupPaneId, [&] {
                              row = DlgGetItemValue(kSetupSizePopup);
                              rows = DlgListRowCount(kSetupSizePopup);
                              landscape = DlgGetCheck(kSetupLandscape);
                          }, 2});
        DlgRunModal(&pane);
        EXPECT_EQ(row, 0) << "US Letter";
        EXPECT_EQ(rows, 5) << "no custom row";
        EXPECT_EQ(landscape, width > height);
    }
    // A size that is no preset gets a custom row at the top; choosing a preset keeps the
    // orientation and leaves the custom row's number behind.
    PageSetupPane pane(page(500, 400), kNoDocument, kSetupNewProject);
    DialogScriptPush({kPageSetupPaneId, [&] {
                          EXPECT_EQ(DlgListRowCount(kSetupSizePopup), 6);
                          EXPECT_EQ(DlgGetItemValue(kSetupSizePopup), 0);
                          // The custom row takes row 0, so preset index i stands at row i + 1 and
                          // row 4 is kPresetPageSizes[3].
                          DlgChooseRow(kSetupSizePopup, 4);  // A4, the fourth preset
                          // Read while the dialog is still up: a choice in the popup or a click on
                          // an orientation changes values() at once, without an OK.
                          EXPECT_EQ(pane.values().width, kPresetPageSizes[3].longSide) << "landscape kept";
                          EXPECT_EQ(pane.values().height, kPresetPageSizes[3].shortSide);
                          DlgClickItem(kSetupPortrait);
                          EXPECT_EQ(pane.values().width, kPresetPageSizes[3].shortSide);
                      }, 2});
    DlgRunModal(&pane);
}

TEST_F(PageSetupPaneTest, ANewLayoutsValuesBecomeTheDefaultsAndTheSettings) {
    PageSetupPane pane(page(612, 792), kNoDocument, kSetupNewLayout);
    ASSERT_TRUE(runOk(pane, [] {
        DlgSetItemFixed(kSetupLeft, pt(50));
        DlgSetItemFixed(kSetupColumns, pt(3));
        DlgClickItem(kSetupFacing);
        DlgClickItem(kSetupLandscape);
    }));
    EXPECT_EQ(defaultsLong(kDefaultsLeftMargin), pt(50));
    EXPECT_EQ(defaultsWord(kDefaultsColumns), 3);
    EXPECT_EQ(defaultsWord(kDefaultsFlags) & kDefaultsFacingPagesBit, kDefaultsFacingPagesBit);
    // The pane opened at 612 by 792 and the click on landscape exchanged the two, so the width
    // stored is 792.
    EXPECT_EQ(defaultsLong(kDefaultsPageWidth), pt(792));
    EXPECT_EQ(defaultsLong(kDefaultsPageHeight), pt(612));

    int32_t settings = 0;
    // The address of settings travels in the event, and the pane writes there the number by which
    // layoutSettingsValues finds the values. The values are read before finishLayoutSettings,
    // after which that number finds nothing.
    DialogEvent make{kPaneEventMakeSettings, 0, 0, reinterpret_cast<intptr_t>(&settings)};
    pane.handleEvent(make);
    const PageSetupValues* made = layoutSettingsValues(settings);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->columns, 3);
    finishLayoutSettings(settings);
    EXPECT_EQ(layoutSettingsValues(settings), nullptr);

    // The properties of a layout write no defaults.
    PageSetupPane properties(page(300, 300), kNoDocument, kSetupProperties);
    // The OK goes through with a width of 300, yet the default still holds the 792 stored by the
    // first pane.
    ASSERT_TRUE(runOk(properties, nullptr));
    EXPECT_EQ(defaultsLong(kDefaultsPageWidth), pt(792));
}

}  // namespace
