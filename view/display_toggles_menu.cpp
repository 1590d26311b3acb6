/*
 * Builds a submenu of the main menu bar whose first two titles follow display toggles 0 and 4, and
 * serves it through three hook handlers. The build handler takes new command ids from the menu bar
 * and keeps them, with the submenu, in the shared DisplayToggles instance, where the other two
 * handlers look them up. A command only flips the stored state; the title changes when the update
 * handler next runs.
 */
#include "view/display_toggles_menu.h"

#include "document/display_toggles.h"
#include "modules/hook_bus.h"
#include "shell/commands/run_command.h"
#include "toolbox/api_error.h"
#include "toolbox/ui/menu_bar.h"

namespace {

const char* const kSubmenuTitle = "Display Paths";
const char* const kToggle0On = "Draw Items Directly";
const char* const kToggle0Off = "Draw Items Through Devices";
const char* const kToggle4On = "Plain Control Drawing";
const char* const kToggle4Off = "Device Control Drawing";
const char* const kToggle6Text = "Display Switch 6";
const char* const kToggle7Text = "Display Switch 7";

// Answers 0 for a key with no id, as before the menu is built; find keeps the lookup from adding
// an entry.
uint16_t commandIdOf(const DisplayToggles& t, int32_t key) {
    auto it = t.toggleCommandIds.find(key);
    return it == t.toggleCommandIds.end() ? 0 : it->second;
}

}  // namespace

int32_t buildDisplayTogglesMenu(void*) {
    DisplayToggles& t = DisplayToggles::instance();
    t.submenuCommandId = MenuBarNewCommandId();
    MenuBarAppendItem(mainMenuBar, t.submenuCommandId, kSubmenuTitle);
    t.submenu = MenuBarNewSubmenu();
    // The ids are stored before the items are appended, because commandIdOf answers 0 for a key it
    // does not find.
    for (int32_t key : kDisplayToggleKeys) t.toggleCommandIds[key] = MenuBarNewCommandId();
    // Both toggles start with their off titles whatever their state; updateDisplayTogglesMenu puts
    // in the right ones.
    MenuBarAppendItem(t.submenu, commandIdOf(t, 0), kToggle0Off);
    MenuBarAppendItem(t.submenu, commandIdOf(t, 4), kToggle4Off);
    MenuBarAppendBlank(t.submenu, MenuBarNewCommandId());
    MenuBarAppendBlank(t.submenu, MenuBarNewCommandId());
    MenuBarAppendItem(t.submenu, commandIdOf(t, 6), kToggle6Text);
    MenuBarAppendItem(t.submenu, commandIdOf(t, 7), kToggle7Text);
    MenuBarAttachSubmenu(mainMenuBar, t.submenuCommandId, t.submenu);
    return 0;
}

int32_t updateDisplayTogglesMenu(void*) {
    DisplayToggles& t = DisplayToggles::instance();
    if (!t.submenu) return 0;
    MenuBarSetItemText(t.submenu, commandIdOf(t, 0), t.state(0) ? kToggle0On : kToggle0Off);
    MenuBarSetItemText(t.submenu, commandIdOf(t, 4), t.state(4) ? kToggle4On : kToggle4Off);
    MenuBarSetItemText(t.submenu, commandIdOf(t, 6), kToggle6Text);
    MenuBarSetItemText(t.submenu, commandIdOf(t, 7), kToggle7Text);
    return 0;
}

int32_t onDisplayToggleCommand(void* block) {
    if (!block) return 0;
    DisplayToggles& t = DisplayToggles::instance();
    const uint16_t command = static_cast<uint16_t>(static_cast<const ClaimCommandHookBlock*>(block)->commandId);
    const uint16_t toggle4 = commandIdOf(t, 4);
    // Without the test for 0, a command of 0 arriving before the menu is built would match the
    // missing id and flip the toggle.
    if (toggle4 != 0 && command == toggle4) t.setState(4, t.state(4) ? 0 : 1);
    return 0;  // the answer is left alone: the command goes on to the other handlers
}

void installDisplayHooks() {
    registerHookHandler(kHookBuildMenus, buildDisplayTogglesMenu, kHookModeInTurn, kHookPriorityProgram, nullptr);
    registerHookHandler(kHookUpdateMenus, updateDisplayTogglesMenu, kHookModeInTurn, kHookPriorityProgram, nullptr);
    registerHookHandler(kHookClaimCommand, onDisplayToggleCommand, kHookModeInTurn, kHookPriorityProgram, nullptr);
}

int32_t apiDisplayToggleZero(uint8_t* out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    *out = displayToggle(0);
    return 0;
}

int32_t apiSetDisplayToggleZero(uint8_t on) {
    ApiCall call;
    DisplayToggles::instance().toggleStates[0] = on;
    return 0;
}
