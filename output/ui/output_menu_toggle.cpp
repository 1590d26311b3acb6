/*
 * Keeps a menu switch, its state and a copy of that state in outputToggleFlag. The build hook
 * makes the submenu and records its item id, the update hook shows the state, and the command hook
 * flips it when that id arrives; all three work on the one OutputMenuToggle instance under key 0.
 */
#include "output/ui/output_menu_toggle.h"

#include "modules/hook_bus.h"
#include "shell/commands/run_command.h"
#include "view/display_toggles_menu.h"

const char* const kOutputToggleTitle = "Output Switches";
const char* const kOutputToggleOnText = "Output Switch On";
const char* const kOutputToggleOffText = "Output Switch Off";

uint8_t outputToggleFlag = 1;

namespace {
const SwitchSubmenuTexts kTexts{kOutputToggleTitle, kOutputToggleOnText, kOutputToggleOffText};
}  // namespace

OutputMenuToggle& OutputMenuToggle::instance() {
    static OutputMenuToggle* toggle = new OutputMenuToggle;  // kept for the program's life
    return *toggle;
}

// A key that was never set counts as off, and looking it up adds no entry.
uint8_t outputToggle(int32_t key) {
    const OutputMenuToggle& t = OutputMenuToggle::instance();
    const auto it = t.states.find(key);
    return it == t.states.end() ? 0 : it->second;
}

int32_t buildOutputToggleMenu(void*) {
    OutputMenuToggle& t = OutputMenuToggle::instance();
    MenuBarBuildSwitchSubmenu(kTexts, &t.submenu, &t.submenuCommandId, &t.itemIds[0]);
    return 0;
}

int32_t updateOutputToggleMenu(void*) {
    OutputMenuToggle& t = OutputMenuToggle::instance();
    MenuBarShowSwitchState(kTexts, t.submenu, t.itemIds[0], outputToggle(0) != 0);
    return 0;
}

int32_t onOutputToggleCommand(void* block) {
    if (!block) return 0;
    OutputMenuToggle& t = OutputMenuToggle::instance();
    const auto command = static_cast<uint16_t>(static_cast<const ClaimCommandHookBlock*>(block)->commandId);
    const auto item = t.itemIds.find(0);
    // An id still missing or 0 matches no command, so the switch cannot flip before its item has
    // an id.
    if (item == t.itemIds.end() || item->second == 0 || command != item->second) return 0;
    // A missing state starts at 0, so the first command turns the switch on.
    t.states[0] = t.states[0] ? 0 : 1;
    outputToggleFlag = t.states[0];
    return 0;
}

void installOutputToggleHooks() {
    registerHookHandler(kHookBuildMenus, buildOutputToggleMenu, kHookModeInTurn, kHookPriorityProgram, nullptr);
    registerHookHandler(kHookUpdateMenus, updateOutputToggleMenu, kHookModeInTurn, kHookPriorityProgram, nullptr);
    registerHookHandler(kHookClaimCommand, onOutputToggleCommand, kHookModeInTurn, kHookPriorityProgram, nullptr);
}
