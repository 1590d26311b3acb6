// Rectangles filled or framed in one colour, the solid brush made and freed for the call
// (toolbox/device_context.h draws with brushes the caller keeps).
#pragma once

#include "toolbox/platform_types.h"

// An empty rectangle draws nothing; each answers what FillRect or FrameRect answered.
int FillRectWithColour(HDC dc, const SysRect& r, ColorRef colour);
int FrameRectWithColour(HDC dc, const SysRect& r, ColorRef colour);
