// The menu switch: one program-wide on/off switch of the text code (key 0, off at the start
// of every run, never saved), the single item of a submenu of the main menu bar. Its
// submenu is built on hook 6, its item's text follows the state on hook 7, and choosing the
// item flips the switch on hook 618 (the command goes on to the other handlers).
#pragma once

#include <cstdint>
#include <map>

#include "toolbox/ui/menu_bar.h"

class MenuSwitch {
public:
    // Made on the first call and kept until the process ends.
    static MenuSwitch& instance();
    HMENU submenu = 0;
    uint16_t submenuCommandId = 0;
    std::map<int32_t, uint8_t> switchStates;
    std::map<int32_t, uint16_t> switchCommandIds;  // empty until hook 6 has run

private:
    MenuSwitch();
};

// The state under the key: 1 on, 0 off (0 for a key the switch does not hold).
uint8_t menuSwitchState(int32_t key);

int32_t buildMenuSwitchMenu(void* block);
int32_t updateMenuSwitchMenu(void* block);
int32_t onMenuSwitchCommand(void* block);
// Registers the three handlers (mode 1, priority 900) once the hook bus is up, before the
// menus are first built.
void installMenuSwitchHooks();

extern const char* const kMenuSwitchTitle;
extern const char* const kMenuSwitchOnText;
extern const char* const kMenuSwitchOffText;
