// The output toggle: one on/off switch of the output code in a submenu of the program's
// menu bar. The item's text tells the state; choosing it flips the state and copies it
// into outputToggleFlag. Built on hook 6, brought up to date on hook 7, chosen on hook 618,
// like the display toggles' submenu.
#pragma once

#include <cstdint>
#include <map>

#include "toolbox/ui/menu_bar.h"

class OutputMenuToggle {
public:
    // Made on first use and kept for the program's life.
    static OutputMenuToggle& instance();
    HMENU submenu = 0;
    uint16_t submenuCommandId = 0;
    std::map<int32_t, uint8_t> states{{0, 1}};  // toggle 0, the only one, starts on
    std::map<int32_t, uint16_t> itemIds;
};

// The state stored under the key (0 for a key the toggle does not hold).
uint8_t outputToggle(int32_t key);
// The state of toggle 0 as it was last chosen.
extern uint8_t outputToggleFlag;

int32_t buildOutputToggleMenu(void* block);
int32_t updateOutputToggleMenu(void* block);
int32_t onOutputToggleCommand(void* block);
// Registers the three handlers (mode 1, priority 900) once the hook bus is up.
void installOutputToggleHooks();

// The texts of the submenu and of its item in each state.
extern const char* const kOutputToggleTitle;
extern const char* const kOutputToggleOnText;
extern const char* const kOutputToggleOffText;
