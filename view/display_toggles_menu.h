// The display toggles' submenu of the main menu bar and its hooks: built on hook 6,
// brought up to date on hook 7, and toggle 4 flipped by its item on hook 618. Toggle 0 is
// read and set by add-on modules through slots 3528 and 3529.
#pragma once

#include <cstdint>

constexpr int16_t kHookBuildMenus = 6;
constexpr int16_t kHookUpdateMenus = 7;
// Hook 618 is the command chain's claim hook (kHookClaimCommand, ClaimCommandHookBlock:
// shell/commands/run_command.h).

int32_t buildDisplayTogglesMenu(void* block);
int32_t updateDisplayTogglesMenu(void* block);
int32_t onDisplayToggleCommand(void* block);
// Registers the three handlers (mode 1, priority 900); start-up calls it once the hook bus
// is up, before the menus are first built.
void installDisplayHooks();

// Add-on entries (error pair).
int32_t apiDisplayToggleZero(uint8_t* out);
int32_t apiSetDisplayToggleZero(uint8_t on);
