// The output toggle's submenu: built on hook 6 with the item's off text, retitled on hook 7,
// and flipped by its own command on hook 618 (other commands leave it), the flag following.
#include "output/ui/output_menu_toggle.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/hook_bus.h"
#include "shell/commands/run_command.h"
#include "view/display_toggles_menu.h"

namespace {

// The toggle and its flag are program-wide: each test starts from the on state and leaves it so.
class OutputMenuToggleTest : public ::testing::Test {
protected:
    static void resetToggle() {
        OutputMenuToggle& t = OutputMenuToggle::instance();
        t.states[0] = 1;
        t.submenu = 0;
        t.itemIds.clear();
        outputToggleFlag = 1;
    }
    void SetUp() override { resetToggle(); }
    void TearDown() override {
        resetToggle();
        MenuBarReset();
        stopHookBus();
    }
};

TEST_F(OutputMenuToggleTest, TheItemTellsTheStateAndItsCommandFlipsIt) {
    startHookBus();
    MenuBarReset();
    installOutputToggleHooks();
    OutputMenuToggle& t = OutputMenuToggle::instance();
    EXPECT_EQ(outputToggle(0), 1) << "on at first";
    EXPECT_EQ(outputToggle(5), 0) << "no such toggle";
    callHookHandlers(kHookAllModules, kHookBuildMenus, nullptr, 0, nullptr);
    ASSERT_NE(t.submenu, HMENU(0));
    EXPECT_EQ(MenuBarItemSubmenu(mainMenuBar, t.submenuCommandId), t.submenu);
    const uint16_t item = t.itemIds[0];
    std::string text;
    ASSERT_TRUE(MenuBarItemText(t.submenu, item, &text));
    EXPECT_EQ(text, kOutputToggleOffText) << "the build gives the off text";
    callHookHandlers(kHookAllModules, kHookUpdateMenus, nullptr, 0, nullptr);
    MenuBarItemText(t.submenu, item, &text);
    EXPECT_EQ(text, kOutputToggleOnText);

    struct Case {
        uint16_t command;
        uint8_t want;
    };
    for (const Case& c : {Case{uint16_t(item + 1), 1}, Case{item, 0}, Case{item, 1}, Case{item, 0}}) {
        SCOPED_TRACE(c.command);
        offerCommandToModules(int16_t(c.command));
        EXPECT_EQ(outputToggle(0), c.want);
        EXPECT_EQ(outputToggleFlag, c.want);
    }
    callHookHandlers(kHookAllModules, kHookUpdateMenus, nullptr, 0, nullptr);
    MenuBarItemText(t.submenu, item, &text);
    EXPECT_EQ(text, kOutputToggleOffText);
}

}  // namespace
