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
    const int64_t pixel = std::llround(std::clamp(along, -1e12, 1e12)) - scroll + origin;
    // A line outside the content area is not drawn (nor erased: it never showed).
    if (pixel < origin || pixel >= (vertical ? content.right : content.bottom)) return;
    const int32_t at = int32_t(pixel);
    const int previous = SetROP2(port->dc, kRopNotXorPen);
    if (vertical) {
        MoveToEx(port->dc, at, content.top, nullptr);
        LineTo(port->dc, at, content.bottom);
    } else {
        MoveToEx(port->dc, content.left, at, nullptr);
        LineTo(port->dc, content.right, at);
    }
    SetROP2(port->dc, previous);
}
