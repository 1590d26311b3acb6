// The item palette and its tab strip in windows of their own on an X server of the test's
// own: with the real pointer over the palette the strip slides out above it, a click on a
// tab shows that tab's layout and is remembered for the item's kind, and once the pointer
// has left the strip goes again some seconds later. With both display flags set the strip
// stays out, following the palette when it moves. A screenshot of the strip is written as
// a PNG beside the test's files.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "items/current_item.h"
#include "panes/item_palette.h"
#include "panes/palette_layouts.h"
#include "panes/palette_tab_strip.h"
#include "panes/tests/pane_test_support.h"
#include "toolbox/raster.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/tests/x11_pump.h"
#include "toolbox/ui/tests/x11_test_display.h"
#include "toolbox/ui/windows.h"

namespace {

class ItemPaletteWindowTest : public PaletteTest {
protected:
    void SetUp() override {
        PaletteTest::SetUp();
        ASSERT_TRUE(x11.start());
        DlgSetModelessPresenter(ModelessPresenter{ShowDialogWindow, HideDialogWindow});
    }
    void TearDown() override {
        closeItemPalette();
        HideDialogWindows();
        DlgSetModelessPresenter(ModelessPresenter{});
        x11.stop();
        PaletteTest::TearDown();
    }
    bool pumpUntil(const std::function<bool()>& done) { return pumpX11Until(x11.system(), done); }
    void pumpFor(int millis) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        pumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
    }
    ItemObject* textBox() {
        ItemObject* i = put(0, kItemTextBox, 20);
        i->rotation = 0;
        i->outline[0] = kPasteboard + 100 * kPt, i->outline[1] = pageLeft(0) + 50 * kPt;
        i->outline[2] = kPasteboard + 140 * kPt, i->outline[3] = pageLeft(0) + 130 * kPt;
        i->outline[4] = 0;
        i->shapeCode = 5;
        return i;
    }
    // Opens the palette over a current text box; false when its windows do not come.
    ::testing::AssertionResult openPalette(bool enabled, bool fixed) {
        storeCurrentItem(textBox());
        if (createItemPalette() != 0 || !itemPalette) return ::testing::AssertionFailure() << "the palette did not open";
        PaletteTabStrip& strip = *itemPalette->tabStrip;
        strip.stripEnabled = enabled;
        strip.stripFixed = fixed;
        palette = DialogWindowOf(itemPaletteDialog);
        stripWindow = DialogWindowOf(strip.stripDialog);
        if (!palette || !stripWindow) return ::testing::AssertionFailure() << "no windows";
        if (!pumpUntil([&] { return NativeWindowOpen(palette); })) return ::testing::AssertionFailure() << "no palette on the screen";
        if (strip.paletteWindow != palette || strip.stripWindow != stripWindow)
            return ::testing::AssertionFailure() << "the strip did not take the windows";
        refreshItemPane(kRefreshCurrentItem, 0);
        return ::testing::AssertionSuccess();
    }
    SysRect rectOf(HWND w) {
        SysRect r{};
        GetWindowRect(w, &r);
        return r;
    }

    X11TestDisplay x11;
    X11Peer& peer = x11.peer();
    HWND palette = 0, stripWindow = 0;
};

