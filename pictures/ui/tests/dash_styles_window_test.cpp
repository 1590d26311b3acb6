// The dashes-and-stripes dialog in a real window on an X server of the test's own: list 8's
// rows are drawn by their owner, each with its style's sample, the selected row on the
// highlight. The window's list is compared, where the samples are, with the same rows drawn
// into a bitmap; both pictures are written as PNGs beside the test's files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "fileformat/tests/program_resources.h"
#include "pictures/frames/dash_style_definitions.h"
#include "pictures/tests/dash_preferences_file.h"
#include "pictures/ui/dash_styles_dialog.h"
#include "pictures/ui/style_samples.h"
#include "resources/edit_session.h"
#include "toolbox/interface_texts.h"
#include "toolbox/raster.h"
#include "toolbox/solid_fills.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/tests/x11_peer.h"
#include "toolbox/tests/xvfb_server.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/windows.h"
#include "toolbox/ui/x11_windows.h"

namespace {

// List 8's rectangle in the dialog, and the rows' height and the samples' width in them.
constexpr int32_t kListLeft = 12, kListTop = 40, kListRight = 418, kRowHeight = 22, kSampleWidth = 100;

class DashStylesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server.display().empty()) << server.error();
        std::string error;
        system = X11WindowSystem::connect(server.display().c_str(), &error);
        ASSERT_TRUE(system) << error;
        ASSERT_TRUE(peer.canFakeInput());
        SetNativeWindowBackend(system.get());
        DlgSetPresenter(RunDialogWindow);
    }
    void TearDown() override {
        DlgSetPresenter(nullptr);
        SetNativeWindowBackend(nullptr);
        WindowsReset();
        MessageQueueReset();
        system.reset();
        DialogLogClear();
    }

    ScopedProgramResources resources;
    ScopedPreferencesFile preferences;
    XvfbServer server;
    std::unique_ptr<X11WindowSystem> system;
    X11Peer peer{server.display()};
};

TEST_F(DashStylesWindowTest, TheListsRowsShowTheirStylesSamples) {
    // The rows as the dialog lists them: the stored defaults in the working list's order.
    DashEditSession styles;
    ASSERT_EQ(loadEditableDashList(styles), 0);
    const int32_t rows = std::min<int32_t>(styles.count(), (216 - 2 - (kListTop + 2)) / kRowHeight);
    ASSERT_GE(rows, 3);
    const std::string title = InterfaceStringText(144);
    Raster shot;
    // Whether the last row's sample shows: the window has drawn its list.
    auto lastRowInked = [&](const Raster& r) {
        if (r.width() <= kListRight || r.height() <= kListTop + 2 + rows * kRowHeight) return false;
        for (int32_t y = kListTop + 2 + (rows - 1) * kRowHeight; y < kListTop + 2 + rows * kRowHeight; ++y)
            for (int32_t x = kListLeft + 2; x < kListLeft + 2 + kSampleWidth; ++x)
                if (r.rgb(x, y) == 0x000000u) return true;
        return false;
    };
    std::thread person([&] {
        const Window shown = peer.findTopLevelTitled(title, 10000);
        if (!shown) return;
        for (int i = 0; i < 150 && !(peer.screenshot(shown, &shot) && lastRowInked(shot)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // One more look, once anything still waiting has been drawn.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        peer.screenshot(shown, &shot);
        int x = 0, y = 0, w = 0, h = 0;
        peer.placeOf(shown, &x, &y, &w, &h);
        // Cancel, at its place in the dialog.
        peer.moveTo(x + 288, y + 297);
        peer.click(1);
    });
    runDashStylesDialog();
    person.join();
    ASSERT_GT(shot.width(), kListRight) << "a screenshot of the dialog";

    // The same rows drawn by their owner's drawing into a bitmap: the first row selected.
    const int32_t width = kListRight - kListLeft - 4;
    MemoryCanvas expected(width, rows * kRowHeight);
    for (int32_t row = 0; row < rows; ++row) {
        const SysRect cell{0, row * kRowHeight, width, (row + 1) * kRowHeight};
        FillRectWithColour(expected.dc, cell, row == 0 ? ColorRefOf(0xA8, 0xD8, 0xFF) : ColorRefOf(0xFF, 0xFF, 0xFF));
        drawDashListCell(expected.dc, cell, static_cast<const DashResource*>(styles.resourceAt(row))->record, true);
    }
    Raster screen(width, rows * kRowHeight, 32);
    int32_t differing = 0, inked = 0;
    for (int32_t y = 0; y < rows * kRowHeight; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t on = shot.rgb(kListLeft + 2 + x, kListTop + 2 + y);
            screen.setRaw(x, y, on);
            if (x >= kSampleWidth) continue;
            differing += on != expected.raster().rgb(x, y);
            inked += on == 0x000000u;
        }
    const std::string folder = tempPath("dash-window");
    RasterWritePng(screen, (folder + "-screen.png").c_str());
    RasterWritePng(expected.raster(), (folder + "-expected.png").c_str());
    EXPECT_EQ(differing, 0) << "the samples as their owner draws them: " << folder << "-screen.png";
    EXPECT_GT(inked, rows * 10) << "every row's sample is inked";
    EXPECT_EQ(shot.rgb(kListRight - 4, kListTop + 2 + 1), 0xA8D8FFu) << "the selected row on the highlight";
    EXPECT_EQ(shot.rgb(kListRight - 4, kListTop + 2 + kRowHeight + 1), 0xFFFFFFu) << "the others on white";
}

}  // namespace
