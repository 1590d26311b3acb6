// Services that small controls of a window need: the mouse hover size, hover and leave
// tracking (a tracked window hears WM_MOUSELEAVE once the mouse leaves it), the frame
// control glyphs and the 3-D edges, drawn by the layer's own code into a device context.
// Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"

// SystemParametersInfoA actions: the hover rectangle's width and height.
enum : uint32_t {
    SPI_GETMOUSEHOVERWIDTH = 98, SPI_SETMOUSEHOVERWIDTH = 99,
    SPI_GETMOUSEHOVERHEIGHT = 100, SPI_SETMOUSEHOVERHEIGHT = 101,
    SPI_GETWHEELSCROLLLINES = 104, SPI_SETWHEELSCROLLLINES = 105,
};
// The lines one wheel notch scrolls unless set: 0xFFFFFFFF scrolls a page.
constexpr uint32_t kDefaultWheelScrollLines = 3;
// A get action writes the value to *data (a uint32_t); a set action takes param. The
// flags (saving to the profile) are ignored: nothing is saved. Unknown actions answer false.
bool SystemParametersInfoA(uint32_t action, uint32_t param, void* data, uint32_t flags);

enum : uint32_t { TME_HOVER = 1, TME_LEAVE = 2, TME_CANCEL = 0x80000000 };
constexpr uint32_t HOVER_DEFAULT = 0xFFFFFFFF;
struct TrackMouseInfo {
    uint32_t flags = 0;
    HWND window = 0;
    uint32_t hoverMillis = HOVER_DEFAULT;
};
// Leave tracking: the window hears WM_MOUSELEAVE (posted) when the mouse next moves off
// it, and the tracking ends. Hover is accepted and kept with it. One window is tracked at
// a time; a new request replaces the old one, TME_CANCEL ends it.
bool TrackMouseEvent(const TrackMouseInfo* info);
// The window tracked for leaving, or 0.
HWND MouseTrackedWindow();
// For the message queue: the mouse is now over the given window (0: none).
void MouseTrackingMovedOver(HWND w);

// Frame controls: the caption close glyph with its states, and the menu arrow (a
// triangle pointing right, filling the rectangle's height; grey over a white copy one
// pixel down and right when inactive), drawn over what lies beneath without a face.
enum : uint32_t { DFC_CAPTION = 1, DFC_MENU = 2 };
enum : uint32_t {
    DFCS_CAPTIONCLOSE = 0, DFCS_MENUARROW = 0, DFCS_INACTIVE = 0x0100, DFCS_PUSHED = 0x0200, DFCS_FLAT = 0x4000,
    DFCS_HOT = 0x1000,
};
constexpr ColorRef kFrameInactiveGlyphColour = 0x808080;
constexpr ColorRef kFrameInactiveShadowColour = 0xFFFFFF;
// Colours of the drawn glyph: its face (hot: lighter), and the cross, drawn one pixel
// down and right when pushed.
constexpr ColorRef kFrameFaceColour = 0xC0C0C0;
constexpr ColorRef kFrameHotFaceColour = 0xE0E0E0;
constexpr ColorRef kFramePushedFaceColour = 0x808080;
constexpr ColorRef kFrameGlyphColour = 0x000000;
bool DrawFrameControl(HDC dc, SysRect* rect, uint32_t type, uint32_t state);

// Edges: raised or sunken outer and inner borders on the sides named by the flags.
enum : uint32_t {
    BDR_RAISEDOUTER = 1, BDR_SUNKENOUTER = 2, BDR_RAISEDINNER = 4, BDR_SUNKENINNER = 8,
    EDGE_RAISED = 5, EDGE_SUNKEN = 10,
};
enum : uint32_t {
    BF_LEFT = 1, BF_TOP = 2, BF_RIGHT = 4, BF_BOTTOM = 8, BF_RECT = 15, BF_MIDDLE = 0x0800, BF_SOFT = 0x1000,
};
constexpr ColorRef kEdgeLightColour = 0xFFFFFF;
constexpr ColorRef kEdgeShadowColour = 0x808080;
constexpr ColorRef kEdgeDarkColour = 0x404040;
// Draws the borders inside the rectangle (each one pixel wide) and, with BF_MIDDLE, fills
// what they leave with the face colour.
bool DrawEdge(HDC dc, SysRect* rect, uint32_t edge, uint32_t flags);