TEST_F(ItemPaletteWindowTest, TheStripSlidesOutUnderTheMouseAndATabClickedShowsItsLayout) {
    ASSERT_TRUE(openPalette(true, false));
    PaletteTabStrip& strip = *itemPalette->tabStrip;
    EXPECT_FALSE(IsWindowVisible(stripWindow)) << "the strip waits for the mouse";
    const SysRect box = rectOf(palette);

    // The pointer over the palette: the strip slides out centred over its top edge, one
    // button for each of the text box's five tabs.
    peer.moveTo(box.left + 40, box.top + 20);
    ASSERT_TRUE(pumpUntil([&] { return strip.shownOut && IsWindowVisible(stripWindow); })) << "the strip slid out";
    EXPECT_TRUE(strip.autoShown);
    SysRect out = rectOf(stripWindow);
    EXPECT_EQ(out.right - out.left, 5 * kTabWidth);
    EXPECT_EQ(out.bottom - out.top, kStripHeight);
    EXPECT_EQ(out.top, box.top - kTabHeight) << "slid 23 pixels up from the palette's top";
    EXPECT_EQ(out.left, box.left + (box.right - box.left - 5 * kTabWidth) / 2);
    pumpFor(300);
    Raster shot;
    ComposeWindowPicture(stripWindow, &shot);
    EXPECT_EQ(shot.width(), 5 * kTabWidth);
    EXPECT_EQ(RasterWritePng(shot, tempPath("palette_tab_strip.png").c_str()), 0);

    // The runaround tab (the fourth button) clicked with the real pointer.
    SysRect button{};
    ASSERT_TRUE(DialogWindowItemRect(strip.stripDialog, strip.tabOfPane(kLayoutRunaroundTab)->item, &button));
    peer.moveTo(out.left + (button.left + button.right) / 2, out.top + (button.top + button.bottom) / 2);
    pumpFor(200);
    peer.click(1);
    ASSERT_TRUE(pumpUntil([&] { return shownPaletteLayout() == kLayoutRunaroundTab; })) << "the tab's layout shows";
    EXPECT_EQ(strip.currentTabPaneIndex(), kLayoutRunaroundTab);
    EXPECT_EQ(strip.settings.textBoxes, kLayoutRunaroundTab) << "remembered for text boxes";
    EXPECT_TRUE(IsWindowVisible(stripWindow)) << "still out while the pointer is over it";

    // The pointer gone far from both: the strip goes 8 seconds later, not before.
    peer.moveTo(box.right + 300, box.bottom + 300);
    ASSERT_TRUE(pumpUntil([&] { return strip.hideTimer != kNoDialogTimer; })) << "the hide timer runs";
    pumpFor(1000);
    EXPECT_TRUE(IsWindowVisible(stripWindow));
    ASSERT_TRUE(pumpUntil([&] { return !IsWindowVisible(stripWindow); })) << "the strip went";
    EXPECT_FALSE(strip.autoShown);
    EXPECT_FALSE(strip.shownOut);
    EXPECT_EQ(strip.hideTimer, kNoDialogTimer);
}

// Other tabs for the item hide a strip that is out; the mouse coming over the palette
// again slides it out with them.
TEST_F(ItemPaletteWindowTest, TheStripHiddenForOtherTabsSlidesOutAgain) {
    ASSERT_TRUE(openPalette(true, false));
    PaletteTabStrip& strip = *itemPalette->tabStrip;
    DialogEvent entered;
    entered.code = kDlgEventMouseEntered;
    strip.handleEvent(entered);
    ASSERT_TRUE(IsWindowVisible(stripWindow));
    ASSERT_TRUE(strip.shownOut);

    ASSERT_TRUE(strip.updateTabsForItem(currentItem(), 1));  // the content tool's tabs
    EXPECT_FALSE(IsWindowVisible(stripWindow));
    EXPECT_FALSE(strip.shownOut);
    strip.handleEvent(entered);
    EXPECT_TRUE(IsWindowVisible(stripWindow)) << "out again with the item's new tabs";
    EXPECT_TRUE(strip.shownOut);
    const SysRect box = rectOf(palette), out = rectOf(stripWindow);
    EXPECT_EQ(out.right - out.left, strip.tabsWidth);
    EXPECT_EQ(out.top, box.top - kTabHeight);
}

