/*
 * Draws a rectangle through withSolidBrush, which is handed FillRect or FrameRect and frees its
 * brush after the call.
 */
#include "toolbox/solid_fills.h"

#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"

namespace {
int withSolidBrush(HDC dc, const SysRect& r, ColorRef colour, int (*draw)(HDC, const SysRect*, HBRUSH)) {
    // With left and right both 10, this answers 0 before a brush is made.
    if (r.right <= r.left || r.bottom <= r.top) return 0;
    HBRUSH brush = CreateSolidBrush(colour);
    const int done = draw(dc, &r, brush);
    DeleteObject(brush);
    return done;
}
}  // namespace

int FillRectWithColour(HDC dc, const SysRect& r, ColorRef colour) { return withSolidBrush(dc, r, colour, FillRect); }
int FrameRectWithColour(HDC dc, const SysRect& r, ColorRef colour) { return withSolidBrush(dc, r, colour, FrameRect); }
