/*
 * Keeps one static byte and hands out its address; the guard reads the old value before it writes
 * 1, which the restoring of nested guards depends on.
 */
#include "geometry/layout_busy_flag.h"

uint8_t* layoutBusyFlag() {
    static uint8_t busy = 0;
    return &busy;
}

uint8_t setLayoutBusyFlag(uint8_t* flag, uint8_t value) {
    uint8_t previous = *flag;
    *flag = value;
    return previous;
}

uint8_t getLayoutBusyFlag(const uint8_t* flag) { return *flag; }

void clearLayoutBusyFlag(uint8_t* flag) { *flag = 0; }

LayoutBusyGuard::LayoutBusyGuard(uint8_t* flag, bool keepPrevious)
    : flag_(flag), restore_(keepPrevious ? *flag : 0) {
    *flag_ = 1;
}

LayoutBusyGuard::~LayoutBusyGuard() { *flag_ = restore_; }