TEST_F(ItemPaletteWindowTest, DisplayFlagsKeepTheStripOutWithThePaletteOrNeverShowIt) {
    ASSERT_TRUE(openPalette(true, true));
    PaletteTabStrip& strip = *itemPalette->tabStrip;
    // Always out: placed above the palette as soon as the layout is chosen.
    storeCurrentItem(textBox());
    refreshItemPane(kRefreshCurrentItem, 0);
    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(stripWindow); }));
    SysRect box = rectOf(palette), out = rectOf(stripWindow);
    EXPECT_EQ(out.top, box.top - kTabHeight);
    EXPECT_EQ(out.bottom, box.top - kStripGap);
    // The palette moved: the strip goes with it.
    SetWindowPos(palette, 0, box.left + 60, box.top + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpFor(200);
    box = rectOf(palette);
    out = rectOf(stripWindow);
    EXPECT_EQ(out.top, box.top - kTabHeight);
    EXPECT_EQ(out.left, box.left + (box.right - box.left - strip.tabsWidth) / 2);
    // The mouse leaving starts no timer for a strip that is always out.
    peer.moveTo(box.left + 40, box.top + 20);
    pumpFor(300);
    peer.moveTo(box.right + 300, box.bottom + 300);
    pumpFor(300);
    EXPECT_EQ(strip.hideTimer, kNoDialogTimer);
    EXPECT_TRUE(IsWindowVisible(stripWindow));
    SetActiveWindow(palette);
    pumpFor(200);
    EXPECT_TRUE(IsWindowVisible(stripWindow)) << "raised with the palette";

    // Never shown: the mouse over the palette leaves it hidden.
    strip.setStripEnabled(false);
    EXPECT_FALSE(IsWindowVisible(stripWindow));
    strip.stripFixed = true;
    peer.moveTo(box.left + 40, box.top + 20);
    pumpFor(500);
    EXPECT_FALSE(IsWindowVisible(stripWindow));
    EXPECT_FALSE(strip.autoShown);
    // The palette made the active window raises the strip with it, but one that is in
    // stays hidden.
    SetActiveWindow(palette);
    pumpFor(200);
    EXPECT_EQ(GetActiveWindow(), palette);
    EXPECT_FALSE(IsWindowVisible(stripWindow));

    // Both flags set again (the tab list's mode 0): the strip is out at once, above the
    // palette, without waiting for the mouse or another item.
    strip.setStripEnabled(true);
    EXPECT_TRUE(IsWindowVisible(stripWindow));
    EXPECT_TRUE(strip.shownOut);
    box = rectOf(palette);
    out = rectOf(stripWindow);
    EXPECT_EQ(out.top, box.top - kTabHeight);
    EXPECT_EQ(out.bottom, box.top - kStripGap);
}

}  // namespace

namespace {
// Each built-in layout shown in the palette's window and drawn to a PNG: every one shows
// something of its own over the window's ground. The window keeps the palette's width
// (926) and is never lower than 51 pixels, and it follows each layout's height, a lower
// one after a higher one too.
TEST_F(ItemPaletteWindowTest, EachLayoutIsDrawnInThePalettesWindow) {
    ASSERT_TRUE(openPalette(true, false));
    const auto show = [&](int16_t index) {
        {
            DialogRecord* was = DlgSetCurrent(itemPaletteDialog);
            DlgSetPane(kPaletteLayoutHolder, index);
            DlgRestoreCurrent(was);
        }
        showCurrentPalettePane(kRefreshCurrentItem, 1, 0);
        InvalidateRect(palette, nullptr, true);
        pumpFor(250);
        SysRect inside{};
        GetClientRect(palette, &inside);
        return inside;
    };
    std::vector<int32_t> heights;
    for (int16_t index = kFirstPaletteLayout; index <= kLastBuiltInLayout; ++index) {
        SCOPED_TRACE(index);
        const SysRect inside = show(index);
        EXPECT_EQ(inside.right, 926);
        EXPECT_GE(inside.bottom, 51);
        heights.push_back(inside.bottom);
        ASSERT_EQ(shownPaletteLayout(), index);
        Raster shot;
        ComposeWindowPicture(palette, &shot);
        ASSERT_GT(shot.width(), 0);
        EXPECT_EQ(RasterWritePng(shot, tempPath("palette_layout_" + std::to_string(index) + ".png").c_str()), 0);
        int32_t inked = 0;
        for (int32_t y = 0; y < shot.height(); ++y)
            for (int32_t x = 0; x < shot.width(); ++x) inked += shot.rgb(x, y) != shot.rgb(0, shot.height() - 1);
        EXPECT_GT(inked, 0) << "the layout draws something";
    }
    ASSERT_LT(heights.front(), heights.back());
    EXPECT_EQ(show(kFirstPaletteLayout).bottom, heights.front()) << "lower again for the first layout";
}
}  // namespace
