// The usage dialog in a real window on an X server of the test's own: the fonts page's rows
// are drawn, a snapshot of the window is kept as a PNG, and Return ends the run.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "pictures/ui/tests/usage_fonts_fixture.h"
#include "toolbox/raster.h"
#include "toolbox/ui/tests/x11_test_display.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/ui/windows.h"

namespace {

// Runs the usage dialog through RunDialogWindow on the test's own X display, where a real key
// press ends it instead of a pushed script. The display must be running before the presenter is
// set, and the presenter is taken away before the display stops.
class UsageDialogWindowTest : public UsageFontsPaneTest {
protected:
    void SetUp() override {
        UsageFontsPaneTest::SetUp();
        ASSERT_TRUE(x11.start());
        DlgSetPresenter(RunDialogWindow);
    }
    void TearDown() override {
        DlgSetPresenter(nullptr);
        x11.stop();
        UsageFontsPaneTest::TearDown();
    }

    X11TestDisplay x11;
};

TEST_F(UsageDialogWindowTest, TheFontsPageIsDrawnInAWindowAndReturnEndsTheRun) {
    size_t colours = 0;
    bool written = false;
    // The hook call below does not return until the dialog ends, so the user's part is played on a
    // second thread.
    std::thread person([&] {
        X11Peer& peer = x11.peer();
        const Window w = peer.findTopLevelTitled("Usage", 10000);
        if (!w) return;
        Raster shot;
        // The window may be found before it is painted, so shots are taken for up to 100 rounds of
        // 30 ms, until three colours show.
        for (int i = 0; i < 100 && colours < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            if (!peer.screenshot(w, &shot)) continue;
            std::set<uint32_t> seen;
            for (int32_t y = 0; y < shot.height(); y += 2)
                for (int32_t x = 0; x < shot.width(); x += 2) seen.insert(shot.rgb(x, y));
            colours = seen.size();
        }
        const std::string out = ::testing::TempDir() + "usage_dialog_fonts.png";
        written = RasterWritePng(shot, out.c_str()) == noErr;
        int x = 0, y = 0, width = 0, height = 0;
        peer.placeOf(w, &x, &y, &width, &height);
        // A key press may come too early to count, so Return is sent up to five times, with two
        // seconds each for the window to go.
        for (int attempt = 0; attempt < 5; ++attempt) {
            peer.moveTo(x + 5, y + 5);
            peer.typeKey(XK_Return, false);
            if (peer.waitGone(w, 2000)) break;
        }
    });
    UsagePaneBlock block{};
    block.document = layout().documentId;
    callHookHandlers(kHookAllModules, kHookUsageCommand, &block, 0, nullptr);
    // The join comes before colours and written are read, as the other thread writes them without
    // a lock.
    person.join();
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].dialogId, kUsageDialog);
    EXPECT_EQ(DialogLog()[0].endItem, kUsageDoneItem);
    EXPECT_GE(colours, 3u) << "the window shows its items";
    EXPECT_TRUE(written);
}

}  // namespace
