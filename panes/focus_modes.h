// The fields a layout of the item palette gives the keyboard to when asked (focus modes)
// beside the palette's own (1 its first geometry field, 2 its text fields): the shade, the
// second shade, the text size and the frame's or line's width, at which the item and text
// settings commands open the palette.
#pragma once

#include <cstdint>

enum : int16_t { kFocusShadeField = 3, kFocusSecondShadeField = 4, kFocusSizeField = 5, kFocusWidthField = 6 };
