// The modifier flags of the event being handled, as the panes and commands read them.
// Window thread only.
#pragma once

#include <cstdint>

// The event's modifier byte (Shift 0x04, Control 0x08, Alt 0x20) in the third byte.
uint32_t eventModifierFlags();
