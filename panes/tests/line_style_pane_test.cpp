// The line style pane on a line: its width typed (the text it showed is no change), its
// arrowheads chosen, each one undo step, and the edit lock that holds both.
#include "panes/line_style_pane.h"

#include <optional>
#include <vector>

#include "items/line_frame_geometry.h"
#include "panes/item_pane.h"
#include "panes/tests/pane_test_support.h"

namespace {

class LineStylePaneTest : public PaneLayoutTest {
protected:
    void SetUp() override {
        PaneLayoutTest::SetUp();
        makeSpreadsOf(1, 1);
        line_ = line(0, 30, {kPasteboard, pageLeft(0)}, {kPasteboard + 50 * kPt, pageLeft(0) + 80 * kPt});
        FrameFields f = frameFieldsOf(*line_);
        f.frameWidth = 2 * kPt;
        f.styleFlags = 0;
        putFrameFields(line_->geometry, f);
        storeCurrentItem(line_);
        shown_.emplace();
        shown_->open();
        pane_ = shown_->pane;
    }
    void TearDown() override {
        shown_.reset();
        PaneLayoutTest::TearDown();
    }
    Fixed width() { return frameFieldsOf(*line_).frameWidth; }
    uint8_t arrows() { return arrowStyleOf(frameFieldsOf(*line_)); }
    void chooseArrowhead(int32_t row) {
        DlgPaneScope scope(pane_);
        DlgListSelectRow(kArrowheadList, row);
        DialogEvent e;
        e.code = kDlgEventItemHit, e.item = kArrowheadList, e.detail = kHitRowChosen;
        pane_->handleEvent(e);
    }

    ItemObject* line_ = nullptr;
    std::optional<PaneInLayout<LineStylePane>> shown_;
    LineStylePane* pane_ = nullptr;
};

TEST_F(LineStylePaneTest, WidthAndArrowheadsAreEachOneUndoStep) {
    const std::string shown = paneText(pane_, kLineWidthField);
    EXPECT_FALSE(shown.empty());
    typeIntoPane(pane_, kLineWidthField, shown);
    EXPECT_FALSE(history(a_).undoSteps(1, 1)) << "the text it showed is no change";
    typeIntoPane(pane_, kLineWidthField, "4");
    EXPECT_EQ(width(), 4 * kPt);
    typeIntoPane(pane_, kLineWidthField, "900");
    EXPECT_EQ(width(), 4 * kPt) << "beyond 864 points is refused";
    chooseArrowhead(3);
    EXPECT_EQ(arrows(), 3);
    EXPECT_EQ(width(), 4 * kPt);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(arrows(), 0);
    EXPECT_EQ(width(), 4 * kPt);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(width(), 2 * kPt);
    ASSERT_TRUE(history(a_).redoSteps(2));
    EXPECT_EQ(width(), 4 * kPt);
    EXPECT_EQ(arrows(), 3);
}

// A line whose second end lies left of its first shows and takes its arrowheads as seen:
// the row chosen is stored mirrored and shown again as chosen, each choice one step.
TEST_F(LineStylePaneTest, ABackwardsLineTakesItsArrowheadsAsSeen) {
    ItemObject* back = line(0, 31, {kPasteboard, pageLeft(0) + 80 * kPt}, {kPasteboard + 50 * kPt, pageLeft(0)});
    storeCurrentItem(back);
    {
        DlgPaneScope scope(pane_);
        pane_->refresh(kRefreshCurrentItem, 1);
    }
    for (int16_t row = 1; row < kArrowStyleCount; ++row) {
        SCOPED_TRACE(row);
        chooseArrowhead(row);
        EXPECT_EQ(arrowStyleOf(frameFieldsOf(*back)), mirroredArrowStyle(row));
        EXPECT_EQ(lineArrowheadIndex(back), row);
        DlgPaneScope scope(pane_);
        pane_->refresh(kRefreshCurrentItem, 1);
        EXPECT_EQ(DlgListSelectedRows(kArrowheadList), std::vector<int32_t>{row}) << "shown as chosen";
    }
    int steps = 0;
    while (history(a_).undoSteps(1, 1)) ++steps;
    EXPECT_EQ(steps, kArrowStyleCount - 1) << "each choice one step";
    EXPECT_EQ(arrowStyleOf(frameFieldsOf(*back)), 0);
    storeCurrentItem(line_);
}

// The bit that keeps a line's arrowheads as set is the one that keeps its changes out of the
// history: such a backwards line takes the row unmirrored and records no step, while the
// same line without it stores the row mirrored and undoes it.
TEST_F(LineStylePaneTest, ALineKeepingItsArrowheadsAsSetIsOneOutsideTheHistory) {
    ItemObject* back = line(0, 31, {kPasteboard, pageLeft(0) + 80 * kPt}, {kPasteboard + 50 * kPt, pageLeft(0)});
    storeCurrentItem(back);
    for (const bool asSet : {true, false}) {
        SCOPED_TRACE(asSet ? "kept as set" : "as seen");
        back->firstFlags = uint16_t(asSet ? back->firstFlags | kItemRecordsNoUndo : back->firstFlags & ~kItemRecordsNoUndo);
        {
            DlgPaneScope scope(pane_);
            pane_->refresh(kRefreshCurrentItem, 1);
        }
        const int16_t row = asSet ? 1 : 3;
        chooseArrowhead(row);
        EXPECT_EQ(arrowStyleOf(frameFieldsOf(*back)), asSet ? row : mirroredArrowStyle(row));
        EXPECT_EQ(lineArrowheadIndex(back), row);
        EXPECT_EQ(history(a_).undoSteps(1, 1), !asSet);
        EXPECT_EQ(arrowStyleOf(frameFieldsOf(*back)), 1) << "undone to what it was";
    }
    storeCurrentItem(line_);
}

TEST_F(LineStylePaneTest, TheEditLockDisablesTheLists) {
    line_->editLock.registry.setLocked(true);
    {
        DlgPaneScope scope(pane_);
        pane_->refresh(kRefreshCurrentItem, 1);
    }
    EXPECT_EQ(paneState(pane_, kLineStyleList), kItemDisabled);
    EXPECT_EQ(paneState(pane_, kArrowheadList), kItemDisabled);
    EXPECT_EQ(paneState(pane_, kLineWidthField), kItemDisabled);
}

}  // namespace
