/*
 * Holds one set, created on first use, that registration and lookup share.
 */
#include "pictures/frame_styles.h"

std::set<int16_t>& shapeFrameStyles() {
    static std::set<int16_t> styles;
    return styles;
}

bool isShapeFrameStyle(int16_t style, int32_t) { return shapeFrameStyles().count(style) != 0; }
