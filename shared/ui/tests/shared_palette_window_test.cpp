// The shared content palette in a floating window of its own on an X server of the test's
// own: the right button on a row shows that row's popup in a window at the pointer, and
// the entry clicked there runs on the row's item.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "fileformat/tests/program_resources.h"
#include "items/current_item.h"
#include "shared/shared_kind_registry.h"
#include "shared/tests/shared_fixture.h"
#include "shared/ui/shared_content_palette.h"
#include "toolbox/ui/tests/x11_test_display.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/tests/x11_pump.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/ui/windows.h"
#include "toolbox/ui/x11_windows.h"

namespace {

// Each test starts with two shared text items, Seeds and Crops, and the palette already open.
// TearDown hides the palette while the window hooks and the display are still in place, and stops
// the display only after that.
class SharedPaletteWindowTest : public SharedContentTest {
protected:
    void SetUp() override {
        SharedContentTest::SetUp();
        ASSERT_TRUE(x11.start());
        DlgSetModelessPresenter(ModelessPresenter{ShowDialogWindow, HideDialogWindow});
        MenuSetResponder(ModalPopupMenu);
        prefs_ = std::make_unique<ScopedFreshPreferences>();
        sharedKindRegistry().refreshAllKindNames();
        for (const auto& [id, name] : {std::pair{10, "Seeds"}, std::pair{11, "Crops"}}) {
            ItemObject* box = textBox(id, u"text");
            SharedTextItem item(&tables(), shown(box)->ref(), false, name);
            ASSERT_NE(manager().addItem(&item), nullptr);
        }
        clearUndoAndHistory();
        ASSERT_EQ(showSharedContentPalette(), 0);
    }
    void TearDown() override {
        hideSharedContentPalette();
        storeCurrentItem(nullptr);
        MenuSetResponder(nullptr);
        HideDialogWindows();
        DlgSetModelessPresenter(ModelessPresenter{});
        x11.stop();
        manager().clear();
        prefs_.reset();
        SharedContentTest::TearDown();
    }
    bool pumpUntil(const std::function<bool()>& done) { return pumpX11Until(x11.system(), done); }
    SharedContentItem* named(const char* name) {
        SharedContentItem* found = nullptr;
        return manager().findByName(String(name), &found) ? found : nullptr;
    }

    X11TestDisplay x11;
    X11Peer& peer = x11.peer();
    std::unique_ptr<ScopedFreshPreferences> prefs_;
    ScopedProgramResources resources_;
};

TEST_F(SharedPaletteWindowTest, TheRightButtonOnARowShowsItsPopupAndTheEntryClickedRunsOnItsItem) {
    ItemObject* box = textBox(17, u"");
    storeCurrentItem(box);
    SharedContentPalette* palette = sharedContentPalette();
    ASSERT_NE(palette, nullptr);
    DialogRecord* dialog = palette->dialog();
    int32_t cropsRow = -1;
    {
        // The list calls take an item number but no dialog, so the scope tells them whose list is
        // meant. If no row reads Crops, cropsRow stays -1 and the check after the block stops the
        // test.
        DlgPaneScope scope(palette);
        palette->refresh();
        for (int32_t r = 0; r < DlgListRowCount(kSharedListItem); ++r)
            if (DlgListGetRowText(kSharedListItem, r) == "Crops") cropsRow = r;
    }
    ASSERT_GE(cropsRow, 0);
    const HWND window = DialogWindowOf(dialog);
    ASSERT_TRUE(window);
    ASSERT_TRUE(pumpUntil([&] { return NativeWindowOpen(window); }));
    // The list's rectangle is added to the window's to get a screen point. For row 1 the pointer
    // lands 2 + 16 + 6 = 24 pixels below the list's top.
    SysRect at{}, list{};
    GetWindowRect(window, &at);
    ASSERT_TRUE(DialogWindowItemRect(dialog, kSharedListItem, &list));
    // The row's middle, and below it the popup's rows (the third is Add To).
    const SysPoint row{at.left + list.left + 20, at.top + list.top + 2 + 16 * cropsRow + 6};
    const std::string name = x11.display();
    // The clicks come from a second thread with its own connection, because this thread has to be
    // pumping events to receive them. The pauses are fixed waits, not handshakes: the long one
    // gives the popup time to appear before the pointer moves onto it.
    std::thread person([name, row] {
        X11Peer hand(name);
        hand.moveTo(row.x, row.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        hand.click(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        // Aims inside the entry's row, measured from where the popup was opened: an entry index of
        // 2 gives 8 + 52 + 12 = 72 pixels down.
        hand.moveTo(row.x + 60, row.y + 8 + 26 * kSharedPopupAdd + 12);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hand.click(1);
    });
    SharedContentItem* crops = named("Crops");
    ASSERT_NE(crops, nullptr);
    // EXPECT, not ASSERT, so that a timeout still reaches the join; destroying a thread that was
    // not joined ends the program.
    EXPECT_TRUE(pumpUntil([&] { return crops->uses(box); })) << "the row's item is added to the page item";
    person.join();
    // Shows that the clicked row picked the item, not the list's first entry or every item.
    EXPECT_FALSE(named("Seeds")->uses(box));
    {
        DlgPaneScope scope(palette);
        EXPECT_TRUE(DlgListSelectedRows(kSharedListItem).empty()) << "the popup chose no row";
    }
}

}  // namespace
