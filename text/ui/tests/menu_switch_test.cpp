// The menu switch: off at first, its item's text following the state, flipped only by its
// own command, which then goes on to the other handlers.
#include "text/ui/menu_switch.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/hook_bus.h"
#include "shell/commands/run_command.h"
#include "view/display_toggles_menu.h"

namespace {

int32_t seenCommands = 0;
int32_t countCommand(void*) {
    ++seenCommands;
    return 0;
}

TEST(MenuSwitch, TheItemTellsTheStateAndOnlyItsCommandFlipsIt) {
    startHookBus();
    MenuBarReset();
    // The switch lives as long as the process, so this holds only if nothing has flipped it
    // earlier in the same run.
    EXPECT_EQ(menuSwitchState(0), 0) << "off in a fresh process";
    EXPECT_EQ(menuSwitchState(3), 0);
    MenuSwitch& s = MenuSwitch::instance();
    EXPECT_TRUE(s.switchCommandIds.empty());
    installMenuSwitchHooks();
    // Placed one below kHookPriorityProgram to be called after the switch's own handler, so its
    // count shows that the command was passed on.
    registerHookHandler(kHookClaimCommand, countCommand, kHookModeInTurn, kHookPriorityProgram - 1, nullptr);
    // The submenu and the item's command id exist only once this hook has run, so the checks below
    // depend on it.
    callHookHandlers(kHookAllModules, kHookBuildMenus, nullptr, 0, nullptr);
    ASSERT_NE(s.submenu, HMENU(0));
    EXPECT_EQ(MenuBarItemSubmenu(mainMenuBar, s.submenuCommandId), s.submenu);
    ASSERT_EQ(MenuBarItemCount(s.submenu), 1);
    const uint16_t item = s.switchCommandIds.at(0);
    std::string text;
    ASSERT_TRUE(MenuBarItemText(s.submenu, item, &text));
    EXPECT_EQ(text, kMenuSwitchOffText);

    struct Case {
        uint16_t command;
        uint8_t want;
        const char* shown;
    };
    // The cases build on each other: the foreign command leaves the state at 0, the item's command
    // makes it 1, and the same command again makes it 0.
    const Case cases[] = {
        {uint16_t(item + 1), 0, kMenuSwitchOffText},  // another item's command
        {item, 1, kMenuSwitchOnText},
        {item, 0, kMenuSwitchOffText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const int32_t before = seenCommands;
        offerCommandToModules(int16_t(c.command));
        EXPECT_EQ(menuSwitchState(0), c.want);
        EXPECT_EQ(seenCommands, before + 1) << "the command went on to the next handler";
        // The item's text changes on this hook and not on the command itself, so it must run
        // before the text is read.
        callHookHandlers(kHookAllModules, kHookUpdateMenus, nullptr, 0, nullptr);
        MenuBarItemText(s.submenu, item, &text);
        EXPECT_EQ(text, c.shown);
    }
    // The instance outlives the test, so its handle and ids are cleared by hand; the last case has
    // already left the state at 0.
    s.submenu = 0;
    s.switchCommandIds.clear();
    MenuBarReset();
    stopHookBus();
}

}  // namespace
