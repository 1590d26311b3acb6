/*
 * Opens the layout, options and marks panes one at a time over a job's settings and checks both
 * directions between controls and settings. A click, a choice or typed text must change the right
 * bits or measurements, and a refresh must make the controls follow settings changed elsewhere.
 * The tests fill in the settings before they build the pane, because its controls take their first
 * state from them. The host behind the opened page collects the announced refresh codes in details
 * and counts changes, so a test can tell a real change from a click without effect.
 */
#include "output/ui/page_layout_panes.h"

#include <gtest/gtest.h>

#include "output/sheet_placement.h"
#include "output/ui/marks_pane.h"
#include "output/ui/tests/print_page_fixture.h"

namespace {

using Layout = OpenedPage<PrintPageLayoutPane>;
using P = PrintPageLayoutPane;

TEST(PrintPageLayoutPane, OrientationAnnouncesOnlyAChange) {
    SettingsJob job;
    Layout o(new PrintPageLayoutPane(&job));
    EXPECT_EQ(o.value(P::kPortrait), 1);
    o.click(P::kPortrait);  // already portrait
    EXPECT_TRUE(o.host->details.empty());
    EXPECT_EQ(o.host->changes, 0);
    EXPECT_EQ(o.value(P::kPortrait), 1);
    o.click(P::kLandscape);
    // Landscape has no flag of its own: it is the portrait bit being clear, and the two buttons
    // show the two states of that bit.
    EXPECT_FALSE(job.s().outputFlags & kOutputPortrait);
    EXPECT_EQ(o.host->details, std::vector<int32_t>{kRefreshOrientation});
    EXPECT_EQ(o.host->changes, 1);
    EXPECT_EQ(o.value(P::kPortrait), 0);
    EXPECT_EQ(o.value(P::kLandscape), 1);
}

TEST(PrintPageLayoutPane, ThumbnailsOnAndOffRestoreWhatTheyCleared) {
    SettingsJob job;
    PrintSettings& s = job.s();
    // Sets much of what thumbnails must clear in one go, with mark style 2 shifted into its field,
    // so the second click has to bring back each part and not just the tiling.
    s.outputFlags = kOutputPortrait | kOutputAutomaticTiling | kOutputAbsoluteOverlap | kOutputOption6 |
                    kOutputSpreads | 2u << kOutputMarkStyleShift;
    s.extraFlags = kPositionCentredDown;
    Layout o(new PrintPageLayoutPane(&job));
    // Spreads keep the box disabled; the person switches them off elsewhere first.
    EXPECT_FALSE(o.enabled(P::kThumbnailsBox));
    s.outputFlags &= ~kOutputSpreads;
    // The flag was changed behind the pane's back, so the box stays disabled until a refresh makes
    // the pane read the settings again.
    o.send(kDlgEventRefresh + 1);
    ASSERT_TRUE(o.enabled(P::kThumbnailsBox));

    o.click(P::kThumbnailsBox);
    // Tiling, absolute overlap, option 6 and the mark style are gone, portrait stays, and the
    // layout option is switched on along with thumbnails. It was off before, so the second click
    // must take it away again.
    EXPECT_EQ(s.outputFlags, kOutputPortrait | kOutputThumbnails | kOutputLayoutOption);
    EXPECT_EQ(s.extraFlags & kExtraPagePositionMask, 0u);
    EXPECT_EQ(o.host->details, std::vector<int32_t>{kRefreshThumbnails});
    EXPECT_FALSE(o.enabled(P::kLayoutOptionBox));
    EXPECT_FALSE(o.enabled(P::kTilingPopup));
    EXPECT_FALSE(o.enabled(P::kOverlapField));

    o.click(P::kThumbnailsBox);
    EXPECT_EQ(s.outputFlags, kOutputPortrait | kOutputAutomaticTiling | kOutputAbsoluteOverlap | kOutputOption6 |
                                 2u << kOutputMarkStyleShift);
    EXPECT_EQ(s.extraFlags & kExtraPagePositionMask, kPositionCentredDown);
    EXPECT_TRUE(o.enabled(P::kOverlapField));
    EXPECT_EQ(o.value(P::kTilingPopup), 2);
}

TEST(PrintPageLayoutPane, TilingClearsThePagePositionAndOffBringsItBack) {
    SettingsJob job;
    PrintSettings& s = job.s();
    s.outputFlags = kOutputPortrait;
    s.extraFlags = kPositionCentred;
    Layout o(new PrintPageLayoutPane(&job));
    o.choose(P::kTilingPopup, 1);  // manual
    EXPECT_EQ(s.outputFlags & kOutputTilingMask, kOutputManualTiling);
    EXPECT_EQ(s.extraFlags & kExtraPagePositionMask, 0u);
    EXPECT_FALSE(o.enabled(P::kOverlapField));
    // Going from one tiling to another must not store the position anew: it is already cleared,
    // and row 0 would then bring back nothing in place of the centred position.
    o.choose(P::kTilingPopup, 2);  // automatic keeps it cleared
    EXPECT_EQ(s.extraFlags & kExtraPagePositionMask, 0u);
    EXPECT_TRUE(o.enabled(P::kOverlapField));
    o.choose(P::kTilingPopup, 0);
    EXPECT_EQ(s.extraFlags & kExtraPagePositionMask, kPositionCentred);
    EXPECT_EQ(o.host->details, (std::vector<int32_t>{kRefreshTiling, kRefreshTiling, kRefreshTiling}));
}

TEST(PrintPageLayoutPane, OverlapEntriesAndFlips) {
    SettingsJob job;
    PrintSettings& s = job.s();
    s.outputFlags = kOutputPortrait | kOutputAutomaticTiling;
    s.tileOverlap = 18 << 16;
    Layout o(new PrintPageLayoutPane(&job));
    EXPECT_EQ(o.text(P::kOverlapField), "18");
    struct Entry { const char* text; Fixed want; };
    // The entries share one setting and run in order, so a refused text must leave the last
    // accepted value. 36 is taken, then the empty text, the word and 433 all leave 36, while 432
    // and 0 are the accepted ends.
    for (const Entry& e : {Entry{"36", 36 << 16}, Entry{"", 36 << 16}, Entry{"wide", 36 << 16}, Entry{"433", 36 << 16},
                           Entry{"432", 432 << 16}, Entry{"0", 0}}) {
        SCOPED_TRACE(e.text);
        o.host->details.clear();
        o.type(P::kOverlapField, e.text);
        EXPECT_EQ(s.tileOverlap, e.want);
        EXPECT_EQ(o.host->details, std::vector<int32_t>{kRefreshTiling});  // announced either way
    }
    o.click(P::kAbsoluteOverlapBox);
    EXPECT_TRUE(s.outputFlags & kOutputAbsoluteOverlap);

    struct Flip { int32_t row; uint32_t flags; };
    // Row 3 is both bits together, and row 0 comes last to show that it clears both. The codes
    // pile up in details, so only the newest one is compared.
    for (const Flip& f : {Flip{1, kOutputFlipHorizontal}, Flip{2, kOutputFlipVertical},
                          Flip{3, kOutputFlipHorizontal | kOutputFlipVertical}, Flip{0, 0}}) {
        o.choose(P::kFlipPopup, f.row);
        EXPECT_EQ(s.outputFlags & (kOutputFlipHorizontal | kOutputFlipVertical), f.flags);
        EXPECT_EQ(o.host->details.back(), kRefreshFlips);
    }
}

TEST(PrintPageLayoutPane, BlankPagesBoxTitleFollowsSeparations) {
    SettingsJob job;
    Layout o(new PrintPageLayoutPane(&job));
    // Only a difference from this first title is checked, so the wording can change without
    // breaking the test.
    const std::string pages = o.text(P::kLayoutOptionBox);
    job.s().outputFlags |= kOutputSeparations;
    o.send(kDlgEventRefreshPart, 4);
    EXPECT_NE(o.text(P::kLayoutOptionBox), pages);
    EXPECT_FALSE(o.enabled(P::kThumbnailsBox));
}

using Options = OpenedPage<OutputOptionsPane>;
using Q = OutputOptionsPane;

TEST(OutputOptionsPane, PictureRowsMapToTheirValues) {
    SettingsJob job;
    PrintSettings& s = job.s();
    Options o(new OutputOptionsPane(&job));
    EXPECT_EQ(o.value(Q::kPicturePopup), 0);  // the default value 1
    struct Row { int32_t row; uint32_t value; };
    // Rows and stored values are not in the same order: row 0 stores 1, row 1 stores 2 and row 2
    // stores 0. Row 0 comes last because it is already shown at the opening and would change
    // nothing if chosen first.
    for (const Row& r : {Row{1, 2}, Row{2, 0}, Row{0, 1}}) {
        o.choose(Q::kPicturePopup, r.row);
        EXPECT_EQ((s.outputFlags & kOutputPictureModeMask) >> 22, r.value);
    }
    s.outputFlags |= kOutputPictureModeMask;  // value 3 shows no row
    o.send(kDlgEventRefresh + 7);
    EXPECT_EQ(o.value(Q::kPicturePopup), -1);
    o.choose(Q::kQualityPopup, 2);
    EXPECT_EQ((s.outputFlags >> 24) & 3, 2u);
    o.click(Q::kOption28Box);
    EXPECT_TRUE(s.outputFlags & 1u << 28);
    // Three picture choices, one quality choice and one click make five. The direct write to the
    // flags and the refresh are not counted.
    EXPECT_EQ(o.host->changes, 5);
}

TEST(OutputOptionsPane, PrintersWithoutPostScriptDisableItsOptions) {
    SettingsJob job;
    job.postScript = false;
    Options o(new OutputOptionsPane(&job));
    EXPECT_FALSE(o.enabled(Q::kQualityPopup));
    // The popup must also show no row, so a stored quality does not look as if it were in use.
    EXPECT_EQ(o.value(Q::kQualityPopup), -1);
    EXPECT_FALSE(o.enabled(Q::kOption28Box));
    EXPECT_FALSE(o.enabled(Q::kOption29Box));
}

TEST(OutputOptionsPane, HalftoningSetsAndLocksOption29) {
    SettingsJob job;
    job.s().outputFlags |= 1u << 16;
    job.s().outputFlags &= ~(1u << 29);
    Options o(new OutputOptionsPane(&job));
    // Nothing has been clicked yet: opening the pane with bit 16 set is enough to write bit 29
    // into the settings.
    EXPECT_TRUE(job.s().outputFlags & 1u << 29);
    EXPECT_FALSE(o.enabled(Q::kOption29Box));
    EXPECT_EQ(o.value(Q::kOption29Box), 1);
}

using Marks = OpenedPage<MarksPane>;
using M = MarksPane;

TEST(MarksPane, ModesEnableAndEmptyTheMeasurements) {
    SettingsJob job;
    PrintSettings& s = job.s();
    s.outputFlags &= ~kOutputMarkStyleMask;
    s.markLength = 18 << 16;
    s.markOffset = 6 << 16;
    s.markSetting = 0x4000;
    Marks o(new MarksPane(&job));
    for (int16_t item : {M::kLineWidthField, M::kLengthField, M::kOffsetField}) {
        EXPECT_FALSE(o.enabled(item));
        EXPECT_EQ(o.text(item), "");
    }
    // The measurements stay in the settings while the fields are empty: mode 1 shows 18 and 6
    // again with nothing typed. Mode 0 comes last to show that the fields empty once more.
    for (int32_t mode : {1, 2, 0}) {
        SCOPED_TRACE(mode);
        o.choose(M::kModePopup, mode);
        EXPECT_EQ((s.outputFlags & kOutputMarkStyleMask) >> kOutputMarkStyleShift, static_cast<uint32_t>(mode));
        EXPECT_EQ(o.enabled(M::kLengthField), mode != 0);
        EXPECT_EQ(o.text(M::kLengthField), mode != 0 ? "18" : "");
        EXPECT_EQ(o.text(M::kOffsetField), mode != 0 ? "6" : "");
        EXPECT_EQ(o.host->details.back(), kRefreshMarks);
    }
}

TEST(MarksPane, MeasurementsKeepTheirLimitsAndThumbnailsLockTheMode) {
    SettingsJob job;
    PrintSettings& s = job.s();
    // A mark style other than 0 is needed here, since with style 0 the measurement fields are
    // disabled.
    s.outputFlags |= 1u << kOutputMarkStyleShift;
    s.markLength = 18 << 16;
    Marks o(new MarksPane(&job));
    struct Entry { int16_t item; const char* text; Fixed want; };
    // Each field keeps its last accepted value when an entry is refused: length 9 and the empty
    // text leave 36, offset 31 leaves 30, and width 0.1 leaves 1. The values are 16.16 fixed
    // point, so a width of 1 is 0x10000.
    const Entry entries[] = {
        {M::kLengthField, "36", 36 << 16}, {M::kLengthField, "9", 36 << 16}, {M::kLengthField, "", 36 << 16},
        {M::kLengthField, "72", 72 << 16}, {M::kOffsetField, "30", 30 << 16}, {M::kOffsetField, "31", 30 << 16},
        {M::kOffsetField, "0", 0}, {M::kLineWidthField, "1", 0x10000}, {M::kLineWidthField, "0.1", 0x10000},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.text);
        const size_t sent = o.host->details.size();
        o.type(e.item, e.text);
        EXPECT_EQ(e.item == M::kLengthField ? s.markLength : e.item == M::kOffsetField ? s.markOffset : s.markSetting, e.want);
        EXPECT_EQ(o.host->details.size(), sent + 1);  // refresh 9 even when refused
    }
    s.outputFlags |= kOutputThumbnails;
    o.send(kDlgEventRefreshPart, kRefreshThumbnails);
    EXPECT_FALSE(o.enabled(M::kModePopup));
}

}  // namespace
