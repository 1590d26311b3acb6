// Conversion of a colour value text of one model into another model's, with a tint (0 to
// 0x10000, the full colour): add-on modules first (hook 207), then the model's own direct
// conversion, then through components, or through a reference colour for colour books.
// An add-on entry: it reports through the error pair.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

constexpr int16_t kHookConvertColour = 207;

// 4 no fromModel, 5 no source, 6 no toModel or one that is no colour space, 7 no colour
// space, 8 no destination, 9 a tint out of range, 12 no way to convert.
int32_t convertColourWithTint(uint32_t fromModel, const char* source, uint32_t toModel, uint32_t colourSpace,
                              char* destination, Fixed tint, uint32_t flags);
