#include "view/view_guide_line.h"

#include <algorithm>
#include <cmath>

#include "document/layout_view.h"
#include "document/view_control.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"

void drawViewGuideLine(const ViewGuideLine& line) {
    DrawingPort* port = viewPort(line.view);
    if (!port || !port->dc) return;
    const LayoutView& view = *line.view;
    // The controls' content area; without one, the port's.
    IntRect content = viewContentRect(view);
    if (content.right <= content.left || content.bottom <= content.top) content = port->portRect;
    const double scale = (view.viewScale() > 0 ? view.viewScale() : kFixedOne) / 65536.0;
    const bool vertical = line.flags & kGuideLineVertical;
    // The page point's pixel in the window: scaled, less the scroll, from the content area.
    const double along = (vertical ? line.point.h : line.point.v) / 65536.0 * scale;
    const int64_t scroll = vertical ? view.horizontalScroll : view.verticalScroll;
    const int64_t origin = vertical ? content.left : content.top;
    const int64_t band = !vertical && line.page > 1 ? int64_t{line.page - 1} * std::max<int32_t>(view.rowHeight, 1) : 0;
    const int64_t pixel = std::llround(std::clamp(along, -1e12, 1e12)) + band - scroll + origin;
    // A line outside the content area is not drawn (nor erased: it never showed).
    if (pixel < origin || pixel >= (vertical ? content.right : content.bottom)) return;
    const int32_t at = int32_t(pixel);
    // The stretch the line runs along: the content area, narrowed by the clip.
    int32_t from = vertical ? content.top : content.left, to = vertical ? content.bottom : content.right;
    if (line.clip) {
        const IntRect& c = *line.clip;
        if (vertical ? at < c.left || at >= c.right : at < c.top || at >= c.bottom) return;
        from = std::max<int32_t>(from, vertical ? c.top : c.left);
        to = std::min<int32_t>(to, vertical ? c.bottom : c.right);
        if (from >= to) return;
    }
    const int previous = SetROP2(port->dc, kRopNotXorPen);
    if (vertical) {
        MoveToEx(port->dc, at, from, nullptr);
        LineTo(port->dc, at, to);
    } else {
        MoveToEx(port->dc, from, at, nullptr);
        LineTo(port->dc, to, at);
    }
    SetROP2(port->dc, previous);
}
