/*
 * Keeps one on/off switch in the menus and flips it when its command arrives. The three hook
 * handlers share a single MenuSwitch, whose state and command id both sit under key 0. The build
 * handler has to run first, because it creates the id entry that the update and command handlers
 * look up; until then those two do nothing.
 */
#include "text/ui/menu_switch.h"

#include "modules/hook_bus.h"
#include "shell/commands/run_command.h"
#include "view/display_toggles_menu.h"

const char* const kMenuSwitchTitle = "Text Switches";
const char* const kMenuSwitchOnText = "Text Switch On";
const char* const kMenuSwitchOffText = "Text Switch Off";

namespace {
const SwitchSubmenuTexts kTexts{kMenuSwitchTitle, kMenuSwitchOnText, kMenuSwitchOffText};
}  // namespace

MenuSwitch::MenuSwitch() { switchStates[0] = 0; }

MenuSwitch& MenuSwitch::instance() {
    static MenuSwitch* theSwitch = new MenuSwitch;  // kept for the program's life
    return *theSwitch;
}

uint8_t menuSwitchState(int32_t key) {
    const MenuSwitch& s = MenuSwitch::instance();
    // Looks up without inserting, so an unknown key reads as off and adds no entry.
    const auto it = s.switchStates.find(key);
    return it == s.switchStates.end() ? 0 : it->second;
}

int32_t buildMenuSwitchMenu(void*) {
    MenuSwitch& s = MenuSwitch::instance();
    // Indexing creates the entry for key 0, giving the builder an address to write the id to.
    MenuBarBuildSwitchSubmenu(kTexts, &s.submenu, &s.submenuCommandId, &s.switchCommandIds[0]);
    return 0;
}

int32_t updateMenuSwitchMenu(void*) {
    MenuSwitch& s = MenuSwitch::instance();
    const auto item = s.switchCommandIds.find(0);
    if (item == s.switchCommandIds.end()) return 0;
    MenuBarShowSwitchState(kTexts, s.submenu, item->second, menuSwitchState(0) != 0);
    return 0;
}

int32_t onMenuSwitchCommand(void* block) {
    if (!block) return 0;
    MenuSwitch& s = MenuSwitch::instance();
    // Only the low 16 bits are compared, as unsigned: -2 becomes 65534.
    const auto command = static_cast<uint16_t>(static_cast<const ClaimCommandHookBlock*>(block)->commandId);
    const auto item = s.switchCommandIds.find(0);
    // An id of 0 never matches, so a block carrying command 0 cannot flip the switch.
    if (item == s.switchCommandIds.end() || item->second == 0 || command != item->second) return 0;
    s.switchStates[0] = s.switchStates[0] ? 0 : 1;
    return 0;  // the answer is left alone: the command goes on to the other handlers
}

void installMenuSwitchHooks() {
    registerHookHandler(kHookBuildMenus, buildMenuSwitchMenu, kHookModeInTurn, kHookPriorityProgram, nullptr);
    registerHookHandler(kHookUpdateMenus, updateMenuSwitchMenu, kHookModeInTurn, kHookPriorityProgram, nullptr);
    registerHookHandler(kHookClaimCommand, onMenuSwitchCommand, kHookModeInTurn, kHookPriorityProgram, nullptr);
}
