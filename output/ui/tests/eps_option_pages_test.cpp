/*
 * Opens the EPS format page and the PostScript option page on a job held in memory, edits their
 * items and reads the outcome from the job's settings. Stored values fill the items on opening or
 * after a refresh event, and an edit goes into the settings at once. The host counts the announced
 * changes, which is how a refused entry is told from a written one.
 */
#include "output/ui/eps_option_pages.h"

#include <gtest/gtest.h>

#include "output/sheet_placement.h"
#include "output/ui/tests/print_page_fixture.h"

namespace {

// A job of the EPS kind: its settings and EPS options.
class EpsJob : public SettingsJob {
public:
    EpsOptions* epsOptions() override { return &options; }
    EpsOptions options{};
};

using Format = OpenedPage<EpsFormatPage>;
using F = EpsFormatPage;

TEST(EpsFormatPage, ScaleIsKeptAsItsReciprocalWithinItsLimits) {
    EpsJob job;
    job.s().inverseScale = 0x20000;
    Format o(new EpsFormatPage(&job));
    EXPECT_EQ(o.text(F::kScaleField), "0.5");
    struct Case {
        const char* text;
        Fixed inverse;
        const char* why;
    };
    // The cases share one page and run in order, so a refused text must leave what the case before
    // it stored: the 0x20000 from "0.5" lasts through the four entries after it. For "0.1" the
    // field holds 6554, and 2^32 / 6554 gives 655320 rather than the 655360 of an exact 10.
    const Case cases[] = {
        {"1", 0x10000, "full size"},
        {"0.5", 0x20000, "50 % stores 2.0"},
        {"0.05", 0x20000, "below 10 % is refused"},
        {"1.5", 0x20000, "above 100 % is refused"},
        {"", 0x20000, "empty changes nothing"},
        {"x", 0x20000, "not a number"},
        {"0.1", 655320, "10 % (read as 6554/65536): the field's lowest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        o.type(F::kScaleField, c.text);
        EXPECT_EQ(job.s().inverseScale, c.inverse);
    }
    // Zero has no reciprocal, so the page needs a rule of its own for it. The value is set behind
    // the page's back and shows only after the refresh event.
    job.s().inverseScale = 0;
    o.send(kDlgEventRefresh);
    EXPECT_EQ(o.text(F::kScaleField), "1") << "a record without a scale shows full size";
    EXPECT_EQ(o.host->changes, 3) << "only the values written are announced";
}

TEST(EpsFormatPage, ChoicesAndBoxesWriteTheirBits) {
    EpsJob job;
    job.options.option20 = 1;
    job.options.option22 = 2;
    job.options.epsFlags = kEpsFlag3;
    Format o(new EpsFormatPage(&job));
    EXPECT_EQ(o.rows(F::kOption20Popup), 3);
    EXPECT_EQ(o.rowText(F::kOption20Popup, 1), "ASCII");
    EXPECT_EQ(o.rows(F::kOption22Popup), 3);
    EXPECT_EQ(o.value(F::kOption20Popup), 1);
    EXPECT_EQ(o.value(F::kOption22Popup), 2);
    EXPECT_EQ(o.value(F::kFlag3Box), 1);
    EXPECT_EQ(o.value(F::kSpreadsBox), 0);

    o.choose(F::kOption20Popup, 0);
    o.choose(F::kOption22Popup, 1);
    EXPECT_EQ(job.options.option20, 0);
    EXPECT_EQ(job.options.option22, 1);
    o.click(F::kFlag3Box);
    EXPECT_FALSE(job.options.epsFlags & kEpsFlag3);
    // Neither popup nor the flag box sends a detail; only the spreads box below does.
    EXPECT_TRUE(o.host->details.empty());

    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        o.click(F::kSpreadsBox);
        EXPECT_EQ(bool(job.options.epsFlags & kEpsSpreadsFlag), on);
        EXPECT_EQ(bool(job.s().outputFlags & kOutputSpreads), on) << "both bits take one value";
    }
    EXPECT_EQ(o.host->details, (std::vector<int32_t>{kRefreshEpsSpreads, kRefreshEpsSpreads}));
    // Two popup choices, one click on the flag box and two on the spreads box.
    EXPECT_EQ(o.host->changes, 5);
}

using Option = OpenedPage<PostScriptOptionPage>;

TEST(PostScriptOptionPage, EditsTheOptionOnlyForPostScriptPrinters) {
    SettingsJob job;
    // The bits outside the mask are noted before the edit, to show that a choice replaces the
    // option's own bits only.
    const uint32_t other = job.s().extraFlags & ~kExtraPostScriptOptionMask;
    Option o(new PostScriptOptionPage(&job));
    EXPECT_TRUE(o.enabled(PostScriptOptionPage::kOptionPopup));
    EXPECT_EQ(o.value(PostScriptOptionPage::kOptionPopup), 1) << "the default";
    o.choose(PostScriptOptionPage::kOptionPopup, 0);
    EXPECT_EQ(job.s().extraFlags & kExtraPostScriptOptionMask, 0u);
    EXPECT_EQ(job.s().extraFlags & ~kExtraPostScriptOptionMask, other) << "other bits are left";
    EXPECT_EQ(o.host->changes, 1);

    job.postScript = false;
    // The printer changes without the page knowing, so the items are enabled or disabled anew only
    // when this event arrives.
    o.send(kDlgEventRefresh + 1);
    EXPECT_FALSE(o.enabled(PostScriptOptionPage::kOptionPopup));
    EXPECT_FALSE(o.enabled(PostScriptOptionPage::kLabel));
    o.choose(PostScriptOptionPage::kOptionPopup, 1);
    EXPECT_EQ(job.s().extraFlags & kExtraPostScriptOptionMask, 0u) << "a disabled page keeps the stored value";
}

}  // namespace
