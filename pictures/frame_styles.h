// Frame styles: the styles whose frames are drawn as shapes, not from bitmap frame
// resources. The frame code registers them; window thread only.
#pragma once

#include <cstdint>
#include <set>

std::set<int16_t>& shapeFrameStyles();
// True for a style drawn as shapes (such frames need no 'FRAM' and 'FRME' resources).
bool isShapeFrameStyle(int16_t style, int32_t flags);
