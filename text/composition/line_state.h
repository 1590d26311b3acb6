// The column and line in progress as the line composer's helpers read them.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// Bits of LineState::flags: 5 and 6 choose the first baseline of a column (both clear: the
// ascent), 7 which further font height serves.
enum : uint32_t {
    kLineStateFirstBaselineMask = 0x60,
    kLineStateSecondHeight = 0x80,
};

struct LineState {
    uint32_t flags = 0;
    bool firstLineOfColumn = false;
    Fixed indentValue = 0;
    int16_t indentLines = 0;
    int16_t dropCapCharacters = 0;
};
