// The page values of a layout's page set-up (40 bytes): what the page set-up pane edits
// and the print layout type keeps for each of its layouts.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

struct PageSetupValues {
    int32_t unused = 0;
    Fixed height = 0, width = 0, top = 0, bottom = 0, left = 0, right = 0, gutter = 0;
    int16_t columns = 1;
    int16_t extra = 0;
    uint8_t facing = 0;
    uint8_t autoTextBox = 0;
};
static_assert(sizeof(PageSetupValues) == 40);
