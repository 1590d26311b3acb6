// The dashes-and-stripes dialog in a real window on an X server of the test's own: list 8's
// rows are drawn by their owner, each with its style's sample, the selected row on the
// highlight. The window's list is compared, where the samples are, with the same rows drawn
// into a bitmap; both pictures are written as PNGs beside the test's files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>
#include <memory>
#include <string>
#include <thread>

#include "document/document_model.h"
#include "document/document_record.h"
#include "document/tests/scoped_test_document.h"
#include "fileformat/tests/program_resources.h"
#include "resources/resource_list.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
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
#include "toolbox/ui/tests/x11_test_display.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/ui/windows.h"

namespace {

// List 8's rectangle in the dialog, and the rows' height and the samples' width in them.
constexpr int32_t kListLeft = 12, kListTop = 40, kListRight = 418, kRowHeight = 22, kSampleWidth = 100;

class DashStylesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x11.start());
        DlgSetPresenter(RunDialogWindow);
    }
    void TearDown() override {
        DlgSetPresenter(nullptr);
        x11.stop();
        DialogLogClear();
    }

    ScopedProgramResources resources;
    ScopedPreferencesFile preferences;
    X11TestDisplay x11;
    X11Peer& peer = x11.peer();
};

TEST_F(DashStylesWindowTest, TheListsRowsShowTheirStylesSamples) {
    // The rows as the dialog lists them: the stored defaults in the working list's order.
    DashEditList styles;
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

// Deleting a style in use opens the replacement dialog in a window of its own: its list's
// rows are drawn by their owner too, each with its style's sample, as into a bitmap.
TEST_F(DashStylesWindowTest, TheReplacementListsRowsShowTheirStylesSamples) {
    constexpr Fixed kOne = 0x10000;
    ScopedTestDocument doc;
    ResourceTables& tables = *doc.record().model->resourceTables;
    const DashStripeRecord used = halvesNamed("Used"), other = halvesNamed("Other", kDashPattern, kOne / 4);
    ASSERT_EQ(tables.dashes.addRawRecord(&used, 40, nullptr), 0);
    ASSERT_EQ(tables.dashes.addRawRecord(&other, 41, nullptr), 0);
    ParagraphStyleRecord style{};
    style.firstRule.dashId = 40;
    ASSERT_EQ(tables.paragraphStyles.addResource(ParagraphStyleResource(style), -1, nullptr), kResourceDone);
    DashEditList styles;
    ASSERT_EQ(loadEditableDashList(styles), 0);
    int32_t usedRow = -1;
    std::vector<const DashStripeRecord*> staying;
    for (int32_t i = 0; i < styles.count(); ++i) {
        const DashStripeRecord& r = static_cast<const DashResource*>(styles.resourceAt(i))->record;
        if (std::strcmp(r.name, "Used") == 0) usedRow = i;
        else staying.push_back(&r);
    }
    ASSERT_GE(usedRow, 0);
    ASSERT_LT(usedRow, (216 - 2 - (kListTop + 2)) / kRowHeight) << "the row is in sight";
    // The replacement dialog lays its list out first, at the form's margin.
    constexpr int32_t kFormMargin = 16;
    const int32_t rows = std::min<int32_t>(int32_t(staying.size()), 12);
    Raster shot;
    std::thread person([&] {
        const Window main = peer.findTopLevelTitled(InterfaceStringText(144), 10000);
        if (!main) return;
        int x = 0, y = 0, w = 0, h = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        peer.placeOf(main, &x, &y, &w, &h);
        peer.moveTo(x + kListLeft + 150, y + kListTop + 2 + usedRow * kRowHeight + kRowHeight / 2);
        peer.click(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        peer.moveTo(x + 288 + 0, y + 236);  // Delete
        peer.click(1);
        const Window replace = peer.findTopLevelTitled(InterfaceStringText(431), 5000);
        if (replace) {
            for (int i = 0; i < 50; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                peer.screenshot(replace, &shot);
            }
            int rx = 0, ry = 0, rw = 0, rh = 0;
            peer.placeOf(replace, &rx, &ry, &rw, &rh);
            peer.moveTo(rx + 5, ry + 5);
            peer.typeKey(0xFF1B, false);  // Escape: Cancel
            peer.waitGone(replace, 2000);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peer.moveTo(x + 288, y + 297);  // Cancel
        peer.click(1);
    });
    runDashStylesDialog();
    person.join();
    ASSERT_GT(shot.width(), 2 * kFormMargin + kSampleWidth) << "a screenshot of the replacement dialog";
    const int32_t width = shot.width() - 2 * kFormMargin - 4;
    MemoryCanvas expected(width, rows * kRowHeight);
    for (int32_t row = 0; row < rows; ++row) {
        const SysRect cell{0, row * kRowHeight, width, (row + 1) * kRowHeight};
        FillRectWithColour(expected.dc, cell, row == 0 ? ColorRefOf(0xA8, 0xD8, 0xFF) : ColorRefOf(0xFF, 0xFF, 0xFF));
        drawDashListCell(expected.dc, cell, *staying[size_t(row)], true);
    }
    Raster screen(width, rows * kRowHeight, 32);
    int32_t differing = 0;
    for (int32_t y = 0; y < rows * kRowHeight; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t on = shot.rgb(kFormMargin + 2 + x, kFormMargin + 2 + y);
            screen.setRaw(x, y, on);
            if (x < kSampleWidth) differing += on != expected.raster().rgb(x, y);
        }
    const std::string folder = tempPath("dash-replacement-window");
    RasterWritePng(screen, (folder + "-screen.png").c_str());
    RasterWritePng(expected.raster(), (folder + "-expected.png").c_str());
    EXPECT_EQ(differing, 0) << "the samples as their owner draws them: " << folder << "-screen.png";
}

}  // namespace
