// The frame fields of a test item: its width, style flags and style, opacity and the gaps'
// opacity at full shade; and its frame and gap colours at full shade.
#pragma once

#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "toolbox/types.h"

inline void setFrame(ItemObject& item, Fixed width, uint8_t flags, int16_t styleId, Fixed value, Fixed gapValue) {
    FrameFields f = frameFieldsOf(item);
    f.frameWidth = width;
    f.styleFlags = flags;
    f.lineStyleId = styleId;
    f.frameShade = 0x10000;
    f.frameValue = value;
    f.gapValue = gapValue;
    putFrameFields(item.geometry, f);
}

inline void setFrameColours(ItemObject& item, int16_t frame, int16_t gap) {
    FrameFields f = frameFieldsOf(item);
    f.frameColour = frame;
    f.gapColour = gap;
    f.gapShade = 0x10000;
    putFrameFields(item.geometry, f);
}
