/*
 * Drives the font download page inside a host dialog and checks that its boxes, the job's font
 * options and the host's count of change notices agree. Opened builds the host, makes its dialog
 * current and places the page in the host's area item; its helpers enter the page's scope first,
 * because item numbers are looked up in the current pane. A print job shows the second option and
 * an EPS job hides it, while the last test asks a page outside any dialog to describe itself.
 */
#include "output/ui/font_download_pane.h"

#include <gtest/gtest.h>

#include "output/font_options.h"
#include "output/output_job.h"
#include "output/ui/dialog_settings.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// A job of either kind that holds only its font options.
class OptionsJob : public OutputJob {
public:
    explicit OptionsJob(uint32_t kind) : kind_(kind), options_(kind) {}
    PrintSettings* settings() override { return &settings_; }
    FontOptions* fontOptions() override { return &options_; }
    OutputDeviceRecord* device() override { return &device_; }
    uint32_t kindCode() const override { return kind_; }
    FontOptions& options() { return options_; }

private:
    uint32_t kind_;
    PrintSettings settings_{};
    FontOptions options_;
    OutputDeviceRecord device_;
};

// The dialog around the page, which counts the setting-changed notices.
class HostPane : public DialogPane {
public:
    HostPane() : DialogPane(4001) {}
    int32_t handleEvent(DialogEvent& event) override {
        // Item 10 is the area that Opened puts the page in, so this number and the one passed to
        // DlgAddPane have to match.
        if (event.code == kDlgEventDefineItems) DlgDefineItem(10, DlgItemKind::paneArea);
        if (event.code == kDlgEventSettingChanged) ++changes;
        return 0;
    }
    int changes = 0;
};

struct Opened {
    explicit Opened(OutputJob* job) {
        host = new HostPane;
        dialog = DlgOpenModeless(host);
        // DlgAddPane is given no dialog, so the new one must be current before the page is added.
        // The destructor restores the former current dialog before it closes this one.
        previous = DlgSetCurrent(dialog);
        pane = new FontDownloadPane(job);
        EXPECT_EQ(DlgAddPane(10, pane), 0);
    }
    ~Opened() {
        DlgRestoreCurrent(previous);
        DlgClose(dialog);
    }
    bool hidden(int16_t item) {
        DlgPaneScope scope(pane);
        return DlgGetItemState(item) & kItemHidden;
    }
    bool check(int16_t item) {
        DlgPaneScope scope(pane);
        return DlgGetCheck(item);
    }
    void click(int16_t item) {
        DlgPaneScope scope(pane);
        DlgClickItem(item);
    }
    HostPane* host;
    FontDownloadPane* pane;
    DialogRecord* dialog;
    DialogRecord* previous;
};

TEST(FontDownloadPane, ThePrintKindShowsTheSecondOptionAndItsItems) {
    OptionsJob job(kPrintKindCode);
    // The options are set before the page opens, because the first checks look at the boxes as the
    // page filled them from the job.
    job.options().includeAll = 0;
    job.options().secondFlag = 1;
    Opened o(&job);
    EXPECT_FALSE(o.check(FontDownloadPane::kIncludeAllBox));
    EXPECT_TRUE(o.check(FontDownloadPane::kSecondBox));
    EXPECT_FALSE(o.hidden(FontDownloadPane::kSecondNote));
    EXPECT_FALSE(o.hidden(FontDownloadPane::kSecondDetail));
    IntRect detail{};
    {
        DlgPaneScope scope(o.pane);
        ASSERT_TRUE(DlgGetItemRect(FontDownloadPane::kSecondDetail, &detail));
    }
    EXPECT_EQ(detail.right - detail.left, 324) << "the detail's width";

    o.click(FontDownloadPane::kSecondBox);
    EXPECT_EQ(job.options().secondFlag, 0);
    EXPECT_TRUE(o.hidden(FontDownloadPane::kSecondNote));
    EXPECT_TRUE(o.hidden(FontDownloadPane::kSecondDetail));
    o.click(FontDownloadPane::kIncludeAllBox);
    EXPECT_EQ(job.options().includeAll, 1);
    EXPECT_EQ(o.host->changes, 2) << "each change is told to the dialog";
    o.click(FontDownloadPane::kLabel);
    EXPECT_EQ(o.host->changes, 2) << "a label changes nothing";
}

TEST(FontDownloadPane, TheEpsKindHidesTheSecondOption) {
    OptionsJob job(kEpsKindCode);
    job.options().secondFlag = 1;
    Opened o(&job);
    // The test leaves includeAll alone, so this tick shows the state an EPS job starts with.
    EXPECT_TRUE(o.check(FontDownloadPane::kIncludeAllBox));
    for (int16_t item : {FontDownloadPane::kSecondBox, FontDownloadPane::kSecondNote, FontDownloadPane::kSecondDetail})
        EXPECT_TRUE(o.hidden(item)) << item;
    o.click(FontDownloadPane::kSecondBox);
    EXPECT_EQ(job.options().secondFlag, 1) << "a hidden box cannot be clicked";
}

TEST(FontDownloadPane, ThePaneDescribesItselfWithItsIdAndContext) {
    OptionsJob job(kPrintKindCode);
    FontDownloadPane pane(&job);
    DialogPaneDescription description;
    DialogEvent event;
    event.code = kDlgEventTitle;
    // The event carries the address of a description that the page fills in, and the return value
    // 1 says that it answered.
    event.value = reinterpret_cast<intptr_t>(&description);
    EXPECT_EQ(pane.handleEvent(event), 1);
    EXPECT_EQ(description.dialogId, 4010);
    EXPECT_EQ(description.topLevel, 0) << "a page is no whole dialog";
    EXPECT_EQ(description.resourceContext, pane.resourceContext());
}

}  // namespace
