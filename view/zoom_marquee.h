// The zoom tool's marquee: from the press point to the mouse while the button is held,
// clamped to the visible area (the view scrolls when the mouse leaves it, and the marquee's
// fixed corner moves with the content). On release the view zooms to a marquee of at
// least the double-click size, one step in (or out with Alt) at the press point for a
// smaller one or a click; a thin line does nothing through the devices, and on the direct
// track zooms one step in as a click (nothing with Alt). Window thread only.
#pragma once

#include <cstdint>

class LayoutView;
class RenderDevice;

// Built for one press: points and the rectangle (left, top, right, bottom, normalised)
// are in the view's local pixels.
struct ZoomMarquee {
    double* anchor = nullptr;  // the press point, in the program-wide anchor record
    double corner[2]{};
    double previousCorner[2]{};
    double rectangle[4]{};
    RenderDevice* device = nullptr;
    double origin[4]{};
    LayoutView* view = nullptr;
    int32_t cursorState = 0;
    void* imageShape = nullptr;
    RenderDevice* imageDevice = nullptr;
    int16_t page = static_cast<int16_t>(0x8000);
    // The zoom tool's own track: the cursor shows the zoom in or out as Alt is held.
    bool cursorFollowsAlt = false;
};
// The program-wide anchor record the marquee's anchor points into.
extern double zoomMarqueeAnchor[2];

// The press point (eventRecord) becomes the anchor and both corners.
void startZoomMarquee(ZoomMarquee& marquee);
// Follows the mouse until the button is released; draws the marquee over the view.
void trackZoomMarquee(ZoomMarquee& marquee);
// The zoom the marquee asks for (modifiers from eventRecord).
void finishZoomMarquee(ZoomMarquee& marquee);
// The zoom tool's press on the direct drawing path (display toggle 0 off): the same
// marquee, then the zoom through scrollViewToRect or one step by zoomAtPoint, a beep when
// no step is left. Alt is read as the button goes up, as the cursor showed it.
void zoomToolTrack(LayoutView& view);
// What a marquee of that size does: 0 nothing (a line), 1 zoom to it, 2 one step.
int32_t zoomMarqueeAction(double width, double height);
