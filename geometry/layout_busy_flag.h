// The program-wide busy byte that tools set while they work, so that the layout window
// and item routines skip their per-item step, and its scoped guard.
#pragma once

#include <cstdint>

uint8_t* layoutBusyFlag();
uint8_t setLayoutBusyFlag(uint8_t* flag, uint8_t value);  // answers the previous value
uint8_t getLayoutBusyFlag(const uint8_t* flag);
void clearLayoutBusyFlag(uint8_t* flag);

// Sets the byte to 1 while it lives. With keepPrevious it restores what was there (guards
// nest); without, it clears the byte when it ends, whatever an outer guard had set.
class LayoutBusyGuard {
public:
    LayoutBusyGuard(uint8_t* flag, bool keepPrevious);
    ~LayoutBusyGuard();
    LayoutBusyGuard(const LayoutBusyGuard&) = delete;
    LayoutBusyGuard& operator=(const LayoutBusyGuard&) = delete;

private:
    uint8_t* flag_;
    uint8_t restore_;
};
